#include "app/modules/sentrova/monitor_checks.h"

#include "app/core/text.h"
#include "app/modules/echolark/single_ping.h"
#include "app/modules/pagethrum/checker.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sockwell/connect_prober.h"
#include "app/modules/sockwell/connect_sweep.h"

#include <QLocale>
#include <QTimeZone>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvane {

bool MonitorChecker::starts_without_blocking(MonitorKind) const
{
    return false;
}

void MonitorChecker::start(const Monitor& monitor, std::shared_ptr<const std::atomic<bool>> running, CheckDone done)
{
    done(check(monitor, *running));
}

int MonitorChecker::capacity(MonitorKind kind) const
{
    switch (kind) {
    case MonitorKind::host:
        return MAX_PINGS;
    case MonitorKind::port:
        return MIN_CONNECTS;
    case MonitorKind::web:
        return MAX_WEB_CHECKS;
    }
    return MIN_CONNECTS;
}

NetworkChecker::NetworkChecker() = default;

NetworkChecker::~NetworkChecker() = default;

CheckOutcome NetworkChecker::check(const Monitor& monitor, const std::atomic<bool>& running)
{
    switch (monitor.kind) {
    case MonitorKind::host:
        return check_host(monitor, running);
    case MonitorKind::port:
        return check_port(monitor, running);
    case MonitorKind::web:
        return check_web(monitor, running);
    }
    return {};
}

bool NetworkChecker::starts_without_blocking(MonitorKind kind) const
{
    return kind == MonitorKind::port;
}

void NetworkChecker::start(const Monitor& monitor, std::shared_ptr<const std::atomic<bool>> running, CheckDone done)
{
    if (monitor.kind != MonitorKind::port) {
        MonitorChecker::start(monitor, std::move(running), std::move(done));
        return;
    }
    ConnectProber* prober = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (!prober_)
            prober_ = std::make_unique<ConnectProber>();
        prober = prober_.get();
    }
    prober->start(monitor.target, monitor.port, std::move(running),
                  [monitor, done = std::move(done)](PortProbe probe) { done(port_outcome(monitor, probe)); });
}

int NetworkChecker::capacity(MonitorKind kind) const
{
    return kind == MonitorKind::port ? std::max(MIN_CONNECTS, ConnectProber::capacity()) : MonitorChecker::capacity(kind);
}

CheckOutcome check_host(const Monitor& monitor, const std::atomic<bool>& running)
{
    const PingResult ping = ping_once(monitor.target, running);
    CheckOutcome outcome;
    if (ping.live) {
        outcome.state = HeartbeatState::up;
        outcome.latency_ms = ping.response_time;
        outcome.message = QStringLiteral("Reply in %1 ms").arg(format_ms(ping.response_time));
    } else {
        outcome.message = ping.failure;
    }
    return outcome;
}

CheckOutcome check_port(const Monitor& monitor, const std::atomic<bool>& running)
{
    ConnectSweep sweep(monitor.target, {monitor.port}, running);
    return port_outcome(monitor, sweep.run().at(0));
}

CheckOutcome port_outcome(const Monitor& monitor, const PortProbe& probe)
{
    CheckOutcome outcome;
    switch (probe.outcome) {
    case PortProbe::Outcome::open:
        outcome.state = HeartbeatState::up;
        outcome.latency_ms = probe.response_time;
        outcome.message = QStringLiteral("Port %1 open in %2 ms").arg(monitor.port).arg(format_ms(probe.response_time));
        break;
    case PortProbe::Outcome::closed:
        outcome.message = QStringLiteral("Port %1 closed or not answering").arg(monitor.port);
        break;
    case PortProbe::Outcome::cancelled:
    case PortProbe::Outcome::pending:
        outcome.message = QStringLiteral("Check stopped");
        break;
    case PortProbe::Outcome::failed:
        outcome.message
            = QStringLiteral("Port %1 check failed: %2").arg(monitor.port).arg(QString::fromStdString(probe.failure));
        break;
    }
    return outcome;
}

