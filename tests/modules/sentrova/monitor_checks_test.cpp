#include "app/modules/sentrova/monitor_checks.h"

#include "app/core/text.h"
#include "app/modules/echolark/single_ping.h"
#include "tests/support/fake_commands.h"
#include "tests/support/http_test_server.h"
#include "tests/support/tcp_listeners.h"
#include "tests/support/tls_test_certs.h"

#include <QElapsedTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

namespace orvane {
namespace {

using test::FakeCommands;
using test::http_response;
using test::LoopbackServer;
using test::test_pki;
using test::TestHttpRequest;

Monitor monitor_of(MonitorKind kind, const QString& target, int port = 0)
{
    Monitor monitor;
    monitor.name = QStringLiteral("m");
    monitor.kind = kind;
    monitor.target = target;
    monitor.port = port;
    return monitor;
}

std::string site(const TestHttpRequest& r)
{
    if (r.target == "/")
        return http_response(r, 200, "OK");
    if (r.target == "/moved")
        return http_response(r, 302, "Found", {{"Location", "/"}});
    return http_response(r, 500, "Internal Server Error");
}

TEST(SentrovaHostCheck, UpWithTheReplyTimeWhenTheLiveTestHoldsElseDown)
{
    FakeCommands commands;
    commands.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"), 0.05)},
        {QStringLiteral("127.0.0.3"),
            {QStringLiteral("From 127.0.0.3 icmp_seq=1 Destination Host Unreachable ttl=64\n"), 0}}});
    NetworkChecker checker;
    const std::atomic<bool> running{true};

    const CheckOutcome up = checker.check(monitor_of(MonitorKind::host, QStringLiteral("127.0.0.1")), running);
    EXPECT_EQ(up.state, HeartbeatState::up);
    ASSERT_TRUE(up.latency_ms);
    // The reply's own round trip ("time=0.051 ms"), not the 50 ms the fake child took to answer.
    EXPECT_NEAR(*up.latency_ms, 0.05, 0.002);
    EXPECT_TRUE(up.message.startsWith(QStringLiteral("Reply in "))) << up.message.toStdString();

    for (const char* silent : {"127.0.0.2", "127.0.0.3"}) {
        const CheckOutcome down = checker.check(monitor_of(MonitorKind::host, QString::fromLatin1(silent)), running);
        EXPECT_EQ(down.state, HeartbeatState::down) << silent;
        EXPECT_FALSE(down.latency_ms);
        EXPECT_EQ(down.message, QStringLiteral("No reply"));
    }
}

TEST(SentrovaHostCheck, AHangingPingIsKilledAtTheDeadlineOrWhenStopped)
{
    FakeCommands commands;
    commands.set_ping({}, FakeCommands::reply(QStringLiteral("127.0.0.1"), 30.0));
    std::atomic<bool> running{true};
    QElapsedTimer clock;
    clock.start();
    const PingResult late = ping_once(QStringLiteral("127.0.0.1"), running, current_os_type(), 200);
    EXPECT_FALSE(late.live);
    EXPECT_EQ(late.failure, QStringLiteral("No reply within 200 ms"));

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        running = false;
    });
    const PingResult stopped = ping_once(QStringLiteral("127.0.0.1"), running);
    stopper.join();
    EXPECT_FALSE(stopped.live);
    EXPECT_EQ(stopped.failure, QStringLiteral("Check stopped"));
    EXPECT_LT(clock.elapsed(), 5000);
    // Neither child got to its answer.
    for (const QString& line : commands.ping_log())
        EXPECT_FALSE(line.startsWith(QStringLiteral("end"))) << line.toStdString();
}

TEST(SentrovaPortCheck, UpWhenTheConnectCompletesDownWhenRefused)
{
    test::TcpListener listener;
    ASSERT_TRUE(listener.valid());
    NetworkChecker checker;
    const std::atomic<bool> running{true};

    const CheckOutcome up
        = checker.check(monitor_of(MonitorKind::port, QStringLiteral("127.0.0.1"), listener.port()), running);
    EXPECT_EQ(up.state, HeartbeatState::up);
    ASSERT_TRUE(up.latency_ms);
    EXPECT_GE(*up.latency_ms, 0.0);

    const int closed = test::closed_port();
    const CheckOutcome down
        = checker.check(monitor_of(MonitorKind::port, QStringLiteral("127.0.0.1"), closed), running);
    EXPECT_EQ(down.state, HeartbeatState::down);
    EXPECT_FALSE(down.latency_ms);
    EXPECT_EQ(down.message, QStringLiteral("Port %1 closed or not answering").arg(closed));
}

