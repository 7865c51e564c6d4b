#include "app/modules/sentrova/map_parents.h"

#include "app/modules/weftline/dependencies.h"

#include <map>

namespace orvane {

void apply_map_parents(Session& session, std::vector<Monitor>& monitors)
{
    std::map<qint64, qint64> first_monitor_of_device;
    for (const Monitor& monitor : monitors) {
        if (!monitor.device_id)
            continue;
        const auto [it, added] = first_monitor_of_device.emplace(*monitor.device_id, monitor.id);
        if (!added)
            it->second = std::min(it->second, monitor.id);
    }
    if (first_monitor_of_device.empty())
        return; // no monitor was made from a device: the map has nothing to say
    const std::map<qint64, std::vector<qint64>> ancestors = device_ancestors(session);
    for (Monitor& monitor : monitors) {
        if (monitor.parent_id || !monitor.device_id)
            continue;
        const auto chain = ancestors.find(*monitor.device_id);
        if (chain == ancestors.end())
            continue;
        for (const qint64 device : chain->second) {
            const auto parent = first_monitor_of_device.find(device);
            if (parent != first_monitor_of_device.end() && parent->second != monitor.id) {
                monitor.parent_id = parent->second;
                break;
            }
        }
    }
}

} // namespace orvane
