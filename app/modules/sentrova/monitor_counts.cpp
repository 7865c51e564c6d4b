#include "app/modules/sentrova/monitor_counts.h"

namespace orvane {

MonitorCounts count_monitors(const std::vector<MonitorStatus>& statuses)
{
    MonitorCounts counts;
    counts.total = static_cast<int>(statuses.size());
    for (const MonitorStatus& status : statuses) {
        if (status.monitor.paused)
            ++counts.paused;
        else if (!status.last)
            continue;
        else if (status.last->state == HeartbeatState::down)
            ++counts.down;
        else if (status.last->state == HeartbeatState::warning)
            ++counts.warning;
        else
            ++counts.up;
    }
    return counts;
}

QString monitor_counts_text(const MonitorCounts& counts)
{
    QString text = QStringLiteral("%1 %2: %3 up, %4 warning, %5 down")
                       .arg(counts.total)
                       .arg(counts.total == 1 ? QStringLiteral("monitor") : QStringLiteral("monitors"))
                       .arg(counts.up)
                       .arg(counts.warning)
                       .arg(counts.down);
    if (counts.paused > 0)
        text += QStringLiteral(", %1 paused").arg(counts.paused);
    return text;
}

} // namespace orvane
