#include "app/modules/watch/change_detector.h"

#include "app/modules/holdmere/models.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr qint64 START_MS = 1'800'000'000'000;
constexpr qint64 ROUND_MS = 5 * 60 * 1000;

HostRecord host(const QString& ip, const QString& mac = DASH, const QString& hostname = DASH)
{
    HostRecord record;
    record.ip = ip;
    record.mac = mac;
    record.hostname = hostname;
    return record;
}

const HostRecord A = host("10.77.0.2", "02:00:00:00:00:0a", "alpha.lan");
const HostRecord B = host("10.77.0.3", "02:00:00:00:00:0b", "beta.lan");
const HostRecord BARE = host("10.77.0.9");

HostRecord with(HostRecord record, const QString& ip, const QString& hostname)
{
    record.ip = ip;
    record.hostname = hostname;
    return record;
}

std::vector<Watch> stored_watches(const std::vector<QString>& networks)
{
    Session session = SessionLocal();
    std::vector<std::shared_ptr<Watch>> added;
    for (const QString& network : networks) {
        auto watch = std::make_shared<Watch>(std::get<Watch>(make_watch(network, 300, QString())));
        session.add(watch);
        added.push_back(watch);
    }
    session.commit();
    std::vector<Watch> result;
    for (const auto& watch : added)
        result.push_back(*watch);
    return result;
}

struct DetectorCase {
    const char* name;
    std::vector<QString> networks;
    std::vector<std::vector<HostRecord>> rounds;
    // Every event of every round, "kind ip detail", in order, with the round it came in as "#N ".
    std::vector<std::string> events;
};

std::string shown(int round, const DeviceEvent& event)
{
    return "#" + std::to_string(round) + " " + event.kind.value_or("").toStdString() + " "
           + event.ip_address.value_or("").toStdString() + " " + event.detail.value_or("").toStdString();
}

class ChangeDetectorCases : public testing::TestWithParam<DetectorCase> {};

TEST_P(ChangeDetectorCases, RecordsEachChangeOnce)
{
    const DetectorCase& c = GetParam();
    test::TempInventory inventory;
    const std::vector<Watch> watches = stored_watches(c.networks);
    std::vector<std::string> events;
    for (std::size_t round = 0; round < c.rounds.size(); ++round) {
        Session session = SessionLocal();
        const RoundChanges changes = record_round(session, watches, c.rounds[round], START_MS + round * ROUND_MS);
        ASSERT_TRUE(changes.saved) << changes.error.toStdString();
        for (const DeviceEvent& event : changes.events) {
            EXPECT_TRUE(event.id.has_value());
            events.push_back(shown(static_cast<int>(round), event));
        }
    }
    EXPECT_EQ(events, c.events) << c.name;
    // What was handed back is what was stored.
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM device_events"),
        std::vector<std::string>{std::to_string(c.events.size())});
}

const std::string GONE = "Not seen in 3 sweeps since " + timestamp_text(START_MS).toStdString();

