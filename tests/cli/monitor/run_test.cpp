// orvane-cli monitor run as a process of its own: real slots of real intervals, so these tests are few and each
// waits several seconds.

#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/paths.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/monitor_scheduler.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/monitor/prometheus_scrape.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"
#include "tests/support/monitor_seed.h"
#include "tests/support/tcp_listeners.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr int LINE_WAIT_MS = 25'000; // a check comes once per 10 s slot; a loaded machine starts slowly

Monitor port_monitor(const QString& name, int port)
{
    Monitor monitor;
    monitor.kind = MonitorKind::port;
    monitor.name = name;
    monitor.target = QStringLiteral("127.0.0.1");
    monitor.port = port;
    monitor.interval_s = Monitor::MIN_INTERVAL_S;
    monitor.retries = 0;
    return monitor;
}

// Adds the monitor, after paused copies as needed, so that its first slot comes lead_ms to lead_ms + 3 s from now
// and the run need not wait most of an interval for its first check.
qint64 add_due_soon(MonitorStore& store, Monitor monitor, qint64 lead_ms)
{
    for (;;) {
        monitor.id = store.add_monitor(monitor);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (MonitorScheduler::next_slot(monitor, now + lead_ms) - now <= lead_ms + 3000)
            return monitor.id;
        store.set_paused(monitor.id, true);
    }
}

Json next_json_line(test::CliProcess& cli)
{
    const auto line = cli.next_line(LINE_WAIT_MS);
    EXPECT_TRUE(line.has_value()) << cli.error_text();
    return line ? Json::parse(*line) : Json();
}

int metrics_port(test::CliProcess& cli)
{
    const std::string prefix = "Serving monitor metrics on http://127.0.0.1:";
    const auto line = cli.wait_for_error_line(prefix, LINE_WAIT_MS);
    if (!line) {
        ADD_FAILURE() << cli.error_text();
        return 0;
    }
    return std::stoi(line->substr(line->find(prefix) + prefix.size()));
}

std::vector<test::MetricSample> scrape(int port)
{
    const auto text = test::scrape_metrics(port);
    EXPECT_TRUE(text.has_value());
    return test::parse_metrics(text.value_or(""));
}

TEST(MonitorRunProcess, PrintsEachStateChangeServesMetricsAcrossARestartAndEndsOnASignal)
{
    test::TempInventory inventory;
    auto listener = std::make_unique<test::TcpListener>(test::TcpListener::Mode::accept_and_close);
    ASSERT_TRUE(listener->valid());
    MonitorStore store;
    const QString name = QStringLiteral("loopback \"port\"");
    const qint64 id = add_due_soon(store, port_monitor(name, listener->port()), 2500);

    test::CliProcess cli(paths::get_app_data_dir(), {"monitor", "run", "--metrics", "127.0.0.1:0"});
    const int port = metrics_port(cli);
    ASSERT_GT(port, 0);

    const Json up = next_json_line(cli);
    std::vector<std::string> keys;
    for (const auto& item : up.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"monitor", "name", "state", "latency", "message"}));
    EXPECT_EQ(up["monitor"], id);
    EXPECT_EQ(up["name"], name.toStdString());
    EXPECT_EQ(up["state"], "up");
    EXPECT_TRUE(up["latency"].is_number()) << up.dump();
    auto samples = scrape(port);
    const auto up_series = test::samples_of(samples, "orvane_monitor_up", id);
    ASSERT_EQ(up_series.size(), 1u);
    EXPECT_EQ(up_series[0].labels, (std::map<std::string, std::string>{
                                       {"monitor", std::to_string(id)}, {"name", name.toStdString()}, {"kind", "port"}}));
    EXPECT_EQ(up_series[0].value, 1);
    const auto latency = test::samples_of(samples, "orvane_monitor_latency_seconds", id);
    ASSERT_EQ(latency.size(), 1u);
    EXPECT_NEAR(latency[0].value, up["latency"].get<double>() / 1000, 1e-9);

    listener.reset();
    const Json down = next_json_line(cli);
    EXPECT_EQ(down["monitor"], id);
    EXPECT_EQ(down["state"], "down");
    EXPECT_TRUE(down["latency"].is_null()) << down.dump();
    EXPECT_FALSE(down["message"].get<std::string>().empty());
    samples = scrape(port);
    ASSERT_EQ(test::samples_of(samples, "orvane_monitor_up", id).size(), 1u);
    EXPECT_EQ(test::samples_of(samples, "orvane_monitor_up", id)[0].value, 0);
    EXPECT_TRUE(test::samples_of(samples, "orvane_monitor_latency_seconds", id).empty());

    cli.send_signal(SIGINT);
    // Stopping takes a fraction of a second; the margin is for a loaded machine.
    EXPECT_TRUE(cli.wait_finished(5000));
    EXPECT_EQ(cli.exit_code(), EXIT_OK);
    EXPECT_EQ(cli.next_line(0), std::nullopt);
    const std::string log = cli.error_text();
    EXPECT_NE(log.find("Stopping Sentrova monitoring"), std::string::npos) << log;
    EXPECT_NE(log.find("Monitor scheduler stopped."), std::string::npos) << log;

    // A restarted run serves the last stored results before its first check.
    test::CliProcess restarted(paths::get_app_data_dir(), {"monitor", "run", "--metrics", "0"});
    const int restarted_port = metrics_port(restarted);
    ASSERT_GT(restarted_port, 0);
    samples = scrape(restarted_port);
    ASSERT_EQ(test::samples_of(samples, "orvane_monitor_up", id).size(), 1u);
    EXPECT_EQ(test::samples_of(samples, "orvane_monitor_up", id)[0].value, 0);

    // Removed by another program: its series go at the next reading of the monitors.
    ASSERT_TRUE(store.remove_monitor(id));
    QElapsedTimer waited;
    waited.start();
    while (!test::samples_of(scrape(restarted_port), "orvane_monitor_up", id).empty() && waited.elapsed() < 15'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(test::samples_of(scrape(restarted_port), "orvane_monitor_up", id).empty());
    restarted.send_signal(SIGTERM);
    EXPECT_TRUE(restarted.wait_finished(5000));
    EXPECT_EQ(restarted.exit_code(), EXIT_OK);
}

