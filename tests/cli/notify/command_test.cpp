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
        {{"edit"}, "usage: orvane-cli notify edit ID"},
        {{"edit", "x", "--name", "n"}, "usage: orvane-cli notify edit ID"},
        {{"edit", "1", "--kind", "gotify"}, "usage: orvane-cli notify edit ID"},
        {{"edit", "1", "--name"}, "usage: orvane-cli notify edit ID"},
        {{"route"}, "usage: orvane-cli notify route"},
        {{"route", "device", "1"}, "usage: orvane-cli notify route"},
        {{"route", "monitor", "1", "--channels"}, "usage: orvane-cli notify route"},
        {{"route", "monitor", "1", "--channels", "1,x"}, "usage: orvane-cli notify route"},
        {{"route", "monitor", "1", "--channels", ""}, "usage: orvane-cli notify route"},
        {{"route", "monitor", "1", "--to", "1"}, "usage: orvane-cli notify route"},
        {{"send"}, "usage: orvane-cli notify add|edit|list|remove|test|log|route"},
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

TEST_F(NotifyCommandTest, EditChangesOnlyWhatIsGivenAndKeepsTheSecrets)
{
    std::string last_key;
    test::LoopbackServer server([&last_key](const test::TestHttpRequest& request) {
        last_key = request.header("X-Gotify-Key");
        return test::http_response(request, 200, "Done");
    });
    const std::string url = server.url("").toStdString();
    ASSERT_EQ(run_cli("notify", {"add", "--kind", "gotify", "--url", url, "--token", TOKEN, "--name", "home",
                                    "--events", "down"}).code, EXIT_OK);
    ASSERT_EQ(run_cli("notify", {"add", "--kind", "slack", "--url", "https://hooks.slack.example/T1/B2/slack_secret_9",
                                    "--name", "team"}).code, EXIT_OK);

    const auto renamed = run_cli("notify", {"edit", "1", "--name", "phone", "--events", "down,up"});
    ASSERT_EQ(renamed.code, EXIT_OK) << renamed.err;
    EXPECT_EQ(renamed.lines().at(0)["name"], "phone");
    EXPECT_EQ(renamed.lines().at(0)["url"], url);
    EXPECT_EQ(renamed.lines().at(0)["events"], nlohmann::json::array({"down", "up"}));
    EXPECT_EQ(run_cli("notify", {"test", "1"}).code, EXIT_OK);
    EXPECT_EQ(last_key, TOKEN);

    const auto all_kinds = run_cli("notify", {"edit", "1", "--events", "all", "--token", "tk_new_7"});
    ASSERT_EQ(all_kinds.code, EXIT_OK) << all_kinds.err;
    EXPECT_EQ(all_kinds.lines().at(0)["events"], nlohmann::json::array());
    EXPECT_EQ(all_kinds.out.find("tk_new_7"), std::string::npos);
    EXPECT_EQ(run_cli("notify", {"test", "1"}).code, EXIT_OK);
    EXPECT_EQ(last_key, "tk_new_7");

    // A secret webhook address stays unless a new one is given, and is never printed.
    const auto team = run_cli("notify", {"edit", "2", "--name", "ops"});
    ASSERT_EQ(team.code, EXIT_OK) << team.err;
    EXPECT_EQ(team.lines().at(0)["url"], "https://hooks.slack.example/\u2026");
    const auto moved = run_cli("notify", {"edit", "2", "--url", "https://hooks.slack.example/T1/B3/slack_secret_10"});
    ASSERT_EQ(moved.code, EXIT_OK) << moved.err;
    EXPECT_EQ((moved.out + team.out).find("slack_secret"), std::string::npos);

    // A change that leaves the channel invalid changes nothing.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case bad[] = {
        {{"edit", "1", "--url", "ftp://g.example"}, "Invalid Input: The URL must be"},
        {{"edit", "1", "--token", ""}, "Invalid Input: A gotify channel needs --token."},
        {{"edit", "1", "--topic", "t"}, "Invalid Input: A gotify channel takes no --topic."},
        {{"edit", "1", "--events", "down,soon"}, "Invalid Input: Unknown event kind: soon"},
    };
    for (const Case& c : bad) {
        const auto run = run_cli("notify", c.args);
        EXPECT_EQ(run.code, EXIT_USAGE) << c.args.at(2);
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    }
    const auto missing = run_cli("notify", {"edit", "9", "--name", "x"});
    EXPECT_EQ(missing.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(missing.err, "No channel has the id 9.\n");
    const auto listed = run_cli("notify", {"list"}).lines();
    EXPECT_EQ(listed.at(0)["name"], "phone");
    EXPECT_EQ(listed.at(0)["url"], url);
    EXPECT_EQ(listed.at(1)["name"], "ops");
    EXPECT_EQ(run_cli("notify", {"test", "1"}).code, EXIT_OK);
    EXPECT_EQ(last_key, "tk_new_7");
}

TEST_F(NotifyCommandTest, RouteChoosesTheChannelsOfAMonitorOrWatchUntilTheyAreRemoved)
{
    for (const char* name : {"phone", "team"}) {
        ASSERT_EQ(run_cli("notify", {"add", "--kind", "ntfy", "--url", "https://ntfy.lab.example", "--topic", "lab",
                                        "--name", name}).code, EXIT_OK);
    }
    ASSERT_EQ(run_cli("monitor", {"add", "--kind", "host", "--target", "127.0.0.1"}).code, EXIT_OK);
    ASSERT_EQ(run_cli("watch", {"add", "10.9.8.0/29"}).code, EXIT_OK);

    EXPECT_EQ(run_cli("notify", {"route", "monitor", "1"}).out, "{\"monitor\":1,\"channels\":\"all\"}\n");
    EXPECT_EQ(run_cli("notify", {"route", "monitor", "1", "--channels", "2"}).out,
        "{\"monitor\":1,\"channels\":[2]}\n");
    EXPECT_EQ(run_cli("notify", {"route", "watch", "1", "--channels", "2,1"}).out,
        "{\"watch\":1,\"channels\":[1,2]}\n");

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case missing[] = {
        {{"route", "monitor", "2"}, "No monitor has the id 2.\n"},
        {{"route", "watch", "3", "--channels", "1"}, "No watch has the id 3.\n"},
        {{"route", "monitor", "1", "--channels", "1,7"}, "No channel has the id 7.\n"},
    };
    for (const Case& c : missing) {
        const auto run = run_cli("notify", c.args);
        EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_EQ(run_cli("notify", {"route", "monitor", "1"}).out, "{\"monitor\":1,\"channels\":[2]}\n");

    // The only chosen channel gone, the monitor's alerts go to every channel again.
    ASSERT_EQ(run_cli("notify", {"remove", "2"}).code, EXIT_OK);
    EXPECT_EQ(run_cli("notify", {"route", "monitor", "1"}).out, "{\"monitor\":1,\"channels\":\"all\"}\n");
    EXPECT_EQ(run_cli("notify", {"route", "watch", "1"}).out, "{\"watch\":1,\"channels\":[1]}\n");
    EXPECT_EQ(run_cli("notify", {"route", "watch", "1", "--channels", "all"}).out,
        "{\"watch\":1,\"channels\":\"all\"}\n");
}

} // namespace
} // namespace orvane::cli
