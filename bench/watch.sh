#!/usr/bin/env bash
# A watched network: `orvane-cli monitor run` watching the local /24 of the namespace LAN (tests/support/test_lan.sh,
# 6 live hosts) every minute. Prints its CPU share over the run (target: under 2 % of a core on average) and how
# long after a host joins the network its new-device event is stored (target: at most one interval plus 10 s).
# The host that joins is the LAN's "ping" host, whose link is down when the run starts and goes up after the first
# round. Everything runs in the sweeping host's namespace, with a private inventory and a loopback DNS server that
# answers NXDOMAIN. Needs root.
#   bench/watch.sh   (builds into build-bench unless ORVANE_BUILD_DIR names a build with the benchmarks on)
#   WATCH_BENCH_SECONDS=600 how long monitor run runs
# Measured 2026-12-16 on the 2-core development machine, 600 s: 1.41 CPU-s, 0.23 % of a core; the new-device event
# 47.8 s after the host joined.
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
seconds=${WATCH_BENCH_SECONDS:-600}

if [[ -z "${ORVANE_WATCH_BENCH_WORK:-}" ]]; then
    if [[ ! -x "$build/orvane-cli" ]] || [[ ! -x "$build/bench/orvane_dns_server" ]]; then
        prepare_bench_build iproute2 nftables
    fi
    if [[ $(id -u) != 0 ]]; then
        echo "skipped: building a LAN of network namespaces needs root"
        exit 0
    fi
    tag="orvwatch$$"
    work=$(mktemp -d)
    cleanup() {
        "$root/tests/support/test_lan.sh" down "$tag"
        rm -rf "$work"
    }
    trap cleanup EXIT
    "$root/tests/support/test_lan.sh" up "$tag"
    echo "nameserver 127.0.0.1" >"$work/resolv.conf"
    status=0
    ORVANE_WATCH_BENCH_WORK="$work" ORVANE_WATCH_BENCH_TAG="$tag" ORVANE_BUILD_DIR="$build" \
        ip netns exec "$tag-scan" bash "$0" "$@" || status=$?
    exit "$status"
fi

# Inside the sweeping host's namespace, in the private mount namespace that ip netns exec made.
work=$ORVANE_WATCH_BENCH_WORK
tag=$ORVANE_WATCH_BENCH_TAG
cli="$build/orvane-cli"
mount --bind "$work/resolv.conf" /etc/resolv.conf
use_private_data_dirs "$work"
"$build/bench/orvane_dns_server" --mode nxdomain --address 127.0.0.1 --port 53 </dev/null >"$work/dns.out" 2>&1 &
dns=$!
run=""
trap 'kill $dns ${run:+$run} 2>/dev/null || true' EXIT
for _ in $(seq 500); do
    grep -q '^listening' "$work/dns.out" && break
    sleep 0.01
done

joiner=10.251.1.20
ip -n "$tag-ping" link set eth0 down
"$cli" watch add 10.251.1.0/24 --every 1m >/dev/null 2>&1
"$cli" monitor run >"$work/run.jsonl" 2>/dev/null &
run=$!
started=$(date +%s.%N)
ticks() { awk '{print $14 + $15}' "/proc/$run/stat"; }

# After the first round, the host joins.
sleep 75
ip -n "$tag-ping" link set eth0 up
joined=$(date +%s.%N)
seen=""
while [[ -z "$seen" ]] && (($(date +%s) - ${joined%.*} < 200)); do
    if grep -q "\"kind\":\"new-device\".*\"ip\":\"$joiner\"" "$work/run.jsonl"; then
        seen=$(date +%s.%N)
    else
        sleep 0.5
    fi
done

while (($(date +%s) - ${started%.*} < seconds)); do sleep 1; done
used=$(ticks)
ended=$(date +%s.%N)
kill -TERM "$run"
wait "$run" 2>/dev/null || true
run=""

python3 - "$used" "$(getconf CLK_TCK)" "$started" "$ended" "$joined" "${seen:-}" <<'PY'
import sys
used, hz, started, ended, joined, seen = sys.argv[1:7]
wall = float(ended) - float(started)
cpu = float(used) / float(hz)
share = 100 * cpu / wall
print(f"monitor run watching a /24 every minute: {cpu:.2f} CPU-s over {wall:.0f} s = {share:.2f} % of a core "
      f"(target < 2 %: {'met' if share < 2 else 'NOT met'})")
if seen:
    delay = float(seen) - float(joined)
    print(f"new-device event {delay:.1f} s after the host joined (target <= 70 s: {'met' if delay <= 70 else 'NOT met'})")
else:
    print("new-device event: not seen within 200 s of the host joining")
PY
