#pragma once

#include "app/core/database.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvane {

struct Device;

// What changed on the network, as the events table names it.
enum class ChangeKind {
    new_device,
    device_left,
    device_back,
    address_changed,
    name_changed,
    port_opened,
    port_closed,
    certificate_changed,
    network_unreachable,
};

inline constexpr std::array<ChangeKind, 9> CHANGE_KINDS{ChangeKind::new_device, ChangeKind::device_left,
    ChangeKind::device_back, ChangeKind::address_changed, ChangeKind::name_changed, ChangeKind::port_opened,
    ChangeKind::port_closed, ChangeKind::certificate_changed, ChangeKind::network_unreachable};

// "new-device", "device-left", ...
QString change_kind_text(ChangeKind kind);
std::optional<ChangeKind> parse_change_kind(const QString& text);

// One stored change (table device_events). Times are milliseconds since the epoch.
struct DeviceEvent {
    std::optional<qint64> id;
    std::optional<qint64> occurred_at;
    std::optional<QString> kind;
    std::optional<qint64> device_id; // null once the device is deleted, or for a network's own events
    std::optional<QString> ip_address;
    std::optional<QString> mac_address;
    std::optional<QString> detail;
    std::optional<qint64> watch_id;

    static const Table& table();
};

// One span of time during which a device was seen by the watches (table device_presence). `open` is 1 while the
// device has not been declared gone; `missed` counts the sweeps of its network since it was last seen.
struct PresenceSpan {
    std::optional<qint64> id;
    std::optional<qint64> device_id;
    std::optional<qint64> since;
    std::optional<qint64> until;
    std::optional<qint64> missed;
    std::optional<qint64> open;

    static const Table& table();
};

// Events are kept as long as heartbeats are.
inline constexpr qint64 DEVICE_EVENT_RETENTION_MS = 90LL * 24 * 60 * 60 * 1000;

// A new event for the device (its id, address and MAC), held by the session until its next flush.
std::shared_ptr<DeviceEvent> add_device_event(Session& session, ChangeKind kind, qint64 now_ms, const Device& device,
    const QString& detail);

// Deletes the events and the closed presence spans older than the retention as of now_ms; returns how many events.
// Commits itself.
int prune_device_events(Session& session, qint64 now_ms);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::DeviceEvent)
