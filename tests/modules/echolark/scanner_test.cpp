#include "app/modules/echolark/scanner.h"
#include "app/modules/echolark/ping_sweep.h"

#include "tests/support/fake_commands.h"
#include "tests/support/loopback_dns_server.h"
#include "tests/support/naming_fixtures.h"
#include "tests/support/udp_responder.h"
#include "tests/support/log_capture.h"
#include "tests/support/tcp_listeners.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <csignal>
#include <map>
#include <mutex>
#include <tuple>

namespace orvane {
namespace {

using test::EcholarkDataDir;
using test::FakeCommands;
using test::FakeResolver;
using test::LogCapture;
using MacSignal = std::tuple<QString, QString, QString>;

// Everything a worker reported, in the order it arrived on this thread.
struct Reports {
    std::vector<HostRecord> hosts;
    std::vector<MacSignal> macs;
    std::vector<QString> progress;
    std::vector<QString> order;
    int finished = 0;
    // Called on this thread when a host arrives.
    std::function<void(const HostRecord&)> on_host;
};

void connect_reports(ScannerThread& worker, QObject& context, Reports& reports)
{
    QObject::connect(&worker, &ScannerThread::host_found, &context, [&reports](const HostRecord& record) {
        reports.hosts.push_back(record);
        reports.order.push_back(QStringLiteral("host"));
        if (reports.on_host)
            reports.on_host(record);
    });
    QObject::connect(&worker, &ScannerThread::mac_resolved, &context,
                     [&reports](const QString& ip, const QString& mac, const QString& vendor) {
                         reports.macs.emplace_back(ip, mac, vendor);
                         reports.order.push_back(QStringLiteral("mac"));
                     });
    QObject::connect(&worker, &ScannerThread::progress_update, &context, [&reports](const QString& text) {
        reports.progress.push_back(text);
        reports.order.push_back(QStringLiteral("progress"));
    });
    QObject::connect(&worker, &ScannerThread::scan_finished, &context, [&reports] {
        ++reports.finished;
        reports.order.push_back(QStringLiteral("finished"));
    });
}

Reports sweep(const QString& subnet, int timeout_ms = 10000, std::function<void(const HostRecord&)> on_host = {})
{
    Reports reports;
    reports.on_host = std::move(on_host);
    QObject context;
    ScannerThread worker(subnet);
    connect_reports(worker, context, reports);
    worker.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.finished > 0; }, timeout_ms)) << "no scan_finished";
    EXPECT_TRUE(worker.wait(5000));
    QCoreApplication::processEvents();
    return reports;
}

std::vector<QString> host_ips(const Reports& reports)
{
    std::vector<QString> ips;
    for (const HostRecord& host : reports.hosts)
        ips.push_back(host.ip);
    return ips;
}

bool process_gone(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0;
}

// "start {ip} {pid}" lines of the fake ping log.
std::map<QString, qint64> started_pings(const FakeCommands& fake)
{
    std::map<QString, qint64> started;
    for (const QString& line : fake.ping_log()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 3 && parts[0] == QLatin1String("start"))
            started[parts[1]] = parts[2].toLongLong();
    }
    return started;
}

bool ping_ended(const FakeCommands& fake, const QString& ip)
{
    const std::vector<QString> log = fake.ping_log();
    return std::find(log.begin(), log.end(), QStringLiteral("end ") + ip) != log.end();
}

class ScannerThreadTest : public ::testing::Test {
protected:
    EcholarkDataDir data;
    FakeCommands fake;
    FakeResolver resolver{{{QStringLiteral("127.0.0.1"), QStringLiteral("printer.lan")},
                           {QStringLiteral("127.0.0.2"), QStringLiteral("docker-host")}}};
    LogCapture log;
};

