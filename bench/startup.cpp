// Start-up costs: building the main window (all seven pages, offscreen) and preparing the inventory
// (init_db on a fresh file, then one session that adds, commits and reads back a device).

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/gui/shell/main_window.h"
#include "app/modules/holdmere/models.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void quiet_logger()
{
    orvane::logger().sinks().clear();
}

void BM_BuildMainWindow(benchmark::State& state)
{
    QTemporaryDir base;
    orvane::paths::set_base_dir_override(std::filesystem::path(base.path().toStdString()));
    orvane::set_database_override(std::filesystem::path(base.path().toStdString()) / "orvane.db");
    orvane::init_db();
    for (auto _ : state) {
        orvane::MainWindow window;
        benchmark::DoNotOptimize(window.content_area);
    }
    orvane::set_database_override(std::nullopt);
}
BENCHMARK(BM_BuildMainWindow)->Unit(benchmark::kMillisecond);

void BM_InitDbAndSessionRoundTrip(benchmark::State& state)
{
    QTemporaryDir base;
    const std::filesystem::path db = std::filesystem::path(base.path().toStdString()) / "orvane.db";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(db);
        orvane::set_database_override(db);
        state.ResumeTiming();

        orvane::init_db();
        orvane::Session session = orvane::SessionLocal();
        auto device = std::make_shared<orvane::Device>();
        device->ip_address = QStringLiteral("127.0.0.1");
        session.add(device);
        session.commit();
        auto found = session.query<orvane::Device>("WHERE ip_address = ?", {QStringLiteral("127.0.0.1")});
        benchmark::DoNotOptimize(found);
        session.close();
    }
    orvane::set_database_override(std::nullopt);
}
BENCHMARK(BM_InitDbAndSessionRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quiet_logger();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
