#pragma once

#include "app/modules/pagethrum/web_check_record.h"
#include "app/modules/sentrova/monitor.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>

namespace orvane {

// What one check of a monitor found, before retries turn a failure into down.
struct CheckOutcome {
    HeartbeatState state = HeartbeatState::down;
    std::optional<double> latency_ms;
    QString message;
    std::optional<int> cert_days_left;
};

// Runs one check of one monitor on the calling thread. The scheduler's seam: its tests give it checks that need no
// network. A check ends soon after `running` clears.
class MonitorChecker {
public:
    virtual ~MonitorChecker() = default;
    virtual CheckOutcome check(const Monitor& monitor, const std::atomic<bool>& running) = 0;
};

// The checks through the tool engines: one ping, one TCP connect, or one web check.
class NetworkChecker final : public MonitorChecker {
public:
    CheckOutcome check(const Monitor& monitor, const std::atomic<bool>& running) override;
};

// Up when the ping's live test holds; latency is its response time.
CheckOutcome check_host(const Monitor& monitor, const std::atomic<bool>& running);
// Up when the TCP connect completes; latency is the connect time.
CheckOutcome check_port(const Monitor& monitor, const std::atomic<bool>& running);
// One web check of the monitor's URL, sorted by web_outcome.
CheckOutcome check_web(const Monitor& monitor, const std::atomic<bool>& running);

// Up for "Online" and "Redirect Warning"; "TLS Warning" is a warning, or down when the monitor asks for a valid
// certificate; every other status is down. A pinned certificate, served again, makes an answer below 400 up; any
// other certificate makes an up check a warning. Latency is the check's response time when it has one.
CheckOutcome web_outcome(const Monitor& monitor, const WebCheckRecord& record, const QDateTime& now);

// Whole days from now until the expiry the web check reports ("Mar  5 12:00:00 2027 GMT"), negative once expired;
// none when there is no expiry.
std::optional<int> certificate_days_left(const QString& expiry, const QDateTime& now);

} // namespace orvane
