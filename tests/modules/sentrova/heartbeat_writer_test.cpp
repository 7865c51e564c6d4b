#include "app/modules/sentrova/heartbeat_writer.h"

#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"

#include <SQLiteCpp/Database.h>

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace orvane {
namespace {

bool wait_for(const std::function<bool()>& done, int timeout_ms = 10'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

Heartbeat beat(qint64 monitor_id, qint64 at_ms)
{
    Heartbeat heartbeat;
    heartbeat.monitor_id = monitor_id;
    heartbeat.checked_at_ms = at_ms;
    heartbeat.state = HeartbeatState::up;
    heartbeat.latency_ms = 1.5;
    heartbeat.message = QStringLiteral("ok");
    return heartbeat;
}

qint64 add_monitor(MonitorStore& store)
{
    Monitor monitor;
    monitor.name = QStringLiteral("loopback");
    monitor.target = QStringLiteral("127.0.0.1");
    return store.add_monitor(monitor);
}

std::size_t count_lines(const test::LogCapture& log, const std::string& text)
{
    const std::vector<std::string> lines = log.lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Another program's connection in the middle of a write transaction.
class LockHolder final {
public:
    explicit LockHolder(const test::TempInventory& inventory)
        : db_(inventory.db_path().string(), SQLite::OPEN_READWRITE)
    {
        db_.exec("BEGIN IMMEDIATE");
    }
    void release() { db_.exec("ROLLBACK"); }

private:
    SQLite::Database db_;
};

TEST(HeartbeatWriter, WritesInBatchesAndNamesTheMonitorsDeletedMeanwhile)
{
    test::TempInventory inventory;
    MonitorStore store;
    const qint64 kept = add_monitor(store);
    const qint64 deleted = add_monitor(store);
    store.remove_monitor(deleted);

    std::mutex mutex;
    std::vector<qint64> gone;
    HeartbeatWriter writer(engine(), [&](std::vector<qint64> ids) {
        const std::lock_guard lock(mutex);
        gone.insert(gone.end(), ids.begin(), ids.end());
    });
    for (int i = 0; i < 5'000; ++i)
        writer.write(beat(kept, 1'000'000 + i));
    writer.write(beat(deleted, 1'000'000));
    ASSERT_TRUE(wait_for([&] { return writer.queued() == 0; }));
    EXPECT_EQ(writer.stop(std::chrono::steady_clock::now() + std::chrono::seconds(1)), 0u);
    EXPECT_EQ(inventory.select("SELECT monitor_id, COUNT(*), SUM(latency_us) FROM heartbeats GROUP BY monitor_id"),
              std::vector<std::string>{std::to_string(kept) + "|5000|7500000"});
    EXPECT_EQ(inventory.select("SELECT SUM(checks), SUM(not_down) FROM heartbeat_hours"),
              std::vector<std::string>{"5000|5000"});
    const std::lock_guard lock(mutex);
    EXPECT_EQ(gone, std::vector<qint64>{deleted});
}

// A writer whose inventory another program keeps locked until the test releases it.
class LockedInventory : public ::testing::Test {
protected:
    test::TempInventory inventory;
    test::LogCapture log;
    MonitorStore store;
    const qint64 monitor = add_monitor(store);
    LockHolder holder{inventory};
    HeartbeatWriter writer{engine(), {}};
};

TEST_F(LockedInventory, HeartbeatsWaitUpToTheBoundAndAreWrittenOnceTheLockReturns)
{
    writer.write(beat(monitor, 0));
    ASSERT_TRUE(wait_for([&] {
        return count_lines(log, "Heartbeats cannot be written now (the inventory is locked by another program)") == 1;
    }));
    // Past the bound, newer heartbeats are dropped and counted; the log says so once.
    const std::size_t extra = 7;
    for (std::size_t i = 1; i < HeartbeatWriter::MAX_QUEUED + extra; ++i)
        writer.write(beat(monitor, static_cast<qint64>(i)));
    EXPECT_EQ(writer.dropped(), extra);
    EXPECT_EQ(count_lines(log, "heartbeats wait to be written (the inventory is locked by another program): newer "
                               "heartbeats are dropped until they are"),
              1u);
    EXPECT_EQ(count_lines(log, "Heartbeats cannot be written now"), 1u) << "one line for the whole stretch";
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM heartbeats"), std::vector<std::string>{"0"});

    holder.release();
    ASSERT_TRUE(wait_for([&] { return writer.queued() == 0; }, 60'000)) << "every queued one is written";
    EXPECT_EQ(inventory.select("SELECT COUNT(*), MIN(checked_at), MAX(checked_at) FROM heartbeats"),
              std::vector<std::string>{std::to_string(HeartbeatWriter::MAX_QUEUED) + "|0|"
                                       + std::to_string(HeartbeatWriter::MAX_QUEUED - 1)});
    EXPECT_EQ(count_lines(log, "7 heartbeats were dropped while the queue was full"), 1u);
    EXPECT_EQ(count_lines(log, "Heartbeats are written again after"), 1u);
}

TEST_F(LockedInventory, StoppingEndsByItsDeadlineAndCountsWhatIsLeft)
{
    for (int i = 0; i < 10; ++i)
        writer.write(beat(monitor, i));

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(writer.stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(300)), 10u);
    EXPECT_LT(elapsed.elapsed(), 600);
    EXPECT_EQ(count_lines(log, "10 heartbeats were not written before stopping: the inventory is locked by another "
                               "program"),
              1u);
    writer.write(beat(monitor, 11)); // after the stop: ignored
    EXPECT_EQ(writer.queued(), 0u);
}

} // namespace
} // namespace orvane
