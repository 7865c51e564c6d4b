#include "tools/cli/cli.h"

#include "app/modules/sentrova/monitor_checks.h"
#include "app/modules/sentrova/monitor_export.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/cli/monitor/prometheus_scrape.h"
#include "tests/support/cli_run.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/tcp_listeners.h"
#include "tools/cli/monitor/metrics.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using test::CliRun;
using Json = nlohmann::ordered_json;

CliRun monitor(const std::vector<std::string>& args)
{
    return test::run_cli("monitor", args);
}

class MonitorCommandTest : public ::testing::Test {
protected:
    test::TempInventory inventory_;
};

TEST_F(MonitorCommandTest, AddPrintsTheStoredMonitorAndListShowsTheSameWithItsStatus)
{
    const struct {
        std::vector<std::string> args;
        Json expected;
    } cases[] = {
        {{"--kind", "host", "--target", " 127.0.0.1 "},
            {{"id", 1}, {"name", "127.0.0.1"}, {"kind", "host"}, {"target", "127.0.0.1"}, {"port", nullptr},
                {"interval_s", 60}, {"retries", 1}, {"paused", false}, {"notify", true},
                {"require_valid_cert", false}, {"cert_notice_days", 21}, {"cert_warning_days", 14},
                {"cert_critical_days", 7}, {"device_id", nullptr}, {"parent_id", nullptr}}},
        {{"--kind", "port", "--target", "127.0.0.1:8443", "--interval", "10", "--retries", "0"},
            {{"id", 2}, {"name", "127.0.0.1:8443"}, {"kind", "port"}, {"target", "127.0.0.1"}, {"port", 8443},
                {"interval_s", 10}, {"retries", 0}, {"paused", false}, {"notify", true},
                {"require_valid_cert", false}, {"cert_notice_days", 21}, {"cert_warning_days", 14},
                {"cert_critical_days", 7}, {"device_id", nullptr}, {"parent_id", nullptr}}},
        {{"--name", "Caf\u00e9 \"front\"", "--retries", "10", "--kind", "web", "--interval", "86400", "--target",
             "https://127.0.0.1:8443/health"},
            {{"id", 3}, {"name", "Caf\u00e9 \"front\""}, {"kind", "web"}, {"target", "https://127.0.0.1:8443/health"},
                {"port", nullptr}, {"interval_s", 86400}, {"retries", 10}, {"paused", false}, {"notify", true},
                {"require_valid_cert", false}, {"cert_notice_days", 21}, {"cert_warning_days", 14},
                {"cert_critical_days", 7}, {"device_id", nullptr}, {"parent_id", nullptr}}},
    };
    for (const auto& c : cases) {
        const CliRun run = monitor([&] {
            std::vector<std::string> args{"add"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return args;
        }());
        ASSERT_EQ(run.code, EXIT_OK) << run.err;
        EXPECT_EQ(run.err, "");
        const auto lines = run.lines<Json>();
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].dump(), c.expected.dump()); // the key order too
    }

    const CliRun list = monitor({"list"});
    ASSERT_EQ(list.code, EXIT_OK) << list.err;
    const auto lines = list.lines<Json>();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Json expected = cases[i].expected;
        for (const char* key :
            {"state", "latency", "uptime_24h", "uptime_7d", "uptime_30d", "cert_days_left", "p95_24h", "p95_30d"})
            expected[key] = nullptr;
        EXPECT_EQ(lines[i].dump(), expected.dump());
    }
}

