#include "app/modules/sockwell/scanner.h"

#include "app/core/text.h"
#include "app/modules/sockwell/connect_sweep.h"
#include "app/modules/sockwell/service_map.h"
#include "tests/support/log_capture.h"
#include "tests/support/tcp_listeners.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {
namespace {

using test::TcpListener;
using Mode = test::TcpListener::Mode;

const QString LOOPBACK = QStringLiteral("127.0.0.1");

// Runs one worker and records what reaches a receiver on this (the GUI) thread, in delivery order.
class ScanRun final {
public:
    ScanRun(QString ip, std::vector<int> ports) : worker(std::move(ip), std::move(ports))
    {
        QObject::connect(&worker, &PortScannerThread::progress_update, &receiver,
                         [this](const QString& text) { events.push_back("progress:" + text.toStdString()); });
        QObject::connect(&worker, &PortScannerThread::port_found, &receiver, [this](const PortScanRecord& record) {
            events.push_back("port:" + std::to_string(record.port));
            records.push_back(record);
            if (first_record_ms < 0)
                first_record_ms = clock.elapsed();
        });
        QObject::connect(&worker, &PortScannerThread::scan_finished, &receiver, [this] {
            events.emplace_back("finished");
            finished_ms = clock.elapsed();
        });
    }

    void start()
    {
        clock.start();
        worker.start();
    }

    // Waits for scan_finished and the thread's end, then gives queued deliveries a moment to show up twice.
    bool finish(int timeout_ms = 20000)
    {
        const bool done = QTest::qWaitFor([this] { return finished_ms >= 0; }, timeout_ms);
        worker.wait();
        QCoreApplication::processEvents();
        return done;
    }

    std::vector<int> open_ports() const
    {
        std::vector<int> ports;
        for (const auto& record : records)
            ports.push_back(record.port);
        return ports;
    }

    PortScannerThread worker;
    QObject receiver;
    QElapsedTimer clock;
    std::vector<std::string> events;
    std::vector<PortScanRecord> records;
    qint64 first_record_ms = -1;
    qint64 finished_ms = -1;
};

std::vector<int> sorted(std::vector<int> ports)
{
    std::sort(ports.begin(), ports.end());
    return ports;
}

std::string progress(std::size_t count)
{
    return "progress:Scanning " + std::to_string(count) + " ports on 127.0.0.1...";
}

// A listener on a port that has a service name, when one of them is free here.
std::unique_ptr<TcpListener> service_port_listener()
{
    for (const int port : {8006, 9443, 9090, 8443, 8080, 5900, 3389, 5432, 3306}) {
        auto listener = std::make_unique<TcpListener>(Mode::listen, port);
        if (listener->valid())
            return listener;
    }
    return nullptr;
}

TEST(PortScannerThread, ReportsOpenPortsInPortOrderAfterTheProgressText)
{
    test::LogCapture log;
    TcpListener plain_a;
    TcpListener plain_b;
    TcpListener closes_at_once(Mode::accept_and_close);
    const std::vector<int> open = sorted({plain_a.port(), plain_b.port(), closes_at_once.port()});
    const std::vector<int> ports = sorted({open[0], open[1], open[2], test::closed_port(), test::closed_port()});

    ScanRun run(LOOPBACK, ports);
    run.start();
    ASSERT_TRUE(run.finish());

    const std::vector<std::string> expected{progress(ports.size()), "port:" + std::to_string(open[0]),
                                            "port:" + std::to_string(open[1]), "port:" + std::to_string(open[2]),
                                            "finished"};
    EXPECT_EQ(run.events, expected);
    const QRegularExpression timestamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    for (const PortScanRecord& record : run.records) {
        EXPECT_EQ(record.ip, LOOPBACK);
        EXPECT_EQ(record.protocol, QStringLiteral("TCP"));
        EXPECT_EQ(record.state, QStringLiteral("Open"));
        EXPECT_EQ(record.service, get_service_name(record.port));
        EXPECT_GE(record.response_time, 0.0);
        EXPECT_LT(record.response_time, 1000.0);
        EXPECT_EQ(record.response_time, round_ms(record.response_time));
        EXPECT_TRUE(timestamp.match(record.last_checked).hasMatch()) << record.last_checked.toStdString();
    }
    EXPECT_TRUE(log.contains("INFO PortScannerThread exited cleanly."));
    EXPECT_FALSE(log.contains_prefix("INFO Cancelled"));
}

TEST(PortScannerThread, ProgressCountsAreThrottledAndEndWithEveryPort)
{
    TcpListener open_port;
    TcpListener hanging(Mode::full_backlog); // keeps the run going for the attempt limit
    std::vector<int> ports;
    for (int port = 1; port <= 3000; ++port)
        ports.push_back(port);
    ports.push_back(open_port.port());
    ports.push_back(hanging.port());
    ports = sorted(ports);
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());

