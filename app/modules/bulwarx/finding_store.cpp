#include "app/modules/bulwarx/finding_store.h"

#include "app/core/sql_statement.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <set>
#include <tuple>

namespace orvane {

namespace {

struct FindingRow {
    std::optional<qint64> id;
    std::optional<qint64> device_id;
    std::optional<QString> ip_address;
    std::optional<qint64> port;
    std::optional<QString> rule_id;
    std::optional<QString> source;
    std::optional<QString> severity;
    std::optional<QString> title;
    std::optional<QString> evidence;
    std::optional<QString> fix;
    std::optional<QString> state;
    std::optional<QString> first_seen;
    std::optional<QString> last_seen;
    std::optional<QString> changed_at;
    std::optional<qint64> accepted;
    std::optional<QString> accepted_note;
};

struct HistoryRow {
    std::optional<qint64> id;
    std::optional<qint64> finding_id;
    std::optional<QString> at;
    std::optional<QString> what;
    std::optional<QString> note;
};

constexpr const char* STATES[] = {"open", "fixed", "regressed"};

// Rows of the SELECT that every read shares (FINDING_COLUMNS).
StoredFinding read_stored(SQLite::Statement& select)
{
    StoredFinding stored;
    stored.id = select.getColumn(0).getInt64();
    Finding& finding = stored.finding;
    finding.device_id = select.getColumn(1).getInt64();
    finding.device = column_text(select, 2);
    finding.port = select.getColumn(3).getInt();
    finding.id = column_text(select, 4);
    finding.source = source_from_text(column_text(select, 5)).value_or(FindingSource::inventory);
    finding.severity = severity_from_text(column_text(select, 6)).value_or(Severity::info);
    finding.title = column_text(select, 7);
    finding.evidence = column_text(select, 8);
    finding.fix = column_text(select, 9);
    stored.state = finding_state_from_text(column_text(select, 10)).value_or(FindingState::open);
    stored.first_seen = column_text(select, 11);
    stored.last_seen = column_text(select, 12);
    stored.changed_at = column_text(select, 13);
    stored.accepted = select.getColumn(14).getInt() != 0;
    stored.accepted_note = column_text(select, 15);
    const QString name = column_text(select, 16);
    const QString host = column_text(select, 17);
    const QString dash = QStringLiteral("\u2014");
    stored.device_name = !name.isEmpty() && name != dash ? name : (!host.isEmpty() && host != dash ? host : QString());
    return stored;
}

std::vector<StoredFinding> read_all(SQLite::Statement& select)
{
    std::vector<StoredFinding> result;
    while (select.executeStep())
        result.push_back(read_stored(select));
    std::stable_sort(result.begin(), result.end(),
                     [](const StoredFinding& a, const StoredFinding& b) { return finding_before(a.finding, b.finding); });
    return result;
}

void add_history(SQLite::Database& db, qint64 finding_id, const QString& at, const QString& what,
                 const QString& note = {})
{
    SQLite::Statement insert = prepare(db, "INSERT INTO finding_history (finding_id, at, what, note) VALUES (?, ?, ?, ?)");
    bind_id(insert, 1, finding_id);
    bind_text(insert, 2, at);
    bind_text(insert, 3, what);
    bind_text(insert, 4, note);
    insert.exec();
}

} // namespace

QString state_text(FindingState state)
{
    return QString::fromLatin1(STATES[static_cast<int>(state)]);
}

std::optional<FindingState> finding_state_from_text(const QString& text)
{
    for (int i = 0; i < 3; ++i) {
        if (text == QLatin1String(STATES[i]))
            return static_cast<FindingState>(i);
    }
    return std::nullopt;
}

const Table& findings_table()
{
    // A finding is its device's; findings of a deleted device are never read (the reads join the devices).
    static const Table table = make_table<FindingRow>("findings",
        {
            column("id", &FindingRow::id),
            column("device_id", &FindingRow::device_id, foreign_key("devices (id)")),
            column("ip_address", &FindingRow::ip_address),
            column("port", &FindingRow::port),
            column("rule_id", &FindingRow::rule_id),
            column("source", &FindingRow::source),
            column("severity", &FindingRow::severity),
            column("title", &FindingRow::title),
            column("evidence", &FindingRow::evidence),
            column("fix", &FindingRow::fix),
            column("state", &FindingRow::state),
            column("first_seen", &FindingRow::first_seen),
            column("last_seen", &FindingRow::last_seen),
            column("changed_at", &FindingRow::changed_at),
            column("accepted", &FindingRow::accepted),
            column("accepted_note", &FindingRow::accepted_note),
        },
        {{"device_id", "source", "port", "rule_id"}});
    return table;
}

const Table& finding_history_table()
{
    static const Table table = make_table<HistoryRow>("finding_history",
        {
            column("id", &HistoryRow::id),
            column("finding_id", &HistoryRow::finding_id, indexed()),
            column("at", &HistoryRow::at),
            column("what", &HistoryRow::what),
            column("note", &HistoryRow::note),
        });
    return table;
}

FindingStore::FindingStore() : FindingStore(engine()) {}

FindingStore::FindingStore(const Engine& engine) : db_(engine.connect())
{
    try {
        db_->exec("PRAGMA journal_mode = WAL");
    } catch (const SQLite::Exception&) {
    }
    db_->exec("PRAGMA synchronous = NORMAL");
}

FindingStore::~FindingStore() = default;

#define FINDING_COLUMNS                                                                                                \
    "SELECT f.id, f.device_id, f.ip_address, f.port, f.rule_id, f.source, f.severity, f.title, f.evidence, f.fix, "   \
    "f.state, f.first_seen, f.last_seen, f.changed_at, f.accepted, f.accepted_note, d.name, d.detected_hostname "     \
    "FROM findings f JOIN devices d ON d.id = f.device_id "

std::vector<FindingEvent> FindingStore::record(qint64 device_id, const std::vector<CheckScope>& scope,
                                               const std::vector<Finding>& findings, const QString& now)
{
    std::vector<FindingEvent> events;
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement exists = prepare(*db_, "SELECT ip_address FROM devices WHERE id = ?");
    bind_id(exists, 1, device_id);
    if (!exists.executeStep())
        return events;

    SQLite::Statement find = prepare(*db_,
        "SELECT id, state FROM findings WHERE device_id = ? AND source = ? AND port = ? AND rule_id = ?");
    SQLite::Statement insert = prepare(*db_,
        "INSERT INTO findings (device_id, ip_address, port, rule_id, source, severity, title, evidence, fix, state, "
        "first_seen, last_seen, changed_at, accepted, accepted_note) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'open', ?10, ?10, ?10, 0, '')");
    SQLite::Statement update = prepare(*db_,
        "UPDATE findings SET ip_address = ?2, severity = ?3, title = ?4, evidence = ?5, fix = ?6, last_seen = ?7, "
        "state = ?8, changed_at = CASE WHEN state = ?8 THEN changed_at ELSE ?7 END WHERE id = ?1");
    std::set<qint64> seen;
    const auto new_event = [&](qint64 id, bool regression) {
        SQLite::Statement select = prepare(*db_, FINDING_COLUMNS "WHERE f.id = ?");
        bind_id(select, 1, id);
        if (select.executeStep())
            events.push_back({read_stored(select), regression});
    };
    for (const Finding& finding : findings) {
        find.reset();
        bind_id(find, 1, device_id);
        bind_text(find, 2, source_text(finding.source));
        find.bind(3, finding.port);
        bind_text(find, 4, finding.id);
        if (find.executeStep()) {
            const qint64 id = find.getColumn(0).getInt64();
            const FindingState was = finding_state_from_text(column_text(find, 1)).value_or(FindingState::open);
            const FindingState state = was == FindingState::fixed ? FindingState::regressed : was;
            find.reset();
            update.reset();
            bind_id(update, 1, id);
            bind_text(update, 2, finding.device);
            bind_text(update, 3, severity_text(finding.severity));
            bind_text(update, 4, finding.title);
            bind_text(update, 5, finding.evidence);
            bind_text(update, 6, finding.fix);
            bind_text(update, 7, now);
            bind_text(update, 8, state_text(state));
            update.exec();
            seen.insert(id);
            if (was == FindingState::fixed) {
                add_history(*db_, id, now, state_text(FindingState::regressed));
                new_event(id, true);
            }
            continue;
        }
        find.reset();
        insert.reset();
        bind_id(insert, 1, device_id);
        bind_text(insert, 2, finding.device);
        insert.bind(3, finding.port);
        bind_text(insert, 4, finding.id);
        bind_text(insert, 5, source_text(finding.source));
        bind_text(insert, 6, severity_text(finding.severity));
        bind_text(insert, 7, finding.title);
        bind_text(insert, 8, finding.evidence);
        bind_text(insert, 9, finding.fix);
        bind_text(insert, 10, now);
        insert.exec();
        const qint64 id = db_->getLastInsertRowid();
        seen.insert(id);
        add_history(*db_, id, now, state_text(FindingState::open));
        if (finding.severity == Severity::high)
            new_event(id, false);
    }

    // What the scope covered and the check did not see again is fixed.
    SQLite::Statement covered = prepare(*db_,
        "SELECT id, source, port FROM findings WHERE device_id = ? AND state <> 'fixed'");
    bind_id(covered, 1, device_id);
    std::vector<qint64> fixed;
    while (covered.executeStep()) {
        const qint64 id = covered.getColumn(0).getInt64();
        const std::optional<FindingSource> source = source_from_text(column_text(covered, 1));
        const int port = covered.getColumn(2).getInt();
        const bool in_scope = std::any_of(scope.begin(), scope.end(), [&](const CheckScope& part) {
            return source == part.source && (!part.port || *part.port == port);
        });
        if (in_scope && !seen.count(id))
            fixed.push_back(id);
    }
    SQLite::Statement fix = prepare(*db_, "UPDATE findings SET state = 'fixed', changed_at = ? WHERE id = ?");
    for (qint64 id : fixed) {
        fix.reset();
        bind_text(fix, 1, now);
        bind_id(fix, 2, id);
        fix.exec();
        add_history(*db_, id, now, state_text(FindingState::fixed));
    }
    transaction.commit();
    return events;
}

std::vector<StoredFinding> FindingStore::findings()
{
    SQLite::Statement select = prepare(*db_, FINDING_COLUMNS "ORDER BY f.id");
    return read_all(select);
}

std::vector<StoredFinding> FindingStore::device_findings(qint64 device_id)
{
    SQLite::Statement select = prepare(*db_, FINDING_COLUMNS "WHERE f.device_id = ? ORDER BY f.id");
    bind_id(select, 1, device_id);
    return read_all(select);
}

std::optional<StoredFinding> FindingStore::finding(qint64 finding_id)
{
    SQLite::Statement select = prepare(*db_, FINDING_COLUMNS "WHERE f.id = ?");
    bind_id(select, 1, finding_id);
    if (!select.executeStep())
        return std::nullopt;
    return read_stored(select);
}

std::vector<FindingHistoryEntry> FindingStore::history(qint64 finding_id)
{
    SQLite::Statement select = prepare(*db_, "SELECT at, what, note FROM finding_history WHERE finding_id = ? ORDER BY id");
    bind_id(select, 1, finding_id);
    std::vector<FindingHistoryEntry> entries;
    while (select.executeStep())
        entries.push_back({column_text(select, 0), column_text(select, 1), column_text(select, 2)});
    return entries;
}

bool FindingStore::set_accepted(qint64 finding_id, bool accepted, const QString& note, const QString& now)
{
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement update = prepare(*db_, "UPDATE findings SET accepted = ?, accepted_note = ? WHERE id = ?");
    update.bind(1, accepted ? 1 : 0);
    bind_text(update, 2, accepted ? note.trimmed() : QString());
    bind_id(update, 3, finding_id);
    if (update.exec() == 0)
        return false;
    add_history(*db_, finding_id, now, accepted ? QStringLiteral("accepted") : QStringLiteral("unaccepted"),
                accepted ? note.trimmed() : QString());
    transaction.commit();
    return true;
}

AuditSchedule FindingStore::schedule()
{
    AuditSchedule schedule;
    SQLite::Statement select = prepare(*db_, "SELECT every, last_run_at FROM audit_schedule ORDER BY id LIMIT 1");
    if (!select.executeStep())
        return schedule;
    // A value written by hand that names no choice reads as off.
    schedule.every = audit_every_from_text(column_text(select, 0)).value_or(AuditEvery::off);
    if (!select.getColumn(1).isNull())
        schedule.last_run_ms = select.getColumn(1).getInt64();
    return schedule;
}

void FindingStore::set_schedule(AuditEvery every)
{
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement upsert = prepare(*db_,
        "INSERT INTO audit_schedule (id, every) VALUES (1, ?) ON CONFLICT (id) DO UPDATE SET every = excluded.every");
    bind_text(upsert, 1, audit_every_text(every));
    upsert.exec();
    transaction.commit();
}

void FindingStore::mark_scheduled_run(qint64 at_ms)
{
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement upsert = prepare(*db_,
        "INSERT INTO audit_schedule (id, every, last_run_at) VALUES (1, 'off', ?) "
        "ON CONFLICT (id) DO UPDATE SET last_run_at = excluded.last_run_at");
    upsert.bind(1, static_cast<int64_t>(at_ms));
    upsert.exec();
    transaction.commit();
}

namespace {

[[maybe_unused]] const bool tables_registered = [] {
    register_table(findings_table());
    register_table(finding_history_table());
    return true;
}();

} // namespace

} // namespace orvane
