#include "app/core/text.h"

#include <QDateTime>

#include <arpa/inet.h>

#include <cmath>

namespace orvane {

QString timestamp_now()
{
    return timestamp_text(QDateTime::currentMSecsSinceEpoch());
}

QString timestamp_text(qint64 ms_since_epoch)
{
    return QDateTime::fromMSecsSinceEpoch(ms_since_epoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

double round_ms(double milliseconds)
{
    return std::round(milliseconds * 100.0) / 100.0;
}

QString format_ms(double milliseconds)
{
    // Two fixed decimals, then drop trailing zeros down to one.
    QString text = QString::number(round_ms(milliseconds), 'f', 2);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

std::optional<quint32> ipv4_value(const QString& text)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

} // namespace orvane