    struct Count {
        int done;
        int total;
        int open;
        qint64 at_ms;
    };
    std::mutex mutex;
    std::vector<Count> counts;
    ScanRun run(LOOPBACK, ports);
    QObject::connect(
        &run.worker, &PortScannerThread::progress_counts, &run.worker,
        [&](int done, int total, int open) {
            const std::lock_guard lock(mutex);
            counts.push_back({done, total, open, run.clock.elapsed()});
        },
        Qt::DirectConnection);
    run.start();
    ASSERT_TRUE(run.finish());

    const std::lock_guard lock(mutex);
    const int total = static_cast<int>(ports.size());
    ASSERT_GE(counts.size(), 2U);
    EXPECT_EQ(counts.front().done, 0);
    EXPECT_EQ(counts.back().done, total);
    EXPECT_EQ(counts.back().open, static_cast<int>(run.records.size()));
    EXPECT_GE(counts.back().open, 1);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i].total, total);
        if (i > 0) {
            EXPECT_GE(counts[i].done, counts[i - 1].done);
        }
    }
    const qint64 span_ms = counts.back().at_ms - counts.front().at_ms;
    EXPECT_GE(span_ms, 500) << "the hanging port holds the run for its attempt limit";
    EXPECT_LE(static_cast<qint64>(counts.size()), span_ms / 100 + 3) << "over " << span_ms << " ms";
}

TEST(PortScannerThread, NamesTheServiceOfAKnownPort)
{
    const auto listener = service_port_listener();
    if (!listener)
        GTEST_SKIP() << "no port with a service name is free on 127.0.0.1";
    ScanRun run(LOOPBACK, {listener->port()});
    run.start();
    ASSERT_TRUE(run.finish());

    ASSERT_EQ(run.records.size(), 1U);
    EXPECT_EQ(run.records[0].service, get_service_name(listener->port()));
    EXPECT_NE(run.records[0].service, DASH);
}

TEST(PortScannerThread, OnePortListAndAHostWithNothingOpen)
{
    TcpListener listener;
    ScanRun one(LOOPBACK, {listener.port()});
    one.start();
    ASSERT_TRUE(one.finish());
    EXPECT_EQ(one.events, (std::vector<std::string>{progress(1), "port:" + std::to_string(listener.port()),
                                                     "finished"}));
    EXPECT_EQ(one.records[0].service, DASH);

    ScanRun none(LOOPBACK, sorted({test::closed_port(), test::closed_port(), test::closed_port()}));
    none.start();
    ASSERT_TRUE(none.finish());
    EXPECT_EQ(none.events, (std::vector<std::string>{progress(3), "finished"}));
}

TEST(PortScannerThread, RecordsWaitForEveryProbeToEnd)
{
    TcpListener open;
    TcpListener silent(Mode::full_backlog);
    ScanRun run(LOOPBACK, sorted({open.port(), silent.port()}));
    run.start();
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(run.open_ports(), std::vector<int>{open.port()});
    // The silent port holds the run for its whole attempt limit, and the open port's record waits for it.
    EXPECT_GE(run.first_record_ms, 1000);
    EXPECT_GE(run.finished_ms, run.first_record_ms);
}

