#pragma once

#include "app/core/database.h"
#include "app/modules/echolark/host_record.h"
#include "app/modules/holdmere/device_events.h"
#include "app/modules/watch/watch.h"

#include <QString>

#include <vector>

namespace orvane {

// What one round of watched sweeps changed.
struct RoundChanges {
    bool saved = false;
    QString error;                       // why nothing was saved
    std::vector<DeviceEvent> events;     // as stored, in the order they were recorded
    std::vector<qint64> new_device_ids;  // devices the round added to the inventory
};

// A device not seen by this many consecutive sweeps of its network has left.
inline constexpr int LEAVE_AFTER_SWEEPS = 3;

// Takes the hosts that one round of sweeps of `watches` found (each address once, however the watches overlap),
// merges them into the inventory as a saved sweep is merged, brings the devices' presence up to date and stores
// what changed, all in one transaction: nothing of a round that fails is kept, so nothing is recorded twice when
// the next round sees the same. A watch whose network gave no host at all is taken as not attached: its devices
// are not counted as missing, and one "network-unreachable" event says so until a host answers there again.
RoundChanges record_round(Session& session, const std::vector<Watch>& watches, const std::vector<HostRecord>& hosts,
    qint64 now_ms, int leave_after = LEAVE_AFTER_SWEEPS);

} // namespace orvane
