#include "app/modules/sentrova/latency_series.h"

#include <algorithm>

namespace orvane {

LatencySeries latency_series(const std::vector<Heartbeat>& heartbeats, qint64 from_ms, qint64 to_ms, int max_points)
{
    LatencySeries series;
    if (to_ms <= from_ms || max_points <= 0)
        return series;
    const qint64 span = to_ms - from_ms;
    const qint64 bucket_ms = std::max<qint64>(1, (span + max_points - 1) / max_points);

    struct Bucket {
        double sum = 0;
        int count = 0;
    };
    std::vector<Bucket> buckets(static_cast<std::size_t>((span + bucket_ms - 1) / bucket_ms));
    std::optional<qint64> down_since;
    const auto close_down = [&](qint64 until_ms) {
        const DownPeriod period{*down_since, until_ms};
        if (!series.down.empty() && period.from_ms - series.down.back().to_ms < bucket_ms)
            series.down.back().to_ms = period.to_ms;
        else
            series.down.push_back(period);
        down_since.reset();
    };

    for (const Heartbeat& beat : heartbeats) {
        if (beat.checked_at_ms < from_ms || beat.checked_at_ms > to_ms)
            continue;
        if (beat.state == HeartbeatState::down) {
            if (!down_since)
                down_since = beat.checked_at_ms;
        } else if (down_since) {
            close_down(beat.checked_at_ms);
        }
        if (beat.latency_ms) {
            const auto index = std::min(buckets.size() - 1, static_cast<std::size_t>((beat.checked_at_ms - from_ms) / bucket_ms));
            buckets[index].sum += *beat.latency_ms;
            ++buckets[index].count;
        }
    }
    if (down_since)
        close_down(to_ms);

    auto period = series.down.begin();
    for (std::size_t index = 0; index < buckets.size(); ++index) {
        if (buckets[index].count == 0)
            continue;
        const qint64 start = from_ms + static_cast<qint64>(index) * bucket_ms;
        const qint64 at = std::min(to_ms, start + bucket_ms / 2);
        bool starts_segment = false;
        // Each down period that began before this point and after the previous one breaks the line once.
        for (; period != series.down.end() && period->from_ms < at; ++period)
            starts_segment = starts_segment || !series.points.empty();
        series.points.push_back({at, buckets[index].sum / buckets[index].count, starts_segment});
    }
    return series;
}

std::vector<Heartbeat> state_changes(const std::vector<Heartbeat>& heartbeats, int limit)
{
    std::vector<Heartbeat> changes;
    std::optional<HeartbeatState> state;
    for (const Heartbeat& beat : heartbeats) {
        if (state != beat.state)
            changes.push_back(beat);
        state = beat.state;
    }
    std::reverse(changes.begin(), changes.end());
    if (changes.size() > static_cast<std::size_t>(std::max(0, limit)))
        changes.resize(static_cast<std::size_t>(std::max(0, limit)));
    return changes;
}

} // namespace orvane