TEST_F(ScannerThreadTest, ReportsLiveHostsThenArpPairs)
{
    data.write(QStringLiteral("devices.local.csv"), "IP,DisplayName,DeviceType,VendorOverride,Notes\n"
                                                    "127.0.0.2,Build box,Server,Acme,under the desk\n");
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"), 0.0, true)},
        {QStringLiteral("127.0.0.3"),
         {QStringLiteral("From 127.0.0.9 icmp_seq=1 Destination Host Unreachable\n"), 0, 0.0}},
        {QStringLiteral("127.0.0.4"), {QStringLiteral("1 packets transmitted, 1 received\n"), 0, 0.0}},
        {QStringLiteral("127.0.0.5"), {FakeCommands::reply(QStringLiteral("127.0.0.5")).output, 1, 0.0}},
    });
    // .6 ignored the ping but answered for its MAC; .5 has no entry and .7's is the broadcast address's.
    fake.set_arp(QStringLiteral("? (127.0.0.1) at b8:27:eb:12:34:56 [ether] on lo\n"
                                "  127.0.0.2           52-54-00-aa-bb-cc     dynamic\n"
                                "? (127.0.0.6) at dc:a6:32:00:00:06 [ether] on lo\n"
                                "? (127.0.0.5) at <incomplete> on lo\n"
                                "  127.0.0.7           ff-ff-ff-ff-ff-ff     static\n"));

    const Reports reports = sweep(QStringLiteral("127.0.0.0/29"));

    EXPECT_EQ(reports.progress, (std::vector<QString>{"Scanning 6 hosts...", "Resolving MAC addresses..."}));
    ASSERT_EQ(host_ips(reports), (std::vector<QString>{"127.0.0.1", "127.0.0.2", "127.0.0.6"}));

    const HostRecord& printer = reports.hosts[0];
    EXPECT_TRUE(printer.is_up);
    EXPECT_EQ(printer.liveness, "Ping");
    EXPECT_EQ(printer.response_time, 0.05) << "the round trip the reply reports";
    EXPECT_EQ(printer.hostname, "printer.lan");
    EXPECT_EQ(printer.display_name, "printer.lan");
    EXPECT_EQ(printer.source, REVERSE_DNS_SOURCE);
    EXPECT_EQ(printer.confidence, "Medium");
    EXPECT_EQ(printer.manual_override, "No");
    EXPECT_EQ(printer.mac, DASH);
    EXPECT_EQ(printer.vendor, DASH);
    const QDateTime seen = QDateTime::fromString(printer.last_seen, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(seen.isValid()) << printer.last_seen.toStdString();

    const HostRecord& box = reports.hosts[1];
    EXPECT_EQ(box.hostname, "docker-host");
    EXPECT_EQ(box.display_name, "Build box");
    EXPECT_EQ(box.confidence, "High");
    EXPECT_EQ(box.source, "Manual Override");
    EXPECT_EQ(box.device_type, "Server");
    EXPECT_EQ(box.vendor_override, "Acme");
    EXPECT_EQ(box.vendor_over_applied, "Yes");
    EXPECT_EQ(box.notes, "under the desk");

    const HostRecord& quiet = reports.hosts[2];
    EXPECT_TRUE(quiet.is_up);
    EXPECT_EQ(quiet.liveness, "ARP");
    EXPECT_EQ(quiet.response_time, std::nullopt);
    EXPECT_EQ(quiet.mac, DASH) << "filled by mac_resolved, as for any host";

    EXPECT_EQ(reports.macs, (std::vector<MacSignal>{
                                {"127.0.0.1", "B8:27:EB:12:34:56", "Raspberry Pi Foundation"},
                                {"127.0.0.2", "52:54:00:AA:BB:CC", "QEMU/KVM"},
                                {"127.0.0.6", "DC:A6:32:00:00:06", "Raspberry Pi Trading"},
                                {"127.0.0.7", "FF:FF:FF:FF:FF:FF", "Unknown"},
                            }));
    EXPECT_EQ(reports.order, (std::vector<QString>{"progress", "progress", "host", "host", "host", "mac", "mac", "mac",
                                                   "mac", "finished"}));
    EXPECT_TRUE(log.contains("INFO 1 hosts that did not answer the ping are in the ARP table."));
    EXPECT_EQ(reports.order.back(), "finished");
    EXPECT_EQ(reports.finished, 1);
    EXPECT_TRUE(log.contains("INFO ScannerThread exited cleanly."));
    EXPECT_EQ(started_pings(fake).size(), 6u);
}

