#!/usr/bin/env bash
# Kills `kelvo get` and `kelvo put` with SIGKILL at random moments and checks that the next
# run resumes to the right bytes. kelvo-server runs on loopback with one large file.
#
# Download, N rounds: each round removes the local copy, its partial file and its
# information file, then runs `kelvo get` and kills it after a random delay within the time
# of the fastest whole run seen; the next run resumes from the partial file and is itself
# killed with probability P, until a run completes. The copy's MD5 must be the server's.
# Upload, N_UP rounds: the same with `kelvo put` of a file whose first bytes change every
# round (new content, so the server never holds it already); a restarted put resumes
# through the server's check of the part it holds. The stored entry's MD5 (`kelvo stat
# --json`) must be the file's.
#
# A failure is a wrong MD5; a run that ends with an error without being killed (except a
# put refused because its killed predecessor had already made the entry of this content);
# a killed run that leaves a partial file more than a block shorter than it found (it
# started over); or 100 runs without completion. The failing run's standard error is
# printed. Exits 1 on any failure.
#
#   bench/kill_resume.sh [--up N_UP] [--size MIB] [--kill-chance P] [--seed S] N [BUILD_DIR]
#
# N_UP defaults to N/4 (at least 1), MIB to 256, P to 0.5, S to a random seed (printed, so
# that the same kill delays can be asked for again). The uploads keep N_UP x MIB in the
# server's data folder under /tmp until the script ends.
set -euo pipefail

up_rounds=""
size_mib=256
kill_chance=0.5
seed=$((RANDOM * 32768 + RANDOM))
max_runs=100
block_bytes=$((2 * 1024 * 1024))  # the server's default block, also the client's chunk bound
source "$(dirname "$0")/common.sh"
kill_options '2,24p' "$@"
set -- "${rest[@]}"
[ $# -ge 1 ] || { echo "usage: $0 [--up N_UP] [--size MIB] [--kill-chance P] [--seed S] N [BUILD_DIR]" >&2; exit 2; }
rounds=$1
build=${2:-$(dirname "$0")/../build}
up_rounds=${up_rounds:-$(( rounds / 4 > 0 ? rounds / 4 : 1 ))}
kelvo="$build/cli/kelvo"
RANDOM=$seed

need_client
make_work kill-resume
mkdir "$work/runs" "$work/up" "$work/build" "$work/build/cli" "$work/build/server"
# copies, so that a rebuild during the run cannot swap or remove a program under it
cp "$build/cli/kelvo" "$work/build/cli/" && cp "$build/server/kelvo-server" "$work/build/server/"
build="$work/build"
kelvo="$build/cli/kelvo"
make_file "$size_mib"
expected=$(md5sum < "$work/big.bin" | cut -d' ' -f1)

start_server --add-user bench:bench-pass --import "bench:/Netdisk/big.bin=$work/big.bin"
sign_in bench bench-pass
local_copy="$KELVO_HOME/Library/Caches/ZENT/bench/big.bin"

# A uniform random number in [0, 1) from bash's generator, so that --seed repeats a run.
uniform() { echo "$(( RANDOM * 32768 + RANDOM ))" | awk '{ printf "%.6f", $1 / 1073741824 }'; }
# A random delay in [0, seconds).
delay_within() { awk -v u="$(uniform)" -v t="$1" 'BEGIN { printf "%.3f", u * t }'; }
chance() { awk -v u="$(uniform)" -v p="$kill_chance" 'BEGIN { exit !(u < p) }'; }
seconds_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
now() { date +%s.%N; }

failures=0
fail() {
    failures=$((failures + 1))
    echo "   FAILURE: $*"
}

# Runs "$@" and kills it with SIGKILL after `delay` seconds ("" = never). Sets run_status to
# "killed", "done" or "error CODE", and keeps its standard error in $work/runs/last.err.
run_killed_after() {
    local delay=$1
    shift
    "$@" > /dev/null 2> "$work/runs/last.err" &
    local pid=$!
    if [ -n "$delay" ]; then
        sleep "$delay"
        kill -KILL "$pid" 2>/dev/null || true
    fi
    local code=0
    wait "$pid" 2>/dev/null || code=$?  # no "Killed" line from the shell
    case $code in
        0) run_status=done ;;
        137) run_status=killed ;;
        *) run_status="error $code" ;;
    esac
}

# One round: the first run is killed after a random delay within the time of the fastest
# run seen that was not killed (SECONDS_VARIABLE names it; a run that ends before its kill
# lowers it), the runs after it with probability
# KILL_CHANCE. Sets round_kills (= the resumes the round took), round_ok, and round_from
# (the MiB each resumed run found).
# PARTIAL_SIZE is a command that prints the size of what a resumed run starts from (-1 when
# there is no partial file: none yet, or the work is complete); a killed run that leaves a
# partial file smaller than what it started with, by more than a block (what the last write
# may not have recorded), did not resume. FINISHED_BEFORE is a command that succeeds
# when a run's error only says that an earlier, killed run had finished the work already.
kill_round() {
    local seconds_variable=$1 partial_size=$2 finished_before=$3
    shift 3
    round_kills=0
    round_ok=0
    round_from=""
    local runs=0 delay before after
    while [ $runs -lt $max_runs ]; do
        runs=$((runs + 1))
        delay=""
        if [ $runs -eq 1 ] || chance; then
            delay=$(delay_within "${!seconds_variable}")
        fi
        before=$($partial_size)
        [ $runs -eq 1 ] ||
            round_from+=" $(awk -v b="$before" 'BEGIN { if (b < 0) print "none"; else printf "%.1f", b / 1048576 }')"
        local started
        started=$(now)
        run_killed_after "$delay" "$@"
        if [ $runs -eq 1 ] && [ "$run_status" = done ]; then
            printf -v "$seconds_variable" '%s' "$(seconds_of "$started" "$(now)" |
                awk -v t="${!seconds_variable}" '{ print ($1 < t ? $1 : t) }')"
        fi
        case $run_status in
            killed)
                round_kills=$((round_kills + 1))
                after=$($partial_size)
                if [ "$after" -ge 0 ] && [ "$after" -lt $((before - block_bytes)) ]; then
                    fail "run $runs ($* after $((round_kills - 1)) kills, killed after $delay s)" \
                         "started from $before bytes and left $after: it did not resume"
                fi ;;
            done) round_ok=1; return ;;
            *)
                if $finished_before; then
                    echo "   run $runs: the killed run before it had finished ($(head -n 1 "$work/runs/last.err"))"
                    round_ok=1
                    return
                fi
                fail "run $runs ($* after $round_kills kills, delay ${delay:-none}) ended with $run_status:"
                sed 's/^/      /' "$work/runs/last.err"
                return ;;
        esac
    done
    fail "no run of $* completed in $max_runs runs"
}

