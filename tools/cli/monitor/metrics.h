#pragma once

#include "app/modules/sentrova/monitor.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prometheus {
class Exposer;
class Gauge;
template <typename T>
class Family;
class Registry;
} // namespace prometheus

namespace orvane::cli {

// Where --metrics serves: an IPv4 address and a port (0: one the system picks). IPv4 only, as the HTTP server
// that Debian's prometheus-cpp uses is built without IPv6.
struct MetricsAddress {
    std::string host = "127.0.0.1";
    int port = 0;

    // As written on the command line and in the log: 127.0.0.1:9464.
    std::string text() const;
};

// [ADDR:]PORT, loopback when no address is given; nothing when the text is not one.
std::optional<MetricsAddress> parse_metrics_address(const std::string& text);

// The monitors' latest results in the Prometheus text format at http://ADDR:PORT/metrics: orvane_monitor_up,
// orvane_monitor_latency_seconds and orvane_monitor_certificate_days_left, labelled monitor (the id), name and
// kind, and orvane_monitor_schedule_lateness_seconds for the checks as a whole. Called from one thread; the
// server's threads only read.
class MonitorMetrics final {
public:
    // Throws std::runtime_error, with the reason, when the address cannot be served.
    explicit MonitorMetrics(const MetricsAddress& address);
    ~MonitorMetrics();
    MonitorMetrics(const MonitorMetrics&) = delete;
    MonitorMetrics& operator=(const MonitorMetrics&) = delete;

    // The port it listens on, the one the system picked for port 0.
    int port() const { return port_; }

    // Stops the server; record and keep_only still work.
    void stop_serving();

    // Sets the monitor's series from its heartbeat. A heartbeat without a latency removes the latency series;
    // one without a certificate leaves the certificate's days as they were.
    void record(const Monitor& monitor, const Heartbeat& heartbeat);
    // Drops the series of monitors that are gone, and of those whose name or kind changed (their labels would be
    // stale; the next heartbeat brings them back).
    void keep_only(const std::vector<Monitor>& monitors);
    // How late the checks of the last second started after their slots, or have waited past them (the largest).
    void set_lateness(double seconds);

private:
    struct Series {
        QString name;
        MonitorKind kind = MonitorKind::host;
        prometheus::Gauge* up = nullptr;
        prometheus::Gauge* latency = nullptr;
        prometheus::Gauge* cert_days = nullptr;
    };

    void remove(std::map<qint64, Series>::iterator it);

    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Gauge>* up_;
    prometheus::Family<prometheus::Gauge>* latency_;
    prometheus::Family<prometheus::Gauge>* cert_days_;
    prometheus::Gauge* lateness_;
    std::map<qint64, Series> series_;
    std::unique_ptr<prometheus::Exposer> exposer_; // destroyed first: it stops serving before the families go
    MetricsAddress address_;
    int port_ = 0;
};

} // namespace orvane::cli
