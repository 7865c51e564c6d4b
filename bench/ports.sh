#!/usr/bin/env bash
# orvane-cli ports against nmap's TCP connect scan, side by side in one run, over 10,000 loopback ports with a
# handful of listeners among them. Checks that both find the same open ports, then times both with hyperfine
# and prints the medians and the ratio (orvane-cli / nmap; the target is at most 1.0).
# Only 127.0.0.1 is scanned.
#   bench/ports.sh            (builds into build-bench unless ORVANE_BUILD_DIR names a build with orvane-cli)
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
runs=${PORTS_BENCH_RUNS:-20}

if [[ ! -x "$build/orvane-cli" ]] || ! command -v nmap >/dev/null || ! command -v hyperfine >/dev/null \
    || ! command -v python3 >/dev/null; then
    prepare_bench_build hyperfine nmap python3
fi
cli="$build/orvane-cli"
work=$(mktemp -d)
listener_pid=
cleanup() {
    [[ -n "$listener_pid" ]] && kill "$listener_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A handful of listeners on 127.0.0.1 (ports that are taken already are skipped; they count as open for both).
python3 - "$work/listening" <<'PY' &
import socket, sys, time
held = []
for port in (1999, 2222, 3333, 4444, 5555, 6666, 7777, 8888, 9999):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        s.listen(128)
        held.append(s)
    except OSError:
        s.close()
with open(sys.argv[1], "w") as f:
    f.write(" ".join(str(s.getsockname()[1]) for s in held))
while True:
    time.sleep(3600)
PY
listener_pid=$!
for _ in $(seq 100); do [[ -s "$work/listening" ]] && break; sleep 0.05; done
echo "listeners on 127.0.0.1: $(cat "$work/listening")"

orvane_cmd="$cli ports 127.0.0.1 --ports 1-10000"
nmap_cmd="nmap -sT -n -p1-10000 127.0.0.1"

# The same open ports from both.
$orvane_cmd 2>/dev/null | python3 -c 'import json,sys; print(" ".join(str(json.loads(l)["port"]) for l in sys.stdin))' \
    >"$work/orvane_open"
$nmap_cmd | awk -F/ '/^[0-9]+\/tcp +open/ {printf "%s ", $1}' | sed 's/ $//' >"$work/nmap_open"
echo "orvane-cli open: $(cat "$work/orvane_open")"
echo "nmap open:       $(cat "$work/nmap_open")"
if [[ "$(tr ' ' '\n' <"$work/orvane_open" | sort -n)" != "$(tr ' ' '\n' <"$work/nmap_open" | sort -n)" ]]; then
    echo "FAIL: the open-port sets differ" >&2
    exit 1
fi

hyperfine --style basic --warmup 3 --runs "$runs" --export-json "$work/times.json" \
    --command-name orvane-cli "$orvane_cmd 2>/dev/null" --command-name nmap "$nmap_cmd" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["orvane-cli"], results["nmap"]
for name, r in (("orvane-cli", ours), ("nmap", theirs)):
    print(f"{name:11s} median {r['median'] * 1000:8.1f} ms  (mean {r['mean'] * 1000:.1f} ± {r['stddev'] * 1000:.1f} ms,"
          f" user {r['user'] * 1000:.1f} ms, system {r['system'] * 1000:.1f} ms)")
ratio = ours["median"] / theirs["median"]
print(f"ratio orvane-cli / nmap (medians): {ratio:.2f}  (target <= 1.0: {'met' if ratio <= 1.0 else 'NOT met'})")
PY
