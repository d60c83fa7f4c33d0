#!/usr/bin/env bash
# Downloads one large file from kelvo-server on loopback with `kelvo get` (the whole client:
# sign-in state, attributes, the download object, the partial file, the MD5 check, the
# rename) and with curl POSTing to the same address into a file, taking turns, and prints the
# throughput of each in MiB/s, their ratio, and the peak resident memory of each process.
# The two checked peers are shown too, since `kelvo get` checks the content's MD5 as the
# bytes arrive: curl piped through tee and md5sum, and aria2c with the MD5 as its checksum.
# md5sum of the same file from the page cache, taking its turn in every round, is the bound the
# hash sets. Last, loop_latency downloads the file once more and reports how late the client's run loop
# served a 10 ms timer meanwhile.
#
#   bench/download_compare.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
set -euo pipefail

build=${1:-$(dirname "$0")/../build}
size_mib=${2:-1024}
rounds=${3:-3}
kelvo="$build/cli/kelvo"

source "$(dirname "$0")/common.sh"
need_client
command -v aria2c > /dev/null || { echo "aria2c is missing (apt-get install aria2)" >&2; exit 1; }
make_work download-compare
make_file "$size_mib"
expected=$(md5sum < "$work/big.bin" | cut -d' ' -f1)

start_server --add-user bench:bench-pass --import "bench:/Netdisk/big.bin=$work/big.bin"
sign_in bench bench-pass
url=$("$kelvo" stat --json /Netdisk/big.bin |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["url"])')
local_copy="$KELVO_HOME/Library/Caches/ZENT/bench/big.bin"

speeds_kelvo=() speeds_curl=() speeds_md5=() speeds_aria=() speeds_md5sum=() rss_kelvo=0 rss_curl=0
for round in $(seq 1 "$rounds"); do
    rm -f "$local_copy" "$local_copy.download" "$local_copy.fileinfo"
    read -r secs rss < <(measure "$kelvo" get /Netdisk/big.bin)
    [ "$(md5sum < "$local_copy" | cut -d' ' -f1)" = "$expected" ] || { echo "kelvo get: wrong bytes" >&2; exit 1; }
    speeds_kelvo+=("$(python3 -c "print($size_mib / $secs)")")
    rss_kelvo=$(( rss > rss_kelvo ? rss : rss_kelvo ))

    rm -f "$work/curl.bin"
    read -r secs rss < <(measure curl -sf -X POST --data "" -H "DI: kelvo-tablet" \
        -H "cname: kelvo-tablet" -o "$work/curl.bin" "$url")
    speeds_curl+=("$(python3 -c "print($size_mib / $secs)")")
    rss_curl=$(( rss > rss_curl ? rss : rss_curl ))

    rm -f "$work/curl.bin"
    read -r secs rss < <(measure bash -c "curl -sf -X POST --data '' -H 'DI: kelvo-tablet' \
        -H 'cname: kelvo-tablet' '$url' | tee '$work/curl.bin' | md5sum")
    speeds_md5+=("$(python3 -c "print($size_mib / $secs)")")

    rm -f "$work/aria.bin"
    read -r secs rss < <(measure aria2c -q --allow-overwrite=true --file-allocation=none \
        -s1 -x1 --checksum="md5=$expected" --header "DI: kelvo-tablet" \
        --header "cname: kelvo-tablet" -d "$work" -o aria.bin "$url")
    speeds_aria+=("$(python3 -c "print($size_mib / $secs)")")
    read -r secs rss < <(measure md5sum "$work/big.bin")
    speeds_md5sum+=("$(python3 -c "print($size_mib / $secs)")")
    echo "round $round: kelvo get ${speeds_kelvo[-1]%.*} MiB/s, curl ${speeds_curl[-1]%.*} MiB/s," \
         "curl | tee | md5sum ${speeds_md5[-1]%.*} MiB/s, aria2c --checksum ${speeds_aria[-1]%.*} MiB/s," \
         "md5sum ${speeds_md5sum[-1]%.*} MiB/s"
done

summary() {  # best and median of the arguments
    python3 -c "import statistics,sys; v=[float(x) for x in sys.argv[1:]]; print(f'{max(v):.1f} best, {statistics.median(v):.1f} median')" "$@"
}
best() { python3 -c "import sys; print(max(float(x) for x in sys.argv[1:]))" "$@"; }
echo "file:                 ${size_mib} MiB, ${rounds} rounds taking turns"
echo "kelvo get:            $(summary "${speeds_kelvo[@]}") MiB/s, peak RSS ${rss_kelvo} KiB"
echo "curl -o file:         $(summary "${speeds_curl[@]}") MiB/s, peak RSS ${rss_curl} KiB"
echo "curl | tee | md5sum:  $(summary "${speeds_md5[@]}") MiB/s"
echo "aria2c --checksum:    $(summary "${speeds_aria[@]}") MiB/s"
echo "md5sum (page cache):  $(summary "${speeds_md5sum[@]}") MiB/s"
echo "kelvo get / curl:     $(python3 -c "print(round($(best "${speeds_kelvo[@]}") / $(best "${speeds_curl[@]}"), 2))") (best against best)"
echo "kelvo get / curl+md5: $(python3 -c "print(round($(best "${speeds_kelvo[@]}") / $(best "${speeds_md5[@]}"), 2))") (best against best)"
echo "kelvo get / md5sum:   $(python3 -c "print(round($(best "${speeds_kelvo[@]}") / $(best "${speeds_md5sum[@]}"), 2))") (best against best)"
echo "kelvo get / aria2c:   $(python3 -c "print(round($(best "${speeds_kelvo[@]}") / $(best "${speeds_aria[@]}"), 2))") (best against best)"
if [ -x "$build/bench/loop_latency" ]; then
    echo "run loop during kelvo get: $("$build/bench/loop_latency" /Netdisk/big.bin | tail -1)"
fi
