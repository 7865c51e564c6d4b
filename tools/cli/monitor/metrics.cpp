#include "tools/cli/monitor/metrics.h"

#include "app/modules/sockwell/port_list.h"

#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <CivetServer.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvane::cli {

namespace {

// Each connection holds one of the server's threads while its request is read. A request not whole within
// REQUEST_LIMIT_MS of its start is dropped, even one that drips a byte at a time; the threads are many, so that a
// few dozen slow clients meanwhile still leave threads for the scrapers. A scrape's request is one packet: the
// limit never touches it.
constexpr int SERVER_THREADS = 32;
constexpr int REQUEST_LIMIT_MS = 3000;

std::optional<int> parse_port(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    if (port > 65535)
        return std::nullopt;
    return port;
}

// Why the server could not listen, found by trying the same bind; the server itself only says that it failed.
std::string bind_failure(const MetricsAddress& address)
{
#ifndef _WIN32
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<uint16_t>(address.port));
    inet_pton(AF_INET, address.host.c_str(), &in4.sin_addr);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return std::strerror(errno);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    std::string reason;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&in4), sizeof in4) != 0 || ::listen(fd, 1) != 0)
        reason = std::strerror(errno);
    ::close(fd);
    if (!reason.empty())
        return reason;
#endif
    return "the address cannot be listened on";
}

// Connects and closes at once.
void connect_once(const std::string& host, int port)
{
#ifndef _WIN32
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &in4.sin_addr);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    ::connect(fd, reinterpret_cast<sockaddr*>(&in4), sizeof in4);
    ::close(fd);
#endif
}

prometheus::Labels labels_of(const Monitor& monitor)
{
    return {{"monitor", std::to_string(monitor.id)},
        {"name", monitor.name.toStdString()},
        {"kind", kind_text(monitor.kind).toStdString()}};
}

// A family of gauges whose every series carries the site, when there is one.
prometheus::Family<prometheus::Gauge>& gauge_family(prometheus::Registry& registry, const char* name,
    const char* help, const std::string& site)
{
    prometheus::Labels constant;
    if (!site.empty())
        constant["site"] = site;
    return prometheus::BuildGauge().Name(name).Help(help).Labels(constant).Register(registry);
}

} // namespace

// GET /metrics: the registry in the text format. Only the registry's own series are served (the exposition library's
// own handler would add series of its own, without the site).
class MonitorMetrics::Handler final : public CivetHandler {
public:
    explicit Handler(std::shared_ptr<prometheus::Registry> registry) : registry_(std::move(registry)) {}

    using CivetHandler::handleGet;
    bool handleGet(CivetServer*, mg_connection* connection) override
    {
        const std::string body = prometheus::TextSerializer().Serialize(registry_->Collect());
        mg_printf(connection,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: %zu\r\n"
            "Connection: close\r\n\r\n",
            body.size());
        mg_write(connection, body.data(), body.size());
        return true;
    }

private:
    const std::shared_ptr<prometheus::Registry> registry_;
};

std::string MetricsAddress::text() const
{
    return host + ":" + std::to_string(port);
}

std::optional<MetricsAddress> parse_metrics_address(const std::string& text)
{
    MetricsAddress address;
    std::string port_text = text;
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        address.host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
        if (!is_valid_ipv4(QString::fromStdString(address.host)))
            return std::nullopt;
    }
    const auto port = parse_port(port_text);
    if (!port)
        return std::nullopt;
    address.port = *port;
    return address;
}

bool is_valid_site_name(const std::string& text)
{
    return !text.empty() && text.size() <= SITE_NAME_MAX
        && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.")
        == std::string::npos;
}

