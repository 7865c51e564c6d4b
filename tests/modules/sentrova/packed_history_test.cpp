#include "app/modules/sentrova/monitor_store.h"

#include "app/core/text.h"
#include "app/modules/sentrova/heartbeat_block.h"
#include "app/modules/sentrova/heartbeat_writer.h"
#include "app/modules/sentrova/monitor_runner.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

constexpr qint64 HOUR_MS = HEARTBEAT_HOUR_MS;
constexpr qint64 DAY_MS = 24 * HOUR_MS;
constexpr qint64 NOW_MS = 1'800'000'000'000 + 17 * 60 * 1000 + 5; // inside an hour

std::string text_of(const Heartbeat& beat)
{
    std::ostringstream out;
    out << beat.monitor_id << '@' << beat.checked_at_ms << ' ' << state_text(beat.state).toStdString() << ' '
        << (beat.latency_ms ? std::to_string(*beat.latency_ms) : "-") << ' ' << beat.message.toStdString() << ' '
        << (beat.cert_days_left ? std::to_string(*beat.cert_days_left) : "-");
    return out.str();
}

std::string text_of(const std::vector<Heartbeat>& beats)
{
    std::string text;
    for (const Heartbeat& beat : beats)
        text += text_of(beat) + '\n';
    return text;
}

std::string text_of(const std::optional<double>& value)
{
    return value ? std::to_string(*value) : "none";
}

// Everything the page, the list and the command line read of the given monitors, as text to compare.
std::vector<std::string> answers(MonitorStore& store, const std::vector<qint64>& ids)
{
    std::vector<std::string> result;
    const qint64 nows[] = {NOW_MS, NOW_MS - 2 * HOUR_MS - 1, NOW_MS - DAY_MS + 3};
    for (const qint64 id : ids) {
        for (const qint64 since : {std::numeric_limits<qint64>::min(), NOW_MS - DAY_MS, NOW_MS - 3 * DAY_MS - 7,
                 NOW_MS - HOUR_MS, NOW_MS - 1})
            result.push_back("since " + std::to_string(since) + "\n" + text_of(store.heartbeats_since(id, since)));
        for (const int limit : {0, 1, 3, 40, 5000})
            result.push_back("recent " + std::to_string(limit) + "\n" + text_of(store.recent_heartbeats(id, limit)));
        for (const qint64 since : {NOW_MS - DAY_MS, NOW_MS - 30 * DAY_MS, NOW_MS - 90 * 60 * 1000}) {
            const LatencyPercentiles p = store.latency_percentiles(id, since);
            result.push_back("percentiles " + text_of(p.p50_ms) + ' ' + text_of(p.p95_ms) + ' ' + text_of(p.p99_ms));
        }
    }
    for (const qint64 now : nows) {
        for (const MonitorStatus& status : store.statuses(now)) {
            result.push_back("status " + std::to_string(status.monitor.id) + ' '
                + (status.last ? text_of(*status.last) : "none") + ' ' + text_of(status.uptime.day) + ' '
                + text_of(status.uptime.week) + ' ' + text_of(status.uptime.month) + " cert "
                + (status.cert_days_left ? std::to_string(*status.cert_days_left) : "none"));
        }
    }
    return result;
}

void expect_same(const std::vector<std::string>& got, const std::vector<std::string>& expected, const char* when)
{
    ASSERT_EQ(got.size(), expected.size()) << when;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << when << ", answer " << i;
}

Monitor monitor_of(MonitorKind kind, int interval_s)
{
    Monitor monitor;
    monitor.name = QStringLiteral("watched");
    monitor.kind = kind;
    monitor.target = kind == MonitorKind::web ? QStringLiteral("https://127.0.0.1:8443/") : QStringLiteral("127.0.0.1");
    monitor.port = 22;
    monitor.interval_s = interval_s;
    return monitor;
}