TEST(MonitorRunProcess, ASiteLabelsEverySeriesOfTheRun)
{
    test::TempInventory inventory;
    MonitorStore store;
    Monitor web;
    web.kind = MonitorKind::web;
    web.name = QStringLiteral("panel");
    web.target = QStringLiteral("https://127.0.0.1:1/");
    web.id = store.add_monitor(web);
    store.set_paused(web.id, true); // served from its stored result; never checked
    Heartbeat last;
    last.monitor_id = web.id;
    last.checked_at_ms = QDateTime::currentMSecsSinceEpoch();
    last.state = HeartbeatState::up;
    last.latency_ms = 12.0;
    last.cert_days_left = 30;
    ASSERT_TRUE(store.add_heartbeat(last));

    test::CliProcess cli(paths::get_app_data_dir(), {"monitor", "run", "--site", "lab", "--metrics", "127.0.0.1:0"});
    const int port = metrics_port(cli);
    ASSERT_GT(port, 0);
    // The stored result is served just after the server starts.
    std::vector<test::MetricSample> samples;
    QElapsedTimer waited;
    waited.start();
    while (test::samples_of(samples, "orvane_monitor_certificate_days_left", web.id).empty()
        && waited.elapsed() < LINE_WAIT_MS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        samples = scrape(port);
    }
    std::set<std::string> names;
    for (const test::MetricSample& sample : samples) {
        names.insert(sample.name);
        EXPECT_EQ(sample.labels.count("site") == 1 ? sample.labels.at("site") : "(none)", "lab") << sample.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"orvane_monitor_up", "orvane_monitor_latency_seconds",
                         "orvane_monitor_certificate_days_left", "orvane_monitor_schedule_lateness_seconds"}));
    cli.send_signal(SIGTERM);
    EXPECT_TRUE(cli.wait_finished(5000));
    EXPECT_EQ(cli.exit_code(), EXIT_OK);
}

// The test's time source for its own runner: a day ahead, so that its heartbeats, written at the command line's
// slots, are told apart from the command line's by their time.
class AheadClock final : public MonitorClock {
public:
    explicit AheadClock(qint64 from_ms) : from_ms_(from_ms) { timer_.start(); }
    qint64 now_ms() const override { return from_ms_ + timer_.elapsed(); }

private:
    const qint64 from_ms_;
    QElapsedTimer timer_;
};

