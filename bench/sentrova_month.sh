#!/usr/bin/env bash
# A month of Sentrova's history beside Prometheus's TSDB, and kill -9 while `orvane-cli monitor run` packs:
#   1. bench_sentrova_history: 100 monitors x 30 days at 60 s with latency noise and outages, packed into hourly
#      blocks as the runner packs, then VACUUM: bytes per heartbeat (file size over heartbeats) and the 30-day
#      readers. The same heartbeats (two series a monitor: up, and the latency of the checks that had one) are
#      imported with promtool into Prometheus's TSDB and compacted by a Prometheus server on loopback: bytes per
#      sample and per check. Then `orvane-cli monitor list` (every monitor's uptimes and p95 over 24 h and 30 d)
#      against PromQL's avg_over_time and quantile_over_time(0.95) over 30 d on the same data (hyperfine medians).
#   2. A file of raw history only (100 paused monitors x PACK_DAYS days) packed by `orvane-cli monitor run`, killed
#      with -9 at random moments KILLS times: after each kill PRAGMA integrity_check must say ok and the count and
#      checksum of every heartbeat (raw and packed read together) must equal the first ones; then a run to the end.
# Runs in a private mount and network namespace (data/ and logs/ are temporary folders, only lo): nothing reaches
# the network or the clone's own inventory. Needs root.
#   bench/sentrova_month.sh   (builds into build-bench unless ORVANE_BUILD_DIR names a build with the benchmarks)
#   MONTH_BENCH_PARTS="size kill"; DAYS=30; RUNS=10; KILLS=20; PACK_DAYS=7
#
# Measured on the 2-core shared development machine (RelWithDebInfo, while three engineers' builds ran), 2026-12-16:
#   1. 30 days: 6.16 bytes a heartbeat after VACUUM (26.6 MB; raw 389.7 MB); statuses + p95 24 h and 30 d of 100
#      monitors 16.2 s (the 30-day readers unpack whole blocks: not yet fast enough). The Prometheus side did not
#      finish before this was written: after 15 min the promtool import of the 8,605,244 samples had written 204 of
#      its 360 two-hour blocks, 26 MB (on course for about 46 MB, some 10.6 bytes a check before the server's own
#      compaction, which was not reached); PromQL was not timed.
#   Again on 2026-12-16 later (30 days, Release, while other builds ran), after the packed readers streamed their
#   heartbeats: 3.12 bytes a sample, 6.21 a check, against Prometheus's 4.83 and 9.61 after its import (1,770 s;
#   41.5 MB in 361 blocks): 0.65x its size. orvane-cli monitor list 765 ms; PromQL avg_over_time 30 d 315 ms,
#   quantile_over_time 0.95 30 d 1,120 ms: 0.53x the two together.
#   After the percentile reads kept one buffer, DAYS=7: monitor list 397 ms; PromQL 293 ms and 798 ms: 0.36x the two
#   together; 3.27 against 4.84 bytes a sample (0.68x).
#   2. PACK_DAYS=3 KILLS=15: integrity ok and all 432,000 heartbeats, count and checksum unchanged, after each of the
#      15 kills; one run then packed the remaining 3,883 monitor-hours in 74 s.
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
parts=" ${MONTH_BENCH_PARTS:-size kill} "
days=${DAYS:-30}
runs=${RUNS:-10}
kills=${KILLS:-20}
pack_days=${PACK_DAYS:-7}

if [[ -z "${ORVANE_BENCH_WORK:-}" ]]; then
    if [[ ! -x "$build/bench/bench_sentrova_history" ]] || [[ ! -x "$build/orvane-cli" ]] \
        || ! command -v sqlite3 >/dev/null || ! command -v hyperfine >/dev/null; then
        prepare_bench_build prometheus sqlite3 hyperfine curl
    fi
    cmake --build "$build" --target bench_sentrova_history orvane-cli >/dev/null
    rerun_in_private_namespaces "a private inventory and loopback" "$@"
fi

work=$ORVANE_BENCH_WORK
ip link set lo up
use_private_data_dirs "$work"
bench="$build/bench/bench_sentrova_history"
cli="$build/orvane-cli"
db="$root/data/orvane.db"
now_ms=$(date +%s%3N)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

median_ms() { # hyperfine JSON, command index
    python3 -c "import json,sys; print(round(1000 * json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['median'], 1))" "$1" "$2"
}

