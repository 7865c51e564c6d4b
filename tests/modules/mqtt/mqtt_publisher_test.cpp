// The publisher against a real mosquitto broker on a loopback port, started by each test.

#include "app/modules/mqtt/mqtt_bridge.h"
#include "tests/support/child_mode.h"
#include "tests/support/log_capture.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/tcp_listeners.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace orvane {
namespace {

using test::MqttBroker;
using test::MqttSubscriber;

constexpr int WAIT_MS = 20'000; // a reconnect waits up to a few seconds of back-off on a loaded machine

MqttSettings settings_for(int port, const char* runner)
{
    MqttSettings settings;
    settings.url.host = QStringLiteral("127.0.0.1");
    settings.url.port = port;
    settings.runner_id = QString::fromUtf8(runner);
    return settings;
}

bool wait_connected(const MqttPublisher& publisher)
{
    const QDeadlineTimer deadline(WAIT_MS);
    while (!publisher.connected() && !deadline.hasExpired())
        QThread::msleep(20);
    return publisher.connected();
}

Monitor named_monitor(qint64 id, const char* name)
{
    Monitor monitor;
    monitor.id = id;
    monitor.name = QString::fromUtf8(name);
    return monitor;
}

Heartbeat beat(qint64 monitor_id, HeartbeatState state, std::optional<double> latency)
{
    Heartbeat heartbeat;
    heartbeat.monitor_id = monitor_id;
    heartbeat.state = state;
    heartbeat.latency_ms = latency;
    return heartbeat;
}

// "--mqtt-publisher PORT": a publisher that says "connected" on standard output once it is, then waits to be killed.
int run_publisher_child(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    MqttPublisher publisher(settings_for(std::atoi(argv[2]), "child"));
    if (!wait_connected(publisher))
        return 1;
    std::printf("connected\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

const test::ChildMode publisher_mode("--mqtt-publisher", run_publisher_child);

class MqttPublisherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = MqttBroker::missing(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(broker_.start());
    }

    MqttBroker broker_;
};

TEST_F(MqttPublisherTest, PublishesDiscoveryStatesAndPresenceRetainedAndDeletesRemovedMonitors)
{
    MqttPublisher publisher(settings_for(broker_.port(), "Lab/1"));
    MqttBridge bridge(publisher);
    bridge.sync_monitors({named_monitor(1, "router"), named_monitor(2, "NAS")});
    bridge.heartbeat(beat(1, HeartbeatState::up, 3.25));
    bridge.heartbeat(beat(2, HeartbeatState::down, std::nullopt));
    bridge.heartbeat(beat(9, HeartbeatState::up, 1.0)); // not a stored monitor: nothing
    DeviceEvent event;
    event.kind = change_kind_text(ChangeKind::device_left);
    event.device_id = 5;
    event.ip_address = QStringLiteral("127.0.0.5");
    bridge.device_event(event);
    ASSERT_TRUE(wait_connected(publisher));
    EXPECT_EQ(publisher.status_topic(), "orvane/lab_1/status");

    // A subscriber that comes later gets everything as retained messages.
    {
        MqttSubscriber late(broker_.port());
        const auto expect_retained = [&late](const std::string& topic, const std::string& payload) {
            const auto got = late.wait_for(topic, payload, WAIT_MS);
            ASSERT_TRUE(got.has_value()) << topic << " = " << payload;
            EXPECT_TRUE(got->retained) << topic;
        };
        expect_retained("orvane/lab_1/status", "online");
        expect_retained("orvane/monitor/1/state", "up");
        expect_retained("orvane/monitor/1/latency", "3.2");
        expect_retained("orvane/monitor/2/state", "down");
        expect_retained("orvane/monitor/2/latency", "None");
        expect_retained("orvane/device/5/presence", "offline");
        const auto config = late.wait_for("homeassistant/binary_sensor/orvane_monitor_2/config", std::nullopt, WAIT_MS);
        ASSERT_TRUE(config.has_value());
        EXPECT_TRUE(config->retained);
        EXPECT_EQ(nlohmann::json::parse(config->payload)["name"], "NAS");
        EXPECT_TRUE(late.wait_for("homeassistant/sensor/orvane_monitor_1_latency/config", std::nullopt, WAIT_MS));
        EXPECT_TRUE(late.wait_for("homeassistant/device_tracker/orvane_device_5/config", std::nullopt, WAIT_MS));
        for (const auto& message : late.received())
            EXPECT_EQ(message.topic.find("/9/"), std::string::npos) << message.topic;
    }

    // Monitor 2 removed: its configs and states are emptied, and a new subscriber no longer gets them.
    MqttSubscriber live(broker_.port());
    ASSERT_TRUE(live.wait_for("orvane/lab_1/status", "online", WAIT_MS));
    bridge.sync_monitors({named_monitor(1, "router")});
    EXPECT_TRUE(live.wait_for("homeassistant/binary_sensor/orvane_monitor_2/config", "", WAIT_MS));
    EXPECT_TRUE(live.wait_for("orvane/monitor/2/state", "", WAIT_MS));
    bridge.heartbeat(beat(2, HeartbeatState::up, 1.0)); // late: must not bring it back
    bridge.heartbeat(beat(1, HeartbeatState::warning, 4.0));
    ASSERT_TRUE(live.wait_for("orvane/monitor/1/state", "warning", WAIT_MS));

    MqttSubscriber fresh(broker_.port());
    ASSERT_TRUE(fresh.wait_for("orvane/monitor/1/state", "warning", WAIT_MS));
    for (const auto& message : fresh.received())
        EXPECT_TRUE(message.topic.find("orvane_monitor_2") == std::string::npos &&
            message.topic.find("monitor/2/") == std::string::npos)
            << message.topic << " = " << message.payload;
}

TEST_F(MqttPublisherTest, SaysOfflineWhenItStopsAndItsLastWillWhenItsProcessIsKilled)
{
    MqttSubscriber subscriber(broker_.port());
    {
        MqttPublisher publisher(settings_for(broker_.port(), "clean"));
        ASSERT_TRUE(subscriber.wait_for("orvane/clean/status", "online", WAIT_MS));
    }
    const auto offline = subscriber.wait_for("orvane/clean/status", "offline", WAIT_MS);
    ASSERT_TRUE(offline.has_value());

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--mqtt-publisher"), QString::number(broker_.port())});
    ASSERT_TRUE(child.waitForReadyRead(WAIT_MS));
    EXPECT_EQ(child.readLine().trimmed(), "connected");
    ASSERT_TRUE(subscriber.wait_for("orvane/child/status", "online", WAIT_MS));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();
    EXPECT_TRUE(subscriber.wait_for("orvane/child/status", "offline", WAIT_MS));
    // Retained: who subscribes later still learns that the runner is gone.
    MqttSubscriber later(broker_.port());
    const auto will = later.wait_for("orvane/child/status", "offline", WAIT_MS);
    ASSERT_TRUE(will.has_value());
    EXPECT_TRUE(will->retained);
}

TEST_F(MqttPublisherTest, ReconnectsAfterTheBrokerRestartsAndPublishesEveryStateAgain)
{
    test::LogCapture log;
    MqttPublisher publisher(settings_for(broker_.port(), "restart"));
    MqttBridge bridge(publisher);
    bridge.sync_monitors({named_monitor(1, "router")});
    bridge.heartbeat(beat(1, HeartbeatState::up, 2.0));
    ASSERT_TRUE(wait_connected(publisher));

    broker_.stop(); // no persistence: every retained message is gone with it
    const QDeadlineTimer deadline(WAIT_MS);
    while (publisher.connected() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(publisher.connected());
    bridge.heartbeat(beat(1, HeartbeatState::down, std::nullopt)); // while the broker is away: returns at once
    ASSERT_TRUE(broker_.start());

    ASSERT_TRUE(wait_connected(publisher));
    MqttSubscriber subscriber(broker_.port());
    for (const auto& [topic, payload] : std::vector<std::pair<std::string, std::string>>{
             {"orvane/restart/status", "online"}, {"orvane/monitor/1/state", "down"},
             {"orvane/monitor/1/latency", "None"}})
        EXPECT_TRUE(subscriber.wait_for(topic, payload, WAIT_MS)) << topic;
    EXPECT_TRUE(subscriber.wait_for("homeassistant/binary_sensor/orvane_monitor_1/config", std::nullopt, WAIT_MS));
    EXPECT_TRUE(log.contains_prefix("ERROR MQTT broker mqtt://127.0.0.1:" + std::to_string(broker_.port()) +
        " not reachable"));
}

TEST(MqttPublisher, ABrokerThatIsNotThereYetIsReachedOnceItStarts)
{
    if (const std::string missing = MqttBroker::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    MqttBroker broker;
    test::LogCapture log;
    MqttPublisher publisher(settings_for(broker.port(), "early"));
    publisher.publish(MqttMessage{"orvane/monitor/4/state", "up"});
    EXPECT_FALSE(publisher.connected());
    ASSERT_TRUE(broker.start());
    MqttSubscriber subscriber(broker.port());
    EXPECT_TRUE(subscriber.wait_for("orvane/monitor/4/state", "up", WAIT_MS));
    EXPECT_TRUE(publisher.connected());
}

TEST(MqttPublisher, ARefusedLoginIsLoggedWithoutThePasswordAndTheRightOneConnects)
{
    if (const std::string missing = MqttBroker::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    MqttBroker broker(MqttBroker::Login{"orvane", "right-horse"});
    ASSERT_TRUE(broker.start());
    test::LogCapture log;
    MqttSettings wrong = settings_for(broker.port(), "login");
    wrong.user = QStringLiteral("orvane");
    wrong.password = QStringLiteral("wrong-battery");
    {
        MqttPublisher publisher(wrong);
        const QDeadlineTimer deadline(WAIT_MS);
        while (!log.contains_prefix("ERROR MQTT broker mqtt://127.0.0.1:" + std::to_string(broker.port()) +
                   " refused the connection") &&
            !deadline.hasExpired())
            QThread::msleep(20);
        EXPECT_FALSE(publisher.connected());
    }
    EXPECT_TRUE(log.contains_prefix("ERROR MQTT broker mqtt://127.0.0.1:" + std::to_string(broker.port()) +
        " refused the connection: Connection Refused: not authorised"));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("wrong-battery"), std::string::npos) << line;

    MqttSettings right = wrong;
    right.password = QStringLiteral("right-horse");
    MqttPublisher publisher(right);
    EXPECT_TRUE(wait_connected(publisher));
}

} // namespace
} // namespace orvane
