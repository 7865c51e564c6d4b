#!/usr/bin/env bash
# Builds with the benchmarks on (Release) and runs them: every bench_* executable, then every bench/*.sh
# comparison script. Installs the comparison tools it needs. Only loopback traffic.
#   scripts/bench.sh [name-filter]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
export ORVANE_EXTRA_PACKAGES="libbenchmark-dev hyperfine nmap fping sqlite3 time"
export ORVANE_BUILD_TYPE=Release ORVANE_CMAKE_ARGS="-DORVANE_BUILD_BENCH=ON -DORVANE_BUILD_TESTS=OFF"
"$root/scripts/setup.sh" "$build" >/dev/null
export QT_QPA_PLATFORM=offscreen ORVANE_BUILD_DIR="$build"
filter=${1:-}
for exe in "$build"/bench/bench_*; do
    [[ -x "$exe" && "$(basename "$exe")" == *"$filter"* ]] || continue
    echo "== $(basename "$exe")"
    "$exe" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
for script in "$root"/bench/*.sh; do
    [[ -f "$script" && "$(basename "$script")" == *"$filter"* ]] || continue
    echo "== $(basename "$script")"
    bash "$script"
done
