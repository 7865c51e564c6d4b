#include "tools/cli/cli.h"
#include "tools/cli/cli_support.h"

#include "app/core/database.h"
#include "app/core/text.h"
#include "tests/support/cli_run.h"
#include "tests/support/fake_commands.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/stderr_redirect.h"
#include "tests/support/tcp_listeners.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using test::CliRun;

using test::FakeCommands;

CliRun sweep(const std::vector<std::string>& args)
{
    return test::run_cli("sweep", args);
}

// A fresh inventory and working directory, fake ping and arp first on PATH, and a resolver that asks no server.
class SweepCommandTest : public ::testing::Test {
protected:
    test::TempInventory inventory;
    test::EcholarkDataDir data;
    FakeCommands fake;
    test::FakeResolver resolver{{{QStringLiteral("127.0.0.1"), QStringLiteral("printer.lan")}}};
};

TEST_F(SweepCommandTest, RefusesBadArgumentsWithOneLine)
{
    const std::string usage = "usage: orvane-cli sweep CIDR [--no-tcp-probe] [--save]\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, usage},
        {{"--save"}, usage},
        {{"127.0.0.0/30", "127.0.1.0/30"}, usage},
        {{"127.0.0.0/30", "--verbose"}, usage},
        {{"127.0.0.0/30", "--tcp-probe"}, usage},
        {{"127.0.0.0/33"}, "Invalid Input: Please enter a valid CIDR subnet, e.g. 192.168.1.0/24\n"},
        {{""}, "Invalid Input: Please enter a valid CIDR subnet, e.g. 192.168.1.0/24\n"},
        {{"127.0.0.0/15"}, "Network Too Large: Networks larger than /16 are not swept. Choose a smaller subnet.\n"},
        {{"::1"}, "Unsupported Network: IPv6 networks are not swept. Enter an IPv4 subnet of /16 or smaller.\n"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun run = sweep(args);
        EXPECT_EQ(run.code, EXIT_USAGE);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(fake.ping_log().empty());
}

TEST_F(SweepCommandTest, PrintsOneJsonObjectPerHostWithItsMac)
{
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.3"), FakeCommands::reply(QStringLiteral("127.0.0.3"))},
    });
    fake.set_arp(QStringLiteral("? (127.0.0.1) at b8:27:eb:12:34:56 [ether] on lo\n"
                                "? (127.0.0.9) at 52:54:00:12:34:56 [ether] on lo\n"));
    test::LogCapture log;
    const CliRun run = sweep({" 127.0.0.0/29 "});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    EXPECT_TRUE(log.contains("INFO Starting Echolark scan on 127.0.0.0/29"));

    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 2U);
    std::vector<std::string> keys;
    for (const auto& item : lines[0].items())
        keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"confidence", "device_type", "display_name", "hostname", "ip", "is_up",
                                              "last_seen", "liveness", "mac", "manual_override", "notes",
                                              "response_time", "source", "vendor", "vendor_over_applied",
                                              "vendor_override"}));
    EXPECT_EQ(lines[0]["ip"], "127.0.0.1");
    EXPECT_EQ(lines[0]["is_up"], true);
    EXPECT_EQ(lines[0]["response_time"], 0.05);
    EXPECT_EQ(lines[0]["liveness"], "Ping");
    EXPECT_EQ(lines[0]["display_name"], "printer.lan");
    EXPECT_EQ(lines[0]["confidence"], "Medium");
    EXPECT_EQ(lines[0]["mac"], "B8:27:EB:12:34:56");
    EXPECT_EQ(lines[0]["vendor"], "Raspberry Pi Foundation");
    EXPECT_EQ(lines[1]["ip"], "127.0.0.3");
    // What a table draws as the placeholder is null in the output.
    EXPECT_TRUE(lines[1]["display_name"].is_null());
    EXPECT_TRUE(lines[1]["mac"].is_null());
    EXPECT_TRUE(lines[1]["vendor"].is_null());
    EXPECT_EQ(lines[1]["manual_override"], false);
}

