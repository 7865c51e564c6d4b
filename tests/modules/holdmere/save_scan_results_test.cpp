#include "app/modules/holdmere/service.h"

#include "app/core/text.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <latch>
#include <thread>

namespace orvane {
namespace {

const std::string D = DASH.toStdString();
const char* const OLD = "2000-01-01 00:00:00";

HostRecord host(const QString& ip, const QString& mac = DASH)
{
    HostRecord record;
    record.ip = ip;
    record.mac = mac;
    record.response_time = 1.5;
    record.hostname = "host-" + ip;
    record.display_name = "name-" + ip;
    record.source = "Reverse DNS";
    record.confidence = "Medium";
    return record;
}

qint64 seed(const QString& ip, const QString& mac, const std::function<void(Device&)>& more = {})
{
    return test::seed_device([&](Device& d) {
        d.ip_address = ip;
        d.mac_address = mac;
        d.first_seen = OLD;
        d.last_seen = OLD;
        d.status = "Offline";
        if (more)
            more(d);
    });
}

MergeOutcome save(const std::vector<HostRecord>& records)
{
    Session session = SessionLocal();
    return HoldmereService::save_scan_results(session, records);
}

void expect_outcome(const MergeOutcome& outcome, bool success, int added, int updated)
{
    EXPECT_EQ(outcome.success, success);
    EXPECT_EQ(outcome.added, added);
    EXPECT_EQ(outcome.updated, updated);
}

class SaveScanResults : public ::testing::Test {
protected:
    std::vector<std::string> devices(const std::string& columns = "id, ip_address, mac_address") const
    {
        return inventory_.select("SELECT " + columns + " FROM devices ORDER BY id");
    }

