#include "app/modules/alerts/alert_message.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

namespace orvane {

namespace {

// The services' limits on a message's text.
constexpr qsizetype CHAT_TEXT_LIMIT = 2000; // Discord
constexpr qsizetype TELEGRAM_TEXT_LIMIT = 4096;

QString secret(const ChannelSecrets& secrets, const QString& name)
{
    const auto found = secrets.find(name);
    return found == secrets.end() ? QString() : found->second;
}

QString urgency_text(MonitorAlert::Urgency urgency)
{
    switch (urgency) {
    case MonitorAlert::Urgency::critical:
        return QStringLiteral("critical");
    case MonitorAlert::Urgency::warning:
        return QStringLiteral("warning");
    case MonitorAlert::Urgency::information:
        break;
    }
    return QStringLiteral("information");
}

QByteArray json_bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString limited(const QString& text, qsizetype limit)
{
    return text.size() <= limit ? text : text.left(limit - 1) + QStringLiteral("\u2026");
}

// The server's base address without a trailing slash, for paths to be added.
QString base_url(const QString& url)
{
    QString base = url;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString plain_text(const AlertMessage& message)
{
    return message.text.isEmpty() ? message.title : message.title + QLatin1Char('\n') + message.text;
}

QJsonObject alert_object(const AlertMessage& message)
{
    QJsonObject object;
    object.insert(QStringLiteral("event"), message.event.isEmpty() ? QJsonValue() : QJsonValue(message.event));
    object.insert(QStringLiteral("title"), message.title);
    object.insert(QStringLiteral("text"), message.text);
    object.insert(QStringLiteral("urgency"), urgency_text(message.urgency));
    object.insert(QStringLiteral("time"),
        QDateTime::fromMSecsSinceEpoch(message.at_ms, Qt::UTC).toString(Qt::ISODate));
    if (message.monitor_id) {
        QJsonObject monitor;
        monitor.insert(QStringLiteral("id"), *message.monitor_id);
        monitor.insert(QStringLiteral("name"), message.monitor_name);
        object.insert(QStringLiteral("monitor"), monitor);
    } else {
        object.insert(QStringLiteral("monitor"), QJsonValue());
    }
    return object;
}

// RFC 2047: a header text in UTF-8 that no line break or non-ASCII character can break out of.
QByteArray encoded_header_text(const QString& text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray email_body(const Channel& channel, const AlertMessage& message)
{
    QByteArray mail;
    mail += "From: " + channel.option(QStringLiteral("from")).toUtf8() + "\r\n";
    mail += "To: " + channel.option(QStringLiteral("to")).toUtf8() + "\r\n";
    mail += "Subject: " + encoded_header_text(message.title) + "\r\n";
    mail += "Date: " + QDateTime::fromMSecsSinceEpoch(message.at_ms, Qt::UTC).toString(Qt::RFC2822Date).toUtf8() +
            "\r\n";
    mail += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@orvane>\r\n";
    mail += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : text.split(QLatin1Char('\n')))
        mail += line.toUtf8() + "\r\n";
    return mail;
}

// smtp:// is STARTTLS on 587 and smtps:// TLS on 465 unless the URL names a port.
QString smtp_url(const QString& text)
{
    QUrl url(text);
    if (url.port() < 0)
        url.setPort(url.scheme() == QLatin1String("smtps") ? 465 : 587);
    return url.toString();
}

int ntfy_priority(MonitorAlert::Urgency urgency)
{
    return urgency == MonitorAlert::Urgency::critical ? 5 : urgency == MonitorAlert::Urgency::warning ? 4 : 3;
}

int gotify_priority(MonitorAlert::Urgency urgency)
{
    return urgency == MonitorAlert::Urgency::critical ? 8 : urgency == MonitorAlert::Urgency::warning ? 5 : 2;
}

} // namespace

AlertMessage alert_message(const MonitorAlert& alert, qint64 at_ms, const Monitor* monitor)
{
    AlertMessage message;
    message.event = alert.event;
    message.title = alert.title;
    message.text = alert.text;
    message.urgency = alert.urgency;
    message.at_ms = at_ms;
    if (monitor) {
        message.monitor_id = monitor->id;
        message.monitor_name = monitor->name;
    }
    return message;
}

AlertMessage watch_alert_message(const WatchAlert& alert, const DeviceEvent& event, qint64 at_ms)
{
    AlertMessage message;
    message.event = event.kind.value_or(QString());
    message.title = alert.title;
    message.text = alert.text;
    message.urgency = alert.urgent ? MonitorAlert::Urgency::critical : MonitorAlert::Urgency::information;
    message.at_ms = at_ms;
    message.watch_id = event.watch_id;
    return message;
}

AlertMessage batch_message(const std::vector<AlertMessage>& alerts)
{
    if (alerts.size() == 1)
        return alerts.front();
    AlertMessage batch;
    batch.parts = alerts;
    batch.at_ms = alerts.empty() ? 0 : alerts.front().at_ms;
    QStringList names;
    QStringList lines;
    bool one_event = true;
    for (const AlertMessage& alert : alerts) {
        batch.urgency = std::max(batch.urgency, alert.urgency);
        one_event = one_event && alert.event == alerts.front().event;
        names << (alert.monitor_name.isEmpty() ? alert.title : alert.monitor_name);
        lines << (alert.text.isEmpty() ? alert.title : alert.title + QStringLiteral(": ") + alert.text);
    }
    const QString count = QString::number(alerts.size());
    const QString event = one_event ? alerts.front().event : QString();
    batch.event = event;
    if (event == QLatin1String("down"))
        batch.title = count + QStringLiteral(" monitors down: ");
    else if (event == QLatin1String("up"))
        batch.title = count + QStringLiteral(" monitors up again: ");
    else if (event == QLatin1String("certificate"))
        batch.title = count + QStringLiteral(" certificates expiring: ");
    else
        batch.title = count + QStringLiteral(" alerts: ");
    batch.title += limited(names.join(QStringLiteral(", ")), 200);
    batch.text = lines.join(QLatin1Char('\n'));
    return batch;
}

QByteArray webhook_body(const AlertMessage& message)
{
    QJsonObject object = alert_object(message);
    QJsonArray parts;
    for (const AlertMessage& part : message.parts.empty() ? std::vector<AlertMessage>{message} : message.parts)
        parts.append(alert_object(part));
    object.insert(QStringLiteral("alerts"), parts);
    return json_bytes(object);
}

QByteArray hmac_sha256_hex(const QByteArray& key, const QByteArray& body)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
        reinterpret_cast<const unsigned char*>(body.constData()), static_cast<size_t>(body.size()), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex();
}

OutgoingRequest channel_request(const Channel& channel, const ChannelSecrets& secrets, const AlertMessage& message)
{
    OutgoingRequest request;
    request.headers.push_back("Content-Type: application/json");
    const QString token = secret(secrets, SECRET_TOKEN);
    switch (channel.kind) {
    case ChannelKind::desktop:
        break;
    case ChannelKind::ntfy: {
        request.url = base_url(channel.url) + QLatin1Char('/');
        QJsonObject body{{QStringLiteral("topic"), channel.option(QStringLiteral("topic"))},
            {QStringLiteral("title"), message.title}, {QStringLiteral("message"), message.text},
            {QStringLiteral("priority"), ntfy_priority(message.urgency)}};
        request.body = json_bytes(body);
        if (!token.isEmpty())
            request.headers.push_back("Authorization: Bearer " + token.toUtf8());
        break;
    }
    case ChannelKind::gotify:
        request.url = base_url(channel.url) + QStringLiteral("/message");
        request.body = json_bytes({{QStringLiteral("title"), message.title}, {QStringLiteral("message"), message.text},
            {QStringLiteral("priority"), gotify_priority(message.urgency)}});
        request.headers.push_back("X-Gotify-Key: " + token.toUtf8());
        break;
    case ChannelKind::webhook:
        request.url = secret(secrets, SECRET_URL);
        request.body = webhook_body(message);
        if (!token.isEmpty())
            request.headers.push_back("X-Orvane-Signature: sha256=" + hmac_sha256_hex(token.toUtf8(), request.body));
        break;
    case ChannelKind::discord:
        request.url = secret(secrets, SECRET_URL);
        request.body = json_bytes({{QStringLiteral("username"), QStringLiteral("Orvane")},
            {QStringLiteral("content"), limited(QStringLiteral("**") + message.title + QStringLiteral("**\n") +
                                                     message.text, CHAT_TEXT_LIMIT)}});
        break;
    case ChannelKind::slack:
        request.url = secret(secrets, SECRET_URL);
        request.body = json_bytes({{QStringLiteral("text"), QStringLiteral("*") + message.title +
                                                                QStringLiteral("*\n") + message.text}});
        break;
    case ChannelKind::teams:
        request.url = secret(secrets, SECRET_URL);
        request.body = json_bytes({{QStringLiteral("@type"), QStringLiteral("MessageCard")},
            {QStringLiteral("@context"), QStringLiteral("https://schema.org/extensions")},
            {QStringLiteral("summary"), message.title}, {QStringLiteral("title"), message.title},
            {QStringLiteral("text"), message.text},
            {QStringLiteral("themeColor"),
                message.urgency == MonitorAlert::Urgency::critical ? QStringLiteral("C62828")
                                                                   : QStringLiteral("1565C0")}});
        break;
    case ChannelKind::matrix: {
        // The transaction id makes a retried message one message, not two.
        const QString transaction = QUuid::createUuid().toString(QUuid::Id128);
        request.method = "PUT";
        request.url = base_url(channel.url) + QStringLiteral("/_matrix/client/v3/rooms/") +
                      QString::fromLatin1(QUrl::toPercentEncoding(channel.option(QStringLiteral("room")))) +
                      QStringLiteral("/send/m.room.message/") + transaction;
        request.body = json_bytes(
            {{QStringLiteral("msgtype"), QStringLiteral("m.text")}, {QStringLiteral("body"), plain_text(message)}});
        request.headers.push_back("Authorization: Bearer " + token.toUtf8());
        break;
    }
    case ChannelKind::telegram:
        request.url = base_url(channel.url) + QStringLiteral("/bot") + token + QStringLiteral("/sendMessage");
        request.body = json_bytes({{QStringLiteral("chat_id"), channel.option(QStringLiteral("chat"))},
            {QStringLiteral("text"), limited(plain_text(message), TELEGRAM_TEXT_LIMIT)}});
        break;
    case ChannelKind::email:
        request.headers.clear();
        request.url = smtp_url(channel.url);
        request.mail_from = channel.option(QStringLiteral("from"));
        for (const QString& address : channel.option(QStringLiteral("to")).split(QLatin1Char(',')))
            request.mail_to << address.trimmed();
        request.user = channel.option(QStringLiteral("user"));
        request.password = token;
        request.body = email_body(channel, message);
        break;
    }
    return request;
}

} // namespace orvane
