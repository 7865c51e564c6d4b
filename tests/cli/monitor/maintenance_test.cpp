#include "tools/cli/cli.h"

#include "app/modules/sentrova/maintenance_store.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/cli_run.h"
#include "tests/support/inventory_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using test::CliRun;
using Json = nlohmann::ordered_json;

CliRun maintenance(std::vector<std::string> args)
{
    args.insert(args.begin(), "maintenance");
    return test::run_cli("monitor", args);
}

class MaintenanceCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Monitor monitor;
        monitor.name = QStringLiteral("nas");
        monitor.target = QStringLiteral("127.0.0.1");
        nas_ = MonitorStore().add_monitor(monitor);
    }

    test::TempInventory inventory_;
    qint64 nas_ = 0;
};

TEST_F(MaintenanceCommandTest, AddPrintsTheStoredWindowAndListAndRemoveFollow)
{
    const CliRun once = maintenance({"add", "--from", "2026-03-02T01:00Z", "--until", "2026-03-02T03:30+01:00",
        "--monitors", std::to_string(nas_), "--name", " firmware "});
    ASSERT_EQ(once.code, EXIT_OK) << once.err;
    const Json expected_once = {{"id", 1}, {"name", "firmware"}, {"kind", "once"}, {"from", "2026-03-02T01:00:00Z"},
        {"until", "2026-03-02T02:30:00Z"}, {"weekly", nullptr}, {"at", nullptr}, {"minutes", nullptr},
        {"monitors", {nas_}}, {"active", false}};
    ASSERT_EQ(once.lines<Json>().size(), 1u);
    EXPECT_EQ(once.lines<Json>()[0].dump(), expected_once.dump());

    const CliRun weekly = maintenance({"add", "--weekly", "sat-sun", "--at", "2:05", "--minutes", "90"});
    ASSERT_EQ(weekly.code, EXIT_OK) << weekly.err;
    const Json weekly_line = weekly.lines<Json>().at(0);
    EXPECT_EQ(weekly_line["kind"], "weekly");
    EXPECT_EQ(weekly_line["weekly"], "sat,sun");
    EXPECT_EQ(weekly_line["at"], "02:05");
    EXPECT_EQ(weekly_line["minutes"], 90);
    EXPECT_EQ(weekly_line["monitors"], Json::array());

    const CliRun list = maintenance({"list"});
    ASSERT_EQ(list.code, EXIT_OK) << list.err;
    ASSERT_EQ(list.lines<Json>().size(), 2u);
    EXPECT_EQ(list.lines<Json>()[0].dump(), expected_once.dump());

    EXPECT_EQ(maintenance({"remove", "1"}).out, "{\"removed\": 1}\n");
    const CliRun again = maintenance({"remove", "1"});
    EXPECT_EQ(again.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(again.err, "No maintenance window has the id 1.\n");
    EXPECT_EQ(MaintenanceStore(engine()).windows().size(), 1u);
}

TEST_F(MaintenanceCommandTest, BadWindowsAreRefusedWithAClearMessageAndNothingStored)
{
    const struct {
        std::vector<std::string> args;
        std::string message; // the start of standard error
    } cases[] = {
        {{"add"}, "usage: orvane-cli monitor maintenance add"},
        {{"add", "--from", "2026-03-02T01:00"}, "usage: orvane-cli monitor maintenance add"},
        {{"add", "--from", "2026-03-02T01:00", "--until", "2026-03-02T02:00", "--weekly", "mon"},
            "usage: orvane-cli monitor maintenance add"},
        {{"add", "--weekly", "mon", "--at", "01:00"}, "usage: orvane-cli monitor maintenance add"},
        {{"add", "--from", "x", "--until", "x", "--from", "y"}, "usage: orvane-cli monitor maintenance add"},
        {{"add", "--from", "tomorrow", "--until", "2026-03-02T02:00"}, "Invalid Input: --from and --until take"},
        {{"add", "--from", "2026-03-02T02:00Z", "--until", "2026-03-02T02:00Z"},
            "Invalid Input: A maintenance window must end after it starts."},
        {{"add", "--weekly", "funday", "--at", "01:00", "--minutes", "5"}, "Invalid Input: --weekly takes days"},
        {{"add", "--weekly", "mon", "--at", "25:00", "--minutes", "5"}, "Invalid Input: --at takes"},
        {{"add", "--weekly", "mon", "--at", "01:00", "--minutes", "ten"}, "Invalid Input: --minutes takes"},
        {{"add", "--weekly", "mon", "--at", "01:00", "--minutes", "10080"},
            "Invalid Input: A weekly maintenance window lasts"},
        {{"add", "--weekly", "mon", "--at", "01:00", "--minutes", "0"},
            "Invalid Input: A weekly maintenance window lasts"},
        {{"add", "--weekly", "mon", "--at", "01:00", "--minutes", "5", "--monitors", "1,x"},
            "Invalid Input: --monitors takes"},
        {{"add", "--weekly", "mon", "--at", "01:00", "--minutes", "5", "--monitors", "99"},
            "Invalid Input: No monitor has the id 99."},
        {{"list", "extra"}, "usage: orvane-cli monitor maintenance list"},
        {{"remove", "one"}, "usage: orvane-cli monitor maintenance remove ID"},
        {{"pause"}, "usage: orvane-cli monitor maintenance add|list|remove"},
    };
    for (const auto& c : cases) {
        const CliRun run = maintenance(c.args);
        EXPECT_EQ(run.code, EXIT_USAGE) << c.message;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << c.message;
    }
    EXPECT_TRUE(MaintenanceStore(engine()).windows().empty());
}

} // namespace
} // namespace orvane::cli
