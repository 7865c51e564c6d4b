#include "app/gui/sentrova/certificate_trust.h"

#include "app/core/logger.h"
#include "app/gui/widgets/message_box.h"
#include "app/modules/pagethrum/tls_probe.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QThread>
#include <QWidget>

#include <exception>
#include <stdexcept>

namespace orvane {

CertificateTrust::CertificateTrust(QWidget* parent) : QObject(parent), parent_(parent) {}

CertificateTrust::~CertificateTrust()
{
    if (thread_ != nullptr) {
        running_->store(false);
        thread_->wait();
    }
}

void CertificateTrust::ask_to_trust(MonitorStore* store, const Monitor& monitor)
{
    if (busy() || store == nullptr || monitor.kind != MonitorKind::web)
        return;
    UrlParts parts;
    try {
        parts = split_url(monitor.target);
    } catch (const std::invalid_argument&) {
        Q_EMIT finished(monitor.id, false);
        return;
    }
    if (parts.scheme != QLatin1String("https")) {
        MessageBox::information(parent_, QStringLiteral("No Certificate"),
                                QStringLiteral("%1 is not an https URL: there is no certificate to trust.")
                                    .arg(strip_url_credentials(monitor.target)));
        Q_EMIT finished(monitor.id, false);
        return;
    }
    store_ = store;
    running_ = std::make_shared<std::atomic<bool>>(true);
    thread_ = QThread::create([this, parts, monitor, running = running_] {
        TlsProbeInfo info;
        try {
            info = probe_tls(parts.host, parts.effective_port(), *running);
        } catch (const std::exception& e) {
            info.error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(this, [this, monitor, info] { on_read(monitor, info); }, Qt::QueuedConnection);
    });
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

void CertificateTrust::on_read(const Monitor& monitor, const TlsProbeInfo& info)
{
    thread_ = nullptr;
    const QString url = strip_url_credentials(monitor.target);
    if (info.fingerprint.isEmpty()) {
        MessageBox::warning(parent_, QStringLiteral("No Certificate"),
                            QStringLiteral("No certificate could be read from %1: %2")
                                .arg(url, info.error.value_or(QStringLiteral("the server did not answer."))));
        Q_EMIT finished(monitor.id, false);
        return;
    }
    if (info.fingerprint == monitor.pinned_certificate) {
        MessageBox::information(parent_, QStringLiteral("Certificate Trusted"),
                                QStringLiteral("The certificate that %1 serves is already trusted for \u201c%2\u201d.")
                                    .arg(url, monitor.name));
        Q_EMIT finished(monitor.id, false);
        return;
    }
    const QString text = QStringLiteral(
        "Trust the certificate that %1 serves now, for the monitor \u201c%2\u201d?\n\n"
        "SHA-256: %3\nIssued by: %4\nExpires: %5\n\n"
        "The monitor then counts this certificate as valid, and warns when the server presents another one. Trust it "
        "only if this is your own service.")
                             .arg(url, monitor.name, info.fingerprint, info.issuer, info.expiry);
    if (!MessageBox::confirm(parent_, QStringLiteral("Trust This Certificate"), text, QStringLiteral("Trust"))) {
        Q_EMIT finished(monitor.id, false);
        return;
    }
    try {
        store_->set_pinned_certificate(monitor.id, info.fingerprint);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to trust a certificate for monitor {}: {}", monitor.id, e.what());
        MessageBox::warning(parent_, QStringLiteral("Certificate Not Trusted"),
                            QStringLiteral("The monitor could not be changed: ") + QString::fromUtf8(e.what()));
        Q_EMIT finished(monitor.id, false);
        return;
    }
    LOG_INFO("Trusted the certificate {} for monitor {}", info.fingerprint.toStdString(), monitor.id);
    Q_EMIT finished(monitor.id, true);
}

} // namespace orvane
