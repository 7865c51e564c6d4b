#!/usr/bin/env bash
# Sentrova's schedule under hostile targets and a hostile disk, side by side with Prometheus + blackbox_exporter
# (Debian's packages, on loopback ports) checking the same targets at the same time with the same 1 s connect limit:
#   1. 1,000 port monitors at 10 s, every target answering; then with 30 % of them silent (their SYNs dropped):
#      lateness of the healthy checks, missed slots, how soon a silent one is down, CPU per 1,000 checks and memory
#      of both (the peer's: its missed scrapes and largest gap between two probes of a target);
#   2. Sentrova alone: 20 % web monitors on peers that drip a byte every half second; 2,000, 5,000 and 10,000
#      monitors, every target answering;
#   3. orvane-cli monitor run with 100 monitors while another program holds the inventory's write lock for
#      LOCK_S seconds (checks and metrics go on; every heartbeat is written once the lock returns), a SIGTERM under
#      the lock (the run ends within a second and logs what it could not write), and a kill -9 (the file stays sound
#      and the next run carries on).
# Everything runs in a private network namespace (only lo; a firewall drops the SYNs to port 9, the silent
# targets) and a private mount namespace whose data/ and logs/ are temporary folders: nothing reaches the network
# or the clone's own inventory. Needs root.
#   bench/sentrova_schedule.sh   (builds into build-bench unless ORVANE_BUILD_DIR names a build with the benchmarks)
#   SCHEDULE_BENCH_WINDOW=100 seconds measured per run, after SCHEDULE_BENCH_WARMUP=20; LOCK_S=60;
#   SCHEDULE_BENCH_PARTS="peer drip scale cli" (any of them)
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
window=${SCHEDULE_BENCH_WINDOW:-100}
warmup=${SCHEDULE_BENCH_WARMUP:-20}
lock_s=${LOCK_S:-60}
parts=" ${SCHEDULE_BENCH_PARTS:-peer drip scale cli} "

if [[ -z "${ORVANE_BENCH_WORK:-}" ]]; then
    if [[ ! -x "$build/bench/bench_sentrova_schedule" ]] || [[ ! -x "$build/orvane-cli" ]] \
        || ! command -v prometheus >/dev/null || ! command -v prometheus-blackbox-exporter >/dev/null \
        || ! command -v nft >/dev/null || ! command -v python3 >/dev/null; then
        prepare_bench_build prometheus prometheus-blackbox-exporter nftables iproute2 python3 sqlite3
    fi
    rerun_in_private_namespaces "the silent targets and a private inventory" "$@"
fi

work=$ORVANE_BENCH_WORK
ip link set lo up
nft add table inet silent
nft add chain inet silent input '{ type filter hook input priority 0; }'
nft add rule inet silent input tcp dport 9 'tcp flags & (syn | ack) == syn' drop
use_private_data_dirs "$work"
bench="$build/bench/bench_sentrova_schedule"
cli="$build/orvane-cli"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

