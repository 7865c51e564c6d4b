#include "app/modules/pagethrum/tls_probe.h"

#include "app/core/text.h"
#include "tests/support/drip_peer.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/tcp_listeners.h"
#include "tests/support/tls_test_certs.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {
namespace {

using test::LoopbackServer;
using test::ServerBehaviour;
using test::test_pki;

const QString LOCALHOST = QStringLiteral("127.0.0.1");

class TlsProbeTest : public ::testing::Test {
protected:
    TlsProbeInfo probe(const LoopbackServer& server) { return probe_tls(LOCALHOST, server.port(), running_); }

    std::string where(int port) const { return "127.0.0.1:" + std::to_string(port); }

    test::TrustedCaScope trust_{test_pki().ca_file};
    std::atomic<bool> running_{true};
    test::LogCapture log_;
};

TEST_F(TlsProbeTest, TrustedCertificateGivesExpiryAndIssuer)
{
    // The second certificate names another host: the probe does not check names.
    for (const test::TestCertificate* cert : {&test_pki().server, &test_pki().other_name}) {
        LoopbackServer server(ServerBehaviour::respond, cert);
        const TlsProbeInfo info = probe(server);
        EXPECT_FALSE(info.error.has_value()) << info.error.value_or(QString()).toStdString();
        EXPECT_EQ(info.issuer, QStringLiteral("Orvane Test CA"));
        EXPECT_TRUE(info.expiry.endsWith(QLatin1String(" GMT"))) << info.expiry.toStdString();
        EXPECT_FALSE(info.protocol_mismatch || info.sni_error);
        EXPECT_EQ(server.request_count("GET") + server.request_count("HEAD"), 0);
    }
}

// The not-after time as the probe prints it ("Dec  4 10:00:00 2026 GMT"), read back as UTC.
QDateTime printed_time(const QString& text)
{
    return QDateTime::fromString(text.simplified(), QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'")).toUTC();
}

TEST_F(TlsProbeTest, UnverifiedCertificatesStillShowExpiryAndIssuer)
{
    const long day = 86400;
    const test::TestCertificate expired_self_signed
        = test::make_certificate({{{"O", "Stale Lab"}}, {}, {"127.0.0.1"}, false, -3 * day, -2 * day});
    const test::TestCertificate not_yet_valid
        = test::make_certificate({{{"CN", "127.0.0.1"}}, {}, {"127.0.0.1"}, false, day, 2 * day}, &test_pki().ca);
    struct Case {
        const char* name;
        const test::TestCertificate* cert;
        bool explained_as_expired;
        QString issuer;
        long expires_in; // seconds from now, as the certificate was made
    };
    const Case cases[] = {
        {"expired", &test_pki().expired, true, QStringLiteral("Orvane Test CA"), -day},
        {"self-signed", &test_pki().self_signed, false, QStringLiteral("Self Signed Org"), 30 * day},
        // Expired, but also untrusted: renewing it alone would not make it pass.
        {"expired self-signed", &expired_self_signed, false, QStringLiteral("Stale Lab"), -2 * day},
        {"not yet valid", &not_yet_valid, false, QStringLiteral("Orvane Test CA"), 2 * day},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(ServerBehaviour::respond, c.cert);
        const TlsProbeInfo info = probe(server);
        EXPECT_EQ(info.issuer, c.issuer);
        const QDateTime expiry = printed_time(info.expiry);
        ASSERT_TRUE(expiry.isValid()) << info.expiry.toStdString();
        EXPECT_LT(std::abs(expiry.secsTo(QDateTime::currentDateTimeUtc().addSecs(c.expires_in))), 120);
        EXPECT_EQ(info.error, c.explained_as_expired ? QStringLiteral("Certificate Expired on ") + info.expiry
                                                     : QStringLiteral("Untrusted or Self-Signed Certificate"));
        EXPECT_FALSE(info.protocol_mismatch || info.sni_error);
        EXPECT_TRUE(log_.contains("DEBUG SSL Verification Error for " + where(server.port())));
        EXPECT_EQ(server.request_count("GET") + server.request_count("HEAD"), 0);
    }
}

TEST_F(TlsProbeTest, PlainHttpPortIsAProtocolMismatch)
{
    LoopbackServer server([](const test::TestHttpRequest& r) { return test::http_response(r, 200, "OK"); });
    const TlsProbeInfo info = probe(server);
    const QString port = QString::number(server.port());
    EXPECT_EQ(info.error, QStringLiteral("HTTPS was requested, but this port appears to speak plain HTTP or another "
                                         "non-TLS protocol. Suggest retry URL: http://127.0.0.1:")
                              + port);
    EXPECT_TRUE(info.protocol_mismatch);
    EXPECT_FALSE(info.sni_error);
    EXPECT_EQ(info.expiry, DASH);
    EXPECT_TRUE(log_.contains_prefix("DEBUG SSL Error for " + where(server.port()) + ": error:0a00010b:"));
}

TEST_F(TlsProbeTest, ServerNameRefusalsAreSniErrors)
{
    const QString message = QStringLiteral(
        "Server rejected the requested hostname/SNI. Try using the correct domain name instead of the IP address.\n\n"
        "Hint: HTTPS virtual hosts often require a domain name. Try the service using its configured hostname "
        "instead of the IP address.");
    for (const ServerBehaviour alert : {ServerBehaviour::reject_name, ServerBehaviour::handshake_failure}) {
        LoopbackServer server(alert, &test_pki().server);
        const TlsProbeInfo info = probe(server);
        EXPECT_EQ(info.error, message);
        EXPECT_TRUE(info.sni_error);
        EXPECT_FALSE(info.protocol_mismatch);
        EXPECT_TRUE(log_.contains_prefix("DEBUG SSL Error for " + where(server.port()) + ": "));
    }
}

TEST_F(TlsProbeTest, NetworkAndHandshakeFailures)
{
    const int port = test::closed_port();
    const TlsProbeInfo refused = probe_tls(LOCALHOST, port, running_);
    EXPECT_EQ(refused.error, QStringLiteral("SSL Error: Connection refused"));
    EXPECT_FALSE(refused.protocol_mismatch || refused.sni_error);
    EXPECT_TRUE(log_.contains("DEBUG SSL error for " + where(port) + ": Connection refused"));

    LoopbackServer dropping(ServerBehaviour::drop_during_handshake, &test_pki().server);
    const TlsProbeInfo dropped = probe(dropping);
    ASSERT_TRUE(dropped.error.has_value());
    EXPECT_TRUE(dropped.error->startsWith(QLatin1String("SSL Error: "))) << dropped.error->toStdString();
    EXPECT_FALSE(dropped.protocol_mismatch || dropped.sni_error);
}

TEST_F(TlsProbeTest, SilentServerTimesOut)
{
    LoopbackServer server(ServerBehaviour::silent, &test_pki().server);
    const TlsProbeInfo info = probe(server);
    EXPECT_EQ(info.error, QStringLiteral("SSL connection timed out"));
    EXPECT_TRUE(log_.contains("DEBUG SSL socket timeout for " + where(server.port())));
}

TEST_F(TlsProbeTest, ProbeStoppedBeforeItBeginsReportsNothing)
{
    LoopbackServer server(ServerBehaviour::silent, &test_pki().server);
    running_ = false;
    const TlsProbeInfo info = probe(server);
    EXPECT_FALSE(info.error.has_value());
    EXPECT_EQ(info.expiry, DASH);
    EXPECT_EQ(info.issuer, DASH);
    EXPECT_TRUE(log_.lines().empty());
}

// Peers that never finish a handshake, each kept alive with the port it listens on while a case runs.
struct HostilePeer {
    const char* name;
    std::function<std::pair<std::shared_ptr<void>, int>()> start;
};

template <typename Peer, typename... Args>
std::pair<std::shared_ptr<void>, int> start_peer(Args... args)
{
    auto peer = std::make_shared<Peer>(args...);
    const int port = peer->port();
    return {peer, port};
}

std::vector<HostilePeer> hostile_peers()
{
    using Mode = test::TcpListener::Mode;
    return {
        {"drips a handshake byte every 1.5 s",
         [] { return start_peer<test::DripPeer>(test::tls_record_head(), '\0', std::chrono::milliseconds(1500)); }},
        {"accepts and never sends",
         [] { return start_peer<LoopbackServer>(ServerBehaviour::silent, &test_pki().server); }},
        {"never accepts", [] { return start_peer<test::TcpListener>(Mode::listen); }},
        {"full backlog, the connect never completes", [] { return start_peer<test::TcpListener>(Mode::full_backlog); }},
    };
}

using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

long long ms_between(steady::time_point from, steady::time_point to)
{
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

TEST_F(TlsProbeTest, HostilePeersEndAtTheDeadline)
{
    // Below the 2.0 s per-wait limit, so only the deadline can end these.
    const milliseconds deadline_in(1200);
    for (const HostilePeer& peer : hostile_peers()) {
        SCOPED_TRACE(peer.name);
        const auto [holder, port] = peer.start();
        const steady::time_point started = steady::now();
        const TlsProbeInfo info = probe_tls(LOCALHOST, port, running_, started + deadline_in);
        const long long elapsed = ms_between(started, steady::now());
        EXPECT_EQ(info.error, QStringLiteral("SSL connection timed out"));
        EXPECT_EQ(info.expiry, DASH);
        EXPECT_GE(elapsed, deadline_in.count() - 50);
        EXPECT_LT(elapsed, deadline_in.count() + 800);
        EXPECT_TRUE(log_.contains("DEBUG SSL socket timeout for " + where(port)));
    }
}

TEST_F(TlsProbeTest, ASlowDripEndsAtTheProbesOwnLimit)
{
    // Every wait ends within the 2.0 s limit, so only the probe's overall limit of 5 s can end it.
    test::DripPeer peer(test::tls_record_head(), '\0', milliseconds(1500));
    const steady::time_point started = steady::now();
    const TlsProbeInfo info = probe_tls(LOCALHOST, peer.port(), running_);
    const long long elapsed = ms_between(started, steady::now());
    EXPECT_EQ(info.error, QStringLiteral("SSL connection timed out"));
    EXPECT_GE(elapsed, 4950);
    EXPECT_LT(elapsed, 6500);
}

TEST_F(TlsProbeTest, StopEndsAHeldProbe)
{
    int index = 0;
    for (const HostilePeer& peer : hostile_peers()) {
        SCOPED_TRACE(peer.name);
        const auto [holder, port] = peer.start();
        running_ = true;
        steady::time_point stopped_at;
        std::thread stopper([&] {
            std::this_thread::sleep_for(milliseconds(320));
            stopped_at = steady::now();
            running_ = false;
        });
        const TlsProbeInfo info = probe_tls(LOCALHOST, port, running_);
        const steady::time_point returned = steady::now();
        stopper.join();
        const long long latency = ms_between(stopped_at, returned);
        RecordProperty("stop_ms_" + std::to_string(index++), std::to_string(latency));
        // The aim is 0.5 s; the margin is for a loaded machine.
        EXPECT_LT(latency, 1000);
        EXPECT_FALSE(info.error.has_value()) << info.error.value_or(QString()).toStdString();
        EXPECT_EQ(info.expiry, DASH);
        EXPECT_EQ(info.issuer, DASH);
    }
}

TEST_F(TlsProbeTest, IssuerValueFollowsAttributeOrder)
{
    using Name = std::vector<std::pair<std::string, std::string>>;
    const std::pair<Name, QString> cases[] = {
        {{{"C", "DE"}, {"O", "Kestrel Org"}, {"CN", "Kestrel Root"}}, QStringLiteral("Kestrel Org")},
        {{{"CN", "Only Common Name"}}, QStringLiteral("Only Common Name")},
        {{{"C", "NL"}}, QStringLiteral("NL")},
        {{{"O", "First Org"}, {"O", "Second Org"}, {"CN", "Root"}}, QStringLiteral("First Org")},
        {{{"L", "Berlin"}, {"CN", "Named Root"}}, QStringLiteral("Named Root")},
    };
    for (const auto& [issuer_name, expected] : cases) {
        SCOPED_TRACE(expected.toStdString());
        const test::TestCertificate ca = test::make_certificate({issuer_name, {}, {}, true});
        const test::TestCertificate leaf = test::make_certificate({{{"CN", "leaf"}}, {}, {"127.0.0.1"}}, &ca);
        QTemporaryDir dir;
        const test::TrustedCaScope trust(test::write_pem_file(dir, QStringLiteral("ca.pem"), {&ca}));
        LoopbackServer server(ServerBehaviour::respond, &leaf);
        const TlsProbeInfo info = probe(server);
        EXPECT_FALSE(info.error.has_value()) << info.error.value_or(QString()).toStdString();
        EXPECT_EQ(info.issuer, expected);
    }
}

} // namespace
} // namespace orvane
