#pragma once

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

// A time in which the alerts of some monitors (or of all) are muted: planned work on what they watch. Their checks
// still run and their history is kept.
struct MaintenanceWindow {
    enum class Kind { once, weekly };
    static constexpr int MAX_NAME_CHARACTERS = 200;
    // A weekly window lasts less than a week, so that two of its turns never overlap.
    static constexpr int MAX_WEEKLY_MINUTES = 7 * 24 * 60 - 1;

    qint64 id = 0; // 0 until stored
    QString name;
    Kind kind = Kind::once;
    // Once: from start_ms (included) to end_ms (excluded), milliseconds since the epoch.
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    // Weekly: the days it starts on (bit 0 Monday ... bit 6 Sunday), at start_minute of the local day, for
    // duration_minutes (it may run into the next day).
    int days = 0;
    int start_minute = 0;
    int duration_minutes = 0;
    // The monitors it mutes; empty: every monitor.
    std::vector<qint64> monitor_ids;

    bool operator==(const MaintenanceWindow&) const = default;
    bool covers(qint64 monitor_id) const;
};

// Whether the window is on at at_ms; weekly windows follow the wall clock of `zone` (the local one by default).
bool window_active(const MaintenanceWindow& window, qint64 at_ms, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The message that refuses the window, or an empty text when it can be stored.
QString validate_window(const MaintenanceWindow& window);

// "mon,tue" / "mon-fri" / "daily" as the day bits of a weekly window; none for any other text.
std::optional<int> parse_days(const QString& text);
// The day bits as "mon,wed,fri" (the form parse_days reads back).
QString days_text(int days);
// "HH:MM" as minutes of the day; none for any other text.
std::optional<int> parse_time_of_day(const QString& text);

} // namespace orvane
