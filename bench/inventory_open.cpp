// What opening the inventory costs as the history grows: an inventory of about 1 GB (300 monitors checked every
// 60 s for 30 days, 13 million heartbeats), opened in fresh processes as every orvane-cli command opens it (init_db
// with its damage check, then the monitors' store), beside the whole-file PRAGMA quick_check that opening ran before.
// Target: opening under 50 ms, whatever the size.
//   bench_inventory_open [--runs N] [--monitors M] [--days D]   builds in a temporary folder, measures, removes it
//   bench_inventory_open --build BASE [--monitors M] [--days D] builds BASE/data/orvane.db and keeps it
//   bench_inventory_open --open BASE                              one open of BASE's inventory: prints its ms
//   bench_inventory_open --cli BASE COMMAND [ARGS...]             orvane-cli COMMAND with its files below BASE
// (bench/inventory_open.sh times whole commands with hyperfine on a file built by --build.)
//
// Measured on the 2-core shared development machine (Release, other builds running, file in the page cache):
// see the README's table.

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/modules/sentrova/monitor_store.h"
#include "bench/history_fill.h"
#include "bench/timing.h"
#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::elapsed_ms;
using bench::median;

constexpr double TARGET_MS = 50.0;

void use_base(const fs::path& base)
{
    orvane::logger().sinks().clear();
    orvane::paths::set_base_dir_override(base);
}

fs::path build(const fs::path& base, int monitors, int days)
{
    use_base(base);
    const fs::path db_path = orvane::paths::get_database_path();
    orvane::init_db();
    const auto started = Clock::now();
    bench::fill_history(db_path, monitors, days);
    {
        orvane::MonitorStore store; // counts the hours once, as the first open after such a fill does
    }
    SQLite::Database db(db_path.string(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::printf("built %d monitors x %d days at 60 s: %.0f MB in %.0f s\n", monitors, days,
                static_cast<double>(fs::file_size(db_path)) / 1e6, elapsed_ms(started) / 1000.0);
    return db_path;
}

// What a command does before its own work: the tables made or checked (with the damage check), the store opened.
double open_once(const fs::path& base)
{
    use_base(base);
    const auto started = Clock::now();
    orvane::init_db();
    const orvane::MonitorStore store;
    return elapsed_ms(started);
}

double whole_file_check_ms(const fs::path& db_path)
{
    const auto started = Clock::now();
    SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
    db.execAndGet("PRAGMA quick_check");
    return elapsed_ms(started);
}

int int_option(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int monitors = int_option(argc, argv, "--monitors", 300);
    const int days = int_option(argc, argv, "--days", 30);
    if (argc >= 3 && std::strcmp(argv[1], "--build") == 0) {
        build(argv[2], monitors, days);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--open") == 0) {
        std::printf("%.3f\n", open_once(argv[2]));
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--cli") == 0) {
        orvane::paths::set_base_dir_override(fs::path(argv[2]));
        std::vector<char*> cli_args{argv[0]};
        for (int i = 3; i < argc; ++i)
            cli_args.push_back(argv[i]);
        cli_args.push_back(nullptr);
        return orvane::cli::run(static_cast<int>(cli_args.size()) - 1, cli_args.data());
    }

    const int runs = int_option(argc, argv, "--runs", 9);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const fs::path base(dir.path().toStdString());
    const fs::path db_path = build(base, monitors, days);

    std::vector<double> opens;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), dir.path()});
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            std::fprintf(stderr, "an open failed: %s\n", child.readAllStandardError().constData());
            return 1;
        }
        opens.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    std::vector<double> checks;
    for (int run = 0; run < 3; ++run)
        checks.push_back(whole_file_check_ms(db_path));
    const double open_ms = median(opens);
    std::printf("open (init_db with the damage check, then the store), fresh process: median %.1f ms, max %.1f ms "
                "over %d runs\n",
                open_ms, *std::max_element(opens.begin(), opens.end()), runs);
    std::printf("(reference: the whole-file PRAGMA quick_check that opening ran before: median %.0f ms over 3 runs)\n",
                median(checks));
    std::printf("target < %.0f ms on %.0f MB: %s\n", TARGET_MS, static_cast<double>(fs::file_size(db_path)) / 1e6,
                open_ms < TARGET_MS ? "PASS" : "FAIL");
    return 0;
}
