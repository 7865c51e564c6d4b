#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/modules/holdmere/models.h"
#include "tests/support/cli_run.h"
#include "tests/support/csv_rows.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace orvane::cli {
namespace {

using test::CliRun;

CliRun inventory(const std::vector<std::string>& args)
{
    return test::run_cli("inventory", args);
}

class InventoryCommandTest : public ::testing::Test {
protected:
    InventoryCommandTest()
    {
        const qint64 id = test::seed_device([](Device& d) {
            d.ip_address = "10.0.0.1";
            d.name = QStringLiteral("Caf\u00e9, \"front\"");
        });
        test::seed_port([&](OpenPort& p) {
            p.device_id = id;
            p.ip_address = "10.0.0.1";
            p.port = 22;
        });
    }

    test::TempInventory inventory_;
};

TEST_F(InventoryCommandTest, RefusesBadArgumentsWithTheUsage)
{
    const std::string usage = "usage: orvane-cli inventory export --format csv|json\n";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"export"},
        {"export", "--format"},
        {"export", "--format", "xml"},
        {"export", "--format", "CSV"},
        {"import", "--format", "csv"},
        {"export", "--format", "csv", "--save"},
    };
    for (const auto& args : cases) {
        const CliRun run = inventory(args);
        EXPECT_EQ(run.code, EXIT_USAGE);
        EXPECT_EQ(run.err, usage);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(InventoryCommandTest, PrintsTheWholeInventoryAsJson)
{
    const CliRun run = inventory({"export", "--format", "json"});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    const auto lines = run.lines<nlohmann::ordered_json>();
    ASSERT_EQ(lines.size(), 1U) << "one array on one line";
    const auto& devices = lines[0];
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0]["ip_address"], "10.0.0.1");
    EXPECT_EQ(devices[0]["name"], "Caf\u00e9, \"front\"");
    ASSERT_EQ(devices[0]["ports"].size(), 1U);
    EXPECT_EQ(devices[0]["ports"][0]["port"], 22);
    EXPECT_EQ(devices[0]["web_services"], nlohmann::ordered_json::array());
}

TEST_F(InventoryCommandTest, PrintsTheDevicesAsCsv)
{
    const CliRun run = inventory({"export", "--format", "csv"});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    const auto rows = test::csv_rows(run.out);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(run.out.rfind("\xEF\xBB\xBFid,", 0), 0U) << "a spreadsheet reads the file as UTF-8";
    EXPECT_EQ(rows[0].front(), "id");
    EXPECT_EQ(rows[0].size(), Device::table().columns().size() + 1);
    EXPECT_EQ(rows[0].back(), "ports");
    EXPECT_EQ(rows[1][1], "10.0.0.1");
    EXPECT_EQ(rows[1][2], "Caf\u00e9, \"front\"");
    EXPECT_EQ(rows[1][3], "") << "no placeholder";
    EXPECT_EQ(rows[1].back(), "22");
}

TEST_F(InventoryCommandTest, AnUnreadableInventoryFailsWithNothingPrinted)
{
    set_database_override(inventory_.damaged_copy(test::Damage::page_overwritten, "open_ports"));
    test::LogCapture log;
    const CliRun run = inventory({"export", "--format", "json"});
    EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(log.contains_prefix("ERROR Error reading the inventory: "));
}

} // namespace
} // namespace orvane::cli
