#pragma once

#include "app/core/database.h"
#include "app/modules/holdmere/device_events.h"

#include <QString>

#include <optional>

namespace orvane {

// What the user is told about a change, outside the window.
struct WatchAlert {
    QString title;
    QString text;
    bool urgent = false; // a device the user cares about left
};

// The alert a change raises, if any: a new device that is not marked "Known", and a device marked "Alert when
// offline" leaving or coming back. The device's flags are read as they are now.
std::optional<WatchAlert> watch_alert(Session& session, const DeviceEvent& event);

} // namespace orvane
