#include "app/modules/holdmere/change_list.h"

#include "app/core/text.h"
#include "app/modules/holdmere/models.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <unordered_map>

namespace orvane {

namespace {

QString device_name(const Device& device)
{
    const QString name = text_of(device.name).trimmed();
    if (!name.isEmpty() && name != DASH)
        return name;
    const QString detected = text_of(device.detected_hostname).trimmed();
    return detected == DASH ? QString() : detected;
}

} // namespace

std::vector<ChangeRow> read_changes(Session& session, const ChangeFilter& filter)
{
    const DbValue kind = filter.kind ? DbValue(change_kind_text(*filter.kind)) : DbValue();
    const DbValue device = filter.device_id ? DbValue(*filter.device_id) : DbValue();
    const auto events = session.query<DeviceEvent>(
        "WHERE occurred_at >= ? AND (? IS NULL OR kind = ?) AND (? IS NULL OR device_id = ?)"
        " ORDER BY occurred_at DESC, id DESC LIMIT ?",
        {filter.since_ms, kind, kind, device, device, qint64(filter.limit)});
    std::unordered_map<qint64, std::shared_ptr<Device>> devices;
    std::vector<ChangeRow> rows;
    rows.reserve(events.size());
    for (const auto& event : events) {
        ChangeRow row{*event, false, {}, false};
        if (event->device_id) {
            auto found = devices.find(*event->device_id);
            if (found == devices.end())
                found = devices.emplace(*event->device_id,
                                        session.first<Device>("WHERE id = ?", {*event->device_id})).first;
            if (const auto& holder = found->second) {
                row.device_present = true;
                row.device_name = device_name(*holder);
                row.device_known = holder->known.value_or(0) != 0;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

qint64 newest_change_id(const Engine& engine)
{
    const auto db = engine.connect();
    if (!db->tableExists("device_events"))
        return 0;
    SQLite::Statement newest(*db, "SELECT COALESCE(MAX(id), 0) FROM device_events");
    return newest.executeStep() ? newest.getColumn(0).getInt64() : 0;
}

int count_changes_after(const Engine& engine, qint64 change_id)
{
    const auto db = engine.connect();
    if (!db->tableExists("device_events"))
        return 0;
    SQLite::Statement count(*db, "SELECT COUNT(*) FROM device_events WHERE id > ?");
    count.bind(1, static_cast<int64_t>(change_id));
    return count.executeStep() ? count.getColumn(0).getInt() : 0;
}

} // namespace orvane
