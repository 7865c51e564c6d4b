#!/usr/bin/env bash
# orvane-cli audit beside testssl.sh, sslscan and ssh-audit on the same loopback servers: an old TLS server
# (openssl s_server at security level 0 with TLS 1.0 and 1.1, NULL, anonymous and 3DES suites, a self-signed
# 1024-bit RSA certificate signed with SHA-1), a modern one (TLS 1.3 only, P-256) and OpenSSH's sshd with weak and
# with hardened algorithm lists. It prints each peer's in-scope findings and whether orvane-cli finds them too,
# then times the TLS checks (hyperfine; medians and the ratio orvane-cli / testssl.sh, target at most 0.1) and the
# SSH checks. Only 127.0.0.1 is contacted.
#   bench/audit.sh          (builds into build-bench unless ORVANE_BUILD_DIR names a build with orvane-cli)
#
# Measured on the 2-core shared development machine (Release, 3 runs each, while other builds ran), 2026-12-16:
#   every in-scope finding of testssl.sh, sslscan and ssh-audit on the four servers is found by orvane-cli too,
#   except ssh-audit's warning on the hardened sshd's sntrup761x25519-sha512 key exchange ("experimental
#   algorithm"): OpenSSH's post-quantum hybrid default is no weakness, so it is no finding here. None of the peers
#   reports 3DES on the old server (OpenSSL 3 will not serve it even at security level 0), nor does orvane-cli.
#   TLS, old server: orvane-cli audit 1.10 s, testssl.sh -p -s -S 109.5 s, sslscan 2.23 s: 0.010x testssl.sh
#   (target <= 0.1: met), 0.49x sslscan. SSH, weak sshd: orvane-cli 1.21 s, ssh-audit 0.48 s (2.5x: its second
#   connection waits a second, so that servers that penalise quick reconnections do not block the check).
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
runs=${AUDIT_BENCH_RUNS:-3}

if [[ ! -x "$build/orvane-cli" ]] || ! command -v hyperfine >/dev/null || ! command -v testssl >/dev/null \
    || ! command -v sslscan >/dev/null || ! command -v ssh-audit >/dev/null || [[ ! -x /usr/sbin/sshd ]]; then
    prepare_bench_build hyperfine testssl.sh sslscan ssh-audit openssh-server openssl python3
fi
cli="$build/orvane-cli"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export XDG_DATA_HOME="$work/data"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_port() {
    for _ in $(seq 100); do
        python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "FAIL: nothing listens on port $1" >&2
    exit 1
}

# TLS servers.
openssl req -x509 -newkey rsa:1024 -sha1 -nodes -days 30 -keyout old.key -out old.pem -subj "/CN=old.test" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -keyout new.key -out new.pem \
    -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
old_tls=$(free_port)
openssl s_server -quiet -www -accept "127.0.0.1:$old_tls" -cert old.pem -key old.key \
    -cipher 'ALL:eNULL:aNULL:3DES:@SECLEVEL=0' -min_protocol TLSv1 -no_tls1_3 >/dev/null 2>&1 &
pids+=($!)
new_tls=$(free_port)
openssl s_server -quiet -www -accept "127.0.0.1:$new_tls" -cert new.pem -key new.key -min_protocol TLSv1.3 \
    >/dev/null 2>&1 &
pids+=($!)

# sshd, weak and hardened, each with its own host keys.
mkdir -p /run/sshd 2>/dev/null || true
start_sshd() { # variable for its port, name, then configuration lines
    local var=$1 name=$2 port
    shift 2
    port=$(free_port)
    ssh-keygen -q -t ed25519 -N '' -f "$work/$name-ed25519"
    ssh-keygen -q -t rsa -b 3072 -N '' -f "$work/$name-rsa"
    {
        echo "ListenAddress 127.0.0.1:$port"
        echo "HostKey $work/$name-ed25519"
        echo "HostKey $work/$name-rsa"
        printf '%s\n' "PidFile none" "UsePAM no" "PasswordAuthentication no" "KbdInteractiveAuthentication no"
        printf '%s\n' "$@"
    } >"$work/$name.conf"
    /usr/sbin/sshd -D -e -f "$work/$name.conf" >/dev/null 2>"$work/$name.log" &
    pids+=($!)
    printf -v "$var" '%s' "$port"
}
start_sshd weak_ssh weak "KexAlgorithms diffie-hellman-group1-sha1,diffie-hellman-group14-sha1,curve25519-sha256" \
    "HostKeyAlgorithms ssh-rsa,ssh-ed25519" "Ciphers aes128-cbc,3des-cbc,aes128-ctr" \
    "MACs hmac-sha1,hmac-md5,hmac-sha2-256-etm@openssh.com"
