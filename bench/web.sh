#!/usr/bin/env bash
# orvane-cli web against the same work done by the command-line tools, side by side in one run, on a local HTTPS
# server: one TLS handshake for the certificate (openssl s_client), then HEAD and GET following redirects
# (curl -I -L, curl -L). Both sides trust the same throw-away CA and end on the same page; hyperfine times both
# and the medians and their ratio are printed (orvane-cli / tools; the target is at most 1.0).
# Only 127.0.0.1 is contacted.
#   bench/web.sh            (builds into build-bench unless ORVANE_BUILD_DIR names a build with orvane-cli)
set -euo pipefail
# shellcheck source=bench/common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
runs=${WEB_BENCH_RUNS:-30}

if [[ ! -x "$build/orvane-cli" ]] || ! command -v hyperfine >/dev/null || ! command -v curl >/dev/null \
    || ! command -v openssl >/dev/null || ! command -v python3 >/dev/null; then
    prepare_bench_build hyperfine curl openssl python3
fi
cli="$build/orvane-cli"
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A throw-away CA and a certificate for 127.0.0.1 issued by it.
cd "$work"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout ca.key -out ca.pem \
    -subj "/O=Orvane Bench CA/CN=Orvane Bench Root" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr \
    -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
    -out server.pem 2>/dev/null
mkdir site
{
    printf '<!doctype html><html><head><title>Bench Page</title></head><body>\n'
    for i in $(seq 200); do printf '<p>line %d of the benchmark page</p>\n' "$i"; done
    printf '</body></html>\n'
} >site/index.html

# The HTTPS server: "/" redirects once to the page, as a typical service does.
python3 - "$work" >"$work/port" <<'PY' &
import http.server, ssl, sys, os
work = sys.argv[1]
os.chdir(os.path.join(work, "site"))
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def send_head(self):
        if self.path == "/":
            self.send_response(302)
            self.send_header("Location", "/index.html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        return super().send_head()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
url="https://127.0.0.1:$(cat "$work/port")/"
echo "HTTPS server at $url"

orvane_cmd="SSL_CERT_FILE=$work/ca.pem $cli web $url"
tools_cmd="openssl s_client -connect 127.0.0.1:$(cat "$work/port") -CAfile $work/ca.pem -verify_return_error </dev/null >/dev/null 2>&1 && curl -s -I -L --cacert $work/ca.pem $url >/dev/null && curl -s -L --cacert $work/ca.pem $url >/dev/null"

# Both sides must succeed and reach the same page before they are timed.
eval "$orvane_cmd" 2>/dev/null >"$work/record.json"
python3 - "$work/record.json" <<'PY'
import json, sys
record = json.load(open(sys.argv[1]))
print("orvane-cli:", {k: record[k] for k in ("status", "http_code", "title", "redirect_count", "ssl_issuer")})
if record["status"] != "Online" or record["title"] != "Bench Page" or record["redirect_count"] != "1":
    sys.exit("FAIL: orvane-cli did not reach the page")
PY
eval "$tools_cmd" || { echo "FAIL: the tools did not reach the page" >&2; exit 1; }
echo "tools: $(curl -s -L --cacert "$work/ca.pem" "$url" | grep -o '<title>[^<]*</title>')"

hyperfine --style basic --warmup 3 --runs "$runs" --export-json "$work/times.json" \
    --command-name orvane-cli "$orvane_cmd 2>/dev/null >/dev/null" \
    --command-name "s_client + curl -I -L + curl -L" "$tools_cmd" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ours, theirs = results[0], results[1]
for r in (ours, theirs):
    print(f"{r['command']:32s} median {r['median'] * 1000:7.1f} ms  (mean {r['mean'] * 1000:.1f} ± {r['stddev'] * 1000:.1f} ms,"
          f" user {r['user'] * 1000:.1f} ms, system {r['system'] * 1000:.1f} ms)")
ratio = ours["median"] / theirs["median"]
print(f"ratio orvane-cli / tools (medians): {ratio:.2f}  (target <= 1.0: {'met' if ratio <= 1.0 else 'NOT met'})")
PY
