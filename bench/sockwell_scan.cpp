// CPU cost of the port scan worker: one PortScannerThread run over a block of loopback ports (almost all refused),
// timed as wall time, with the process's CPU time per 1,000 ports as a counter. The main thread only waits, so the
// process CPU time is the worker's.

#include "app/core/logger.h"
#include "app/modules/sockwell/scanner.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <numeric>
#include <vector>

namespace {

double process_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_PortScannerThread(benchmark::State& state)
{
    orvane::logger().sinks().clear();
    std::vector<int> ports(static_cast<std::size_t>(state.range(0)));
    std::iota(ports.begin(), ports.end(), 1);
    int open = 0;
    double cpu_ms = 0.0;
    for (auto _ : state) {
        orvane::PortScannerThread scanner(QStringLiteral("127.0.0.1"), ports);
        QObject::connect(&scanner, &orvane::PortScannerThread::port_found, &scanner,
                         [&open](const orvane::PortScanRecord&) { ++open; }, Qt::DirectConnection);
        const double before = process_cpu_ms();
        scanner.start();
        scanner.wait();
        cpu_ms += process_cpu_ms() - before;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_1000_ports"] = cpu_ms / iterations / (static_cast<double>(ports.size()) / 1000.0);
    state.counters["open_ports"] = static_cast<double>(open) / iterations;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PortScannerThread)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