MonitorMetrics::MonitorMetrics(const MetricsAddress& address, const std::string& site)
    : registry_(std::make_shared<prometheus::Registry>())
    , up_(&gauge_family(*registry_, METRIC_UP,
          "Whether the monitor's last check found it up (1; a warning counts as up) or down (0).", site))
    , latency_(&gauge_family(
          *registry_, METRIC_LATENCY, "Response time of the monitor's last check that had one.", site))
    , cert_days_(&gauge_family(*registry_, METRIC_CERT_DAYS,
          "Whole days until the web monitor's TLS certificate expires, negative once expired.", site))
    , lateness_(&gauge_family(*registry_, METRIC_LATENESS,
          "How late the checks of the last second started after their slots, or have waited past them (the "
          "largest); a second or more means the checks are behind schedule.", site)
          .Add({}))
{
    handler_ = std::make_unique<Handler>(registry_);
    try {
        server_ = std::make_unique<CivetServer>(std::vector<std::string>{"listening_ports", address.text(),
            "num_threads", std::to_string(SERVER_THREADS), "request_timeout_ms", std::to_string(REQUEST_LIMIT_MS)});
    } catch (const std::exception&) {
        throw std::runtime_error("cannot serve metrics on " + address.text() + ": " + bind_failure(address));
    }
    server_->addHandler("/metrics", handler_.get());
    const std::vector<int> ports = server_->getListeningPorts();
    port_ = ports.empty() ? address.port : ports.front();
    address_ = address;
}

MonitorMetrics::~MonitorMetrics()
{
    stop_serving();
}

void MonitorMetrics::stop_serving()
{
    if (!server_)
        return;
    // The server looks at its stop flag only between waits of up to two seconds for a connection; connecting
    // ends the wait, so the run stops within its second.
    std::atomic<bool> stopped{false};
    std::thread stopping([this, &stopped] {
        server_.reset();
        stopped = true;
    });
    const std::string host = address_.host == "0.0.0.0" ? "127.0.0.1" : address_.host;
    for (int i = 0; i < 40 && !stopped; ++i) {
        connect_once(host, port_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopping.join();
}

void MonitorMetrics::record(const Monitor& monitor, const Heartbeat& heartbeat)
{
    auto it = series_.find(monitor.id);
    if (it != series_.end() && (it->second.name != monitor.name || it->second.kind != monitor.kind)) {
        remove(it);
        it = series_.end();
    }
    if (it == series_.end()) {
        Series series;
        series.name = monitor.name;
        series.kind = monitor.kind;
        series.up = &up_->Add(labels_of(monitor));
        it = series_.emplace(monitor.id, series).first;
    }
    Series& series = it->second;
    series.up->Set(heartbeat.state == HeartbeatState::down ? 0 : 1);
    if (heartbeat.latency_ms) {
        if (!series.latency)
            series.latency = &latency_->Add(labels_of(monitor));
        series.latency->Set(*heartbeat.latency_ms / 1000.0);
    } else if (series.latency) {
        latency_->Remove(series.latency);
        series.latency = nullptr;
    }
    if (heartbeat.cert_days_left) {
        if (!series.cert_days)
            series.cert_days = &cert_days_->Add(labels_of(monitor));
        series.cert_days->Set(*heartbeat.cert_days_left);
    }
}

void MonitorMetrics::keep_only(const std::vector<Monitor>& monitors)
{
    std::map<qint64, const Monitor*> current;
    for (const Monitor& monitor : monitors)
        current[monitor.id] = &monitor;
    for (auto it = series_.begin(); it != series_.end();) {
        const auto found = current.find(it->first);
        const bool stale = found == current.end() || found->second->name != it->second.name
            || found->second->kind != it->second.kind;
        if (stale)
            remove(it++);
        else
            ++it;
    }
}

void MonitorMetrics::set_lateness(double seconds)
{
    lateness_->Set(seconds);
}

void MonitorMetrics::remove(std::map<qint64, Series>::iterator it)
{
    up_->Remove(it->second.up);
    if (it->second.latency)
        latency_->Remove(it->second.latency);
    if (it->second.cert_days)
        cert_days_->Remove(it->second.cert_days);
    series_.erase(it);
}

} // namespace orvane::cli
