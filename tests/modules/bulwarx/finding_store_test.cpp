#include "app/modules/bulwarx/audit_records.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/bulwarx/grade.h"
#include "app/modules/bulwarx/rules.h"

#include "app/core/database.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

class FindingStoreTest : public ::testing::Test {
protected:
    Finding finding(const char* rule, int port = 0) const
    {
        Finding made = make_finding(QString::fromLatin1(rule), QStringLiteral("10.0.0.5"), port, QStringLiteral("seen"));
        made.device_id = device_;
        return made;
    }

    std::optional<StoredFinding> stored(const char* rule)
    {
        for (const StoredFinding& item : store_.device_findings(device_)) {
            if (item.finding.id == QLatin1String(rule))
                return item;
        }
        return std::nullopt;
    }

    test::TempInventory inventory_;
    qint64 device_ = test::seed_device([](Device& d) {
        d.ip_address = QStringLiteral("10.0.0.5");
        d.name = QStringLiteral("nas");
    });
    FindingStore store_;
};

TEST_F(FindingStoreTest, FindingsOpenFixAndRegressWithinTheirScope)
{
    const CheckScope tls443{FindingSource::tls, 443};
    // A new high finding is an event; a new medium one is not.
    auto events = store_.record(device_, {tls443}, {finding("tls-ssl3", 443), finding("tls-tls10", 443)}, "t1");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].stored.finding.id, QStringLiteral("tls-ssl3"));
    EXPECT_FALSE(events[0].regression);
    EXPECT_EQ(stored("tls-ssl3")->state, FindingState::open);
    EXPECT_EQ(stored("tls-ssl3")->device_name, QStringLiteral("nas"));

    // Seen again: still open, last seen moves, no event.
    EXPECT_TRUE(store_.record(device_, {tls443}, {finding("tls-ssl3", 443), finding("tls-tls10", 443)}, "t2").empty());
    EXPECT_EQ(stored("tls-ssl3")->first_seen, QStringLiteral("t1"));
    EXPECT_EQ(stored("tls-ssl3")->last_seen, QStringLiteral("t2"));

    // A check of another port or source fixes nothing here; an incomplete check (no scope) neither.
    store_.record(device_, {{FindingSource::tls, 8443}, {FindingSource::ssh, 443}}, {}, "t3");
    store_.record(device_, {}, {}, "t3");
    EXPECT_EQ(stored("tls-tls10")->state, FindingState::open);

    // The complete check no longer sees TLS 1.0: fixed; seen again later: regressed, an event whatever its severity.
    store_.record(device_, {tls443}, {finding("tls-ssl3", 443)}, "t4");
    EXPECT_EQ(stored("tls-tls10")->state, FindingState::fixed);
    EXPECT_EQ(stored("tls-tls10")->changed_at, QStringLiteral("t4"));
    events = store_.record(device_, {tls443}, {finding("tls-ssl3", 443), finding("tls-tls10", 443)}, "t5");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].regression);
    EXPECT_EQ(stored("tls-tls10")->state, FindingState::regressed);
    EXPECT_EQ(stored("tls-tls10")->first_seen, QStringLiteral("t1"));

    std::vector<QString> history;
    for (const FindingHistoryEntry& entry : store_.history(stored("tls-tls10")->id))
        history.push_back(entry.what + QLatin1Char('@') + entry.at);
    EXPECT_EQ(history, (std::vector<QString>{"open@t1", "fixed@t4", "regressed@t5"}));
}

TEST_F(FindingStoreTest, AcceptedRiskStaysThroughChecksAndLeavesTheGrade)
{
    store_.record(device_, {{FindingSource::inventory, std::nullopt}},
                  {finding("telnet-open", 23), finding("smb-open", 445), finding("unknown-device")}, "t1");
    DeviceGrade grade = grade_of(store_.device_findings(device_));
    EXPECT_EQ(grade.score, 100 - 40 - 15);
    EXPECT_EQ(grade.letter, QLatin1Char('D')); // capped while a high finding is open

    ASSERT_TRUE(store_.set_accepted(stored("telnet-open")->id, true, QStringLiteral("  lab only  "), "t2"));
    store_.record(device_, {{FindingSource::inventory, std::nullopt}},
                  {finding("telnet-open", 23), finding("smb-open", 445), finding("unknown-device")}, "t3");
    EXPECT_TRUE(stored("telnet-open")->accepted);
    EXPECT_EQ(stored("telnet-open")->accepted_note, QStringLiteral("lab only"));
    grade = grade_of(store_.device_findings(device_));
    EXPECT_EQ(grade_text(grade), QStringLiteral("B (85)"));

    ASSERT_TRUE(store_.set_accepted(stored("telnet-open")->id, false, {}, "t4"));
    EXPECT_FALSE(stored("telnet-open")->accepted);
    EXPECT_EQ(store_.history(stored("telnet-open")->id).back().what, QStringLiteral("unaccepted"));
    EXPECT_FALSE(store_.set_accepted(999999, true, {}, "t5"));
}

TEST_F(FindingStoreTest, ADeviceDeletedDuringItsCheckGetsNothing)
{
    inventory_.exec("DELETE FROM devices");
    EXPECT_TRUE(store_.record(device_, {}, {finding("telnet-open", 23)}, "t1").empty());
    EXPECT_TRUE(store_.findings().empty());
    EXPECT_TRUE(inventory_.rows("findings").empty());
}

TEST_F(FindingStoreTest, FindingsOfADeletedDeviceAreNoLongerListed)
{
    store_.record(device_, {}, {finding("telnet-open", 23)}, "t1");
    ASSERT_EQ(store_.findings().size(), 1u);
    inventory_.exec("DELETE FROM devices");
    EXPECT_TRUE(store_.findings().empty());
}

TEST(GradeTest, Letters)
{
    struct Case {
        std::vector<std::pair<Severity, bool>> findings; // severity, counts
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {{}, "A (100)"},
             {{{Severity::info, true}, {Severity::low, true}}, "A (95)"},
             {{{Severity::medium, true}}, "B (85)"},
             {{{Severity::medium, true}, {Severity::medium, true}}, "C (70)"},
             {{{Severity::high, true}}, "D (60)"},
             {{{Severity::high, true}, {Severity::high, true}}, "F (20)"},
             {{{Severity::high, true}, {Severity::high, true}, {Severity::high, true}}, "F (0)"},
             {{{Severity::high, false}}, "A (100)"},
         }) {
        std::vector<StoredFinding> stored;
        for (const auto& [severity, counts] : c.findings) {
            StoredFinding item;
            item.finding.severity = severity;
            item.accepted = !counts;
            stored.push_back(item);
        }
        EXPECT_EQ(grade_text(grade_of(stored)), QString::fromLatin1(c.expected));
    }
}

} // namespace
} // namespace orvane
