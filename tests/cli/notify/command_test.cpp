#include "tools/cli/cli.h"

#include "tests/support/cli_run.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace orvane::cli {
namespace {

using test::run_cli;

constexpr const char* TOKEN = "tk_cli_secret_51b2";

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class NotifyCommandTest : public ::testing::Test {
protected:
    test::TempInventory inventory;
};

TEST_F(NotifyCommandTest, AddListRemoveKeepSecretsOutOfEveryOutput)
{
    const auto added = run_cli("notify", {"add", "--kind", "ntfy", "--url", "https://ntfy.lab.example", "--topic",
                                             "lab", "--token", TOKEN, "--name", "phone", "--events", "down,up"});
    ASSERT_EQ(added.code, EXIT_OK) << added.err;
    const auto channel = added.lines().at(0);
    EXPECT_EQ(channel["id"], 1);
    EXPECT_EQ(channel["name"], "phone");
    EXPECT_EQ(channel["options"]["topic"], "lab");
    EXPECT_EQ(channel["events"], nlohmann::json::array({"down", "up"}));
    const auto hook = run_cli("notify", {"add", "--kind", "discord", "--url",
                                            "https://discord.example/api/webhooks/1/hook_secret_e4"});
    ASSERT_EQ(hook.code, EXIT_OK) << hook.err;
    EXPECT_EQ(hook.lines().at(0)["url"], "https://discord.example/\u2026");

    const auto listed = run_cli("notify", {"list"});
    ASSERT_EQ(listed.code, EXIT_OK);
    ASSERT_EQ(listed.lines().size(), 2u);
    for (const auto* run : {&added, &hook, &listed}) {
        EXPECT_EQ((run->out + run->err).find(TOKEN), std::string::npos);
        EXPECT_EQ((run->out + run->err).find("hook_secret"), std::string::npos);
    }
    EXPECT_EQ(file_text(inventory.db_path()).find(TOKEN), std::string::npos);

    const auto removed = run_cli("notify", {"remove", "1"});
    EXPECT_EQ(removed.code, EXIT_OK);
    EXPECT_EQ(removed.out, "{\"removed\": 1}\n");
    const auto again = run_cli("notify", {"remove", "1"});
    EXPECT_EQ(again.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(again.err, "No channel has the id 1.\n");
    EXPECT_EQ(run_cli("notify", {"list"}).lines().size(), 1u);
}

TEST_F(NotifyCommandTest, BadInputGetsAClearMessageAndStoresNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string err_start;
    };
    const Case cases[] = {
        {{"add", "--url", "https://ntfy.lab.example"}, "usage: orvane-cli notify add"},
        {{"add", "--kind", "ntfy", "--kind", "ntfy"}, "usage: orvane-cli notify add"},
        {{"add", "--kind", "ntfy", "--url"}, "usage: orvane-cli notify add"},
        {{"add", "--kind", "pager", "--url", "https://x.example"}, "Unknown kind: pager"},
        {{"add", "--kind", "desktop"}, "Unknown kind: desktop"},
        {{"add", "--kind", "ntfy", "--url", "not a url", "--topic", "t"}, "Invalid Input: The URL must be"},
        {{"add", "--kind", "gotify", "--url", "https://g.example"}, "Invalid Input: A gotify channel needs --token."},
        {{"add", "--kind", "ntfy", "--url", "https://n.example", "--topic", "t", "--events", "down,later"},
            "Invalid Input: Unknown event kind: later"},
        {{"remove", "x"}, "usage: orvane-cli notify remove ID"},
        {{"test", "0"}, "usage: orvane-cli notify test ID"},
        {{"log", "--limit", "-1"}, "usage: orvane-cli notify log"},
        {{"send"}, "usage: orvane-cli notify add|list|remove|test|log"},
    };
    for (const Case& c : cases) {
        const auto run = run_cli("notify", c.args);
        EXPECT_EQ(run.code, EXIT_USAGE) << c.args.at(0);
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_TRUE(run_cli("notify", {"list"}).out.empty());
}

TEST_F(NotifyCommandTest, TestSendsAMessageNowAndItsOutcomeReachesTheLog)
{
    test::LoopbackServer accepting([](const test::TestHttpRequest& request) {
        return test::http_response(request, request.header("X-Gotify-Key") == TOKEN ? 200 : 401, "Done");
    });
    // The token comes from standard input, out of the process list.
    std::istringstream input(std::string(TOKEN) + "\n");
    auto* const saved = std::cin.rdbuf(input.rdbuf());
    const auto added = run_cli("notify", {"add", "--kind", "gotify", "--url", accepting.url("").toStdString(),
                                             "--token", "-", "--name", "home"});
    std::cin.rdbuf(saved);
    ASSERT_EQ(added.code, EXIT_OK) << added.err;
    const auto wrong = run_cli("notify", {"add", "--kind", "gotify", "--url", accepting.url("").toStdString(),
                                             "--token", "wrong", "--name", "stale"});
    ASSERT_EQ(wrong.code, EXIT_OK) << wrong.err;

    const auto sent = run_cli("notify", {"test", "1"});
    EXPECT_EQ(sent.code, EXIT_OK) << sent.err;
    EXPECT_EQ(sent.out, "{\"channel\":1,\"delivered\":true,\"outcome\":\"Gotify: delivered\"}\n");
    const auto refused = run_cli("notify", {"test", "2"});
    EXPECT_EQ(refused.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(refused.out, "{\"channel\":2,\"delivered\":false,\"outcome\":\"Gotify: HTTP 401\"}\n");
    EXPECT_EQ(run_cli("notify", {"test", "3"}).err, "No channel has the id 3.\n");

    const auto log = run_cli("notify", {"log"}).lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["name"], "stale");
    EXPECT_EQ(log[0]["outcome"], "Gotify: HTTP 401");
    EXPECT_EQ(log[1]["name"], "home");
    EXPECT_EQ(log[1]["delivered"], true);
    EXPECT_EQ(log[1]["title"], "Orvane test message");
    EXPECT_EQ(run_cli("notify", {"log", "--limit", "1"}).lines().size(), 1u);
}

} // namespace
} // namespace orvane::cli