INSTANTIATE_TEST_SUITE_P(Rounds, ChangeDetectorCases,
    testing::Values(
        DetectorCase{"a MAC never seen, and an address without MAC", {"10.77.0.0/24"}, {{A, BARE}},
            {"#0 new-device 10.77.0.2 alpha.lan", "#0 new-device 10.77.0.9 " + DASH.toStdString()}},
        DetectorCase{"left after three missed sweeps, not before; back when seen", {"10.77.0.0/24"},
            {{A, B}, {B}, {B}, {B}, {B}, {A, B}},
            {"#0 new-device 10.77.0.2 alpha.lan", "#0 new-device 10.77.0.3 beta.lan",
                "#3 device-left 10.77.0.2 " + GONE,
                "#5 device-back 10.77.0.2 Last seen " + timestamp_text(START_MS).toStdString()}},
        DetectorCase{"a known MAC at a new address and with a new name", {"10.77.0.0/24"},
            {{A, B}, {with(A, "10.77.0.7", "alpha2.lan"), B}},
            {"#0 new-device 10.77.0.2 alpha.lan", "#0 new-device 10.77.0.3 beta.lan",
                "#1 address-changed 10.77.0.7 10.77.0.2 -> 10.77.0.7",
                "#1 name-changed 10.77.0.7 alpha.lan -> alpha2.lan"}},
        DetectorCase{"a name that naming missed once is no change", {"10.77.0.0/24"},
            {{A}, {with(A, A.ip, DASH)}, {A}}, {"#0 new-device 10.77.0.2 alpha.lan"}},
        DetectorCase{"a network that answers nothing: one event, no device leaves", {"10.77.0.0/24"},
            {{A}, {}, {}, {}, {}, {A}, {}},
            {"#0 new-device 10.77.0.2 alpha.lan",
                "#1 network-unreachable 10.77.0.0/24 No host answered in 10.77.0.0/24; its devices are not counted"
                " as gone",
                "#6 network-unreachable 10.77.0.0/24 No host answered in 10.77.0.0/24; its devices are not counted"
                " as gone"}},
        DetectorCase{"overlapping watches count an absence once", {"10.77.0.0/24", "10.77.0.0/25"},
            {{A, B, B}, {B}, {B}, {B}},
            {"#0 new-device 10.77.0.2 alpha.lan", "#0 new-device 10.77.0.3 beta.lan",
                "#3 device-left 10.77.0.2 " + GONE}},
        DetectorCase{"one MAC answering from two addresses is one newcomer", {"10.77.0.0/24"},
            {{A, with(A, "10.77.0.4", "alpha.lan")}, {A, with(A, "10.77.0.4", "alpha.lan")}},
            {"#0 new-device 10.77.0.2 alpha.lan"}},
        DetectorCase{"hosts outside the round's networks are not merged", {"10.77.0.0/24"},
            {{host("10.78.0.5", "02:00:00:00:00:0c"), A}}, {"#0 new-device 10.77.0.2 alpha.lan"}}),
    [](const testing::TestParamInfo<DetectorCase>& info) { return "case" + std::to_string(info.index); });

TEST(ChangeDetector, PresenceSpansFollowTheRounds)
{
    test::TempInventory inventory;
    const std::vector<Watch> watches = stored_watches({"10.77.0.0/24"});
    const std::vector<std::vector<HostRecord>> rounds{{A, B}, {A, B}, {B}, {B}, {B}, {A, B}};
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        Session session = SessionLocal();
        ASSERT_TRUE(record_round(session, watches, rounds[round], START_MS + round * ROUND_MS).saved);
    }
    const std::string t0 = std::to_string(START_MS);
    const auto at = [](int round) { return std::to_string(START_MS + round * ROUND_MS); };
    EXPECT_EQ(inventory.select("SELECT d.ip_address, p.since, p.until, p.missed, p.open FROM device_presence p"
                               " JOIN devices d ON d.id = p.device_id ORDER BY p.id"),
        (std::vector<std::string>{"10.77.0.2|" + t0 + "|" + at(1) + "|3|0", "10.77.0.3|" + t0 + "|" + at(5) + "|0|1",
            "10.77.0.2|" + at(5) + "|" + at(5) + "|0|1"}));
}

TEST(ChangeDetector, AFailedRoundKeepsNothingSoTheNextRecordsItOnce)
{
    test::TempInventory inventory;
    const std::vector<Watch> watches = stored_watches({"10.77.0.0/24"});
    // A trigger makes the round's last write fail after the merge and the events were written.
    inventory.exec("CREATE TRIGGER refuse BEFORE INSERT ON device_presence BEGIN SELECT RAISE(ABORT, 'busy'); END");
    {
        Session session = SessionLocal();
        const RoundChanges failed = record_round(session, watches, {A}, START_MS);
        EXPECT_FALSE(failed.saved);
        EXPECT_TRUE(failed.events.empty());
    }
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM devices"), std::vector<std::string>{"0"});
    inventory.exec("DROP TRIGGER refuse");
    Session session = SessionLocal();
    EXPECT_EQ(record_round(session, watches, {A}, START_MS + ROUND_MS).events.size(), 1u);
    EXPECT_EQ(inventory.select("SELECT kind FROM device_events"), std::vector<std::string>{"new-device"});
}

} // namespace
} // namespace orvane
