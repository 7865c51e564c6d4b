#pragma once

#include "app/modules/pagethrum/tls_probe_info.h"
#include "app/modules/sentrova/monitor.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;
class QWidget;

namespace orvane {

class MonitorStore;

// "Trust This Certificate…" on a web monitor: reads the certificate its URL serves now (off the GUI thread), shows
// what it is and asks; once the user agrees, the monitor pins it by its fingerprint. A home lab's self-signed
// service is then up while it serves that certificate, and warns when another one appears.
class CertificateTrust final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CertificateTrust)
public:
    explicit CertificateTrust(QWidget* parent);
    ~CertificateTrust() override;

    // Starts with the monitor (a web monitor); does nothing while a read is under way.
    void ask_to_trust(MonitorStore* store, const Monitor& monitor);
    bool busy() const { return thread_ != nullptr; }

Q_SIGNALS:
    // The question is over: trusted when the pin was stored.
    void finished(qint64 monitor_id, bool trusted);

private:
    void on_read(const Monitor& monitor, const TlsProbeInfo& info);

    QWidget* parent_;
    MonitorStore* store_ = nullptr;
    QThread* thread_ = nullptr;
    std::shared_ptr<std::atomic<bool>> running_;
};

} // namespace orvane
