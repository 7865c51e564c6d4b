#include "app/modules/watch/watch_alert.h"

#include "app/core/text.h"
#include "app/modules/holdmere/models.h"

namespace orvane {

namespace {

// "nas01 (10.1.2.3)", or the address alone for a device without a name.
QString device_words(const Device& device, const DeviceEvent& event)
{
    const QString address = event.ip_address.value_or(device.ip_address.value_or(QString()));
    for (const auto& name : {device.name, device.detected_hostname}) {
        if (name && !name->isEmpty() && *name != DASH)
            return QStringLiteral("%1 (%2)").arg(*name, address);
    }
    return address;
}

} // namespace

std::optional<WatchAlert> watch_alert(Session& session, const DeviceEvent& event)
{
    const auto kind = parse_change_kind(event.kind.value_or(QString()));
    if (!kind || !event.device_id)
        return std::nullopt;
    const auto device = session.first<Device>("WHERE id = ?", {*event.device_id});
    if (!device)
        return std::nullopt;
    const QString who = device_words(*device, event);
    switch (*kind) {
    case ChangeKind::new_device:
        if (device->known.value_or(0) != 0)
            return std::nullopt;
        return WatchAlert{QStringLiteral("New device on the network"),
            QStringLiteral("%1, MAC %2").arg(who, event.mac_address.value_or(DASH)), false};
    case ChangeKind::device_left:
        if (device->alert_offline.value_or(0) == 0)
            return std::nullopt;
        return WatchAlert{QStringLiteral("Device offline"), QStringLiteral("%1 left the network").arg(who), true};
    case ChangeKind::device_back:
        if (device->alert_offline.value_or(0) == 0)
            return std::nullopt;
        return WatchAlert{QStringLiteral("Device back online"), QStringLiteral("%1 is back").arg(who), false};
    default:
        return std::nullopt;
    }
}

} // namespace orvane
