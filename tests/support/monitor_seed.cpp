#include "tests/support/monitor_seed.h"

#include "app/core/database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cmath>

namespace orvane::test {

void seed_heartbeats(const std::vector<Heartbeat>& heartbeats)
{
    const std::unique_ptr<SQLite::Database> db = engine().connect();
    SQLite::Transaction transaction(*db);
    SQLite::Statement insert(*db, "INSERT INTO heartbeats (monitor_id, checked_at, state, latency_us, message, "
                                  "cert_days_left) VALUES (?, ?, ?, ?, ?, ?)");
    for (const Heartbeat& beat : heartbeats) {
        insert.bind(1, static_cast<int64_t>(beat.monitor_id));
        insert.bind(2, static_cast<int64_t>(beat.checked_at_ms));
        insert.bind(3, state_text(beat.state).toStdString());
        if (beat.latency_ms)
            insert.bind(4, static_cast<int64_t>(std::llround(*beat.latency_ms * 1000.0)));
        else
            insert.bind(4);
        insert.bind(5, beat.message.toStdString());
        if (beat.cert_days_left)
            insert.bind(6, *beat.cert_days_left);
        else
            insert.bind(6);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

CheckOutcome ScriptedChecker::check(const Monitor& monitor, const std::atomic<bool>&)
{
    {
        const std::lock_guard lock(mutex_);
        checked_.push_back(monitor);
    }
    if (answer_)
        return answer_(monitor);
    CheckOutcome outcome;
    outcome.state = HeartbeatState::up;
    outcome.latency_ms = 1.0;
    outcome.message = QStringLiteral("OK");
    return outcome;
}

std::vector<Monitor> ScriptedChecker::checked() const
{
    const std::lock_guard lock(mutex_);
    return checked_;
}

void ScriptedChecker::clear()
{
    const std::lock_guard lock(mutex_);
    checked_.clear();
}

} // namespace orvane::test