summary() {  # NAME ROUNDS KILLS... : min, median and max of the resumes per round
    local name=$1
    shift
    python3 - "$name" "$@" <<'PY'
import statistics, sys
name, resumes = sys.argv[1], [int(x) for x in sys.argv[2:]]
if resumes:
    print(f"{name}: {len(resumes)} rounds, {sum(resumes)} kills, resumes per round "
          f"min {min(resumes)} / median {statistics.median(resumes):g} / max {max(resumes)}")
PY
}

clear_copy() { rm -f "$local_copy" "$local_copy.download" "$local_copy.fileinfo"; }
size_of() { local n; n=$(stat -c %s "$@" 2>/dev/null | head -n 1 || true); echo "${n:--1}"; }
get_partial_size() { size_of "$local_copy.download"; }
# The server's partial file of the current upload ($want is its MD5).
put_partial_size() { size_of "$work"/data/partial/*-"$want"-*; }

echo "seed $seed, kill chance $kill_chance, ${size_mib} MiB"
clear_copy
start=$(now)
"$kelvo" get /Netdisk/big.bin > /dev/null
get_seconds=$(seconds_of "$start" "$(now)")
echo "clean kelvo get: ${get_seconds} s"

get_resumes=()
for round in $(seq 1 "$rounds"); do
    clear_copy
    kill_round get_seconds get_partial_size false "$kelvo" get /Netdisk/big.bin
    get_resumes+=("$round_kills")
    if [ $round_ok = 1 ]; then
        got=$(md5sum < "$local_copy" | cut -d' ' -f1)
        [ "$got" = "$expected" ] ||
            fail "get round $round: MD5 $got after $round_kills kills, the server's is $expected"
    fi
    echo "get round $round: $round_kills kills, resumed from [${round_from# }] MiB"
done

# New content for every upload: the round's number over the first bytes of the big file,
# under a name of the round (a hard link: no copy).
upload_file() {
    local file="$work/up/round-$1.bin"
    printf 'kill-resume seed %d round %08d\n' "$seed" "$1" |
        dd of="$work/big.bin" conv=notrunc status=none
    ln -f "$work/big.bin" "$file"
    echo "$file"
}
stored_md5() {
    local code=0
    "$kelvo" stat --json "/Netdisk/$1" > "$work/runs/stat.out" 2> "$work/runs/stat.err" || code=$?
    echo "exit status $code" >> "$work/runs/stat.err"
    python3 -c 'import json,sys; print(json.load(sys.stdin).get("md5", ""))' \
        < "$work/runs/stat.out" 2>/dev/null || true
}
# A put killed after the server made the entry and before it exited: the next put of the
# same name is refused with the name taken, by the entry of this very content.
put_finished_before() {
    grep -q "同名" "$work/runs/last.err" && [ "$(stored_md5 "round-$round.bin")" = "$want" ]
}

file=$(upload_file 0)
start=$(now)
"$kelvo" put "$file" /Netdisk > /dev/null
put_seconds=$(seconds_of "$start" "$(now)")
rm -f "$file"
"$kelvo" rm -y /Netdisk/round-0.bin > /dev/null 2>&1 || true
echo "clean kelvo put: ${put_seconds} s"

put_resumes=()
for round in $(seq 1 "$up_rounds"); do
    file=$(upload_file "$round")
    want=$(md5sum < "$file" | cut -d' ' -f1)
    kill_round put_seconds put_partial_size put_finished_before "$kelvo" put "$file" /Netdisk
    put_resumes+=("$round_kills")
    if [ $round_ok = 1 ]; then
        got=$(stored_md5 "round-$round.bin")
        if [ "$got" != "$want" ]; then
            fail "put round $round: stored MD5 '$got' after $round_kills kills, the file's is $want"
            echo "      kelvo stat --json /Netdisk/round-$round.bin:"
            cat "$work/runs/stat.out" "$work/runs/stat.err" | sed 's/^/        /'
            echo "      the last put's standard error:"
            sed 's/^/        /' "$work/runs/last.err"
            echo "      kelvo ls /Netdisk:"
            "$kelvo" ls /Netdisk 2>&1 | sed 's/^/        /'
        fi
    fi
    rm -f "$file"
    # the account's space is 10 GiB: a checked round gives its space back
    "$kelvo" rm -y "/Netdisk/round-$round.bin" > /dev/null 2>&1 || true
    echo "put round $round: $round_kills kills, resumed from [${round_from# }] MiB held"
done

echo
summary "kelvo get" "${get_resumes[@]}"
summary "kelvo put" "${put_resumes[@]}"
echo "failures: $failures (seed $seed)"
[ $failures -eq 0 ]