if [[ "$parts" == *" size "* ]]; then
    echo "== a month: $days days of 100 monitors at 60 s, packed, beside Prometheus's TSDB"
    "$bench" --runs 5 --days "$days" --now-ms "$now_ms" --db "$db" --openmetrics "$work/samples.om" | tee "$work/history.txt"
    heartbeats=$((100 * days * 1440))
    samples=$(sed -n 's/^openmetrics: \([0-9]*\) samples.*/\1/p' "$work/history.txt")
    ours=$(stat -c %s "$db")
    if command -v promtool >/dev/null && command -v prometheus >/dev/null; then
        t0=$(date +%s%3N)
        promtool tsdb create-blocks-from openmetrics -q "$work/samples.om" "$work/tsdb" >/dev/null
        t1=$(date +%s%3N)
        imported=$(du -sb "$work/tsdb" | cut -f1)
        rm -f "$work/samples.om"
        printf 'global:\n  scrape_interval: 1h\nscrape_configs: []\n' >"$work/prometheus.yml"
        prometheus --config.file "$work/prometheus.yml" --web.listen-address 127.0.0.1:19093 \
            --storage.tsdb.path "$work/tsdb" --storage.tsdb.retention.time 10y >"$work/prometheus.log" 2>&1 &
        pids+=($!)
        until curl -sf http://127.0.0.1:19093/-/ready >/dev/null; do sleep 0.5; done
        # The server compacts the imported two-hour blocks into larger ones: measured once their count holds still.
        blocks=-1
        for _ in $(seq 60); do
            sleep 5
            count=$(find "$work/tsdb" -maxdepth 1 -type d -name '01*' | wc -l)
            [[ "$count" == "$blocks" ]] && break
            blocks=$count
        done
        compacted=$(du -sb --exclude=wal --exclude=chunks_head "$work/tsdb" | cut -f1)
        echo "  promtool import: $(((t1 - t0) / 1000)) s, $(python3 -c "print(round($imported / 1e6, 1))") MB in two-hour blocks;" \
            "compacted into $blocks blocks: $(python3 -c "print(round($compacted / 1e6, 1))") MB"
        echo "  bytes per sample: Prometheus $(python3 -c "print(round($compacted / $samples, 2))")," \
            "Sentrova $(python3 -c "print(round($ours / $samples, 2))");" \
            "bytes per check (both series): Prometheus $(python3 -c "print(round($compacted / $heartbeats, 2))")," \
            "Sentrova $(python3 -c "print(round($ours / $heartbeats, 2))")" \
            "= $(python3 -c "print(round($ours / $compacted, 2))")x Prometheus's size"
        at=$((now_ms / 1000 + 60))
        hyperfine --runs "$runs" --warmup 1 --export-json "$work/list.json" \
            "$cli monitor list" \
            "curl -sf -g 'http://127.0.0.1:19093/api/v1/query?query=avg_over_time(orvane_up[30d])&time=$at'" \
            "curl -sf -g 'http://127.0.0.1:19093/api/v1/query?query=quantile_over_time(0.95,orvane_latency_seconds[30d])&time=$at'" \
            >/dev/null
        list_ms=$(median_ms "$work/list.json" 0)
        avg_ms=$(median_ms "$work/list.json" 1)
        quantile_ms=$(median_ms "$work/list.json" 2)
        echo "  orvane-cli monitor list (100 monitors: uptimes, p95 24 h and 30 d): median $list_ms ms;" \
            "PromQL avg_over_time 30 d $avg_ms ms, quantile_over_time 0.95 30 d $quantile_ms ms:" \
            "$(python3 -c "print(round($list_ms / $avg_ms, 2))")x and $(python3 -c "print(round($list_ms / $quantile_ms, 2))")x"
        kill "${pids[-1]}" 2>/dev/null || true
        wait "${pids[-1]}" 2>/dev/null || true
    else
        echo "  skipped the peer: prometheus and promtool are not installed"
        hyperfine --runs "$runs" --warmup 1 --export-json "$work/list.json" "$cli monitor list" >/dev/null
        echo "  orvane-cli monitor list (100 monitors: uptimes, p95 24 h and 30 d): median $(median_ms "$work/list.json" 0) ms"
    fi
    rm -f "$db" "$db-wal" "$db-shm"
fi

[[ "$parts" == *" kill "* ]] || exit 0

echo "== kill -9 while orvane-cli monitor run packs $pack_days days of 100 paused monitors, $kills times"
rm -f "$db" "$db-wal" "$db-shm"
"$bench" --days "$pack_days" --now-ms "$now_ms" --db "$db" --fill-only
sqlite3 "$db" "UPDATE monitors SET paused = 1"
expected=$("$bench" --verify --db "$db")
raw_hours() { sqlite3 "$db" "SELECT COUNT(DISTINCT monitor_id || ':' || (checked_at / 3600000)) FROM heartbeats"; }
echo "  before: $expected in $(raw_hours) raw monitor-hours"
bad=0
for k in $(seq "$kills"); do
    "$cli" monitor run >/dev/null 2>>"$work/run.log" &
    run=$!
    sleep "$(python3 -c "import random; print(round(random.uniform(0.3, 4.0), 2))")"
    kill -9 "$run"
    wait "$run" 2>/dev/null || true
    check=$(sqlite3 "$db" "PRAGMA integrity_check")
    got=$("$bench" --verify --db "$db")
    if [[ "$check" != ok || "$got" != "$expected" ]]; then
        echo "  kill $k: integrity '$check', $got (expected $expected)"
        bad=$((bad + 1))
    fi
done
echo "  after $kills kills: $bad bad; $(sqlite3 "$db" "SELECT COUNT(*) FROM heartbeat_blocks") blocks," \
    "$(raw_hours) raw monitor-hours left"
"$cli" monitor run >/dev/null 2>>"$work/run.log" &
run=$!
t0=$(date +%s)
# Done once no raw heartbeat is left before the hour the run packs up to (the one of five minutes ago).
packed_before() { echo $((($(date +%s%3N) - 300000) / 3600000 * 3600000)); }
until [[ $(sqlite3 "$db" "SELECT COUNT(*) FROM heartbeats WHERE checked_at < $(packed_before)") == 0 ]]; do
    sleep 2
    (($(date +%s) - t0 < 900)) || break
done
t1=$(date +%s)
kill -TERM "$run"
wait "$run" || true
echo "  the rest packed by one run in $((t1 - t0)) s: integrity '$(sqlite3 "$db" "PRAGMA integrity_check")'," \
    "$("$bench" --verify --db "$db") (expected $expected), $(raw_hours) raw monitor-hours left," \
    "$(sqlite3 "$db" "SELECT COUNT(*) FROM heartbeat_blocks") blocks"
[[ $bad == 0 ]]
