#pragma once

#include "app/modules/mqtt/mqtt_publisher.h"

#include <set>
#include <vector>

namespace orvane {

// Keeps the broker in step with the runner: Home Assistant's discovery configs of the stored monitors (and their
// deletion once a monitor is removed), each heartbeat's state and latency, and the watched devices' presence.
// Only ever publishes; every call returns at once.
class MqttBridge final {
public:
    explicit MqttBridge(MqttPublisher& publisher) : publisher_(publisher) {}

    // The monitors as stored now: configs for new and renamed ones (unchanged ones cost nothing), empty retained
    // configs and states for those gone since the last call.
    void sync_monitors(const std::vector<Monitor>& monitors);
    // Whether the last sync_monitors had the monitor (a heartbeat of any other is not published).
    bool knows(qint64 monitor_id) const { return monitors_.count(monitor_id) != 0; }
    void heartbeat(const Heartbeat& heartbeat);
    void device_event(const DeviceEvent& event);

private:
    MqttPublisher& publisher_;
    std::set<qint64> monitors_;
};

} // namespace orvane
