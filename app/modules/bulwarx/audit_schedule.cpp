#include "app/modules/bulwarx/audit_schedule.h"

namespace orvane {

namespace {

constexpr qint64 DAY_MS = 24LL * 60 * 60 * 1000;
constexpr const char* EVERY_TEXTS[] = {"off", "daily", "weekly"};

struct AuditScheduleRow {
    std::optional<qint64> id;
    std::optional<QString> every;
    std::optional<qint64> last_run_at;
};

[[maybe_unused]] const bool schedule_table_registered = [] {
    register_table(audit_schedule_table());
    return true;
}();

} // namespace

QString audit_every_text(AuditEvery every)
{
    return QString::fromLatin1(EVERY_TEXTS[static_cast<int>(every)]);
}

std::optional<AuditEvery> audit_every_from_text(const QString& text)
{
    for (int i = 0; i < 3; ++i) {
        if (text == QLatin1String(EVERY_TEXTS[i]))
            return static_cast<AuditEvery>(i);
    }
    return std::nullopt;
}

std::optional<qint64> AuditSchedule::next_run_ms() const
{
    if (every == AuditEvery::off)
        return std::nullopt;
    if (!last_run_ms)
        return 0;
    return *last_run_ms + (every == AuditEvery::daily ? DAY_MS : 7 * DAY_MS);
}

bool AuditSchedule::due(qint64 now_ms) const
{
    const auto next = next_run_ms();
    return next && (now_ms >= *next || (last_run_ms && *last_run_ms > now_ms));
}

const Table& audit_schedule_table()
{
    static const Table table = make_table<AuditScheduleRow>("audit_schedule",
        {
            column("id", &AuditScheduleRow::id),
            column("every", &AuditScheduleRow::every),
            column("last_run_at", &AuditScheduleRow::last_run_at),
        });
    return table;
}

} // namespace orvane
