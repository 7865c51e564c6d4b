// The monitor page over a full month: 100 monitors checked every 60 s for 30 days (4.32 million heartbeats, mostly
// up, with outages, retries and latency spikes), then what the page reads on each refresh: statuses() of every
// monitor and one monitor's latency percentiles, timed over several runs. Also times the other window reads and
// reports the file's size per monitor-month. Target: the refresh (statuses + 24 h percentiles) under 100 ms.
//   bench_sentrova_history [--runs N] [--days D]     (other arguments, such as scripts/bench.sh's, are ignored)
//   For bench/sentrova_month.sh: [--now-ms MS] (the history's end) [--db PATH] (built there and kept)
//   [--openmetrics FILE] (the packed heartbeats written out as two series a monitor, for the peer's importer)
//   [--fill-only] (the raw history, nothing else); --verify --db PATH prints the heartbeats' count and checksum.
//
// Measured on the 2-core shared development machine (RelWithDebInfo, other builds running; medians of 5 runs):
// written in 13 s, counted into hours on the first open in 9 s; 390 MB, 3.7 MB per monitor-month (90 bytes a
// heartbeat); statuses() of 100 monitors 43 ms (counting every heartbeat instead, as before the hourly counts:
// 8.0 s); percentiles of one monitor over 24 h 2.3 ms, 7 d 15 ms, 30 d 69 ms (110 ms before the latency joined the
// monitor-and-time index); heartbeats_since 24 h 3.5 ms; page refresh 45 ms.
// Then every hour packed into blocks (as the runner will, a few monitor-hours per step), the file vacuumed, and the
// same reads again, whose answers must be identical. Measured with --days 3 --runs 3 (same machine, same load):
// 1.7 ms of CPU per monitor-hour packed (60 heartbeats); 6.16 bytes per heartbeat after VACUUM, the hourly counts,
// block index and free pages included (raw: 90, 14.6x less); page refresh 25 ms packed against 52 ms raw;
// heartbeats_since 24 h 0.42 ms against 31 ms; answers identical.
// The full month through bench/sentrova_month.sh (30 days, --runs 5, 2026-12-16, while three engineers' builds ran
// on the two cores): 6.16 bytes per heartbeat after VACUUM (26.6 MB against 389.7 MB raw, 14.6x less); packing
// 3.7 ms of CPU a monitor-hour; percentiles of one monitor over 30 d 112 ms packed against 19 ms raw, and what
// `monitor list` reads (statuses + p95 over 24 h and 30 d of 100 monitors) 16.2 s packed: the 30-day readers
// unpack whole blocks (messages included) and are not yet fast enough; page refresh 173 ms packed, 159 ms raw
// (45 ms and 25 ms measured on a quiet machine); answers identical.
// After the latency readers stopped writing out each heartbeat's message (--days 30 --runs 1, quieter machine):
// 6.12 bytes per heartbeat; packing 2.55 ms a monitor-hour; one monitor's 30-day percentiles 22 ms packed against
// 6.8 ms raw; statuses + p95 24 h and 30 d of 100 monitors 346 ms; page refresh 28 ms packed, 34 ms raw.

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/core/text.h"
#include "app/modules/sentrova/monitor_store.h"
#include "bench/history_fill.h"
#include "bench/timing.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::elapsed_ms;
using bench::median;

constexpr int MONITORS = 100;
constexpr qint64 INTERVAL_MS = 60'000;
constexpr qint64 DAY_MS = 24LL * 60 * 60 * 1000;
constexpr double TARGET_MS = 100.0;

struct Timing {
    const char* what;
    std::function<void()> run;
    std::vector<double> ms;
};