TEST_F(MonitorCommandTest, ListShowsTheLastStateLatencyUptimesAndCertificate)
{
    MonitorStore store;
    Monitor web;
    web.kind = MonitorKind::web;
    web.name = QStringLiteral("site");
    web.target = QStringLiteral("https://127.0.0.1/");
    const qint64 id = store.add_monitor(web);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto beat = [&](qint64 ago_ms, HeartbeatState state, std::optional<double> latency, std::optional<int> days) {
        Heartbeat heartbeat;
        heartbeat.monitor_id = id;
        heartbeat.checked_at_ms = now - ago_ms;
        heartbeat.state = state;
        heartbeat.latency_ms = latency;
        heartbeat.cert_days_left = days;
        ASSERT_TRUE(store.add_heartbeat(heartbeat));
    };
    const qint64 day = 24LL * 60 * 60 * 1000;
    beat(20 * day, HeartbeatState::down, std::nullopt, std::nullopt);
    beat(3 * day, HeartbeatState::up, 45.5, 40);
    beat(60'000, HeartbeatState::warning, 30.25, 33);
    beat(1000, HeartbeatState::down, std::nullopt, std::nullopt);

    const CliRun run = monitor({"list"});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    const auto lines = run.lines<Json>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["id"], id);
    EXPECT_EQ(lines[0]["state"], "down");
    EXPECT_EQ(lines[0]["latency"], nullptr);
    EXPECT_EQ(lines[0]["uptime_24h"], 0.5); // a warning is not down
    EXPECT_DOUBLE_EQ(lines[0]["uptime_7d"].get<double>(), 2.0 / 3);
    EXPECT_EQ(lines[0]["uptime_30d"], 0.5);
    EXPECT_EQ(lines[0]["cert_days_left"], 33); // from the newest check that had a certificate
    // Nearest rank over the checks that had a latency: the only one in 24 hours, the higher of two in 30 days.
    EXPECT_EQ(lines[0]["p95_24h"], 30.25);
    EXPECT_EQ(lines[0]["p95_30d"], 45.5);
}

TEST_F(MonitorCommandTest, RetentionIsPrintedWithTheDatabasesSizeAndChangedWithinItsRange)
{
    const CliRun shown = monitor({"retention"});
    ASSERT_EQ(shown.code, EXIT_OK) << shown.err;
    ASSERT_EQ(shown.lines<Json>().size(), 1u);
    const Json defaults = shown.lines<Json>()[0];
    EXPECT_EQ(defaults["retention_days"], 90);
    EXPECT_EQ(defaults["max_mb"], nullptr);
    EXPECT_GT(defaults["database_bytes"].get<qint64>(), 0);

    // Changing the days prunes at once: the heartbeat of 10 days ago goes, the one of 2 days ago stays.
    MonitorStore store;
    Monitor host;
    host.name = QStringLiteral("host");
    host.target = QStringLiteral("127.0.0.1");
    const qint64 id = store.add_monitor(host);
    const qint64 day = 24LL * 60 * 60 * 1000;
    for (const qint64 ago : {10 * day, 2 * day}) {
        Heartbeat heartbeat;
        heartbeat.monitor_id = id;
        heartbeat.checked_at_ms = QDateTime::currentMSecsSinceEpoch() - ago;
        ASSERT_TRUE(store.add_heartbeat(heartbeat));
    }
    const struct {
        std::vector<std::string> args;
        int days;
        Json max_mb;
    } steps[] = {
        {{"--days", "7"}, 7, nullptr},
        {{"--max-mb", "500"}, 7, 500}, // the days stay as they were
        {{"--max-mb", "0", "--days", "3650"}, 3650, nullptr},
    };
    for (const auto& step : steps) {
        std::vector<std::string> args{"retention"};
        args.insert(args.end(), step.args.begin(), step.args.end());
        const CliRun changed = monitor(args);
        ASSERT_EQ(changed.code, EXIT_OK) << changed.err;
        const Json line = changed.lines<Json>().at(0);
        EXPECT_EQ(line["retention_days"], step.days) << changed.out;
        EXPECT_EQ(line["max_mb"], step.max_mb) << changed.out;
        EXPECT_EQ(monitor({"retention"}).out, changed.out);
    }
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeats"), std::vector<std::string>{"1"});
}