    test::TempInventory inventory_;
};

TEST_F(SaveScanResults, NewHostsBecomeDevicesWithEveryField)
{
    HostRecord full = host("192.168.1.20", "AA:BB:CC:00:00:01");
    full.response_time = 12.357;
    full.vendor = "Acme";
    full.device_type = "Printer";
    full.notes = "from the override table";
    HostRecord quiet = host("192.168.1.22");
    quiet.response_time.reset();
    quiet.liveness = tcp_liveness(443);
    test::LogCapture log;
    expect_outcome(save({full, host("192.168.1.21"), quiet}), true, 3, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Holdmere sync: 3 new devices, 0 updated."});

    EXPECT_EQ(devices("ip_address, name, detected_hostname, mac_address, vendor, device_type, status, tags, notes,"
                      " discovery_source, confidence, response_time, source_module, liveness, first_seen = last_seen"),
              (std::vector<std::string>{
                  "192.168.1.20|name-192.168.1.20|host-192.168.1.20|AA:BB:CC:00:00:01|Acme|Printer|Online||"
                  "from the override table|Reverse DNS|Medium|12.36|Echolark|Ping|1",
                  "192.168.1.21|name-192.168.1.21|host-192.168.1.21|" + D + "|" + D
                      + "|Unclassified|Online|||Reverse DNS|Medium|1.5|Echolark|Ping|1",
                  "192.168.1.22|name-192.168.1.22|host-192.168.1.22|" + D + "|" + D
                      + "|Unclassified|Online|||Reverse DNS|Medium|" + D + "|Echolark|TCP 443|1"}));
    const QRegularExpression stamp("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$");
    for (const std::string& seen : devices("first_seen"))
        EXPECT_TRUE(stamp.match(QString::fromStdString(seen)).hasMatch()) << seen;
}

TEST_F(SaveScanResults, SavingTheSameSweepAgainRefreshesOnlyWhatDiscoveryMeasures)
{
    std::vector<HostRecord> sweep = {host("10.0.0.1", "AA:00:00:00:00:01"), host("10.0.0.2"), host("10.0.0.3")};
    expect_outcome(save(sweep), true, 3, 0);
    inventory_.exec("UPDATE devices SET first_seen = '2000-01-01 00:00:00', last_seen = '2000-01-01 00:00:00'");
    const std::string kept = "id, ip_address, name, mac_address, vendor, device_type, tags, notes, first_seen,"
                             " source_module";
    const auto kept_before = devices(kept);

    for (HostRecord& record : sweep) {
        record.hostname = "renamed";
        record.source = "Manual Override";
        record.confidence = "High";
        record.response_time = 5.0;
        record.display_name = "ignored";
        record.notes = "ignored";
    }
    // Found by its MAC alone this time: no ping time, and the inventory says so.
    sweep[1].response_time.reset();
    sweep[1].liveness = LIVENESS_ARP;
    test::LogCapture log;
    expect_outcome(save(sweep), true, 0, 3);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Holdmere sync: 0 new devices, 3 updated."});
    EXPECT_EQ(devices(kept), kept_before);
    EXPECT_EQ(devices("detected_hostname, discovery_source, confidence, response_time, liveness, status,"
                      " last_seen > first_seen"),
              (std::vector<std::string>{"renamed|Manual Override|High|5.0|Ping|Online|1",
                                        "renamed|Manual Override|High|" + D + "|ARP|Online|1",
                                        "renamed|Manual Override|High|5.0|Ping|Online|1"}));
}

// A file made before devices had a liveness column gains it at start-up; its rows keep null until a sweep finds
// them, and a device that a port scan creates gets the placeholder.
TEST(SaveScanResultsUpgrade, AnOlderInventoryGainsTheLivenessColumn)
{
    test::TempInventory inventory(false);
    inventory.exec("CREATE TABLE devices (id INTEGER PRIMARY KEY, ip_address TEXT, name TEXT, detected_hostname TEXT,"
                   " mac_address TEXT, vendor TEXT, device_type TEXT, status TEXT, tags TEXT, notes TEXT,"
                   " discovery_source TEXT, confidence TEXT, first_seen TEXT, last_seen TEXT, response_time TEXT,"
                   " source_module TEXT)");
    inventory.exec("INSERT INTO devices (ip_address, name, mac_address, device_type, first_seen, last_seen)"
                   " VALUES ('10.0.0.1', 'kept', '-', 'Unclassified', '2000-01-01 00:00:00', '2000-01-01 00:00:00'),"
                   " ('10.0.0.2', 'untouched', '-', 'Unclassified', '2000-01-01 00:00:00', '2000-01-01 00:00:00')");
    init_db();

    HostRecord found = host("10.0.0.1");
    found.liveness = LIVENESS_ARP;
    found.response_time.reset();
    expect_outcome(save({found, host("10.0.0.3")}), true, 1, 1);
    EXPECT_EQ(inventory.select("SELECT ip_address, name, liveness, response_time FROM devices ORDER BY id"),
              (std::vector<std::string>{"10.0.0.1|kept|ARP|" + D, "10.0.0.2|untouched|NULL|NULL",
                                        "10.0.0.3|name-10.0.0.3|Ping|1.5"}));
}

TEST_F(SaveScanResults, UserCuratedNameAndTypeAreKept)
{
    struct Case {
        QString stored_name, stored_type, expected_name, expected_type;
    };
    const std::vector<Case> cases = {
        {"My NAS", "NAS", "My NAS", "NAS"},      {DASH, "Unclassified", "nas.local", "Server"},
        {"", "", "nas.local", "Server"},         {"My NAS", "Unclassified", "My NAS", "Server"},
        {DASH, "Router", "nas.local", "Router"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored_name + " / " + c.stored_type).toStdString());
        inventory_.exec("DELETE FROM devices");
        const qint64 id = seed("10.0.0.10", DASH, [&](Device& d) {
            d.name = c.stored_name;
            d.device_type = c.stored_type;
            d.tags = "mine";
            d.notes = "my notes";
        });
        HostRecord record = host("10.0.0.10");
        record.display_name = "nas.local";
        record.device_type = "Server";
        record.hostname = "nas.lan";
        record.source = "Reverse DNS";
        record.confidence = "High";
        record.notes = "override notes";
        expect_outcome(save({record}), true, 0, 1);
        EXPECT_EQ(
            devices("id, name, device_type, tags, notes, detected_hostname, discovery_source, confidence, status"),
            std::vector<std::string>{std::to_string(id) + "|" + (c.expected_name + "|" + c.expected_type).toStdString()
                                     + "|mine|my notes|nas.lan|Reverse DNS|High|Online"});
    }
}

TEST_F(SaveScanResults, MatchesByMacFirstThenByAddress)
{
    // Known by address only; the sweep brings its MAC.
    seed("10.0.0.10", DASH);
    expect_outcome(save({host("10.0.0.10", "AA:00:00:00:00:01")}), true, 0, 1);
    EXPECT_EQ(devices(), std::vector<std::string>{"1|10.0.0.10|AA:00:00:00:00:01"});

    // It moved: found by its MAC and moved to the new address.
    expect_outcome(save({host("10.0.0.20", "AA:00:00:00:00:01")}), true, 0, 1);
    EXPECT_EQ(devices(), std::vector<std::string>{"1|10.0.0.20|AA:00:00:00:00:01"});

    // A MAC that no device has, at an address whose device has another MAC: that device keeps its MAC.
    expect_outcome(save({host("10.0.0.20", "BB:00:00:00:00:02")}), true, 0, 1);
    EXPECT_EQ(devices(), std::vector<std::string>{"1|10.0.0.20|AA:00:00:00:00:01"});

    // "Pending..." is no MAC: matched by address, and a stored "Pending..." takes the real one.
    seed("10.0.0.30", "Pending...");
    expect_outcome(save({host("10.0.0.30", "Pending...")}), true, 0, 1);
    expect_outcome(save({host("10.0.0.30", "CC:00:00:00:00:03")}), true, 0, 1);
    EXPECT_EQ(devices().back(), "2|10.0.0.30|CC:00:00:00:00:03");
}

TEST_F(SaveScanResults, TwoDevicesMayEndUpSharingAnAddress)
{
    seed("10.0.0.10", "AA:00:00:00:00:01");
    seed("10.0.0.30", "BB:00:00:00:00:02");
    expect_outcome(save({host("10.0.0.10", "BB:00:00:00:00:02")}), true, 0, 1);
    EXPECT_EQ(devices(), (std::vector<std::string>{"1|10.0.0.10|AA:00:00:00:00:01", "2|10.0.0.10|BB:00:00:00:00:02"}));
}

TEST_F(SaveScanResults, LowestIdentifierWinsEveryTie)
{
    seed("10.0.0.1", "AA:00:00:00:00:01");
    seed("10.0.0.2", "AA:00:00:00:00:01");
    seed("10.0.0.5", DASH);
    seed("10.0.0.5", DASH);
    expect_outcome(save({host("10.0.0.9", "AA:00:00:00:00:01"), host("10.0.0.5")}), true, 0, 2);
    EXPECT_EQ(devices("id, ip_address, status, last_seen > first_seen"),
              (std::vector<std::string>{"1|10.0.0.9|Online|1", "2|10.0.0.2|Offline|0", "3|10.0.0.5|Online|1",
                                        "4|10.0.0.5|Offline|0"}));
}

TEST_F(SaveScanResults, VendorIsFilledOnlyWhileMissing)
{
    struct Case {
        QString stored, override_vendor, lookup, expected;
    };
    const std::vector<Case> cases = {
        {"Acme", "Other", "Lookup", "Acme"}, // set once, never replaced
        {DASH, "Ovr", "Lookup", "Ovr"},      // the override goes first
        {DASH, "", "Lookup", "Lookup"},      {"", "", "Lookup", "Lookup"},
        {DASH, "", "Unknown", DASH}, // "Unknown" is the dash
        {DASH, "Unknown", "Lookup", DASH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored + " / " + c.override_vendor + " / " + c.lookup).toStdString());
        inventory_.exec("DELETE FROM devices");
        seed("10.0.0.10", DASH, [&](Device& d) { d.vendor = c.stored; });
        HostRecord record = host("10.0.0.10");
        record.vendor_override = c.override_vendor;
        record.vendor = c.lookup;
        expect_outcome(save({record}), true, 0, 1);
        EXPECT_EQ(devices("vendor"), std::vector<std::string>{c.expected.toStdString()});
    }