// The heartbeats as OpenMetrics: per monitor, up (1 unless down) at every check and the latency in seconds at the
// checks that had one, each series in time order.
bool write_openmetrics(orvane::MonitorStore& store, const std::string& path, qint64& samples)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    const std::vector<orvane::Monitor> monitors = store.monitors();
    for (const bool latency : {false, true}) {
        std::fprintf(out, latency ? "# TYPE orvane_latency_seconds gauge\n" : "# TYPE orvane_up gauge\n");
        for (const orvane::Monitor& monitor : monitors) {
            for (const orvane::Heartbeat& beat : store.heartbeats_since(monitor.id, std::numeric_limits<qint64>::min())) {
                const double at = static_cast<double>(beat.checked_at_ms) / 1000.0;
                if (!latency)
                    std::fprintf(out, "orvane_up{monitor=\"%lld\"} %d %.3f\n", static_cast<long long>(monitor.id),
                        beat.state == orvane::HeartbeatState::down ? 0 : 1, at);
                else if (beat.latency_ms)
                    std::fprintf(out, "orvane_latency_seconds{monitor=\"%lld\"} %.6f %.3f\n",
                        static_cast<long long>(monitor.id), *beat.latency_ms / 1000.0, at);
                else
                    continue;
                ++samples;
            }
        }
    }
    std::fprintf(out, "# EOF\n");
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    int days = 30;
    qint64 NOW_MS = bench::HISTORY_NOW_MS;
    std::string db_arg;
    std::string openmetrics;
    bool fill_only = false;
    bool verify = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fill-only") == 0)
            fill_only = true;
        else if (std::strcmp(argv[i], "--verify") == 0)
            verify = true;
        else if (i + 1 >= argc)
            break;
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--days") == 0)
            days = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--now-ms") == 0)
            NOW_MS = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--db") == 0)
            db_arg = argv[++i];
        else if (std::strcmp(argv[i], "--openmetrics") == 0)
            openmetrics = argv[++i];
    }
    orvane::logger().sinks().clear();
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const fs::path db_path = db_arg.empty() ? fs::path(dir.path().toStdString()) / "orvane.db" : fs::absolute(db_arg);
    orvane::paths::set_base_dir_override(db_path.parent_path());
    orvane::set_database_override(db_path);
    if (verify) {
        orvane::MonitorStore checked;
        const auto [count, hash] = bench::heartbeat_checksum(checked);
        std::printf("heartbeats %lld checksum %016llx\n", static_cast<long long>(count), static_cast<unsigned long long>(hash));
        return 0;
    }
    if (fs::exists(db_path)) {
        std::fprintf(stderr, "%s exists already\n", db_path.string().c_str());
        return 1;
    }
    orvane::init_db();

    auto started = Clock::now();
    const std::vector<qint64> ids = bench::fill_history(db_path, MONITORS, days, NOW_MS);
    const double build_ms = elapsed_ms(started);
    if (fill_only)
        return 0;
    started = Clock::now();
    orvane::MonitorStore store; // the first open after heartbeats came without the store: anything to catch up
    const double open_ms = elapsed_ms(started);
    {
        SQLite::Database db(db_path.string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const qint64 rows = static_cast<qint64>(MONITORS) * days * (DAY_MS / INTERVAL_MS);
    const double size = static_cast<double>(fs::file_size(db_path));
    std::printf("history: %d monitors x %d days at 60 s = %lld heartbeats, written in %.1f s; first store open %.0f ms\n",
        MONITORS, days, static_cast<long long>(rows), build_ms / 1000.0, open_ms);
    std::printf("database: %.1f MB, %.0f KB per monitor-month (%.0f bytes per heartbeat)\n", size / 1e6,
        size / MONITORS / (days / 30.0) / 1024.0, size / static_cast<double>(rows));

    // The reference: the three windows counted over every heartbeat, one range read per monitor.
    SQLite::Database raw(db_path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement counted(raw,
        "SELECT COUNT(CASE WHEN checked_at > ?2 THEN 1 END), "
        "COUNT(CASE WHEN checked_at > ?2 AND state <> 'down' THEN 1 END), "
        "COUNT(CASE WHEN checked_at > ?3 THEN 1 END), "
        "COUNT(CASE WHEN checked_at > ?3 AND state <> 'down' THEN 1 END), "
        "COUNT(*), COUNT(CASE WHEN state <> 'down' THEN 1 END) "
        "FROM heartbeats WHERE monitor_id = ?1 AND checked_at > ?4 AND checked_at <= ?5");
    const auto count_every_heartbeat = [&] {
        for (qint64 id : ids) {
            counted.reset();
            counted.bind(1, static_cast<int64_t>(id));
            counted.bind(2, static_cast<int64_t>(NOW_MS - DAY_MS));
            counted.bind(3, static_cast<int64_t>(NOW_MS - 7 * DAY_MS));
            counted.bind(4, static_cast<int64_t>(NOW_MS - 30 * DAY_MS));
            counted.bind(5, static_cast<int64_t>(NOW_MS));
            counted.executeStep();
        }
        counted.reset();
    };

    const qint64 one = ids[ids.size() / 2];
    // Times the page's reads; returns what they answered, to compare raw and packed.
    const auto measure = [&](const char* title, bool with_reference) {
        std::printf("-- %s\n", title);
        std::vector<orvane::MonitorStatus> listed;
        orvane::LatencyPercentiles day;
        orvane::LatencyPercentiles month;
        std::vector<Timing> timings = {
            {"statuses(now), 100 monitors", [&] { listed = store.statuses(NOW_MS); }, {}},
            {"latency_percentiles, one monitor, 24 h", [&] { day = store.latency_percentiles(one, NOW_MS - DAY_MS); }, {}},
            {"latency_percentiles, one monitor, 7 d", [&] { store.latency_percentiles(one, NOW_MS - 7 * DAY_MS); }, {}},
            {"latency_percentiles, one monitor, 30 d",
                [&] { month = store.latency_percentiles(one, NOW_MS - 30 * DAY_MS); }, {}},
            {"heartbeats_since, one monitor, 24 h", [&] { store.heartbeats_since(one, NOW_MS - DAY_MS); }, {}},
            {"uptime, one monitor", [&] { store.uptime(one, NOW_MS); }, {}},
            {"(reference: 100 uptimes over every heartbeat)", count_every_heartbeat, {}},
        };
        if (!with_reference) {
            timings.pop_back(); // it reads the raw rows, which packing moved
            // What `monitor list` reads: every status with its p95 over 24 hours and 30 days.
            timings.push_back({"statuses + p95 24 h and 30 d, 100 monitors", [&] {
                std::vector<orvane::MonitorStatus> statuses = store.statuses(NOW_MS);
                store.add_latency_p95(statuses, NOW_MS);
            }, {}});
        }
        std::vector<double> refresh;
        for (int run = 0; run < runs; ++run) {
            for (Timing& timing : timings) {
                const auto at = Clock::now();
                timing.run();
                timing.ms.push_back(elapsed_ms(at));
            }
            refresh.push_back(timings[0].ms.back() + timings[1].ms.back());
        }
        for (const Timing& timing : timings)
            std::printf("%-42s median %7.2f ms  max %7.2f ms\n", timing.what, median(timing.ms),
                *std::max_element(timing.ms.begin(), timing.ms.end()));
        const double refresh_ms = median(refresh);
        std::printf("page refresh (statuses + 24 h percentiles): median %.2f ms over %d runs, target < %.0f ms: %s\n",
            refresh_ms, runs, TARGET_MS, refresh_ms < TARGET_MS ? "PASS" : "FAIL");
        std::string answers;
        for (const orvane::MonitorStatus& status : listed) {
            answers += std::to_string(status.monitor.id) + ' ' + std::to_string(status.uptime.day.value_or(-1)) + ' '
                + std::to_string(status.uptime.week.value_or(-1)) + ' ' + std::to_string(status.uptime.month.value_or(-1))
                + ' ' + (status.last ? status.last->message.toStdString() : "") + '\n';
        }
        for (const orvane::LatencyPercentiles& p : {day, month})
            answers += std::to_string(p.p50_ms.value_or(-1)) + ' ' + std::to_string(p.p95_ms.value_or(-1)) + ' '
                + std::to_string(p.p99_ms.value_or(-1)) + '\n';
        if (!listed.empty() && listed.front().uptime.month)
            std::printf("(first monitor: 30-day uptime %.4f; one monitor's 24 h p50 %.2f ms, p99 %.2f ms)\n",
                *listed.front().uptime.month, day.p50_ms.value_or(0), day.p99_ms.value_or(0));
        return answers;
    };
    const std::string raw_answers = measure("raw heartbeats", true);

    // Packed as the runner packs, then the file's size after VACUUM, and the same reads again.
    started = Clock::now();
    const std::clock_t cpu = std::clock();
    int hours = 0;
    while (const int packed = store.pack_heartbeats(NOW_MS, 500))
        hours += packed;
    const double pack_ms = elapsed_ms(started);
    const double pack_cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    {
        SQLite::Database db(db_path.string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db.exec("VACUUM");
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); // in WAL mode the vacuumed file is in the log until then
    }
    const double packed_size = static_cast<double>(fs::file_size(db_path));
    std::printf("packed %d monitor-hours in %.1f s (%.2f ms of CPU a monitor-hour)\n", hours, pack_ms / 1000.0,
        pack_cpu_ms / std::max(1, hours));
    std::printf("database after VACUUM: %.1f MB, %.0f KB per monitor-month, %.2f bytes per heartbeat (raw: %.0f)\n",
        packed_size / 1e6, packed_size / MONITORS / (days / 30.0) / 1024.0, packed_size / static_cast<double>(rows),
        size / static_cast<double>(rows));
    const std::string packed_answers = measure("packed blocks", false);
    std::printf("answers raw and packed: %s\n", raw_answers == packed_answers ? "identical" : "DIFFERENT");
    if (!openmetrics.empty()) {
        qint64 samples = 0;
        if (!write_openmetrics(store, openmetrics, samples)) {
            std::fprintf(stderr, "cannot write %s\n", openmetrics.c_str());
            return 1;
        }
        std::printf("openmetrics: %lld samples of %lld heartbeats written to %s\n", static_cast<long long>(samples),
            static_cast<long long>(rows), openmetrics.c_str());
    }
    orvane::set_database_override(std::nullopt);
    return 0;
}
