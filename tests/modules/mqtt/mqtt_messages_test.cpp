#include "app/modules/mqtt/mqtt_messages.h"
#include "app/modules/mqtt/mqtt_settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace orvane {
namespace {

using Json = nlohmann::json;

// Each expected key has its value in the config (which may hold more).
void expect_fields(const Json& config, const Json& expected)
{
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(config[key], value) << key;
}

TEST(MqttUrl, ReadsBrokersAndRefusesWhatIsNoBroker)
{
    struct Case {
        const char* text;
        const char* host; // nullptr: refused
        int port;
        bool tls;
        const char* why; // part of the refusal
    };
    const Case cases[] = {
        {"mqtt://127.0.0.1:1883", "127.0.0.1", 1883, false, ""},
        {"mqtt://127.0.0.1", "127.0.0.1", 1883, false, ""},
        {"  MQTT://broker.lan/ ", "broker.lan", 1883, false, ""},
        {"mqtts://broker.lan", "broker.lan", 8883, true, ""},
        {"mqtts://[::1]:9000", "::1", 9000, true, ""},
        {"http://127.0.0.1:1883", nullptr, 0, false, "scheme must be mqtt or mqtts"},
        {"127.0.0.1:1883", nullptr, 0, false, "mqtt://HOST"},
        {"", nullptr, 0, false, "not a broker URL"},
        {"mqtt://", nullptr, 0, false, "not a broker URL"},
        {"mqtt://127.0.0.1:0", nullptr, 0, false, "port must be from 1 to 65535"},
        {"mqtt://127.0.0.1:65536", nullptr, 0, false, "mqtt://HOST[:PORT]"},
        {"mqtt://127.0.0.1:port", nullptr, 0, false, "not a broker URL"},
        {"mqtt://user:hunter2@127.0.0.1", nullptr, 0, false, "no user or password in the URL"},
        {"mqtt://127.0.0.1/orvane", nullptr, 0, false, "no path or query"},
        {"mqtt://127.0.0.1?x=1", nullptr, 0, false, "no path or query"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        const auto url = parse_mqtt_url(QString::fromUtf8(c.text), &why);
        if (!c.host) {
            EXPECT_FALSE(url.has_value());
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
            EXPECT_FALSE(why.contains(QStringLiteral("hunter2")));
            continue;
        }
        ASSERT_TRUE(url.has_value()) << why.toStdString();
        EXPECT_EQ(url->host, QString::fromUtf8(c.host));
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->tls, c.tls);
    }
    EXPECT_EQ(parse_mqtt_url(QStringLiteral("mqtts://[::1]:9000"), nullptr)->text(), QStringLiteral("mqtts://[::1]:9000"));
}

TEST(MqttTopics, NamesKeepNoWildcardSeparatorOrUserText)
{
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("Lab-Host_1"), "lab-host_1"},
        {QStringLiteral("a/b"), "a_b"},
        {QStringLiteral("+#$SYS"), "___sys"},
        {QStringLiteral("café"), "caf_"},
        {QStringLiteral(""), "orvane"},
        {QStringLiteral("///"), "orvane"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(mqtt_topic_name(text), name) << text.toStdString();
}

TEST(MqttDiscovery, MonitorConfigsPointAtItsStatesAndTheRunnersStatus)
{
    Monitor monitor;
    monitor.id = 7;
    monitor.name = QStringLiteral("NAS \"web\"/+#"); // user text only inside the payload
    const auto messages = monitor_discovery("lab", monitor);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].topic, "homeassistant/binary_sensor/orvane_monitor_7/config");
    EXPECT_EQ(messages[1].topic, "homeassistant/sensor/orvane_monitor_7_latency/config");
    for (const MqttMessage& message : messages)
        EXPECT_TRUE(message.retain);

    const Json state = Json::parse(messages[0].payload);
    expect_fields(state, {{"name", "NAS \"web\"/+#"}, {"unique_id", "orvane_monitor_7"},
                             {"state_topic", "orvane/monitor/7/state"}, {"payload_on", "up"}, {"payload_off", "down"},
                             {"device_class", "connectivity"}, {"availability_topic", "orvane/lab/status"},
                             {"payload_not_available", "offline"}});
    EXPECT_EQ(state["device"]["identifiers"], Json::array({"orvane_lab"}));
    expect_fields(Json::parse(messages[1].payload),
        {{"unique_id", "orvane_monitor_7_latency"}, {"state_topic", "orvane/monitor/7/latency"},
            {"unit_of_measurement", "ms"}, {"availability_topic", "orvane/lab/status"}});

    // Removal: empty retained configs (Home Assistant deletes the entities) and states.
    for (const MqttMessage& message : monitor_removal(7)) {
        EXPECT_TRUE(message.retain);
        EXPECT_TRUE(message.payload.empty()) << message.topic;
    }
    EXPECT_EQ(monitor_removal(7).size(), 4u);
}

TEST(MqttDiscovery, HeartbeatsGiveStateAndLatencyOrUnknown)
{
    struct Case {
        HeartbeatState state;
        std::optional<double> latency;
        std::string state_text;
        std::string latency_text;
    };
    const Case cases[] = {
        {HeartbeatState::up, 12.345, "up", "12.3"},
        {HeartbeatState::warning, 0.0, "warning", "0.0"},
        {HeartbeatState::down, std::nullopt, "down", "None"},
        {HeartbeatState::down, std::nan(""), "down", "None"},
    };
    for (const Case& c : cases) {
        Heartbeat heartbeat;
        heartbeat.monitor_id = 3;
        heartbeat.state = c.state;
        heartbeat.latency_ms = c.latency;
        EXPECT_EQ(heartbeat_messages(heartbeat), (std::vector<MqttMessage>{{"orvane/monitor/3/state", c.state_text},
                                                     {"orvane/monitor/3/latency", c.latency_text}}));
    }
}

TEST(MqttDiscovery, DevicePresenceFollowsComingAndLeavingOnly)
{
    const std::pair<ChangeKind, const char*> cases[] = {
        {ChangeKind::new_device, "online"},
        {ChangeKind::device_back, "online"},
        {ChangeKind::device_left, "offline"},
        {ChangeKind::port_opened, nullptr},
        {ChangeKind::address_changed, nullptr},
    };
    for (const auto& [kind, presence] : cases) {
        DeviceEvent event;
        event.kind = change_kind_text(kind);
        event.device_id = 42;
        event.ip_address = QStringLiteral("127.0.0.9");
        const auto messages = device_presence_messages("lab", event);
        if (!presence) {
            EXPECT_TRUE(messages.empty()) << event.kind->toStdString();
            continue;
        }
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].topic, "homeassistant/device_tracker/orvane_device_42/config");
        expect_fields(Json::parse(messages[0].payload),
            {{"name", "127.0.0.9"}, {"state_topic", "orvane/device/42/presence"}, {"payload_home", "online"},
                {"payload_not_home", "offline"}, {"availability_topic", "orvane/lab/status"}});
        EXPECT_EQ(messages[1], (MqttMessage{"orvane/device/42/presence", presence}));
    }
    // A network's own event, or one of a deleted device, names no device.
    DeviceEvent network;
    network.kind = change_kind_text(ChangeKind::device_left);
    EXPECT_TRUE(device_presence_messages("lab", network).empty());
}

} // namespace
} // namespace orvane
