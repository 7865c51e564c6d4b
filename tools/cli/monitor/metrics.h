#pragma once

#include "app/modules/sentrova/monitor.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CivetServer;

namespace prometheus {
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

// The names of the series that --metrics serves, the only ones the packaged alerting rules and dashboard may use.
inline constexpr const char* METRIC_UP = "orvane_monitor_up";
inline constexpr const char* METRIC_LATENCY = "orvane_monitor_latency_seconds";
inline constexpr const char* METRIC_CERT_DAYS = "orvane_monitor_certificate_days_left";
inline constexpr const char* METRIC_LATENESS = "orvane_monitor_schedule_lateness_seconds";
inline constexpr std::array<const char*, 4> METRIC_NAMES{METRIC_UP, METRIC_LATENCY, METRIC_CERT_DAYS, METRIC_LATENESS};

// The longest --site name: a label value that stays readable in a dashboard's table.
inline constexpr std::size_t SITE_NAME_MAX = 64;

// A --site name: 1 to SITE_NAME_MAX ASCII letters, digits, '-', '_' and '.', so that it is written in a query or
// an alert's text as it is, without quoting.
bool is_valid_site_name(const std::string& text);

// The monitors' latest results in the Prometheus text format at http://ADDR:PORT/metrics: orvane_monitor_up,
// orvane_monitor_latency_seconds and orvane_monitor_certificate_days_left, labelled monitor (the id), name and
// kind, and orvane_monitor_schedule_lateness_seconds for the checks as a whole. With a site, every series also
// carries site="SITE", so that one Prometheus tells many runners apart. Called from one thread; the server's
// threads only read.
class MonitorMetrics final {
public:
    // Throws std::runtime_error, with the reason, when the address cannot be served.
    explicit MonitorMetrics(const MetricsAddress& address, const std::string& site = {});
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

    class Handler;

    void remove(std::map<qint64, Series>::iterator it);

    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Gauge>* up_;
    prometheus::Family<prometheus::Gauge>* latency_;
    prometheus::Family<prometheus::Gauge>* cert_days_;
    prometheus::Gauge* lateness_;
    std::map<qint64, Series> series_;
    std::unique_ptr<Handler> handler_;
    std::unique_ptr<CivetServer> server_; // destroyed first: it stops serving before the handler and families go
    MetricsAddress address_;
    int port_ = 0;
};

} // namespace orvane::cli
