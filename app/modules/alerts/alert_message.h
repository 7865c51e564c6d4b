#pragma once

#include "app/modules/alerts/channel.h"
#include "app/modules/sentrova/monitor_alerts.h"
#include "app/modules/watch/watch_alert.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane {

// One alert as the channels send it.
struct AlertMessage {
    QString event; // "down", "up", "certificate", a watch's "new-device" ...; empty for another kind of alert
    QString title;
    QString text;
    MonitorAlert::Urgency urgency = MonitorAlert::Urgency::information;
    qint64 at_ms = 0;
    std::optional<qint64> monitor_id;
    QString monitor_name;
    std::optional<qint64> watch_id; // the watch whose network changed
    // The alerts a batched message stands for (empty for a single one).
    std::vector<AlertMessage> parts;
};

AlertMessage alert_message(const MonitorAlert& alert, qint64 at_ms, const Monitor* monitor = nullptr);
// A watch's alert about a change: its kind is the change's ("new-device", "device-left", "device-back").
AlertMessage watch_alert_message(const WatchAlert& alert, const DeviceEvent& event, qint64 at_ms);

// The alerts gathered in one batch as one message: a single one as it is; several with a title that counts them
// ("3 monitors down: a, b, c") and a text of one line each. The most urgent one sets the urgency.
AlertMessage batch_message(const std::vector<AlertMessage>& alerts);

// The one request that delivers a message to a channel: an HTTP request, or an SMTP session for e-mail.
struct OutgoingRequest {
    QString url; // may hold a secret: never logged
    QByteArray method = "POST";
    std::vector<QByteArray> headers;
    QByteArray body; // the HTTP body, or the whole e-mail
    // SMTP only.
    QString mail_from;
    QStringList mail_to;
    QString user;
    QString password;
};

// The request for a channel, its secrets and a message.
OutgoingRequest channel_request(const Channel& channel, const ChannelSecrets& secrets, const AlertMessage& message);

// The generic webhook's body: {"event", "title", "text", "urgency", "time", "monitor": {"id", "name"} or null,
// "alerts": [the same for each alert of a batch]}.
QByteArray webhook_body(const AlertMessage& message);

// The hex HMAC-SHA256 of body with key, as the webhook's X-Orvane-Signature header carries it ("sha256=" + this).
QByteArray hmac_sha256_hex(const QByteArray& key, const QByteArray& body);

} // namespace orvane
