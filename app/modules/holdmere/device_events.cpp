#include "app/modules/holdmere/device_events.h"

#include "app/modules/holdmere/models.h"

namespace orvane {

namespace {

constexpr std::array<const char*, CHANGE_KINDS.size()> KIND_TEXTS{"new-device", "device-left", "device-back",
    "address-changed", "name-changed", "port-opened", "port-closed", "certificate-changed", "network-unreachable"};

} // namespace

QString change_kind_text(ChangeKind kind)
{
    return QString::fromLatin1(KIND_TEXTS[static_cast<std::size_t>(kind)]);
}

std::optional<ChangeKind> parse_change_kind(const QString& text)
{
    for (const ChangeKind kind : CHANGE_KINDS) {
        if (text == QLatin1String(KIND_TEXTS[static_cast<std::size_t>(kind)]))
            return kind;
    }
    return std::nullopt;
}

const Table& DeviceEvent::table()
{
    // The list reads by time, a device's history by device; pruning by time alone.
    static const Table table = make_table<DeviceEvent>("device_events",
        {
            column("id", &DeviceEvent::id),
            column("occurred_at", &DeviceEvent::occurred_at, indexed()),
            column("kind", &DeviceEvent::kind),
            column("device_id", &DeviceEvent::device_id, weak_foreign_key("devices (id)")),
            column("ip_address", &DeviceEvent::ip_address),
            column("mac_address", &DeviceEvent::mac_address),
            column("detail", &DeviceEvent::detail),
            column("watch_id", &DeviceEvent::watch_id),
        },
        {{"device_id", "occurred_at"}}, TableGrowth::history);
    return table;
}

const Table& PresenceSpan::table()
{
    static const Table table = make_table<PresenceSpan>("device_presence",
        {
            column("id", &PresenceSpan::id),
            column("device_id", &PresenceSpan::device_id, weak_foreign_key("devices (id)")),
            column("since", &PresenceSpan::since),
            column("until", &PresenceSpan::until, indexed()),
            column("missed", &PresenceSpan::missed),
            column("open", &PresenceSpan::open),
        },
        {{"device_id", "since"}}, TableGrowth::history);
    return table;
}

std::shared_ptr<DeviceEvent> add_device_event(Session& session, ChangeKind kind, qint64 now_ms, const Device& device,
    const QString& detail)
{
    auto event = std::make_shared<DeviceEvent>();
    event->occurred_at = now_ms;
    event->kind = change_kind_text(kind);
    event->device_id = device.id;
    event->ip_address = device.ip_address;
    event->mac_address = device.mac_address;
    event->detail = detail;
    session.add(event);
    return event;
}

int prune_device_events(Session& session, qint64 now_ms)
{
    const qint64 cutoff = now_ms - DEVICE_EVENT_RETENTION_MS;
    const auto events = session.query<DeviceEvent>("WHERE occurred_at < ?", {cutoff});
    for (const auto& event : events)
        session.remove(event);
    for (const auto& span : session.query<PresenceSpan>("WHERE open = 0 AND until < ?", {cutoff}))
        session.remove(span);
    session.commit();
    return static_cast<int>(events.size());
}

namespace {

[[maybe_unused]] const bool change_tables_registered = [] {
    register_table(DeviceEvent::table());
    register_table(PresenceSpan::table());
    return true;
}();

} // namespace

} // namespace orvane
