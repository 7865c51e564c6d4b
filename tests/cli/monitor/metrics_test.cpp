#include "tools/cli/monitor/metrics.h"

#include "tests/cli/monitor/prometheus_scrape.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::cli {
namespace {

using test::MetricSample;
using test::samples_of;

Monitor named_monitor(qint64 id, MonitorKind kind, const QString& name)
{
    Monitor monitor;
    monitor.id = id;
    monitor.kind = kind;
    monitor.name = name;
    return monitor;
}

Heartbeat heartbeat(qint64 monitor_id, HeartbeatState state, std::optional<double> latency_ms,
    std::optional<int> cert_days_left = std::nullopt)
{
    Heartbeat beat;
    beat.monitor_id = monitor_id;
    beat.state = state;
    beat.latency_ms = latency_ms;
    beat.cert_days_left = cert_days_left;
    return beat;
}

std::vector<MetricSample> scrape(const MonitorMetrics& metrics)
{
    const auto text = test::scrape_metrics(metrics.port());
    EXPECT_TRUE(text.has_value());
    return test::parse_metrics(text.value_or(""));
}

TEST(MonitorMetricsAddress, TakesAPortAloneOrAnAddressAndAPort)
{
    const struct {
        std::string text;
        std::string expected; // empty: refused
    } cases[] = {
        {"9464", "127.0.0.1:9464"},
        {"0", "127.0.0.1:0"},
        {"0.0.0.0:9464", "0.0.0.0:9464"},
        {"192.168.1.10:80", "192.168.1.10:80"},
        {"", ""},
        {"65536", ""},
        {"-1", ""},
        {"127.0.0.1:+80", ""},
        {"127.1:9464", ""},
        {"127.0.0.1:9464:1", ""},
        {"[::1]:9464", ""},
        {"host:9464", ""},
        {"9464r", ""},
    };
    for (const auto& c : cases) {
        const auto address = parse_metrics_address(c.text);
        EXPECT_EQ(address ? address->text() : std::string(), c.expected) << c.text;
    }
}

TEST(MonitorMetricsAddress, TakesASiteNameThatAQueryCanNameUnquoted)
{
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"lab", true},
        {"Home-Lab_2.east", true},
        {"7", true},
        {std::string(SITE_NAME_MAX, 's'), true},
        {"", false},
        {std::string(SITE_NAME_MAX + 1, 's'), false},
        {"home lab", false},
        {"caf\u00e9", false},
        {"lab\"", false},
        {"lab\\", false},
        {"lab,site=x", false},
        {"lab{x}", false},
        {"lab\n", false},
        {std::string("lab\0x", 5), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_site_name(c.text), c.valid) << c.text;
}

TEST(MonitorMetrics, ServesEachMonitorsLastResultWithEscapedLabelsAndDropsGoneMonitors)
{
    MetricsAddress address;
    MonitorMetrics metrics(address); // 127.0.0.1, a port the system picks
    ASSERT_GT(metrics.port(), 0);

    const Monitor web = named_monitor(7, MonitorKind::web, QStringLiteral("Caf\u00e9 \"front\" \\ back\nline"));
    const Monitor port = named_monitor(8, MonitorKind::port, QStringLiteral("ssh"));
    metrics.record(web, heartbeat(7, HeartbeatState::warning, 250.0, 12));
    metrics.record(port, heartbeat(8, HeartbeatState::up, 1.5));

    auto samples = scrape(metrics);
    auto up = samples_of(samples, "orvane_monitor_up", 7);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].labels, (std::map<std::string, std::string>{
                                {"monitor", "7"}, {"name", "Caf\u00e9 \"front\" \\ back\nline"}, {"kind", "web"}}));
    EXPECT_EQ(up[0].value, 1); // a warning is still up
    ASSERT_EQ(samples_of(samples, "orvane_monitor_latency_seconds", 7).size(), 1u);
    EXPECT_DOUBLE_EQ(samples_of(samples, "orvane_monitor_latency_seconds", 7)[0].value, 0.25);
    ASSERT_EQ(samples_of(samples, "orvane_monitor_certificate_days_left", 7).size(), 1u);
    EXPECT_EQ(samples_of(samples, "orvane_monitor_certificate_days_left", 7)[0].value, 12);
    ASSERT_EQ(samples_of(samples, "orvane_monitor_up", 8).size(), 1u);
    EXPECT_EQ(samples_of(samples, "orvane_monitor_up", 8)[0].labels.at("kind"), "port");
    EXPECT_DOUBLE_EQ(samples_of(samples, "orvane_monitor_latency_seconds", 8)[0].value, 0.0015);
    EXPECT_TRUE(samples_of(samples, "orvane_monitor_certificate_days_left", 8).empty());

    // Down without a latency: no latency series, the certificate's days as they were.
    metrics.record(web, heartbeat(7, HeartbeatState::down, std::nullopt));
    samples = scrape(metrics);
    ASSERT_EQ(samples_of(samples, "orvane_monitor_up", 7).size(), 1u);
    EXPECT_EQ(samples_of(samples, "orvane_monitor_up", 7)[0].value, 0);
    EXPECT_TRUE(samples_of(samples, "orvane_monitor_latency_seconds", 7).empty());
    EXPECT_EQ(samples_of(samples, "orvane_monitor_certificate_days_left", 7).size(), 1u);

    // A rename drops the old labels; a removed monitor loses every series.
    Monitor renamed = port;
    renamed.name = QStringLiteral("ssh gateway");
    metrics.keep_only({renamed});
    samples = scrape(metrics);
    for (const char* name :
        {"orvane_monitor_up", "orvane_monitor_latency_seconds", "orvane_monitor_certificate_days_left"}) {
        EXPECT_TRUE(samples_of(samples, name, 7).empty()) << name;
        EXPECT_TRUE(samples_of(samples, name, 8).empty()) << name;
    }
    metrics.record(renamed, heartbeat(8, HeartbeatState::up, 2.0));
    samples = scrape(metrics);
    ASSERT_EQ(samples_of(samples, "orvane_monitor_up", 8).size(), 1u);
    EXPECT_EQ(samples_of(samples, "orvane_monitor_up", 8)[0].labels.at("name"), "ssh gateway");
}

