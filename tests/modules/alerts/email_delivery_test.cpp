#include "app/modules/alerts/delivery.h"

#include "app/modules/pagethrum/tls_trust.h"
#include "tests/support/tls_test_certs.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <openssl/pem.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The loopback SMTP server of smtp_server.py (Debian's aiosmtpd), in one of its modes, with the test certificates.
class SmtpServer final {
public:
    explicit SmtpServer(const QString& mode)
    {
        const auto& pki = test::test_pki();
        const QString cert = test::write_pem_file(dir_, QStringLiteral("server.pem"), {&pki.server});
        const QString key = dir_.filePath(QStringLiteral("server.key"));
        {
            FILE* file = std::fopen(key.toStdString().c_str(), "w");
            PEM_write_PrivateKey(file, pki.server.key(), nullptr, nullptr, 0, nullptr, nullptr);
            std::fclose(file);
        }
        process_.start(QStringLiteral("/usr/bin/python3"),
            {QCoreApplication::applicationDirPath() + QStringLiteral("/smtp_server.py"), mode, cert, key,
                QStringLiteral("orvane"), QStringLiteral("right")});
        if (process_.waitForReadyRead(10'000))
            port_ = process_.readLine().trimmed().toInt();
    }

    ~SmtpServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }

    int port() const { return port_; }

    // The messages received so far, each {"from", "to", "login", "data"}.
    std::vector<nlohmann::json> messages()
    {
        process_.waitForReadyRead(200);
        received_ += process_.readAllStandardOutput();
        std::vector<nlohmann::json> result;
        for (const QByteArray& line : received_.split('\n')) {
            if (!line.trimmed().isEmpty())
                result.push_back(nlohmann::json::parse(line.toStdString()));
        }
        return result;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray received_;
    int port_ = 0;
};

bool have_aiosmtpd()
{
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) == 0;
}

OutgoingRequest mail_to(const QString& url, const QString& password)
{
    Channel channel;
    channel.kind = ChannelKind::email;
    channel.url = url;
    channel.options = {{QStringLiteral("from"), QStringLiteral("orvane@lab.example")},
        {QStringLiteral("to"), QStringLiteral("me@lab.example, ops@lab.example")},
        {QStringLiteral("user"), QStringLiteral("orvane")}};
    AlertMessage message;
    message.title = QStringLiteral("nas is down \u2192 now\r\nBcc: everyone@lab.example");
    message.text = QStringLiteral("ping: no answer\n.\nend");
    message.at_ms = 1'800'000'000'000;
    return channel_request(channel, {{SECRET_TOKEN, password}}, message);
}

class EmailDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_aiosmtpd())
            GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/packages.txt)";
        set_trusted_ca_file(test::test_pki().ca_file);
    }
    void TearDown() override { set_trusted_ca_file({}); }
};

TEST_F(EmailDeliveryTest, TheMailGoesOutOverStartTlsAndOverTlsWithTheLogin)
{
    for (const auto& [mode, scheme] : {std::pair{"starttls", "smtp"}, std::pair{"tls", "smtps"}}) {
        SCOPED_TRACE(mode);
        SmtpServer server(QString::fromLatin1(mode));
        ASSERT_GT(server.port(), 0);
        const auto url = QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(server.port());
        const DeliveryResult result = send_request(mail_to(url, QStringLiteral("right")), 5s);
        EXPECT_TRUE(result.delivered) << result.detail.toStdString();
        const auto messages = server.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["from"], "orvane@lab.example");
        EXPECT_EQ(messages[0]["to"], nlohmann::json::array({"me@lab.example", "ops@lab.example"}));
        EXPECT_EQ(messages[0]["login"], "orvane");
        const std::string data = messages[0]["data"];
        // The title cannot add a header: it travels encoded.
        EXPECT_EQ(data.find("\nBcc:"), std::string::npos) << data;
        const QByteArray subject = QByteArray("nas is down \xe2\x86\x92 now\r\nBcc: everyone@lab.example").toBase64();
        EXPECT_NE(data.find("Subject: =?UTF-8?B?" + subject.toStdString() + "?="), std::string::npos) << data;
        EXPECT_NE(data.find("\r\n\r\nping: no answer\r\n.\r\nend\r\n"), std::string::npos) << data;
    }
}

TEST_F(EmailDeliveryTest, ARefusedLoginOrAServerWithoutStartTlsIsAClearFailure)
{
    SmtpServer server(QStringLiteral("starttls"));
    ASSERT_GT(server.port(), 0);
    const auto url = QStringLiteral("smtp://127.0.0.1:%1").arg(server.port());
    const DeliveryResult refused = send_request(mail_to(url, QStringLiteral("wrong")), 5s);
    EXPECT_FALSE(refused.delivered);
    EXPECT_FALSE(refused.retryable);
    EXPECT_EQ(refused.detail, "535 authentication failed");
    EXPECT_TRUE(server.messages().empty());

    SmtpServer plain(QStringLiteral("plain"));
    ASSERT_GT(plain.port(), 0);
    const DeliveryResult clear =
        send_request(mail_to(QStringLiteral("smtp://127.0.0.1:%1").arg(plain.port()), QStringLiteral("right")), 5s);
    EXPECT_FALSE(clear.delivered);
    EXPECT_EQ(clear.detail, "the server offers no STARTTLS");
    EXPECT_TRUE(plain.messages().empty());
}

} // namespace
} // namespace orvane