// Four days of a port monitor at 60 s (latency noise, an outage, checks a little late) and a web monitor at 5 min
// (certificate days, warnings), with a few heartbeats at the same moment and some after the current hour.
std::vector<Heartbeat> history(qint64 port_id, qint64 web_id)
{
    std::mt19937 random(11);
    std::vector<Heartbeat> beats;
    for (qint64 at = NOW_MS - 4 * DAY_MS; at < NOW_MS + 30 * 60 * 1000; at += 60'000 + random() % 700) {
        Heartbeat beat;
        beat.monitor_id = port_id;
        beat.checked_at_ms = at;
        const bool outage = at > NOW_MS - 2 * DAY_MS && at < NOW_MS - 2 * DAY_MS + 3 * HOUR_MS;
        beat.state = outage ? HeartbeatState::down : HeartbeatState::up;
        if (outage) {
            beat.message = QStringLiteral("Port 22 closed or not answering");
        } else {
            beat.latency_ms = static_cast<double>(200 + random() % 300) / 1000.0;
            beat.message = QStringLiteral("Port 22 open in %1 ms").arg(format_ms(*beat.latency_ms));
        }
        beats.push_back(beat);
        if (random() % 97 == 0) {
            beat.state = HeartbeatState::down;
            beat.message = QStringLiteral("Check stopped");
            beat.latency_ms.reset();
            beats.push_back(beat);
        }
    }
    // The web monitor stopped two hours ago: its certificate is read from the blocks once they are packed.
    for (qint64 at = NOW_MS - 3 * DAY_MS - 1000; at < NOW_MS - 2 * HOUR_MS; at += 300'000) {
        Heartbeat beat;
        beat.monitor_id = web_id;
        beat.checked_at_ms = at;
        beat.state = (at / 300'000) % 7 == 0 ? HeartbeatState::warning : HeartbeatState::up;
        beat.latency_ms = 12.5 + static_cast<double>((at / 300'000) % 13);
        beat.message = QStringLiteral("Online (HTTP 200)");
        if ((at / 300'000) % 50 != 0)
            beat.cert_days_left = static_cast<int>(40 - (NOW_MS - at) / DAY_MS);
        beats.push_back(beat);
    }
    return beats;
}

class PackedHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_id_ = store_.add_monitor(monitor_of(MonitorKind::port, 60));
        web_id_ = store_.add_monitor(monitor_of(MonitorKind::web, 300));
        idle_id_ = store_.add_monitor(monitor_of(MonitorKind::host, 60)); // never checked
        for (const Heartbeat& beat : history(port_id_, web_id_))
            ASSERT_TRUE(store_.add_heartbeat(beat));
    }

    std::string count(const std::string& table) const
    {
        return inventory_.select("SELECT COUNT(*) FROM " + table).at(0);
    }

    std::vector<qint64> ids() const { return {port_id_, web_id_, idle_id_}; }

    test::TempInventory inventory_;
    MonitorStore store_;
    qint64 port_id_ = 0;
    qint64 web_id_ = 0;
    qint64 idle_id_ = 0;
};

TEST_F(PackedHistoryTest, EveryAnswerStaysTheSameWhilePackingAndAfter)
{
    const std::vector<std::string> before = answers(store_, ids());
    const std::string raw_before = count("heartbeats");

    // A few hours at a time, as the runner packs: half packed, every answer is still the same.
    EXPECT_EQ(store_.pack_heartbeats(NOW_MS, 30), 30);
    expect_same(answers(store_, ids()), before, "partly packed");
    int steps = 0;
    while (store_.pack_heartbeats(NOW_MS, 50) > 0)
        ++steps;
    EXPECT_GT(steps, 1);
    expect_same(answers(store_, ids()), before, "packed");

    // Only the current hour (and the later one) stays raw; every other hour is one block per monitor.
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeats WHERE checked_at < "
                                + std::to_string(NOW_MS / HOUR_MS * HOUR_MS)),
        std::vector<std::string>{"0"});
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM (SELECT DISTINCT monitor_id, hour FROM heartbeat_blocks)"),
        std::vector<std::string>{count("heartbeat_blocks")});
    EXPECT_LT(std::stoll(count("heartbeats")), std::stoll(raw_before) / 50);
    // Packed compactly: a few bytes a heartbeat.
    const std::vector<std::string> bytes = inventory_.select(
        "SELECT SUM(length(blob)) FROM heartbeat_blocks WHERE monitor_id = " + std::to_string(port_id_));
    const std::vector<std::string> beats = inventory_.select(
        "SELECT SUM(checks) FROM heartbeat_hours WHERE hour < " + std::to_string(NOW_MS / HOUR_MS)
        + " AND monitor_id = " + std::to_string(port_id_));
    EXPECT_LT(std::stod(bytes.at(0)) / std::stod(beats.at(0)), 6.0) << bytes.at(0) << " bytes";
    EXPECT_EQ(store_.pack_heartbeats(NOW_MS, 50), 0);
}