TEST(MonitorMetrics, ServesTheSchedulesLatenessAsOneUnlabelledGauge)
{
    MonitorMetrics metrics(MetricsAddress{});
    const auto lateness = [&] {
        std::vector<double> values;
        for (const MetricSample& sample : scrape(metrics)) {
            if (sample.name == "orvane_monitor_schedule_lateness_seconds") {
                EXPECT_TRUE(sample.labels.empty());
                values.push_back(sample.value);
            }
        }
        return values;
    };
    EXPECT_EQ(lateness(), std::vector<double>{0.0}) << "served from the start";
    metrics.set_lateness(3.25);
    EXPECT_EQ(lateness(), std::vector<double>{3.25});
}

TEST(MonitorMetrics, ASiteLabelsEverySeriesItServesAndTheNamesAreTheListedOnes)
{
    MonitorMetrics metrics(MetricsAddress{}, "lab");
    metrics.record(named_monitor(3, MonitorKind::web, QStringLiteral("panel")),
        heartbeat(3, HeartbeatState::up, 40.0, 30));
    metrics.set_lateness(0.5);

    std::set<std::string> served;
    for (const MetricSample& sample : scrape(metrics)) {
        served.insert(sample.name);
        EXPECT_EQ(sample.labels.count("site") == 1 ? sample.labels.at("site") : "(none)", "lab") << sample.name;
    }
    // The alerting rules and the dashboard are checked against the list: it must be what is served.
    EXPECT_EQ(served, std::set<std::string>(METRIC_NAMES.begin(), METRIC_NAMES.end()));
}

// Clients that begin a request and then send one byte every half second, never finishing it.
class DrippingClients final {
public:
    DrippingClients(int port, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                fds_.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
        for (const int fd : fds_)
            ::send(fd, "GET /metrics HTTP/1.1\r\nX-Slow: ", 31, MSG_NOSIGNAL);
        dripping_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!stop_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopped_; })) {
                for (const int fd : fds_)
                    ::send(fd, "x", 1, MSG_NOSIGNAL);
            }
        });
    }
    ~DrippingClients()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stop_.notify_all();
        dripping_.join();
        for (const int fd : fds_)
            ::close(fd);
    }

    std::size_t size() const { return fds_.size(); }

private:
    std::vector<int> fds_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ = false;
    std::thread dripping_;
};

TEST(MonitorMetrics, SlowClientsBesideAScraperNeverStopItsScrapes)
{
    MonitorMetrics metrics(MetricsAddress{});
    metrics.record(named_monitor(1, MonitorKind::port, QStringLiteral("ssh")), heartbeat(1, HeartbeatState::up, 1.0));
    // Fewer than the server's threads, and more: every scrape is answered beside them (scrape_metrics gives up
    // after 5 s).
    for (const int count : {20, 40}) {
        SCOPED_TRACE(count);
        DrippingClients slow(metrics.port(), count);
        ASSERT_EQ(slow.size(), static_cast<std::size_t>(count));
        QElapsedTimer span;
        span.start();
        int scrapes = 0;
        while (span.elapsed() < 4500) {
            const auto text = test::scrape_metrics(metrics.port());
            ASSERT_TRUE(text.has_value()) << "scrape " << scrapes << " after " << span.elapsed() << " ms";
            EXPECT_NE(text->find("orvane_monitor_up{"), std::string::npos);
            ++scrapes;
            QTest::qWait(250);
        }
    }
}

} // namespace
} // namespace orvane::cli
