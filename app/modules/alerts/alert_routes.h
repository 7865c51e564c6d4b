#pragma once

#include "app/core/database.h"
#include "app/modules/alerts/alert_message.h"
#include "app/modules/alerts/channel.h"

#include <QString>

#include <compare>
#include <map>
#include <optional>
#include <vector>

namespace orvane {

// What raises an alert that can be routed: a monitor, or a watch (for the changes of its network).
enum class AlertOwnerKind { monitor, watch };

struct AlertOwner {
    AlertOwnerKind kind = AlertOwnerKind::monitor;
    qint64 id = 0;
    auto operator<=>(const AlertOwner&) const = default;
};

// "monitor", "watch"
QString owner_kind_text(AlertOwnerKind kind);
std::optional<AlertOwnerKind> owner_kind_from_text(const QString& text);

// Whose alert a message is: its monitor's or its watch's; none for another kind of alert.
std::optional<AlertOwner> alert_owner(const AlertMessage& message);

// The channels each monitor and watch chose. One that chose none takes every channel, so a new owner (and one whose
// chosen channels were all removed) still reaches the user.
struct AlertRoutes {
    std::map<AlertOwner, std::vector<qint64>> chosen;

    // Whether an alert of owner (none: an alert of nobody in particular) may go to the channel.
    bool allows(const std::optional<AlertOwner>& owner, qint64 channel_id) const;
};

// Whether a message goes to a channel: the channel takes its event kind, and its owner routes to the channel.
bool channel_gets(const Channel& channel, const AlertMessage& message, const AlertRoutes& routes);

// The routes of the inventory (table alert_routes: owner_kind, owner_id, channel_id). Removing a channel, monitor
// or watch (by any program) removes its routes with it.
AlertRoutes read_routes(Engine engine);
// The channels owner chose; empty: every channel. Throws std::invalid_argument, with the user's message, when the
// owner does not exist.
std::vector<qint64> routes_of(Engine engine, AlertOwner owner);
// Replaces what owner chose; empty: every channel. Throws std::invalid_argument, with the user's message, when the
// owner or one of the channels does not exist.
void set_routes(Engine engine, AlertOwner owner, std::vector<qint64> channel_ids);

const Table& routes_table();

} // namespace orvane