TEST(ScannerThreadNaming, AHostThatNamesItselfIsGradedLikeAReverseDnsName)
{
    EcholarkDataDir data;
    FakeCommands fake;
    fake.set_ping({{QStringLiteral("127.0.3.30"), FakeCommands::reply(QStringLiteral("127.0.3.30"))},
                   {QStringLiteral("127.0.3.31"), FakeCommands::reply(QStringLiteral("127.0.3.31"))}});
    test::LoopbackDnsServer dns(test::DnsBehaviour{test::DnsMode::nxdomain});
    test::UdpResponder nas("127.0.3.30", 0,
                           [](const QByteArray& request) { return test::netbios_status_answer(request, "NAS-01"); });
    const test::NamingSeams seams(dns, {static_cast<std::uint16_t>(nas.port()), 0});

    const Reports reports = sweep(QStringLiteral("127.0.3.30/31"));

    ASSERT_EQ(host_ips(reports), (std::vector<QString>{"127.0.3.30", "127.0.3.31"}));
    const HostRecord& named = reports.hosts[0];
    EXPECT_EQ(named.hostname, "NAS-01");
    EXPECT_EQ(named.display_name, "NAS-01");
    EXPECT_EQ(named.source, NETBIOS_SOURCE);
    EXPECT_EQ(named.confidence, "Medium");
    const HostRecord& silent = reports.hosts[1];
    EXPECT_EQ(silent.hostname, "Unknown");
    EXPECT_EQ(silent.source, "Unknown");
    EXPECT_EQ(silent.confidence, "Low");
    EXPECT_EQ(dns.query_count(), 2);
}

TEST_F(ScannerThreadTest, HostsComeInAddressOrderAfterTheSlowestPing)
{
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"), 0.6)},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"), 0.4)},
        {QStringLiteral("127.0.0.3"), FakeCommands::reply(QStringLiteral("127.0.0.3"), 0.2)},
        {QStringLiteral("127.0.0.4"), FakeCommands::reply(QStringLiteral("127.0.0.4"))},
    });
    bool all_ended_at_first_host = false;
    const Reports reports = sweep(QStringLiteral("127.0.0.0/29"), 10000, [&](const HostRecord&) {
        if (all_ended_at_first_host)
            return;
        all_ended_at_first_host = ping_ended(fake, QStringLiteral("127.0.0.1")) &&
                                  ping_ended(fake, QStringLiteral("127.0.0.2")) &&
                                  ping_ended(fake, QStringLiteral("127.0.0.3"));
    });
    EXPECT_EQ(host_ips(reports), (std::vector<QString>{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_TRUE(all_ended_at_first_host);
    // The round trip the reply reports, however long the child took.
    EXPECT_EQ(reports.hosts[0].response_time, 0.05);
    EXPECT_EQ(reports.hosts[3].response_time, 0.05);
}

TEST_F(ScannerThreadTest, AReplyWithoutATimeGetsTheChildsWallTime)
{
    fake.set_ping({{QStringLiteral("127.0.0.1"),
                    {QStringLiteral("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64\n"), 0, 0.3}}});
    const Reports reports = sweep(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(reports.hosts.size(), 1u);
    EXPECT_GE(reports.hosts[0].response_time.value_or(0.0), 300.0);
}

TEST_F(ScannerThreadTest, LateReplyIsKilledAtTheDeadline)
{
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"), 3.0)}});
    const Reports reports = sweep(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(reports.progress.front(), "Scanning 1 hosts...");
    EXPECT_TRUE(reports.hosts.empty());
    EXPECT_TRUE(log.contains("DEBUG Ping subprocess timed out for 127.0.0.1"));
    EXPECT_FALSE(ping_ended(fake, QStringLiteral("127.0.0.1")));
    const auto started = started_pings(fake);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(process_gone(started.begin()->second));
}

TEST_F(ScannerThreadTest, AtMostTheLimitOfPingsAtOnceInAddressOrder)
{
    fake.set_ping({}, {QString(), 1, 0.8});
    const Reports reports = sweep(QStringLiteral("127.0.1.0/25"), 20000);
    EXPECT_TRUE(reports.hosts.empty());

    // Each script logs its start and its end itself, so the log can only under-count what was in flight; how
    // close it gets to the limit depends on how fast this machine forks.
    int in_flight = 0;
    int most = 0;
    for (const QString& line : fake.ping_log()) {
        if (line.startsWith(QLatin1String("start ")))
            most = std::max(most, ++in_flight);
        else
            --in_flight;
    }
    EXPECT_LE(most, PingSweep::MAX_CONCURRENT_PINGS);
    EXPECT_GE(most, 16);

    // Process ids grow in the order the children were created.
    std::map<qint64, quint32> by_pid;
    for (const auto& [ip, pid] : started_pings(fake))
        by_pid[pid] = ip.section(QLatin1Char('.'), 3).toUInt();
    ASSERT_EQ(by_pid.size(), 126u);
    quint32 expected = 1;
    for (const auto& [pid, last_octet] : by_pid)
        EXPECT_EQ(last_octet, expected++) << "pid " << pid;
}

// Counts as the worker emits them, with the moment each left it.
struct CountReport {
    int done;
    int total;
    int answered;
    qint64 at_ms;
};

TEST_F(ScannerThreadTest, ProgressCountsAreThrottledAndEndWithEveryAddress)
{
    fake.set_ping({
        {QStringLiteral("127.0.3.7"), FakeCommands::reply(QStringLiteral("127.0.3.7"))},
        {QStringLiteral("127.0.3.200"), FakeCommands::reply(QStringLiteral("127.0.3.200"))},
    });
    std::mutex mutex;
    std::vector<CountReport> counts;
    QElapsedTimer clock;
    ScannerThread worker(QStringLiteral("127.0.3.0/24"));
    QObject::connect(
        &worker, &ScannerThread::progress_counts, &worker,
        [&](int done, int total, int answered) {
            const std::lock_guard lock(mutex);
            counts.push_back({done, total, answered, clock.elapsed()});
        },
        Qt::DirectConnection);
    std::atomic<bool> finished{false};
    QObject::connect(&worker, &ScannerThread::scan_finished, &worker, [&] { finished = true; }, Qt::DirectConnection);
    clock.start();
    worker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 30000));
    ASSERT_TRUE(worker.wait(5000));

    const std::lock_guard lock(mutex);
    ASSERT_GE(counts.size(), 2U);
    EXPECT_EQ(counts.front().done, 0) << "the total is known before the first ping ends";
    EXPECT_EQ(counts.back().done, 254);
    EXPECT_EQ(counts.back().answered, 2);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i].total, 254);
        if (i > 0) {
            EXPECT_GE(counts[i].done, counts[i - 1].done);
            EXPECT_GE(counts[i].answered, counts[i - 1].answered);
        }
    }
    // 254 pings end one by one; about ten reports a second reach the receiver, plus the first and the last.
    const qint64 span_ms = counts.back().at_ms - counts.front().at_ms;
    EXPECT_LE(static_cast<qint64>(counts.size()), span_ms / 100 + 3) << "over " << span_ms << " ms";
    EXPECT_LT(counts.size(), 254U / 2);
}

