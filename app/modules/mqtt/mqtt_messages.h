#pragma once

#include "app/modules/holdmere/device_events.h"
#include "app/modules/sentrova/monitor.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One message for the broker. An empty retained payload deletes what the broker keeps under the topic.
struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retain = true;

    bool operator==(const MqttMessage&) const = default;
};

// A name safe in a topic and in a discovery object id: letters, digits, '-' and '_' only (the rest become '_'),
// lower case; "orvane" when nothing is left. Wildcards, '/' and '$' never reach a topic.
std::string mqtt_topic_name(const QString& text);

// orvane/<runner>/status: "online" while the runner is connected, "offline" (its last will) once it is gone.
std::string mqtt_status_topic(const std::string& runner);
inline constexpr const char* MQTT_ONLINE = "online";
inline constexpr const char* MQTT_OFFLINE = "offline";

std::string monitor_state_topic(qint64 monitor_id);
std::string monitor_latency_topic(qint64 monitor_id);
std::string device_presence_topic(qint64 device_id);

// Home Assistant's discovery configs of a monitor: a connectivity binary sensor on its state and a sensor of its
// latency in ms, both unavailable while the runner's status is "offline".
std::vector<MqttMessage> monitor_discovery(const std::string& runner, const Monitor& monitor);
// What deletes a monitor from Home Assistant and the broker: empty retained configs and states.
std::vector<MqttMessage> monitor_removal(qint64 monitor_id);
// The state (up, down, warning) and the latency in ms ("None", Home Assistant's unknown, when there is none).
std::vector<MqttMessage> heartbeat_messages(const Heartbeat& heartbeat);

// online or offline for a watched device's change: a device that came or came back is online, one that left is
// offline; none for the other changes, and for a change without a device.
std::optional<QString> presence_of(const DeviceEvent& event);
// A device tracker for the device (named by its address, never in the topic) and its presence.
std::vector<MqttMessage> device_presence_messages(const std::string& runner, const DeviceEvent& event);

} // namespace orvane