TEST_F(PackedHistoryTest, LateHeartbeatsOfPackedHoursAreReadBesideTheirBlockAndJoinItLater)
{
    while (store_.pack_heartbeats(NOW_MS, 1000) > 0) {
    }
    // Heartbeats that reach the store after their hour was packed (a queue written late), one at a moment that
    // a packed heartbeat has too: it reads after it, as it was written after it.
    const qint64 shared_moment = store_.heartbeats_since(port_id_, NOW_MS - 5 * HOUR_MS).front().checked_at_ms;
    std::vector<Heartbeat> late;
    for (const qint64 at : {NOW_MS - 3 * DAY_MS + 5, shared_moment, NOW_MS - 2 * HOUR_MS + 1}) {
        Heartbeat beat;
        beat.monitor_id = port_id_;
        beat.checked_at_ms = at;
        beat.state = HeartbeatState::warning;
        beat.message = QStringLiteral("late");
        beat.cert_days_left = 3;
        late.push_back(beat);
    }
    Heartbeat late_web = late.back();
    late_web.monitor_id = web_id_;
    late_web.cert_days_left = -2;
    late.push_back(late_web);

    std::vector<Heartbeat> expected = store_.heartbeats_since(port_id_, std::numeric_limits<qint64>::min());
    for (const Heartbeat& beat : late) {
        ASSERT_TRUE(store_.add_heartbeat(beat));
        if (beat.monitor_id == port_id_) {
            const auto after = std::upper_bound(expected.begin(), expected.end(), beat.checked_at_ms,
                [](qint64 at, const Heartbeat& b) { return at < b.checked_at_ms; });
            expected.insert(after, beat);
        }
    }
    const std::vector<std::string> mixed = answers(store_, ids());
    EXPECT_EQ(text_of(store_.heartbeats_since(port_id_, std::numeric_limits<qint64>::min())), text_of(expected));
    const std::vector<MonitorStatus> listed = store_.statuses(NOW_MS);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].cert_days_left, std::optional<int>(-2)); // the late raw one is newer than the packed ones

    EXPECT_EQ(store_.pack_heartbeats(NOW_MS, 1000), 4);
    expect_same(answers(store_, ids()), mixed, "late ones packed");
    EXPECT_EQ(text_of(store_.heartbeats_since(port_id_, std::numeric_limits<qint64>::min())), text_of(expected));
}

