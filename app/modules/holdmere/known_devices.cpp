#include "app/modules/holdmere/known_devices.h"

#include "app/core/text.h"

namespace orvane {

KnownDevices KnownDevices::load(Session& session)
{
    KnownDevices known;
    for (const auto& device : session.query<Device>("ORDER BY id"))
        known.devices_.push_back(*device);
    for (std::size_t i = 0; i < known.devices_.size(); ++i) {
        const Device& device = known.devices_[i];
        const QString mac = device.mac_address.value_or(QString());
        if (is_usable_mac(mac))
            known.by_mac_.insert(mac, i);
        const QString ip = device.ip_address.value_or(QString());
        if (!known.by_ip_.contains(ip)) // the oldest at an address stays
            known.by_ip_.insert(ip, i);
    }
    return known;
}

std::optional<KnownDevices::Known> KnownDevices::find(const QString& ip, const QString& mac) const
{
    const Device* match = nullptr;
    if (is_usable_mac(mac)) {
        for (const std::size_t i : by_mac_.values(mac)) {
            const Device& device = devices_[i];
            if (device.ip_address.value_or(QString()) == ip) {
                match = &device;
                break;
            }
            if (match == nullptr || device.id < match->id)
                match = &device;
        }
    }
    if (match == nullptr) {
        const auto found = by_ip_.constFind(ip);
        if (found == by_ip_.constEnd())
            return std::nullopt;
        match = &devices_[*found];
    }
    Known known;
    const QString name = match->name.value_or(QString()).trimmed();
    if (!name.isEmpty() && name != DASH)
        known.name = name;
    const QString type = match->device_type.value_or(QString()).trimmed();
    if (!type.isEmpty() && type != QLatin1String("Unclassified"))
        known.device_type = type;
    if (!known.name && !known.device_type)
        return std::nullopt;
    return known;
}

} // namespace orvane
