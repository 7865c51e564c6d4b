#include "tools/cli/cli.h"
#include "tools/cli/cli_support.h"

#include "app/core/text.h"
#include "tests/support/cli_run.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tls_test_certs.h"

#include <QObject>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using test::CliRun;

using test::http_response;
using test::LoopbackServer;
using test::ServerBehaviour;
using test::TestHttpRequest;

CliRun web(const std::vector<std::string>& args)
{
    return test::run_cli("web", args);
}

std::string titled_page(const TestHttpRequest& r)
{
    return http_response(r, 200, "OK", {{"Content-Type", "text/html"}, {"Server", "Loopback"}},
                         "<html><title>Command Line</title></html>");
}

TEST(WebCommand, RefusesBadRequestsWithThePageTexts)
{
    test::TempBaseDir base;
    const std::string usage = "usage: orvane-cli web URL [--insecure] [--save]\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, usage},
        {{"--save", "--insecure"}, usage},
        {{"http://127.0.0.1/", "http://127.0.0.2/"}, usage},
        {{"http://127.0.0.1/", "--verbose"}, usage},
        {{"  "}, "Invalid Input: URL cannot be empty.\n"},
        {{"ftp://host"}, "Invalid Input: URL must start with http:// or https://\n"},
        {{"http://"}, "Invalid Input: Invalid URL format.\n"},
        {{"http://host:0"}, "Invalid Input: Port must be between 1 and 65535.\n"},
        {{"http://host:abc"}, "Invalid Input: Invalid URL format.\n"},
        // Control characters inside the URL would forge log lines or reach the terminal raw.
        {{"http://127.0.0.1/\r\nINFO Forged line"}, "Invalid Input: Invalid URL format.\n"},
        {{"http://127.0.0.1/\x1b]0;title\x07"}, "Invalid Input: Invalid URL format.\n"},
        {{"http://127.0.0.1/a\tb"}, "Invalid Input: Invalid URL format.\n"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun run = web(args);
        EXPECT_EQ(run.code, EXIT_USAGE) << message;
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
    }
}

TEST(WebCommand, PrintsTheRecordAsOneJsonObject)
{
    test::TempBaseDir base;
    LoopbackServer server(titled_page);
    const std::string url = server.url("/").toStdString();
    const CliRun run = web({"  " + url + " "});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    const auto lines = run.lines<nlohmann::ordered_json>();
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::ordered_json& record = lines[0];
    std::vector<std::string> keys;
    for (const auto& item : record.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "status", "http_code", "title", "server", "ssl_expiry",
                                              "response_time", "last_checked", "error", "scheme", "host", "port",
                                              "reason", "final_url", "redirect_count", "content_type", "ssl_enabled",
                                              "ssl_issuer"}));
    EXPECT_EQ(record["url"], url);
    EXPECT_EQ(record["status"], "Online");
    EXPECT_EQ(record["title"], "Command Line");
    EXPECT_EQ(record["server"], "Loopback");
    EXPECT_TRUE(record["ssl_expiry"].is_null());
    EXPECT_EQ(record["port"], server.port());
    EXPECT_EQ(record["http_code"], 200);
    EXPECT_TRUE(record["response_time"].is_number_integer()) << record["response_time"].dump();
    EXPECT_EQ(record["ssl_enabled"], false);
}

TEST(WebCommand, AUrlWithoutASchemeIsCheckedAsHttp)
{
    test::TempBaseDir base;
    LoopbackServer server(titled_page);
    const std::string typed = "127.0.0.1:" + std::to_string(server.port()) + "/";
    const CliRun run = web({typed});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_NE(run.err.find("No scheme given: checking http://" + typed), std::string::npos) << run.err;
    const auto lines = run.lines<nlohmann::ordered_json>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["url"], "http://" + typed);
    EXPECT_EQ(lines[0]["status"], "Online");
}