TEST_F(ScannerThreadTest, StopDuringPingsCancelsEverythingAndReportsNoHost)
{
    fake.set_ping({}, {FakeCommands::reply(QStringLiteral("x")).output, 0, 3.0});
    Reports reports;
    QObject context;
    ScannerThread worker(QStringLiteral("127.0.2.0/24"));
    connect_reports(worker, context, reports);
    worker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started_pings(fake).empty(); }, 10000));
    QElapsedTimer clock;
    clock.start();
    worker.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.finished > 0; }, 10000));
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(worker.wait(5000));
    QCoreApplication::processEvents();

    EXPECT_TRUE(reports.hosts.empty());
    EXPECT_TRUE(reports.macs.empty());
    EXPECT_EQ(reports.progress, std::vector<QString>{"Scanning 254 hosts..."});
    EXPECT_EQ(reports.finished, 1);
    EXPECT_TRUE(log.contains("INFO Cancellation requested in ScannerThread."));
    EXPECT_TRUE(log.contains("INFO Cancelled 254 pending tasks."));
    EXPECT_TRUE(log.contains("INFO ScannerThread exited cleanly after cancellation."));
    const auto started = started_pings(fake);
    EXPECT_LE(started.size(), 64u);
    for (const auto& [ip, pid] : started) {
        EXPECT_TRUE(process_gone(pid)) << ip.toStdString();
        EXPECT_FALSE(ping_ended(fake, ip)) << ip.toStdString();
    }
}

