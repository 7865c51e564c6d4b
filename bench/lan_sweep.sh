#!/usr/bin/env bash
# orvane-cli sweep against nmap -sn and arp-scan on a LAN of network namespaces (tests/support/test_lan.sh: a
# router, hosts that answer ping, hosts that ignore it, hosts that drop everything, one that lets only TCP 443
# through), for the local /24 and the /24 behind the router. Prints per subnet and tool the hosts found and the
# median wall time, and the ratio orvane-cli / nmap (target: every findable host found, ratio <= 1.0).
# Findable: 6 hosts on the local subnet (arp-scan cannot see the sweeping host itself), 4 behind the router (the
# host that drops everything cannot be found there; arp-scan sees no host behind a router at all).
# Every tool runs in the sweeping host's namespace with the same private /etc/resolv.conf, naming 127.0.0.1, where
# the loopback DNS server (bench/tools/dns_server_main.cpp) answers NXDOMAIN: the reverse lookups of orvane-cli and
# nmap stay inside the namespace, and orvane-cli asks the hosts themselves (NetBIOS, mDNS) as it would at work.
# Each timed run starts with empty neighbour tables. Needs root.
#   bench/lan_sweep.sh   (builds into build-bench unless ORVANE_BUILD_DIR names a build with the benchmarks on)
#   LAN_BENCH_RUNS=5 timed runs per tool and subnet
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
runs=${LAN_BENCH_RUNS:-5}

if [[ -z "${ORVANE_LAN_BENCH_WORK:-}" ]]; then
    if [[ ! -x "$build/orvane-cli" ]] || [[ ! -x "$build/bench/orvane_dns_server" ]]; then
        prepare_bench_build hyperfine nmap arp-scan python3 iproute2 nftables
    fi
    for tool in hyperfine nmap arp-scan python3 ip nft; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/bench.sh installs it)"; exit 0; }
    done
    if [[ $(id -u) != 0 ]]; then
        echo "skipped: building a LAN of network namespaces needs root"
        exit 0
    fi
    tag="orvbench$$"
    work=$(mktemp -d)
    listeners=()
    cleanup() {
        local pid
        for pid in "${listeners[@]}"; do kill "$pid" 2>/dev/null || true; done
        wait 2>/dev/null || true
        "$root/tests/support/test_lan.sh" down "$tag"
        rm -rf "$work"
    }
    trap cleanup EXIT
    "$root/tests/support/test_lan.sh" up "$tag"
    for host in web rweb; do
        ip netns exec "$tag-$host" python3 -c '
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 443))
s.listen(64)
while True:
    s.accept()[0].close()' &
        listeners+=($!)
    done
    echo "nameserver 127.0.0.1" >"$work/resolv.conf"
    status=0
    ORVANE_LAN_BENCH_WORK="$work" ORVANE_LAN_BENCH_TAG="$tag" ORVANE_BUILD_DIR="$build" \
        ip netns exec "$tag-scan" bash "$0" "$@" || status=$?
    exit "$status"
fi

# Inside the sweeping host's namespace, in the private mount namespace that ip netns exec made.
work=$ORVANE_LAN_BENCH_WORK
tag=$ORVANE_LAN_BENCH_TAG
mount --bind "$work/resolv.conf" /etc/resolv.conf
cli="$build/orvane-cli"
"$build/bench/orvane_dns_server" --mode nxdomain --address 127.0.0.1 --port 53 </dev/null >"$work/dns.out" 2>&1 &
dns=$!
trap 'kill $dns 2>/dev/null || true' EXIT
for _ in $(seq 500); do
    grep -q '^listening' "$work/dns.out" && break
    sleep 0.01
done
# A working directory without data/ tables.
cd "$work"
flush="ip neigh flush all; ip -n $tag-rtr neigh flush all"

declare -A truth=([local]=6 [routed]=4)
declare -A subnet=([local]=10.251.1.0/24 [routed]=10.251.2.0/24)
for where in local routed; do
    net=${subnet[$where]}
    orvane_cmd="$cli sweep $net"
    nmap_cmd="nmap -sn $net"
    arp_cmd="arp-scan -I eth0 $net"
    # Hosts found, each tool once from cold tables.
    bash -c "$flush"
    orvane_found=$($orvane_cmd 2>/dev/null | grep -c '"is_up":true' || true)
    bash -c "$flush"
    nmap_found=$($nmap_cmd 2>/dev/null | grep -c '^Host is up' || true)
    bash -c "$flush"
    arp_found=$($arp_cmd 2>/dev/null | grep -cE '^[0-9.]+\s+([0-9a-f]{2}:){5}[0-9a-f]{2}' || true)
    echo "$where $net: hosts found of ${truth[$where]}: orvane-cli $orvane_found, nmap -sn $nmap_found," \
        "arp-scan $arp_found" | tee -a "$work/found.txt"
    hyperfine --style basic --ignore-failure --runs "$runs" --prepare "$flush" --export-json "$work/$where.json" \
        --command-name orvane-cli "$orvane_cmd >/dev/null 2>&1" \
        --command-name "nmap -sn" "$nmap_cmd >/dev/null 2>&1" \
        --command-name arp-scan "$arp_cmd >/dev/null 2>&1" >/dev/null
done

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
print()
for where in ("local", "routed"):
    results = {r["command"]: r for r in json.load(open(os.path.join(work, f"{where}.json")))["results"]}
    for name in ("orvane-cli", "nmap -sn", "arp-scan"):
        r = results[name]
        print(f"{where:6s} {name:10s} median {r['median']:6.2f} s  (mean {r['mean']:.2f} ± {r['stddev'] or 0:.2f} s)")
    ratio = results["orvane-cli"]["median"] / results["nmap -sn"]["median"]
    print(f"{where:6s} ratio orvane-cli / nmap -sn (medians): {ratio:.2f}  (target <= 1.0: {'met' if ratio <= 1.0 else 'NOT met'})")
PY
