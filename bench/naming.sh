#!/usr/bin/env bash
# How the naming of a sweep copes with its DNS server: orvane-cli sweep over 127.0.0.0/24 (every loopback address
# answers ping, so 254 live hosts) against the loopback DNS server (bench/tools/dns_server_main.cpp) on
# 127.0.0.1:53, one mode after another in one run. Prints per mode the median time, the hosts named and the
# queries the server saw per sweep, then the targets:
#   answer / nxdomain (medians) <= 1.3;  never: whole sweep <= 5 s;
#   drop_first: all 254 named, <= 5 s;   rate:40 (40 answers a second): all 254 named, <= 12 s.
# Each sweep gets a fresh server (drop_first forgets nothing otherwise). A sweep still running after
# NAMING_BENCH_CAP seconds is stopped; its mode is then reported as over target without further runs.
# Everything runs in a private network namespace holding only lo (or, where that is refused, a private mount
# namespace), with /etc/resolv.conf bind-mounted to "nameserver 127.0.0.1": no query can reach the machine's
# resolver. 127.0.0.1 itself is named "localhost" by /etc/hosts. Needs root for unshare and port 53.
#   bench/naming.sh   (builds into build-bench unless ORVANE_BUILD_DIR names a build with the benchmarks on)
#   NAMING_BENCH_RUNS=5 timed runs per mode; NAMING_BENCH_CAP=60 seconds
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
runs=${NAMING_BENCH_RUNS:-5}
cap=${NAMING_BENCH_CAP:-60}
modes=(answer nxdomain never drop_first rate:40)

if [[ -z "${ORVANE_NAMING_BENCH_WORK:-}" ]]; then
    if [[ ! -x "$build/orvane-cli" ]] || [[ ! -x "$build/bench/orvane_dns_server" ]] || ! command -v hyperfine >/dev/null \
        || ! command -v python3 >/dev/null || ! command -v ping >/dev/null || ! command -v ip >/dev/null \
        || ! command -v ss >/dev/null; then
        prepare_bench_build hyperfine python3 iputils-ping iproute2
    fi
    if unshare --mount --net true 2>/dev/null; then
        namespace=(--mount --net)
    elif unshare --mount true 2>/dev/null && ! ss -lun | grep -q '127\.0\.0\.1:53\b'; then
        namespace=(--mount)
    else
        echo "skipped: needs 'unshare --net' (root), or 'unshare --mount' and a free 127.0.0.1:53, to keep the"
        echo "reverse lookups of the sweep on a loopback DNS server"
        exit 0
    fi
    work=$(mktemp -d)
    echo "nameserver 127.0.0.1" >"$work/resolv.conf"
    status=0
    ORVANE_NAMING_BENCH_WORK="$work" ORVANE_NAMING_BENCH_NET=$([[ ${namespace[*]} == *--net* ]] && echo 1 || echo 0) \
        ORVANE_BUILD_DIR="$build" unshare "${namespace[@]}" bash "$0" "$@" || status=$?
    rm -rf "$work"
    exit "$status"
fi

work=$ORVANE_NAMING_BENCH_WORK
mount --bind "$work/resolv.conf" /etc/resolv.conf
if [[ "${ORVANE_NAMING_BENCH_NET:-0}" == 1 ]]; then
    ip link set lo up
    echo "namespace: private network (only lo) and private /etc/resolv.conf"
else
    echo "namespace: private /etc/resolv.conf only (no network namespace here)"
fi
if [[ "$(grep -v '^\s*#' /etc/resolv.conf | sed '/^\s*$/d')" != "nameserver 127.0.0.1" ]]; then
    echo "FAIL: /etc/resolv.conf does not name 127.0.0.1 only" >&2
    exit 1
fi
cli="$build/orvane-cli"
server="$build/bench/orvane_dns_server"
# A working directory without data/ tables.
cd "$work"

# Stops the server of the previous sweep (keeping its counts in server.log) and starts a fresh one; the
# hyperfine preparation step before every timed sweep.
cat >"$work/restart.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
if [[ -s "$work/server.pid" ]]; then
    pid=\$(cat "$work/server.pid")
    kill "\$pid" 2>/dev/null || true
    while [[ -e /proc/\$pid ]] && ! grep -q '^State:\s*Z' /proc/\$pid/status 2>/dev/null; do sleep 0.01; done
    cat "$work/server.out" >>"$work/server.log"
    : >"$work/server.pid"
fi
[[ "\${1:-}" != stop ]] || exit 0
"$server" --mode "\$1" --address 127.0.0.1 --port 53 </dev/null >"$work/server.out" 2>&1 &
echo \$! >"$work/server.pid"
for _ in \$(seq 500); do
    grep -q '^listening' "$work/server.out" && exit 0
    kill -0 \$! 2>/dev/null || break
    sleep 0.01
