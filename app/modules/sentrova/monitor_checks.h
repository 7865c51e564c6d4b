#pragma once

#include "app/modules/pagethrum/web_check_record.h"
#include "app/modules/sentrova/monitor.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

struct PortProbe;

// What one check of a monitor found, before retries turn a failure into down.
struct CheckOutcome {
    HeartbeatState state = HeartbeatState::down;
    std::optional<double> latency_ms;
    QString message;
    std::optional<int> cert_days_left;
};

// How a started check ended; called exactly once per check, from any thread.
using CheckDone = std::function<void(CheckOutcome)>;

// The scheduler's seam: its tests give it checks that need no network. A check either blocks a thread of the
// scheduler's pool (check()) or, for the kinds this checker starts without blocking, runs on the checker's own
// event loop (start()). Either way it ends by its own deadline, and soon after `running` clears.
class MonitorChecker {
public:
    // Child processes: as many pings at once as a sweep runs.
    static constexpr int MAX_PINGS = 64;
    // Web checks, each a connection at a time and most of their time waiting for the peer.
    static constexpr int MAX_WEB_CHECKS = 256;
    // Connects in flight when the open-file limit allows no more (it usually allows thousands).
    static constexpr int MIN_CONNECTS = 64;

    virtual ~MonitorChecker() = default;
    // Runs one check on the calling thread.
    virtual CheckOutcome check(const Monitor& monitor, const std::atomic<bool>& running) = 0;
    // Whether checks of the kind are started with start() instead of running on a thread of their own.
    virtual bool starts_without_blocking(MonitorKind kind) const;
    // Starts one check of such a kind and returns at once; `done` gets the outcome, also when it was stopped.
    virtual void start(const Monitor& monitor, std::shared_ptr<const std::atomic<bool>> running, CheckDone done);
    // How many checks of the kind may be in flight at once: a limit of sockets and child processes, not of time.
    virtual int capacity(MonitorKind kind) const;
};

class ConnectProber;

// The checks through the tool engines: one ping (a child process, on a thread of the pool), one TCP connect
// (non-blocking, on the prober's event loop, as many at once as the open-file limit allows) or one web check
// (on a thread of the pool: the certificate probe, HEAD and GET share the web page's code and its 10 s deadline).
class NetworkChecker final : public MonitorChecker {
public:
    NetworkChecker();
    ~NetworkChecker() override;
    CheckOutcome check(const Monitor& monitor, const std::atomic<bool>& running) override;
    bool starts_without_blocking(MonitorKind kind) const override;
    void start(const Monitor& monitor, std::shared_ptr<const std::atomic<bool>> running, CheckDone done) override;
    int capacity(MonitorKind kind) const override;

private:
    std::mutex mutex_;
    std::unique_ptr<ConnectProber> prober_; // started with the first port check
};

// Up when the ping's live test holds; latency is its response time.
CheckOutcome check_host(const Monitor& monitor, const std::atomic<bool>& running);
// Up when the TCP connect completes; latency is the connect time.
CheckOutcome check_port(const Monitor& monitor, const std::atomic<bool>& running);
// The outcome of a port monitor's connect.
CheckOutcome port_outcome(const Monitor& monitor, const PortProbe& probe);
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
