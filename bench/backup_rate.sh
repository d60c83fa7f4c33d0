#!/usr/bin/env bash
# The photo backup's pace: `kelvo backup DIR` of PHOTOS files of 4 MiB of random bytes with
# picture names, against a fresh kelvo-server each round (a service that holds the bytes
# already would skip their blocks). Prints photos and MiB per second and the server's CPU time.
#
#   bench/backup_rate.sh [BUILD_DIR] [PHOTOS] [ROUNDS]
set -euo pipefail

build=${1:-$(dirname "$0")/../build}
photos=${2:-200}
rounds=${3:-2}

source "$(dirname "$0")/common.sh"
need_client
make_work backup-rate
mkdir "$work/album"
echo "making $photos photos of 4 MiB..."
for i in $(seq -w 1 "$photos"); do
    head -c $((4 * 1024 * 1024)) /dev/urandom > "$work/album/IMG_$i.jpg"
done
clock_ticks=$(getconf CLK_TCK)

for round in $(seq 1 "$rounds"); do
    rm -rf "$work/data" "$work/home"
    start_server --add-user bench:bench-pass
    sign_in bench bench-pass
    read -r secs _ < <(measure "$build/cli/kelvo" backup "$work/album")
    cpu=$(awk -v hz="$clock_ticks" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/${pids[-1]}/stat")
    kill "${pids[-1]}"
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
    python3 -c "import sys; p, s = int(sys.argv[1]), float(sys.argv[2]); print(f'round {sys.argv[3]}: {p} photos in {s:.2f} s, {p / s:.1f} photos/s, {p * 4 / s:.1f} MiB/s, server CPU {sys.argv[4]} s')" \
        "$photos" "$secs" "$round" "$cpu"
done
