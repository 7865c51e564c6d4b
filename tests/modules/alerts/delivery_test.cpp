#include "app/modules/alerts/delivery.h"

#include "tests/support/drip_peer.h"
#include "tests/support/http_test_server.h"
#include "tests/support/tls_test_certs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A short limit keeps the cases of servers that never finish short; the limit itself is what they test.
constexpr auto LIMIT = 400ms;

// A loopback server that answers 200 and keeps the last request it received.
class RecordingServer final {
public:
    explicit RecordingServer(int status = 200, std::string body = "{}")
        : server_([this, status, body](const test::TestHttpRequest& request) {
              std::lock_guard lock(mutex_);
              last_ = request;
              return test::http_response(request, status, status == 200 ? "OK" : "Failed", {}, body);
          })
    {
    }

    QString url(const std::string& path = "/") const { return server_.url(path); }
    test::TestHttpRequest last() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    mutable std::mutex mutex_;
    test::TestHttpRequest last_;
    test::LoopbackServer server_;
};

AlertMessage down_message()
{
    AlertMessage message;
    message.event = QStringLiteral("down");
    message.title = QStringLiteral("gateway is down");
    message.text = QStringLiteral("ping: no answer");
    message.urgency = MonitorAlert::Urgency::critical;
    message.at_ms = 1'800'000'000'000;
    message.monitor_id = 7;
    message.monitor_name = QStringLiteral("gateway");
    return message;
}

struct KindCase {
    ChannelKind kind;
    std::map<QString, QString> options;
    ChannelSecrets secrets; // "url" given as a path on the server
    std::string method;
    std::string target_prefix;
    std::pair<std::string, std::string> header; // one header that must be there
    json body;
};

TEST(DeliveryTest, EachKindSendsItsDocumentedRequest)
{
    const QString token = QStringLiteral("tok3n");
    const KindCase cases[] = {
        {ChannelKind::ntfy, {{QStringLiteral("topic"), QStringLiteral("lab")}}, {{SECRET_TOKEN, token}}, "POST", "/",
            {"Authorization", "Bearer tok3n"},
            {{"topic", "lab"}, {"title", "gateway is down"}, {"message", "ping: no answer"}, {"priority", 5}}},
        {ChannelKind::gotify, {}, {{SECRET_TOKEN, token}}, "POST", "/message", {"X-Gotify-Key", "tok3n"},
            {{"title", "gateway is down"}, {"message", "ping: no answer"}, {"priority", 8}}},
        {ChannelKind::discord, {}, {{SECRET_URL, QStringLiteral("/api/webhooks/1/abc")}}, "POST", "/api/webhooks/1/abc",
            {"Content-Type", "application/json"},
            {{"username", "Orvane"}, {"content", "**gateway is down**\nping: no answer"}}},
        {ChannelKind::slack, {}, {{SECRET_URL, QStringLiteral("/services/T/B/x")}}, "POST", "/services/T/B/x",
            {"Content-Type", "application/json"}, {{"text", "*gateway is down*\nping: no answer"}}},
        {ChannelKind::teams, {}, {{SECRET_URL, QStringLiteral("/webhookb2/x")}}, "POST", "/webhookb2/x",
            {"Content-Type", "application/json"},
            {{"@type", "MessageCard"}, {"@context", "https://schema.org/extensions"}, {"summary", "gateway is down"},
                {"title", "gateway is down"}, {"text", "ping: no answer"}, {"themeColor", "C62828"}}},
        {ChannelKind::matrix, {{QStringLiteral("room"), QStringLiteral("!abc:lab.example")}}, {{SECRET_TOKEN, token}},
            "PUT", "/_matrix/client/v3/rooms/%21abc%3Alab.example/send/m.room.message/", {"Authorization", "Bearer tok3n"},
            {{"msgtype", "m.text"}, {"body", "gateway is down\nping: no answer"}}},
        {ChannelKind::telegram, {{QStringLiteral("chat"), QStringLiteral("-10042")}}, {{SECRET_TOKEN, token}}, "POST",
            "/bottok3n/sendMessage", {"Content-Type", "application/json"},
            {{"chat_id", "-10042"}, {"text", "gateway is down\nping: no answer"}}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(channel_kind_text(c.kind).toStdString());
        RecordingServer server;
        Channel channel;
        channel.kind = c.kind;
        channel.url = server.url("");
        channel.options = c.options;
        ChannelSecrets secrets = c.secrets;
        if (secrets.count(SECRET_URL))
            secrets[SECRET_URL] = server.url(secrets[SECRET_URL].toStdString());
        const DeliveryResult result = send_request(channel_request(channel, secrets, down_message()), LIMIT);
        EXPECT_TRUE(result.delivered) << result.detail.toStdString();
        EXPECT_EQ(result.detail, "delivered");
        const test::TestHttpRequest request = server.last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target.rfind(c.target_prefix, 0), 0u) << request.target;
        EXPECT_EQ(request.header(c.header.first), c.header.second);
        EXPECT_EQ(json::parse(request.body), c.body);
    }
}

