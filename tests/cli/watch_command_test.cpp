#include "tools/cli/cli.h"

#include "app/modules/holdmere/device_events.h"
#include "tests/support/cli_run.h"
#include "tests/support/inventory_fixture.h"
#include "tools/cli/cli_support.h"

#include <QDateTime>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using test::CliRun;
using Json = nlohmann::ordered_json;

class WatchCommandTest : public ::testing::Test {
protected:
    test::TempInventory inventory_;
};

TEST_F(WatchCommandTest, AddStoresWhatIsValidAndRefusesTheRestWithItsReason)
{
    const struct {
        std::vector<std::string> args;
        int code;
        std::string printed; // the watch's network and interval, or the refusal's start
    } cases[] = {
        {{"10.77.0.9/24"}, EXIT_OK, "10.77.0.0/24 300 null"},
        {{"10.77.1.0/28", "--every", "1m", "--scan-new", "Web Ports"}, EXIT_OK, "10.77.1.0/28 60 Web Ports"},
        {{"10.77.2.0/24", "--every", "24h"}, EXIT_OK, "10.77.2.0/24 86400 null"},
        {{"10.77.2.0/24", "--every", "59s"}, EXIT_USAGE, "Invalid Input: a watch's interval"},
        {{"10.77.2.0/24", "--every", "25h"}, EXIT_USAGE, "Invalid Input: a watch's interval"},
        {{"10.77.2.0/24", "--every", "soon"}, EXIT_USAGE, "Invalid Input: --every takes a duration"},
        {{"10.0.0.0/8"}, EXIT_USAGE, "Network Too Large: "},
        {{"fd00::/64"}, EXIT_USAGE, "Unsupported Network: "},
        {{"10.77.2.0/24", "--scan-new", "Custom"}, EXIT_USAGE, "Invalid Input: unknown port preset"},
        {{"10.77.2.0/24", "--every", "5m", "--every", "6m"}, EXIT_USAGE, "usage: orvane-cli watch add"},
        {{}, EXIT_USAGE, "usage: orvane-cli watch add"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = test::run_cli("watch", args);
        ASSERT_EQ(run.code, c.code) << c.printed << run.err;
        if (c.code != EXIT_OK) {
            EXPECT_EQ(run.err.rfind(c.printed, 0), 0u) << run.err;
            EXPECT_TRUE(run.out.empty());
            continue;
        }
        const Json watch = run.lines<Json>().at(0);
        const std::string preset = watch["scan_new"].is_null() ? "null" : watch["scan_new"].get<std::string>();
        EXPECT_EQ(watch["network"].get<std::string>() + " " + std::to_string(watch["every"].get<int>()) + " " + preset,
            c.printed);
    }
    const CliRun list = test::run_cli("watch", {"list"});
    ASSERT_EQ(list.code, EXIT_OK);
    ASSERT_EQ(list.lines<Json>().size(), 3u);
    EXPECT_EQ(list.lines<Json>()[1]["id"], 2);

    EXPECT_EQ(test::run_cli("watch", {"remove", "2"}).out, "{\"removed\": 2}\n");
    const CliRun again = test::run_cli("watch", {"remove", "2"});
    EXPECT_EQ(again.code, EXIT_FAILURE_RUN);
    EXPECT_EQ(again.err, "No watch has the id 2.\n");
    EXPECT_EQ(test::run_cli("watch", {"list"}).lines<Json>().size(), 2u);
    EXPECT_EQ(test::run_cli("watch", {"remove", "x"}).code, EXIT_USAGE);
}

TEST_F(WatchCommandTest, EventsPrintOneLinePerEventFilteredByTimeAndKind)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::string two_days_ago = std::to_string(now - 2 * 24 * 3600 * 1000LL);
    const std::string hour_ago = std::to_string(now - 3600 * 1000LL);
    inventory_.exec("INSERT INTO devices (ip_address, mac_address) VALUES ('10.77.0.2', '02:00:00:00:00:0a')");
    inventory_.exec("INSERT INTO device_events (occurred_at, kind, device_id, ip_address, mac_address, detail) VALUES ("
                    + two_days_ago + ", 'new-device', 1, '10.77.0.2', '02:00:00:00:00:0a', 'alpha.lan'), (" + hour_ago
                    + ", 'device-left', 1, '10.77.0.2', '02:00:00:00:00:0a', 'Not seen in 3 sweeps'), (" + hour_ago
                    + ", 'port-opened', 1, '10.77.0.2', '02:00:00:00:00:0a', '22/tcp')");

    const CliRun all = test::run_cli("events", {});
    ASSERT_EQ(all.code, EXIT_OK) << all.err;
    const auto lines = all.lines<Json>();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
        Json({{"id", 1},
            {"time", QDateTime::fromMSecsSinceEpoch(std::stoll(two_days_ago), Qt::UTC)
                         .toString(Qt::ISODateWithMs)
                         .toStdString()},
            {"kind", "new-device"}, {"device_id", 1}, {"ip", "10.77.0.2"}, {"mac", "02:00:00:00:00:0a"},
            {"detail", "alpha.lan"}, {"watch_id", nullptr}}));

    const struct {
        std::vector<std::string> args;
        std::vector<int> ids;
    } filters[] = {
        {{"--since", "24h"}, {2, 3}},
        {{"--kind", "new-device,port-opened"}, {1, 3}},
        {{"--since", "1d", "--kind", "device-left"}, {2}},
        {{"--since", "1m"}, {}},
    };
    for (const auto& f : filters) {
        const CliRun run = test::run_cli("events", f.args);
        ASSERT_EQ(run.code, EXIT_OK) << run.err;
        std::vector<int> ids;
        for (const Json& line : run.lines<Json>())
            ids.push_back(line["id"].get<int>());
        EXPECT_EQ(ids, f.ids) << f.args[0];
    }

    const CliRun bad_kind = test::run_cli("events", {"--kind", "device-gone"});
    EXPECT_EQ(bad_kind.code, EXIT_USAGE);
    EXPECT_EQ(bad_kind.err.rfind("Invalid Input: unknown kind \"device-gone\"; the kinds are new-device, ", 0), 0u);
    EXPECT_EQ(test::run_cli("events", {"--since", "yesterday"}).code, EXIT_USAGE);
    EXPECT_EQ(test::run_cli("events", {"--follow", "--follow"}).code, EXIT_USAGE);
}

TEST_F(WatchCommandTest, FollowPrintsWhatIsStoredMeanwhileUntilInterrupted)
{
    inventory_.exec("INSERT INTO device_events (occurred_at, kind, ip_address) VALUES (1, 'new-device', '10.77.0.2')");
    QObject context;
    const std::string now = std::to_string(QDateTime::currentMSecsSinceEpoch());
    QTimer::singleShot(100, &context, [&] {
        inventory_.exec("INSERT INTO device_events (occurred_at, kind, ip_address) VALUES (" + now
                        + ", 'device-left', '10.77.0.3'), (" + now + ", 'port-opened', '10.77.0.3')");
    });
    // Past the next poll, which prints the new event of the kind asked for.
    QTimer::singleShot(2500, &context, [] { InterruptWatch::request_interrupt(); });
    const CliRun run = test::run_cli("events", {"--follow", "--kind", "device-left,new-device"});
    ASSERT_EQ(run.code, EXIT_OK) << run.err;
    std::vector<std::string> kinds;
    for (const Json& line : run.lines<Json>())
        kinds.push_back(line["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"new-device", "device-left"}));
}

} // namespace
} // namespace orvane::cli
