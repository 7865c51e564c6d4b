#include "app/modules/holdmere/service.h"

#include "app/core/text.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::string D = DASH.toStdString();

PortScanRecord open_port(const QString& ip, int port, const QString& service = "SSH", double response_time = 1.25)
{
    PortScanRecord record;
    record.ip = ip;
    record.port = port;
    record.service = service;
    record.response_time = response_time;
    record.last_checked = "ignored";
    return record;
}

MergeOutcome save(const std::vector<PortScanRecord>& records)
{
    Session session = SessionLocal();
    return HoldmereService::save_port_scan_results(session, records);
}

void expect_outcome(const MergeOutcome& outcome, bool success, int added, int updated)
{
    EXPECT_EQ(outcome.success, success);
    EXPECT_EQ(outcome.added, added);
    EXPECT_EQ(outcome.updated, updated);
}

class SavePortScanResults : public ::testing::Test {
protected:
    std::vector<std::string> ports(const std::string& columns = "id, device_id, ip_address, port, protocol") const
    {
        return inventory_.select("SELECT " + columns + " FROM open_ports ORDER BY id");
    }

    test::TempInventory inventory_;
};

TEST_F(SavePortScanResults, AnUnknownAddressGetsOneBareDeviceForAllItsPorts)
{
    test::LogCapture log;
    expect_outcome(save({open_port("10.0.0.9", 22, "SSH", 12.357), open_port("10.0.0.9", 80, "HTTP", 5)}), true, 2, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Sockwell sync: 2 new ports, 0 updated."});

    EXPECT_EQ(inventory_.select("SELECT id, ip_address, name, detected_hostname, mac_address, vendor, device_type,"
                                " status, tags, notes, discovery_source, confidence, response_time, source_module,"
                                " first_seen = last_seen FROM devices"),
              std::vector<std::string>{"1|10.0.0.9|" + D + "|" + D + "|" + D + "|" + D + "|Unclassified|Online|||" + D
                                       + "|" + D + "|0|Sockwell|1"});
    EXPECT_EQ(ports("device_id, ip_address, port, protocol, service_guess, state, response_time, source_module,"
                    " first_seen = last_seen"),
              (std::vector<std::string>{"1|10.0.0.9|22|TCP|SSH|Open|12.36|Sockwell|1",
                                        "1|10.0.0.9|80|TCP|HTTP|Open|5.0|Sockwell|1"}));
}

TEST_F(SavePortScanResults, SavingAgainRefreshesOnlyLastSeenStateAndTime)
{
    expect_outcome(save({open_port("10.0.0.9", 22, "SSH"), open_port("10.0.0.9", 443, "HTTPS")}), true, 2, 0);
    inventory_.exec("UPDATE open_ports SET first_seen = '2000-01-01 00:00:00', last_seen = '2000-01-01 00:00:00'");
    const std::string kept = "id, device_id, ip_address, port, protocol, service_guess, first_seen, source_module";
    const auto kept_before = ports(kept);
    const auto device_before = inventory_.dump().substr(0, inventory_.dump().find("[open_ports]"));

    PortScanRecord ssh = open_port("10.0.0.9", 22, "renamed service", 7.0);
    ssh.state = "Filtered";
    test::LogCapture log;
    expect_outcome(save({ssh, open_port("10.0.0.9", 443, "other", 9.5)}), true, 0, 2);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Sockwell sync: 0 new ports, 2 updated."});
    EXPECT_EQ(ports(kept), kept_before) << "the earlier service name stays";
    EXPECT_EQ(ports("state, response_time, last_seen > first_seen"),
              (std::vector<std::string>{"Filtered|7.0|1", "Open|9.5|1"}));
    EXPECT_EQ(inventory_.dump().substr(0, inventory_.dump().find("[open_ports]")), device_before)
        << "a port scan does not count as seeing the device";
}

TEST_F(SavePortScanResults, PortsAttachByAddressToTheLowestIdentifier)
{
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.5";
        d.mac_address = "AA:00:00:00:00:01";
        d.last_seen = "2000-01-01 00:00:00";
        d.status = "Offline";
    });
    test::seed_device([](Device& d) { d.ip_address = "10.0.0.5"; });
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.6";
        d.detected_hostname = "10.0.0.5"; // names play no part
    });
    const std::string devices_before = inventory_.dump();

    expect_outcome(save({open_port("10.0.0.5", 22)}), true, 1, 0);
    EXPECT_EQ(ports(), std::vector<std::string>{"1|1|10.0.0.5|22|TCP"});
    EXPECT_EQ(inventory_.select("SELECT count(*) FROM devices"), std::vector<std::string>{"3"});
    const auto devices = [](const std::string& dump) {
        const auto from = dump.find("[devices]");
        return dump.substr(from, dump.find("[open_ports]") - from);
    };
    EXPECT_EQ(devices(inventory_.dump()), devices(devices_before));
}

TEST_F(SavePortScanResults, TheProtocolIsPartOfThePortsIdentity)
{
    expect_outcome(save({open_port("10.0.0.9", 53)}), true, 1, 0);
    PortScanRecord udp = open_port("10.0.0.9", 53);
    udp.protocol = "UDP";
    expect_outcome(save({udp}), true, 1, 0);
    EXPECT_EQ(ports(), (std::vector<std::string>{"1|1|10.0.0.9|53|TCP", "2|1|10.0.0.9|53|UDP"}));
}

TEST_F(SavePortScanResults, RecordsWithoutAddressOrPortAreSkippedSilently)
{
    test::LogCapture log;
    expect_outcome(save({}), true, 0, 0);
    expect_outcome(save({open_port("", 22), open_port("10.0.0.9", 0)}), true, 0, 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(inventory_.select("SELECT count(*) FROM devices"), std::vector<std::string>{"0"});
}

TEST_F(SavePortScanResults, AFailureMidwayRollsBackTheDevicesItCreated)
{
    test::seed_device([](Device& d) { d.ip_address = "10.0.0.1"; });
    inventory_.exec("CREATE TRIGGER refuse BEFORE INSERT ON open_ports WHEN NEW.port = 666"
                    " BEGIN SELECT RAISE(ABORT, 'port refused'); END");
    const auto before = test::file_bytes(inventory_.db_path());

    test::LogCapture log;
    expect_outcome(save({open_port("10.0.0.1", 22), open_port("10.0.0.2", 80), open_port("10.0.0.3", 666),
                         open_port("10.0.0.4", 443)}),
                   false, 0, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Error saving Sockwell results: port refused"});
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), before);
}

} // namespace
} // namespace orvane