TEST(MonitorRunProcess, WritesEveryHeartbeatBesideTheWindowsRunnerAndALongWriter)
{
    test::TempInventory inventory;
    test::LogCapture log;
    test::TcpListener listener(test::TcpListener::Mode::accept_and_close);
    ASSERT_TRUE(listener.valid());
    MonitorStore store;
    std::vector<Monitor> monitors;
    for (const char* name : {"a", "b", "c"}) {
        Monitor monitor = port_monitor(QString::fromLatin1(name), listener.port());
        monitor.id = store.add_monitor(monitor);
        monitors.push_back(monitor);
    }

    test::CliProcess cli(paths::get_app_data_dir(), {"monitor", "run"});
    ASSERT_TRUE(cli.wait_for_error_line("Monitor scheduler started with 3 monitors.", LINE_WAIT_MS))
        << cli.error_text();
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    const qint64 ahead = started + 24LL * 60 * 60 * 1000;

    int recorded = 0;
    MonitorRunner runner(engine(), std::make_shared<NetworkChecker>(), std::make_shared<AheadClock>(ahead));
    QObject::connect(&runner, &MonitorRunner::heartbeat_recorded, &runner, [&recorded] { ++recorded; });
    runner.start();
    EXPECT_FALSE(runner.checking());

    // A third writer holds the write lock across each of the command line's first checks, so that both runners
    // must wait for it, as they would for a long save of scan results.
    std::string holder_failure;
    std::thread holder([&] {
        try {
            SQLite::Database db(inventory.db_path().string(), SQLite::OPEN_READWRITE, BUSY_TIMEOUT_MS);
            std::vector<qint64> slots;
            for (const Monitor& monitor : monitors)
                slots.push_back(MonitorScheduler::next_slot(monitor, started));
            std::sort(slots.begin(), slots.end());
            for (const qint64 slot : slots) {
                const auto wait_until = [](qint64 ms) {
                    const qint64 left = ms - QDateTime::currentMSecsSinceEpoch();
                    if (left > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(left));
                };
                wait_until(slot - 300);
                SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
                db.exec("UPDATE monitors SET notify = notify");
                wait_until(slot + 700);
                transaction.commit();
            }
        } catch (const std::exception& e) {
            holder_failure = e.what();
        }
    });

    std::map<qint64, std::string> printed;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Json line = next_json_line(cli);
        if (line.is_null())
            break;
        printed[line["monitor"].get<qint64>()] = line["state"].get<std::string>();
    }
    holder.join();
    runner.stop();
    QCoreApplication::processEvents(); // the runner's last signals
    cli.send_signal(SIGTERM);
    EXPECT_TRUE(cli.wait_finished(5000));
    EXPECT_EQ(cli.exit_code(), EXIT_OK);

    EXPECT_EQ(holder_failure, "");
    int stored_ahead = 0;
    for (const Monitor& monitor : monitors) {
        SCOPED_TRACE(monitor.name.toStdString());
        std::vector<Heartbeat> from_cli;
        for (const Heartbeat& beat : store.heartbeats_since(monitor.id, 0)) {
            if (beat.checked_at_ms >= ahead)
                ++stored_ahead;
            else
                from_cli.push_back(beat);
        }
        // Each printed change is a stored heartbeat.
        ASSERT_FALSE(from_cli.empty());
        EXPECT_EQ(printed[monitor.id], "up");
        EXPECT_EQ(from_cli.front().state, HeartbeatState::up);
    }
    // One program checks a database at a time: the window's runner waited for the command line's lease.
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(stored_ahead, 0);

    const std::string cli_log = cli.error_text();
    for (const char* failure : {"database is locked", "ERROR", "Error"}) {
        EXPECT_EQ(cli_log.find(failure), std::string::npos) << cli_log;
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find(failure), std::string::npos) << line;
    }
}