TEST_F(MonitorCommandTest, RefusesBadInputWithAClearMessageAndStoresNothing)
{
    const std::string add_usage = "usage: orvane-cli monitor add --kind host|port|web --target TARGET [--name NAME]"
                                  " [--interval SECONDS] [--retries N] [--parent ID]\n";
    const std::string retention_usage = "usage: orvane-cli monitor retention [--days DAYS] [--max-mb MB]\n";
    const std::string run_usage = "usage: orvane-cli monitor run [--metrics [ADDR:]PORT] [--site NAME]"
                                  " [--mqtt mqtt://HOST[:PORT] [--mqtt-user USER]]\n";
    const std::string site_refused = "Invalid Input: --site takes a name of 1 to 64 letters (A-Z, a-z), digits, '-',"
                                     " '_' or '.', e.g. home-lab.\n";
    const auto add = [](std::vector<std::string> rest) {
        rest.insert(rest.begin(), "add");
        return rest;
    };
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{}, EXIT_USAGE, "usage: orvane-cli monitor add|edit|list|remove|run|retention|maintenance [ARGUMENTS]\n"},
        {{"watch"}, EXIT_USAGE, "usage: orvane-cli monitor add|edit|list|remove|run|retention|maintenance [ARGUMENTS]\n"},
        {add({}), EXIT_USAGE, add_usage},
        {add({"--kind", "host"}), EXIT_USAGE, add_usage},
        {add({"--kind", "host", "--target"}), EXIT_USAGE, add_usage},
        {add({"--kind", "host", "--target", "127.0.0.1", "--kind", "web"}), EXIT_USAGE, add_usage},
        {add({"--kind", "host", "--target", "127.0.0.1", "--save", "x"}), EXIT_USAGE, add_usage},
        {add({"--kind", "ping", "--target", "127.0.0.1"}), EXIT_USAGE,
            "Unknown kind: ping (choose host, port or web)\n"},
        {add({"--kind", "host", "--target", ""}), EXIT_USAGE, "Invalid Input: Please enter a target IP.\n"},
        {add({"--kind", "host", "--target", "127.0.0.256"}), EXIT_USAGE,
            "Invalid Input: Please enter a valid IPv4 address.\n"},
        {add({"--kind", "host", "--target", "localhost"}), EXIT_USAGE,
            "Invalid Input: Please enter a valid IPv4 address.\n"},
        {add({"--kind", "port", "--target", ""}), EXIT_USAGE, "Invalid Input: Please enter a target IP.\n"},
        {add({"--kind", "port", "--target", "127.0.0.1"}), EXIT_USAGE,
            "Invalid Input: A port target is IP:PORT, e.g. 192.168.1.10:22.\n"},
        {add({"--kind", "port", "--target", "127.0.0.1:ssh"}), EXIT_USAGE,
            "Invalid Input: A port target is IP:PORT, e.g. 192.168.1.10:22.\n"},
        {add({"--kind", "port", "--target", "127.0.0.1:0"}), EXIT_USAGE,
            "Invalid Input: Please enter a valid port number (1-65535).\n"},
        {add({"--kind", "port", "--target", "127.0.0.1:65536"}), EXIT_USAGE,
            "Invalid Input: Please enter a valid port number (1-65535).\n"},
        {add({"--kind", "port", "--target", "::1:80"}), EXIT_USAGE,
            "Invalid Input: Please enter a valid IPv4 address.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--interval", "9"}), EXIT_USAGE,
            "Invalid Input: The interval must be from 10 seconds to 24 hours.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--interval", "86401"}), EXIT_USAGE,
            "Invalid Input: The interval must be from 10 seconds to 24 hours.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--interval", "99999999999999999999"}), EXIT_USAGE,
            "Invalid Input: The interval must be from 10 seconds to 24 hours.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--interval", "1m"}), EXIT_USAGE,
            "Invalid Input: --interval takes a whole number.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--retries", "11"}), EXIT_USAGE,
            "Invalid Input: Retries must be from 0 to 10.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--retries", "-1"}), EXIT_USAGE,
            "Invalid Input: Retries must be from 0 to 10.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--name", "  "}), EXIT_USAGE,
            "Invalid Input: Please enter a name for the monitor.\n"},
        {add({"--kind", "web", "--target", ""}), EXIT_USAGE, "Invalid Input: URL cannot be empty.\n"},
        {add({"--kind", "web", "--target", "ftp://127.0.0.1/"}), EXIT_USAGE,
            "Invalid Input: URL must start with http:// or https://\n"},
        {add({"--kind", "web", "--target", "http://127.0.0.1:0/"}), EXIT_USAGE,
            "Invalid Input: Port must be between 1 and 65535.\n"},
        {add({"--kind", "web", "--target", "http://127.0.0.1/\r\nINFO Forged line"}), EXIT_USAGE,
            "Invalid Input: Invalid URL format.\n"},
        {add({"--kind", "host", "--target", "0.0.0.0"}), EXIT_USAGE,
            "Invalid Input: 0.0.0.0 names no host (0.0.0.0/8 means \"this network\"); please enter the address of "
            "the host to watch.\n"},
        {add({"--kind", "port", "--target", "255.255.255.255:9"}), EXIT_USAGE,
            "Invalid Input: 255.255.255.255 is the broadcast address, which no single host answers; please enter the "
            "address of the host to watch.\n"},
        {add({"--kind", "host", "--target", "127.0.0.1", "--name", std::string(201, 'n')}), EXIT_USAGE,
            "Invalid Input: The name must be at most 200 characters long.\n"},
        {add({"--kind", "web", "--target", "http://127.0.0.1/" + std::string(100 * 1024, 'a')}), EXIT_USAGE,
            "Invalid Input: The URL must be at most 2,000 bytes long.\n"},
        {{"list", "--all"}, EXIT_USAGE, "usage: orvane-cli monitor list\n"},
        {{"remove"}, EXIT_USAGE, "usage: orvane-cli monitor remove ID\n"},
        {{"remove", "one"}, EXIT_USAGE, "usage: orvane-cli monitor remove ID\n"},
        {{"remove", "0"}, EXIT_USAGE, "usage: orvane-cli monitor remove ID\n"},
        {{"remove", "1", "2"}, EXIT_USAGE, "usage: orvane-cli monitor remove ID\n"},
        {{"remove", "42"}, EXIT_FAILURE_RUN, "No monitor has the id 42.\n"},
        {{"run", "--metrics"}, EXIT_USAGE, run_usage},
        {{"run", "--verbose"}, EXIT_USAGE, run_usage},
        {{"run", "--metrics", "0", "--site"}, EXIT_USAGE, run_usage},
        {{"run", "--site", "a", "--metrics", "0", "--site", "b"}, EXIT_USAGE, run_usage},
        {{"run", "--metrics", "0", "--site", "home lab"}, EXIT_USAGE, site_refused},
        {{"run", "--site", "", "--metrics", "0"}, EXIT_USAGE, site_refused},
        {{"run", "--site", "lab"}, EXIT_USAGE,
            "Invalid Input: --site names the site in the metrics; give --metrics too.\n"},
        {{"retention", "--days"}, EXIT_USAGE, retention_usage},
        {{"retention", "--days", "7", "--days", "8"}, EXIT_USAGE, retention_usage},
        {{"retention", "--keep", "7"}, EXIT_USAGE, retention_usage},
        {{"retention", "--days", "seven"}, EXIT_USAGE, "Invalid Input: --days takes a whole number.\n"},
        {{"retention", "--days", "0"}, EXIT_USAGE, "Invalid Input: History is kept from 1 to 3650 days.\n"},
        {{"retention", "--days", "3651"}, EXIT_USAGE, "Invalid Input: History is kept from 1 to 3650 days.\n"},
        {{"retention", "--max-mb", "-1"}, EXIT_USAGE, "Invalid Input: The size cap is from 1 to 1000000 MB.\n"},
        {{"retention", "--days", "30", "--max-mb", "99999999999"}, EXIT_USAGE,
            "Invalid Input: The size cap is from 1 to 1000000 MB.\n"},
    };
    const std::string before = inventory_.dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun run = monitor(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(inventory_.dump(), before);
}

