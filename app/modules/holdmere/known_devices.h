#pragma once

#include "app/core/database.h"
#include "app/modules/holdmere/models.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace orvane {

// The names and types the user gave devices in the inventory, for the hosts a sweep finds again: matched as the
// merge matches them, by MAC first (the device with that MAC at the host's own address, else the oldest with that
// MAC), then by address.
class KnownDevices final {
public:
    KnownDevices() = default;
    // Every device of the inventory; reading failures reach the caller.
    static KnownDevices load(Session& session);

    struct Known {
        std::optional<QString> name;        // set when the device has a name of its own (not the placeholder)
        std::optional<QString> device_type; // set when it has been given a type
    };
    // What the inventory knows of the host with this address and MAC; nothing when no device matches or the match
    // has neither a name nor a type.
    std::optional<Known> find(const QString& ip, const QString& mac) const;

    bool empty() const { return devices_.empty(); }

private:
    std::vector<Device> devices_; // by id
    QMultiHash<QString, std::size_t> by_mac_;
    QHash<QString, std::size_t> by_ip_; // the oldest device at each address
};

} // namespace orvane
