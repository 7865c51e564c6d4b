#include "app/modules/sentrova/monitor_scheduler.h"

#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"

#include <SQLiteCpp/Database.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace orvane {
namespace {

constexpr qint64 START_MS = 1'800'000'000'000;

class FakeClock final : public MonitorClock {
public:
    qint64 now_ms() const override { return now.load(); }
    std::atomic<qint64> now{START_MS};
};

// Answers from a queue per monitor (up when empty). A check can be held until released, or made to throw, or to
// hang without looking at its stop flag.
class FakeChecker final : public MonitorChecker {
public:
    enum class Mode { answer, hold, hang, crash };

    int capacity(MonitorKind kind) const override { return kind == MonitorKind::host ? host_capacity : 64; }
    int host_capacity = 64;

    CheckOutcome check(const Monitor& monitor, const std::atomic<bool>& running) override
    {
        std::unique_lock lock(mutex_);
        ++started_[monitor.id];
        ++running_[monitor.id];
        max_per_monitor_ = std::max(max_per_monitor_, running_[monitor.id]);
        ++running_total_;
        max_total_ = std::max(max_total_, running_total_);
        const Mode mode = modes_.count(monitor.id) ? modes_[monitor.id] : Mode::answer;
        CheckOutcome outcome;
        outcome.state = HeartbeatState::up;
        outcome.latency_ms = 1.0;
        if (!answers_[monitor.id].empty()) {
            outcome = answers_[monitor.id].front();
            answers_[monitor.id].pop_front();
        }
        if (mode == Mode::hold)
            changed_.wait(lock, [&] { return released_ || !running.load(); });
        if (mode == Mode::hang)
            changed_.wait(lock, [&] { return released_; });
        if (mode == Mode::hold && !running.load())
            ++saw_stop_[monitor.id];
        --running_[monitor.id];
        --running_total_;
        if (mode == Mode::crash)
            throw std::runtime_error("boom");
        return outcome;
    }

