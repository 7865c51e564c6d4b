#include "app/modules/mqtt/mqtt_messages.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

using Json = nlohmann::ordered_json;

std::string id_text(qint64 id)
{
    return std::to_string(id);
}

// The Home Assistant device that groups every entity of one runner.
Json runner_device(const std::string& runner)
{
    return Json{{"identifiers", Json::array({"orvane_" + runner})}, {"name", "Orvane " + runner},
        {"manufacturer", "Orvane"}};
}

Json availability(const std::string& runner)
{
    return Json{{"availability_topic", mqtt_status_topic(runner)}, {"payload_available", MQTT_ONLINE},
        {"payload_not_available", MQTT_OFFLINE}};
}

std::string monitor_object(qint64 monitor_id)
{
    return "orvane_monitor_" + id_text(monitor_id);
}

std::string binary_sensor_config_topic(qint64 monitor_id)
{
    return "homeassistant/binary_sensor/" + monitor_object(monitor_id) + "/config";
}

std::string latency_config_topic(qint64 monitor_id)
{
    return "homeassistant/sensor/" + monitor_object(monitor_id) + "_latency/config";
}

} // namespace

std::string mqtt_topic_name(const QString& text)
{
    std::string name;
    for (const QChar c : text.toLower()) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        name += plain ? static_cast<char>(u) : '_';
    }
    if (name.find_first_not_of('_') == std::string::npos)
        return "orvane";
    return name;
}

std::string mqtt_status_topic(const std::string& runner)
{
    return "orvane/" + runner + "/status";
}

std::string monitor_state_topic(qint64 monitor_id)
{
    return "orvane/monitor/" + id_text(monitor_id) + "/state";
}

std::string monitor_latency_topic(qint64 monitor_id)
{
    return "orvane/monitor/" + id_text(monitor_id) + "/latency";
}

std::string device_presence_topic(qint64 device_id)
{
    return "orvane/device/" + id_text(device_id) + "/presence";
}

std::vector<MqttMessage> monitor_discovery(const std::string& runner, const Monitor& monitor)
{
    const std::string object = monitor_object(monitor.id);
    const std::string name = monitor.name.toStdString();
    Json state = availability(runner);
    state.update(Json{{"name", name}, {"unique_id", object}, {"object_id", object},
        {"state_topic", monitor_state_topic(monitor.id)},
        // warning is a degraded answer, still connected
        {"value_template", "{{ 'down' if value == 'down' else 'up' }}"}, {"payload_on", "up"},
        {"payload_off", "down"}, {"device_class", "connectivity"}, {"device", runner_device(runner)}});
    Json latency = availability(runner);
    latency.update(Json{{"name", name + " latency"}, {"unique_id", object + "_latency"},
        {"object_id", object + "_latency"}, {"state_topic", monitor_latency_topic(monitor.id)},
        {"unit_of_measurement", "ms"}, {"device_class", "duration"}, {"state_class", "measurement"},
        {"device", runner_device(runner)}});
    return {{binary_sensor_config_topic(monitor.id), state.dump()},
        {latency_config_topic(monitor.id), latency.dump()}};
}

std::vector<MqttMessage> monitor_removal(qint64 monitor_id)
{
    return {{binary_sensor_config_topic(monitor_id), ""}, {latency_config_topic(monitor_id), ""},
        {monitor_state_topic(monitor_id), ""}, {monitor_latency_topic(monitor_id), ""}};
}

std::vector<MqttMessage> heartbeat_messages(const Heartbeat& heartbeat)
{
    std::string latency = "None";
    if (heartbeat.latency_ms && std::isfinite(*heartbeat.latency_ms)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", *heartbeat.latency_ms);
        latency = text;
    }
    return {{monitor_state_topic(heartbeat.monitor_id), state_text(heartbeat.state).toStdString()},
        {monitor_latency_topic(heartbeat.monitor_id), latency}};
}

std::optional<QString> presence_of(const DeviceEvent& event)
{
    if (!event.device_id || !event.kind)
        return std::nullopt;
    const auto kind = parse_change_kind(*event.kind);
    if (kind == ChangeKind::new_device || kind == ChangeKind::device_back)
        return QString::fromLatin1(MQTT_ONLINE);
    if (kind == ChangeKind::device_left)
        return QString::fromLatin1(MQTT_OFFLINE);
    return std::nullopt;
}

std::vector<MqttMessage> device_presence_messages(const std::string& runner, const DeviceEvent& event)
{
    const auto presence = presence_of(event);
    if (!presence)
        return {};
    const std::string object = "orvane_device_" + id_text(*event.device_id);
    const QString address = event.ip_address.value_or(event.mac_address.value_or(QString()));
    Json config = availability(runner);
    config.update(Json{{"name", address.isEmpty() ? "Device " + id_text(*event.device_id) : address.toStdString()},
        {"unique_id", object}, {"object_id", object}, {"state_topic", device_presence_topic(*event.device_id)},
        {"payload_home", MQTT_ONLINE}, {"payload_not_home", MQTT_OFFLINE}, {"source_type", "router"},
        {"device", runner_device(runner)}});
    return {{"homeassistant/device_tracker/" + object + "/config", config.dump()},
        {device_presence_topic(*event.device_id), presence->toStdString()}};
}

} // namespace orvane
