#!/usr/bin/env bash
# Uploads one large file to kelvo-server on loopback with `kelvo put` (the whole client:
# authorisation, start, the MD5 of the file, every block as a multipart POST read from the
# file, the file entry) and sends the same bytes with curl as multipart POSTs of the
# server's block size to the block endpoint (one curl process, one connection; the server
# reads and parses each block, then refuses it for want of a ticket). Prints the time of
# each, their ratio and the peak resident memory of each process.
#
#   bench/upload_compare.sh [BUILD_DIR] [SIZE_MIB]
set -euo pipefail

build=${1:-$(dirname "$0")/../build}
size_mib=${2:-256}
block_bytes=$((2 * 1024 * 1024))
kelvo="$build/cli/kelvo"

source "$(dirname "$0")/common.sh"
need_client
make_work upload-compare
make_file "$size_mib"
mkdir "$work/blocks"
split -b "$block_bytes" -d -a 4 "$work/big.bin" "$work/blocks/b"

start_server --add-user bench:bench-pass --block-size "$block_bytes"
sign_in bench bench-pass

read -r kelvo_secs kelvo_rss < <(measure "$kelvo" put "$work/big.bin" /Netdisk)

: > "$work/curl.cfg"
first=1
for block in "$work"/blocks/b*; do
    [ $first = 1 ] || echo "next" >> "$work/curl.cfg"
    first=0
    printf 'url = "%sup/up_blk"\nform = "mox_filedata=@%s;type=application/octet-stream"\noutput = "/dev/null"\n' \
        "$base" "$block" >> "$work/curl.cfg"
done
read -r curl_secs curl_rss < <(measure curl -s -K "$work/curl.cfg")

python3 - "$size_mib" "$kelvo_secs" "$kelvo_rss" "$curl_secs" "$curl_rss" <<'PY'
import sys
size, ks, kr, cs, cr = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
print(f"file:        {size:.0f} MiB in 2 MiB blocks")
print(f"kelvo put:   {ks:.2f} s  {size / ks:.1f} MiB/s  peak RSS {kr / 1024:.1f} MiB")
print(f"curl blocks: {cs:.2f} s  {size / cs:.1f} MiB/s  peak RSS {cr / 1024:.1f} MiB")
print(f"kelvo put / curl throughput: {cs / ks:.2f}")
PY