done
echo "the DNS server did not start:" >&2
cat "$work/server.out" >&2
exit 1
EOF
# One sweep; appends "mode exit_code live named named_by_server" to runs.txt.
cat >"$work/sweep_once.sh" <<EOF
#!/usr/bin/env bash
rc=0
timeout $cap "$cli" sweep 127.0.0.0/24 >"$work/last.json" 2>/dev/null || rc=\$?
live=\$(grep -c '"is_up":true' "$work/last.json")
named=\$(grep -v '"hostname":"Unknown"' "$work/last.json" | grep -c '"is_up":true')
by_server=\$(grep -c '"hostname":"host-127-0-0-[0-9]*\.lan"' "$work/last.json")
echo "\$1 \$rc \$live \$named \$by_server" >>"$work/runs.txt"
exit \$rc
EOF
trap 'bash "$work/restart.sh" stop' EXIT
: >"$work/runs.txt"
: >"$work/server.log"
: >"$work/capped.txt"

for mode in "${modes[@]}"; do
    # The first sweep of a mode is not timed by hyperfine; one past the cap ends the mode there.
    bash "$work/restart.sh" "$mode"
    started=$(date +%s%N)
    rc=0
    bash "$work/sweep_once.sh" "$mode" || rc=$?
    if ((rc == 124)); then
        echo "$mode" >>"$work/capped.txt"
        echo "$mode: the first sweep was still running after ${cap} s and was stopped"
        continue
    fi
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    printf '%s: first sweep %d.%03d s\n' "$mode" $((elapsed_ms / 1000)) $((elapsed_ms % 1000))
    hyperfine --style basic --ignore-failure --runs "$runs" --export-json "$work/times-${mode/:/_}.json" \
        --prepare "bash $work/restart.sh $mode" \
        --command-name "$mode" "bash $work/sweep_once.sh $mode" >/dev/null
done
bash "$work/restart.sh" stop

python3 - "$work" "$cap" "${modes[@]}" <<'PY'
import json, os, re, statistics, sys
work, cap, modes = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
capped = set(open(os.path.join(work, "capped.txt")).read().split())
runs = {}
for line in open(os.path.join(work, "runs.txt")):
    mode, rc, live, named, by_server = line.split()
    runs.setdefault(mode, []).append((int(rc), int(live), int(named), int(by_server)))
queries = {}
mode = None
for line in open(os.path.join(work, "server.log")):
    if m := re.match(r"listening on \S+ mode (\S+)", line):
        mode = m.group(1)
    elif m := re.match(r"queries (\d+) replies (\d+)", line):
        queries.setdefault(mode, []).append((int(m.group(1)), int(m.group(2))))

median = {}
print()
print(f"{'mode':11s} {'median':>9s}  {'mean ± sd':>17s}  {'named (min-max)':>15s}  {'by server':>9s}  {'queries/sweep':>13s}")
for mode in modes:
    rows = runs.get(mode, [])
    named = f"{min(r[2] for r in rows)}-{max(r[2] for r in rows)}" if rows else "-"
    by_server = f"{min(r[3] for r in rows)}" if rows else "-"
    q = queries.get(mode, [])
    per_sweep = f"{statistics.mean(x[0] for x in q):.0f} ({statistics.mean(x[1] for x in q):.0f} ans)" if q else "-"
    if mode in capped:
        print(f"{mode:11s} {'> ' + str(int(cap)) + ' s':>9s}  {'(stopped)':>17s}  {named:>15s}  {by_server:>9s}  {per_sweep:>13s}")
        continue
    r = json.load(open(os.path.join(work, f"times-{mode.replace(':', '_')}.json")))["results"][0]
    median[mode] = r["median"]
    print(f"{mode:11s} {r['median']:8.2f}s  {r['mean']:8.2f} ± {r['stddev'] or 0:5.2f} s  {named:>15s}  {by_server:>9s}  {per_sweep:>13s}")
    failed = [x[0] for x in rows if x[0] != 0]
    short = [x[1] for x in rows if x[1] != 254]
    if failed or short:
        print(f"  warning: {len(failed)} sweep(s) failed (exit {sorted(set(failed))}), {len(short)} saw fewer than 254 live hosts")
if capped:
    print(f"(stopped modes: orvane-cli prints its hosts only when the sweep ends, so none were counted; their queries"
          f" are those of {cap:.0f} s)")
print()

def verdict(ok):
    return "met" if ok else "NOT met"

def all_named(mode):
    return bool(runs.get(mode)) and all(x[2] == 254 for x in runs[mode])

if "answer" in median and "nxdomain" in median:
    ratio = median["answer"] / median["nxdomain"]
    print(f"answer / nxdomain (medians): {ratio:.2f}  (target <= 1.3: {verdict(ratio <= 1.3)})")
else:
    print("answer / nxdomain (medians): not measured (a mode was stopped)  (target <= 1.3: NOT met)")
for mode, limit, need_names in (("never", 5, False), ("drop_first", 5, True), ("rate:40", 12, True)):
    if mode not in median:
        print(f"{mode}: stopped after {cap:.0f} s  (target <= {limit} s{', all 254 named' if need_names else ''}: NOT met)")
        continue
    ok = median[mode] <= limit and (not need_names or all_named(mode))
    names = f", named {min(x[2] for x in runs[mode])} of 254 at worst" if need_names else ""
    print(f"{mode}: median {median[mode]:.2f} s{names}  (target <= {limit} s{', all 254 named' if need_names else ''}: {verdict(ok)})")
PY
