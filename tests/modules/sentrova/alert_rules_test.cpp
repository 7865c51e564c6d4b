#include "app/modules/sentrova/alert_rules.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvane {
namespace {

using S = HeartbeatState;
constexpr qint64 MINUTE = 60'000;
// Monday 2026-03-02 00:00 UTC.
const qint64 MONDAY = QDateTime(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

Monitor named(qint64 id, const char* name, std::optional<qint64> parent = std::nullopt)
{
    Monitor monitor;
    monitor.id = id;
    monitor.name = QString::fromLatin1(name);
    monitor.target = QStringLiteral("10.0.0.%1").arg(id);
    monitor.parent_id = parent;
    return monitor;
}

// Feeds heartbeats as the scheduler reports them (a change carries the previous state) and gathers the titles of
// what the rules let through.
class Rules {
public:
    explicit Rules(std::vector<Monitor> monitors, std::vector<MaintenanceWindow> windows = {})
        : rules_(settings())
    {
        rules_.set_monitors(monitors);
        rules_.set_windows(std::move(windows));
    }

    static AlertRules::Settings settings()
    {
        AlertRules::Settings settings;
        settings.zone = QTimeZone::utc();
        return settings;
    }

    // One check of a monitor at `at` (the clock reads the same).
    void beat(qint64 id, S state, qint64 at)
    {
        Heartbeat heartbeat;
        heartbeat.monitor_id = id;
        heartbeat.checked_at_ms = at;
        heartbeat.state = state;
        const auto known = states_.find(id);
        const std::optional<S> previous = known == states_.end() ? std::nullopt : std::optional<S>(known->second);
        states_[id] = state;
        take(rules_.on_heartbeat(heartbeat, previous, previous != state, at));
    }
    void tick(qint64 at) { take(rules_.tick(at)); }

    // The titles since the last call.
    std::vector<std::string> titles()
    {
        std::vector<std::string> result;
        result.swap(titles_);
        return result;
    }

    AlertRules& rules() { return rules_; }

private:
    void take(const std::vector<RaisedAlert>& alerts)
    {
        for (const RaisedAlert& raised : alerts)
            titles_.push_back(raised.alert.title.toStdString());
    }

    AlertRules rules_;
    std::map<qint64, S> states_;
    std::vector<std::string> titles_;
};

using Titles = std::vector<std::string>;

TEST(AlertRulesTest, AFlappingMonitorAlertsOnceThenWithTheStateItSettlesIn)
{
    struct Case {
        const char* name;
        std::vector<S> states; // one check a minute from MONDAY, after a first "up"
        qint64 step_ms;
        Titles during;
        qint64 quiet_ms; // then nothing changes for this long (ticks each minute)
        Titles after;
    };
    const std::string down = "nas is down", up = "nas is up again", flapping = "nas is flapping";
    const Case cases[] = {
        {"five changes in the window are five alerts", {S::down, S::up, S::down, S::up, S::down}, MINUTE,
            {down, up, down, up, down}, 20 * MINUTE, {}},
        {"the sixth is one flapping alert, the rest silent until settled",
            {S::down, S::up, S::down, S::up, S::down, S::up, S::down, S::up}, MINUTE,
            {down, up, down, up, down, flapping}, 10 * MINUTE, {"nas settled: up"}},
        {"settled down is told as down", {S::down, S::up, S::down, S::up, S::down, S::up, S::down}, MINUTE,
            {down, up, down, up, down, flapping}, 10 * MINUTE, {"nas settled: down"}},
        {"warnings between are no changes", {S::warning, S::up, S::warning, S::up, S::warning, S::up, S::warning},
            MINUTE, {}, 10 * MINUTE, {}},
        {"the same changes spread over more than the window never flap",
            {S::down, S::up, S::down, S::up, S::down, S::up, S::down, S::up}, 3 * MINUTE,
            {down, up, down, up, down, up, down, up}, 10 * MINUTE, {}},
        {"not settled before the quiet time", {S::down, S::up, S::down, S::up, S::down, S::up}, MINUTE,
            {down, up, down, up, down, flapping}, 4 * MINUTE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules({named(1, "nas")});
        qint64 at = MONDAY;
        rules.beat(1, S::up, at);
        for (const S state : c.states)
            rules.beat(1, state, at += c.step_ms);
        EXPECT_EQ(rules.titles(), c.during);
        for (qint64 quiet = MINUTE; quiet <= c.quiet_ms; quiet += MINUTE)
            rules.tick(at + quiet);
        EXPECT_EQ(rules.titles(), c.after);
    }
}

TEST(AlertRulesTest, AFlapSettlesAfterTheClockIsSetBack)
{
    Rules rules({named(1, "nas")});
    qint64 at = MONDAY + 60 * MINUTE;
    rules.beat(1, S::up, at);
    for (int i = 0; i < 6; ++i)
        rules.beat(1, i % 2 == 0 ? S::down : S::up, at += MINUTE);
    ASSERT_TRUE(rules.rules().flapping(1));
    rules.titles();
    // Set back by half an hour: the quiet time counts from the first look after the jump.
    const qint64 back = at - 30 * MINUTE;
    rules.tick(back);
    rules.tick(back + 4 * MINUTE);
    EXPECT_TRUE(rules.titles().empty());
    rules.tick(back + 5 * MINUTE);
    EXPECT_EQ(rules.titles(), Titles{"nas settled: up"});
}

TEST(AlertRulesTest, AMaintenanceWindowMutesAndEndsWithoutABurst)
{
    MaintenanceWindow window; // Monday 01:00 to 02:00
    window.kind = MaintenanceWindow::Kind::once;
    window.start_ms = MONDAY + 60 * MINUTE;
    window.end_ms = MONDAY + 120 * MINUTE;
    window.monitor_ids = {1};
    struct Beat {
        qint64 minute;
        S state;
    };
    struct Case {
        const char* name;
        std::vector<Beat> beats; // after "up" at minute 0
        qint64 last_tick_minute;
        Titles expected;
    };
    const Case cases[] = {
        {"down and back within the window: nothing", {{70, S::down}, {80, S::up}}, 130, {}},
        {"down in the window and still down after it: one down when it ends", {{70, S::down}}, 130,
            {"nas is down"}},
        {"down before, back within: up again when it ends", {{30, S::down}, {70, S::up}}, 130,
            {"nas is down", "nas is up again"}},
        {"down before and still down: no second down", {{30, S::down}, {70, S::up}, {80, S::down}}, 130,
            {"nas is down"}},
        {"a change after the window alerts at once", {{70, S::down}, {80, S::up}, {125, S::down}}, 126,
            {"nas is down"}},
        {"a change before it alerts", {{59, S::down}}, 59, {"nas is down"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules({named(1, "nas"), named(2, "web")}, {window});
        rules.beat(1, S::up, MONDAY);
        std::size_t next = 0;
        for (qint64 minute = 1; minute <= c.last_tick_minute; ++minute) {
            while (next < c.beats.size() && c.beats[next].minute == minute)
                rules.beat(1, c.beats[next++].state, MONDAY + minute * MINUTE);
            rules.tick(MONDAY + minute * MINUTE);
        }
        EXPECT_EQ(rules.titles(), c.expected);
    }
}

TEST(AlertRulesTest, AWindowMutesOnlyItsMonitorsAndCertificatesToo)
{
    MaintenanceWindow window;
    window.kind = MaintenanceWindow::Kind::weekly;
    window.days = 1; // Mondays
    window.start_minute = 0;
    window.duration_minutes = 60;
    window.monitor_ids = {1};
    Rules rules({named(1, "nas"), named(2, "web")}, {window});
    rules.beat(1, S::up, MONDAY);
    rules.beat(2, S::up, MONDAY);
    rules.beat(1, S::down, MONDAY + MINUTE);
    rules.beat(2, S::down, MONDAY + MINUTE);
    EXPECT_EQ(rules.titles(), Titles{"web is down"});
    EXPECT_FALSE(rules.rules().on_certificate(1, 3, 7, MONDAY + MINUTE));
    EXPECT_TRUE(rules.rules().on_certificate(2, 3, 7, MONDAY + MINUTE));
}

TEST(AlertRulesTest, AClockJumpPastAWindowsEndEndsItOnce)
{
    MaintenanceWindow window;
    window.kind = MaintenanceWindow::Kind::once;
    window.start_ms = MONDAY;
    window.end_ms = MONDAY + 60 * MINUTE;
    Rules rules({named(1, "nas")}, {window});
    rules.beat(1, S::up, MONDAY - MINUTE);
    rules.beat(1, S::down, MONDAY + MINUTE);
    rules.tick(MONDAY + 2 * MINUTE);
    EXPECT_TRUE(rules.titles().empty());
    rules.tick(MONDAY + 24 * 60 * MINUTE); // a day later: the machine slept
    rules.tick(MONDAY + 2 * MINUTE);       // and set back into the window: muted again, nothing new to tell
    rules.tick(MONDAY + 24 * 60 * MINUTE);
    EXPECT_EQ(rules.titles(), Titles{"nas is down"});
}

TEST(AlertRulesTest, ChildrenBehindADownParentAreFoldedIntoItsAlert)
{
    // router <- switch <- three hosts; the unrelated printer alerts as ever. A fourth host behind the router, not
    // checked yet when the router is found down, counts as unreachable too.
    Rules rules({named(1, "router"), named(2, "switch", 1), named(3, "a", 2), named(4, "b", 2), named(5, "c", 2),
        named(6, "printer"), named(7, "d", 1)});
    qint64 at = MONDAY;
    for (qint64 id = 1; id <= 6; ++id)
        rules.beat(id, S::up, at);
    // The outage: every check fails at once; retries make each a warning first.
    at += MINUTE;
    for (qint64 id = 1; id <= 6; ++id)
        rules.beat(id, S::warning, at);
    at += MINUTE;
    for (qint64 id : {3, 4, 2, 1, 5, 6})
        rules.beat(id, S::down, at);
    EXPECT_EQ(rules.titles(), (Titles{"router down; 5 monitors behind it unreachable", "printer is down"}));

    // The router comes back; at their next check two hosts are back and one is still down.
    at += MINUTE;
    rules.beat(1, S::up, at);
    EXPECT_EQ(rules.titles(), Titles{"router is up again"});
    at += MINUTE;
    for (qint64 id : {2, 3, 4})
        rules.beat(id, S::up, at);
    rules.beat(5, S::down, at);
    rules.tick(at);
    EXPECT_EQ(rules.titles(), Titles{"c is down"});
}

TEST(AlertRulesTest, AChildFoundDownFirstWaitsForItsParentsNextCheck)
{
    // The router (checked every minute) was last seen up at 0; the nas behind it goes down at 1 min.
    struct Beat {
        qint64 at_s;
        qint64 id; // 1 router, 2 nas; 0: only time passes
        S state;
    };
    struct Case {
        const char* name;
        std::vector<Beat> beats;
        Titles expected;
    };
    const qint64 limit_s = 60 + AlertRules::PARENT_SLACK_MS / 1000; // after the nas went down
    const Case cases[] = {
        {"the router answers: the nas alerts then", {{60, 2, S::down}, {90, 1, S::up}}, {"nas is down"}},
        {"the router is down: one alert for both", {{60, 2, S::down}, {90, 1, S::down}},
            {"router down; 1 monitor behind it unreachable"}},
        {"the router retries first: still one", {{60, 2, S::down}, {90, 1, S::warning}, {150, 1, S::down}},
            {"router down; 1 monitor behind it unreachable"}},
        {"no router check in time: the nas alerts at the limit", {{60, 2, S::down}, {60 + limit_s - 1, 0, S::up}},
            {}},
        {"", {{60, 2, S::down}, {60 + limit_s, 0, S::up}}, {"nas is down"}},
        {"back before the router's check: nothing", {{60, 2, S::down}, {70, 2, S::up}, {90, 1, S::up}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules({named(1, "router"), named(2, "nas", 1)});
        rules.beat(1, S::up, MONDAY);
        rules.beat(2, S::up, MONDAY);
        for (const Beat& beat : c.beats) {
            if (beat.id != 0)
                rules.beat(beat.id, beat.state, MONDAY + beat.at_s * 1000);
            rules.tick(MONDAY + beat.at_s * 1000);
        }
        EXPECT_EQ(rules.titles(), c.expected);
    }
}

TEST(AlertRulesTest, AChildToldDownOnItsOwnIsNotToldAgainWhenItsParentFallsAndRises)
{
    Rules rules({named(1, "router"), named(2, "nas", 1)});
    rules.beat(1, S::up, MONDAY);
    rules.beat(2, S::up, MONDAY);
    rules.beat(2, S::down, MONDAY + MINUTE);
    rules.beat(1, S::up, MONDAY + 2 * MINUTE);
    rules.beat(1, S::down, MONDAY + 3 * MINUTE);
    // The parent's alert still counts it: it is unreachable behind it.
    EXPECT_EQ(rules.titles(), (Titles{"nas is down", "router down; 1 monitor behind it unreachable"}));
    rules.beat(1, S::up, MONDAY + 4 * MINUTE);
    rules.beat(2, S::down, MONDAY + 5 * MINUTE);
    EXPECT_EQ(rules.titles(), Titles{"router is up again"});
}

TEST(AlertRulesTest, AFirstHeartbeatReportedAgainAsAChangeAlerts)
{
    // A program starts on a monitor stored as up that is now down: its first heartbeat comes first as a result,
    // then as a change from the stored state.
    AlertRules rules(Rules::settings());
    rules.set_monitors({named(1, "nas")});
    Heartbeat down;
    down.monitor_id = 1;
    down.checked_at_ms = MONDAY;
    down.state = S::down;
    EXPECT_TRUE(rules.on_heartbeat(down, std::nullopt, false, MONDAY).empty());
    const auto alerts = rules.on_heartbeat(down, S::up, true, MONDAY);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.title, "nas is down");
    // A later heartbeat is never taken for that first one.
    down.checked_at_ms += MINUTE;
    EXPECT_TRUE(rules.on_heartbeat(down, std::nullopt, false, MONDAY + MINUTE).empty());
}

TEST(AlertRulesTest, LinksThatLoopEndTheWalk)
{
    // Written around the store's refusal: every walk ends (each then waits for the other, and nothing is told).
    Rules rules({named(1, "a", 2), named(2, "b", 1)});
    rules.beat(1, S::up, MONDAY);
    rules.beat(2, S::up, MONDAY);
    rules.beat(1, S::down, MONDAY + MINUTE);
    rules.beat(2, S::down, MONDAY + MINUTE);
    rules.tick(MONDAY + 2 * MINUTE);
    EXPECT_TRUE(rules.titles().empty());
    EXPECT_TRUE(rules.rules().knows_monitor(2));
}

TEST(AlertRulesTest, MonitorsThatDoNotNotifyStaySilentButStillFold)
{
    Monitor quiet = named(1, "router");
    quiet.notify = false;
    Rules rules({quiet, named(2, "nas", 1)});
    rules.beat(1, S::up, MONDAY);
    rules.beat(2, S::up, MONDAY);
    rules.beat(1, S::down, MONDAY + MINUTE);
    rules.beat(2, S::down, MONDAY + MINUTE);
    EXPECT_TRUE(rules.titles().empty());
}

TEST(MaintenanceWindowTest, WeeklyWindowsFollowTheLocalDays)
{
    MaintenanceWindow window;
    window.kind = MaintenanceWindow::Kind::weekly;
    ASSERT_EQ(parse_days(QStringLiteral("sun")), 64);
    window.days = 64;
    window.start_minute = 23 * 60; // Sunday 23:00 for two hours: into Monday
    window.duration_minutes = 120;
    const qint64 sunday = MONDAY - 24 * 60 * MINUTE;
    struct Case {
        qint64 at;
        bool active;
    };
    const Case cases[] = {
        {sunday + 23 * 60 * MINUTE - 1, false},
        {sunday + 23 * 60 * MINUTE, true},
        {MONDAY + 59 * MINUTE, true},
        {MONDAY + 60 * MINUTE, false},
        {MONDAY + 23 * 60 * MINUTE, false}, // Monday is not one of its days
        {sunday + 7 * 24 * 60 * MINUTE + 23 * 60 * MINUTE + 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_active(window, c.at, QTimeZone::utc()), c.active) << (c.at - MONDAY) / MINUTE;

    // In a zone with daylight saving, the turn starts at the same wall-clock time on both sides of the change.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    window.days = *parse_days(QStringLiteral("daily"));
    window.start_minute = 3 * 60;
    window.duration_minutes = 30;
    for (const QDate day : {QDate(2026, 3, 28), QDate(2026, 3, 30)}) {
        const qint64 three = QDateTime(day, QTime(3, 0), berlin).toMSecsSinceEpoch();
        EXPECT_FALSE(window_active(window, three - 1, berlin)) << day.toString().toStdString();
        EXPECT_TRUE(window_active(window, three, berlin)) << day.toString().toStdString();
    }
}

TEST(MaintenanceWindowTest, DaysTimesAndLimitsAreReadStrictly)
{
    struct DaysCase {
        const char* text;
        std::optional<int> days;
    };
    const DaysCase days[] = {{"mon", 1}, {"Mon,Wed", 5}, {"mon-fri", 31}, {"fri-mon", 0x71}, {"daily", 127},
        {"sat-sun", 96}, {"", std::nullopt}, {"monday", std::nullopt}, {"mon-", std::nullopt},
        {"mon-tue-wed", std::nullopt}};
    for (const DaysCase& c : days)
        EXPECT_EQ(parse_days(QString::fromLatin1(c.text)), c.days) << c.text;
    EXPECT_EQ(days_text(0x71), "mon,fri,sat,sun");
    EXPECT_EQ(parse_days(days_text(0x55)), 0x55);

    struct TimeCase {
        const char* text;
        std::optional<int> minute;
    };
    const TimeCase times[] = {{"00:00", 0}, {"9:05", 545}, {"23:59", 1439}, {"24:00", std::nullopt},
        {"12:60", std::nullopt}, {"12", std::nullopt}, {"-1:00", std::nullopt}};
    for (const TimeCase& c : times)
        EXPECT_EQ(parse_time_of_day(QString::fromLatin1(c.text)), c.minute) << c.text;

    MaintenanceWindow once;
    once.start_ms = 1000;
    once.end_ms = 1000;
    EXPECT_FALSE(validate_window(once).isEmpty());
    once.end_ms = 1001;
    EXPECT_TRUE(validate_window(once).isEmpty());
    MaintenanceWindow weekly;
    weekly.kind = MaintenanceWindow::Kind::weekly;
    weekly.days = 1;
    weekly.duration_minutes = 7 * 24 * 60;
    EXPECT_FALSE(validate_window(weekly).isEmpty());
    weekly.duration_minutes = 60;
    EXPECT_TRUE(validate_window(weekly).isEmpty());
    weekly.days = 0;
    EXPECT_FALSE(validate_window(weekly).isEmpty());
}

} // namespace
} // namespace orvane
