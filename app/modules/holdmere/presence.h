#pragma once

#include "app/core/database.h"

#include <QString>

#include <optional>
#include <unordered_map>

namespace orvane {

struct Device;

// "just now", "3 min ago", "1 hour ago", "3 days ago", "2 months ago", "1 year ago": how long before now_ms a
// moment was, in the largest unit that fits. A moment after now (another clock) is "just now".
QString time_ago_text(qint64 then_ms, qint64 now_ms);

// "09:12" for a moment of today, "14 Dec 09:12" for one of this year, "14 Dec 2025 09:12" before, in local time.
QString clock_text(qint64 moment_ms, qint64 now_ms);

// What the watches know of a device: whether its span is still open, and the moments it was first and last seen.
struct DevicePresence {
    bool online = false;
    std::optional<qint64> online_since; // the open span's start
    std::optional<qint64> first_seen;
    std::optional<qint64> last_seen;
};

// The presence of every device that has a span, by device id.
std::unordered_map<qint64, DevicePresence> read_presence(Session& session);

// The moment of an inventory timestamp text ("2024-05-01 14:03:09", local time); none for other texts.
std::optional<qint64> timestamp_ms(const QString& text);

// What the inventory's list says of a device: Online or Offline from its presence when the watches know it (else
// its stored status), and when it was first and last seen, in words.
struct PresenceWords {
    QString status;
    QString first_seen;                 // "3 days ago"; the stored text when it is no time
    QString last_seen;                  // "online since 09:12", "3 min ago"; as above
    std::optional<qint64> last_seen_ms; // the last sighting, to sort by
    QString last_seen_time;             // the time the last-seen words name, as the inventory writes times
};

// `presence` may be null (a device no watch has seen). The earlier of the stored and the watched first sighting
// counts, and the later of the two last ones.
PresenceWords presence_words(const Device& device, const DevicePresence* presence, qint64 now_ms);

} // namespace orvane
