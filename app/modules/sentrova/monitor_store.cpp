#include "app/modules/sentrova/monitor_store.h"

#include "app/core/logger.h"
#include "app/core/sql_statement.h"
#include "app/core/text.h"
#include "app/modules/sentrova/packed_history.h"
#include "app/modules/pagethrum/url_parts.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace orvane {

namespace {

// Rows of the tables as init_db declares them; the store reads and writes them with its own statements.
struct MonitorRow {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> kind;
    std::optional<QString> target;
    std::optional<qint64> port;
    std::optional<qint64> interval_s;
    std::optional<qint64> retries;
    std::optional<qint64> paused;
    std::optional<qint64> require_valid_cert;
    std::optional<qint64> cert_notice_days;
    std::optional<qint64> cert_warning_days;
    std::optional<qint64> cert_critical_days;
    std::optional<qint64> device_id;
    std::optional<qint64> notify;
    std::optional<QString> created_at;
    std::optional<QString> pinned_certificate;
    std::optional<qint64> parent_id;
};

// Checks and not-down checks of one monitor in one hour of the epoch (checked_at / HOUR_MS, rounded down):
// uptime over whole hours reads these instead of every heartbeat.
struct HeartbeatHourRow {
    std::optional<qint64> id;
    std::optional<qint64> monitor_id;
    std::optional<qint64> hour;
    std::optional<qint64> checks;
    std::optional<qint64> not_down;
};

struct HeartbeatRow {
    std::optional<qint64> id;
    std::optional<qint64> monitor_id;
    std::optional<qint64> checked_at;
    std::optional<QString> state;
    std::optional<qint64> latency_us;
    std::optional<QString> message;
    std::optional<qint64> cert_days_left;
};

// The history's settings: one row, absent until the user changes one.
struct MonitorSettingsRow {
    std::optional<qint64> id;
    std::optional<qint64> retention_days;
    std::optional<qint64> max_history_mb; // null: no cap
};

constexpr qint64 HOUR_MS = 60LL * 60 * 1000;
constexpr qint64 DAY_MS = 24 * HOUR_MS;

qint64 floor_div(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// The settings columns, bound as ?1 to ?13 and ?15 (the parent) in the order of the insert and update statements.
void bind_settings(SQLite::Statement& statement, const Monitor& monitor)
{
    bind_text(statement, 1, mask_credentials_in_text(monitor.name.trimmed()));
    bind_text(statement, 2, kind_text(monitor.kind));
    bind_text(statement, 3, monitor.target);
    statement.bind(4, monitor.kind == MonitorKind::port ? monitor.port : 0);
    statement.bind(5, monitor.interval_s);
    statement.bind(6, monitor.retries);
    statement.bind(7, monitor.paused ? 1 : 0);
    statement.bind(8, monitor.require_valid_cert ? 1 : 0);
    statement.bind(9, monitor.cert_notice_days);
    statement.bind(10, monitor.cert_warning_days);
    statement.bind(11, monitor.cert_critical_days);
    if (monitor.device_id)
        bind_id(statement, 12, *monitor.device_id);
    else
        statement.bind(12);
    statement.bind(13, monitor.notify ? 1 : 0);
    if (monitor.parent_id)
        bind_id(statement, 15, *monitor.parent_id);
    else
        statement.bind(15);
}

Monitor read_monitor(SQLite::Statement& statement)
{
    Monitor monitor;
    monitor.id = statement.getColumn(0).getInt64();
    // Names stored before credentials were kept out of them are shown without them too.
    monitor.name = mask_credentials_in_text(column_text(statement, 1));
    monitor.kind = kind_from_text(column_text(statement, 2)).value_or(MonitorKind::host);
    monitor.target = column_text(statement, 3);
    monitor.port = statement.getColumn(4).getInt();
    monitor.interval_s = statement.getColumn(5).getInt();
    monitor.retries = statement.getColumn(6).getInt();
    monitor.paused = statement.getColumn(7).getInt() != 0;
    monitor.require_valid_cert = statement.getColumn(8).getInt() != 0;
    monitor.cert_notice_days = statement.getColumn(9).getInt();
    monitor.cert_warning_days = statement.getColumn(10).getInt();
    monitor.cert_critical_days = statement.getColumn(11).getInt();
    if (!statement.getColumn(12).isNull())
        monitor.device_id = statement.getColumn(12).getInt64();
    monitor.notify = statement.getColumn(13).getInt() != 0;
    if (!statement.getColumn(14).isNull())
        monitor.pinned_certificate = column_text(statement, 14);
    if (!statement.getColumn(15).isNull())
        monitor.parent_id = statement.getColumn(15).getInt64();
    return monitor;
}

std::optional<double> latency(SQLite::Statement& statement, int column)
{
    if (statement.getColumn(column).isNull())
        return std::nullopt;
    return static_cast<double>(statement.getColumn(column).getInt64()) / 1000.0;
}

// Rows of "SELECT id, monitor_id, checked_at, state, latency_us, message, cert_days_left".
std::vector<Heartbeat> read_heartbeats(SQLite::Statement& select)
{
    std::vector<Heartbeat> result;
    while (select.executeStep()) {
        Heartbeat beat;
        beat.id = select.getColumn(0).getInt64();
        beat.monitor_id = select.getColumn(1).getInt64();
        beat.checked_at_ms = select.getColumn(2).getInt64();
        beat.state = state_from_text(column_text(select, 3)).value_or(HeartbeatState::down);
        beat.latency_ms = latency(select, 4);
        beat.message = column_text(select, 5);
        if (!select.getColumn(6).isNull())
            beat.cert_days_left = select.getColumn(6).getInt();
        result.push_back(std::move(beat));
    }
    return result;
}


// Uptime over the 24 hours, 7 days and 30 days up to a moment. Each window (now - length, now] is its whole hours,
// read from the hourly counts, and the parts of an hour at its two ends, read from the heartbeats. The windows are
// whole hours long, so their starts share one offset within the hour and their ends are the same.
class UptimeReader final {
public:
    UptimeReader(SQLite::Database& db, PackedHistory& packed, qint64 now_ms)
        : packed_(packed)
        , hours_(prepare(db,
              "SELECT COALESCE(SUM(CASE WHEN hour >= ?2 THEN checks END), 0), "
              "COALESCE(SUM(CASE WHEN hour >= ?2 THEN not_down END), 0), "
              "COALESCE(SUM(CASE WHEN hour >= ?3 THEN checks END), 0), "
              "COALESCE(SUM(CASE WHEN hour >= ?3 THEN not_down END), 0), "
              "COALESCE(SUM(checks), 0), COALESCE(SUM(not_down), 0) "
              "FROM heartbeat_hours WHERE monitor_id = ?1 AND hour >= ?4 AND hour <= ?5"))
        , edges_(prepare(db,
              "SELECT COUNT(CASE WHEN checked_at >= ?2 AND checked_at < ?3 THEN 1 END), "
              "COUNT(CASE WHEN checked_at >= ?2 AND checked_at < ?3 AND state <> 'down' THEN 1 END), "
              "COUNT(CASE WHEN checked_at >= ?4 AND checked_at < ?5 THEN 1 END), "
              "COUNT(CASE WHEN checked_at >= ?4 AND checked_at < ?5 AND state <> 'down' THEN 1 END), "
              "COUNT(CASE WHEN checked_at >= ?6 AND checked_at < ?7 THEN 1 END), "
              "COUNT(CASE WHEN checked_at >= ?6 AND checked_at < ?7 AND state <> 'down' THEN 1 END) "
              // One range read of the index for each start, not a read of all the monitor's heartbeats.
              "FROM (SELECT checked_at, state FROM heartbeats WHERE monitor_id = ?1 AND checked_at >= ?2 "
              "AND checked_at < ?3 UNION ALL SELECT checked_at, state FROM heartbeats WHERE monitor_id = ?1 "
              "AND checked_at >= ?4 AND checked_at < ?5 UNION ALL SELECT checked_at, state FROM heartbeats "
              "WHERE monitor_id = ?1 AND checked_at >= ?6 AND checked_at < ?7)"))
        , later_(prepare(db,
              "SELECT COUNT(*), COUNT(CASE WHEN state <> 'down' THEN 1 END) FROM heartbeats "
              "WHERE monitor_id = ?1 AND checked_at > ?2 AND checked_at < ?3"))
    {
        // Heartbeats from `first` (the window's start, exclusive, plus one) to now_ms, both included: the whole
        // hours from the first whole one to the one that holds now, plus the heartbeats of the window's partial
        // first hour, less those of the last hour that come after now (none, unless a clock went back). Reading
        // the last hour from its counts keeps a refresh from reading up to an hour of every monitor's heartbeats.
        const qint64 end_hour = floor_div(now_ms + 1, HOUR_MS); // the hour that holds now, partial or not
        const qint64 lengths[] = {DAY_MS, 7 * DAY_MS, 30 * DAY_MS};
        for (int w = 0; w < 3; ++w) {
            const qint64 first = now_ms - lengths[w] + 1;
            const qint64 first_hour = floor_div(first + HOUR_MS - 1, HOUR_MS); // the first whole hour
            bind_id(hours_, 2 + w, first_hour);
            bind_id(edges_, 2 + 2 * w, first);
            bind_id(edges_, 3 + 2 * w, first_hour * HOUR_MS);
            edges_ms_[w] = {first, first_hour * HOUR_MS};
        }
        later_ms_ = {now_ms + 1, (end_hour + 1) * HOUR_MS};
        bind_id(hours_, 5, end_hour);
        bind_id(later_, 2, now_ms);
        bind_id(later_, 3, (end_hour + 1) * HOUR_MS);
    }

    UptimeSummary read(qint64 monitor_id)
    {
        for (SQLite::Statement* statement : {&hours_, &edges_, &later_}) {
            statement->reset();
            bind_id(*statement, 1, monitor_id);
            statement->executeStep();
        }
        // The ends of the windows in hours already packed count from their blocks as well.
        const CheckCounts later_packed = packed_.count(monitor_id, later_ms_.first, later_ms_.second);
        const int64_t later_checks = later_.getColumn(0).getInt64() + later_packed.checks;
        const int64_t later_not_down = later_.getColumn(1).getInt64() + later_packed.not_down;
        std::optional<double> shares[3];
        for (int w = 0; w < 3; ++w) {
            const CheckCounts edge_packed = packed_.count(monitor_id, edges_ms_[w].first, edges_ms_[w].second);
            const int64_t checks = hours_.getColumn(2 * w).getInt64() + edges_.getColumn(2 * w).getInt64()
                + edge_packed.checks - later_checks;
            const int64_t not_down = hours_.getColumn(2 * w + 1).getInt64() + edges_.getColumn(2 * w + 1).getInt64()
                + edge_packed.not_down - later_not_down;
            if (checks > 0)
                shares[w] = static_cast<double>(not_down) / static_cast<double>(checks);
        }
        return {shares[0], shares[1], shares[2]};
    }

private:
    PackedHistory& packed_;
    std::pair<qint64, qint64> edges_ms_[3]; // each window's partial first hour, [from, to)
    std::pair<qint64, qint64> later_ms_;    // after now in the hour that holds it
    SQLite::Statement hours_;
    SQLite::Statement edges_;
    SQLite::Statement later_;
};

} // namespace

const Table& monitors_table()
{
    static const Table table = make_table<MonitorRow>("monitors",
        {
            column("id", &MonitorRow::id, indexed()),
            column("name", &MonitorRow::name),
            column("kind", &MonitorRow::kind),
            column("target", &MonitorRow::target),
            column("port", &MonitorRow::port),
            column("interval_s", &MonitorRow::interval_s),
            column("retries", &MonitorRow::retries),
            column("paused", &MonitorRow::paused),
            column("require_valid_cert", &MonitorRow::require_valid_cert),
            column("cert_notice_days", &MonitorRow::cert_notice_days),
            column("cert_warning_days", &MonitorRow::cert_warning_days),
            column("cert_critical_days", &MonitorRow::cert_critical_days),
            // A monitor keeps watching its address when its device leaves the inventory.
            column("device_id", &MonitorRow::device_id, weak_foreign_key("devices (id)")),
            column("notify", &MonitorRow::notify),
            column("created_at", &MonitorRow::created_at, defaulted(default_timestamp())),
            // The SHA-256 fingerprint of the certificate the user trusts for this web monitor; null for none.
            column("pinned_certificate", &MonitorRow::pinned_certificate, added_later()),
            // The monitor this one depends on to be reached; null for none.
            column("parent_id", &MonitorRow::parent_id, added_later()),
        });
    return table;
}

const Table& heartbeats_table()
{
    // Every window query reads one monitor's rows by time, and the percentiles find their latencies in that index
    // without visiting the rows; pruning reads by time alone. The key needs no index of its own.
    static const Table table = make_table<HeartbeatRow>("heartbeats",
        {
            column("id", &HeartbeatRow::id),
            column("monitor_id", &HeartbeatRow::monitor_id, foreign_key("monitors (id)")),
            column("checked_at", &HeartbeatRow::checked_at, indexed()),
            column("state", &HeartbeatRow::state),
            column("latency_us", &HeartbeatRow::latency_us),
            column("message", &HeartbeatRow::message),
            column("cert_days_left", &HeartbeatRow::cert_days_left),
        },
        {{"monitor_id", "checked_at", "latency_us"}}, TableGrowth::history);
    return table;
}

const Table& heartbeat_hours_table()
{
    // Uptime reads one monitor's hours by time; pruning drops whole hours by time alone.
    static const Table table = make_table<HeartbeatHourRow>("heartbeat_hours",
        {
            column("id", &HeartbeatHourRow::id),
            column("monitor_id", &HeartbeatHourRow::monitor_id, foreign_key("monitors (id)")),
            column("hour", &HeartbeatHourRow::hour, indexed()),
            column("checks", &HeartbeatHourRow::checks),
            column("not_down", &HeartbeatHourRow::not_down),
        },
        {{"monitor_id", "hour"}}, TableGrowth::history);
    return table;
}

const Table& monitor_settings_table()
{
    static const Table table = make_table<MonitorSettingsRow>("monitor_settings",
        {
            column("id", &MonitorSettingsRow::id),
            column("retention_days", &MonitorSettingsRow::retention_days),
            column("max_history_mb", &MonitorSettingsRow::max_history_mb),
        });
    return table;
}

MonitorStore::MonitorStore()
    : MonitorStore(engine())
{
}

MonitorStore::MonitorStore(const Engine& engine)
    : path_(engine.path())
    , db_(engine.connect())
    , packed_(std::make_unique<PackedHistory>(*db_))
{
    // WAL lets the window read while the command line writes and the other way round. A file that cannot switch
    // now (another program is in a transaction) still works in its old mode, with more waiting; a damaged or
    // read-only one is not touched.
    try {
        if (!write_refusal(path_))
            db_->exec("PRAGMA journal_mode = WAL");
    } catch (const SQLite::Exception&) {
    }
    // In WAL mode a commit then waits for no disk flush (only checkpoints do): a power cut may lose the last
    // heartbeats but never damages the file, and a thousand monitors write a hundred heartbeats a second.
    db_->exec("PRAGMA synchronous = NORMAL");
    count_missing_hours();
}

SQLite::Statement& MonitorStore::cached(Sql sql)
{
    std::unique_ptr<SQLite::Statement>& statement = statements_[sql.text()];
    if (!statement)
        statement = std::make_unique<SQLite::Statement>(prepare(*db_, sql));
    statement->reset();
    return *statement;
}

void MonitorStore::count_missing_hours()
{
    // The hourly counts are kept in step with every heartbeat written through a store, so they are empty only
    // where the heartbeats are too, unless the heartbeats came before the counts existed: those are counted once.
    const auto out_of_step = [this] {
        SQLite::Statement select = prepare(*db_,
            "SELECT NOT EXISTS (SELECT 1 FROM heartbeat_hours) AND EXISTS (SELECT 1 FROM heartbeats)");
        return select.executeStep() && select.getColumn(0).getInt() != 0;
    };
    try {
        if (!out_of_step())
            return;
        WriteTransaction transaction(*db_, path_);
        if (!out_of_step())
            return; // another program counted them meanwhile
        SQLite::Statement insert = prepare(*db_,
            "INSERT INTO heartbeat_hours (monitor_id, hour, checks, not_down) "
            "SELECT monitor_id, (checked_at - ((checked_at % ?1) + ?1) % ?1) / ?1, COUNT(*), "
            "COUNT(CASE WHEN state <> 'down' THEN 1 END) FROM heartbeats GROUP BY 1, 2");
        bind_id(insert, 1, HOUR_MS);
        const int hours = insert.exec();
        transaction.commit();
        LOG_INFO("Counted the stored heartbeats into {} hours.", hours);
    } catch (const std::exception& e) {
        // Tables not made yet (init_db): every later read and write reports it for itself.
        LOG_ERROR("Error counting stored heartbeats by hour: {}", e.what());
    }
}

MonitorStore::~MonitorStore() = default;

void MonitorStore::check_parent(const Monitor& monitor)
{
    if (!monitor.parent_id)
        return;
    if (*monitor.parent_id == monitor.id)
        throw MonitorError("A monitor cannot be its own parent.");
    // Up from the parent: meeting this monitor on the way means the link would close a loop.
    SQLite::Statement parent_of = prepare(*db_, "SELECT parent_id FROM monitors WHERE id = ?");
    std::set<qint64> seen;
    for (std::optional<qint64> at = monitor.parent_id; at; ) {
        if (monitor.id != 0 && *at == monitor.id)
            throw MonitorError(QStringLiteral("Monitor %1 depends on this one already: making it the parent would "
                                              "form a loop.")
                                   .arg(*monitor.parent_id)
                                   .toStdString());
        if (!seen.insert(*at).second)
            break; // a loop above, written around this check: not this monitor's to judge
        parent_of.reset();
        bind_id(parent_of, 1, *at);
        if (!parent_of.executeStep()) {
            if (*at == *monitor.parent_id)
                throw MonitorError(QStringLiteral("No monitor has the id %1.").arg(*at).toStdString());
            break;
        }
        at = parent_of.getColumn(0).isNull() ? std::nullopt : std::optional<qint64>(parent_of.getColumn(0).getInt64());
    }
}

void MonitorStore::check_monitor(const Monitor& monitor)
{
    if (const QString problem = validate_monitor(monitor); !problem.isEmpty())
        throw MonitorError(problem.toStdString());
    check_parent(monitor);
    if (!monitor.device_id)
        return;
    SQLite::Statement exists = prepare(*db_, "SELECT 1 FROM devices WHERE id = ?");
    bind_id(exists, 1, *monitor.device_id);
    if (!exists.executeStep())
        throw MonitorError("The device of this monitor is no longer in the inventory.");
}

qint64 MonitorStore::add_monitor(const Monitor& monitor)
{
    WriteTransaction transaction(*db_, path_);
    check_monitor(monitor);
    SQLite::Statement insert = prepare(*db_,
        "INSERT INTO monitors (name, kind, target, port, interval_s, retries, paused, require_valid_cert, "
        "cert_notice_days, cert_warning_days, cert_critical_days, device_id, notify, created_at, parent_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    bind_settings(insert, monitor);
    bind_text(insert, 14, timestamp_now());
    insert.exec();
    const qint64 id = db_->getLastInsertRowid();
    transaction.commit();
    return id;
}

void MonitorStore::update_monitor(const Monitor& monitor)
{
    WriteTransaction transaction(*db_, path_);
    check_monitor(monitor);
    SQLite::Statement update = prepare(*db_,
        "UPDATE monitors SET name = ?1, kind = ?2, target = ?3, port = ?4, interval_s = ?5, retries = ?6, "
        "paused = ?7, require_valid_cert = ?8, cert_notice_days = ?9, cert_warning_days = ?10, "
        "cert_critical_days = ?11, device_id = ?12, notify = ?13, parent_id = ?15 WHERE id = ?14");
    bind_settings(update, monitor);
    bind_id(update, 14, monitor.id);
    if (update.exec() == 0)
        throw MonitorError("The monitor no longer exists.");
    transaction.commit();
}

void MonitorStore::set_paused(qint64 monitor_id, bool paused)
{
    WriteTransaction transaction(*db_, path_);
    SQLite::Statement update = prepare(*db_, "UPDATE monitors SET paused = ? WHERE id = ?");
    update.bind(1, paused ? 1 : 0);
    bind_id(update, 2, monitor_id);
    if (update.exec() == 0)
        throw MonitorError("The monitor no longer exists.");
    transaction.commit();
}

void MonitorStore::set_pinned_certificate(qint64 monitor_id, const QString& fingerprint)
{
    SQLite::Statement update = prepare(*db_, "UPDATE monitors SET pinned_certificate = ? WHERE id = ?");
    if (fingerprint.isEmpty())
        update.bind(1);
    else
        bind_text(update, 1, fingerprint);
    bind_id(update, 2, monitor_id);
    if (update.exec() == 0)
        throw MonitorError("The monitor no longer exists.");
}

bool MonitorStore::remove_monitor(qint64 monitor_id)
{
    WriteTransaction transaction(*db_, path_);
    SQLite::Statement beats = prepare(*db_, "DELETE FROM heartbeats WHERE monitor_id = ?");
    bind_id(beats, 1, monitor_id);
    beats.exec();
    SQLite::Statement hours = prepare(*db_, "DELETE FROM heartbeat_hours WHERE monitor_id = ?");
    bind_id(hours, 1, monitor_id);
    hours.exec();
    packed_->remove(monitor_id);
    // What hung behind it stands on its own again.
    SQLite::Statement orphans = prepare(*db_, "UPDATE monitors SET parent_id = NULL WHERE parent_id = ?");
    bind_id(orphans, 1, monitor_id);
    orphans.exec();
    SQLite::Statement remove = prepare(*db_, "DELETE FROM monitors WHERE id = ?");
    bind_id(remove, 1, monitor_id);
    const bool removed = remove.exec() > 0;
    transaction.commit();
    return removed;
}

std::optional<Monitor> MonitorStore::monitor(qint64 monitor_id)
{
    const CorruptionWatch watch(path_);
    SQLite::Statement select = prepare(*db_,
        "SELECT id, name, kind, target, port, interval_s, retries, paused, "
        "require_valid_cert, cert_notice_days, cert_warning_days, "
        "cert_critical_days, device_id, notify, pinned_certificate, parent_id FROM monitors WHERE id = ?");
    bind_id(select, 1, monitor_id);
    if (!select.executeStep())
        return std::nullopt;
    return read_monitor(select);
}

std::vector<Monitor> MonitorStore::monitors()
{
    const CorruptionWatch watch(path_);
    SQLite::Statement select = prepare(*db_,
        "SELECT id, name, kind, target, port, interval_s, retries, paused, "
        "require_valid_cert, cert_notice_days, cert_warning_days, "
        "cert_critical_days, device_id, notify, pinned_certificate, parent_id FROM monitors ORDER BY id");
    std::vector<Monitor> result;
    while (select.executeStep())
        result.push_back(read_monitor(select));
    return result;
}

bool MonitorStore::add_heartbeat(const Heartbeat& heartbeat)
{
    WriteTransaction transaction(*db_, path_);
    const bool stored = insert_heartbeat(heartbeat);
    transaction.commit();
    return stored;
}

std::vector<qint64> MonitorStore::add_heartbeats(const std::vector<Heartbeat>& heartbeats)
{
    std::vector<qint64> gone;
    WriteTransaction transaction(*db_, path_);
    for (const Heartbeat& heartbeat : heartbeats) {
        if (!insert_heartbeat(heartbeat) && std::find(gone.begin(), gone.end(), heartbeat.monitor_id) == gone.end())
            gone.push_back(heartbeat.monitor_id);
    }
    transaction.commit();
    return gone;
}

void MonitorStore::set_busy_timeout(int ms)
{
    db_->setBusyTimeout(ms);
}

bool MonitorStore::insert_heartbeat(const Heartbeat& heartbeat)
{
    // The monitor's presence is checked inside the transaction that writes the heartbeat and its hour's counts.
    SQLite::Statement& insert = cached(
        "INSERT INTO heartbeats (monitor_id, checked_at, state, latency_us, message, cert_days_left) "
        "SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS (SELECT 1 FROM monitors WHERE id = ?1)");
    bind_id(insert, 1, heartbeat.monitor_id);
    bind_id(insert, 2, heartbeat.checked_at_ms);
    bind_text(insert, 3, state_text(heartbeat.state));
    if (heartbeat.latency_ms)
        bind_id(insert, 4, std::llround(*heartbeat.latency_ms * 1000.0));
    else
        insert.bind(4);
    bind_text(insert, 5, heartbeat.message);
    if (heartbeat.cert_days_left)
        insert.bind(6, *heartbeat.cert_days_left);
    else
        insert.bind(6);
    if (insert.exec() == 0)
        return false;

    const auto bind_hour = [&](SQLite::Statement& statement) {
        bind_id(statement, 1, heartbeat.monitor_id);
        bind_id(statement, 2, floor_div(heartbeat.checked_at_ms, HOUR_MS));
        statement.bind(3, heartbeat.state == HeartbeatState::down ? 0 : 1);
    };
    SQLite::Statement& count = cached(
        "UPDATE heartbeat_hours SET checks = checks + 1, not_down = not_down + ?3 WHERE monitor_id = ?1 AND hour = ?2");
    bind_hour(count);
    if (count.exec() == 0) {
        SQLite::Statement& first = cached(
            "INSERT INTO heartbeat_hours (monitor_id, hour, checks, not_down) VALUES (?1, ?2, 1, ?3)");
        bind_hour(first);
        first.exec();
    }
    return true;
}

std::vector<Heartbeat> MonitorStore::recent_heartbeats(qint64 monitor_id, int limit)
{
    const CorruptionWatch watch(path_);
    SQLite::Statement select = prepare(*db_,
        "SELECT id, monitor_id, checked_at, state, latency_us, message, cert_days_left FROM heartbeats "
        "WHERE monitor_id = ? ORDER BY checked_at DESC, id DESC LIMIT ?");
    bind_id(select, 1, monitor_id);
    select.bind(2, limit);
    std::vector<Heartbeat> raw = read_heartbeats(select);
    if (limit <= 0)
        return raw;
    // Older blocks, newest first, until `limit` heartbeats are known to be newer than any block left.
    std::vector<Heartbeat> packed;
    qint64 before_hour = std::numeric_limits<qint64>::max();
    while (const std::optional<qint64> hour = packed_->newest_hour_before(monitor_id, before_hour)) {
        const qint64 after = (*hour + 1) * HOUR_MS;
        const auto newer = std::count_if(raw.begin(), raw.end(), [after](const Heartbeat& b) { return b.checked_at_ms >= after; });
        if (newer + static_cast<qint64>(packed.size()) >= limit)
            break;
        std::vector<Heartbeat> block = packed_->read(monitor_id, *hour * HOUR_MS, after);
        packed.insert(packed.begin(), block.begin(), block.end());
        before_hour = *hour;
    }
    if (packed.empty())
        return raw;
    std::reverse(raw.begin(), raw.end());
    std::vector<Heartbeat> merged = merge_heartbeats(std::move(packed), raw);
    std::reverse(merged.begin(), merged.end());
    merged.resize(std::min(merged.size(), static_cast<std::size_t>(limit)));
    return merged;
}

std::vector<Heartbeat> MonitorStore::heartbeats_since(qint64 monitor_id, qint64 since_ms)
{
    const CorruptionWatch watch(path_);
    SQLite::Statement select = prepare(*db_,
        "SELECT id, monitor_id, checked_at, state, latency_us, message, cert_days_left FROM heartbeats "
        "WHERE monitor_id = ? AND checked_at > ? ORDER BY checked_at, id");
    bind_id(select, 1, monitor_id);
    bind_id(select, 2, since_ms);
    const std::vector<Heartbeat> raw = read_heartbeats(select);
    if (since_ms == std::numeric_limits<qint64>::max())
        return raw;
    return merge_heartbeats(packed_->read(monitor_id, since_ms + 1, std::numeric_limits<qint64>::max()), raw);
}

std::optional<qint64> MonitorStore::first_heartbeat_ms(qint64 monitor_id)
{
    SQLite::Statement select = prepare(*db_, "SELECT MIN(checked_at) FROM heartbeats WHERE monitor_id = ?");
    bind_id(select, 1, monitor_id);
    if (!select.executeStep() || select.getColumn(0).isNull())
        return std::nullopt;
    return select.getColumn(0).getInt64();
}

int MonitorStore::prune_heartbeats(qint64 now_ms)
{
    const HistoryRetention kept = retention();
    int removed = prune_until(now_ms - kept.days * DAY_MS);
    // What an hour takes is estimated, so the size is measured again after each cut until it fits.
    for (int round = 0; kept.max_mb && round < 8; ++round) {
        const std::optional<qint64> capped = size_cap_cutoff(*kept.max_mb * 1024LL * 1024, now_ms);
        const int more = capped ? prune_until(*capped) : 0;
        if (more == 0)
            break;
        removed += more;
    }
    return removed;
}

int MonitorStore::prune_until(qint64 cutoff)
{
    // From the oldest hour kept, a few hours per transaction, so that no other write waits long; each step drops
    // that oldest hour at least, gaps are skipped.
    int removed = 0;
    for (;;) {
        SQLite::Statement oldest = prepare(*db_, "SELECT MIN(hour) FROM heartbeat_hours");
        if (!oldest.executeStep() || oldest.getColumn(0).isNull())
            break;
        const qint64 step = (oldest.getColumn(0).getInt64() + PRUNE_STEP_HOURS) * HOUR_MS;
        oldest.reset();
        if (step >= cutoff)
            break;
        removed += prune_before(step);
    }
    return removed + prune_before(cutoff);
}

int MonitorStore::prune_before(qint64 cutoff)
{
    const qint64 cutoff_hour = floor_div(cutoff, HOUR_MS);
    WriteTransaction transaction(*db_, path_);
    // The hour that holds the cutoff loses only its older heartbeats; the hours before it go whole.
    SQLite::Statement split = prepare(*db_,
        "UPDATE heartbeat_hours SET "
        "checks = checks - (SELECT COUNT(*) FROM heartbeats b WHERE b.monitor_id = heartbeat_hours.monitor_id "
        "AND b.checked_at >= ?1 AND b.checked_at < ?2), "
        "not_down = not_down - (SELECT COUNT(*) FROM heartbeats b WHERE b.monitor_id = heartbeat_hours.monitor_id "
        "AND b.checked_at >= ?1 AND b.checked_at < ?2 AND b.state <> 'down') "
        "WHERE hour = ?3");
    bind_id(split, 1, cutoff_hour * HOUR_MS);
    bind_id(split, 2, cutoff);
    bind_id(split, 3, cutoff_hour);
    split.exec();
    const qint64 dropped_packed = packed_->prune(cutoff);
    SQLite::Statement hours
        = prepare(*db_, "DELETE FROM heartbeat_hours WHERE hour < ?1 OR (hour = ?1 AND checks <= 0)");
    bind_id(hours, 1, cutoff_hour);
    hours.exec();
    SQLite::Statement remove = prepare(*db_, "DELETE FROM heartbeats WHERE checked_at < ?");
    bind_id(remove, 1, cutoff);
    const int removed = remove.exec();
    transaction.commit();
    return removed + static_cast<int>(dropped_packed);
}

std::optional<qint64> MonitorStore::size_cap_cutoff(qint64 max_bytes, qint64 now_ms)
{
    qint64 excess = database_bytes() - max_bytes;
    if (excess <= 0)
        return std::nullopt;
    // Hour by hour from the oldest, each hour's blocks and raw heartbeats as they are estimated to take.
    SQLite::Statement hours = prepare(*db_,
        "SELECT hour, SUM(bytes) FROM (SELECT hour, length(blob) + ?2 AS bytes FROM heartbeat_blocks UNION ALL "
        "SELECT (checked_at - ((checked_at % ?1) + ?1) % ?1) / ?1, ?3 FROM heartbeats) GROUP BY hour ORDER BY hour");
    bind_id(hours, 1, HOUR_MS);
    bind_id(hours, 2, BLOCK_ROW_BYTES);
    bind_id(hours, 3, RAW_HEARTBEAT_BYTES);
    const qint64 current_hour = floor_div(now_ms, HOUR_MS);
    std::optional<qint64> cutoff;
    while (excess > 0 && hours.executeStep()) {
        const qint64 hour = hours.getColumn(0).getInt64();
        if (hour >= current_hour)
            break;
        excess -= hours.getColumn(1).getInt64();
        cutoff = (hour + 1) * HOUR_MS;
    }
    return cutoff;
}

HistoryRetention MonitorStore::retention()
{
    HistoryRetention kept;
    SQLite::Statement select
        = prepare(*db_, "SELECT retention_days, max_history_mb FROM monitor_settings ORDER BY id LIMIT 1");
    if (!select.executeStep())
        return kept;
    // A value written by hand outside the range is read as the nearest one allowed.
    if (!select.getColumn(0).isNull())
        kept.days = static_cast<int>(std::clamp<qint64>(select.getColumn(0).getInt64(), 1, HistoryRetention::MAX_DAYS));
    if (!select.getColumn(1).isNull())
        kept.max_mb = static_cast<int>(std::clamp<qint64>(select.getColumn(1).getInt64(), 1, HistoryRetention::MAX_MB));
    return kept;
}

void MonitorStore::set_retention(const HistoryRetention& retention)
{
    if (retention.days < 1 || retention.days > HistoryRetention::MAX_DAYS)
        throw MonitorError(QStringLiteral("History is kept from 1 to %1 days.").arg(HistoryRetention::MAX_DAYS).toStdString());
    if (retention.max_mb && (*retention.max_mb < 1 || *retention.max_mb > HistoryRetention::MAX_MB))
        throw MonitorError(QStringLiteral("The size cap is from 1 to %1 MB.").arg(HistoryRetention::MAX_MB).toStdString());
    WriteTransaction transaction(*db_, path_);
    db_->exec("DELETE FROM monitor_settings");
    SQLite::Statement insert
        = prepare(*db_, "INSERT INTO monitor_settings (id, retention_days, max_history_mb) VALUES (1, ?1, ?2)");
    insert.bind(1, retention.days);
    if (retention.max_mb)
        insert.bind(2, *retention.max_mb);
    else
        insert.bind(2);
    insert.exec();
    transaction.commit();
}

qint64 MonitorStore::database_bytes()
{
    SQLite::Statement pages = prepare(*db_,
        "SELECT (SELECT page_count FROM pragma_page_count()) - (SELECT freelist_count FROM pragma_freelist_count()), "
        "(SELECT page_size FROM pragma_page_size())");
    if (!pages.executeStep())
        return 0;
    return pages.getColumn(0).getInt64() * pages.getColumn(1).getInt64();
}

UptimeSummary MonitorStore::uptime(qint64 monitor_id, qint64 now_ms)
{
    const CorruptionWatch watch(path_);
    UptimeReader reader(*db_, *packed_, now_ms);
    return reader.read(monitor_id);
}

LatencyPercentiles MonitorStore::latency_percentiles(qint64 monitor_id, qint64 since_ms)
{
    const CorruptionWatch watch(path_);
    // One read transaction, so that a block packed meanwhile is counted once.
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::DEFERRED);
    std::vector<qint64>& latencies = latency_scratch_;
    latencies.clear();
    packed_->add_latencies_since(monitor_id, since_ms, latencies);
    SQLite::Statement select = prepare(*db_,
        "SELECT latency_us FROM heartbeats WHERE monitor_id = ? AND checked_at > ? AND latency_us IS NOT NULL");
    bind_id(select, 1, monitor_id);
    bind_id(select, 2, since_ms);
    while (select.executeStep())
        latencies.push_back(select.getColumn(0).getInt64());
    transaction.commit();
    // Nearest rank: the value at rank ceil(p * n / 100) of the window's latencies in ascending order.
    const auto rank = [&](qint64 percent) -> std::optional<double> {
        if (latencies.empty())
            return std::nullopt;
        const auto index = static_cast<std::size_t>((percent * static_cast<qint64>(latencies.size()) + 99) / 100 - 1);
        std::nth_element(latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t>(index), latencies.end());
        return static_cast<double>(latencies[index]) / 1000.0;
    };
    return {rank(50), rank(95), rank(99)};
}

void MonitorStore::add_latency_p95(std::vector<MonitorStatus>& statuses, qint64 now_ms)
{
    for (MonitorStatus& status : statuses)
        std::tie(status.p95_24h_ms, status.p95_30d_ms) = latency_p95(status.monitor.id, now_ms);
}

std::pair<std::optional<double>, std::optional<double>> MonitorStore::latency_p95(qint64 monitor_id, qint64 now_ms)
{
    return {latency_percentiles(monitor_id, now_ms - DAY_MS).p95_ms,
        latency_percentiles(monitor_id, now_ms - 30 * DAY_MS).p95_ms};
}

std::vector<MonitorStatus> MonitorStore::statuses(qint64 now_ms)
{
    const CorruptionWatch watch(path_);
    // One read transaction, so the list shows one state of the file; each statement is prepared once for all.
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::DEFERRED);
    SQLite::Statement certificate = prepare(*db_,
        "SELECT cert_days_left, checked_at FROM heartbeats WHERE monitor_id = ? AND cert_days_left IS NOT NULL "
        "ORDER BY checked_at DESC, id DESC LIMIT 1");
    UptimeReader uptime(*db_, *packed_, now_ms);
    std::vector<MonitorStatus> result;
    for (Monitor& monitor : monitors()) {
        MonitorStatus status;
        if (auto newest = recent_heartbeats(monitor.id, 1); !newest.empty())
            status.last = std::move(newest.front());
        status.uptime = uptime.read(monitor.id);
        if (monitor.kind == MonitorKind::web) {
            certificate.reset();
            bind_id(certificate, 1, monitor.id);
            std::optional<qint64> raw_at;
            if (certificate.executeStep()) {
                status.cert_days_left = certificate.getColumn(0).getInt();
                raw_at = certificate.getColumn(1).getInt64();
            }
            // The newest packed one, unless a raw one is as new (at the same time the raw one was written later).
            if (const std::optional<Heartbeat> packed
                = packed_->newest_certificate_before(monitor.id, std::numeric_limits<qint64>::max());
                packed && (!raw_at || packed->checked_at_ms > *raw_at))
                status.cert_days_left = packed->cert_days_left;
        }
        status.monitor = std::move(monitor);
        result.push_back(std::move(status));
    }
    transaction.commit();
    return result;
}

