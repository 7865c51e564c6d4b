#include "app/modules/holdmere/change_list.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/holdmere/presence.h"

#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// "kind|device name|known" of each listed change, in list order.
std::vector<std::string> listed(const ChangeFilter& filter)
{
    Session session = SessionLocal();
    std::vector<std::string> rows;
    for (const ChangeRow& row : read_changes(session, filter)) {
        rows.push_back(row.event.kind.value_or(QString()).toStdString() + '|' + row.device_name.toStdString() + '|'
                       + (row.device_present ? (row.device_known ? "known" : "unknown") : "gone"));
    }
    return rows;
}

class ChangeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nas = test::seed_device([](Device& d) {
            d.ip_address = "10.0.0.2";
            d.name = "nas";
            d.known = 1;
        });
        phone = test::seed_device([](Device& d) {
            d.ip_address = "10.0.0.3";
            d.detected_hostname = "phone.lan";
        });
        test::seed_device([](Device& d) { d.ip_address = "10.0.0.4"; });
        // id, time, kind, device: the insertion order differs from the time order on purpose.
        inventory.exec("INSERT INTO device_events (id, occurred_at, kind, device_id) VALUES"
                       " (1, 3000, 'new-device', 2), (2, 1000, 'new-device', 1), (3, 5000, 'device-left', 1),"
                       " (4, 5000, 'port-opened', 2), (5, 4000, 'network-unreachable', NULL),"
                       " (6, 2000, 'address-changed', 3); DELETE FROM devices WHERE id = 3");
    }

    test::TempInventory inventory;
    qint64 nas = 0;
    qint64 phone = 0;
};

TEST_F(ChangeListTest, NewestFirstWithTheDevicesAsTheyAreNow)
{
    // Equal times keep the later event first; a deleted device and a network's own event have no device.
    EXPECT_EQ(listed({}), (std::vector<std::string>{"port-opened|phone.lan|unknown", "device-left|nas|known",
                                                     "network-unreachable||gone", "new-device|phone.lan|unknown",
                                                     "address-changed||gone", "new-device|nas|known"}));
}

TEST_F(ChangeListTest, FiltersCombine)
{
    struct Case {
        const char* name;
        ChangeFilter filter;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"kind", {ChangeKind::new_device, std::nullopt, 0, CHANGE_LIST_LIMIT},
         {"new-device|phone.lan|unknown", "new-device|nas|known"}},
        {"device", {std::nullopt, nas, 0, CHANGE_LIST_LIMIT}, {"device-left|nas|known", "new-device|nas|known"}},
        {"since, inclusive", {std::nullopt, std::nullopt, 4000, CHANGE_LIST_LIMIT},
         {"port-opened|phone.lan|unknown", "device-left|nas|known", "network-unreachable||gone"}},
        {"all three", {ChangeKind::new_device, phone, 2000, CHANGE_LIST_LIMIT}, {"new-device|phone.lan|unknown"}},
        {"nothing matches", {ChangeKind::port_closed, std::nullopt, 0, CHANGE_LIST_LIMIT}, {}},
        {"limit keeps the newest", {std::nullopt, std::nullopt, 0, 2},
         {"port-opened|phone.lan|unknown", "device-left|nas|known"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.filter), c.expected) << c.name;
}

TEST_F(ChangeListTest, CountsAfterTheLastSeenId)
{
    EXPECT_EQ(newest_change_id(engine()), 6);
    EXPECT_EQ(count_changes_after(engine(), 0), 6);
    EXPECT_EQ(count_changes_after(engine(), 4), 2);
    EXPECT_EQ(count_changes_after(engine(), 6), 0);
    inventory.exec("DELETE FROM device_events");
    EXPECT_EQ(newest_change_id(engine()), 0);
}

TEST(ChangeCounts, AFileWithoutTheEventsTableCountsNothing)
{
    test::TempInventory inventory(false);
    EXPECT_EQ(newest_change_id(engine()), 0);
    EXPECT_EQ(count_changes_after(engine(), 0), 0);
}

