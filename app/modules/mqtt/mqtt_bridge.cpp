#include "app/modules/mqtt/mqtt_bridge.h"

namespace orvane {

void MqttBridge::sync_monitors(const std::vector<Monitor>& monitors)
{
    std::set<qint64> now;
    for (const Monitor& monitor : monitors) {
        now.insert(monitor.id);
        publisher_.publish(monitor_discovery(publisher_.runner(), monitor));
    }
    for (const qint64 id : monitors_)
        if (now.count(id) == 0)
            publisher_.publish(monitor_removal(id));
    monitors_ = std::move(now);
}

void MqttBridge::heartbeat(const Heartbeat& heartbeat)
{
    // A late heartbeat of a removed monitor must not bring its state back.
    if (knows(heartbeat.monitor_id))
        publisher_.publish(heartbeat_messages(heartbeat));
}

void MqttBridge::device_event(const DeviceEvent& event)
{
    publisher_.publish(device_presence_messages(publisher_.runner(), event));
}

} // namespace orvane