# CPU seconds (user + system) and resident MB of a process.
cpu_of() { awk '{ printf "%.2f", ($14 + $15) / 100 }' "/proc/$1/stat"; }
rss_of() { awk '/VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

peer_run() { # silent-percent
    local silent=$1 targets="$work/targets-$1.txt" seconds=$((warmup + window + 5))
    rm -f "$targets" "$targets.ready"
    "$bench" --monitors 1000 --silent "$silent" --seconds "$seconds" --warmup "$warmup" --targets-file "$targets" \
        >"$work/orvane-$silent.txt" 2>&1 &
    local orvane=$!
    while [[ ! -f "$targets.ready" ]]; do sleep 0.2; done
    cat >"$work/blackbox.yml" <<'EOF'
modules:
  tcp_connect:
    prober: tcp
    timeout: 1s
EOF
    python3 - "$targets" "$work/prometheus.yml" <<'EOF'
import sys
targets = [line.strip() for line in open(sys.argv[1]) if line.strip()]
with open(sys.argv[2], "w") as out:
    out.write("global:\n  scrape_interval: 10s\n  scrape_timeout: 2s\nscrape_configs:\n")
    out.write("  - job_name: tcp\n    metrics_path: /probe\n    params:\n      module: [tcp_connect]\n")
    out.write("    static_configs:\n      - targets:\n")
    for target in targets:
        out.write(f"          - {target}\n")
    out.write("    relabel_configs:\n      - source_labels: [__address__]\n        target_label: __param_target\n")
    out.write("      - source_labels: [__param_target]\n        target_label: instance\n")
    out.write("      - target_label: __address__\n        replacement: 127.0.0.1:19115\n")
EOF
    prometheus-blackbox-exporter --config.file "$work/blackbox.yml" --web.listen-address 127.0.0.1:19115 \
        >"$work/blackbox.log" 2>&1 &
    local blackbox=$!
    rm -rf "$work/tsdb"
    prometheus --config.file "$work/prometheus.yml" --web.listen-address 127.0.0.1:19090 \
        --storage.tsdb.path "$work/tsdb" >"$work/prometheus.log" 2>&1 &
    local prom=$!
    pids=("$orvane" "$blackbox" "$prom")
    sleep "$warmup"
    local cpu0=$(($(cpu_of "$prom" | tr -d .) + $(cpu_of "$blackbox" | tr -d .)))
    local start
    start=$(date +%s)
    sleep "$window"
    local cpu1=$(($(cpu_of "$prom" | tr -d .) + $(cpu_of "$blackbox" | tr -d .)))
    local rss=$(($(rss_of "$prom") + $(rss_of "$blackbox")))
    local end
    end=$(date +%s)
    python3 - "$start" "$end" "$targets" "$cpu0" "$cpu1" "$rss" <<'EOF'
import json, sys, urllib.parse, urllib.request
start, end = int(sys.argv[1]), int(sys.argv[2])
targets = [line.strip() for line in open(sys.argv[3]) if line.strip()]
cpu = (int(sys.argv[5]) - int(sys.argv[4])) / 100
def series(name):
    query = urllib.parse.urlencode({"query": f"{name}[{end - start}s]", "time": end})
    return json.load(urllib.request.urlopen(f"http://127.0.0.1:19090/api/v1/query?{query}"))["data"]["result"]
data = series("probe_success")
# A scrape that failed (up 0) has no probe_success: the peer missed that check.
failed_scrapes = sum(1 for s in series("up") for _, value in s["values"] if value == "0")
samples, gaps, silent_ok, healthy_down = 0, [], 0, 0
for series in data:
    times = [float(t) for t, _ in series["values"]]
    samples += len(times)
    gaps += [b - a for a, b in zip(times, times[1:])]
    silent = series["metric"]["instance"].endswith(":9")
    for _, value in series["values"]:
        if silent and value == "0":
            silent_ok += 1
        if not silent and value == "0":
            healthy_down += 1
expected = len(targets) * (end - start) // 10
missed = max(0, expected - samples)
gaps.sort()
print(f"peer (Prometheus + blackbox_exporter, same targets): {samples} probes for {expected} slots, missed "
      f"{missed} ({100 * missed / expected:.1f} %); largest gap between two probes of a target "
      f"{gaps[-1] if gaps else 0:.1f} s (median {gaps[len(gaps) // 2] if gaps else 0:.1f} s); silent ones down: "
      f"{silent_ok}, healthy ones down: {healthy_down}; failed scrapes: {failed_scrapes}")
print(f"peer CPU: {cpu:.2f} s over {end - start} s = {100 * cpu / (end - start):.1f} % of one core, "
      f"{1000 * cpu / max(samples, 1):.3f} CPU-s per 1,000 checks; resident {sys.argv[6]} MB")
EOF
    kill "$prom" "$blackbox" 2>/dev/null || true
    wait "$orvane" || true
    wait "$prom" "$blackbox" 2>/dev/null || true
    pids=()
    echo "Sentrova (same targets, same time):"
    sed 's/^/  /' "$work/orvane-$silent.txt"
}

if [[ "$parts" == *" peer "* ]]; then
    echo "== 1,000 port monitors at 10 s, every target answering, side by side"
    peer_run 0
    echo "== 1,000 port monitors at 10 s, 30 % silent (SYN dropped), side by side"
    peer_run 30
fi
if [[ "$parts" == *" drip "* ]]; then
    echo "== Sentrova alone: 1,000 monitors, 20 % web monitors on dripping peers"
    "$bench" --monitors 1000 --drip 20 --seconds $((warmup + window + 12)) --warmup "$warmup" | sed 's/^/  /'
fi
if [[ "$parts" == *" scale "* ]]; then
    for count in 2000 5000 10000; do
        echo "== Sentrova alone: $count port monitors at 10 s"
        "$bench" --monitors "$count" --seconds $((warmup + window + 2)) --warmup "$warmup" | sed 's/^/  /'
    done
fi
[[ "$parts" == *" cli "* ]] || exit 0

echo "== orvane-cli monitor run: 100 monitors, another program holds the write lock for $lock_s s, SIGTERM, kill -9"
db="$root/data/orvane.db"
"$cli" monitor list >/dev/null 2>&1
python3 - "$db" <<'EOF'
import socket, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for n in range(100):
    db.execute("INSERT INTO monitors (name, kind, target, port, interval_s, retries, paused, require_valid_cert, "
               "cert_notice_days, cert_warning_days, cert_critical_days, notify) "
               "VALUES (?, 'port', ?, 7, 10, 0, 0, 0, 21, 14, 7, 0)", (f"echo-{n}", f"127.0.0.{1 + n % 100}"))
db.commit()
EOF
# Port 7 on every loopback address: accepted and closed.
python3 - <<'EOF' &
import selectors, socket
selector = selectors.DefaultSelector()
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("0.0.0.0", 7))
listener.listen(512)
while True:
    connection, _ = listener.accept()
    connection.close()
