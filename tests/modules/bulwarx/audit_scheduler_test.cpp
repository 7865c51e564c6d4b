#include "app/modules/bulwarx/audit_scheduler.h"

#include "tests/support/finding_ids.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr qint64 HOUR_MS = 60LL * 60 * 1000;
constexpr qint64 START_MS = 1'800'000'000'000;

TEST(AuditScheduleTest, DueOnceItsPeriodHasPassedSinceTheLastWholeRun)
{
    const struct {
        AuditEvery every;
        std::optional<qint64> last_run_ago_ms; // negative: the last run lies ahead (the clock went back)
        bool due;
    } cases[] = {
        {AuditEvery::off, std::nullopt, false},
        {AuditEvery::off, 30 * 24 * HOUR_MS, false},
        {AuditEvery::daily, std::nullopt, true},
        {AuditEvery::daily, HOUR_MS, false},
        {AuditEvery::daily, 24 * HOUR_MS - 1, false},
        {AuditEvery::daily, 24 * HOUR_MS, true},
        {AuditEvery::weekly, 3 * 24 * HOUR_MS, false},
        {AuditEvery::weekly, 7 * 24 * HOUR_MS, true},
        {AuditEvery::weekly, -2 * HOUR_MS, true},
    };
    for (const auto& c : cases) {
        AuditSchedule schedule;
        schedule.every = c.every;
        if (c.last_run_ago_ms)
            schedule.last_run_ms = START_MS - *c.last_run_ago_ms;
        EXPECT_EQ(schedule.due(START_MS), c.due)
            << audit_every_text(c.every).toStdString() << " " << c.last_run_ago_ms.value_or(-1);
    }
}

TEST(AuditScheduleTest, StoredSettingKeepsTheLastRunAndReadsUnknownTextAsOff)
{
    test::TempInventory inventory;
    FindingStore store;
    EXPECT_EQ(store.schedule().every, AuditEvery::off);
    store.mark_scheduled_run(START_MS);
    store.set_schedule(AuditEvery::weekly);
    EXPECT_EQ(store.schedule().every, AuditEvery::weekly);
    EXPECT_EQ(store.schedule().last_run_ms, START_MS);
    inventory.exec("UPDATE audit_schedule SET every = 'hourly'");
    EXPECT_EQ(store.schedule().every, AuditEvery::off);
    for (const char* text : {"off", "daily", "weekly"})
        EXPECT_EQ(audit_every_text(*audit_every_from_text(QString::fromLatin1(text))), QString::fromLatin1(text));
    EXPECT_FALSE(audit_every_from_text(QStringLiteral("Daily")));
}

class AuditSchedulerTest : public ::testing::Test {
protected:
    // A device on loopback with a web server that sends no security headers, and Telnet among its saved ports.
    void SetUp() override
    {
        device_id_ = test::seed_device([&](Device& d) {
            d.ip_address = QStringLiteral("127.0.0.1");
            d.name = QStringLiteral("lab-box");
        });
        for (const int port : {web_.port(), 23})
            test::seed_port([&](OpenPort& p) {
                p.device_id = device_id_;
                p.ip_address = QStringLiteral("127.0.0.1");
                p.port = port;
            });
    }

    std::vector<std::string> stored_ids()
    {
        std::vector<Finding> findings;
        for (const StoredFinding& stored : FindingStore().findings())
            findings.push_back(stored.finding);
        return test::sorted_finding_ids(findings);
    }

    test::TempInventory inventory_;
    qint64 device_id_ = 0;
    test::LoopbackServer web_{[](const test::TestHttpRequest& request) {
        return test::http_response(request, 200, "OK", {}, "<html></html>");
    }};
    qint64 now_ms_ = START_MS;
    AuditScheduler scheduler_{[this] { return now_ms_; }};
};

TEST_F(AuditSchedulerTest, RunsWhenDueRecordsWhatItFindsAndTellsTheHighFindingsOnce)
{
    FindingStore().set_schedule(AuditEvery::daily);
    scheduler_.set_ssh_spacing(std::chrono::milliseconds(0));
    QSignalSpy rounds(&scheduler_, &AuditScheduler::round_finished);
    QSignalSpy told(&scheduler_, &AuditScheduler::finding_recorded);

    scheduler_.start();
    ASSERT_TRUE(rounds.wait(20'000));
    EXPECT_GE(rounds[0][0].toInt(), 1) << "the web server was probed";
    const std::vector<std::string> ids = stored_ids();
    for (const char* expected : {"telnet-open", "http-no-csp"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), expected), ids.end()) << expected;
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0][0].value<FindingEvent>().stored.finding.id, "telnet-open");
    EXPECT_EQ(FindingStore().schedule().last_run_ms, START_MS);

    // Not again within the day; again after it, telling nothing already told.
    now_ms_ += 23 * HOUR_MS;
    scheduler_.tick();
    EXPECT_FALSE(scheduler_.round_running());
    now_ms_ += 2 * HOUR_MS;
    scheduler_.tick();
    EXPECT_TRUE(scheduler_.round_running());
    ASSERT_TRUE(rounds.wait(20'000));
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(FindingStore().schedule().last_run_ms, START_MS + 25 * HOUR_MS);
}

TEST_F(AuditSchedulerTest, OffChecksNothingAndAStoppedRoundIsMadeAgainAtTheNextStart)
{
    scheduler_.tick();
    EXPECT_FALSE(scheduler_.round_running());
    EXPECT_TRUE(stored_ids().empty());

    // A server that accepts and never answers keeps the round going until it is stopped.
    test::LoopbackServer silent(test::ServerBehaviour::silent);
    test::seed_port([&](OpenPort& p) {
        p.device_id = device_id_;
        p.ip_address = QStringLiteral("127.0.0.1");
        p.port = silent.port();
    });
    FindingStore().set_schedule(AuditEvery::weekly);
    scheduler_.start();
    ASSERT_TRUE(scheduler_.round_running());
    scheduler_.stop();
    EXPECT_FALSE(scheduler_.round_running());
    EXPECT_EQ(FindingStore().schedule().last_run_ms, std::nullopt);

    scheduler_.start();
    EXPECT_TRUE(scheduler_.round_running());
}

} // namespace
} // namespace orvane
