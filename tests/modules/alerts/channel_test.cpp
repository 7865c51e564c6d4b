#include "app/modules/alerts/channel.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct PrepareCase {
    ChannelKind kind;
    QString url;
    std::map<QString, QString> options;
    QString token;
    QStringList events;
    QString problem; // empty: accepted
};

TEST(ChannelTest, EachKindGetsWhatItNeedsOrAClearMessage)
{
    using K = ChannelKind;
    const QString ntfy = QStringLiteral("https://ntfy.example.net");
    const std::map<QString, QString> topic{{QStringLiteral("topic"), QStringLiteral("lab")}};
    const std::map<QString, QString> mail{{QStringLiteral("from"), QStringLiteral("orvane@lab.example")},
        {QStringLiteral("to"), QStringLiteral("me@lab.example, you@lab.example")},
        {QStringLiteral("user"), QStringLiteral("orvane")}};
    const PrepareCase cases[] = {
        {K::ntfy, ntfy, topic, {}, {}, {}},
        {K::ntfy, ntfy, topic, QStringLiteral("tk_1"), {QStringLiteral("down")}, {}},
        {K::ntfy, ntfy, {}, {}, {}, QStringLiteral("A ntfy channel needs --topic.")},
        {K::ntfy, {}, topic, {}, {}, QStringLiteral("A ntfy channel needs --url.")},
        {K::ntfy, QStringLiteral("ftp://ntfy.example.net"), topic, {}, {},
            QStringLiteral("The URL must be an http or https address with a host, e.g. https://ntfy.example.net.")},
        {K::ntfy, QStringLiteral("https://"), topic, {}, {},
            QStringLiteral("The URL must be an http or https address with a host, e.g. https://ntfy.example.net.")},
        {K::ntfy, ntfy, {{QStringLiteral("topic"), QStringLiteral("lab")}, {QStringLiteral("room"), QStringLiteral("x")}},
            {}, {}, QStringLiteral("A ntfy channel takes no --room.")},
        {K::ntfy, ntfy, topic, {}, {QStringLiteral("sideways")},
            QStringLiteral("Unknown event kind: sideways (choose from down, up, certificate, new-device, device-left, "
                           "device-back)")},
        {K::gotify, ntfy, {}, {}, {}, QStringLiteral("A gotify channel needs --token.")},
        {K::gotify, ntfy, {}, QStringLiteral("line\nbreak"), {}, QStringLiteral("The token holds a control character.")},
        {K::discord, QStringLiteral("https://discord.com/api/webhooks/1/abc"), {}, QStringLiteral("x"), {},
            QStringLiteral("A discord channel takes no token: its URL carries it.")},
        {K::telegram, {}, {{QStringLiteral("chat"), QStringLiteral("42")}}, QStringLiteral("1:abc"), {}, {}},
        {K::matrix, ntfy, {}, QStringLiteral("syt"), {}, QStringLiteral("A matrix channel needs --room.")},
        {K::email, QStringLiteral("smtp://mail.lab.example"), mail, QStringLiteral("pw"), {}, {}},
        {K::email, QStringLiteral("https://mail.lab.example"), mail, {}, {},
            QStringLiteral("An e-mail server's URL is smtp://HOST[:PORT] (STARTTLS, port 587 unless given) or "
                           "smtps://HOST[:PORT] (TLS, port 465 unless given).")},
        {K::email, QStringLiteral("smtps://mail.lab.example"),
            {{QStringLiteral("from"), QStringLiteral("orvane@lab.example")},
                {QStringLiteral("to"), QStringLiteral("me@lab.example\r\nBcc: all@lab.example")}},
            {}, {}, QStringLiteral("Not an e-mail address: me@lab.example\r\nBcc: all@lab.example")},
        {K::email, QStringLiteral("smtps://mail.lab.example"),
            {{QStringLiteral("from"), QStringLiteral("orvane@lab.example")}, {QStringLiteral("to"), QStringLiteral("me@lab.example")}},
            QStringLiteral("pw"), {}, QStringLiteral("An e-mail password needs --user.")},
    };
    for (const PrepareCase& c : cases) {
        Channel channel;
        channel.kind = c.kind;
        channel.url = c.url;
        channel.options = c.options;
        channel.events = c.events;
        ChannelSecrets secrets;
        if (!c.token.isEmpty())
            secrets[SECRET_TOKEN] = c.token;
        EXPECT_EQ(prepare_channel(channel, secrets), c.problem)
            << channel_kind_text(c.kind).toStdString() << " " << c.url.toStdString();
    }
}

TEST(ChannelTest, AnAddressThatCarriesATokenIsKeptAsASecretAndShownWithoutIt)
{
    Channel channel;
    channel.kind = ChannelKind::slack;
    channel.url = QStringLiteral("https://hooks.slack.com/services/T0/B0/very-secret");
    ChannelSecrets secrets;
    ASSERT_EQ(prepare_channel(channel, secrets), QString());
    EXPECT_EQ(secrets.at(SECRET_URL), "https://hooks.slack.com/services/T0/B0/very-secret");
    EXPECT_EQ(channel.url, QStringLiteral("https://hooks.slack.com/\u2026"));
    EXPECT_EQ(channel.name, "Slack");

    Channel ntfy;
    ntfy.kind = ChannelKind::ntfy;
    ntfy.url = QStringLiteral("https://alice:pw@ntfy.example.net/");
    ntfy.options[QStringLiteral("topic")] = QStringLiteral("lab");
    ChannelSecrets none;
    ASSERT_EQ(prepare_channel(ntfy, none), QString());
    EXPECT_EQ(ntfy.url, "https://ntfy.example.net/");
    EXPECT_TRUE(none.empty());
}

TEST(ChannelTest, AChannelTakesTheEventKindsItNamesAndUnkindedAlerts)
{
    Channel channel;
    EXPECT_TRUE(channel.takes(QStringLiteral("down")));
    channel.events = {QStringLiteral("down"), QStringLiteral("up")};
    EXPECT_TRUE(channel.takes(QStringLiteral("up")));
    EXPECT_FALSE(channel.takes(QStringLiteral("certificate")));
    EXPECT_TRUE(channel.takes(QString()));
}

} // namespace
} // namespace orvane
