// orvane-cli monitor run --mqtt: options refused in process, and a run against a local broker as a process.

#include "tools/cli/cli.h"

#include "app/core/paths.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/cli/cli_process.h"
#include "tests/support/cli_run.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/tcp_listeners.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>

namespace orvane::cli {
namespace {

constexpr int BROKER_WAIT_MS = 25'000; // the first check comes within its 10 s slot

TEST(MonitorRunMqtt, RefusesABadBrokerOrAUserWithoutOne)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"run", "--mqtt", "http://127.0.0.1:1883"}, "Invalid Input: --mqtt the scheme must be mqtt or mqtts"},
        {{"run", "--mqtt", "mqtt://127.0.0.1:0"}, "Invalid Input: --mqtt the port must be from 1 to 65535"},
        {{"run", "--mqtt", "mqtt://u:p@127.0.0.1"}, "Invalid Input: --mqtt no user or password in the URL"},
        {{"run", "--mqtt-user", "orvane"}, "Invalid Input: --mqtt-user needs --mqtt."},
        {{"run", "--mqtt"}, "usage: orvane-cli monitor run"},
        {{"run", "--mqtt", "mqtt://127.0.0.1", "--mqtt", "mqtt://127.0.0.2"}, "usage: orvane-cli monitor run"},
        {{"run", "--mqtt", "mqtt://127.0.0.1", "--mqtt-user", ""}, "usage: orvane-cli monitor run"},
    };
    for (const Case& c : cases) {
        const test::CliRun run = test::run_cli("monitor", c.args);
        EXPECT_EQ(run.code, EXIT_USAGE) << c.message;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST(MonitorRunMqtt, PublishesTheStoredMonitorsWithThePasswordFromTheEnvironmentAndLeavesItsWillWhenKilled)
{
    if (const std::string missing = test::MqttBroker::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    test::MqttBroker broker(test::MqttBroker::Login{"orvane", "env-secret"});
    ASSERT_TRUE(broker.start());
    test::TempInventory inventory;
    test::TcpListener listener(test::TcpListener::Mode::accept_and_close);
    ASSERT_TRUE(listener.valid());
    Monitor monitor;
    monitor.kind = MonitorKind::port;
    monitor.name = QStringLiteral("loopback/port");
    monitor.target = QStringLiteral("127.0.0.1");
    monitor.port = listener.port();
    monitor.interval_s = Monitor::MIN_INTERVAL_S;
    monitor.retries = 0;
    MonitorStore store;
    const qint64 id = store.add_monitor(monitor);

    qputenv("ORVANE_MQTT_PASSWORD", "env-secret");
    test::CliProcess cli(paths::get_app_data_dir(),
        {"monitor", "run", "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()), "--mqtt-user",
            "orvane"});
    qunsetenv("ORVANE_MQTT_PASSWORD");
    ASSERT_TRUE(cli.wait_for_error_line("MQTT connected to", BROKER_WAIT_MS)) << cli.error_text();

    // The subscriber logs in too: the broker takes no anonymous client.
    test::MqttSubscriber subscriber(broker.port(), test::MqttBroker::Login{"orvane", "env-secret"});
    const auto config = subscriber.wait_for(
        "homeassistant/binary_sensor/orvane_monitor_" + std::to_string(id) + "/config", std::nullopt, BROKER_WAIT_MS);
    ASSERT_TRUE(config.has_value());
    const auto json = nlohmann::json::parse(config->payload);
    EXPECT_EQ(json["name"], "loopback/port");
    const std::string status = json["availability_topic"];
    EXPECT_TRUE(subscriber.wait_for(status, "online", BROKER_WAIT_MS)) << status;
    EXPECT_TRUE(subscriber.wait_for("orvane/monitor/" + std::to_string(id) + "/state", "up", BROKER_WAIT_MS));
    EXPECT_EQ(cli.error_text().find("env-secret"), std::string::npos);

    cli.send_signal(SIGKILL);
    EXPECT_TRUE(cli.wait_finished(5000));
    EXPECT_TRUE(subscriber.wait_for(status, "offline", BROKER_WAIT_MS));
}

} // namespace
} // namespace orvane::cli
