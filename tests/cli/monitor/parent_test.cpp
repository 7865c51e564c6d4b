#include "tools/cli/cli.h"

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

CliRun run_monitor_words(const std::vector<std::string>& args)
{
    return test::run_cli("monitor", args);
}

std::optional<qint64> stored_parent(qint64 id)
{
    return MonitorStore().monitor(id)->parent_id;
}

class MonitorParentTest : public ::testing::Test {
protected:
    // router <- switch <- nas, and a printer on its own.
    void SetUp() override
    {
        for (const auto& [name, parent] : std::vector<std::pair<const char*, std::string>>{
                 {"router", ""}, {"switch", "1"}, {"nas", "2"}, {"printer", ""}}) {
            std::vector<std::string> args{"add", "--kind", "host", "--target", "127.0.0.1", "--name", name};
            if (!parent.empty())
                args.insert(args.end(), {"--parent", parent});
            const CliRun run = run_monitor_words(args);
            ASSERT_EQ(run.code, EXIT_OK) << run.err;
        }
    }

    test::TempInventory inventory_;
};

TEST_F(MonitorParentTest, AddAndEditSetTheParentAndPrintIt)
{
    EXPECT_EQ(stored_parent(3), 2);
    const CliRun edit = run_monitor_words({"edit", "4", "--parent", "1"});
    ASSERT_EQ(edit.code, EXIT_OK) << edit.err;
    EXPECT_EQ(edit.lines<Json>().at(0)["parent_id"], 1);
    EXPECT_EQ(stored_parent(4), 1);
    ASSERT_EQ(run_monitor_words({"edit", "4", "--parent", "none"}).code, EXIT_OK);
    EXPECT_EQ(stored_parent(4), std::nullopt);
    // Removing a parent leaves what hung behind it on its own, with its history.
    ASSERT_EQ(run_monitor_words({"remove", "2"}).code, EXIT_OK);
    EXPECT_EQ(stored_parent(3), std::nullopt);
}

TEST_F(MonitorParentTest, SelfLoopsAndMissingParentsAreRefusedAndNothingChanges)
{
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"edit", "3", "--parent", "3"}, EXIT_USAGE, "Invalid Input: A monitor cannot be its own parent.\n"},
        {{"edit", "1", "--parent", "3"}, EXIT_USAGE,
            "Invalid Input: Monitor 3 depends on this one already: making it the parent would form a loop.\n"},
        {{"edit", "2", "--parent", "3"}, EXIT_USAGE,
            "Invalid Input: Monitor 3 depends on this one already: making it the parent would form a loop.\n"},
        {{"edit", "1", "--parent", "99"}, EXIT_USAGE, "Invalid Input: No monitor has the id 99.\n"},
        {{"add", "--kind", "host", "--target", "127.0.0.2", "--parent", "99"}, EXIT_USAGE,
            "Invalid Input: No monitor has the id 99.\n"},
        {{"add", "--kind", "host", "--target", "127.0.0.2", "--parent", "x"}, EXIT_USAGE,
            "Invalid Input: --parent takes the id of a monitor.\n"},
        {{"edit", "1", "--parent", "0"}, EXIT_USAGE, "Invalid Input: --parent takes the id of a monitor, or none.\n"},
        {{"edit", "99", "--parent", "1"}, EXIT_FAILURE_RUN, "No monitor has the id 99.\n"},
        {{"edit", "1"}, EXIT_USAGE, "usage: orvane-cli monitor edit ID --parent ID|none\n"},
        {{"edit", "1", "--name", "x"}, EXIT_USAGE, "usage: orvane-cli monitor edit ID --parent ID|none\n"},
    };
    const std::string before = inventory_.dump();
    for (const auto& c : cases) {
        const CliRun run = run_monitor_words(c.args);
        EXPECT_EQ(run.code, c.code) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_EQ(inventory_.dump(), before);
}

} // namespace
} // namespace orvane::cli