    inventory_.exec("DELETE FROM devices");
    HostRecord unknown = host("10.0.0.11");
    unknown.vendor = "Unknown";
    expect_outcome(save({unknown}), true, 1, 0);
    EXPECT_EQ(devices("vendor"), std::vector<std::string>{D});
}

TEST_F(SaveScanResults, LookupsSeeOnlyWhatWasStoredBeforeTheCall)
{
    // A device added earlier in the call is not found again: same MAC twice gives two devices...
    expect_outcome(save({host("10.0.0.1", "AA:00:00:00:00:01"), host("10.0.0.2", "AA:00:00:00:00:01")}), true, 2, 0);
    // ...and so does the same address twice.
    expect_outcome(save({host("10.0.0.7"), host("10.0.0.7")}), true, 2, 0);
    EXPECT_EQ(devices(), (std::vector<std::string>{"1|10.0.0.1|AA:00:00:00:00:01", "2|10.0.0.2|AA:00:00:00:00:01",
                                                   "3|10.0.0.7|" + D, "4|10.0.0.7|" + D}));

    // A stored address matched twice is one device updated, counted once.
    inventory_.exec("DELETE FROM devices");
    seed("10.0.0.7", DASH);
    expect_outcome(save({host("10.0.0.7"), host("10.0.0.7")}), true, 0, 1);
    EXPECT_EQ(devices(), std::vector<std::string>{"1|10.0.0.7|" + D});
}

TEST_F(SaveScanResults, AddressesSharingOneMacKeepOneDeviceEach)
{
    // A host with several addresses, or a router answering ARP for its neighbours.
    std::vector<HostRecord> sweep;
    std::vector<std::string> expected;
    for (int n = 1; n <= 6; ++n) {
        sweep.push_back(host(QStringLiteral("10.0.0.%1").arg(n), "AA:00:00:00:00:01"));
        expected.push_back(std::to_string(n) + "|10.0.0." + std::to_string(n) + "|AA:00:00:00:00:01|Online");
    }
    test::LogCapture log;
    expect_outcome(save(sweep), true, 6, 0);
    inventory_.exec("UPDATE devices SET status = 'Offline', last_seen = '2000-01-01 00:00:00'");
    expect_outcome(save(sweep), true, 0, 6);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"INFO Holdmere sync: 6 new devices, 0 updated.",
                                        "INFO Holdmere sync: 0 new devices, 6 updated."}));
    EXPECT_EQ(devices("id, ip_address, mac_address, status"), expected);
    EXPECT_EQ(devices("COUNT(*)"), std::vector<std::string>{"6"}) << "no device was updated twice";
    EXPECT_TRUE(inventory_.select("SELECT id FROM devices WHERE last_seen = '2000-01-01 00:00:00'").empty());
}

