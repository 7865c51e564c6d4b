#include "app/modules/sentrova/monitor_store.h"

#include "app/core/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cmath>

namespace orvane {

namespace {

// Rows of the two tables as init_db declares them; the store reads and writes them with its own statements.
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

constexpr qint64 DAY_MS = 24LL * 60 * 60 * 1000;

// Prepares a statement from a literal: no input ever becomes part of the SQL text.
SQLite::Statement prepare(SQLite::Database& db, Sql sql)
{
    return SQLite::Statement(db, sql.text());
}

void bind_text(SQLite::Statement& statement, int index, const QString& text)
{
    statement.bind(index, text.toStdString());
}

void bind_id(SQLite::Statement& statement, int index, qint64 id)
{
    statement.bind(index, static_cast<int64_t>(id));
}

QString column_text(SQLite::Statement& statement, int index)
{
    const SQLite::Column cell = statement.getColumn(index);
    return QString::fromUtf8(static_cast<const char*>(cell.getBlob()), cell.getBytes());
}

// The settings columns, bound as ?1 to ?13 in the order of the insert and update statements.
void bind_settings(SQLite::Statement& statement, const Monitor& monitor)
{
    bind_text(statement, 1, monitor.name.trimmed());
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
}

Monitor read_monitor(SQLite::Statement& statement)
{
    Monitor monitor;
    monitor.id = statement.getColumn(0).getInt64();
    monitor.name = column_text(statement, 1);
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
    return monitor;
}

// The share of the two counts at total_column and the column after it.
std::optional<double> share(SQLite::Statement& statement, int total_column)
{
    const int64_t total = statement.getColumn(total_column).getInt64();
    if (total == 0)
        return std::nullopt;
    return static_cast<double>(statement.getColumn(total_column + 1).getInt64()) / static_cast<double>(total);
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
        });
    return table;
}

const Table& heartbeats_table()
{
    // Every window query reads one monitor's rows by time; pruning reads by time alone.
    static const Table table = make_table<HeartbeatRow>("heartbeats",
        {
            column("id", &HeartbeatRow::id, indexed()),
            column("monitor_id", &HeartbeatRow::monitor_id, foreign_key("monitors (id)")),
            column("checked_at", &HeartbeatRow::checked_at, indexed()),
            column("state", &HeartbeatRow::state),
            column("latency_us", &HeartbeatRow::latency_us),
            column("message", &HeartbeatRow::message),
            column("cert_days_left", &HeartbeatRow::cert_days_left),
        },
        {{"monitor_id", "checked_at"}});
    return table;
}

MonitorStore::MonitorStore()
    : MonitorStore(engine())
{
}

MonitorStore::MonitorStore(const Engine& engine)
    : db_(engine.connect())
{
    // WAL lets the window read while the command line writes and the other way round. A file that cannot switch
    // now (another program is in a transaction) still works in its old mode, with more waiting.
    try {
        db_->exec("PRAGMA journal_mode = WAL");
    } catch (const SQLite::Exception&) {
    }
}

MonitorStore::~MonitorStore() = default;

void MonitorStore::check_monitor(const Monitor& monitor)
{
    if (const QString problem = validate_monitor(monitor); !problem.isEmpty())
        throw MonitorError(problem.toStdString());
    if (!monitor.device_id)
        return;
    SQLite::Statement exists = prepare(*db_, "SELECT 1 FROM devices WHERE id = ?");
    bind_id(exists, 1, *monitor.device_id);
    if (!exists.executeStep())
        throw MonitorError("The device of this monitor is no longer in the inventory.");
}

