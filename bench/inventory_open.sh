#!/usr/bin/env bash
# Whole commands over an inventory of about 1 GB (300 monitors every 60 s for 30 days): orvane-cli monitor list and
# inventory export, timed with hyperfine beside sqlite3's PRAGMA quick_check of the same file, which every command
# ran at open before the damage check became bounded. Prints the medians. Only local files; no network.
#   bench/inventory_open.sh   (builds into build-bench unless ORVANE_BUILD_DIR names a build with the benchmarks)
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
runs=${OPEN_BENCH_RUNS:-10}

tool="$build/bench/bench_inventory_open"
if [[ ! -x "$tool" ]] || ! command -v hyperfine >/dev/null || ! command -v sqlite3 >/dev/null \
    || ! command -v python3 >/dev/null; then
    prepare_bench_build hyperfine sqlite3 python3
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" --build "$work"
db="$work/data/orvane.db"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    --command-name "monitor list" "$tool --cli $work monitor list >/dev/null 2>&1" \
    --command-name "inventory export" "$tool --cli $work inventory export --format json >/dev/null 2>&1" \
    --command-name "quick_check" "sqlite3 $db 'PRAGMA quick_check' >/dev/null" >/dev/null
python3 - "$work/times.json" "$db" <<'PY'
import json, os, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
print(f"inventory: {os.path.getsize(sys.argv[2]) / 1e6:.0f} MB")
for name in ("monitor list", "inventory export", "quick_check"):
    r = results[name]
    label = name if name != "quick_check" else "whole-file quick_check (what opening cost before)"
    print(f"{label:50s} median {r['median'] * 1000:8.1f} ms  (user {r['user'] * 1000:.1f} ms, "
          f"system {r['system'] * 1000:.1f} ms)")
PY
