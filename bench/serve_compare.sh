#!/usr/bin/env bash
# Serves one 1 GiB file to curl on loopback from kelvo-server and from nginx (temporary
# configuration, another loopback port), side by side in one run, and prints the throughput
# of each, their ratio, and kelvo-server's peak resident memory before and after.
#
#   bench/serve_compare.sh [BUILD_DIR] [SIZE_MIB]
set -euo pipefail

build=${1:-$(dirname "$0")/../build}
size_mib=${2:-1024}
server="$build/server/kelvo-server"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$server" ] || { echo "no $server: build the kelvo-server target first" >&2; exit 1; }
[ -x "$nginx" ] || { echo "nginx is missing (scripts/deps.sh installs nginx-light)" >&2; exit 1; }

source "$(dirname "$0")/common.sh"
make_work serve-compare

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
md5() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }
upper() { tr 'a-f' 'A-F'; }

echo "making a ${size_mib} MiB file..."
mkdir -p "$work/www"
chmod 755 "$work" "$work/www"  # nginx workers run as another user
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/big.bin"
chmod 644 "$work/www/big.bin"

kport=$(free_port)
: > "$work/kelvo.conf"  # the built-in defaults
"$server" --listen "127.0.0.1:$kport" --data "$work/data" --config "$work/kelvo.conf" --quiet \
    --add-user bench:bench-pass --import "bench:/Netdisk/big.bin=$work/www/big.bin" \
    > "$work/server.log" 2>&1 &
kpid=$!
pids+=("$kpid")
for _ in $(seq 1 600); do grep -q listening "$work/server.log" && break; sleep 0.1; done
base="http://127.0.0.1:$kport"

# Sign in by hand, as server/README.md shows: register, Digest sign-in, list.
secret=kelvo-local-app-secret app=1001 ts=$(date +%s)
key=$(md5 "${secret}devicebenchmox_app${app}mox_svcmox.auth.createClientmox_ts${ts}type1" | upper)
client=$(curl -s "$base/rest.php?device=bench&mox_app=$app&mox_svc=mox.auth.createClient&mox_ts=$ts&type=1&mox_key=$key" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["client"])')
key=$(md5 "${secret}client${client}mox_app${app}mox_ts${ts}" | upper)
answer=$(curl -s --digest -u bench:bench-pass "$base/auth?client=$client&mox_app=$app&mox_ts=$ts&mox_key=$key")
sid=$(printf '%s' "$answer" | python3 -c 'import json,sys; print(json.load(sys.stdin)["session"])')
ssecret=$(printf '%s' "$answer" | python3 -c 'import json,sys; print(json.load(sys.stdin)["secret"])')
fields='["url"]'
key=$(md5 "${ssecret}fields${fields}mox_sid${sid}mox_svcmox.vfs.lsdirmox_ts${ts}path/Netdisk" | upper)
url=$(curl -s -G "$base/rest.php" --data-urlencode "fields=$fields" --data-urlencode "mox_sid=$sid" \
        --data-urlencode "mox_svc=mox.vfs.lsdir" --data-urlencode "mox_ts=$ts" \
        --data-urlencode "path=/Netdisk" --data-urlencode "mox_key=$key" |
    python3 -c 'import json,sys; print([e["url"] for e in json.load(sys.stdin)["childList"] if e["name"]=="big.bin"][0])')

nport=$(free_port)
cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    server { listen 127.0.0.1:$nport; root $work/www; }
}
CONF
mkdir -p "$work/tmp"
"$nginx" -c "$work/nginx.conf" -p "$work" &
pids+=("$!")
for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$nport/" && break; sleep 0.1; done

rss() { grep "$1" "/proc/$kpid/status" | awk '{print $2}'; }
before=$(rss VmHWM)
best() {  # prints the best of three runs, in MiB/s
    local top=0
    for _ in 1 2 3; do
        local speed
        speed=$(curl -sf -o /dev/null -w '%{speed_download}' "$@")
        top=$(python3 -c "print(max($top, $speed))")
    done
    python3 -c "print(round($top / 1048576, 1))"
}
kelvo=$(best -X POST --data "" -H "DI: kelvo-tablet" -H "cname: kelvo-tablet" -H "token: $sid" "$url")
ngx=$(best "http://127.0.0.1:$nport/big.bin")
after=$(rss VmHWM)
echo "file:          ${size_mib} MiB"
echo "kelvo-server:  ${kelvo} MiB/s"
echo "nginx:         ${ngx} MiB/s"
echo "ratio:         $(python3 -c "print(round($kelvo / $ngx, 2))")"
echo "kelvo-server peak RSS: ${before} kB before, ${after} kB after the transfers"