TEST_F(ScannerThreadTest, StopDuringNamingKeepsEmittedHostsAndIgnoresTheRest)
{
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"))},
        {QStringLiteral("127.0.0.3"), FakeCommands::reply(QStringLiteral("127.0.0.3"))},
    });
    Reports reports;
    QObject context;
    ScannerThread worker(QStringLiteral("127.0.0.0/29"));
    FakeResolver stopping([&worker](const QString&) -> std::optional<QString> {
        worker.stop();
        return std::nullopt;
    });
    connect_reports(worker, context, reports);
    worker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.finished > 0; }, 10000));
    ASSERT_TRUE(worker.wait(5000));
    QCoreApplication::processEvents();

    EXPECT_EQ(host_ips(reports), std::vector<QString>{"127.0.0.1"});
    EXPECT_TRUE(log.contains("INFO Ignored late result for 127.0.0.2 due to cancellation."));
    EXPECT_TRUE(log.contains("INFO Ignored late result for 127.0.0.3 due to cancellation."));
    EXPECT_TRUE(reports.macs.empty());
    EXPECT_EQ(reports.progress, (std::vector<QString>{"Scanning 6 hosts...", "Resolving MAC addresses..."}));
    EXPECT_TRUE(log.contains("INFO ScannerThread exited cleanly after cancellation."));
}

using test::TcpListener;

std::vector<QString> host_liveness(const Reports& reports)
{
    std::vector<QString> found;
    for (const HostRecord& host : reports.hosts)
        found.push_back(host.ip + QLatin1Char(' ') + host.liveness);
    return found;
}

// The sockets this process holds: a probe must leave none behind.
int open_sockets()
{
    int sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:"))
            ++sockets;
    }
    return sockets;
}

// An address that neither answered the ping nor is in the ARP table is tried by TCP: a connection or a reset on
// any of the ports proves a host, named by the first of them in the list's order that answered; silence does not.
TEST_F(ScannerThreadTest, AddressesWithNoOtherSignAreTriedByTcp)
{
    TcpListener web(TcpListener::Mode::listen, 0, "127.0.5.1");
    TcpListener web_silent(TcpListener::Mode::full_backlog, web.port(), "127.0.5.2");
    TcpListener silent(TcpListener::Mode::full_backlog, 0, "127.0.5.2");
    fake.set_tcp_probe_ports({web.port(), silent.port()});
    fake.set_ping({{QStringLiteral("127.0.0.4"), FakeCommands::reply(QStringLiteral("127.0.0.4"))},
                   {QStringLiteral("127.0.5.4"), FakeCommands::reply(QStringLiteral("127.0.5.4"))}});
    fake.set_arp(QStringLiteral("? (127.0.5.3) at <incomplete> on lo\n"
                                "? (127.0.5.5) at 52:54:00:00:00:05 [ether] on lo\n"));
    const QString tcp = QStringLiteral(" TCP %1").arg(web.port());

    const int sockets_before = open_sockets();
    Reports reports = sweep(QStringLiteral("127.0.5.0/29"));

    EXPECT_EQ(host_liveness(reports), (std::vector<QString>{QStringLiteral("127.0.5.1") + tcp, "127.0.5.4 Ping",
                                                            "127.0.5.5 ARP", QStringLiteral("127.0.5.6") + tcp}));
    EXPECT_EQ(reports.hosts[0].response_time, std::nullopt);
    EXPECT_EQ(reports.progress, (std::vector<QString>{"Scanning 6 hosts...", "Resolving MAC addresses...",
                                                      "Probing 3 hosts by TCP..."}));
    EXPECT_TRUE(log.contains(QStringLiteral("INFO Probing 3 hosts by TCP on ports %1, %2.")
                                 .arg(web.port())
                                 .arg(silent.port())
                                 .toStdString()));
    EXPECT_TRUE(log.contains("INFO 2 of 3 hosts answered the TCP probe."));
    EXPECT_EQ(open_sockets(), sockets_before);

    // Switched off, only the ping and the ARP table count.
    Reports off;
    QObject context;
    ScannerThread worker(QStringLiteral("127.0.5.0/29"));
    worker.set_tcp_probe(false);
    connect_reports(worker, context, off);
    worker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return off.finished > 0; }, 10000));
    ASSERT_TRUE(worker.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(host_liveness(off), (std::vector<QString>{"127.0.5.4 Ping", "127.0.5.5 ARP"}));
}

