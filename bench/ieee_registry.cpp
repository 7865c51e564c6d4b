// Reading and indexing the installed IEEE registry (Debian's ieee-data: oui.csv, mam.csv, oui36.csv), as the
// first vendor lookup of a process does: time per load, and the heap the loaded registry holds (mallinfo2).
// The budget is 150 ms and 15 MB.

#include "app/modules/echolark/ieee_registry.h"

#include "app/core/logger.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <optional>

namespace {

std::size_t heap_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_LoadIeeeRegistry(benchmark::State& state)
{
    const QString folder = orvane::ieee_registry_dir();
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("oui.csv")))) {
        state.SkipWithError("no IEEE registry installed (apt-get install ieee-data)");
        return;
    }
    std::size_t held = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        const std::size_t before = heap_in_use();
        std::optional<orvane::IeeeRegistry> registry(std::in_place, folder);
        state.PauseTiming();
        held = heap_in_use() - before;
        entries = registry->size();
        registry.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadIeeeRegistry)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    orvane::logger().sinks().clear();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
