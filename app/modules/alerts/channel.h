#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace orvane {

// Where alerts go besides the window's own message.
enum class ChannelKind { desktop, ntfy, gotify, webhook, email, discord, slack, teams, matrix, telegram };

// The secrets of a channel, by name: "token" (a token, the e-mail password or the webhook's signing secret) and
// "url" (an address that carries its own token: the chat services' webhooks, the generic webhook). They live in the
// secret store only.
using ChannelSecrets = std::map<QString, QString>;
inline const QString SECRET_TOKEN = QStringLiteral("token");
inline const QString SECRET_URL = QStringLiteral("url");

// One channel as stored (table alert_channels): nothing here is secret.
struct Channel {
    qint64 id = 0; // 0 until stored
    ChannelKind kind = ChannelKind::ntfy;
    QString name;
    // The server's address; for a kind whose address is secret, only its scheme, host and port with "/…".
    QString url;
    // Further settings by name: topic (ntfy), room (Matrix), chat (Telegram), from, to and user (e-mail).
    std::map<QString, QString> options;
    // The event kinds it takes; empty: every kind.
    QStringList events;

    QString option(const QString& name) const;
    // Whether an alert of this event kind goes to the channel (an alert without a kind goes to every channel).
    bool takes(const QString& event) const;
    bool operator==(const Channel&) const = default;
};

// What each kind needs.
struct ChannelKindInfo {
    ChannelKind kind;
    const char* name;  // in the command line and the table: "ntfy"
    const char* label; // in the delivery log: "e-mail"
    bool url_is_secret;
    bool token_required;
    bool token_allowed;
    QStringList required_options;
    QStringList optional_options;
    QString default_url; // used when none is given; empty: the URL is required
};

const std::vector<ChannelKindInfo>& channel_kinds();
const ChannelKindInfo& kind_info(ChannelKind kind);
std::optional<ChannelKind> channel_kind_from_text(const QString& text);
QString channel_kind_text(ChannelKind kind);

// The event kinds a channel can be limited to.
const QStringList& alert_event_kinds();

// Checks a channel as entered (url: the whole address) with its token in secrets: the user's message, or empty when
// it is valid. Then fills in the kind's default URL, and moves a secret address into secrets["url"], leaving its
// shown form in channel.url.
QString prepare_channel(Channel& channel, ChannelSecrets& secrets);

// The address as it may be shown: scheme, host and port of a secret one; the whole of any other, without a
// user name or password in it.
QString shown_url(const QString& url, bool secret);

} // namespace orvane