int MonitorStore::pack_heartbeats(qint64 now_ms, int max_hours)
{
    const qint64 current_hour = floor_div(now_ms, HOUR_MS);
    int packed = 0;
    for (const Monitor& monitor : monitors()) {
        // The oldest raw hour, then the next one after it, so that an hour that stays raw is passed over.
        qint64 from_ms = std::numeric_limits<qint64>::min();
        while (packed < max_hours) {
            SQLite::Statement& oldest
                = cached("SELECT MIN(checked_at) FROM heartbeats WHERE monitor_id = ?1 AND checked_at >= ?2");
            bind_id(oldest, 1, monitor.id);
            bind_id(oldest, 2, from_ms);
            std::optional<qint64> oldest_at;
            if (oldest.executeStep() && !oldest.getColumn(0).isNull())
                oldest_at = oldest.getColumn(0).getInt64();
            // Left standing on its row, the statement would keep this connection on an old snapshot.
            oldest.reset();
            if (!oldest_at)
                break;
            const qint64 hour = floor_div(*oldest_at, HOUR_MS);
            if (hour >= current_hour)
                break;
            from_ms = (hour + 1) * HOUR_MS;
            if (pack_hour(monitor.id, hour))
                ++packed;
        }
    }
    return packed;
}

bool MonitorStore::pack_hour(qint64 monitor_id, qint64 hour)
{
    // A writer waits at most for one hour of one monitor (a few hundred rows), and a crash leaves the hour either
    // raw or packed.
    WriteTransaction transaction(*db_, path_);
    SQLite::Statement& interval = cached("SELECT interval_s FROM monitors WHERE id = ?1");
    bind_id(interval, 1, monitor_id);
    if (!interval.executeStep())
        return false;
    const qint64 interval_ms
        = std::clamp<qint64>(interval.getColumn(0).getInt64(), 0, HeartbeatBlock::MAX_INTERVAL_MS / 1000) * 1000;
    interval.reset();
    SQLite::Statement& select = cached(
        "SELECT id, monitor_id, checked_at, state, latency_us, message, cert_days_left FROM heartbeats "
        "WHERE monitor_id = ?1 AND checked_at >= ?2 AND checked_at < ?3 ORDER BY checked_at, id");
    bind_id(select, 1, monitor_id);
    bind_id(select, 2, hour * HOUR_MS);
    bind_id(select, 3, (hour + 1) * HOUR_MS);
    const std::vector<Heartbeat> raw = read_heartbeats(select);
    select.reset();
    if (raw.empty() || !packed_->add_to_block(monitor_id, hour, interval_ms, raw))
        return false;
    SQLite::Statement& remove
        = cached("DELETE FROM heartbeats WHERE monitor_id = ?1 AND checked_at >= ?2 AND checked_at < ?3");
    bind_id(remove, 1, monitor_id);
    bind_id(remove, 2, hour * HOUR_MS);
    bind_id(remove, 3, (hour + 1) * HOUR_MS);
    remove.exec();
    transaction.commit();
    return true;
}

namespace {

// init_db creates the tables beside the inventory's own wherever this unit is part of the program.
[[maybe_unused]] const bool tables_registered = [] {
    register_table(monitors_table());
    register_table(heartbeats_table());
    register_table(heartbeat_hours_table());
    register_table(heartbeat_blocks_table());
    register_table(monitor_settings_table());
    return true;
}();

} // namespace

} // namespace orvane