start_sshd hard_ssh hard "KexAlgorithms sntrup761x25519-sha512@openssh.com,curve25519-sha256" \
    "HostKeyAlgorithms ssh-ed25519,rsa-sha2-512" "Ciphers aes256-gcm@openssh.com,aes128-ctr" \
    "MACs hmac-sha2-512-etm@openssh.com"
for port in "$old_tls" "$new_tls" "$weak_ssh" "$hard_ssh"; do wait_port "$port"; done
echo "servers: old TLS $old_tls, modern TLS $new_tls, weak sshd $weak_ssh, hardened sshd $hard_ssh"

# Every side's findings, once, into files.
for name in old_tls new_tls weak_ssh hard_ssh; do
    port=${!name}
    "$cli" audit "127.0.0.1:$port" >"$work/orvane-$name.jsonl" 2>/dev/null || true
done
for name in old_tls new_tls; do
    port=${!name}
    testssl --quiet --color 0 --warnings off --jsonfile "$work/testssl-$name.json" -p -s -S "127.0.0.1:$port" \
        >/dev/null 2>&1 || true
    sslscan --no-colour --xml="$work/sslscan-$name.xml" "127.0.0.1:$port" >/dev/null 2>&1 || true
done
for name in weak_ssh hard_ssh; do
    ssh-audit -n -p "${!name}" 127.0.0.1 >"$work/ssh-audit-$name.txt" 2>/dev/null || true
done

python3 - "$work" <<'PY'
import json, os, re, sys, xml.etree.ElementTree as ET
work = sys.argv[1]

def orvane(name):
    ids = set()
    with open(os.path.join(work, f"orvane-{name}.jsonl")) as f:
        for line in f:
            if line.strip():
                ids.add(json.loads(line)["id"])
    return ids

def testssl(name):
    """In-scope findings of testssl.sh: protocols, weak suite families, key size, SHA-1, trust."""
    path = os.path.join(work, f"testssl-{name}.json")
    if not os.path.exists(path):
        return {}
    found = {}
    for item in json.load(open(path)):
        key, sev, text = item.get("id", ""), item.get("severity", ""), item.get("finding", "")
        offered = "not offered" not in text and "offered" in text
        checks = {
            "SSLv3": ("tls-ssl3", offered), "TLS1": ("tls-tls10", offered), "TLS1_1": ("tls-tls11", offered),
            "TLS1_3": ("tls-no-tls13", "not offered" in text),
            "cipherlist_NULL": ("tls-null-cipher", offered), "cipherlist_aNULL": ("tls-anon-cipher", offered),
            "cipherlist_EXPORT": ("tls-export-cipher", offered), "cipherlist_3DES_IDEA": ("tls-des-cipher", offered),
            "cipherlist_LOW": ("tls-des-cipher", offered), "RC4": ("tls-rc4-cipher", "VULNERABLE" in text),
            "cert_keySize": ("tls-weak-key", sev in ("HIGH", "CRITICAL", "MEDIUM")),
            "cert_signatureAlgorithm": ("tls-sha1-signature", "SHA1" in text.replace("-", "")),
            "cert_chain_of_trust": ("tls-self-signed", "self signed" in text or "self-signed" in text),
        }
        if key in checks and checks[key][1]:
            found.setdefault(checks[key][0], f"{key}: {text}")
    return found

def sslscan(name):
    path = os.path.join(work, f"sslscan-{name}.xml")
    if not os.path.exists(path):
        return {}
    found = {}
    root = ET.parse(path).getroot()
    for proto in root.iter("protocol"):
        if proto.get("enabled") == "1":
            rule = {"ssl": {"3": "tls-ssl3"}, "tls": {"1.0": "tls-tls10", "1.1": "tls-tls11"}}.get(
                proto.get("type"), {}).get(proto.get("version"))
            if rule:
                found.setdefault(rule, f"{proto.get('type')} {proto.get('version')} enabled")
    versions = {p.get("version") for p in root.iter("protocol") if p.get("type") == "tls" and p.get("enabled") == "1"}
    if "1.3" not in versions:
        found["tls-no-tls13"] = "TLSv1.3 disabled"
    for cipher in root.iter("cipher"):
        suite = cipher.get("cipher", "")
        for marker, rule in (("NULL-", "tls-null-cipher"), ("ADH", "tls-anon-cipher"), ("AECDH", "tls-anon-cipher"),
                             ("EXP", "tls-export-cipher"), ("RC4", "tls-rc4-cipher"), ("DES-CBC3", "tls-des-cipher")):
            if suite.startswith(marker) or (marker in ("RC4", "DES-CBC3") and marker in suite):
                found.setdefault(rule, f"accepted {suite}")
    for key in root.iter("pk"):
        if key.get("type") == "RSA" and int(key.get("bits", "0")) < 2048:
            found.setdefault("tls-weak-key", f"RSA {key.get('bits')} bits")
    for sig in root.iter("signature-algorithm"):
        if "sha1" in (sig.text or "").lower():
            found.setdefault("tls-sha1-signature", sig.text)
    for signed in root.iter("self-signed"):
        if (signed.text or "").strip() == "true":
            found.setdefault("tls-self-signed", "self-signed")
    return found

