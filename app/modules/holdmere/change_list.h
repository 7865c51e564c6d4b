#pragma once

#include "app/core/database.h"
#include "app/modules/holdmere/device_events.h"

#include <QString>

#include <optional>
#include <vector>

namespace orvane {

// What the list of changes shows at most: the newest, however many the filter selects.
inline constexpr int CHANGE_LIST_LIMIT = 5000;

// Which changes to list; unset fields select every value.
struct ChangeFilter {
    std::optional<ChangeKind> kind;
    std::optional<qint64> device_id;
    qint64 since_ms = 0;
    int limit = CHANGE_LIST_LIMIT;
};

// A change with what the inventory holds now of its device.
struct ChangeRow {
    DeviceEvent event;
    bool device_present = false; // the inventory still holds the event's device
    QString device_name;         // the user's name, else the detected one; may be empty
    bool device_known = false;
};

// The changes the filter selects, newest first.
std::vector<ChangeRow> read_changes(Session& session, const ChangeFilter& filter);

// The id of the newest change; 0 when there is none.
qint64 newest_change_id(const Engine& engine);
// How many changes came after the one with this id.
int count_changes_after(const Engine& engine, qint64 change_id);

} // namespace orvane