TEST(WebCommand, InsecureAllowsTheUnverifiedRetry)
{
    test::TempBaseDir base;
    LoopbackServer server(titled_page, &test::test_pki().self_signed);
    const std::string url = server.url("/").toStdString();

    const auto strict = web({url}).lines<nlohmann::ordered_json>();
    ASSERT_EQ(strict.size(), 1u);
    EXPECT_EQ(strict[0]["status"], "TLS Warning");
    EXPECT_TRUE(strict[0]["http_code"].is_null());
    EXPECT_TRUE(strict[0]["response_time"].is_number_integer()) << "a refused certificate is no time-out";

    const auto insecure = web({url, "--insecure"}).lines<nlohmann::ordered_json>();
    ASSERT_EQ(insecure.size(), 1u);
    EXPECT_EQ(insecure[0]["status"], "TLS Warning");
    EXPECT_EQ(insecure[0]["error"], "Untrusted or Self-Signed Certificate");
    EXPECT_EQ(insecure[0]["http_code"], 200);
    EXPECT_EQ(insecure[0]["title"], "Command Line");
}

TEST(WebCommand, SaveMergesAndReportsTheOutcome)
{
    test::TempInventory inventory;
    LoopbackServer server(titled_page);
    const std::string url = server.url("/").toStdString();

    const CliRun first = web({url, "--save"});
    ASSERT_EQ(first.code, EXIT_OK) << first.err;
    auto lines = first.lines<nlohmann::ordered_json>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["status"], "Online");
    EXPECT_EQ(nlohmann::json::parse(lines[1].dump()),
              nlohmann::json::parse(R"({"saved": true, "added": 1, "updated": 0})"));

    lines = web({url, "--save"}).lines<nlohmann::ordered_json>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[1].dump()),
              nlohmann::json::parse(R"({"saved": true, "added": 0, "updated": 1})"));
    EXPECT_EQ(inventory.select("SELECT url, status, page_title FROM web_services"),
              (std::vector<std::string>{url + "|Online|Command Line"}));
}

TEST(WebCommand, CredentialsAreNeitherPrintedNorSaved)
{
    test::TempInventory inventory;
    test::LogCapture log;
    LoopbackServer server(titled_page);
    const std::string bare = server.url("/").toStdString();
    const CliRun run = web({"http://admin:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/", "--save"});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_EQ(run.out.find("hunter2"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("admin"), std::string::npos) << run.out;
    const auto lines = run.lines<nlohmann::ordered_json>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["url"], bare);
    EXPECT_EQ(lines[0]["final_url"], bare);
    EXPECT_EQ(inventory.select("SELECT url, final_url FROM web_services"),
              (std::vector<std::string>{bare + "|" + bare}));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST(WebCommand, InterruptEndsAHeldCheckPromptly)
{
    test::TempBaseDir base;
    test::HostilePeer peer(test::HostilePeer::Kind::header_drip);
    QObject context;
    QTimer::singleShot(300, &context, [] { InterruptWatch::request_interrupt(); });
    const auto started = std::chrono::steady_clock::now();
    const CliRun run = web({peer.url("/").toStdString()});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(run.out, "");
    // Ctrl-C after 300 ms; the target is half a second from there, with room for a loaded machine.
    EXPECT_LT(elapsed, std::chrono::milliseconds(300 + 1000));
}

TEST(WebCommand, InterruptStopsTheCheckAndReportsNothing)
{
    test::TempInventory inventory;
    test::LogCapture log;
    LoopbackServer server(ServerBehaviour::silent);
    QObject context;
    QTimer::singleShot(200, &context, [] { InterruptWatch::request_interrupt(); });
    const CliRun run = web({server.url("/").toStdString(), "--save"});
    EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(log.contains("INFO Cancellation requested for Pagethrum check on " + server.url("/").toStdString()));
    EXPECT_TRUE(inventory.rows("web_services").empty());
}

} // namespace
} // namespace orvane::cli
