#include "app/modules/holdmere/service.h"

#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

// Three devices: 1 and 2 with a port and a web service each, 3 bare.
class DeleteDevices : public ::testing::Test {
protected:
    DeleteDevices()
    {
        for (int n = 1; n <= 3; ++n) {
            const QString ip = QStringLiteral("10.0.0.%1").arg(n);
            const qint64 id = test::seed_device([&](Device& d) { d.ip_address = ip; });
            if (n == 3)
                continue;
            const qint64 port = test::seed_port([&](OpenPort& p) {
                p.device_id = id;
                p.ip_address = ip;
                p.port = 80;
            });
            test::seed_web_service([&](WebService& w) {
                w.device_id = id;
                w.service_id = port;
                w.ip_address = ip;
                w.url = "http://" + ip + "/";
            });
        }
    }

    // The devices as a page shows them: copies of the rows, loaded in a session of their own.
    static std::vector<Device> shown(const std::vector<qint64>& ids)
    {
        Session session = SessionLocal();
        std::vector<Device> rows;
        for (const auto& device : HoldmereService::get_all_devices(session)) {
            if (std::find(ids.begin(), ids.end(), *device->id) != ids.end())
                rows.push_back(*device);
        }
        return rows;
    }

    static DeleteOutcome remove(const std::vector<Device>& seen)
    {
        Session session = SessionLocal();
        return HoldmereService::delete_devices(session, seen);
    }

    std::vector<std::string> ids(const std::string& table) const
    {
        return inventory_.select("SELECT id FROM " + table + " ORDER BY id");
    }

    test::TempInventory inventory_;
};

TEST_F(DeleteDevices, DeletesTheChosenDevicesWithTheirPortsAndWebServices)
{
    test::LogCapture log;
    const DeleteOutcome outcome = remove(shown({2, 3}));
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.deleted, (std::vector<qint64>{2, 3}));
    EXPECT_EQ(outcome.ports_deleted, 1);
    EXPECT_EQ(outcome.web_services_deleted, 1);
    EXPECT_TRUE(outcome.missing.empty() && outcome.changed.empty() && outcome.error.isEmpty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Deleted 2 devices with 1 ports and 1 web services."});

    EXPECT_EQ(ids("devices"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(inventory_.select("SELECT device_id FROM open_ports"), std::vector<std::string>{"1"});
    EXPECT_EQ(inventory_.select("SELECT device_id FROM web_services"), std::vector<std::string>{"1"});
}

TEST_F(DeleteDevices, NothingChosenIsASuccessThatChangesNothing)
{
    const std::string before = inventory_.dump();
    test::LogCapture log;
    EXPECT_TRUE(remove({}).success);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(inventory_.dump(), before);
}

TEST_F(DeleteDevices, AGoneOrChangedDeviceRefusesTheWholeBatch)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<Device>&)> meanwhile; // what happens between showing and deleting
        std::vector<qint64> missing;
        std::vector<qint64> changed;
    };
    const std::vector<Case> cases = {
        {"unknown id", [](std::vector<Device>& rows) { rows.back().id = 42; }, {42}, {}},
        {"deleted by another session",
         [](std::vector<Device>& rows) { ASSERT_TRUE(remove({rows.back()}).success); },
         {3},
         {}},
        {"edited by another session",
         [](std::vector<Device>&) {
             Session other = SessionLocal();
             ASSERT_TRUE(HoldmereService::update_manual_fields(other, 1, "mine", "NAS", "", ""));
         },
         {},
         {1}},
        {"seen by a sweep meanwhile",
         [this](std::vector<Device>&) { inventory_.exec("UPDATE devices SET last_seen = 'later' WHERE id = 1"); },
         {},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Device> rows = shown({1, 2, 3});
        c.meanwhile(rows);
        const std::string before = inventory_.dump();

        test::LogCapture log;
        const DeleteOutcome outcome = remove(rows);
        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(outcome.deleted.empty());
        EXPECT_EQ(outcome.missing, c.missing);
        EXPECT_EQ(outcome.changed, c.changed);
        EXPECT_TRUE(outcome.error.isEmpty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Delete refused: " + std::to_string(c.missing.size())
                                                        + " devices gone and " + std::to_string(c.changed.size())
                                                        + " changed since they were shown."});
        EXPECT_EQ(inventory_.dump(), before);
    }
}

TEST_F(DeleteDevices, ADeviceChosenTwiceIsDeletedOnce)
{
    std::vector<Device> rows = shown({1});
    rows.push_back(rows.front());
    const DeleteOutcome outcome = remove(rows);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.deleted, std::vector<qint64>{1});
}

TEST_F(DeleteDevices, AFailureMidwayLeavesTheFileByteForByte)
{
    inventory_.exec("CREATE TRIGGER refuse BEFORE DELETE ON web_services WHEN OLD.device_id = 2"
                    " BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
    const auto before = test::file_bytes(inventory_.db_path());

    test::LogCapture log;
    const DeleteOutcome outcome = remove(shown({1, 2, 3}));
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.deleted.empty());
    EXPECT_EQ(outcome.error, QString("delete refused"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Error deleting devices: delete refused"});
    EXPECT_EQ(test::file_bytes(inventory_.db_path()), before);
}

} // namespace
} // namespace orvane