def ssh_audit(name):
    """ssh-audit's failed and warned algorithms (its JSON lists the algorithms only, so its text is read)."""
    path = os.path.join(work, f"ssh-audit-{name}.txt")
    if not os.path.exists(path):
        return {}
    found = {}
    groups = {"kex": "ssh-weak-kex", "key": "ssh-weak-hostkey", "enc": "ssh-weak-cipher", "mac": "ssh-weak-mac"}
    for line in open(path, errors="replace"):
        m = re.match(r"\((kex|key|enc|mac|cve)\) (\S+)\s+-- \[(fail|warn)\] (.*)", line.strip())
        if m:
            rule = groups.get(m.group(1), "(version-to-CVE)")
            found.setdefault(rule, f"{m.group(2)}: [{m.group(3)}] {m.group(4)}")
    return found

rows = []
for name in ("old_tls", "new_tls"):
    ours = orvane(name)
    for peer, theirs in (("testssl.sh", testssl(name)), ("sslscan", sslscan(name))):
        for rule, why in sorted(theirs.items()):
            rows.append((name, peer, rule, why, rule in ours))
    print(f"orvane-cli on {name}: {', '.join(sorted(ours)) or 'no findings'}")
for name in ("weak_ssh", "hard_ssh"):
    ours = orvane(name)
    for rule, why in sorted(ssh_audit(name).items()):
        rows.append((name, "ssh-audit", rule, why, rule in ours))
    print(f"orvane-cli on {name}: {', '.join(sorted(ours)) or 'no findings'}")
print()
print(f"{'server':9s} {'peer':10s} {'finding':22s} orvane  peer's evidence")
for server, peer, rule, why, ours in rows:
    print(f"{server:9s} {peer:10s} {rule:22s} {'yes' if ours else 'NO ':6s}  {why[:90]}")
PY

echo
tls="127.0.0.1:$old_tls"
hyperfine --style basic --runs "$runs" --export-json "$work/tls.json" \
    --command-name "orvane-cli audit" "$cli audit $tls >/dev/null 2>&1 || true" \
    --command-name "testssl.sh -p -s -S" "testssl --quiet --color 0 --warnings off -p -s -S $tls >/dev/null 2>&1" \
    --command-name "sslscan" "sslscan --no-colour $tls >/dev/null 2>&1" >/dev/null
hyperfine --style basic --runs "$runs" --export-json "$work/ssh.json" \
    --command-name "orvane-cli audit (ssh)" "$cli audit 127.0.0.1:$weak_ssh >/dev/null 2>&1 || true" \
    --command-name "ssh-audit" "ssh-audit -p $weak_ssh 127.0.0.1 >/dev/null 2>&1 || true" >/dev/null
python3 - "$work/tls.json" "$work/ssh.json" <<'PY'
import json, sys
tls = json.load(open(sys.argv[1]))["results"]
ssh = json.load(open(sys.argv[2]))["results"]
for r in tls + ssh:
    print(f"{r['command']:24s} median {r['median'] * 1000:9.1f} ms  (mean {r['mean'] * 1000:.1f} ± {r['stddev'] * 1000:.1f} ms)")
ratio = tls[0]["median"] / tls[1]["median"]
print(f"ratio orvane-cli / testssl.sh (medians): {ratio:.3f}  (target <= 0.1: {'met' if ratio <= 0.1 else 'NOT met'})")
print(f"ratio orvane-cli / sslscan (medians): {tls[0]['median'] / tls[2]['median']:.2f}")
print(f"ratio orvane-cli / ssh-audit (medians): {ssh[0]['median'] / ssh[1]['median']:.2f}")
PY
