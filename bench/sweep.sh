#!/usr/bin/env bash
# orvane-cli sweep over 127.0.0.0/24, side by side in one run with the floor of one ping process per address and
# 64 in flight (seq | xargs -P64 ping) and with fping; every loopback address answers. Prints the medians and
# the ratios (target: orvane-cli within 1.25x of the xargs floor). Then the total time and peak memory of a /16
# sweep with a fake ping that fails at once (no reply, so no name lookups: the sweep's own structures), beside a
# /24 with the same fake for scale.
# The run happens in a private mount namespace whose resolv.conf names 127.0.0.1 only, so the reverse lookups of
# the 254 loopback hosts never leave the machine (unshare needs root).
#   bench/sweep.sh   (builds into build-bench unless ORVANE_BUILD_DIR names a build with orvane-cli)
#   SWEEP_BENCH_RUNS=10 runs per /24 command; SWEEP16_RUNS=1 runs of the /16 (each takes minutes here)
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
runs=${SWEEP_BENCH_RUNS:-10}
runs16=${SWEEP16_RUNS:-1}

if [[ -z "${ORVANE_SWEEP_BENCH_WORK:-}" ]]; then
    if [[ ! -x "$build/orvane-cli" ]] || ! command -v fping >/dev/null || ! command -v hyperfine >/dev/null \
        || ! command -v python3 >/dev/null || [[ ! -x /usr/bin/time ]] || ! command -v ping >/dev/null; then
        prepare_bench_build hyperfine fping python3 time iputils-ping
    fi
    if ! unshare --mount true 2>/dev/null; then
        echo "skipped: needs 'unshare --mount' (root) to keep the reverse lookups of the sweep on loopback"
        exit 0
    fi
    work=$(mktemp -d)
    echo "nameserver 127.0.0.1" >"$work/resolv.conf"
    status=0
    ORVANE_SWEEP_BENCH_WORK="$work" ORVANE_BUILD_DIR="$build" unshare --mount bash "$0" "$@" || status=$?
    rm -rf "$work"
    exit "$status"
fi

work=$ORVANE_SWEEP_BENCH_WORK
mount --bind "$work/resolv.conf" /etc/resolv.conf
cli="$build/orvane-cli"
# A working directory without data/ tables.
cd "$work"

orvane_cmd="$cli sweep 127.0.0.0/24"
xargs_cmd="seq 1 254 | xargs -P64 -I{} ping -c1 -W1 127.0.0.{}"
fping_cmd="fping -a -q -g 127.0.0.0/24"

# All three see the same 254 live hosts.
orvane_live=$($orvane_cmd 2>/dev/null | grep -c '"is_up":true' || true)
xargs_live=$(bash -c "$xargs_cmd" 2>/dev/null | grep -c 'bytes from' || true)
fping_live=$($fping_cmd 2>/dev/null | wc -l)
echo "live hosts: orvane-cli $orvane_live, xargs ping $xargs_live, fping $fping_live"
if [[ "$orvane_live" != 254 ]]; then
    echo "FAIL: orvane-cli found $orvane_live live hosts, expected 254" >&2
    exit 1
fi

hyperfine --style basic --ignore-failure --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    --command-name orvane-cli "$orvane_cmd >/dev/null 2>&1" \
    --command-name xargs-ping "$xargs_cmd >/dev/null 2>&1" \
    --command-name fping "$fping_cmd >/dev/null 2>&1" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name in ("orvane-cli", "xargs-ping", "fping"):
    r = results[name]
    print(f"{name:11s} median {r['median'] * 1000:8.1f} ms  (mean {r['mean'] * 1000:.1f} ± {r['stddev'] * 1000:.1f} ms,"
          f" user {r['user'] * 1000:.1f} ms, system {r['system'] * 1000:.1f} ms)")
ours = results["orvane-cli"]["median"]
floor = results["xargs-ping"]["median"]
ratio = ours / floor
print(f"ratio orvane-cli / xargs-ping (medians): {ratio:.2f}  (target <= 1.25: {'met' if ratio <= 1.25 else 'NOT met'})")
print(f"ratio orvane-cli / fping (medians): {ours / results['fping']['median']:.2f}")
PY

# A fake ping that fails at once, and an empty ARP table.
fake="$work/fake"
mkdir -p "$fake"
ln -s "$(type -P false)" "$fake/ping"
printf '#!/bin/sh\nexit 0\n' >"$fake/arp"
chmod +x "$fake/arp"
measure() { # subnet runs -> prints "median_seconds peak_kb"
    local subnet=$1 count=$2 i
    for ((i = 0; i < count; i++)); do
        lines=$(PATH="$fake:$PATH" /usr/bin/time -o "$work/time.txt" -f "%e %M" "$cli" sweep "$subnet" 2>/dev/null | wc -l)
        [[ "$lines" == 0 ]] || { echo "FAIL: the fake ping produced $lines hosts" >&2; exit 1; }
        cat "$work/time.txt"
    done | python3 -c '
import statistics, sys
rows = [l.split() for l in sys.stdin if l.strip()]
print(statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows))'
}
read -r t24 kb24 < <(measure 127.0.0.0/24 3)
read -r t16 kb16 < <(measure 127.0.0.0/16 "$runs16")
echo "fake ping /24 (254 addresses):    median ${t24} s, peak memory ${kb24} KB"
echo "fake ping /16 (65534 addresses):  median ${t16} s over $runs16 run(s), peak memory ${kb16} KB"
python3 -c "print(f'memory growth /24 -> /16: {($kb16 - $kb24) / 1024:.1f} MB, {($kb16 - $kb24) * 1024 / (65534 - 254):.0f} bytes per address')"
