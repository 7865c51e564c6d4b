#include "app/modules/sentrova/latency_series.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr qint64 MINUTE_MS = 60'000;
constexpr qint64 DAY_MS = 24 * 60 * MINUTE_MS;
constexpr qint64 FROM_MS = 1'800'000'000'000;

Heartbeat beat(qint64 at_ms, HeartbeatState state, std::optional<double> latency_ms = {})
{
    Heartbeat heartbeat;
    heartbeat.checked_at_ms = at_ms;
    heartbeat.state = state;
    heartbeat.latency_ms = latency_ms;
    return heartbeat;
}

TEST(LatencySeriesTest, ThirtyDaysAtAMinuteBecomeAtMostTheAskedPointsWithTheMeanOfEachBucket)
{
    std::vector<Heartbeat> beats;
    for (qint64 at = FROM_MS; at < FROM_MS + 30 * DAY_MS; at += MINUTE_MS)
        beats.push_back(beat(at, HeartbeatState::up, (at / MINUTE_MS) % 2 == 0 ? 10.0 : 20.0));
    ASSERT_EQ(beats.size(), 43'200u);

    const LatencySeries series = latency_series(beats, FROM_MS, FROM_MS + 30 * DAY_MS, 600);
    ASSERT_EQ(series.points.size(), 600u);
    for (const LatencyPoint& point : series.points)
        EXPECT_DOUBLE_EQ(point.latency_ms, 15.0); // 72 checks a bucket, half of each latency
    EXPECT_EQ(series.points.front().at_ms, FROM_MS + 36 * MINUTE_MS);
    EXPECT_TRUE(std::is_sorted(series.points.begin(), series.points.end(),
                               [](const auto& a, const auto& b) { return a.at_ms < b.at_ms; }));
    EXPECT_TRUE(series.down.empty());
}

TEST(LatencySeriesTest, DownPeriodsRunToTheNextCheckThatIsNotDownOrToTheEnd)
{
    const qint64 to = FROM_MS + 100 * MINUTE_MS;
    const std::vector<Heartbeat> beats{
        beat(FROM_MS - MINUTE_MS, HeartbeatState::down), // before the window: left out
        beat(FROM_MS + 10 * MINUTE_MS, HeartbeatState::up, 5.0),
        beat(FROM_MS + 20 * MINUTE_MS, HeartbeatState::down),
        beat(FROM_MS + 30 * MINUTE_MS, HeartbeatState::down),
        beat(FROM_MS + 40 * MINUTE_MS, HeartbeatState::warning, 7.0), // a warning ends a down period
        beat(FROM_MS + 90 * MINUTE_MS, HeartbeatState::down),
    };
    const LatencySeries series = latency_series(beats, FROM_MS, to, 100);
    const std::vector<DownPeriod> expected{{FROM_MS + 20 * MINUTE_MS, FROM_MS + 40 * MINUTE_MS},
                                           {FROM_MS + 90 * MINUTE_MS, to}};
    EXPECT_EQ(series.down, expected);
    ASSERT_EQ(series.points.size(), 2u) << "only checks with a latency make points";
    EXPECT_DOUBLE_EQ(series.points[1].latency_ms, 7.0);
    EXPECT_FALSE(series.points[0].starts_segment);
    EXPECT_TRUE(series.points[1].starts_segment) << "the line does not bridge the outage";
}

TEST(LatencySeriesTest, AFlappingMonitorsDownPeriodsCloserThanABucketBecomeOne)
{
    std::vector<Heartbeat> beats;
    for (int minute = 0; minute < 60; ++minute)
        beats.push_back(beat(FROM_MS + minute * MINUTE_MS, minute % 2 ? HeartbeatState::up : HeartbeatState::down));
    const LatencySeries series = latency_series(beats, FROM_MS, FROM_MS + DAY_MS, 100); // buckets of 14.4 min
    ASSERT_EQ(series.down.size(), 1u);
    EXPECT_EQ(series.down.front(), (DownPeriod{FROM_MS, FROM_MS + 59 * MINUTE_MS}));
}

TEST(LatencySeriesTest, AnEmptyOrBackwardsWindowHasNothing)
{
    const std::vector<Heartbeat> beats{beat(FROM_MS, HeartbeatState::down, 1.0)};
    EXPECT_TRUE(latency_series(beats, FROM_MS, FROM_MS, 10).points.empty());
    EXPECT_TRUE(latency_series(beats, FROM_MS + 1, FROM_MS, 10).down.empty());
    EXPECT_TRUE(latency_series({}, FROM_MS, FROM_MS + DAY_MS, 10).points.empty());
}

TEST(LatencySeriesTest, StateChangesAreTheHeartbeatsWhereTheStateMovedNewestFirst)
{
    const std::vector<Heartbeat> beats{
        beat(1, HeartbeatState::up),      beat(2, HeartbeatState::up),   beat(3, HeartbeatState::warning),
        beat(4, HeartbeatState::down),    beat(5, HeartbeatState::down), beat(6, HeartbeatState::up),
    };
    std::vector<qint64> times;
    for (const Heartbeat& change : state_changes(beats, 10))
        times.push_back(change.checked_at_ms);
    EXPECT_EQ(times, (std::vector<qint64>{6, 4, 3, 1}));
    EXPECT_EQ(state_changes(beats, 2).size(), 2u);
}

} // namespace
} // namespace orvane
