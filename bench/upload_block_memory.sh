#!/usr/bin/env bash
# Uploads one file with `kelvo put` to kelvo-server on loopback once for each upload block
# size the server asks for, and prints the time and the peak resident memory of each run:
# a block is read from the file while it is sent, so memory stays flat whatever the size.
#
#   bench/upload_block_memory.sh [BUILD_DIR] [SIZE_MIB] [BLOCK_MIB...]
set -euo pipefail

build=${1:-$(dirname "$0")/../build}
size_mib=${2:-256}
shift $(($# < 2 ? $# : 2))
blocks=("$@")
[ ${#blocks[@]} -gt 0 ] || blocks=(2 32 128 256)
kelvo="$build/cli/kelvo"

source "$(dirname "$0")/common.sh"
need_client
make_work upload-blocks
make_file "$size_mib"

printf '%-10s %-10s %-12s %s\n' "block" "seconds" "MiB/s" "peak RSS"
for block in "${blocks[@]}"; do
    start_server --add-user bench:bench-pass --block-size $((block * 1024 * 1024))
    sign_in bench bench-pass
    read -r secs rss < <(measure "$kelvo" put "$work/big.bin" /Netdisk)
    python3 -c "import sys; b, s, r, n = sys.argv[1:]; \
print(f'{b + \" MiB\":<10} {float(s):<10.2f} {float(n) / float(s):<12.1f} {int(r) / 1024:.1f} MiB')" \
        "$block" "$secs" "$rss" "$size_mib"
    kill "${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
    rm -rf "$work/data" "$work/home"
done
