#include "app/modules/mqtt/mqtt_settings.h"

#include "app/modules/alerts/secret_store.h"

#include <QUrl>

#include <cstdlib>

namespace orvane {

QString MqttUrl::text() const
{
    const QString shown = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), shown).arg(port);
}

std::optional<MqttUrl> parse_mqtt_url(const QString& text, QString* error)
{
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString usage = QStringLiteral("takes mqtt://HOST[:PORT] or mqtts://HOST[:PORT], e.g. mqtt://127.0.0.1:1883");
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("not a broker URL: %1").arg(usage));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
        return refuse(QStringLiteral("the scheme must be mqtt or mqtts: %1").arg(usage));
    // A password in a URL ends up in shell histories and process lists.
    if (!url.userInfo().isEmpty())
        return refuse(QStringLiteral("no user or password in the URL: the user goes in its own setting and the "
                                     "password in the secret store or %1")
                .arg(QLatin1String(MQTT_PASSWORD_ENV)));
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("the URL names a broker only, no path or query: %1").arg(usage));
    MqttUrl parsed;
    parsed.host = url.host();
    parsed.tls = scheme == QLatin1String("mqtts");
    parsed.port = url.port(parsed.tls ? 8883 : 1883);
    if (parsed.port < 1 || parsed.port > 65535)
        return refuse(QStringLiteral("the port must be from 1 to 65535: %1").arg(usage));
    return parsed;
}

std::optional<QString> mqtt_password(SecretStore& secrets)
{
    if (const char* value = std::getenv(MQTT_PASSWORD_ENV); value && *value)
        return QString::fromUtf8(value);
    return secrets.read(QString::fromLatin1(MQTT_PASSWORD_KEY));
}

} // namespace orvane
