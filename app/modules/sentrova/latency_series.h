#pragma once

#include "app/modules/sentrova/monitor.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

// One point of a latency chart: the mean latency of the checks in one time bucket.
struct LatencyPoint {
    qint64 at_ms = 0; // the middle of the bucket
    double latency_ms = 0;
    // A down period began since the point before: the line breaks here instead of bridging the outage.
    bool starts_segment = false;

    bool operator==(const LatencyPoint&) const = default;
};

// A stretch of time during which the monitor was down: from its first down check to the next check that was not
// down, or to the end of the window while it is still down.
struct DownPeriod {
    qint64 from_ms = 0;
    qint64 to_ms = 0;

    bool operator==(const DownPeriod&) const = default;
};

struct LatencySeries {
    std::vector<LatencyPoint> points;
    std::vector<DownPeriod> down;
};

// What a chart draws of the heartbeats (oldest first) between from_ms and to_ms: at most max_points latency
// points, one per equal time bucket that holds a latency (30 days at 60 s are 43,200 checks, far more than a chart
// has pixels), and the down periods, joined where less than one bucket apart so that a flapping monitor does not
// become thousands of bands.
LatencySeries latency_series(const std::vector<Heartbeat>& heartbeats, qint64 from_ms, qint64 to_ms, int max_points);

// The heartbeats (oldest first) at which the monitor's state changed, newest first, at most `limit`; the first
// heartbeat counts as a change.
std::vector<Heartbeat> state_changes(const std::vector<Heartbeat>& heartbeats, int limit);

} // namespace orvane
