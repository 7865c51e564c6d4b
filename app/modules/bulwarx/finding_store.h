#pragma once

#include "app/core/database.h"
#include "app/modules/bulwarx/audit_schedule.h"
#include "app/modules/bulwarx/finding.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

namespace orvane {

// open: first seen, or seen on every check since; fixed: not seen on a complete check after it was; regressed:
// seen again after it was fixed (until it is fixed again).
enum class FindingState { open, fixed, regressed };

QString state_text(FindingState state);
std::optional<FindingState> finding_state_from_text(const QString& text);

// A finding as stored for its device, with its history's summary and the user's acceptance.
struct StoredFinding {
    qint64 id = 0;
    Finding finding;
    FindingState state = FindingState::open;
    QString first_seen;
    QString last_seen;
    QString changed_at; // when the state last changed
    bool accepted = false;
    QString accepted_note;
    QString device_name; // the device's own name, else its host name; empty when it has none

    // Open or regressed, and not accepted: what counts against the device.
    bool counts() const { return state != FindingState::fixed && !accepted; }
};

// One line of a finding's history.
struct FindingHistoryEntry {
    QString at;
    QString what; // "open", "fixed", "regressed", "accepted", "unaccepted"
    QString note;
};

// What a check covered completely: a probe of one port, or (port unset) every port of a source.
struct CheckScope {
    FindingSource source = FindingSource::inventory;
    std::optional<int> port;
};

// Something a user is told about: a new high finding, or one that came back.
struct FindingEvent {
    StoredFinding stored;
    bool regression = false;
};

// The findings of the inventory's devices and their history, over one connection of its own (WAL, short
// IMMEDIATE transactions, like the monitors' store). Used by one thread.
class FindingStore final {
public:
    FindingStore();
    explicit FindingStore(const Engine& engine);
    ~FindingStore();
    FindingStore(const FindingStore&) = delete;
    FindingStore& operator=(const FindingStore&) = delete;

    // Records what one check of a device found within `scope`: new findings open, findings fixed earlier regress,
    // and stored findings of the scope that the check no longer saw are fixed. Findings outside the scope are
    // stored too but fix nothing. Returns the events to tell; none, storing nothing, when the device is gone
    // (deleted while its check ran).
    std::vector<FindingEvent> record(qint64 device_id, const std::vector<CheckScope>& scope,
                                     const std::vector<Finding>& findings, const QString& now);
    // Every stored finding of devices still in the inventory, most serious first.
    std::vector<StoredFinding> findings();
    std::vector<StoredFinding> device_findings(qint64 device_id);
    std::optional<StoredFinding> finding(qint64 finding_id);
    std::vector<FindingHistoryEntry> history(qint64 finding_id);
    // Accepts the risk of a finding with the user's note, or takes the acceptance back; false when it is gone.
    bool set_accepted(qint64 finding_id, bool accepted, const QString& note, const QString& now);

    // The scheduled checks' setting and when they last ran whole.
    AuditSchedule schedule();
    // Changing how often keeps the last run, so that the next check counts from it.
    void set_schedule(AuditEvery every);
    void mark_scheduled_run(qint64 at_ms);

private:
    std::unique_ptr<SQLite::Database> db_;
};

const Table& findings_table();
const Table& finding_history_table();

} // namespace orvane
