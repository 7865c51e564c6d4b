#include "app/modules/holdmere/presence.h"

#include "app/core/text.h"
#include "app/modules/holdmere/device_events.h"
#include "app/modules/holdmere/models.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace orvane {

namespace {

// "1 day ago" or "3 days ago".
QString count_ago(qint64 count, const char* unit)
{
    return QStringLiteral("%1 %2%3 ago")
        .arg(count)
        .arg(QLatin1String(unit), count == 1 ? QLatin1String() : QLatin1String("s"));
}

} // namespace

QString time_ago_text(qint64 then_ms, qint64 now_ms)
{
    constexpr qint64 MINUTE = 60'000;
    constexpr qint64 HOUR = 60 * MINUTE;
    constexpr qint64 DAY = 24 * HOUR;
    const qint64 age = now_ms - then_ms;
    if (age < MINUTE)
        return QStringLiteral("just now");
    if (age < HOUR)
        return QStringLiteral("%1 min ago").arg(age / MINUTE);
    if (age < DAY)
        return count_ago(age / HOUR, "hour");
    // Days up to two months: "45 days ago" says more than "1 month ago".
    if (age < 60 * DAY)
        return count_ago(age / DAY, "day");
    if (age < 730 * DAY)
        return count_ago(age / (30 * DAY), "month");
    return count_ago(age / (365 * DAY), "year");
}

QString clock_text(qint64 moment_ms, qint64 now_ms)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(moment_ms);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(now_ms);
    const QLocale english(QLocale::English);
    if (moment.date() == now.date())
        return moment.toString(QStringLiteral("HH:mm"));
    if (moment.date().year() == now.date().year())
        return english.toString(moment, QStringLiteral("d MMM HH:mm"));
    return english.toString(moment, QStringLiteral("d MMM yyyy HH:mm"));
}

std::unordered_map<qint64, DevicePresence> read_presence(Session& session)
{
    std::unordered_map<qint64, DevicePresence> presence;
    for (const auto& span : session.query<PresenceSpan>("ORDER BY device_id, since, id")) {
        if (!span->device_id || !span->since)
            continue;
        DevicePresence& device = presence[*span->device_id];
        if (!device.first_seen)
            device.first_seen = span->since;
        const qint64 until = span->until.value_or(*span->since);
        device.last_seen = std::max(device.last_seen.value_or(until), until);
        // The newest span decides: spans come oldest first.
        device.online = span->open.value_or(0) != 0;
        device.online_since = device.online ? span->since : std::nullopt;
    }
    return presence;
}

std::optional<qint64> timestamp_ms(const QString& text)
{
    const QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return moment.isValid() ? std::optional(moment.toMSecsSinceEpoch()) : std::nullopt;
}

PresenceWords presence_words(const Device& device, const DevicePresence* presence, qint64 now_ms)
{
    PresenceWords words;
    words.status = presence ? (presence->online ? QStringLiteral("Online") : QStringLiteral("Offline"))
                            : text_of(device.status);
    const auto pick = [](std::optional<qint64> stored, std::optional<qint64> watched, bool earlier) {
        if (stored && watched)
            return std::optional(earlier ? std::min(*stored, *watched) : std::max(*stored, *watched));
        return stored ? stored : watched;
    };
    const std::optional<qint64> first = pick(timestamp_ms(text_of(device.first_seen)),
                                             presence ? presence->first_seen : std::nullopt, true);
    words.first_seen = first ? time_ago_text(*first, now_ms) : text_of(device.first_seen);
    words.last_seen_ms = pick(timestamp_ms(text_of(device.last_seen)), presence ? presence->last_seen : std::nullopt,
                              false);
    if (presence && presence->online && presence->online_since) {
        words.last_seen = QStringLiteral("online since ") + clock_text(*presence->online_since, now_ms);
        words.last_seen_time = timestamp_text(*presence->online_since);
    } else if (words.last_seen_ms) {
        words.last_seen = time_ago_text(*words.last_seen_ms, now_ms);
        words.last_seen_time = timestamp_text(*words.last_seen_ms);
    } else {
        words.last_seen = text_of(device.last_seen);
    }
    return words;
}

} // namespace orvane