TEST_F(PackedHistoryTest, PruningCutsBlocksAndKeepsUptimeExact)
{
    while (store_.pack_heartbeats(NOW_MS, 1000) > 0) {
    }
    const std::vector<Heartbeat> all = store_.heartbeats_since(port_id_, std::numeric_limits<qint64>::min());
    const std::vector<Heartbeat> web = store_.heartbeats_since(web_id_, std::numeric_limits<qint64>::min());
    // A cutoff in the middle of a packed hour.
    const qint64 cutoff = NOW_MS - 2 * DAY_MS - 20 * 60 * 1000 - 3;
    const auto older = [cutoff](const std::vector<Heartbeat>& beats) {
        return std::count_if(beats.begin(), beats.end(), [cutoff](const Heartbeat& b) { return b.checked_at_ms < cutoff; });
    };
    EXPECT_EQ(store_.prune_heartbeats(cutoff + MonitorStore::HEARTBEAT_RETENTION_MS), older(all) + older(web));
    EXPECT_EQ(store_.prune_heartbeats(cutoff + MonitorStore::HEARTBEAT_RETENTION_MS), 0);

    const std::vector<Heartbeat> kept = store_.heartbeats_since(port_id_, std::numeric_limits<qint64>::min());
    ASSERT_FALSE(kept.empty());
    EXPECT_GE(kept.front().checked_at_ms, cutoff);
    EXPECT_EQ(kept.size(), all.size() - static_cast<std::size_t>(older(all)));
    // Uptime from the hourly counts equals counting what is left, whatever the window.
    for (const qint64 now : {NOW_MS, cutoff + 30 * DAY_MS, cutoff + DAY_MS + 1, cutoff + DAY_MS + HOUR_MS}) {
        for (const qint64 id : {port_id_, web_id_}) {
            const std::vector<Heartbeat> beats = store_.heartbeats_since(id, std::numeric_limits<qint64>::min());
            const UptimeSummary got = store_.uptime(id, now);
            const std::optional<double>* shares[] = {&got.day, &got.week, &got.month};
            const qint64 lengths[] = {DAY_MS, 7 * DAY_MS, 30 * DAY_MS};
            for (int w = 0; w < 3; ++w) {
                qint64 checks = 0;
                qint64 not_down = 0;
                for (const Heartbeat& beat : beats) {
                    if (beat.checked_at_ms > now - lengths[w] && beat.checked_at_ms <= now) {
                        ++checks;
                        not_down += beat.state != HeartbeatState::down;
                    }
                }
                const std::optional<double> expected
                    = checks ? std::optional<double>(static_cast<double>(not_down) / checks) : std::nullopt;
                EXPECT_EQ(*shares[w], expected) << "window " << w << " now " << now - NOW_MS << " monitor " << id;
            }
        }
    }
}

TEST_F(PackedHistoryTest, ADamagedBlockIsReportedOnceAndItsHourSkipped)
{
    while (store_.pack_heartbeats(NOW_MS, 1000) > 0) {
    }
    const std::vector<std::string> before = answers(store_, {web_id_});
    const qint64 damaged_hour = NOW_MS / HOUR_MS - 30;
    // One flipped bit in the middle of one block of the port monitor.
    const std::string where
        = " WHERE monitor_id = " + std::to_string(port_id_) + " AND hour = " + std::to_string(damaged_hour);
    std::string hex = inventory_.select("SELECT hex(blob) FROM heartbeat_blocks" + where).at(0);
    hex[hex.size() / 2] = hex[hex.size() / 2] == '0' ? '1' : '0';
    inventory_.exec("UPDATE heartbeat_blocks SET blob = X'" + hex + "'" + where);
    test::LogCapture log;
    const std::vector<Heartbeat> beats = store_.heartbeats_since(port_id_, std::numeric_limits<qint64>::min());
    EXPECT_TRUE(std::none_of(beats.begin(), beats.end(), [&](const Heartbeat& b) {
        return b.checked_at_ms / HOUR_MS == damaged_hour;
    }));
    EXPECT_TRUE(std::any_of(beats.begin(), beats.end(), [&](const Heartbeat& b) {
        return b.checked_at_ms / HOUR_MS == damaged_hour + 1;
    }));
    store_.heartbeats_since(port_id_, NOW_MS - 40 * HOUR_MS);
    store_.latency_percentiles(port_id_, NOW_MS - DAY_MS);
    store_.statuses(NOW_MS);
    int reports = 0;
    for (const std::string& line : log.lines())
        reports += line.find("of monitor " + std::to_string(port_id_) + " in") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(log.contains_prefix("ERROR The heartbeats of monitor " + std::to_string(port_id_) + " in the hour from "));
    // The other monitor's answers do not change.
    expect_same(answers(store_, {web_id_}), before, "beside a damaged block");
    // New heartbeats of that hour stay raw beside it rather than replace it.
    Heartbeat late;
    late.monitor_id = port_id_;
    late.checked_at_ms = damaged_hour * HOUR_MS + 1;
    late.message = QStringLiteral("late");
    ASSERT_TRUE(store_.add_heartbeat(late));
    EXPECT_EQ(store_.pack_heartbeats(NOW_MS, 1000), 0);
    EXPECT_EQ(text_of(store_.heartbeats_since(port_id_, damaged_hour * HOUR_MS)).substr(0, text_of(late).size()),
        text_of(late));
}

