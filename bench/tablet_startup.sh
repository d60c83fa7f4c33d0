#!/usr/bin/env bash
# Cold start of kelvo-tablet to a usable login screen (shown, client registered), on Qt's
# offscreen platform against a fresh kelvo-server. Each run is a new process; the program
# reports the milliseconds from its process start (KELVO_STARTUP_PROBE).
#
#   bench/tablet_startup.sh [BUILD_DIR] [RUNS]      # defaults: build, 7
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-7}"
source bench/common.sh
tablet="$build/ui/kelvo-tablet"
[ -x "$tablet" ] || { echo "no $tablet: build the target kelvo-tablet first" >&2; exit 1; }

make_work tablet-startup
start_server --demo
printf '[endpoints]\nrest = %s\nauth = %s\naccount_web = %s\n' "$base" "$base" "$base" \
    > "$work/client.conf"

ready_ms() {  # $1: home folder
    KELVO_HOME="$1" KELVO_CONFIG="$work/client.conf" KELVO_STARTUP_PROBE=1 \
        QT_QPA_PLATFORM=offscreen "$tablet" 2>/dev/null | sed -n 's/^ready_ms=//p'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

first=()
later=()
for i in $(seq "$runs"); do
    first+=("$(ready_ms "$work/home$i")")   # first start: registers the client
    later+=("$(ready_ms "$work/home$i")")   # a later start: the stored client
done
printf 'first start (registers)    median %5.0f ms   runs: %s\n' \
    "$(printf '%s\n' "${first[@]}" | median)" "$(printf '%.0f ' "${first[@]}")"
printf 'later start (stored id)    median %5.0f ms   runs: %s\n' \
    "$(printf '%s\n' "${later[@]}" | median)" "$(printf '%.0f ' "${later[@]}")"
