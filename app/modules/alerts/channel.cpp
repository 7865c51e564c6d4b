#include "app/modules/alerts/channel.h"

#include <QUrl>

namespace orvane {

namespace {

bool is_http(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool is_smtp(const QUrl& url)
{
    return url.scheme() == QLatin1String("smtp") || url.scheme() == QLatin1String("smtps");
}

// An address of one e-mail mailbox: something@something, without what would break a mail header.
bool is_mailbox(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != text.lastIndexOf(QLatin1Char('@')) || at == text.size() - 1)
        return false;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(',') ||
            c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString check_url(const ChannelKindInfo& info, const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const bool email = info.kind == ChannelKind::email;
    if (!url.isValid() || url.host().isEmpty() || (email ? !is_smtp(url) : !is_http(url)))
        return email ? QStringLiteral("An e-mail server's URL is smtp://HOST[:PORT] (STARTTLS, port 587 unless "
                                      "given) or smtps://HOST[:PORT] (TLS, port 465 unless given).")
                     : QStringLiteral("The URL must be an http or https address with a host, e.g. "
                                      "https://ntfy.example.net.");
    if (email && !url.path().isEmpty() && url.path() != QLatin1String("/"))
        return QStringLiteral("An e-mail server's URL has no path: smtp://HOST[:PORT].");
    return {};
}

} // namespace

QString Channel::option(const QString& name) const
{
    const auto found = options.find(name);
    return found == options.end() ? QString() : found->second;
}

bool Channel::takes(const QString& event) const
{
    return events.isEmpty() || event.isEmpty() || events.contains(event);
}

const std::vector<ChannelKindInfo>& channel_kinds()
{
    static const std::vector<ChannelKindInfo> kinds = {
        {ChannelKind::desktop, "desktop", "desktop", false, false, false, {}, {}, {}},
        {ChannelKind::ntfy, "ntfy", "ntfy", false, false, true, {QStringLiteral("topic")}, {}, {}},
        {ChannelKind::gotify, "gotify", "Gotify", false, true, true, {}, {}, {}},
        {ChannelKind::webhook, "webhook", "webhook", true, false, true, {}, {}, {}},
        {ChannelKind::email, "email", "e-mail", false, false, true,
         {QStringLiteral("from"), QStringLiteral("to")}, {QStringLiteral("user")}, {}},
        {ChannelKind::discord, "discord", "Discord", true, false, false, {}, {}, {}},
        {ChannelKind::slack, "slack", "Slack", true, false, false, {}, {}, {}},
        {ChannelKind::teams, "teams", "Teams", true, false, false, {}, {}, {}},
        {ChannelKind::matrix, "matrix", "Matrix", false, true, true, {QStringLiteral("room")}, {}, {}},
        {ChannelKind::telegram, "telegram", "Telegram", false, true, true, {QStringLiteral("chat")}, {},
         QStringLiteral("https://api.telegram.org")},
    };
    return kinds;
}

const ChannelKindInfo& kind_info(ChannelKind kind)
{
    return channel_kinds().at(static_cast<std::size_t>(kind));
}

std::optional<ChannelKind> channel_kind_from_text(const QString& text)
{
    for (const ChannelKindInfo& info : channel_kinds()) {
        if (text == QLatin1String(info.name))
            return info.kind;
    }
    return std::nullopt;
}

QString channel_kind_text(ChannelKind kind)
{
    return QString::fromLatin1(kind_info(kind).name);
}

const QStringList& alert_event_kinds()
{
    static const QStringList kinds = {QStringLiteral("down"), QStringLiteral("up"), QStringLiteral("certificate"),
        QStringLiteral("new-device"), QStringLiteral("device-left"), QStringLiteral("device-back")};
    return kinds;
}

QString prepare_channel(Channel& channel, ChannelSecrets& secrets)
{
    const ChannelKindInfo& info = kind_info(channel.kind);
    channel.name = channel.name.trimmed();
    channel.url = channel.url.trimmed();
    if (channel.url.isEmpty())
        channel.url = info.default_url;
    if (channel.kind != ChannelKind::desktop) {
        if (channel.url.isEmpty())
            return QStringLiteral("A %1 channel needs --url.").arg(QLatin1String(info.name));
        if (const QString problem = check_url(info, channel.url); !problem.isEmpty())
            return problem;
    }
    const QString token = secrets.count(SECRET_TOKEN) ? secrets.at(SECRET_TOKEN) : QString();
    if (info.token_required && token.isEmpty())
        return QStringLiteral("A %1 channel needs --token.").arg(QLatin1String(info.name));
    if (!info.token_allowed && !token.isEmpty())
        return QStringLiteral("A %1 channel takes no token: its URL carries it.").arg(QLatin1String(info.name));
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("The token holds a control character.");
    }
    for (auto it = channel.options.begin(); it != channel.options.end();) {
        it->second = it->second.trimmed();
        if (!info.required_options.contains(it->first) && !info.optional_options.contains(it->first))
            return QStringLiteral("A %1 channel takes no --%2.").arg(QLatin1String(info.name), it->first);
        it = it->second.isEmpty() ? channel.options.erase(it) : std::next(it);
    }
    for (const QString& option : info.required_options) {
        if (channel.option(option).isEmpty())
            return QStringLiteral("A %1 channel needs --%2.").arg(QLatin1String(info.name), option);
    }
    if (channel.kind == ChannelKind::email) {
        for (const QString& address : channel.option(QStringLiteral("to")).split(QLatin1Char(','))) {
            if (!is_mailbox(address.trimmed()))
                return QStringLiteral("Not an e-mail address: %1").arg(address.trimmed());
        }
        if (!is_mailbox(channel.option(QStringLiteral("from"))))
            return QStringLiteral("Not an e-mail address: %1").arg(channel.option(QStringLiteral("from")));
        if (!token.isEmpty() && channel.option(QStringLiteral("user")).isEmpty())
            return QStringLiteral("An e-mail password needs --user.");
    }
    for (const QString& event : channel.events) {
        if (!alert_event_kinds().contains(event))
            return QStringLiteral("Unknown event kind: %1 (choose from %2)")
                .arg(event, alert_event_kinds().join(QStringLiteral(", ")));
    }
    channel.events.removeDuplicates();
    if (channel.name.isEmpty())
        channel.name = info.url_is_secret || channel.url.isEmpty() ? QString::fromLatin1(info.label)
                                                                   : shown_url(channel.url, false);
    if (info.url_is_secret) {
        secrets[SECRET_URL] = channel.url;
        channel.url = shown_url(channel.url, true);
    } else {
        secrets.erase(SECRET_URL);
        channel.url = shown_url(channel.url, false);
    }
    if (token.isEmpty())
        secrets.erase(SECRET_TOKEN);
    return {};
}

QString shown_url(const QString& text, bool secret)
{
    QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return secret ? QString() : text;
    url.setUserInfo({});
    if (!secret)
        return url.toString();
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) + QStringLiteral("/\u2026");
}

} // namespace orvane
