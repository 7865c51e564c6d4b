#include "app/modules/sentrova/runner_lease.h"

#include "app/core/database_file.h"
#include "app/core/logger.h"
#include "app/core/sql_statement.h"

#include <QUuid>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <exception>

namespace orvane {

namespace {

struct LeaseRow {
    std::optional<qint64> id; // always 1
    std::optional<QString> token;
    std::optional<QString> holder;
    std::optional<qint64> pid;
    std::optional<QString> host;
    std::optional<qint64> renewed_at; // milliseconds since the epoch, the holder's clock
};

} // namespace

QString LeaseHolder::text() const
{
    return QStringLiteral("%1 (pid %2 on %3)").arg(holder).arg(pid).arg(host);
}

const Table& runner_lease_table()
{
    static const Table table = make_table<LeaseRow>("runner_lease",
        {
            column("id", &LeaseRow::id),
            column("token", &LeaseRow::token),
            column("holder", &LeaseRow::holder),
            column("pid", &LeaseRow::pid),
            column("host", &LeaseRow::host),
            column("renewed_at", &LeaseRow::renewed_at),
        });
    return table;
}

RunnerLease::RunnerLease(Engine engine, QString holder, qint64 pid, QString host)
    : engine_(std::move(engine))
    , token_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    self_.holder = std::move(holder);
    self_.pid = pid;
    self_.host = std::move(host);
}

RunnerLease::~RunnerLease() = default;

bool RunnerLease::other_lives(qint64 wall_ms, qint64 steady_ms)
{
    SQLite::Statement select
        = prepare(*db_, "SELECT token, holder, pid, host, renewed_at FROM runner_lease WHERE id = 1");
    if (!select.executeStep() || column_text(select, 0) == token_) {
        other_.reset();
        return false;
    }
    LeaseHolder other;
    other.holder = column_text(select, 1);
    other.pid = select.getColumn(2).getInt64();
    other.host = column_text(select, 3);
    other.renewed_ms = select.getColumn(4).getInt64();
    const QString token = column_text(select, 0);
    if (token != seen_token_ || other.renewed_ms != seen_renewed_ms_) {
        // Renewed (or new) since the last look: it lives for what is left of its time as its clock says.
        seen_token_ = token;
        seen_renewed_ms_ = other.renewed_ms;
        const qint64 left = std::clamp(other.renewed_ms + EXPIRES_AFTER_MS - wall_ms, qint64{0}, EXPIRES_AFTER_MS);
        expires_steady_ms_ = steady_ms + left;
    }
    other_ = other;
    return steady_ms < expires_steady_ms_;
}

bool RunnerLease::try_hold(qint64 wall_ms, qint64 steady_ms)
{
    try {
        if (!db_) {
            db_ = engine_.connect();
            db_->setBusyTimeout(LOCK_WAIT_MS);
        }
        // Read first, outside any lock: readers never wait, and another program takes the lease only by writing it.
        if (other_lives(wall_ms, steady_ms)) {
            holding_ = false; // taken over while this one could not renew
            return false;
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the lease of the checks: {}", e.what());
        return holding_;
    }
    const std::optional<LeaseHolder> expired = other_;
    try {
        WriteTransaction transaction(*db_, engine_.path());
        if (other_lives(wall_ms, steady_ms)) {
            holding_ = false; // taken meanwhile
            return false;
        }
        SQLite::Statement write = prepare(*db_,
            "INSERT OR REPLACE INTO runner_lease (id, token, holder, pid, host, renewed_at) "
            "VALUES (1, ?1, ?2, ?3, ?4, ?5)");
        bind_text(write, 1, token_);
        bind_text(write, 2, self_.holder);
        bind_id(write, 3, self_.pid);
        bind_text(write, 4, self_.host);
        bind_id(write, 5, wall_ms);
        write.exec();
        transaction.commit();
        if (expired)
            LOG_INFO("Took over the checks from {}, whose lease expired", expired->text().toStdString());
    } catch (const std::exception& e) {
        // Free or this one's when read: nobody else can take it without the lock this write waited for, so the
        // checks go on (a damaged or read-only file stores nothing, so checks there count nowhere twice).
        if (!holding_)
            LOG_ERROR("The checks run, but their lease could not be written: {}", e.what());
    }
    holding_ = true;
    other_.reset();
    return true;
}

void RunnerLease::release()
{
    if (!holding_ || !db_)
        return;
    holding_ = false;
    try {
        SQLite::Statement remove = prepare(*db_, "DELETE FROM runner_lease WHERE id = 1 AND token = ?");
        bind_text(remove, 1, token_);
        remove.exec();
    } catch (const std::exception& e) {
        // The lease then expires by itself.
        LOG_ERROR("Error giving up the lease of the checks: {}", e.what());
    }
}

namespace {

[[maybe_unused]] const bool lease_registered = [] {
    register_table(runner_lease_table());
    return true;
}();

} // namespace

} // namespace orvane