TEST_F(MonitorCommandTest, RemoveDeletesOneMonitorAndItsHeartbeats)
{
    for (const char* port : {"127.0.0.1:22", "127.0.0.1:80"})
        ASSERT_EQ(monitor({"add", "--kind", "port", "--target", port}).code, EXIT_OK);
    Heartbeat heartbeat;
    heartbeat.monitor_id = 1;
    heartbeat.checked_at_ms = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(MonitorStore().add_heartbeat(heartbeat));

    const CliRun removed = monitor({"remove", "1"});
    EXPECT_EQ(removed.code, EXIT_OK) << removed.err;
    EXPECT_EQ(removed.out, "{\"removed\": 1}\n");
    const auto left = monitor({"list"}).lines<Json>();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["name"], "127.0.0.1:80");
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeats"), std::vector<std::string>{"0"});

    const CliRun again = monitor({"remove", "1"});
    EXPECT_EQ(again.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(again.err, "No monitor has the id 1.\n");
}

TEST_F(MonitorCommandTest, RunRefusesAMetricsAddressItCannotServe)
{
    test::TcpListener taken;
    ASSERT_TRUE(taken.valid());
    const std::string usage = "Invalid Input: --metrics takes [ADDR:]PORT, an IPv4 address and a port from 0 to"
                              " 65535, e.g. 127.0.0.1:9464.\n";
    const struct {
        std::string address;
        int code;
        std::string message;
    } cases[] = {
        {"localhost:9464", EXIT_USAGE, usage},
        {"127.0.0.1:65536", EXIT_USAGE, usage},
        {"127.0.0.1:", EXIT_USAGE, usage},
        {"9464s", EXIT_USAGE, usage}, // the server would read a suffix as "use TLS"
        {"127.0.0.1:9464,127.0.0.1:9465", EXIT_USAGE, usage},
        {"::1:9464", EXIT_USAGE, usage},
        {"[::1]:9464", EXIT_USAGE, usage},
        {"[127.0.0.1]:9464", EXIT_USAGE, usage},
        {std::to_string(taken.port()), EXIT_FAILURE_RUN,
            "orvane-cli: cannot serve metrics on 127.0.0.1:" + std::to_string(taken.port())
                + ": Address already in use\n"},
        // Not an address of this machine.
        {"192.0.2.1:9464", EXIT_FAILURE_RUN,
            "orvane-cli: cannot serve metrics on 192.0.2.1:9464: Cannot assign requested address\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const CliRun run = monitor({"run", "--metrics", c.address});
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(MonitorCommandTest, ADamagedInventoryIsListedButNeverWritten)
{
    ASSERT_EQ(monitor({"add", "--kind", "port", "--target", "127.0.0.1:22"}).code, EXIT_OK);
    const auto copy = inventory_.damaged_copy(test::Damage::page_overwritten, "devices");
    set_database_override(copy);
    const auto bytes = test::file_bytes(copy);
    const std::string damaged = test::damaged_inventory_text(copy);

    test::LogCapture log;
    const CliRun listed = monitor({"list"});
    EXPECT_EQ(listed.code, EXIT_OK) << listed.err;
    ASSERT_EQ(listed.lines<Json>().size(), 1U);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", "--kind", "host", "--target", "127.0.0.1"}, {"remove", "1"}}) {
        const CliRun refused = monitor(args);
        EXPECT_EQ(refused.code, EXIT_FAILURE_RUN) << args[0];
        EXPECT_EQ(refused.out, "") << args[0];
    }
    EXPECT_TRUE(log.contains("ERROR Error opening the inventory: " + damaged)) << testing::PrintToString(log.lines());
    EXPECT_EQ(test::file_bytes(copy), bytes);
}

TEST_F(MonitorCommandTest, AReadOnlyFolderIsListedAndExportedAndEveryWriteIsRefused)
{
    ASSERT_EQ(monitor({"add", "--kind", "port", "--target", "127.0.0.1:22"}).code, EXIT_OK);
    inventory_.exec("INSERT INTO devices (ip_address, name) VALUES ('127.0.0.1', 'loopback')");
    const auto bytes = test::file_bytes(inventory_.db_path());
    const std::string read_only = "The inventory file " + inventory_.db_path().string()
        + " is read-only (the file or its folder cannot be written); nothing was written to it.";
    {
        const test::ReadOnlyFolder folder(inventory_.db_path().parent_path());
        test::LogCapture log;
        const CliRun listed = monitor({"list"});
        EXPECT_EQ(listed.code, EXIT_OK) << listed.err;
        ASSERT_EQ(listed.lines<Json>().size(), 1U);
        EXPECT_EQ(listed.lines<Json>()[0]["name"], "127.0.0.1:22");
        const CliRun exported = test::run_cli("inventory", {"export", "--format", "json"});
        EXPECT_EQ(exported.code, EXIT_OK) << exported.err;
        EXPECT_NE(exported.out.find("\"loopback\""), std::string::npos) << exported.out;

        const CliRun added = monitor({"add", "--kind", "host", "--target", "127.0.0.1"});
        EXPECT_EQ(added.code, EXIT_FAILURE_RUN);
        EXPECT_EQ(added.out, "");
        EXPECT_TRUE(log.contains("ERROR Error opening the inventory: " + read_only))
            << testing::PrintToString(log.lines());
    }
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), bytes);
}

