# Shared by the whole-process comparison scripts; sourced, not run.
#
#   need_client             exits unless $build holds kelvo-server and kelvo
#   make_file SIZE_MIB      $work/big.bin of pseudo-random bytes
#   make_work NAME          a temporary folder in $work, removed with every process in $pids
#   measure CMD...          runs CMD; prints "SECONDS PEAK_RSS_KIB"
#   start_server ARGS...    kelvo-server from $build on a free loopback port; sets $base
#   sign_in USER PASSWORD   points a fresh kelvo home at $base and signs in with the CLI
#   kill_options LINES ARGS...  the kill campaigns' options into their variables; the rest in
#                           $rest

make_work() {
    work=$(mktemp -d "/tmp/kelvo-$1.XXXXXX")
    pids=()
    trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
}

measure() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
elapsed = time.monotonic() - start
print(f"{elapsed:.4f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
PY
}

start_server() {
    : > "$work/server.conf"
    "$build/server/kelvo-server" --listen 127.0.0.1:0 --data "$work/data" \
        --config "$work/server.conf" --quiet "$@" > "$work/server.log" 2>&1 &
    pids+=("$!")
    for _ in $(seq 1 600); do grep -q listening "$work/server.log" && break; sleep 0.1; done
    base=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/server.log")
}

sign_in() {
    export KELVO_HOME="$work/home" KELVO_CONFIG="$work/client.conf"
    printf '[endpoints]\nrest = %s\nauth = %s\naccount_web = %s\n' "$base" "$base" "$base" \
        > "$KELVO_CONFIG"
    echo "$2" > "$work/password"
    "$build/cli/kelvo" login "$1" --password-file "$work/password" --remember > /dev/null
}

need_client() {
    for program in "$build/server/kelvo-server" "$build/cli/kelvo"; do
        [ -x "$program" ] || { echo "no $program: build kelvo-server and kelvo first" >&2; exit 1; }
    done
}

make_file() {
    echo "making a $1 MiB file..."
    head -c "$(($1 * 1024 * 1024))" /dev/urandom > "$work/big.bin"
}

# The options of the kill campaigns: --size MIB, --kill-chance P, --seed S and (kill_resume.sh
# alone) --up N, into size_mib, kill_chance, seed and up_rounds, which keep what the script
# set before where an option is not given; -h prints the script's lines LINES ("2,24p") of
# comment. The arguments after the options are left in the array rest.
kill_options() {
    local help=$1
    shift
    while [ $# -gt 0 ]; do
        case "$1" in
            --up) up_rounds=$2; shift 2 ;;
            --size) size_mib=$2; shift 2 ;;
            --kill-chance) kill_chance=$2; shift 2 ;;
            --seed) seed=$2; shift 2 ;;
            -h|--help) sed -n "$help" "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
            *) break ;;
        esac
    done
    rest=("$@")
}
