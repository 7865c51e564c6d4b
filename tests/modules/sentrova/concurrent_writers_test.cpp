#include "app/modules/sentrova/monitor_store.h"

#include "tests/support/inventory_fixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// The window and the command line each write through a connection of their own; here each is a thread.
TEST(SentrovaConcurrentWriters, TwoWritersLoseNoHeartbeatAndNeverSeeALockedDatabase)
{
    test::TempInventory inventory;
    Monitor monitor;
    monitor.name = QStringLiteral("loopback");
    monitor.target = QStringLiteral("127.0.0.1");
    const qint64 first = MonitorStore().add_monitor(monitor);
    const qint64 second = MonitorStore().add_monitor(monitor);

    constexpr int BEATS = 400;
    std::atomic<bool> go{false};
    std::vector<std::string> failures(3);
    const auto writer = [&](int slot, qint64 monitor_id) {
        try {
            MonitorStore store;
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < BEATS; ++i) {
                Heartbeat beat;
                beat.monitor_id = monitor_id;
                beat.checked_at_ms = 1'000'000 + i;
                beat.state = HeartbeatState::up;
                beat.latency_ms = i;
                if (!store.add_heartbeat(beat))
                    throw std::runtime_error("heartbeat refused");
                if (i % 50 == 0)
                    store.uptime(monitor_id, 2'000'000);
            }
        } catch (const std::exception& e) {
            failures[slot] = e.what();
        }
    };
    // A third program holds the write lock for a while in the middle, as a long save of scan results would.
    const auto long_writer = [&] {
        try {
            SQLite::Database db(inventory.db_path().string(), SQLite::OPEN_READWRITE, BUSY_TIMEOUT_MS);
            while (!go.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            db.exec("UPDATE monitors SET name = 'renamed'");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            transaction.commit();
        } catch (const std::exception& e) {
            failures[2] = e.what();
        }
    };
    std::thread a(writer, 0, first);
    std::thread b(writer, 1, second);
    std::thread c(long_writer);
    go = true;
    a.join();
    b.join();
    c.join();

    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");
    EXPECT_EQ(inventory.select("SELECT monitor_id, COUNT(DISTINCT checked_at) FROM heartbeats GROUP BY monitor_id"),
        (std::vector<std::string>{std::to_string(first) + "|" + std::to_string(BEATS),
            std::to_string(second) + "|" + std::to_string(BEATS)}));
    EXPECT_EQ(inventory.select("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

} // namespace
} // namespace orvane
