#pragma once

#include "app/core/database.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace orvane {

// Who runs the checks and the watches of a database.
struct LeaseHolder {
    QString holder; // "the window" or "orvane-cli monitor run"
    qint64 pid = 0;
    QString host;
    qint64 renewed_ms = 0; // the holder's wall clock

    // "orvane-cli monitor run (pid 4242 on lab)".
    QString text() const;
};

// The one-runner lease of a database: one row that the program running the checks renews every RENEW_EVERY_MS.
// Another program takes it when it is free (released), or when it has not been renewed for EXPIRES_AFTER_MS (its
// holder died, kill -9 included). Expiry is judged by the row's age when first seen and from then on by this
// program's steady clock, so that a wall clock set back or forward neither keeps a dead holder's lease nor ends a
// live one. Used by one thread; its writes wait at most a short time for another program's lock.
class RunnerLease final {
public:
    static constexpr qint64 RENEW_EVERY_MS = 5000;
    static constexpr qint64 EXPIRES_AFTER_MS = 20'000;
    static constexpr int LOCK_WAIT_MS = 250;

    RunnerLease(Engine engine, QString holder, qint64 pid, QString host);
    ~RunnerLease();
    RunnerLease(const RunnerLease&) = delete;
    RunnerLease& operator=(const RunnerLease&) = delete;

    // Takes the lease when it is free, expired or already this one's, and renews it then; true when this one
    // holds it afterwards. It is read first, without waiting: a lease free or this one's when read is held even
    // where it cannot be written now (locked past LOCK_WAIT_MS, a damaged or read-only file).
    bool try_hold(qint64 wall_ms, qint64 steady_ms);
    // Gives the lease up now, so that a waiting program takes over at its next try.
    void release();
    bool holding() const { return holding_; }
    // The holder seen at the last try when it was another program.
    const std::optional<LeaseHolder>& other() const { return other_; }

private:
    // Reads the lease: true while another program's holds (and notes who in other_).
    bool other_lives(qint64 wall_ms, qint64 steady_ms);

    Engine engine_;
    std::unique_ptr<SQLite::Database> db_; // opened at the first try
    QString token_; // this lease's own, so that two runners of one process are two holders
    LeaseHolder self_;
    bool holding_ = false;
    std::optional<LeaseHolder> other_;
    // The other holder's row as last seen, and when (by the steady clock) it counts as expired.
    QString seen_token_;
    qint64 seen_renewed_ms_ = 0;
    qint64 expires_steady_ms_ = 0;
};

const Table& runner_lease_table();

} // namespace orvane