EOF
echoes=$!
pids=("$echoes")
sleep 0.5
hold_lock() { # seconds; returns once the lock is held
    rm -f "$work/held"
    python3 - "$db" "$1" "$work/held" <<'EOF' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
open(sys.argv[3], "w").close()
time.sleep(float(sys.argv[2]))
db.execute("ROLLBACK")
EOF
    holder=$!
    while [[ ! -f "$work/held" ]]; do sleep 0.05; done
}
heartbeats() { sqlite3 "$db" "SELECT COUNT(*) FROM heartbeats"; }
"$cli" monitor run --metrics 127.0.0.1:19464 >"$work/run.out" 2>"$work/run.log" &
run=$!
pids+=("$run")
sleep 25
hold_lock "$lock_s"
lock_start=$(date +%s%3N)
before=$(heartbeats)
max_lateness=0
during=$before
# Every 5 s while the lock is held: the heartbeats stored (none may be), the lateness gauge and how long the scrape
# took (the metrics go on under the lock).
while kill -0 "$holder" 2>/dev/null; do
    sleep 5
    kill -0 "$holder" 2>/dev/null || break
    during=$(heartbeats)
    read -r lateness scrape_ms < <(python3 -c "
import time, urllib.request
t = time.monotonic()
text = urllib.request.urlopen('http://127.0.0.1:19464/metrics', timeout=10).read().decode()
print(next((l.split()[1] for l in text.splitlines() if l.startswith('orvane_monitor_schedule_lateness_seconds')), 'nan'),
      round(1000 * (time.monotonic() - t)))")
    max_lateness=$(python3 -c "print(max(float('$max_lateness'), float('$lateness')))")
    max_scrape_ms=$((scrape_ms > ${max_scrape_ms:-0} ? scrape_ms : ${max_scrape_ms:-0}))
done
wait "$holder"
lock_end=$(date +%s%3N)
sleep 2
after=$(heartbeats)
held_rows=$(sqlite3 "$db" "SELECT COUNT(*) FROM heartbeats WHERE checked_at >= $lock_start AND checked_at < $lock_end")
expected_rows=$(((lock_end - lock_start) * 100 / 10000))
echo "  lock held $lock_s s: heartbeats stored before $before, while held $during, 2 s after $after;" \
    "checks made while held and written after: $held_rows (100 monitors x $lock_s s / 10 s = $expected_rows);" \
    "largest lateness served meanwhile ${max_lateness} s, slowest scrape ${max_scrape_ms:-0} ms"
hold_lock 30
sleep 3
t0=$(date +%s%3N)
kill -TERM "$run"
wait "$run" || true
t1=$(date +%s%3N)
echo "  SIGTERM under the lock: the run ended in $((t1 - t0)) ms; its log says: $(grep -rho '[0-9]* heartbeats were not written before stopping.*' "$work/run.log" "$work/logs" | tail -1 || true)"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
"$cli" monitor run >"$work/run2.out" 2>"$work/run2.log" &
run=$!
sleep 15
before_kill=$(heartbeats)
kill -9 "$run"
wait "$run" 2>/dev/null || true
after_kill=$(heartbeats)
check=$(sqlite3 "$db" "PRAGMA quick_check")
"$cli" monitor run >"$work/run3.out" 2>"$work/run3.log" &
run=$!
sleep 12
kill -TERM "$run"
wait "$run" || true
echo "  kill -9 after 15 s: quick_check says '$check'; heartbeats $before_kill just before, $after_kill after;" \
    "the next run carried on: $(($(heartbeats) - after_kill)) more heartbeats in 12 s"
kill "$echoes" 2>/dev/null || true
