#!/usr/bin/env bash
# `kelvo put` against `kelvo get` of the same file in one run, and where a put's time goes.
# Each round uploads the file afresh (a new server, so no content is held already), reads it
# back with `kelvo get`, and times `md5sum` of the file from the page cache: a put hashes the
# whole file before its first block (the upload is started under the content's MD5) and the
# service hashes it once more before it names the content, so two MD5 passes bound a put on
# their own. The server's own CPU time is read from /proc when the put ends.
#
#   bench/put_get_compare.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
set -euo pipefail

build=${1:-$(dirname "$0")/../build}
size_mib=${2:-1024}
rounds=${3:-3}

source "$(dirname "$0")/common.sh"
need_client
make_work put-get
make_file "$size_mib"
clock_ticks=$(getconf CLK_TCK)

server_cpu() {
    # utime + stime of the newest server, in seconds
    awk -v hz="$clock_ticks" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/${pids[-1]}/stat"
}

printf '%-6s %12s %12s %12s %10s %12s %12s\n' round "put MiB/s" "get MiB/s" "put/get" \
    "md5sum s" "put s" "server CPU s"
for round in $(seq 1 "$rounds"); do
    rm -rf "$work/data" "$work/home"
    start_server --add-user bench:bench-pass
    sign_in bench bench-pass
    read -r put_secs _ < <(measure "$build/cli/kelvo" put "$work/big.bin" /Netdisk)
    cpu=$(server_cpu)
    read -r get_secs _ < <(measure "$build/cli/kelvo" get /Netdisk/big.bin)
    cmp -s "$work/big.bin" "$KELVO_HOME/Library/Caches/ZENT/bench/big.bin" ||
        { echo "round $round: the file came back changed" >&2; exit 1; }
    read -r md5_secs _ < <(measure md5sum "$work/big.bin")
    kill "${pids[-1]}"
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
    python3 - "$round" "$size_mib" "$put_secs" "$get_secs" "$md5_secs" "$cpu" <<'PY'
import sys
r, size, put, get, md5, cpu = sys.argv[1], float(sys.argv[2]), *map(float, sys.argv[3:])
print(f"{r:<6} {size / put:12.1f} {size / get:12.1f} {get / put:12.2f}x {md5:9.2f} {put:12.2f} {cpu:12.2f}")
PY
done