TEST(TimeAgoText, LargestUnitThatFits)
{
    constexpr qint64 MIN = 60'000;
    constexpr qint64 HOUR = 60 * MIN;
    constexpr qint64 DAY = 24 * HOUR;
    const qint64 now = 1'800'000'000'000;
    struct Case {
        qint64 age;
        const char* text;
    };
    const std::vector<Case> cases{
        {-5 * MIN, "just now"}, // another clock ahead of ours
        {0, "just now"},
        {MIN - 1, "just now"},
        {MIN, "1 min ago"},
        {3 * MIN + 59'999, "3 min ago"},
        {HOUR - 1, "59 min ago"},
        {HOUR, "1 hour ago"},
        {2 * HOUR + 30 * MIN, "2 hours ago"},
        {DAY - 1, "23 hours ago"},
        {DAY, "1 day ago"},
        {3 * DAY, "3 days ago"},
        {59 * DAY, "59 days ago"},
        {60 * DAY, "2 months ago"},
        {729 * DAY, "24 months ago"},
        {730 * DAY, "2 years ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(time_ago_text(now - c.age, now).toStdString(), c.text) << c.age;
}

TEST(PresenceWords, StatusAndSightingsFromPresenceOrTheStoredTexts)
{
    const qint64 now = QDateTime(QDate(2026, 12, 16), QTime(15, 0)).toMSecsSinceEpoch();
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toMSecsSinceEpoch();
    };
    Device device;
    device.status = "Online";
    device.first_seen = "2026-12-13 15:00:00";
    device.last_seen = "2026-12-16 14:57:00";
    struct Case {
        const char* name;
        std::optional<DevicePresence> presence;
        const char* status;
        const char* first;
        const char* last;
    };
    const std::vector<Case> cases{
        {"no watch saw it: the stored texts", std::nullopt, "Online", "3 days ago", "3 min ago"},
        {"present since this morning", DevicePresence{true, at(16, 9, 12), at(15, 9, 12), at(16, 14, 59)}, "Online",
         "3 days ago", "online since 09:12"},
        {"present since another day", DevicePresence{true, at(14, 9, 12), at(10, 15, 0), at(16, 14, 59)}, "Online",
         "6 days ago", "online since 14 Dec 09:12"},
        {"gone: the later sighting counts", DevicePresence{false, std::nullopt, at(14, 0, 0), at(16, 13, 0)},
         "Offline", "3 days ago", "3 min ago"},
    };
    for (const Case& c : cases) {
        const PresenceWords words = presence_words(device, c.presence ? &*c.presence : nullptr, now);
        EXPECT_EQ(words.status.toStdString(), c.status) << c.name;
        EXPECT_EQ(words.first_seen.toStdString(), c.first) << c.name;
        EXPECT_EQ(words.last_seen.toStdString(), c.last) << c.name;
    }
    EXPECT_EQ(presence_words(device, nullptr, now).last_seen_ms, at(16, 14, 57));
    // The exact time beside the words is the one they name: the start of the stay while online.
    EXPECT_EQ(presence_words(device, &*cases[1].presence, now).last_seen_time, "2026-12-16 09:12:00");
    EXPECT_EQ(presence_words(device, &*cases[3].presence, now).last_seen_time, "2026-12-16 14:57:00");

    // Texts that are no time stay as they are; an older presence spans a whole year.
    Device bare;
    bare.first_seen = "—";
    const DevicePresence last_year{true, QDateTime(QDate(2025, 3, 1), QTime(8, 5)).toMSecsSinceEpoch(), {}, {}};
    const PresenceWords words = presence_words(bare, &last_year, now);
    EXPECT_EQ(words.first_seen, "—");
    EXPECT_EQ(words.last_seen, "online since 1 Mar 2025 08:05");
    EXPECT_FALSE(words.last_seen_ms);
}

TEST(ReadPresence, TheNewestSpanDecides)
{
    test::TempInventory inventory;
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        test::seed_device([ip](Device& d) { d.ip_address = QString::fromLatin1(ip); });
    // Device 1 left and came back (its newest span open); device 2 left; device 3 has no span.
    inventory.exec("INSERT INTO device_presence (device_id, since, until, missed, open) VALUES"
                   " (1, 100, 200, 3, 0), (1, 500, 900, 0, 1), (2, 300, 400, 3, 0), (2, 50, 60, 3, 0)");
    Session session = SessionLocal();
    const auto presence = read_presence(session);
    ASSERT_EQ(presence.size(), 2u);
    const DevicePresence& back = presence.at(1);
    EXPECT_TRUE(back.online);
    EXPECT_EQ(back.online_since, 500);
    EXPECT_EQ(back.first_seen, 100);
    EXPECT_EQ(back.last_seen, 900);
    const DevicePresence& gone = presence.at(2);
    EXPECT_FALSE(gone.online);
    EXPECT_FALSE(gone.online_since);
    EXPECT_EQ(gone.first_seen, 50);
    EXPECT_EQ(gone.last_seen, 400);
}

TEST(TimestampMs, InventoryTextsOnly)
{
    EXPECT_EQ(timestamp_ms("2024-05-01 14:03:09"),
              QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9)).toMSecsSinceEpoch());
    for (const char* text : {"", "\u2014", "2024-05-01", "yesterday", "2024-13-01 00:00:00"})
        EXPECT_FALSE(timestamp_ms(QString::fromUtf8(text))) << text;
}

} // namespace
} // namespace orvane
