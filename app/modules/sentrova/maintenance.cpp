#include "app/modules/sentrova/maintenance.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace orvane {

namespace {

constexpr std::array<const char*, 7> DAY_NAMES = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr int ALL_DAYS = 0x7f;

std::optional<int> day_index(const QString& name)
{
    for (int i = 0; i < 7; ++i) {
        if (name == QLatin1String(DAY_NAMES[i]))
            return i;
    }
    return std::nullopt;
}

} // namespace

bool MaintenanceWindow::covers(qint64 monitor_id) const
{
    return monitor_ids.empty() || std::find(monitor_ids.begin(), monitor_ids.end(), monitor_id) != monitor_ids.end();
}

bool window_active(const MaintenanceWindow& window, qint64 at_ms, const QTimeZone& zone)
{
    if (window.kind == MaintenanceWindow::Kind::once)
        return at_ms >= window.start_ms && at_ms < window.end_ms;
    if (window.days == 0 || window.duration_minutes <= 0)
        return false;
    // A turn that began on one of the last seven days may still run; each starts at the wall-clock time of its day
    // (a time that a daylight-saving change skips falls on the hour after it).
    const QDate today = QDateTime::fromMSecsSinceEpoch(at_ms, zone).date();
    const QTime start_time(window.start_minute / 60, window.start_minute % 60);
    for (int back = 0; back <= 7; ++back) {
        const QDate day = today.addDays(-back);
        if ((window.days & (1 << (day.dayOfWeek() - 1))) == 0)
            continue;
        const qint64 start = QDateTime(day, start_time, zone).toMSecsSinceEpoch();
        if (at_ms >= start && at_ms < start + window.duration_minutes * 60'000LL)
            return true;
    }
    return false;
}

QString validate_window(const MaintenanceWindow& window)
{
    if (window.name.size() > MaintenanceWindow::MAX_NAME_CHARACTERS)
        return QStringLiteral("The name is longer than %1 characters.").arg(MaintenanceWindow::MAX_NAME_CHARACTERS);
    if (window.kind == MaintenanceWindow::Kind::once) {
        if (window.end_ms <= window.start_ms)
            return QStringLiteral("A maintenance window must end after it starts.");
        return {};
    }
    if (window.days <= 0 || window.days > ALL_DAYS)
        return QStringLiteral("A weekly maintenance window needs at least one day (mon to sun).");
    if (window.start_minute < 0 || window.start_minute >= 24 * 60)
        return QStringLiteral("The start time is HH:MM, from 00:00 to 23:59.");
    if (window.duration_minutes < 1 || window.duration_minutes > MaintenanceWindow::MAX_WEEKLY_MINUTES)
        return QStringLiteral("A weekly maintenance window lasts from 1 minute to less than a week (%1 minutes).")
            .arg(MaintenanceWindow::MAX_WEEKLY_MINUTES);
    return {};
}

std::optional<int> parse_days(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    if (lower == QLatin1String("daily"))
        return ALL_DAYS;
    int days = 0;
    for (const QString& part : lower.split(QLatin1Char(','))) {
        const QStringList range = part.trimmed().split(QLatin1Char('-'));
        if (range.size() > 2)
            return std::nullopt;
        const auto first = day_index(range.front().trimmed());
        const auto last = day_index(range.back().trimmed());
        if (!first || !last)
            return std::nullopt;
        // A range may wrap past Sunday: "fri-mon".
        for (int day = *first;; day = (day + 1) % 7) {
            days |= 1 << day;
            if (day == *last)
                break;
        }
    }
    return days;
}

QString days_text(int days)
{
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        if (days & (1 << i))
            names << QLatin1String(DAY_NAMES[i]);
    }
    return names.join(QLatin1Char(','));
}

std::optional<int> parse_time_of_day(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([01]?\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

} // namespace orvane