TEST(PortScannerThread, StopCancelsPendingProbesAndReportsNothing)
{
    test::LogCapture log;
    TcpListener open;
    std::vector<std::unique_ptr<TcpListener>> silent;
    std::vector<int> ports{open.port()};
    for (int i = 0; i < 20; ++i) {
        silent.push_back(std::make_unique<TcpListener>(Mode::full_backlog));
        ports.push_back(silent.back()->port());
    }
    ScanRun run(LOOPBACK, sorted(ports));
    // Mid-scan: the open port has long been found, the silent ones are a long way from their limit.
    QTimer::singleShot(300, &run.receiver, [&run] { run.worker.stop(); });
    run.start();
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(run.events, (std::vector<std::string>{progress(21), "finished"}));
    EXPECT_LT(run.finished_ms, 900) << "the stop should end the probes long before their own limit";
    EXPECT_TRUE(log.contains("INFO Cancellation requested in PortScannerThread."));
    EXPECT_TRUE(log.contains("INFO Cancelled 20 pending port checks."));
    EXPECT_TRUE(log.contains("INFO PortScannerThread exited cleanly after cancellation."));
}

TEST(PortScannerThread, StopBeforeTheRunCancelsEveryPort)
{
    test::LogCapture log;
    TcpListener open;
    ScanRun run(LOOPBACK, sorted({open.port(), test::closed_port()}));
    run.worker.stop();
    run.start();
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.events, (std::vector<std::string>{progress(2), "finished"}));
    EXPECT_TRUE(log.contains("INFO Cancelled 2 pending port checks."));
}

TEST(PortScannerThread, FiftyInFlightEachLimitedToOneSecond)
{
    std::vector<std::unique_ptr<TcpListener>> silent;
    std::vector<int> ports;
    for (int i = 0; i < 100; ++i) {
        silent.push_back(std::make_unique<TcpListener>(Mode::full_backlog));
        ports.push_back(silent.back()->port());
    }
    ScanRun run(LOOPBACK, sorted(ports));
    run.start();
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(run.events, (std::vector<std::string>{progress(100), "finished"}));
    // Two rounds of 50 attempts, each given up after 1.0 s: never less than 2 s, and nowhere near 100 rounds.
    EXPECT_GE(run.finished_ms, 2000);
    EXPECT_LT(run.finished_ms, 5000);
}

TEST(PortScannerThread, FailureOfTheRunStillFinishes)
{
    test::LogCapture log;
    ScanRun run(QStringLiteral("not-an-address"), {80});
    run.start();
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.events, (std::vector<std::string>{"progress:Scanning 1 ports on not-an-address...", "finished"}));
    EXPECT_TRUE(log.contains("ERROR Error during port scan: not an IPv4 address: not-an-address"));
    EXPECT_TRUE(log.contains("INFO PortScannerThread exited cleanly."));
}

TEST(ConnectSweep, KeepsTheInFlightBoundAndTheAttemptLimit)
{
    std::vector<std::unique_ptr<TcpListener>> silent;
    std::vector<int> ports;
    for (int i = 0; i < 60; ++i) {
        silent.push_back(std::make_unique<TcpListener>(Mode::full_backlog));
        ports.push_back(silent.back()->port());
    }
    TcpListener open;
    ports.push_back(open.port());
    const std::atomic<bool> running{true};
    ConnectSweep sweep(LOOPBACK, sorted(ports), running,
                       {50, std::chrono::milliseconds(200), std::chrono::milliseconds(100)});

    QElapsedTimer clock;
    clock.start();
    const std::vector<PortProbe> probes = sweep.run();
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(sweep.peak_in_flight(), 50);
    ASSERT_EQ(probes.size(), ports.size());
    for (const PortProbe& probe : probes) {
        const auto expected = probe.port == open.port() ? PortProbe::Outcome::open : PortProbe::Outcome::closed;
        EXPECT_EQ(probe.outcome, expected) << probe.port;
    }
}

std::uint32_t address_of(const char* text)
{
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, text, &parsed), 1) << text;
    return ntohl(parsed.s_addr);
}