TEST_F(SaveScanResults, AMacAloneMovesADeviceOnlyFromAnAddressThatDidNotAnswer)
{
    const QString M = "AA:00:00:00:00:01";
    const QString N = "BB:00:00:00:00:02";
    const std::string m = M.toStdString();
    const std::string n = N.toStdString();
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> stored; // address, MAC
        std::vector<std::pair<QString, QString>> sweep;
        int added, updated;
        std::vector<std::string> expected; // id|address|MAC
    };
    const std::vector<Case> cases = {
        {"a genuine move", {{"10.0.0.1", M}}, {{"10.0.0.2", M}}, 0, 1, {"1|10.0.0.2|" + m}},
        {"the old address answers too",
         {{"10.0.0.1", M}},
         {{"10.0.0.1", M}, {"10.0.0.2", M}},
         1,
         1,
         {"1|10.0.0.1|" + m, "2|10.0.0.2|" + m}},
        {"the same, the new address listed first",
         {{"10.0.0.1", M}},
         {{"10.0.0.2", M}, {"10.0.0.1", M}},
         1,
         1,
         {"1|10.0.0.1|" + m, "2|10.0.0.2|" + m}},
        {"one stored device, two new addresses: one moves, one is new",
         {{"10.0.0.1", M}},
         {{"10.0.0.3", M}, {"10.0.0.4", M}},
         1,
         1,
         {"1|10.0.0.3|" + m, "2|10.0.0.4|" + m}},
        {"two stored devices, two new addresses: both move",
         {{"10.0.0.1", M}, {"10.0.0.2", M}},
         {{"10.0.0.3", M}, {"10.0.0.4", M}},
         0,
         2,
         {"1|10.0.0.3|" + m, "2|10.0.0.4|" + m}},
        {"a mixed batch",
         {{"10.0.0.1", M}, {"10.0.0.2", M}, {"10.0.0.5", N}, {"10.0.0.7", DASH}},
         {{"10.0.0.1", M}, {"10.0.0.3", M}, {"10.0.0.4", M}, {"10.0.0.6", N}, {"10.0.0.7", "CC:00:00:00:00:03"}},
         1,
         4,
         {"1|10.0.0.1|" + m, "2|10.0.0.3|" + m, "3|10.0.0.6|" + n, "4|10.0.0.7|CC:00:00:00:00:03", "5|10.0.0.4|" + m}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inventory_.exec("DELETE FROM devices");
        for (const auto& [address, mac] : c.stored)
            seed(address, mac);
        std::vector<HostRecord> sweep;
        for (const auto& [address, mac] : c.sweep)
            sweep.push_back(host(address, mac));
        expect_outcome(save(sweep), true, c.added, c.updated);
        EXPECT_EQ(devices(), c.expected);
    }
}

