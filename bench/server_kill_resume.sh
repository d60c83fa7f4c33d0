#!/usr/bin/env bash
# Kills kelvo-server with SIGKILL at random moments of `kelvo put` and checks that, once the
# server is started again on the same data, the next put resumes and the stored content is
# byte for byte the file: read back with `kelvo get` and compared by MD5. The server no
# longer syncs each block to the disk; this is what shows that a killed server loses
# nothing it answered for.
#
# Each round puts a file of new content (its first bytes change), kills the server after a
# random delay within the time of a whole put, starts it again, and puts the file again
# until a put completes (each further put is also killed with probability P). The killed
# server's answers for the blocks it took are the bytes a resumed put may skip.
#
#   bench/server_kill_resume.sh [--size MIB] [--kill-chance P] [--seed S] KILLS [BUILD_DIR]
#
# KILLS is the number of server kills in all (50 in bench/README.md); MIB defaults to 64,
# P to 0.3. Exits 1 on a wrong MD5 or a round that does not complete within 30 puts.
set -euo pipefail

size_mib=64
kill_chance=0.3
seed=$((RANDOM * 32768 + RANDOM))
up_rounds=""
source "$(dirname "$0")/common.sh"
kill_options '2,16p' "$@"
set -- "${rest[@]}"
[ -z "$up_rounds" ] || { echo "--up is kill_resume.sh's: the server campaign has no client rounds" >&2; exit 2; }
[ $# -ge 1 ] || { echo "usage: $0 [--size MIB] [--kill-chance P] [--seed S] KILLS [BUILD_DIR]" >&2; exit 2; }
kills_wanted=$1
build=${2:-$(dirname "$0")/../build}
RANDOM=$seed
echo "seed $seed"

need_client
make_work server-kill
kelvo="$build/cli/kelvo"
make_file "$size_mib"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
: > "$work/server.conf"

server_pid=""
start() {
    "$build/server/kelvo-server" --listen "127.0.0.1:$port" --data "$work/data" \
        --config "$work/server.conf" --quiet --add-user bench:bench-pass > "$work/server.log" 2>&1 &
    server_pid=$!
    pids+=("$server_pid")
    for _ in $(seq 1 100); do
        curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
        sleep 0.05
    done
    echo "the server did not start" >&2
    exit 1
}
start
base="http://127.0.0.1:$port/"
sign_in bench bench-pass

# the time of a whole put, to draw the kill moments from
start_time=$(date +%s.%N)
"$kelvo" put "$work/big.bin" /Netdisk > /dev/null 2>&1
whole=$(python3 -c "import time; print(max(0.2, time.time() - $start_time))")
echo "a whole put of $size_mib MiB takes ${whole}s"

kills=0 round=0 puts=0
while [ "$kills" -lt "$kills_wanted" ]; do
    round=$((round + 1))
    # new content: the round's number in the first bytes
    printf '%016d' "$round" | dd of="$work/big.bin" bs=16 count=1 conv=notrunc status=none
    expected=$(md5sum < "$work/big.bin" | cut -d' ' -f1)
    cp "$work/big.bin" "$work/round-$round.bin"
    tries=0 killed=1 round_kills=0
    while :; do
        tries=$((tries + 1))
        [ "$tries" -le 30 ] || { echo "round $round: no put completed in 30 tries" >&2; exit 1; }
        "$kelvo" put "$work/round-$round.bin" /Netdisk > "$work/put.out" 2> "$work/put.err" &
        put=$!
        puts=$((puts + 1))
        kill_now=$(python3 -c "import random; random.seed($RANDOM); print(1 if random.random() < ($([ "$killed" = 1 ] && echo 1 || echo "$kill_chance")) else 0)")
        if [ "$kill_now" = 1 ] && [ "$kills" -lt "$kills_wanted" ]; then
            delay=$(python3 -c "import random; random.seed($RANDOM); print(random.uniform(0, $whole))")
            sleep "$delay"
            kill -KILL "$server_pid" 2>/dev/null || true
            wait "$server_pid" 2>/dev/null || true
            kills=$((kills + 1))
            round_kills=$((round_kills + 1))
            wait "$put" 2>/dev/null || true
            start
            killed=0
            continue
        fi
        if wait "$put"; then
            break
        fi
        # the put before was cut after the server had made the entry: its content is checked
        grep -q "同名文件" "$work/put.err" && break
        tail -1 "$work/put.err" >&2
    done
    rm -f "$work/home/Library/Caches/ZENT/bench/round-$round.bin"
    "$kelvo" get "/Netdisk/round-$round.bin" > /dev/null
    got=$(md5sum < "$work/home/Library/Caches/ZENT/bench/round-$round.bin" | cut -d' ' -f1)
    if [ "$got" != "$expected" ]; then
        echo "round $round: stored content $got, the file $expected" >&2
        exit 1
    fi
    rm -f "$work/round-$round.bin" "$work/home/Library/Caches/ZENT/bench/round-$round.bin"
    echo "round $round: byte-identical after $round_kills server kill(s); $kills kills so far"
done
echo "$kills server kills in $round rounds ($puts puts): every stored file byte-identical"
