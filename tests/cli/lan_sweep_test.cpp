// orvane-cli sweep over a LAN of network namespaces (tests/support/test_lan.sh): the hosts that answer the ping,
// those that only answer for their MAC, and those behind the router that only answer a TCP connect are all found,
// with what showed them; a host that drops everything behind the router cannot be, and is not.

#include "app/core/paths.h"
#include "app/modules/echolark/dns_reverse_lookup.h"
#include "tests/support/child_mode.h"
#include "tests/support/loopback_dns_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_lan.h"
#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

// "--lan-sweep NAMESPACE BASE ARGUMENTS...": orvane-cli sweep ARGUMENTS from inside the namespace, its files below
// BASE, its reverse lookups asked of a DNS server on the namespace's own loopback that names every address.
int run_lan_sweep(int argc, char** argv)
{
    if (argc < 4)
        return cli::EXIT_USAGE;
    std::string why;
    if (!test::enter_network_namespace(argv[2], why)) {
        std::cerr << why << '\n';
        return cli::EXIT_FAILURE_RUN;
    }
    test::DnsServerOptions options;
    options.name_missing = true;
    const test::LoopbackDnsServer dns(test::DnsBehaviour{test::DnsMode::answer}, options);
    set_dns_servers_override(QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    paths::set_base_dir_override(std::filesystem::path(argv[3]));
    std::vector<char*> cli_args{argv[0], const_cast<char*>("sweep")};
    for (int i = 4; i < argc; ++i)
        cli_args.push_back(argv[i]);
    cli_args.push_back(nullptr);
    return cli::run(static_cast<int>(cli_args.size()) - 1, cli_args.data());
}

const test::ChildMode lan_sweep_mode("--lan-sweep", run_lan_sweep);

struct Sweep {
    int code = -1;
    std::vector<nlohmann::json> hosts;
    std::string err;

    // "address liveness" per host, in the order printed.
    std::vector<std::string> found() const
    {
        std::vector<std::string> lines;
        for (const nlohmann::json& host : hosts)
            lines.push_back(host["ip"].get<std::string>() + " " + host["liveness"].get<std::string>());
        return lines;
    }
    const nlohmann::json& host(const std::string& ip) const
    {
        for (const nlohmann::json& each : hosts) {
            if (each["ip"] == ip)
                return each;
        }
        static const nlohmann::json none;
        return none;
    }
};

class LanSweepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lan = std::make_unique<test::TestLan>();
        if (lan->ready() && !(lan->listen("web", 443) && lan->listen("rweb", 443)))
            lan.reset();
    }
    static void TearDownTestSuite() { lan.reset(); }

    void SetUp() override
    {
        if (!lan || !lan->ready())
            GTEST_SKIP() << "no LAN of network namespaces here: " << (lan ? lan->why() : "a listener failed");
    }

    static Sweep sweep(const QStringList& args)
    {
        test::TempBaseDir base;
        QProcess child;
        child.setWorkingDirectory(QString::fromStdString(base.path().string()));
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--lan-sweep"), QString::fromStdString(lan->namespace_of("scan")),
                                QString::fromStdString(base.path().string())} +
                        args);
        Sweep result;
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
        }
        result.code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        result.err = child.readAllStandardError().toStdString();
        std::istringstream out(child.readAllStandardOutput().toStdString());
        for (std::string line; std::getline(out, line);)
            result.hosts.push_back(nlohmann::json::parse(line));
        return result;
    }

    static std::unique_ptr<test::TestLan> lan;
};

std::unique_ptr<test::TestLan> LanSweepTest::lan;

// On the sweeping host's own link the neighbour table shows the hosts that ignore the ping (or drop everything),
// ahead of any TCP connect: the one that lets 443 through is found by ARP as well.
TEST_F(LanSweepTest, EveryHostOfTheLocalSubnetIsFound)
{
    const Sweep local = sweep({QStringLiteral("10.251.1.0/24")});
    ASSERT_EQ(local.code, cli::EXIT_OK) << local.err;
    EXPECT_EQ(local.found(), (std::vector<std::string>{"10.251.1.1 Ping", "10.251.1.10 Ping", "10.251.1.20 Ping",
                                                       "10.251.1.30 ARP", "10.251.1.40 ARP", "10.251.1.50 ARP"}));
    for (const nlohmann::json& host : local.hosts) {
        const std::string ip = host["ip"];
        EXPECT_EQ(host["hostname"], test::LoopbackDnsServer::generated_name(ip)) << "named like any live host";
        if (host["liveness"] == "Ping") {
            // The reply's own round trip between namespaces: far below a child process's start-up.
            EXPECT_LT(host["response_time"].get<double>(), 50.0) << ip;
        } else {
            EXPECT_TRUE(host["response_time"].is_null()) << ip;
            EXPECT_NE(host["mac"], "\u2014") << ip;
        }
    }
}

// Behind the router only the ping and TCP can tell: the host that ignores pings resets the first port tried, the
// one that lets only 443 through answers there; the one that drops everything stays unseen.
TEST_F(LanSweepTest, BehindTheRouterTcpFindsTheHostsThatIgnoreThePing)
{
    const Sweep routed = sweep({QStringLiteral("10.251.2.0/24")});
    ASSERT_EQ(routed.code, cli::EXIT_OK) << routed.err;
    EXPECT_EQ(routed.found(), (std::vector<std::string>{"10.251.2.1 Ping", "10.251.2.20 Ping", "10.251.2.30 TCP 22",
                                                        "10.251.2.50 TCP 443"}));
    EXPECT_NE(routed.err.find("Probing 252 hosts by TCP on ports 22, 80, 443, 445, 3389."), std::string::npos)
        << routed.err;
    EXPECT_TRUE(routed.host("10.251.2.50")["response_time"].is_null());
    EXPECT_EQ(routed.host("10.251.2.50")["hostname"], test::LoopbackDnsServer::generated_name("10.251.2.50"));

    const Sweep unprobed = sweep({QStringLiteral("10.251.2.0/24"), QStringLiteral("--no-tcp-probe")});
    ASSERT_EQ(unprobed.code, cli::EXIT_OK) << unprobed.err;
    EXPECT_EQ(unprobed.found(), (std::vector<std::string>{"10.251.2.1 Ping", "10.251.2.20 Ping"}));
}

} // namespace
} // namespace orvane