TEST(MonitorRunProcess, OnADamagedInventoryTheChecksRunAndNothingIsWritten)
{
    test::TempInventory inventory;
    const test::TcpListener listener(test::TcpListener::Mode::accept_and_close);
    ASSERT_TRUE(listener.valid());
    qint64 id = 0;
    {
        MonitorStore store;
        id = add_due_soon(store, port_monitor(QStringLiteral("listener"), listener.port()), 2500);
        std::vector<Heartbeat> history;
        for (int i = 0; i < 3000; ++i) {
            Heartbeat beat;
            beat.monitor_id = id;
            beat.checked_at_ms = 1'700'000'000'000 + i * 10'000LL;
            beat.message = QStringLiteral("Port closed or not answering");
            history.push_back(beat);
        }
        test::seed_heartbeats(history);
    }
    // Where the next heartbeat would go.
    inventory.damage_in_place(test::Damage::last_leaf, "heartbeats");
    const auto bytes = test::file_bytes(inventory.db_path());

    test::CliProcess cli(paths::get_app_data_dir(), {"monitor", "run"});
    const std::string refused = "Checks run, but their heartbeats are not stored: "
        + test::damaged_inventory_text(inventory.db_path());
    EXPECT_TRUE(cli.wait_for_error_line(refused, LINE_WAIT_MS).has_value()) << cli.error_text();
    const Json up = next_json_line(cli);
    EXPECT_EQ(up["monitor"], id);
    EXPECT_EQ(up["state"], "up");
    cli.send_signal(SIGTERM);
    EXPECT_TRUE(cli.wait_finished(5000));
    EXPECT_EQ(test::file_bytes(inventory.db_path()), bytes);
}

TEST(MonitorRunProcess, ScheduledSecurityChecksPrintANewHighFindingOnce)
{
    test::TempInventory inventory;
    const qint64 id = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("127.0.0.1"); });
    test::seed_port([&](OpenPort& p) {
        p.device_id = id;
        p.ip_address = QStringLiteral("127.0.0.1");
        p.port = 23;
    });
    FindingStore().set_schedule(AuditEvery::daily);

    test::CliProcess cli(paths::get_app_data_dir(), {"monitor", "run"});
    const Json found = next_json_line(cli);
    EXPECT_EQ(found["event"], "new-finding");
    EXPECT_EQ(found["id"], "telnet-open");
    EXPECT_EQ(found["severity"], "high");
    EXPECT_TRUE(cli.wait_for_error_line("Scheduled security checks finished", LINE_WAIT_MS).has_value())
        << cli.error_text();
    cli.send_signal(SIGTERM);
    EXPECT_TRUE(cli.wait_finished(5000));
    EXPECT_FALSE(cli.next_line(0).has_value()) << "told once";
    EXPECT_TRUE(FindingStore().schedule().last_run_ms.has_value());
}

TEST(MonitorRunProcess, ASecondRunWaitsThenTakesOverWithinThirtySecondsOfTheFirstsKill)
{
    test::TempInventory inventory;
    const test::TcpListener listener(test::TcpListener::Mode::accept_and_close);
    ASSERT_TRUE(listener.valid());
    MonitorStore store;
    const qint64 id = add_due_soon(store, port_monitor(QStringLiteral("listener"), listener.port()), 2500);

    test::CliProcess first(paths::get_app_data_dir(), {"monitor", "run"});
    ASSERT_TRUE(first.wait_for_error_line("This program runs the checks of", LINE_WAIT_MS)) << first.error_text();
    test::CliProcess second(paths::get_app_data_dir(), {"monitor", "run"});
    ASSERT_TRUE(second.wait_for_error_line("orvane-cli monitor run (pid ", LINE_WAIT_MS)) << second.error_text();
    EXPECT_NE(second.error_text().find("this program shows their results"), std::string::npos);
    EXPECT_EQ(next_json_line(first)["monitor"], id);

    first.send_signal(SIGKILL);
    ASSERT_TRUE(first.wait_finished(5000));
    QElapsedTimer since_kill;
    since_kill.start();
    const qint64 killed_at = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(second.wait_for_error_line("Took over the checks from orvane-cli monitor run (pid ", 30'000))
        << second.error_text();
    EXPECT_LT(since_kill.elapsed(), 30'000);
    // And it checks: a heartbeat after the kill, at a slot of its own.
    QElapsedTimer waited;
    waited.start();
    std::vector<Heartbeat> beats;
    while (waited.elapsed() < LINE_WAIT_MS) {
        beats = store.heartbeats_since(id, killed_at);
        if (!beats.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_FALSE(beats.empty()) << second.error_text();
    std::set<qint64> slots;
    for (const Heartbeat& beat : store.heartbeats_since(id, 0))
        EXPECT_TRUE(slots.insert(beat.checked_at_ms).second) << "slot " << beat.checked_at_ms << " checked twice";
    second.send_signal(SIGTERM);
    EXPECT_TRUE(second.wait_finished(5000));
}

} // namespace
} // namespace orvane::cli
