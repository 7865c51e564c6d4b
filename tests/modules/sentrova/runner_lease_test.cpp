#include "app/modules/sentrova/runner_lease.h"

#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/monitor_seed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr qint64 T0 = 1'800'000'000'000;
constexpr qint64 RENEW = RunnerLease::RENEW_EVERY_MS;
constexpr qint64 EXPIRY = RunnerLease::EXPIRES_AFTER_MS;

// Two programs' leases on one fresh database: the window's and a command line's.
struct TwoPrograms {
    test::TempInventory inventory;
    RunnerLease a{engine(), QStringLiteral("the window"), 11, QStringLiteral("lab")};
    RunnerLease b{engine(), QStringLiteral("orvane-cli monitor run"), 22, QStringLiteral("lab")};
};

TEST(RunnerLeaseTest, OneHolderAtATimeAndATakeOverOnlyWhenItStopsOrGoesQuiet)
{
    // Two programs on one database, each with its wall clock and its steady clock; `b` tries every RENEW.
    struct Step {
        const char* what;
        qint64 a_wall; // -1: `a` does nothing (stopped, or killed)
        qint64 b_wall;
        qint64 b_steady;
        bool b_holds;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a holder that renews keeps it",
            {{"a takes it", T0, T0, 0, false}, {"renewed", T0 + RENEW, T0 + RENEW, RENEW, false},
                {"renewed", T0 + 4 * RENEW, T0 + 4 * RENEW, 4 * RENEW, false},
                {"renewed", T0 + 8 * RENEW, T0 + 8 * RENEW, 8 * RENEW, false}}},
        {"a killed holder's lease expires after its time, not before",
            {{"a takes it, then dies", T0, T0, 0, false}, {"", -1, T0 + EXPIRY - 1, EXPIRY - 1, false},
                {"expired", -1, T0 + EXPIRY, EXPIRY, true}}},
        {"a row left from long ago is free at once", {{"a takes it, then dies", T0 - 3'600'000, T0, 0, true}}},
        {"the waiter's clock set back an hour does not keep a dead holder",
            {{"a takes it, then dies", T0, T0, 0, false}, {"clock set back", -1, T0 - 3'600'000, RENEW, false},
                {"", -1, T0 - 3'600'000 + 3 * RENEW, EXPIRY, true}}},
        {"both clocks set forward an hour end no live holder",
            {{"a takes it", T0, T0, 0, false}, {"both jump", T0 + 3'600'000, T0 + 3'600'000, RENEW, false},
                {"renewed", T0 + 3'600'000 + RENEW, T0 + 3'600'000 + 2 * RENEW, 2 * RENEW, false},
                {"renewed", T0 + 3'600'000 + 5 * RENEW, T0 + 3'600'000 + 5 * RENEW, 5 * RENEW, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoPrograms programs;
        RunnerLease& a = programs.a;
        RunnerLease& b = programs.b;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            if (step.a_wall >= 0)
                EXPECT_TRUE(a.try_hold(step.a_wall, step.a_wall - T0));
            EXPECT_EQ(b.try_hold(step.b_wall, step.b_steady), step.b_holds);
            if (!step.b_holds) {
                ASSERT_TRUE(b.other());
                EXPECT_EQ(b.other()->text(), "the window (pid 11 on lab)");
            }
        }
    }
}

TEST(RunnerLeaseTest, AReleasedLeaseIsTakenAtTheNextTryAndTheOldHolderLearnsItLostIt)
{
    TwoPrograms programs;
    RunnerLease& a = programs.a;
    RunnerLease& b = programs.b;
    ASSERT_TRUE(a.try_hold(T0, 0));
    ASSERT_FALSE(b.try_hold(T0 + 1, 1));
    a.release();
    EXPECT_FALSE(a.holding());
    EXPECT_TRUE(b.try_hold(T0 + RENEW, RENEW));
    // A holder that froze past its time (the machine slept it) finds another holder when it wakes.
    EXPECT_FALSE(a.try_hold(T0 + 2 * RENEW, 2 * RENEW));
    ASSERT_TRUE(a.other());
    EXPECT_EQ(a.other()->text(), "orvane-cli monitor run (pid 22 on lab)");
}

TEST(RunnerLeaseTest, ALockHeldByAThirdProgramNeitherStopsTheHolderNorLetsTheWaiterIn)
{
    TwoPrograms programs;
    RunnerLease& a = programs.a;
    RunnerLease& b = programs.b;
    ASSERT_TRUE(a.try_hold(T0, 0));
    EXPECT_FALSE(b.try_hold(T0, 0));
    SQLite::Database third(programs.inventory.db_path().string(), SQLite::OPEN_READWRITE);
    third.exec("BEGIN IMMEDIATE");
    EXPECT_TRUE(a.try_hold(T0 + RENEW, RENEW));
    EXPECT_FALSE(b.try_hold(T0 + RENEW, RENEW));
    third.exec("ROLLBACK");
}

Monitor stored_monitor()
{
    Monitor monitor;
    monitor.name = QStringLiteral("loopback");
    monitor.kind = MonitorKind::host;
    monitor.target = QStringLiteral("127.0.0.1");
    monitor.interval_s = Monitor::MIN_INTERVAL_S;
    monitor.id = MonitorStore().add_monitor(monitor);
    return monitor;
}

TEST(RunnerLeaseTest, OfTwoRunnersOnOneDatabaseOnlyTheHolderChecksAndTheOtherTakesOverWhenItStops)
{
    test::TempInventory inventory;
    const Monitor monitor = stored_monitor();
    auto clock = std::make_shared<test::ManualClock>(MonitorScheduler::next_slot(monitor, T0));
    auto first_checker = std::make_shared<test::ScriptedChecker>();
    auto second_checker = std::make_shared<test::ScriptedChecker>();
    auto first = std::make_unique<MonitorRunner>(engine(), first_checker, clock);
    MonitorRunner second(engine(), second_checker, clock);
    second.set_holder_name(QStringLiteral("orvane-cli monitor run"));
    QSignalSpy told(&second, &MonitorRunner::lease_changed);

    first->start();
    second.start();
    EXPECT_TRUE(first->checking());
    EXPECT_FALSE(second.checking());
    EXPECT_TRUE(second.running());
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told[0][0].toBool());
    EXPECT_TRUE(told[0][1].toString().startsWith(QStringLiteral("the window (pid ")));

    // Slot after slot, only the holder checks; the other looks at the lease without taking over.
    for (int slot = 1; slot <= 3; ++slot) {
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(first_checker->checked().size()), slot, 5000);
        first->keep_lease(); // its timer's turn
        second.keep_lease();
        clock->advance(monitor.interval_s * 1000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(first_checker->checked().size()), 4, 5000);
    EXPECT_FALSE(second.checking());
    EXPECT_TRUE(second_checker->checked().empty());

    // The holder stops: at its next try the other takes over, at the same moment, and checks the next slot rather
    // than the one just checked.
    first.reset();
    second.keep_lease();
    EXPECT_TRUE(second.checking());
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1][0].toBool());
    clock->advance(monitor.interval_s * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(second_checker->checked().size()), 1, 5000);
    second.stop();
    EXPECT_EQ(second_checker->checked().size(), 1u);
    const std::vector<Heartbeat> beats = MonitorStore().recent_heartbeats(monitor.id, 10);
    EXPECT_EQ(beats.size(), 5u);
    std::set<qint64> slots;
    for (const Heartbeat& beat : beats)
        EXPECT_TRUE(slots.insert(beat.checked_at_ms).second) << "slot " << beat.checked_at_ms << " checked twice";
}

} // namespace
} // namespace orvane