TEST_F(ScannerThreadTest, StopDuringTheTcpProbeEmitsNothingAndClosesEverySocket)
{
    std::vector<std::unique_ptr<TcpListener>> silent;
    silent.push_back(std::make_unique<TcpListener>(TcpListener::Mode::full_backlog, 0, "127.0.6.1"));
    const int port = silent.front()->port();
    for (int i = 2; i <= 20; ++i)
        silent.push_back(std::make_unique<TcpListener>(TcpListener::Mode::full_backlog, port,
                                                       "127.0.6." + std::to_string(i)));
    fake.set_tcp_probe_ports({port});
    fake.set_ping({{QStringLiteral("127.0.6.30"), FakeCommands::reply(QStringLiteral("127.0.6.30"))}});
    const int sockets_before = open_sockets();

    Reports reports;
    QObject context;
    ScannerThread worker(QStringLiteral("127.0.6.0/27"));
    connect_reports(worker, context, reports);
    worker.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::ranges::count(reports.progress, QStringLiteral("Probing 29 hosts by TCP...")) == 1; },
        10000));
    QElapsedTimer clock;
    clock.start();
    worker.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.finished > 0; }, 5000));
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(worker.wait(5000));
    QCoreApplication::processEvents();

    EXPECT_TRUE(reports.hosts.empty());
    EXPECT_TRUE(reports.macs.empty());
    EXPECT_TRUE(log.contains_prefix("INFO Cancelled "));
    EXPECT_TRUE(log.contains("INFO Ignored late result for 127.0.6.30 due to cancellation."));
    EXPECT_TRUE(log.contains("INFO ScannerThread exited cleanly after cancellation."));
    EXPECT_EQ(open_sockets(), sockets_before);
}

// Every address of a /22 resets every port: one answer per host is enough, all are reported in order, and
// nothing is left open.
TEST_F(ScannerThreadTest, ThousandsOfResetsMakeThousandsOfHosts)
{
    std::vector<int> ports;
    for (int i = 0; i < 5; ++i)
        ports.push_back(test::closed_port());
    fake.set_tcp_probe_ports(ports);
    fake.remove(QStringLiteral("ping"));
    qputenv("PATH", QFile::encodeName(fake.dir())); // restored by the fixture
    const int sockets_before = open_sockets();

    const Reports reports = sweep(QStringLiteral("127.0.16.0/22"), 60000);

    ASSERT_EQ(reports.hosts.size(), 1022u);
    for (std::size_t i = 0; i < reports.hosts.size(); ++i) {
        const HostRecord& host = reports.hosts[i];
        EXPECT_EQ(host.ip, QStringLiteral("127.0.%1.%2").arg(16 + (i + 1) / 256).arg((i + 1) % 256));
        EXPECT_EQ(host.liveness, QStringLiteral("TCP %1").arg(ports.front()));
    }
    EXPECT_TRUE(log.contains("INFO 1022 of 1022 hosts answered the TCP probe."));
    EXPECT_EQ(open_sockets(), sockets_before);
}

TEST_F(ScannerThreadTest, FailuresOfTheRunEndWithScanFinished)
{
    struct Case {
        const char* subnet;
        const char* error_prefix;
    };
    for (const Case& c : {Case{"not a network", "ERROR Error during scan: 'not a network'"},
                          Case{"127.0.0.0/8", "ERROR Error during scan: '127.0.0.0/8'"}}) {
        LogCapture run_log;
        const Reports reports = sweep(QString::fromUtf8(c.subnet));
        EXPECT_TRUE(run_log.contains_prefix(c.error_prefix)) << c.subnet;
        EXPECT_TRUE(reports.progress.empty());
        EXPECT_EQ(reports.order, std::vector<QString>{"finished"});
        EXPECT_TRUE(run_log.contains("INFO ScannerThread exited cleanly."));
    }
    EXPECT_TRUE(fake.ping_log().empty());
}