qint64 MonitorStore::add_monitor(const Monitor& monitor)
{
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    check_monitor(monitor);
    SQLite::Statement insert = prepare(*db_,
        "INSERT INTO monitors (name, kind, target, port, interval_s, retries, paused, require_valid_cert, "
        "cert_notice_days, cert_warning_days, cert_critical_days, device_id, notify, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    bind_settings(insert, monitor);
    bind_text(insert, 14, timestamp_now());
    insert.exec();
    const qint64 id = db_->getLastInsertRowid();
    transaction.commit();
    return id;
}

void MonitorStore::update_monitor(const Monitor& monitor)
{
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    check_monitor(monitor);
    SQLite::Statement update = prepare(*db_,
        "UPDATE monitors SET name = ?1, kind = ?2, target = ?3, port = ?4, interval_s = ?5, retries = ?6, "
        "paused = ?7, require_valid_cert = ?8, cert_notice_days = ?9, cert_warning_days = ?10, "
        "cert_critical_days = ?11, device_id = ?12, notify = ?13 WHERE id = ?14");
    bind_settings(update, monitor);
    bind_id(update, 14, monitor.id);
    if (update.exec() == 0)
        throw MonitorError("The monitor no longer exists.");
    transaction.commit();
}

void MonitorStore::set_paused(qint64 monitor_id, bool paused)
{
    SQLite::Statement update = prepare(*db_, "UPDATE monitors SET paused = ? WHERE id = ?");
    update.bind(1, paused ? 1 : 0);
    bind_id(update, 2, monitor_id);
    if (update.exec() == 0)
        throw MonitorError("The monitor no longer exists.");
}

bool MonitorStore::remove_monitor(qint64 monitor_id)
{
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement beats = prepare(*db_, "DELETE FROM heartbeats WHERE monitor_id = ?");
    bind_id(beats, 1, monitor_id);
    beats.exec();
    SQLite::Statement remove = prepare(*db_, "DELETE FROM monitors WHERE id = ?");
    bind_id(remove, 1, monitor_id);
    const bool removed = remove.exec() > 0;
    transaction.commit();
    return removed;
}

std::optional<Monitor> MonitorStore::monitor(qint64 monitor_id)
{
    SQLite::Statement select = prepare(*db_,
        "SELECT id, name, kind, target, port, interval_s, retries, paused, "
        "require_valid_cert, cert_notice_days, cert_warning_days, "
        "cert_critical_days, device_id, notify FROM monitors WHERE id = ?");
    bind_id(select, 1, monitor_id);
    if (!select.executeStep())
        return std::nullopt;
    return read_monitor(select);
}

std::vector<Monitor> MonitorStore::monitors()
{
    SQLite::Statement select = prepare(*db_,
        "SELECT id, name, kind, target, port, interval_s, retries, paused, "
        "require_valid_cert, cert_notice_days, cert_warning_days, "
        "cert_critical_days, device_id, notify FROM monitors ORDER BY id");
    std::vector<Monitor> result;
    while (select.executeStep())
        result.push_back(read_monitor(select));
    return result;
}

bool MonitorStore::add_heartbeat(const Heartbeat& heartbeat)
{
    // One statement is its own short transaction, and the monitor's presence is checked inside it.
    SQLite::Statement insert = prepare(*db_,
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
    return insert.exec() > 0;
}

std::vector<Heartbeat> MonitorStore::recent_heartbeats(qint64 monitor_id, int limit)
{
    SQLite::Statement select = prepare(*db_,
        "SELECT id, monitor_id, checked_at, state, latency_us, message, cert_days_left FROM heartbeats "
        "WHERE monitor_id = ? ORDER BY checked_at DESC, id DESC LIMIT ?");
    bind_id(select, 1, monitor_id);
    select.bind(2, limit);
    return read_heartbeats(select);
}

std::vector<Heartbeat> MonitorStore::heartbeats_since(qint64 monitor_id, qint64 since_ms)
{
    SQLite::Statement select = prepare(*db_,
        "SELECT id, monitor_id, checked_at, state, latency_us, message, cert_days_left FROM heartbeats "
        "WHERE monitor_id = ? AND checked_at > ? ORDER BY checked_at, id");
    bind_id(select, 1, monitor_id);
    bind_id(select, 2, since_ms);
    return read_heartbeats(select);
}

int MonitorStore::prune_heartbeats(qint64 now_ms)
{
    SQLite::Statement remove = prepare(*db_, "DELETE FROM heartbeats WHERE checked_at < ?");
    bind_id(remove, 1, now_ms - HEARTBEAT_RETENTION_MS);
    return remove.exec();
}

UptimeSummary MonitorStore::uptime(qint64 monitor_id, qint64 now_ms)
{
    // One range read of the 30 days through the (monitor_id, checked_at) index; the shorter windows are counts
    // over the same rows.
    SQLite::Statement select = prepare(*db_,
        "SELECT COUNT(CASE WHEN checked_at > ?2 THEN 1 END), "
        "COUNT(CASE WHEN checked_at > ?2 AND state <> 'down' THEN 1 END), "
        "COUNT(CASE WHEN checked_at > ?3 THEN 1 END), "
        "COUNT(CASE WHEN checked_at > ?3 AND state <> 'down' THEN 1 END), "
        "COUNT(*), COUNT(CASE WHEN state <> 'down' THEN 1 END) "
        "FROM heartbeats WHERE monitor_id = ?1 AND checked_at > ?4 AND checked_at <= ?5");
    bind_id(select, 1, monitor_id);
    bind_id(select, 2, now_ms - DAY_MS);
    bind_id(select, 3, now_ms - 7 * DAY_MS);
    bind_id(select, 4, now_ms - 30 * DAY_MS);
    bind_id(select, 5, now_ms);
    select.executeStep();
    return {share(select, 0), share(select, 2), share(select, 4)};
}

LatencyPercentiles MonitorStore::latency_percentiles(qint64 monitor_id, qint64 since_ms)
{
    // Nearest rank: the value at rank ceil(p * n / 100) of the window's latencies in ascending order.
    SQLite::Statement select = prepare(*db_,
        "SELECT MAX(CASE WHEN rank = (50 * n + 99) / 100 THEN latency_us END), "
        "MAX(CASE WHEN rank = (95 * n + 99) / 100 THEN latency_us END), "
        "MAX(CASE WHEN rank = (99 * n + 99) / 100 THEN latency_us END) "
        "FROM (SELECT latency_us, ROW_NUMBER() OVER (ORDER BY latency_us) AS rank, COUNT(*) OVER () AS n "
        "FROM heartbeats WHERE monitor_id = ? AND checked_at > ? AND latency_us IS NOT NULL)");
    bind_id(select, 1, monitor_id);
    bind_id(select, 2, since_ms);
    select.executeStep();
    return {latency(select, 0), latency(select, 1), latency(select, 2)};
}

std::vector<MonitorStatus> MonitorStore::statuses(qint64 now_ms)
{
    // One read transaction, so the list shows one state of the file.
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::DEFERRED);
    SQLite::Statement certificate = prepare(*db_,
        "SELECT cert_days_left FROM heartbeats WHERE monitor_id = ? AND cert_days_left IS NOT NULL "
        "ORDER BY checked_at DESC, id DESC LIMIT 1");
    std::vector<MonitorStatus> result;
    for (Monitor& monitor : monitors()) {
        MonitorStatus status;
        if (auto last = recent_heartbeats(monitor.id, 1); !last.empty())
            status.last = std::move(last.front());
        status.uptime = uptime(monitor.id, now_ms);
        if (monitor.kind == MonitorKind::web) {
            certificate.reset();
            bind_id(certificate, 1, monitor.id);
            if (certificate.executeStep())
                status.cert_days_left = certificate.getColumn(0).getInt();
        }
        status.monitor = std::move(monitor);
        result.push_back(std::move(status));
    }
    transaction.commit();
    return result;
}

namespace {

// init_db creates the two tables beside the inventory's own wherever this unit is part of the program.
[[maybe_unused]] const bool tables_registered = [] {
    register_table(monitors_table());
    register_table(heartbeats_table());
    return true;
}();

} // namespace

} // namespace orvane