CheckOutcome check_web(const Monitor& monitor, const std::atomic<bool>& running)
{
    // A pinned certificate is not one the system trusts: the unverified retry reads the service behind it.
    PagethrumCheckerThread checker(monitor.target, !monitor.pinned_certificate.isEmpty());
    // The web check blocks in libcurl; a watcher stops it from outside once the scheduler asks.
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher([&] {
        std::unique_lock lock(mutex);
        while (!done) {
            if (!running.load()) {
                checker.stop();
                return;
            }
            wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    });
    WebCheckRecord record;
    try {
        record = checker.check_url(monitor.target);
    } catch (const std::exception& e) {
        record = PagethrumCheckerThread::error_record(monitor.target, QString::fromUtf8(e.what()));
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    watcher.join();
    if (!running.load()) {
        CheckOutcome stopped;
        stopped.message = QStringLiteral("Check stopped");
        return stopped;
    }
    return web_outcome(monitor, record, QDateTime::currentDateTimeUtc());
}

CheckOutcome web_outcome(const Monitor& monitor, const WebCheckRecord& record, const QDateTime& now)
{
    CheckOutcome outcome;
    const QString& status = record.status;
    const bool pinned = !monitor.pinned_certificate.isEmpty() && !record.ssl_fingerprint.isEmpty();
    const bool trusted_pin = pinned && record.ssl_fingerprint == monitor.pinned_certificate;
    bool answered = false;
    const int code = record.http_code.toInt(&answered);
    if (status == QLatin1String("Online") || status == QLatin1String("Redirect Warning"))
        outcome.state = HeartbeatState::up;
    else if (status == QLatin1String("TLS Warning") && trusted_pin && answered && code < 400)
        outcome.state = HeartbeatState::up; // its only finding is the certificate the user trusts
    else if (status == QLatin1String("TLS Warning"))
        outcome.state = monitor.require_valid_cert ? HeartbeatState::down : HeartbeatState::warning;
    // A certificate other than the trusted one is worth a look even while the service answers.
    if (pinned && !trusted_pin && outcome.state == HeartbeatState::up)
        outcome.state = HeartbeatState::warning;

    // A latency belongs to an answer: a failure's time (a refusal in a millisecond) is no latency.
    bool is_number = false;
    const double response_time = record.response_time.toDouble(&is_number);
    if (is_number && outcome.state != HeartbeatState::down)
        outcome.latency_ms = response_time;
    outcome.cert_days_left = certificate_days_left(record.ssl_expiry, now);

    outcome.message = status;
    if (record.http_code != DASH)
        outcome.message += QStringLiteral(" (HTTP %1)").arg(record.http_code);
    if (pinned && !trusted_pin)
        outcome.message += QStringLiteral(": the certificate changed since it was trusted (now %1)")
                               .arg(record.ssl_fingerprint);
    else if (trusted_pin && outcome.state == HeartbeatState::up && status == QLatin1String("TLS Warning"))
        outcome.message += QStringLiteral(", trusted certificate");
    else if (record.error != DASH && !record.error.isEmpty())
        outcome.message += QStringLiteral(": %1").arg(record.error);
    return outcome;
}

std::optional<int> certificate_days_left(const QString& expiry, const QDateTime& now)
{
    // OpenSSL prints "Mar  5 12:00:00 2027 GMT": the day is padded with a space.
    const QString text = expiry.simplified();
    if (text.isEmpty() || text == DASH)
        return std::nullopt;
    QDateTime at = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    if (!at.isValid())
        return std::nullopt;
    at = QDateTime(at.date(), at.time(), QTimeZone::utc());
    const qint64 seconds = now.secsTo(at);
    // Rounded down: a certificate with 6.9 days left has 6 whole days.
    return static_cast<int>(seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400));
}

} // namespace orvane