    void set_mode(qint64 id, Mode mode)
    {
        std::lock_guard lock(mutex_);
        modes_[id] = mode;
    }
    void queue(qint64 id, CheckOutcome outcome)
    {
        std::lock_guard lock(mutex_);
        answers_[id].push_back(std::move(outcome));
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // The stop flags are atomics the checks poll in real checkers; here a wake-up makes them look.
    void poke() { changed_.notify_all(); }

    int started(qint64 id)
    {
        std::lock_guard lock(mutex_);
        return started_[id];
    }
    int running_total()
    {
        std::lock_guard lock(mutex_);
        return running_total_;
    }
    int max_total()
    {
        std::lock_guard lock(mutex_);
        return max_total_;
    }
    int max_per_monitor()
    {
        std::lock_guard lock(mutex_);
        return max_per_monitor_;
    }
    int saw_stop(qint64 id)
    {
        std::lock_guard lock(mutex_);
        return saw_stop_[id];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::map<qint64, Mode> modes_;
    std::map<qint64, std::deque<CheckOutcome>> answers_;
    std::map<qint64, int> started_, running_, saw_stop_;
    int running_total_ = 0, max_total_ = 0, max_per_monitor_ = 0;
};

bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

Monitor monitor_with(qint64 id, int interval_s = 60, int retries = 0)
{
    Monitor monitor;
    monitor.id = id;
    monitor.name = QStringLiteral("m%1").arg(id);
    monitor.target = QStringLiteral("127.0.0.1");
    monitor.interval_s = interval_s;
    monitor.retries = retries;
    return monitor;
}

CheckOutcome outcome(HeartbeatState state, std::optional<int> cert_days_left = {})
{
    CheckOutcome result;
    result.state = state;
    result.message = QStringLiteral("checked");
    result.cert_days_left = cert_days_left;
    return result;
}

class MonitorSchedulerTest : public ::testing::Test {
protected:
    std::vector<Heartbeat> beats() const
    {
        std::vector<Heartbeat> result;
        for (const QList<QVariant>& call : heartbeats_)
            result.push_back(call.at(0).value<Heartbeat>());
        return result;
    }

    // Runs the monitor's next slot and waits for its heartbeat.
    Heartbeat run_slot(qint64 id)
    {
        const qsizetype before = heartbeats_.size();
        clock_->now = *scheduler_.due_at(id);
        scheduler_.tick();
        EXPECT_TRUE(wait_for([&] { return heartbeats_.size() > before; }));
        return heartbeats_.isEmpty() ? Heartbeat{} : heartbeats_.last().at(0).value<Heartbeat>();
    }

    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    std::shared_ptr<FakeChecker> checker_ = std::make_shared<FakeChecker>();
    MonitorScheduler scheduler_{checker_, clock_};
    QSignalSpy heartbeats_{&scheduler_, &MonitorScheduler::heartbeat_recorded};
    QSignalSpy states_{&scheduler_, &MonitorScheduler::state_changed};
    QSignalSpy certificates_{&scheduler_, &MonitorScheduler::certificate_threshold_crossed};
};

TEST(MonitorSchedulerSlots, SlotsFollowTheIntervalAndSpreadMonitorsOfOneInterval)
{
    std::set<qint64> seconds;
    for (qint64 id = 1; id <= 30; ++id) {
        const Monitor monitor = monitor_with(id);
        const qint64 offset = MonitorScheduler::slot_offset_ms(monitor);
        EXPECT_GE(offset, 0);
        EXPECT_LT(offset, 60'000);
        seconds.insert(offset / 1000);
        for (qint64 from : {START_MS, START_MS + 1, START_MS + 59'999}) {
            const qint64 slot = MonitorScheduler::next_slot(monitor, from);
            EXPECT_GE(slot, from);
            EXPECT_LT(slot - from, 60'000);
            EXPECT_EQ((slot - offset) % 60'000, 0);
            EXPECT_EQ(MonitorScheduler::next_slot(monitor, slot), slot);
        }
    }
    EXPECT_EQ(seconds.size(), 30u) << "thirty monitors of one minute each fire in a second of their own";
}

TEST_F(MonitorSchedulerTest, AMonitorIsCheckedOnItsSlotsOnly)
{
    scheduler_.upsert_monitor(monitor_with(7, 10));
    const qint64 due = *scheduler_.due_at(7);
    EXPECT_GE(due, START_MS);
    EXPECT_LT(due, START_MS + 10'000);

    clock_->now = due - 1;
    scheduler_.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(checker_->started(7), 0);

    const Heartbeat first = run_slot(7);
    EXPECT_EQ(first.monitor_id, 7);
    EXPECT_EQ(first.checked_at_ms, due);
    EXPECT_EQ(first.state, HeartbeatState::up);
    EXPECT_EQ(*scheduler_.due_at(7), due + 10'000);
    // A late tick runs the missed slot once and moves on to the next slot after it.
    clock_->now = due + 25'000;
    scheduler_.tick();
    ASSERT_TRUE(wait_for([&] { return heartbeats_.size() == 2; }));
    EXPECT_EQ(*scheduler_.due_at(7), due + 30'000);
    EXPECT_EQ(checker_->started(7), 2);
}

TEST_F(MonitorSchedulerTest, AHeldCheckNeverDelaysAnotherMonitorsSlot)
{
    // One monitor's check hangs on for slot after slot; the other's slots fall in between and start on time.
    scheduler_.upsert_monitor(monitor_with(1, 10));
    scheduler_.upsert_monitor(monitor_with(2, 10));
    checker_->set_mode(1, FakeChecker::Mode::hold);
    ASSERT_LT(*scheduler_.due_at(2), *scheduler_.due_at(1));
    run_slot(2);
    clock_->now = *scheduler_.due_at(1);
    scheduler_.tick();
    ASSERT_TRUE(wait_for([&] { return checker_->running_total() == 1; }));
    for (int i = 0; i < 3; ++i) {
        const Heartbeat beat = run_slot(2);
        EXPECT_EQ(beat.monitor_id, 2);
        EXPECT_EQ(beat.checked_at_ms, clock_->now.load()) << "started at its slot";
    }
    EXPECT_EQ(checker_->started(1), 1) << "the held monitor's own slots are skipped, never run twice at once";
    EXPECT_EQ(checker_->max_per_monitor(), 1);
    EXPECT_EQ(scheduler_.behind_s(), 0);
    checker_->release();
}

TEST_F(MonitorSchedulerTest, ChecksBeyondTheCapacityWaitAndTheirLatenessIsReported)
{
    test::LogCapture log;
    checker_->host_capacity = 4;
    MonitorScheduler scheduler{checker_, clock_};
    QSignalSpy lateness(&scheduler, &MonitorScheduler::lateness_measured);
    QSignalSpy heartbeats(&scheduler, &MonitorScheduler::heartbeat_recorded);
    // Six monitors whose 10 s slots fall within 100 ms of each other, four of which may run at once.
    std::vector<std::pair<qint64, qint64>> dues;
    for (qint64 id : {12, 101, 156, 245, 334, 389}) {
        scheduler.upsert_monitor(monitor_with(id, 10));
        checker_->set_mode(id, FakeChecker::Mode::hold);
        dues.emplace_back(*scheduler.due_at(id), id);
    }
    std::sort(dues.begin(), dues.end());
    ASSERT_LT(dues.back().first - dues.front().first, 1'000);
    clock_->now = dues.back().first;
    scheduler.tick();
    ASSERT_TRUE(wait_for([&] { return checker_->running_total() == 4; }));
    EXPECT_EQ(scheduler.running_count(), 4);
    for (std::size_t i = 0; i < dues.size(); ++i)
        EXPECT_EQ(checker_->started(dues[i].second), i < 4 ? 1 : 0) << "the longest waiting go first";
    EXPECT_EQ(scheduler.behind_s(), 0);

    // Three seconds on, two still wait: the checks are behind schedule, said in the log and by the signal.
    const qint64 later = dues.back().first + 3'000;
    clock_->now = later;
    scheduler.tick();
    ASSERT_GE(lateness.size(), 2);
    EXPECT_EQ(lateness.last().at(0).toLongLong(), later - dues[4].first);
    EXPECT_EQ(lateness.last().at(1).toInt(), 3);
    EXPECT_EQ(scheduler.behind_s(), 3);
    const auto count_lines = [&](const std::string& text) {
        const std::vector<std::string> lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count_lines("Monitoring cannot keep up: checks are behind schedule by 3 s (2 checks waiting for room)"), 1);

    // The end of a check makes room for those that waited: they start at once.
    checker_->release();
    ASSERT_TRUE(wait_for([&] { return heartbeats.size() == 6; }));
    EXPECT_EQ(checker_->max_total(), 4);
    std::map<qint64, qint64> checked_at;
    for (const QList<QVariant>& call : heartbeats)
        checked_at[call.at(0).value<Heartbeat>().monitor_id] = call.at(0).value<Heartbeat>().checked_at_ms;
    EXPECT_EQ(checked_at[dues[4].second], later);
    EXPECT_EQ(checked_at[dues[5].second], later);

    // Those two started late too; ten more seconds on time: back on schedule, said once, and the lateness was
    // logged once in all.
    for (int s = 1; s <= MonitorScheduler::LATENESS_WINDOW_S + 1; ++s) {
        clock_->now = later + s * 1'000;
        scheduler.tick();
        ASSERT_TRUE(wait_for([&] { return scheduler.running_count() == 0; }));
    }
    EXPECT_EQ(scheduler.behind_s(), 0);
    EXPECT_EQ(lateness.last().at(1).toInt(), 0);
    EXPECT_EQ(count_lines("Monitoring is back on schedule."), 1);
    EXPECT_EQ(count_lines("checks are behind schedule"), 1);
    scheduler.stop();
}

TEST_F(MonitorSchedulerTest, AClockSetForwardIsNoLateness)
{
    // The wall clock jumps an hour while the steady clock moves a second: a set clock or a machine that slept.
    struct JumpingClock final : MonitorClock {
        qint64 now_ms() const override { return wall.load(); }
        qint64 steady_ms() const override { return steady.load(); }
        std::atomic<qint64> wall{START_MS};
        std::atomic<qint64> steady{0};
    };
    auto clock = std::make_shared<JumpingClock>();
    MonitorScheduler scheduler{checker_, clock};
    QSignalSpy heartbeats(&scheduler, &MonitorScheduler::heartbeat_recorded);
    scheduler.upsert_monitor(monitor_with(3, 10));
    scheduler.tick();
    const qint64 due = *scheduler.due_at(3);
    clock->wall = due + 3'601'234;
    clock->steady = 1'000;
    scheduler.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(heartbeats.size(), 0) << "the missed slots are not run late";
    EXPECT_EQ(*scheduler.due_at(3), MonitorScheduler::next_slot(monitor_with(3, 10), due + 3'601'234));
    EXPECT_EQ(scheduler.behind_s(), 0);
    scheduler.stop();
}

TEST_F(MonitorSchedulerTest, PausingEditingAndDeletingStopARunningCheckAtOnce)
{
    for (qint64 id : {1, 2, 3}) {
        scheduler_.upsert_monitor(monitor_with(id, 60));
        checker_->set_mode(id, FakeChecker::Mode::hold);
    }
    clock_->now = START_MS + 60'000;
    scheduler_.tick();
    ASSERT_TRUE(wait_for([&] { return checker_->running_total() == 3; }));

    scheduler_.set_paused(1, true);
    Monitor edited = monitor_with(2, 600);
    scheduler_.upsert_monitor(edited);
    scheduler_.remove_monitor(3);
    checker_->poke();
    ASSERT_TRUE(wait_for([&] { return scheduler_.running_count() == 0; }));
    for (qint64 id : {1, 2, 3})
        EXPECT_EQ(checker_->saw_stop(id), 1) << id;
    EXPECT_EQ(heartbeats_.size(), 0) << "the stopped checks' results are dropped";

    EXPECT_FALSE(scheduler_.due_at(1));
    EXPECT_FALSE(scheduler_.due_at(3));
    EXPECT_EQ(*scheduler_.due_at(2), MonitorScheduler::next_slot(edited, START_MS + 60'000));
    clock_->now = START_MS + 10 * 60'000;
    checker_->set_mode(2, FakeChecker::Mode::answer);
    scheduler_.tick();
    ASSERT_TRUE(wait_for([&] { return heartbeats_.size() == 1; }));
    EXPECT_EQ(beats().at(0).monitor_id, 2);
    EXPECT_EQ(checker_->started(1), 1);
    EXPECT_EQ(checker_->started(3), 1);

    checker_->set_mode(1, FakeChecker::Mode::answer);
    scheduler_.set_paused(1, false);
    EXPECT_EQ(*scheduler_.due_at(1), MonitorScheduler::next_slot(monitor_with(1), START_MS + 10 * 60'000));
    run_slot(1);
    EXPECT_EQ(beats().back().monitor_id, 1);
}

TEST_F(MonitorSchedulerTest, FailuresWithinTheRetriesAreWarningsThenDown)
{
    scheduler_.upsert_monitor(monitor_with(5, 10, 2));
    for (HeartbeatState state : {HeartbeatState::up, HeartbeatState::down, HeartbeatState::down, HeartbeatState::down,
             HeartbeatState::down, HeartbeatState::up})
        checker_->queue(5, outcome(state));
    std::vector<HeartbeatState> seen;
    std::vector<QString> messages;
    for (int i = 0; i < 6; ++i) {
        const Heartbeat beat = run_slot(5);
        seen.push_back(beat.state);
        messages.push_back(beat.message);
    }
    EXPECT_EQ(seen,
        (std::vector<HeartbeatState>{HeartbeatState::up, HeartbeatState::warning, HeartbeatState::warning,
            HeartbeatState::down, HeartbeatState::down, HeartbeatState::up}));
    EXPECT_EQ(messages[1], QStringLiteral("Retrying (1 of 2): checked"));
    EXPECT_EQ(messages[2], QStringLiteral("Retrying (2 of 2): checked"));
    EXPECT_EQ(messages[3], QStringLiteral("checked"));

    // Each change carries its heartbeat and the state it left.
    std::vector<std::pair<std::optional<HeartbeatState>, HeartbeatState>> changes;
    for (const QList<QVariant>& call : states_)
        changes.emplace_back(call.at(1).value<std::optional<HeartbeatState>>(), call.at(0).value<Heartbeat>().state);
    using Change = std::pair<std::optional<HeartbeatState>, HeartbeatState>;
    EXPECT_EQ(changes,
        (std::vector<Change>{{std::nullopt, HeartbeatState::up}, {HeartbeatState::up, HeartbeatState::warning},
            {HeartbeatState::warning, HeartbeatState::down}, {HeartbeatState::down, HeartbeatState::up}}));
}

TEST_F(MonitorSchedulerTest, EachCertificateThresholdIsSignalledOnceWhenCrossed)
{
    Monitor web = monitor_with(9, 10);
    web.kind = MonitorKind::web;
    web.target = QStringLiteral("https://127.0.0.1/");
    scheduler_.upsert_monitor(web);
    // Days left, check by check: a renewal at 40 starts over.
    const std::vector<int> days = {30, 22, 21, 20, 14, 3, 2, 40, 10};
    for (int d : days)
        checker_->queue(9, outcome(HeartbeatState::up, d));
    for (std::size_t i = 0; i < days.size(); ++i)
        EXPECT_EQ(run_slot(9).cert_days_left, days[i]);

    std::vector<std::pair<int, int>> crossed;
    for (const QList<QVariant>& call : certificates_)
        crossed.emplace_back(call.at(1).toInt(), call.at(2).toInt());
    EXPECT_EQ(crossed, (std::vector<std::pair<int, int>>{{21, 21}, {14, 14}, {3, 7}, {10, 14}}));
}

TEST_F(MonitorSchedulerTest, ACrashingOrHangingCheckIsDownWithItsReasonAndTheOthersGoOn)
{
    scheduler_.upsert_monitor(monitor_with(1, 10));
    scheduler_.upsert_monitor(monitor_with(2, 10));
    scheduler_.upsert_monitor(monitor_with(3, 10));
    checker_->set_mode(1, FakeChecker::Mode::crash);
    checker_->set_mode(2, FakeChecker::Mode::hang);
    clock_->now = START_MS + 10'000;
    scheduler_.tick();
    ASSERT_TRUE(wait_for([&] { return heartbeats_.size() == 2; }));
    std::map<qint64, Heartbeat> by_monitor;
    for (const Heartbeat& beat : beats())
        by_monitor[beat.monitor_id] = beat;
    EXPECT_EQ(by_monitor[1].state, HeartbeatState::down);
    EXPECT_EQ(by_monitor[1].message, QStringLiteral("Check failed: boom"));
    EXPECT_EQ(by_monitor[3].state, HeartbeatState::up);

    const qint64 started = START_MS + 10'000;
    clock_->now = started + MonitorScheduler::CHECK_TIMEOUT_MS;
    scheduler_.tick();
    ASSERT_TRUE(wait_for([&] { return heartbeats_.size() >= 3; }));
    const Heartbeat hung = beats().at(2);
    EXPECT_EQ(hung.monitor_id, 2);
    EXPECT_EQ(hung.state, HeartbeatState::down);
    EXPECT_EQ(hung.checked_at_ms, std::min(started, hung.checked_at_ms));
    EXPECT_EQ(hung.message, QStringLiteral("Check did not finish within 30 s"));
    // The others have gone on meanwhile; the hung check's own late answer is dropped.
    EXPECT_TRUE(wait_for([&] { return checker_->started(3) >= 2; }));
    checker_->release();
    ASSERT_TRUE(wait_for([&] { return scheduler_.running_count() == 0; }));
    QCoreApplication::processEvents();
    int from_hung = 0;
    for (const Heartbeat& beat : beats())
        from_hung += beat.monitor_id == 2 ? 1 : 0;
    EXPECT_EQ(from_hung, 1);
}

TEST(MonitorSchedulerStore, HeartbeatsAreStoredAndAMonitorDeletedElsewhereIsDropped)
{
    test::TempInventory inventory;
    MonitorStore store;
    Monitor monitor = monitor_with(0, 10);
    monitor.id = store.add_monitor(monitor);
    Monitor other = monitor_with(0, 10);
    other.id = store.add_monitor(other);

    auto clock = std::make_shared<FakeClock>();
    auto checker = std::make_shared<FakeChecker>();
    MonitorScheduler scheduler(checker, clock, engine());
    QSignalSpy heartbeats(&scheduler, &MonitorScheduler::heartbeat_recorded);
    scheduler.start();
    ASSERT_TRUE(scheduler.due_at(monitor.id));
    clock->now = START_MS + 10'000;
    scheduler.tick();
    ASSERT_TRUE(wait_for([&] { return heartbeats.size() == 2; }));
    // The writer stores them on its own thread, a moment later.
    ASSERT_TRUE(wait_for([&] { return store.recent_heartbeats(monitor.id, 10).size() == 1; }));

    // The command line deletes one monitor while the window's scheduler checks it: its heartbeat is not stored,
    // and the writer's finding takes it off the schedule.
    checker->set_mode(other.id, FakeChecker::Mode::hold);
    clock->now = START_MS + 20'000;
    scheduler.tick();
    ASSERT_TRUE(wait_for([&] { return checker->started(other.id) == 2; }));
    store.remove_monitor(other.id);
    checker->release();
    ASSERT_TRUE(wait_for([&] { return !scheduler.due_at(other.id).has_value(); }));
    EXPECT_TRUE(scheduler.due_at(monitor.id));
    ASSERT_TRUE(wait_for([&] { return store.recent_heartbeats(monitor.id, 10).size() == 2; }));
    EXPECT_EQ(inventory.select("SELECT monitor_id, COUNT(*) FROM heartbeats GROUP BY monitor_id"),
        std::vector<std::string>{std::to_string(monitor.id) + "|2"});
    scheduler.stop();
}

TEST(MonitorSchedulerStore, CarriesOnFromTheLastHeartbeatAndFollowsChangesMadeElsewhere)
{
    test::TempInventory inventory;
    MonitorStore store;
    Monitor down = monitor_with(0, 10, 1);
    down.id = store.add_monitor(down);
    Heartbeat last;
    last.monitor_id = down.id;
    last.checked_at_ms = START_MS - 10'000;
    last.state = HeartbeatState::down;
    last.message = QStringLiteral("refused");
    store.add_heartbeat(last);

    auto clock = std::make_shared<FakeClock>();
    auto checker = std::make_shared<FakeChecker>();
    checker->queue(down.id, outcome(HeartbeatState::down));
    MonitorScheduler scheduler(checker, clock, engine());
    QSignalSpy heartbeats(&scheduler, &MonitorScheduler::heartbeat_recorded);
    QSignalSpy states(&scheduler, &MonitorScheduler::state_changed);
    scheduler.start();

    // Down before the restart: another failure is down at once, and no change is announced.
    clock->now = *scheduler.due_at(down.id);
    scheduler.tick();
    ASSERT_TRUE(wait_for([&] { return heartbeats.size() == 1; }));
    EXPECT_EQ(heartbeats.last().at(0).value<Heartbeat>().state, HeartbeatState::down);
    EXPECT_EQ(heartbeats.last().at(0).value<Heartbeat>().message, QStringLiteral("checked"));
    EXPECT_EQ(states.size(), 0);

    // The command line adds one monitor and pauses the other; later it removes the new one.
    Monitor added = monitor_with(0, 10);
    added.id = store.add_monitor(added);
    store.set_paused(down.id, true);
    clock->now += MonitorScheduler::RELOAD_EVERY_MS;
    scheduler.tick();
    EXPECT_TRUE(scheduler.due_at(added.id));
    EXPECT_FALSE(scheduler.due_at(down.id));
    store.remove_monitor(added.id);
    clock->now += MonitorScheduler::RELOAD_EVERY_MS;
    scheduler.tick();
    EXPECT_FALSE(scheduler.due_at(added.id));
    scheduler.stop();
}

TEST(MonitorSchedulerThread, StoppingOnItsOwnThreadEndsEveryCheckWithinASecond)
{
    auto clock = std::make_shared<FakeClock>();
    auto checker = std::make_shared<FakeChecker>();
    QThread thread;
    auto* scheduler = new MonitorScheduler(checker, clock);
    scheduler->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, scheduler, &QObject::deleteLater);
    thread.start();
    for (qint64 id = 1; id <= 5; ++id) {
        checker->set_mode(id, FakeChecker::Mode::hold);
        QMetaObject::invokeMethod(
            scheduler, [scheduler, id] { scheduler->upsert_monitor(monitor_with(id, 10)); },
            Qt::BlockingQueuedConnection);
    }
    clock->now = START_MS + 10'000;
    QMetaObject::invokeMethod(scheduler, &MonitorScheduler::start);
    ASSERT_TRUE(wait_for([&] { return checker->running_total() == 5; }));

    QElapsedTimer elapsed;
    elapsed.start();
    QMetaObject::invokeMethod(scheduler, &MonitorScheduler::stop);
    // The fake's holds wake on a poke, as the real checks look at their flags every 50 ms.
    ASSERT_TRUE(wait_for([&] {
        checker->poke();
        return checker->running_total() == 0;
    }));
    EXPECT_LT(elapsed.elapsed(), 1000);
    thread.quit();
    thread.wait();
}

TEST(MonitorRunner, SignalsOnTheCallersThreadAndStopsWithinASecondWhenDestroyed)
{
    test::TempInventory inventory;
    MonitorStore store;
    Monitor monitor = monitor_with(0, 10);
    monitor.id = store.add_monitor(monitor);
    auto clock = std::make_shared<FakeClock>();
    clock->now = MonitorScheduler::next_slot(monitor, START_MS);
    auto checker = std::make_shared<FakeChecker>();

    auto runner = std::make_unique<MonitorRunner>(engine(), checker, clock);
    std::vector<Heartbeat> seen;
    QObject::connect(runner.get(), &MonitorRunner::heartbeat_recorded, [&](const Heartbeat& beat) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen.push_back(beat);
    });
    runner->start();
    ASSERT_TRUE(wait_for([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front().monitor_id, monitor.id);
    EXPECT_TRUE(wait_for([&] { return store.recent_heartbeats(monitor.id, 5).size() == 1u; }));

    checker->set_mode(monitor.id, FakeChecker::Mode::hold);
    clock->now = MonitorScheduler::next_slot(monitor, clock->now + 1);
    ASSERT_TRUE(wait_for([&] { return checker->running_total() == 1; }));
    QElapsedTimer elapsed;
    elapsed.start();
    std::thread poker([&] {
        while (checker->running_total() > 0)
            checker->poke();
    });
    runner.reset();
    poker.join();
    EXPECT_LT(elapsed.elapsed(), 1000);
}

// Twenty times as fast as real time, so that a 10 s monitor is checked every half second.
class FastClock final : public MonitorClock {
public:
    FastClock() { timer_.start(); }
    qint64 now_ms() const override { return START_MS + timer_.elapsed() * 20; }

private:
    QElapsedTimer timer_;
};

TEST(MonitorRunner, ChecksGoOnWhileAnotherProgramHoldsTheLockAndStoppingTakesUnderASecond)
{
    test::TempInventory inventory;
    test::LogCapture log;
    MonitorStore store;
    Monitor monitor = monitor_with(0, 10);
    monitor.id = store.add_monitor(monitor);
    SQLite::Database holder(inventory.db_path().string(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");

    auto runner = std::make_unique<MonitorRunner>(engine(), std::make_shared<FakeChecker>(), std::make_shared<FastClock>());
    int recorded = 0;
    QObject::connect(runner.get(), &MonitorRunner::heartbeat_recorded, [&] { ++recorded; });
    runner->start();
    ASSERT_TRUE(wait_for([&] { return recorded >= 4; }, 15'000)) << "the checks go on while the lock is held";

    QElapsedTimer elapsed;
    elapsed.start();
    runner.reset();
    EXPECT_LT(elapsed.elapsed(), 1'000);
    bool counted = false;
    for (const std::string& line : log.lines())
        counted = counted
            || (line.find("heartbeats were not written before stopping: the inventory is locked by another program")
                    != std::string::npos
                && line.find("ERROR 0 ") == std::string::npos);
    EXPECT_TRUE(counted);
    holder.exec("ROLLBACK");
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM heartbeats"), std::vector<std::string>{"0"});
}

} // namespace
} // namespace orvane