TEST_F(ScannerThreadTest, ArpFailuresAreLoggedAndTheSweepEnds)
{
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    fake.set_arp(QStringLiteral("? (127.0.0.1) at b8:27:eb:12:34:56 [ether] on lo\n"), 1);
    Reports reports = sweep(QStringLiteral("127.0.0.1/32"));
    EXPECT_EQ(reports.hosts.size(), 1u);
    EXPECT_TRUE(reports.macs.empty());
    EXPECT_TRUE(log.contains("ERROR ARP table read error: arp -an returned non-zero exit status 1"));

    fake.remove(QStringLiteral("arp"));
    qputenv("PATH", QFile::encodeName(fake.dir())); // restored by the fixture
    LogCapture missing;
    reports = sweep(QStringLiteral("127.0.0.1/32"));
    EXPECT_TRUE(missing.contains("ERROR ARP table read error: command not found on PATH: arp"));
    EXPECT_EQ(reports.finished, 1);
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::vector<std::string> lines_starting_with(const LogCapture& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : log.lines()) {
        if (line.starts_with(prefix))
            found.push_back(line);
    }
    return found;
}

// Past 1 MB a ping's output is dropped: a reply within it still counts, one beyond it does not. Logged once.
TEST_F(ScannerThreadTest, PingOutputIsReadUpToItsLimit)
{
    fake.set_script(QStringLiteral("ping"), QStringLiteral("for ip; do :; done\n"
                                                           "reply() { echo \"64 bytes from $ip: icmp_seq=1 ttl=64\"; }\n"
                                                           "filler() { yes 'no answer yet' | head -c 3000000; }\n"
                                                           "case \"$ip\" in\n"
                                                           "127.0.0.1) reply; filler ;;\n"
                                                           "*) filler; reply ;;\n"
                                                           "esac\n"));
    const Reports reports = sweep(QStringLiteral("127.0.0.0/30"));
    EXPECT_EQ(host_ips(reports), std::vector<QString>{"127.0.0.1"});
    const auto dropped = lines_starting_with(log, "DEBUG Ping output for ");
    ASSERT_EQ(dropped.size(), 1u) << "once per sweep, though both pings printed too much";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DEBUG Ping output for 127\\.0\\.0\\.[12] exceeded 1048576 bytes; "
                                                  "the rest was dropped\\.$"))
                    .match(QString::fromStdString(dropped[0]))
                    .hasMatch())
        << dropped[0];
}

// Past 16 MB the ARP listing is dropped: the pairs before the limit are reported, the sweep ends, and memory stays
// near the limit (the listing here is four times as long; read whole, it would take several times its size).
TEST_F(ScannerThreadTest, ArpOutputIsReadUpToItsLimit)
{
    constexpr qint64 listing_bytes = 64LL * 1024 * 1024;
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    fake.set_script(QStringLiteral("arp"),
                    QStringLiteral("echo '? (127.0.0.1) at b8:27:eb:12:34:56 [ether] on lo'\n"
                                   "yes '? (127.0.0.9) at <incomplete> on lo' | head -c %1\n"
                                   "echo '? (127.0.0.1) at 52:54:00:12:34:56 [ether] on lo'\n")
                        .arg(listing_bytes));
    const long peak_before = peak_rss_kib();
    const Reports reports = sweep(QStringLiteral("127.0.0.1"), 60000);
    const long growth_mib = (peak_rss_kib() - peak_before) / 1024;

    EXPECT_EQ(reports.finished, 1);
    EXPECT_EQ(reports.macs, (std::vector<MacSignal>{{"127.0.0.1", "B8:27:EB:12:34:56", "Raspberry Pi Foundation"}}));
    EXPECT_EQ(lines_starting_with(log, "INFO ARP table output exceeded 16777216 bytes; the remaining ").size(), 1u);
    EXPECT_FALSE(log.contains_prefix("ERROR"));
    EXPECT_LT(growth_mib, 150) << "peak memory grew by " << growth_mib << " MiB";
}

TEST_F(ScannerThreadTest, MissingPingMeansNoLiveHost)
{
    fake.remove(QStringLiteral("ping"));
    qputenv("PATH", QFile::encodeName(fake.dir())); // restored by the fixture
    const Reports reports = sweep(QStringLiteral("127.0.0.0/30"));
    EXPECT_TRUE(reports.hosts.empty());
    EXPECT_TRUE(log.contains("DEBUG Failed to create subprocess for 127.0.0.1: ping not found on PATH"));
    EXPECT_TRUE(log.contains("DEBUG Failed to create subprocess for 127.0.0.2: ping not found on PATH"));
    EXPECT_EQ(reports.macs.size(), 0u);
}

} // namespace
} // namespace orvane
