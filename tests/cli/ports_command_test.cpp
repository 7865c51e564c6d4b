#include "tools/cli/cli.h"
#include "tools/cli/cli_support.h"

#include "app/core/text.h"
#include "tests/support/cli_run.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/stderr_redirect.h"
#include "tests/support/tcp_listeners.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using test::CliRun;

using test::TcpListener;

CliRun ports(const std::vector<std::string>& args)
{
    return test::run_cli("ports", args);
}

std::string list(std::vector<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    for (const int number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

struct UsageCase {
    std::vector<std::string> args;
    std::string err;
};

TEST(PortsCommand, RefusesBadRequestsWithThePageTexts)
{
    test::TempBaseDir base;
    const std::string usage = "usage: orvane-cli ports IP [--ports LIST | --preset NAME] [--save]\n";
    const std::vector<UsageCase> cases{
        {{}, usage},
        {{"--save"}, usage},
        {{"127.0.0.1", "--ports"}, usage},
        {{"127.0.0.1", "--ports", "80", "--preset", "Web Ports"}, usage},
        {{"127.0.0.1", "127.0.0.2"}, usage},
        {{"127.0.0.1", "--verbose"}, usage},
        {{"127.0.0.1", "--preset", "Mail Ports"},
         "Unknown preset: Mail Ports (choose one of \"Common Ports\" \"Web Ports\" \"Admin Ports\" \"Custom\")\n"},
        {{"  "}, "Invalid Target: Please enter a target IP.\n"},
        {{"192.168.1.256", "--ports", "web"}, "Invalid IP: Please enter a valid IPv4 address.\n"},
        {{"::1"}, "Invalid IP: Please enter a valid IPv4 address.\n"},
        {{"127.0.0.1", "--ports", "80 - 90"}, "Invalid Ports: Please enter valid port numbers (1-65535).\n"},
        {{"127.0.0.1", "--preset", "Custom"}, "Invalid Ports: Please enter valid port numbers (1-65535).\n"},
        {{"127.0.0.1", "--ports", "1-10001"},
         "Too Many Ports: Please select 10,000 ports or fewer for safe scanning.\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = ports(c.args);
        EXPECT_EQ(run.code, EXIT_USAGE);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(PortsCommand, PrintsOneJsonObjectPerOpenPortInPortOrder)
{
    test::TempBaseDir base;
    TcpListener a;
    TcpListener b(TcpListener::Mode::accept_and_close);
    const std::vector<int> open = [&] {
        std::vector<int> numbers{a.port(), b.port()};
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }();
    const CliRun run = ports({"127.0.0.1", "--ports", list({a.port(), b.port(), test::closed_port()})});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;

    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 2U);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& line = lines[i];
        std::vector<std::string> keys;
        for (const auto& item : line.items())
            keys.push_back(item.key());
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"ip", "last_checked", "port", "protocol", "response_time",
                                                  "service", "state"}));
        EXPECT_EQ(line["ip"], "127.0.0.1");
        EXPECT_EQ(line["port"], open[i]);
        EXPECT_EQ(line["protocol"], "TCP");
        EXPECT_TRUE(line["service"].is_null()) << "no placeholder in the output";
        EXPECT_EQ(line["state"], "Open");
        EXPECT_TRUE(line["response_time"].is_number());
    }
}

TEST(PortsCommand, DefaultPresetAndNamedPresetRun)
{
    test::TempBaseDir base;
    test::LogCapture log;
    // Ports of the presets on loopback; whatever listens there is reported, so only the exit code is checked.
    EXPECT_EQ(ports({"127.0.0.1"}).code, EXIT_OK);
    EXPECT_TRUE(log.contains("INFO Starting Sockwell scan on 127.0.0.1 (21 ports)"));
    EXPECT_EQ(ports({"127.0.0.1", "--preset", "Web Ports"}).code, EXIT_OK);
    EXPECT_TRUE(log.contains("INFO Starting Sockwell scan on 127.0.0.1 (10 ports)"));
}