TEST_F(PackedHistoryTest, RemovingAMonitorRemovesItsBlocks)
{
    EXPECT_GT(store_.pack_heartbeats(NOW_MS, 1000), 0);
    EXPECT_TRUE(store_.remove_monitor(port_id_));
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeat_blocks WHERE monitor_id = " + std::to_string(port_id_)),
        std::vector<std::string>{"0"});
    EXPECT_NE(count("heartbeat_blocks"), "0");
}

// The window and the command line keep writing while the runner packs: every heartbeat ends up exactly once,
// raw or packed.
TEST_F(PackedHistoryTest, AWriterOnAnotherConnectionLosesNothingWhilePacking)
{
    std::atomic<bool> finished{false};
    std::string failure;
    std::vector<Heartbeat> written;
    std::thread writer([&] {
        try {
            MonitorStore other;
            for (int i = 0; i < 400; ++i) {
                Heartbeat beat;
                beat.monitor_id = web_id_;
                // Spread over old hours, which the packer is working on, and the current one.
                beat.checked_at_ms = NOW_MS - (i % 2 ? (i * 7919) % (3 * DAY_MS) : i);
                beat.state = HeartbeatState::up;
                beat.latency_ms = i;
                beat.message = QStringLiteral("written meanwhile");
                if (!other.add_heartbeat(beat))
                    throw std::runtime_error("heartbeat refused");
                written.push_back(beat);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        finished = true;
    });
    MonitorStore packer;
    for (int pass = 0; pass < 100'000 && !finished.load(); ++pass)
        packer.pack_heartbeats(NOW_MS, 5);
    writer.join();
    EXPECT_EQ(failure, "");
    while (packer.pack_heartbeats(NOW_MS, 1000) > 0) {
    }
    const std::vector<Heartbeat> stored = store_.heartbeats_since(web_id_, std::numeric_limits<qint64>::min());
    const std::vector<Heartbeat> seeded = history(port_id_, web_id_);
    const auto web_seeded = std::count_if(
        seeded.begin(), seeded.end(), [&](const Heartbeat& b) { return b.monitor_id == web_id_; });
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(web_seeded) + written.size());
    for (const Heartbeat& beat : written) {
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [&](const Heartbeat& b) {
            return b.checked_at_ms == beat.checked_at_ms && b.message == beat.message;
        }), 1) << beat.checked_at_ms;
    }
    EXPECT_EQ(inventory_.select("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// The heartbeats kept are those checked at or after the cutoff, and the hourly counts hold exactly them.
void expect_kept_from(MonitorStore& store, test::TempInventory& inventory, qint64 monitor_id,
    const std::vector<Heartbeat>& before, qint64 cutoff)
{
    std::vector<Heartbeat> expected;
    std::copy_if(before.begin(), before.end(), std::back_inserter(expected),
        [cutoff](const Heartbeat& beat) { return beat.checked_at_ms >= cutoff; });
    const std::vector<Heartbeat> kept = store.heartbeats_since(monitor_id, std::numeric_limits<qint64>::min());
    EXPECT_EQ(text_of(kept), text_of(expected)) << "cutoff " << cutoff - NOW_MS;
    EXPECT_EQ(inventory.select("SELECT COALESCE(SUM(checks), 0) FROM heartbeat_hours WHERE monitor_id = "
                  + std::to_string(monitor_id)),
        std::vector<std::string>{std::to_string(kept.size())});
}

TEST_F(PackedHistoryTest, RetentionDaysCutRawAndPackedHistoryAtTheSameMoment)
{
    EXPECT_EQ(store_.retention().days, HistoryRetention::DEFAULT_DAYS);
    EXPECT_FALSE(store_.retention().max_mb);
    // Heartbeats one millisecond either side of each cutoff; the hours older than two days packed, the rest raw.
    const qint64 cutoffs[] = {NOW_MS - 3 * DAY_MS, NOW_MS - DAY_MS};
    for (const qint64 cutoff : cutoffs) {
        for (const qint64 at : {cutoff - 1, cutoff}) {
            Heartbeat beat;
            beat.monitor_id = port_id_;
            beat.checked_at_ms = at;
            beat.state = HeartbeatState::up;
            beat.latency_ms = 0.25;
            beat.message = QStringLiteral("at the edge");
            ASSERT_TRUE(store_.add_heartbeat(beat));
        }
    }
    while (store_.pack_heartbeats(NOW_MS - 2 * DAY_MS, 1000) > 0) {
    }
    ASSERT_NE(count("heartbeat_blocks"), "0");
    const std::vector<Heartbeat> port = store_.heartbeats_since(port_id_, std::numeric_limits<qint64>::min());
    const std::vector<Heartbeat> web = store_.heartbeats_since(web_id_, std::numeric_limits<qint64>::min());

    const struct {
        int days;
        qint64 cutoff;
    } cases[] = {{3, cutoffs[0]}, {1, cutoffs[1]}}; // inside the packed hours, then inside the raw ones
    for (const auto& c : cases) {
        store_.set_retention({c.days, std::nullopt});
        EXPECT_EQ(store_.retention().days, c.days);
        EXPECT_GT(store_.prune_heartbeats(NOW_MS), 0);
        EXPECT_EQ(store_.prune_heartbeats(NOW_MS), 0);
        expect_kept_from(store_, inventory_, port_id_, port, c.cutoff);
        expect_kept_from(store_, inventory_, web_id_, web, c.cutoff);
    }
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeat_blocks"), std::vector<std::string>{"0"});
    EXPECT_EQ(inventory_.select("PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // Out of range: refused, the stored setting unchanged.
    for (const HistoryRetention& wrong : {HistoryRetention{0, std::nullopt}, HistoryRetention{3651, std::nullopt},
             HistoryRetention{30, 0}, HistoryRetention{30, HistoryRetention::MAX_MB + 1}})
        EXPECT_THROW(store_.set_retention(wrong), MonitorError);
    EXPECT_EQ(store_.retention().days, 1);
}

TEST(PackedHistoryCap, OverTheSizeCapTheOldestHoursGoFirstPackedThenRawButNeverTheCurrentHour)
{
    test::TempInventory inventory;
    MonitorStore store;
    const qint64 id = store.add_monitor(monitor_of(MonitorKind::port, 10));
    // About four and a half days at 10 s: some 3.5 MB of raw rows.
    std::vector<Heartbeat> beats;
    for (qint64 at = NOW_MS - 40'000LL * 10'000; at <= NOW_MS; at += 10'000) {
        Heartbeat beat;
        beat.monitor_id = id;
        beat.checked_at_ms = at;
        beat.state = HeartbeatState::up;
        beat.latency_ms = static_cast<double>(at % 977) / 100.0;
        beat.message = QStringLiteral("Port 22 open in %1 ms").arg(format_ms(*beat.latency_ms));
        beats.push_back(beat);
    }
    ASSERT_TRUE(store.add_heartbeats(beats).empty());
    // The oldest two days packed: they take little room, but they are the oldest.
    while (store.pack_heartbeats(beats.front().checked_at_ms + 2 * DAY_MS, 1000) > 0) {
    }
    ASSERT_GT(store.database_bytes(), 2LL * 1024 * 1024);
    const std::string current_hour = std::to_string(NOW_MS / HOUR_MS * HOUR_MS);
    const std::vector<std::string> in_current_hour
        = inventory.select("SELECT COUNT(*) FROM heartbeats WHERE checked_at >= " + current_hour);

    // A cap the history already fits drops nothing.
    store.set_retention({HistoryRetention::DEFAULT_DAYS, 100});
    EXPECT_EQ(store.prune_heartbeats(NOW_MS), 0);

    store.set_retention({HistoryRetention::DEFAULT_DAYS, 1});
    EXPECT_GT(store.prune_heartbeats(NOW_MS), 0);
    EXPECT_LE(store.database_bytes(), 1024 * 1024);
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM heartbeat_blocks"), std::vector<std::string>{"0"});
    const std::vector<Heartbeat> kept = store.heartbeats_since(id, std::numeric_limits<qint64>::min());
    ASSERT_FALSE(kept.empty());
    // The newest heartbeats, from the start of an hour.
    const auto first_kept = std::find_if(beats.begin(), beats.end(),
        [&](const Heartbeat& beat) { return beat.checked_at_ms == kept.front().checked_at_ms; });
    ASSERT_NE(first_kept, beats.begin());
    EXPECT_LT((first_kept - 1)->checked_at_ms / HOUR_MS, first_kept->checked_at_ms / HOUR_MS);
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(beats.end() - first_kept));
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM heartbeats WHERE checked_at >= " + current_hour), in_current_hour);
    EXPECT_EQ(inventory.select("SELECT COALESCE(SUM(checks), 0) FROM heartbeat_hours"),
        std::vector<std::string>{std::to_string(kept.size())});
}

// The clock of a runner whose monitors are all paused: nothing is checked, so only packing changes the file.
class StandingClock final : public MonitorClock {
public:
    qint64 now_ms() const override { return NOW_MS; }
};

class NoChecks final : public MonitorChecker {
public:
    CheckOutcome check(const Monitor& monitor, const std::atomic<bool>&) override
    {
        ADD_FAILURE() << "monitor " << monitor.id << " is paused and was checked";
        return {};
    }
};

TEST_F(PackedHistoryTest, TheRunnerPacksAnOldFileInStepsAndEveryAnswerStaysTheSame)
{
    for (const qint64 id : ids())
        store_.set_paused(id, true);
    const std::vector<std::string> before = answers(store_, ids());
    const std::string current_hour = std::to_string(NOW_MS / HOUR_MS * HOUR_MS);
    const auto raw_before_current_hour
        = [&] { return inventory_.select("SELECT COUNT(*) FROM heartbeats WHERE checked_at < " + current_hour).at(0); };
    ASSERT_NE(raw_before_current_hour(), "0");

    MonitorRunner runner(engine(), std::make_shared<NoChecks>(), std::make_shared<StandingClock>());
    runner.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (raw_before_current_hour() != "0" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runner.stop();

    EXPECT_EQ(raw_before_current_hour(), "0");
    // Many steps of a few monitor-hours each, not one long transaction.
    EXPECT_GT(std::stoll(count("heartbeat_blocks")), 3 * HeartbeatWriter::PACK_STEP_HOURS);
    expect_same(answers(store_, ids()), before, "packed by the runner");
    EXPECT_EQ(inventory_.select("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

} // namespace
} // namespace orvane
