#include "tools/cli/cli.h"

#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/holdmere/models.h"
#include "tests/support/cli_run.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/security_servers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane::cli {
namespace {

using test::CliRun;

CliRun audit(const std::vector<std::string>& args)
{
    return test::run_cli("audit", args);
}

std::vector<std::string> ids(const CliRun& run)
{
    std::vector<std::string> result;
    for (const auto& line : run.lines())
        result.push_back(line.at("id").get<std::string>());
    return result;
}

class AuditCommandTest : public ::testing::Test {
protected:
    qint64 device(const char* address, std::vector<int> ports)
    {
        const qint64 id = test::seed_device([&](Device& d) {
            d.ip_address = QString::fromLatin1(address);
            d.name = QStringLiteral("box");
        });
        for (int port : ports)
            test::seed_port([&](OpenPort& p) {
                p.device_id = id;
                p.ip_address = QString::fromLatin1(address);
                p.port = port;
            });
        return id;
    }

    test::TempInventory inventory_;
};

TEST_F(AuditCommandTest, RefusesBadArgumentsWithTheUsage)
{
    const std::string usage = "usage: orvane-cli audit [--inventory] [--probe tls,ssh,http] [TARGET ...]\n";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--probe", "tls"}, {"--probe"}, {"10.0.0.1", "--probe", "tls", "--probe", "ssh"}, {"--save", "10.0.0.1"},
             {"10.0.0.1:0"}, {"10.0.0.1:65536"}, {"10.0.0.1:022"}, {"10.0.0.1:"}, {"300.0.0.1"}, {"nas.lan"},
             {"10.0.0.1", "--probe", "tls,smtp"}, {"--probe", "tls,", "--inventory"}}) {
        const CliRun run = audit(args);
        EXPECT_EQ(run.code, EXIT_USAGE) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find(usage), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(audit({"nas.lan"}).err.find("Invalid target: nas.lan"), std::string::npos);
    EXPECT_NE(audit({"--probe", "smtp", "1.2.3.4"}).err.find("Unknown probe"), std::string::npos);
}

TEST_F(AuditCommandTest, InventoryFindingsOneLinePerFindingAndExitThreeWhileAHighOneIsOpen)
{
    const qint64 id = device("10.0.0.1", {23, 445});
    device("10.0.0.2", {22});
    CliRun run = audit({"--inventory"});
    ASSERT_EQ(run.code, EXIT_HIGH_FINDING) << run.err;
    const auto lines = run.lines<nlohmann::ordered_json>();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : lines[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "severity", "device", "port", "title", "evidence", "fix", "accepted"}));
    EXPECT_EQ(lines[0]["id"], "telnet-open");
    EXPECT_EQ(lines[0]["severity"], "high");
    EXPECT_EQ(lines[0]["device"], "10.0.0.1");
    EXPECT_EQ(lines[0]["port"], 23);
    EXPECT_EQ(lines[0]["fix"], "Turn Telnet off; use SSH instead. Telnet sends passwords and everything typed in clear text.");
    EXPECT_EQ(lines[1]["id"], "smb-open");

    // The findings are kept; once the user accepts the Telnet risk, no high finding is open.
    FindingStore store;
    const auto kept = store.device_findings(id);
    ASSERT_EQ(kept.size(), 2u);
    const auto telnet = std::find_if(kept.begin(), kept.end(), [](const StoredFinding& s) { return s.finding.port == 23; });
    ASSERT_TRUE(store.set_accepted(telnet->id, true, QStringLiteral("lab"), QStringLiteral("now")));
    run = audit({"--inventory"});
    EXPECT_EQ(run.code, EXIT_OK);
    EXPECT_EQ(run.lines()[0]["accepted"], true);
}

TEST_F(AuditCommandTest, ProbesAnAddressAndPortAndKeepsWhatItFindsOnItsDevice)
{
    const auto files = test::CertificateFiles::self_signed_rsa(2048, QStringLiteral("sha256"), QStringLiteral("old.test"));
    const test::OpensslServer server(files.cert(), files.key(),
                                     {QStringLiteral("-cipher"), QStringLiteral("ALL:aNULL:@SECLEVEL=0"),
                                      QStringLiteral("-min_protocol"), QStringLiteral("TLSv1")});
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    const std::string target = "127.0.0.1:" + std::to_string(server.port());

    CliRun run = audit({"--probe", "tls", target});
    EXPECT_EQ(run.code, EXIT_HIGH_FINDING) << run.err;
    std::vector<std::string> found = ids(run);
    for (const char* id : {"tls-anon-cipher", "tls-tls10", "tls-self-signed"})
        EXPECT_NE(std::find(found.begin(), found.end(), id), found.end()) << id;
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const std::string& id) { return id.rfind("http-", 0) == 0; }), 0);
    EXPECT_EQ(run.lines().front()["severity"], "high"); // most serious first
    EXPECT_TRUE(inventory_.rows("findings").empty());   // not an inventory device

    const qint64 id = device("127.0.0.1", {});
    run = audit({"--probe", "tls", target});
    EXPECT_EQ(run.code, EXIT_HIGH_FINDING);
    FindingStore store;
    const auto kept = store.device_findings(id);
    EXPECT_EQ(kept.size(), ids(run).size());
}

TEST_F(AuditCommandTest, ScheduleIsPrintedAndChangedAndBadWordsAreRefused)
{
    const CliRun shown = audit({"schedule"});
    ASSERT_EQ(shown.code, EXIT_OK) << shown.err;
    ASSERT_EQ(shown.lines().size(), 1u);
    EXPECT_EQ(shown.lines()[0].dump(), R"({"every":"off","last_run":null,"next_run":null})");

    const CliRun weekly = audit({"schedule", "weekly"});
    ASSERT_EQ(weekly.code, EXIT_OK) << weekly.err;
    EXPECT_EQ(weekly.lines()[0].at("every"), "weekly");
    EXPECT_TRUE(weekly.lines()[0].at("next_run").is_string()) << "none ran yet: due at once";
    EXPECT_EQ(FindingStore().schedule().every, AuditEvery::weekly);

    for (const auto& args : std::vector<std::vector<std::string>>{{"schedule", "hourly"}, {"schedule", "Daily"},
                                                                  {"schedule", "daily", "weekly"}}) {
        const CliRun run = audit(args);
        EXPECT_EQ(run.code, EXIT_USAGE) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(audit({"schedule", "hourly"}).err.find("the schedule is off, daily or weekly"), std::string::npos);
    EXPECT_EQ(FindingStore().schedule().every, AuditEvery::weekly) << "a refused change keeps the setting";
}

} // namespace
} // namespace orvane::cli