// A host seen only in the ARP table or by a TCP answer has a null response time; --no-tcp-probe leaves the latter out.
TEST_F(SweepCommandTest, HostsFoundWithoutThePingHaveNoResponseTime)
{
    const int port = test::closed_port();
    fake.set_tcp_probe_ports({port});
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    fake.set_arp(QStringLiteral("? (127.0.0.2) at 52:54:00:12:34:56 [ether] on lo\n"));
    const CliRun probed = sweep({"127.0.0.0/30"});
    ASSERT_EQ(probed.code, EXIT_OK) << probed.err;
    const auto lines = probed.lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1]["ip"], "127.0.0.2");
    EXPECT_EQ(lines[1]["liveness"], "ARP");
    EXPECT_TRUE(lines[1]["response_time"].is_null());
    EXPECT_EQ(lines[1]["mac"], "52:54:00:12:34:56");

    const CliRun wider = sweep({"127.0.0.0/29"});
    EXPECT_EQ(wider.lines().size(), 6U) << "every other loopback address resets the connect";
    EXPECT_EQ(wider.lines()[2]["liveness"], "TCP " + std::to_string(port));
    const CliRun unprobed = sweep({"127.0.0.0/29", "--no-tcp-probe"});
    EXPECT_EQ(unprobed.lines().size(), 2U);
}

TEST_F(SweepCommandTest, SaveMergesAndReportsTheOutcome)
{
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"))},
    });
    const CliRun first = sweep({"127.0.0.0/30", "--save"});
    ASSERT_EQ(first.code, EXIT_OK) << first.err;
    auto lines = first.lines();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2], (nlohmann::json{{"saved", true}, {"added", 2}, {"updated", 0}}));

    const CliRun second = sweep({"--save", "127.0.0.0/30"});
    lines = second.lines();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2], (nlohmann::json{{"saved", true}, {"added", 0}, {"updated", 2}}));
    EXPECT_EQ(inventory.rows("devices").size(), 2U);

    inventory.exec("DROP TABLE devices");
    inventory.exec("CREATE TABLE devices (id INTEGER PRIMARY KEY)");
    const CliRun failed = sweep({"127.0.0.0/30", "--save"});
    EXPECT_EQ(failed.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(failed.lines().back(), (nlohmann::json{{"saved", false}, {"added", 0}, {"updated", 0}}));
}

TEST_F(SweepCommandTest, SaveIntoADamagedInventoryFailsAndNamesTheFile)
{
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    ASSERT_EQ(sweep({"127.0.0.0/30", "--save"}).code, EXIT_OK);
    const auto copy = inventory.damaged_copy(test::Damage::truncated);
    set_database_override(copy);
    const auto bytes = test::file_bytes(copy);

    test::LogCapture log;
    const CliRun run = sweep({"127.0.0.0/30", "--save"});
    EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(run.lines().back(), (nlohmann::json{{"saved", false}, {"added", 0}, {"updated", 0}}));
    const std::string damaged = test::damaged_inventory_text(copy);
    // The command's log lines go to standard error.
    EXPECT_TRUE(log.contains("ERROR Error initializing database: " + damaged));
    EXPECT_TRUE(log.contains("ERROR Error saving to Holdmere: " + damaged));
    EXPECT_EQ(test::file_bytes(copy), bytes);
}

TEST_F(SweepCommandTest, InterruptStopsTheSweep)
{
    fake.set_ping({}, {FakeCommands::reply(QStringLiteral("x")).output, 0, 3.0});
    test::LogCapture log;
    QObject context;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &context, [&] {
        if (!fake.ping_log().empty()) {
            poll.stop();
            InterruptWatch::request_interrupt();
        }
    });
    poll.start(20);
    const CliRun run = sweep({"127.0.5.0/24", "--save"});

    EXPECT_EQ(run.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(run.out, "") << "a sweep stopped during its pings reports no host and saves nothing";
    EXPECT_TRUE(log.contains("INFO Cancellation requested in ScannerThread."));
    EXPECT_TRUE(log.contains("INFO Cancelled 254 pending tasks."));
    EXPECT_TRUE(inventory.rows("devices").empty());
}

TEST_F(SweepCommandTest, ProgressShowsOnAStandardErrorThatIsATerminalOnly)
{
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    for (const std::string& out : test::expect_progress_on_a_terminal_only("sweep", {"127.0.0.0/29"},
                                                                           "\rPinged 6/6 addresses, 1 answered"))
        EXPECT_EQ(nlohmann::json::parse(out)["ip"], "127.0.0.1") << "standard output stays pure JSON";
}

} // namespace
} // namespace orvane::cli