TEST(PortsCommand, SaveMergesAndReportsTheOutcome)
{
    test::TempInventory inventory;
    TcpListener a;
    auto b = std::make_unique<TcpListener>();
    const int b_port = b->port();
    const std::vector<std::string> args{"127.0.0.1", "--ports", list({a.port(), b_port}), "--save"};

    const CliRun first = ports(args);
    ASSERT_EQ(first.code, EXIT_OK) << first.err;
    auto lines = first.lines();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2], (nlohmann::json{{"saved", true}, {"added", 2}, {"updated", 0}}));

    const CliRun second = ports(args);
    lines = second.lines();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2], (nlohmann::json{{"saved", true}, {"added", 0}, {"updated", 2}}));
    EXPECT_EQ(inventory.rows("open_ports").size(), 2U);
    EXPECT_EQ(inventory.rows("devices").size(), 1U);

    // A port of the list that no longer answers has closed: it leaves the device and the change is recorded.
    b.reset();
    const CliRun third = ports(args);
    ASSERT_EQ(third.code, EXIT_OK) << third.err;
    EXPECT_EQ(inventory.select("SELECT port FROM open_ports"), std::vector<std::string>{std::to_string(a.port())});
    EXPECT_EQ(inventory.select("SELECT kind, detail FROM device_events"),
              std::vector<std::string>{"port-closed|" + std::to_string(b_port) + "/tcp"});
}

TEST(PortsCommand, SaveIntoAFreshDataFolderCreatesTheTables)
{
    test::TempInventory inventory(false);
    TcpListener listener;
    const CliRun run = ports({"127.0.0.1", "--ports", std::to_string(listener.port()), "--save"});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_EQ(run.lines().back(), (nlohmann::json{{"saved", true}, {"added", 1}, {"updated", 0}}));
}

TEST(PortsCommand, FailedSaveReportsFalse)
{
    test::TempInventory inventory;
    inventory.exec("DROP TABLE open_ports");
    inventory.exec("CREATE TABLE open_ports (id INTEGER PRIMARY KEY)");
    TcpListener listener;
    const CliRun run = ports({"127.0.0.1", "--ports", std::to_string(listener.port()), "--save"});
    EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(run.lines().back(), (nlohmann::json{{"saved", false}, {"added", 0}, {"updated", 0}}));
}

TEST(PortsCommand, InterruptStopsTheScan)
{
    test::TempInventory inventory;
    test::LogCapture log;
    TcpListener open;
    std::vector<std::unique_ptr<TcpListener>> silent;
    std::vector<int> numbers{open.port()};
    for (int i = 0; i < 5; ++i) {
        silent.push_back(std::make_unique<TcpListener>(TcpListener::Mode::full_backlog));
        numbers.push_back(silent.back()->port());
    }
    QObject context;
    QTimer::singleShot(200, &context, [] { InterruptWatch::request_interrupt(); });
    const CliRun run = ports({"127.0.0.1", "--ports", list(numbers), "--save"});

    EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(run.out, "") << "a stopped scan reports no port and saves nothing";
    EXPECT_TRUE(log.contains("INFO Cancellation requested in PortScannerThread."));
    EXPECT_TRUE(log.contains("INFO Cancelled 5 pending port checks."));
    EXPECT_TRUE(inventory.rows("open_ports").empty());
}

TEST(PortsCommand, ProgressShowsOnAStandardErrorThatIsATerminalOnly)
{
    test::TempBaseDir base;
    TcpListener open;
    const std::string port_list = list({open.port(), test::closed_port()});
    for (const std::string& out : test::expect_progress_on_a_terminal_only(
             "ports", {"127.0.0.1", "--ports", port_list}, "\rProbed 2/2 ports, 1 open"))
        EXPECT_EQ(nlohmann::json::parse(out)["port"], open.port()) << "standard output stays pure JSON";
}

} // namespace
} // namespace orvane::cli
