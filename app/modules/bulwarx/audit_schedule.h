#pragma once

#include "app/core/database.h"

#include <QString>

#include <optional>

namespace orvane {

// How often every device with saved open ports gets the light probes by itself, in whichever program runs the
// monitors (the window while it is open, `orvane-cli monitor run` without a screen).
enum class AuditEvery { off, daily, weekly };

QString audit_every_text(AuditEvery every); // "off", "daily", "weekly"
std::optional<AuditEvery> audit_every_from_text(const QString& text);

struct AuditSchedule {
    AuditEvery every = AuditEvery::off;
    std::optional<qint64> last_run_ms; // when the last scheduled check ended whole

    // When the next check is due: none when off, at once when none ran yet.
    std::optional<qint64> next_run_ms() const;
    // Also due when the last run lies ahead of now: the clock went back, and waiting for it would skip checks.
    bool due(qint64 now_ms) const;
};

const Table& audit_schedule_table();

} // namespace orvane