TEST(SentrovaWebCheck, StatusesMapToUpDownAndWarningWithTheCertificateDaysKept)
{
    const test::TrustedCaScope trust(test_pki().ca_file);
    LoopbackServer plain(site);
    LoopbackServer secure(site, &test_pki().server);
    LoopbackServer self_signed(site, &test_pki().self_signed);
    NetworkChecker checker;
    const std::atomic<bool> running{true};
    const auto check = [&](const QString& url, bool require_valid_cert = false) {
        Monitor monitor = monitor_of(MonitorKind::web, url);
        monitor.require_valid_cert = require_valid_cert;
        return checker.check(monitor, running);
    };

    const CheckOutcome online = check(plain.url("/"));
    EXPECT_EQ(online.state, HeartbeatState::up);
    EXPECT_TRUE(online.latency_ms);
    EXPECT_FALSE(online.cert_days_left);
    EXPECT_TRUE(online.message.startsWith(QStringLiteral("Online"))) << online.message.toStdString();

    EXPECT_EQ(check(plain.url("/moved")).state, HeartbeatState::up);
    EXPECT_EQ(check(plain.url("/broken")).state, HeartbeatState::down);

    // The test server's certificate is valid for 30 days from an hour ago.
    const CheckOutcome trusted = check(secure.url("/"));
    EXPECT_EQ(trusted.state, HeartbeatState::up);
    EXPECT_EQ(trusted.cert_days_left, 29);

    const CheckOutcome warned = check(self_signed.url("/"));
    EXPECT_EQ(warned.state, HeartbeatState::warning);
    EXPECT_TRUE(warned.message.startsWith(QStringLiteral("TLS Warning"))) << warned.message.toStdString();
    EXPECT_EQ(check(self_signed.url("/"), true).state, HeartbeatState::down);

    const int closed = test::closed_port();
    const CheckOutcome refused = check(QStringLiteral("http://127.0.0.1:%1/").arg(closed));
    EXPECT_EQ(refused.state, HeartbeatState::down);
    EXPECT_FALSE(refused.latency_ms);
}

// A home lab's self-signed service, its certificate trusted once by its fingerprint: up while that certificate is
// served, a warning as soon as another one is.
TEST(SentrovaWebCheck, APinnedCertificateCountsAsValidUntilItChanges)
{
    const test::TrustedCaScope trust(test_pki().ca_file);
    LoopbackServer self_signed(site, &test_pki().self_signed);
    LoopbackServer replaced(site, &test_pki().server);
    NetworkChecker checker;
    const std::atomic<bool> running{true};
    const auto check = [&](const QString& url, bool require_valid_cert) {
        Monitor monitor = monitor_of(MonitorKind::web, url);
        monitor.pinned_certificate = test_pki().self_signed.sha256_fingerprint();
        monitor.require_valid_cert = require_valid_cert;
        return checker.check(monitor, running);
    };
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        const CheckOutcome pinned = check(self_signed.url("/"), strict);
        EXPECT_EQ(pinned.state, HeartbeatState::up);
        EXPECT_TRUE(pinned.latency_ms);
        EXPECT_EQ(pinned.message, QStringLiteral("TLS Warning (HTTP 200), trusted certificate"));

        const CheckOutcome changed = check(replaced.url("/"), strict);
        EXPECT_EQ(changed.state, HeartbeatState::warning);
        EXPECT_TRUE(changed.message.contains(QStringLiteral("the certificate changed since it was trusted")))
            << changed.message.toStdString();
        EXPECT_TRUE(changed.message.contains(test_pki().server.sha256_fingerprint()));
    }
    // A failing service stays down whatever its certificate.
    WebCheckRecord failed;
    failed.status = QStringLiteral("Error 500");
    failed.http_code = QStringLiteral("500");
    failed.ssl_fingerprint = test_pki().self_signed.sha256_fingerprint();
    Monitor monitor = monitor_of(MonitorKind::web, self_signed.url("/"));
    monitor.pinned_certificate = failed.ssl_fingerprint;
    EXPECT_EQ(web_outcome(monitor, failed, QDateTime::currentDateTimeUtc()).state, HeartbeatState::down);
}

TEST(SentrovaWebCheck, AHangingServerIsAbandonedOnceStopped)
{
    LoopbackServer silent(test::ServerBehaviour::silent);
    NetworkChecker checker;
    std::atomic<bool> running{true};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        running = false;
    });
    QElapsedTimer clock;
    clock.start();
    const CheckOutcome stopped = checker.check(monitor_of(MonitorKind::web, silent.url("/")), running);
    stopper.join();
    EXPECT_EQ(stopped.state, HeartbeatState::down);
    EXPECT_EQ(stopped.message, QStringLiteral("Check stopped"));
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(SentrovaWebCheck, CertificateDaysLeftAreWholeDaysFromNow)
{
    const QDateTime now(QDate(2027, 3, 1), QTime(12, 0), QTimeZone::utc());
    struct Case {
        QString expiry;
        std::optional<int> days;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Mar  8 12:00:00 2027 GMT"), 7},
        {QStringLiteral("Mar  8 11:59:59 2027 GMT"), 6},
        {QStringLiteral("Dec 25 00:00:00 2027 GMT"), 298},
        {QStringLiteral("Mar  1 12:00:00 2027 GMT"), 0},
        {QStringLiteral("Feb 28 12:00:00 2027 GMT"), -1},
        {QStringLiteral("Feb 28 12:00:01 2027 GMT"), -1},
        {DASH, std::nullopt},
        {QStringLiteral("soon"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(certificate_days_left(c.expiry, now), c.days) << c.expiry.toStdString();
}

} // namespace
} // namespace orvane
