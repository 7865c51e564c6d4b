#include "app/modules/alerts/alert_routes.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <stdexcept>

namespace orvane {

namespace {

struct RouteRow {
    std::optional<qint64> id;
    std::optional<QString> owner_kind;
    std::optional<qint64> owner_id;
    std::optional<qint64> channel_id;

    static const Table& table() { return routes_table(); }
};

// Triggers, so that whatever program deletes a channel, monitor or watch (by a session or its own statement) takes
// its routes with it. Made with the first route: before it there is nothing to remove.
constexpr const char* ROUTE_CLEANUP[] = {
    "CREATE TRIGGER IF NOT EXISTS alert_routes_of_channels AFTER DELETE ON alert_channels "
    "BEGIN DELETE FROM alert_routes WHERE channel_id = OLD.id; END",
    "CREATE TRIGGER IF NOT EXISTS alert_routes_of_monitors AFTER DELETE ON monitors "
    "BEGIN DELETE FROM alert_routes WHERE owner_kind = 'monitor' AND owner_id = OLD.id; END",
    "CREATE TRIGGER IF NOT EXISTS alert_routes_of_watches AFTER DELETE ON watches "
    "BEGIN DELETE FROM alert_routes WHERE owner_kind = 'watch' AND owner_id = OLD.id; END",
};

bool row_exists(SQLite::Database& db, const char* sql, qint64 id)
{
    SQLite::Statement select(db, sql);
    select.bind(1, static_cast<int64_t>(id));
    return select.executeStep();
}

void check_owner(SQLite::Database& db, AlertOwner owner)
{
    const char* sql = owner.kind == AlertOwnerKind::monitor ? "SELECT 1 FROM monitors WHERE id = ?"
                                                            : "SELECT 1 FROM watches WHERE id = ?";
    if (!row_exists(db, sql, owner.id))
        throw std::invalid_argument(
            QStringLiteral("No %1 has the id %2.").arg(owner_kind_text(owner.kind)).arg(owner.id).toStdString());
}

} // namespace

QString owner_kind_text(AlertOwnerKind kind)
{
    return kind == AlertOwnerKind::watch ? QStringLiteral("watch") : QStringLiteral("monitor");
}

std::optional<AlertOwnerKind> owner_kind_from_text(const QString& text)
{
    if (text == QLatin1String("monitor"))
        return AlertOwnerKind::monitor;
    if (text == QLatin1String("watch"))
        return AlertOwnerKind::watch;
    return std::nullopt;
}

std::optional<AlertOwner> alert_owner(const AlertMessage& message)
{
    if (message.monitor_id)
        return AlertOwner{AlertOwnerKind::monitor, *message.monitor_id};
    if (message.watch_id)
        return AlertOwner{AlertOwnerKind::watch, *message.watch_id};
    return std::nullopt;
}

bool AlertRoutes::allows(const std::optional<AlertOwner>& owner, qint64 channel_id) const
{
    if (!owner)
        return true;
    const auto found = chosen.find(*owner);
    return found == chosen.end() || std::find(found->second.begin(), found->second.end(), channel_id)
        != found->second.end();
}

bool channel_gets(const Channel& channel, const AlertMessage& message, const AlertRoutes& routes)
{
    return channel.takes(message.event) && routes.allows(alert_owner(message), channel.id);
}

const Table& routes_table()
{
    static const Table table = make_table<RouteRow>(
        "alert_routes",
        {
            column("id", &RouteRow::id, indexed()),
            column("owner_kind", &RouteRow::owner_kind),
            column("owner_id", &RouteRow::owner_id, indexed()),
            column("channel_id", &RouteRow::channel_id, indexed()),
        });
    return table;
}

AlertRoutes read_routes(Engine engine)
{
    Session session(std::move(engine));
    AlertRoutes routes;
    for (const auto& row : session.query<RouteRow>("ORDER BY channel_id")) {
        const auto kind = owner_kind_from_text(row->owner_kind.value_or(QString()));
        if (kind && row->owner_id && row->channel_id)
            routes.chosen[{*kind, *row->owner_id}].push_back(*row->channel_id);
    }
    return routes;
}

std::vector<qint64> routes_of(Engine engine, AlertOwner owner)
{
    const std::unique_ptr<SQLite::Database> db = engine.connect();
    check_owner(*db, owner);
    SQLite::Statement select(
        *db, "SELECT channel_id FROM alert_routes WHERE owner_kind = ? AND owner_id = ? ORDER BY channel_id");
    select.bind(1, owner_kind_text(owner.kind).toStdString());
    select.bind(2, static_cast<int64_t>(owner.id));
    std::vector<qint64> channels;
    while (select.executeStep())
        channels.push_back(select.getColumn(0).getInt64());
    return channels;
}

void set_routes(Engine engine, AlertOwner owner, std::vector<qint64> channel_ids)
{
    std::sort(channel_ids.begin(), channel_ids.end());
    channel_ids.erase(std::unique(channel_ids.begin(), channel_ids.end()), channel_ids.end());
    const std::unique_ptr<SQLite::Database> db = engine.connect();
    db->exec("BEGIN IMMEDIATE");
    check_owner(*db, owner);
    for (const qint64 channel : channel_ids) {
        if (!row_exists(*db, "SELECT 1 FROM alert_channels WHERE id = ?", channel))
            throw std::invalid_argument("No channel has the id " + std::to_string(channel) + ".");
    }
    for (const char* sql : ROUTE_CLEANUP)
        db->exec(sql);
    SQLite::Statement clear(*db, "DELETE FROM alert_routes WHERE owner_kind = ? AND owner_id = ?");
    clear.bind(1, owner_kind_text(owner.kind).toStdString());
    clear.bind(2, static_cast<int64_t>(owner.id));
    clear.exec();
    SQLite::Statement insert(*db, "INSERT INTO alert_routes (owner_kind, owner_id, channel_id) VALUES (?, ?, ?)");
    for (const qint64 channel : channel_ids) {
        insert.reset();
        insert.bind(1, owner_kind_text(owner.kind).toStdString());
        insert.bind(2, static_cast<int64_t>(owner.id));
        insert.bind(3, static_cast<int64_t>(channel));
        insert.exec();
    }
    // Closing the connection without this commit (a throw above) rolls the transaction back.
    db->exec("COMMIT");
}

namespace {

[[maybe_unused]] const bool route_tables_registered = [] {
    register_table(routes_table());
    return true;
}();

} // namespace

} // namespace orvane
