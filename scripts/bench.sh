#!/usr/bin/env bash
# Builds with the benchmarks on (Release) and runs them: every bench_* executable, then every bench/*.sh
# comparison script. Installs the comparison tools it needs. Only loopback traffic.
#   scripts/bench.sh [name-filter]
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/../bench/common.bash"
prepare_bench_build hyperfine nmap arp-scan fping sqlite3 time python3 curl openssl iputils-ping iproute2 nftables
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
