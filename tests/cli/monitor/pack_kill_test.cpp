// orvane-cli monitor run killed with -9 while it packs old heartbeats into hourly blocks: every kill leaves an
// intact file in which each heartbeat is still there exactly once, raw or packed.

#include "app/core/paths.h"
#include "app/modules/sentrova/monitor_store.h"
#include "bench/history_fill.h"
#include "tests/cli/cli_process.h"
#include "tests/support/inventory_fixture.h"

#include <QDateTime>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace orvane::cli {
namespace {

constexpr int PACKING_MONITORS = 20;
constexpr int PACKING_DAYS = 2; // 960 monitor-hours: many packing steps, each its own transaction
constexpr int KILLS = 5;

qint64 block_count(const std::filesystem::path& db_path)
{
    SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(5000); // the run recovers the write-ahead log of the killed one under a short lock
    return db.execAndGet("SELECT COUNT(*) FROM heartbeat_blocks").getInt64();
}

// Waits until the run has written blocks beyond `known` (it is packing now); false when none came in time.
bool packing_moved_on(const std::filesystem::path& db_path, qint64 known)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (block_count(db_path) > known)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(MonitorRunPackingTest, KillNineWhilePackingLeavesEveryHeartbeatOnceAndTheFileIntact)
{
    test::TempInventory inventory;
    bench::fill_history(inventory.db_path(), PACKING_MONITORS, PACKING_DAYS, QDateTime::currentMSecsSinceEpoch());
    inventory.exec("UPDATE monitors SET paused = 1"); // only packing writes
    const auto expected = [] {
        MonitorStore store;
        return bench::heartbeat_checksum(store);
    }();
    ASSERT_EQ(expected.first, qint64{PACKING_MONITORS} * PACKING_DAYS * 1440);

    std::mt19937 random(20261216);
    qint64 blocks = 0;
    for (int kill = 1; kill <= KILLS; ++kill) {
        test::CliProcess cli(paths::get_app_data_dir(), {"monitor", "run"});
        ASSERT_TRUE(packing_moved_on(inventory.db_path(), blocks)) << "kill " << kill << ": " << cli.error_text();
        // Somewhere inside the next steps, not always at a step's end.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 150)(random)));
        cli.send_signal(SIGKILL);
        ASSERT_TRUE(cli.wait_finished(5000));

        EXPECT_EQ(inventory.select("PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << "kill " << kill;
        // The next run would wait for the killed one's lease to expire before it packs; that takeover has its own
        // test, so the lease goes at once here.
        inventory.exec("DELETE FROM runner_lease");
        MonitorStore store;
        EXPECT_EQ(bench::heartbeat_checksum(store), expected) << "kill " << kill;
        blocks = block_count(inventory.db_path());
    }
    // Each kill came after new blocks were written, so the kills fell among the packing steps.
    EXPECT_GE(blocks, KILLS);
}

} // namespace
} // namespace orvane::cli
