#!/usr/bin/env bash
# The host-discovery merge against the sqlite3 shell, in one run: save_scan_results of 10,000 hosts into 10,000
# devices beside sqlite3 inserting 10,000 rows in one transaction, and the inventory page's reload over 10,000
# devices. Prints the medians and the merge/sqlite3 ratio (target: at most 5.0; the reload target is 150 ms).
#   bench/holdmere_merge.sh     (builds into build-bench unless ORVANE_BUILD_DIR names a build with the benchmarks)
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
exe="$build/bench/bench_holdmere_merge"
repetitions=${HOLDMERE_BENCH_REPETITIONS:-9}

if [[ ! -x "$exe" ]] || ! command -v sqlite3 >/dev/null || ! command -v python3 >/dev/null; then
    prepare_bench_build sqlite3 python3
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! QT_QPA_PLATFORM=offscreen "$exe" --benchmark_repetitions="$repetitions" \
    --benchmark_out="$work/result.json" --benchmark_out_format=json >/dev/null 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    exit 1
fi
python3 - "$work/result.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["benchmarks"]
def median(name):
    for r in rows:
        if r.get("aggregate_name") == "median" and r["run_name"].startswith(f"BM_{name}/"):
            if r.get("error_occurred"):
                sys.exit(f"{name}: {r.get('error_message')}")
            return r["real_time"], r["cpu_time"]
    sys.exit(f"no median for {name}")
names = ("SaveScanResults", "Sqlite3ShellInsert", "LoadDevices")
(merge, merge_cpu), (shell, _), (reload, reload_cpu) = map(median, names)
print(f"save_scan_results, 10,000 hosts into 10,000 devices: median {merge:.1f} ms (CPU {merge_cpu:.1f} ms)")
print(f"sqlite3 shell, 10,000 inserts in one transaction:     median {shell:.1f} ms")
print(f"ratio merge / sqlite3: {merge / shell:.2f} (target <= 5.0)")
print(f"inventory page reload over 10,000 devices: median {reload:.1f} ms (CPU {reload_cpu:.1f} ms; target < 150)")
PY