// Across hosts, a refusal is told from silence, and a host's first answer cancels its other probes. One probe
// at a time keeps the order of events fixed.
TEST(ConnectSweep, TargetListTellsRefusalsFromSilenceAndStopsAtAHostsFirstAnswer)
{
    TcpListener open(Mode::listen, 0, "127.0.11.1");
    TcpListener silent(Mode::full_backlog, 0, "127.0.11.2");
    const int refused = open.port(); // nothing listens on it at 127.0.11.2 and .3
    const std::uint32_t a = address_of("127.0.11.1");
    const std::uint32_t b = address_of("127.0.11.2");
    const std::uint32_t c = address_of("127.0.11.3");
    const std::atomic<bool> running{true};
    ConnectSweep sweep({{a, open.port()}, {a, silent.port()}, {a, refused}, {b, silent.port()}, {b, refused},
                        {c, silent.port()}},
                       running, {1, std::chrono::milliseconds(200), std::chrono::milliseconds(100), true});

    const std::vector<PortProbe> probes = sweep.run();

    using Outcome = PortProbe::Outcome;
    const std::vector<std::pair<Outcome, bool>> expected{{Outcome::open, false},      {Outcome::cancelled, false},
                                                         {Outcome::cancelled, false}, {Outcome::closed, false},
                                                         {Outcome::closed, true},     {Outcome::closed, true}};
    ASSERT_EQ(probes.size(), expected.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(probes[i].outcome, expected[i].first) << i;
        EXPECT_EQ(probes[i].refused, expected[i].second) << i;
    }
    EXPECT_GT(probes[4].response_time, 0.0) << "a refusal carries its round trip";
}

// Lowers the process's soft limit of open files while it lives, so that exactly `spare` more can be opened.
class FileLimit final {
public:
    explicit FileLimit(int spare)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(limit_leaving(spare));
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

private:
    // The limit counts descriptor numbers: a new one takes the lowest free number below it.
    static int limit_leaving(int spare)
    {
        const auto is_open = [](int number) { return fcntl(number, F_GETFD) != -1; };
        int number = 0;
        for (int free = 0; free < spare || is_open(number); ++number) {
            if (!is_open(number))
                ++free;
        }
        return number;
    }

    rlimit saved_{};
};

TEST(ConnectSweep, OutOfSocketsSlowsDownInsteadOfFailing)
{
    TcpListener silent(Mode::full_backlog);
    const std::atomic<bool> running{true};
    const std::vector<ConnectSweep::Target> targets(12, {address_of("127.0.0.1"), silent.port()});
    const ConnectSweep::Limits limits{12, std::chrono::milliseconds(100), std::chrono::milliseconds(100), false};
    test::LogCapture log;
    {
        const FileLimit limit(3);
        ConnectSweep sweep(targets, running, limits);
        const std::vector<PortProbe> probes = sweep.run();
        for (const PortProbe& probe : probes)
            EXPECT_EQ(probe.outcome, PortProbe::Outcome::closed) << probe.failure;
        EXPECT_GE(sweep.peak_in_flight(), 1);
        EXPECT_LE(sweep.peak_in_flight(), 3);
    }
    EXPECT_TRUE(log.contains_prefix("DEBUG No socket for a connect (Too many open files) with "));

    // With none at all, a probe waits a while for one and then fails, saying why.
    const FileLimit none(0);
    ConnectSweep sweep({targets.front()}, running, limits);
    const PortProbe probe = sweep.run().at(0);
    EXPECT_EQ(probe.outcome, PortProbe::Outcome::failed);
    EXPECT_EQ(probe.failure, "no socket: Too many open files");
}

int loopback_socket(int port, bool bind_to_port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    if (bind_to_port) {
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    return fd;
}

TEST(ConnectSweep, ConnectionToItselfIsNoOpenPort)
{
    // A socket bound to a free port and connected to that same port meets itself by simultaneous open.
    const int self = loopback_socket(test::closed_port(), true);
    EXPECT_TRUE(is_self_connected(self));
    ::close(self);

    TcpListener listener;
    const int normal = loopback_socket(listener.port(), false);
    EXPECT_FALSE(is_self_connected(normal));
    ::close(normal);
}

} // namespace
} // namespace orvane
