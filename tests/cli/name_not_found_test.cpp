// A name that does not resolve, checked in a process of its own whose lookups go to a loopback DNS server that
// answers NXDOMAIN: a private mount namespace gives the process its own /etc/resolv.conf, and a private network
// namespace its own loopback, so that no query can reach the machine's resolver.

#include "app/core/paths.h"
#include "app/modules/pagethrum/checker.h"
#include "app/modules/sentrova/monitor_checks.h"
#include "tests/support/child_mode.h"
#include "tests/support/loopback_dns_server.h"
#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr int CANNOT_ISOLATE = 77;
const char* const URLS[] = {"http://no-such-host.invalid/", "https://no-such-host.invalid:8443/health"};

bool loopback_up()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up;
}

// "--name-not-found BASE": in its own namespaces, prints one JSON line per check of each URL (the Pagethrum check,
// then a web monitor's check), then runs `orvane-cli web` on the first URL, which prints its own line.
int check_in_private_resolver(int argc, char** argv)
{
    if (argc < 3 || ::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !loopback_up())
        return CANNOT_ISOLATE;
    const std::filesystem::path base(argv[2]);
    const std::filesystem::path resolv = base / "resolv.conf";
    std::ofstream(resolv) << "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";
    if (::mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return CANNOT_ISOLATE;
    paths::set_base_dir_override(base);
    test::DnsServerOptions options;
    options.port = 53;
    const test::LoopbackDnsServer dns(test::DnsBehaviour{test::DnsMode::nxdomain}, options);

    for (const char* url : URLS) {
        PagethrumCheckerThread checker(QString::fromLatin1(url));
        const WebCheckRecord record = checker.check_url(QString::fromLatin1(url));
        Monitor monitor;
        monitor.kind = MonitorKind::web;
        monitor.target = QString::fromLatin1(url);
        const std::atomic<bool> running{true};
        const CheckOutcome outcome = check_web(monitor, running);
        std::cout << nlohmann::json{{"status", record.status.toStdString()}, {"error", record.error.toStdString()},
                                    {"monitor", outcome.message.toStdString()}}
                         .dump()
                  << std::endl;
    }
    if (dns.query_count() == 0)
        return CANNOT_ISOLATE + 1; // the lookups went elsewhere
    std::vector<char*> cli_args{argv[0], const_cast<char*>("web"), const_cast<char*>(URLS[0])};
    return cli::run(static_cast<int>(cli_args.size()), cli_args.data());
}

const test::ChildMode mode("--name-not-found", check_in_private_resolver);

TEST(NameNotFound, IsSaidAsSuchByThePagethrumCheckWebMonitorsAndTheCommandLine)
{
    QTemporaryDir base;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--name-not-found"), base.path()});
    ASSERT_TRUE(child.waitForFinished(60'000)) << "the checks did not end";
    if (child.exitCode() == CANNOT_ISOLATE)
        GTEST_SKIP() << "needs private mount and network namespaces (root) to keep name lookups off this machine's "
                        "resolver";
    const std::string out = child.readAllStandardOutput().toStdString();
    const std::string err = child.readAllStandardError().toStdString();
    ASSERT_NE(child.exitCode(), CANNOT_ISOLATE + 1) << "no query reached the loopback DNS server\n" << err;

    std::vector<nlohmann::json> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3U) << out << err;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(URLS[i]);
        EXPECT_EQ(lines[i]["status"], "Offline");
        EXPECT_EQ(lines[i]["error"], "Host name not found");
        EXPECT_EQ(lines[i]["monitor"], "Offline: Host name not found");
    }
    EXPECT_EQ(lines[2]["status"], "Offline") << lines[2].dump();
    EXPECT_EQ(lines[2]["error"], "Host name not found") << lines[2].dump();
}

} // namespace
} // namespace orvane
