#pragma once

#include "app/modules/echolark/host_record.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace orvane {

// The discovery source of a name that the reverse lookup found.
inline const QString REVERSE_DNS_SOURCE = QStringLiteral("Reverse DNS");

// One row of the override table.
struct DeviceOverride {
    QString DisplayName;
    QString DeviceType;
    QString VendorOverride;
    QString Notes;
};

// The user's per-address overrides from data/devices.local.csv below the working directory.
class DeviceLookup final {
public:
    DeviceLookup();

    void load_csv();
    // The entry whose address text equals ip exactly.
    std::optional<DeviceOverride> get_override(const QString& ip) const;

    const QString& csv_path() const { return csv_path_; }
    qsizetype size() const { return devices_db.size(); }

private:
    QHash<QString, DeviceOverride> devices_db;
    QString csv_path_;
};

// The process-wide override table, read at its first use (from any thread) and never reloaded.
const DeviceLookup& device_db();
// Test seam: forgets the table, so that the next use reads the file again.
void reset_device_db();

// (name, source) for one address, found as a sweep finds it: the reverse lookup (REVERSE_DNS_SOURCE), else the
// host's own answer (NetBIOS, mDNS); ("Unknown", "Unknown") when neither names it or the text is no IPv4 address.
// Blocks for at most the naming phase's limits.
std::pair<QString, QString> get_hostname(const QString& ip);

// Test seam: replaces the reverse lookup of the system resolver; the function returns the name, or nothing for a
// failed lookup. An empty function puts the system resolver back.
using ReverseLookup = std::function<std::optional<QString>(const QString& ip)>;
void set_reverse_lookup(ReverseLookup lookup);
// The replacement in place, or an empty function.
ReverseLookup current_reverse_lookup();

// Fills the naming fields of a live host from its reverse-lookup pair and the override table.
void apply_naming(HostRecord& record, const std::pair<QString, QString>& name, const DeviceLookup& lookup);

} // namespace orvane