TEST(DeliveryTest, TheWebhookSendsTheDocumentedBodySignedWithTheSharedSecret)
{
    RecordingServer server;
    Channel channel;
    channel.kind = ChannelKind::webhook;
    const ChannelSecrets secrets{{SECRET_URL, server.url("/hook")}, {SECRET_TOKEN, QStringLiteral("shared")}};
    ASSERT_TRUE(send_request(channel_request(channel, secrets, down_message()), LIMIT).delivered);
    const test::TestHttpRequest request = server.last();
    const json alert = {{"event", "down"}, {"title", "gateway is down"}, {"text", "ping: no answer"},
        {"urgency", "critical"}, {"time", "2027-01-15T08:00:00Z"}, {"monitor", {{"id", 7}, {"name", "gateway"}}}};
    json expected = alert;
    expected["alerts"] = json::array({alert});
    EXPECT_EQ(json::parse(request.body), expected);
    EXPECT_EQ(request.header("X-Orvane-Signature"),
        "sha256=" + hmac_sha256_hex("shared", QByteArray::fromStdString(request.body)).toStdString());

    ChannelSecrets unsigned_secrets{{SECRET_URL, server.url("/hook")}};
    ASSERT_TRUE(send_request(channel_request(channel, unsigned_secrets, down_message()), LIMIT).delivered);
    EXPECT_EQ(server.last().header("X-Orvane-Signature"), "");
}

TEST(DeliveryTest, TheSignatureIsStandardHmacSha256)
{
    // RFC 4231, test case 2.
    EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

OutgoingRequest webhook_to(const QString& url)
{
    Channel channel;
    channel.kind = ChannelKind::webhook;
    return channel_request(channel, {{SECRET_URL, url}}, down_message());
}

TEST(DeliveryTest, ServersThatFailOrMisbehaveEndTheTryWithinTheLimitAndSaySo)
{
    struct Case {
        const char* what;
        std::function<std::shared_ptr<void>(QString&)> start; // starts the server, sets the URL
        bool delivered;
        bool retryable;
        QString detail; // prefix
    };
    const std::string huge(1 << 20, 'x');
    const Case cases[] = {
        {"500", [](QString& url) {
             auto server = std::make_shared<RecordingServer>(500);
             url = server->url("/hook");
             return server;
         }, false, true, QStringLiteral("HTTP 500")},
        {"401", [](QString& url) {
             auto server = std::make_shared<RecordingServer>(401);
             url = server->url("/hook");
             return server;
         }, false, false, QStringLiteral("HTTP 401")},
        {"huge reply", [&huge](QString& url) {
             auto server = std::make_shared<RecordingServer>(200, huge);
             url = server->url("/hook");
             return server;
         }, true, false, QStringLiteral("delivered")},
        {"hang", [](QString& url) {
             auto server = std::make_shared<test::LoopbackServer>(test::ServerBehaviour::silent);
             url = server->url("/hook");
             return server;
         }, false, true, QStringLiteral("no answer within 0.4 s")},
        {"drip", [](QString& url) {
             auto peer = std::make_shared<test::DripPeer>("HTTP/1.1 200 OK\r\n", 'x', 50ms);
             url = QStringLiteral("http://127.0.0.1:%1/hook").arg(peer->port());
             return peer;
         }, false, true, QStringLiteral("no answer within 0.4 s")},
        {"garbage", [](QString& url) {
             auto server = std::make_shared<test::LoopbackServer>(
                 [](const test::TestHttpRequest&) { return std::string("SPAM SPAM SPAM\r\n\r\n"); });
             url = server->url("/hook");
             return server;
         }, false, true, {}},
        {"untrusted certificate", [](QString& url) {
             auto server = std::make_shared<test::LoopbackServer>(
                 [](const test::TestHttpRequest& r) { return test::http_response(r, 200, "OK"); },
                 &test::test_pki().self_signed);
             url = server->url("/hook");
             return server;
         }, false, false, QStringLiteral("TLS failure: ")},
        {"refused", [](QString& url) {
             int port = 0;
             {
                 test::LoopbackListener closed;
                 port = closed.port();
             }
             url = QStringLiteral("http://127.0.0.1:%1/hook").arg(port);
             return std::shared_ptr<void>();
         }, false, true, QStringLiteral("connection refused")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString url;
        const auto server = c.start(url);
        const DeliveryResult result = send_request(webhook_to(url), LIMIT);
        EXPECT_EQ(result.delivered, c.delivered);
        EXPECT_EQ(result.retryable, c.retryable);
        EXPECT_TRUE(result.detail.startsWith(c.detail)) << result.detail.toStdString();
        EXPECT_FALSE(result.detail.contains(QStringLiteral("/hook"))) << result.detail.toStdString();
    }
}

} // namespace
} // namespace orvane
