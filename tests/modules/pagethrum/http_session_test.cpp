#include "app/modules/pagethrum/http_session.h"

#include "app/modules/pagethrum/tls_failure.h"
#include "tests/support/http_test_server.h"
#include "tests/support/tls_test_certs.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <functional>

namespace orvane {
namespace {

using test::LoopbackServer;
using test::ServerBehaviour;
using test::test_pki;

std::optional<HttpError> failure_of(const std::function<void()>& request)
{
    try {
        request();
    } catch (const HttpError& e) {
        return e;
    }
    return std::nullopt;
}

class HttpSessionTest : public ::testing::Test {
protected:
    test::TrustedCaScope trust_{test_pki().ca_file};
};

TEST_F(HttpSessionTest, TlsFailuresCarryOpenSslReasons)
{
    LoopbackServer plain(ServerBehaviour::respond);
    HttpSession session(true, {});
    const auto mismatch = failure_of([&] { session.head(QStringLiteral("https://127.0.0.1:%1/").arg(plain.port())); });
    ASSERT_TRUE(mismatch.has_value());
    EXPECT_EQ(mismatch->kind(), HttpFailureKind::tls);
    // OpenSSL 3 words it "wrong version number"; the code is what identifies it.
    EXPECT_EQ(openssl_reason_in_text(QString::fromUtf8(mismatch->what())), SSL_R_WRONG_VERSION_NUMBER)
        << mismatch->what();
    EXPECT_EQ(classify_tls_failure(QString::fromUtf8(mismatch->what()).toLower(),
                                   openssl_reason_in_text(QString::fromUtf8(mismatch->what()))),
              TlsFailureKind::protocol_mismatch);

    LoopbackServer refusing(ServerBehaviour::reject_name, &test_pki().server);
    const auto refused_name = failure_of([&] { HttpSession(true, {}).head(refusing.url()); });
    ASSERT_TRUE(refused_name.has_value());
    EXPECT_EQ(refused_name->kind(), HttpFailureKind::tls);
    EXPECT_EQ(classify_tls_failure(QString::fromUtf8(refused_name->what()).toLower(), 0),
              TlsFailureKind::server_name)
        << refused_name->what();

    LoopbackServer self_signed(ServerBehaviour::respond, &test_pki().self_signed);
    const auto untrusted = failure_of([&] { HttpSession(true, {}).head(self_signed.url()); });
    ASSERT_TRUE(untrusted.has_value());
    EXPECT_EQ(untrusted->kind(), HttpFailureKind::tls);
    EXPECT_EQ(HttpSession(false, {}).head(self_signed.url()).status_code, 200);
}

TEST_F(HttpSessionTest, NetworkFailures)
{
    LoopbackServer silent(ServerBehaviour::silent);
    const auto timed_out = failure_of([&] { HttpSession(true, {}).head(silent.url()); });
    ASSERT_TRUE(timed_out.has_value());
    EXPECT_EQ(timed_out->kind(), HttpFailureKind::timeout);

    // A TLS server that never answers the ClientHello runs into the connect limit.
    LoopbackServer silent_tls(ServerBehaviour::silent, &test_pki().server);
    const auto handshake_timed_out = failure_of([&] { HttpSession(true, {}).head(silent_tls.url()); });
    ASSERT_TRUE(handshake_timed_out.has_value());
    EXPECT_EQ(handshake_timed_out->kind(), HttpFailureKind::timeout);
}

TEST(HttpSessionTrustTest, FollowsOpenSslsCertificateFileVariable)
{
    // Without the test seam the client trusts the default roots, which SSL_CERT_FILE replaces for OpenSSL.
    LoopbackServer server(ServerBehaviour::respond, &test_pki().server);
    const QByteArray saved = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", test_pki().ca_file.toLocal8Bit());
    const auto failure = failure_of([&] { HttpSession(true, {}).head(server.url()); });
    if (saved.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", saved);
    EXPECT_FALSE(failure.has_value()) << failure->what();
}

TEST_F(HttpSessionTest, ClosedSessionCancels)
{
    LoopbackServer server(ServerBehaviour::respond);
    HttpSession session(true, {});
    session.close();
    const auto cancelled = failure_of([&] { session.get(server.url()); });
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(cancelled->kind(), HttpFailureKind::cancelled);
    EXPECT_EQ(server.connection_count(), 0);
}

TEST_F(HttpSessionTest, APassedDeadlineTimesOutWithoutConnecting)
{
    // What is left of a check whose probe used up the deadline.
    LoopbackServer server(ServerBehaviour::respond);
    HttpSession session(true, {}, std::chrono::steady_clock::now());
    const auto timed_out = failure_of([&] { session.head(server.url()); });
    ASSERT_TRUE(timed_out.has_value());
    EXPECT_EQ(timed_out->kind(), HttpFailureKind::timeout);
    EXPECT_EQ(server.connection_count(), 0);
}

TEST_F(HttpSessionTest, ResponseHeadersMatchWithoutCase)
{
    LoopbackServer server([](const test::TestHttpRequest& r) {
        return test::http_response(r, 200, "Fine Thanks", {{"server", "lower"}, {"X-Twice", "a"}, {"x-twice", "b"}});
    });
    const HttpResponse response = HttpSession(true, {}).get(server.url("/path"));
    EXPECT_EQ(response.reason, QStringLiteral("Fine Thanks"));
    EXPECT_EQ(response.header(QStringLiteral("Server")), QStringLiteral("lower"));
    EXPECT_EQ(response.header(QStringLiteral("x-TWICE")), QStringLiteral("a, b"));
    EXPECT_TRUE(response.header(QStringLiteral("Content-Type")).isNull());
    EXPECT_EQ(response.url, server.url("/path"));
    EXPECT_TRUE(response.body.isEmpty());
}

} // namespace
} // namespace orvane
