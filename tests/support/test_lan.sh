#!/usr/bin/env bash
# A small office LAN built from network namespaces, for the sweep's tests and benchmark (needs root, iproute2 and
# nftables). Nothing of it is in the machine's own namespace: the switch is a namespace holding two bridges.
#
#   10.251.1.0/24 (local)             10.251.2.0/24 (behind the router)
#   .10 scan   the sweeping host      .1  rtr    the router's second leg
#   .1  rtr    the router             .20 rping  answers ping
#   .20 ping   answers ping           .30 rquiet ignores ICMP echo
#   .30 quiet  ignores ICMP echo      .40 rwall  drops everything
#   .40 wall   drops everything       .50 rweb   drops everything but TCP 443
#   .50 web    drops everything but TCP 443
#
# The web hosts get no listener from here: the caller starts one on port 443 where it wants a SYN-ACK.
#   test_lan.sh up TAG     builds it; every namespace is named TAG-<host> (TAG unique per run: add the process id)
#   test_lan.sh down TAG   removes every namespace named TAG-*
set -eEuo pipefail

usage() {
    echo "usage: $0 up|down TAG" >&2
    exit 2
}
[[ $# == 2 && -n "$2" ]] || usage
tag=$2

down() {
    local ns
    for ns in $(ip netns list | awk '{print $1}'); do
        [[ "$ns" == "$tag"-* ]] && ip netns delete "$ns"
    done
    return 0
}

# host NAME BRIDGE ADDRESS GATEWAY: a namespace with eth0 on the bridge.
host() {
    local name=$1 bridge=$2 address=$3 gateway=$4 ns="$tag-$1"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$tag-sw" link add "$name" type veth peer name eth0 netns "$ns"
    ip -n "$tag-sw" link set "$name" master "$bridge" up
    ip -n "$ns" addr add "$address/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" route add default via "$gateway"
}

drop_everything_but() { # NAME [PORT]: an nftables input policy of drop, with one TCP port let through
    local rule=""
    [[ -z "${2:-}" ]] || rule="tcp dport $2 accept;"
    ip netns exec "$tag-$1" nft -f - <<EOF
table inet wall {
    chain input { type filter hook input priority 0; policy drop; $rule }
}
EOF
}

ignore_ping() {
    ip netns exec "$tag-$1" sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
}

up() {
    ip netns add "$tag-sw"
    for bridge in br1 br2; do
        ip -n "$tag-sw" link add "$bridge" type bridge
        ip -n "$tag-sw" link set "$bridge" up
    done

    ip netns add "$tag-rtr"
    ip -n "$tag-rtr" link set lo up
    local leg
    for leg in 1 2; do
        ip -n "$tag-sw" link add "rtr$leg" type veth peer name "eth$leg" netns "$tag-rtr"
        ip -n "$tag-sw" link set "rtr$leg" master "br$leg" up
        ip -n "$tag-rtr" addr add "10.251.$leg.1/24" dev "eth$leg"
        ip -n "$tag-rtr" link set "eth$leg" up
    done
    ip netns exec "$tag-rtr" sysctl -q -w net.ipv4.ip_forward=1

    host scan br1 10.251.1.10 10.251.1.1
    host ping br1 10.251.1.20 10.251.1.1
    host quiet br1 10.251.1.30 10.251.1.1
    host wall br1 10.251.1.40 10.251.1.1
    host web br1 10.251.1.50 10.251.1.1
    host rping br2 10.251.2.20 10.251.2.1
    host rquiet br2 10.251.2.30 10.251.2.1
    host rwall br2 10.251.2.40 10.251.2.1
    host rweb br2 10.251.2.50 10.251.2.1

    ignore_ping quiet
    ignore_ping rquiet
    drop_everything_but wall
    drop_everything_but rwall
    drop_everything_but web 443
    drop_everything_but rweb 443
}

case $1 in
up)
    # A half-built LAN is taken down again before the failure is reported.
    trap 'status=$?; trap - ERR; down; exit $status' ERR
    up
    ;;
down) down ;;
*) usage ;;
esac
