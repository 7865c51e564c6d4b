#pragma once

#include "app/core/database.h"
#include "app/modules/echolark/network.h"

#include <QString>

#include <optional>
#include <variant>

namespace orvane {

// A network swept on a schedule (table watches).
struct Watch {
    std::optional<qint64> id;
    std::optional<QString> network;     // "A.B.C.D/N" with the host bits cleared
    std::optional<qint64> interval_s;
    std::optional<QString> scan_preset; // the port preset each new device is scanned with; null for none
    std::optional<QString> created_at;
    // 0 once a sweep of the network found nobody (its one "unreachable" event is stored), 1 again when one does.
    std::optional<qint64> reachable;

    static const Table& table();
};

inline constexpr qint64 WATCH_MIN_INTERVAL_S = 60;
inline constexpr qint64 WATCH_MAX_INTERVAL_S = 24 * 60 * 60;
inline constexpr qint64 WATCH_DEFAULT_INTERVAL_S = 5 * 60;

// "90s", "5m", "2h", "7d", or bare seconds; none for anything else (or zero, or past a year).
std::optional<qint64> parse_duration_s(const QString& text);

// A network as a watch stores it: "10.1.2.0/24".
QString network_text(const Ipv4Network& network);

// The watch a user asks for, or why it is refused (one line for the user). The network follows a sweep's rules and
// limits; the interval is from a minute to a day; a preset is one of Sockwell's, not "Custom".
std::variant<Watch, QString> make_watch(const QString& network, qint64 interval_s, const QString& scan_preset);

// The watch's network, parsed; none for a stored text that no longer parses.
std::optional<Ipv4Network> watch_network(const Watch& watch);

bool network_contains(const Ipv4Network& network, std::uint32_t address);
// True when `inner` lies wholly within `outer` (equal networks included).
bool network_within(const Ipv4Network& inner, const Ipv4Network& outer);

} // namespace orvane