TEST_F(SaveScanResults, WaitsOutAnotherProgramHoldingTheFile)
{
    seed("10.0.0.1", "AA:00:00:00:00:01");
    for (const char* lock : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(lock);
        std::latch held(1);
        std::thread other([&] {
            SQLite::Database db(inventory_.db_path().string(), SQLite::OPEN_READWRITE);
            db.exec(lock);
            db.exec("UPDATE devices SET notes = 'written by another program'");
            held.count_down();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            db.exec("COMMIT");
        });
        held.wait();
        QElapsedTimer clock;
        clock.start();
        const MergeOutcome outcome = save({host("10.0.0.1", "AA:00:00:00:00:01"), host("10.0.0.2")});
        const qint64 waited = clock.elapsed();
        other.join();
        EXPECT_TRUE(outcome.success);
        EXPECT_GE(waited, 300) << "the merge ran while the other program held its lock";
        inventory_.exec("DELETE FROM devices WHERE id > 1");
    }
    EXPECT_EQ(devices("id, notes"), std::vector<std::string>{"1|written by another program"});
}

TEST_F(SaveScanResults, RecordsWithoutAddressAreSkippedSilently)
{
    test::LogCapture log;
    expect_outcome(save({host(""), host("", "AA:00:00:00:00:01")}), true, 0, 0);
    expect_outcome(save({}), true, 0, 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(devices().empty());

    expect_outcome(save({host(""), host("10.0.0.1")}), true, 1, 0);
}

TEST_F(SaveScanResults, AFailureMidwayLeavesTheFileExactlyAsBefore)
{
    seed("10.0.0.1", "AA:00:00:00:00:01");
    inventory_.exec("CREATE TRIGGER refuse BEFORE INSERT ON devices WHEN NEW.ip_address = '10.0.0.66'"
                    " BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    const auto before = test::file_bytes(inventory_.db_path());

    test::LogCapture log;
    expect_outcome(save({host("10.0.0.1", "AA:00:00:00:00:01"), host("10.0.0.2"), host("10.0.0.66"), host("10.0.0.3")}),
                   false, 0, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Error saving to Holdmere: disk says no"});
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), before);

    std::ofstream(inventory_.db_path(), std::ios::trunc) << "not a database\n";
    test::LogCapture broken;
    expect_outcome(save({host("10.0.0.1")}), false, 0, 0);
    EXPECT_EQ(broken.lines(), std::vector<std::string>{"ERROR Error saving to Holdmere: file is not a database"});
}

} // namespace
} // namespace orvane