TEST_F(MonitorCommandTest, AUrlsUserAndPasswordReachItsServerAndNothingElse)
{
    std::atomic<int> signed_in{0};
    test::LoopbackServer server([&](const test::TestHttpRequest& request) {
        if (request.header("Authorization") != "Basic YWRtaW46czNjcmV0") // admin:s3cret
            return test::http_response(request, 401, "Unauthorized");
        ++signed_in;
        return test::http_response(request, 200, "OK");
    });
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string url = "http://admin:s3cret@" + host + "/health";
    const std::string shown = "http://***@" + host + "/health";
    test::LogCapture log;

    const CliRun added = monitor({"add", "--kind", "web", "--target", url});
    ASSERT_EQ(added.code, EXIT_OK) << added.err;
    EXPECT_EQ(added.lines<Json>()[0]["name"], shown);
    EXPECT_EQ(added.lines<Json>()[0]["target"], shown);
    const CliRun named = monitor({"add", "--kind", "web", "--target", url, "--name", "panel at " + url});
    ASSERT_EQ(named.code, EXIT_OK) << named.err;
    EXPECT_EQ(named.lines<Json>()[0]["name"], "panel at " + shown);
    // A name stored before credentials were kept out of names.
    inventory_.exec("INSERT INTO monitors (name, kind, target, port, interval_s, retries, paused, require_valid_cert, "
                    "cert_notice_days, cert_warning_days, cert_critical_days, notify) VALUES ('" + url + "', 'web', '"
                    + url + "', 0, 60, 1, 1, 0, 21, 14, 7, 1)");
    const CliRun listed = monitor({"list"});
    ASSERT_EQ(listed.lines<Json>().size(), 3U);
    for (const Json& line : listed.lines<Json>())
        EXPECT_EQ(line["target"], shown);
    EXPECT_EQ(listed.lines<Json>()[2]["name"], shown);
    EXPECT_EQ(inventory_.select("SELECT target FROM monitors"), std::vector<std::string>(3, url))
        << "the check still has them";

    // The check sends them; what it reports, prints and serves does not carry them.
    const Monitor stored = *MonitorStore().monitor(1);
    const std::atomic<bool> running{true};
    const CheckOutcome outcome = check_web(stored, running);
    EXPECT_EQ(outcome.state, HeartbeatState::up) << outcome.message.toStdString();
    EXPECT_GE(signed_in.load(), 1);
    Heartbeat beat;
    beat.monitor_id = stored.id;
    beat.state = outcome.state;
    beat.message = outcome.message;
    const std::string state_line = state_change_json(beat, stored.name).dump();
    MonitorMetrics metrics(MetricsAddress{});
    metrics.record(stored, beat);
    const std::string scraped = test::scrape_metrics(metrics.port()).value_or("");
    EXPECT_NE(scraped.find("name=\"" + shown + "\""), std::string::npos) << scraped;
    for (const std::string& text : {added.out, named.out, listed.out, state_line, scraped})
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

} // namespace
} // namespace orvane::cli
