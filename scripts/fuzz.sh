#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for SECONDS (default 60).
# Each target starts from its committed seeds (tests/fuzz/corpus/<target>/) and keeps what
# it learns in build-fuzz/corpus/<target>/; a crash is written to build-fuzz/crashes/, to be
# added to the committed corpus once fixed.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(plist_reader listing_answer info_file digest_challenge url_escape query_params
             range_header multipart_block)
fi

KELVO_BUILD_UI=OFF KELVO_FUZZ=ON bash scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVO_FUZZ=ON -DKELVO_SANITIZE=ON -DKELVO_BUILD_UI=OFF -DKELVO_BUILD_BENCH=OFF >/dev/null
flock /tmp/kelvo-build.lock cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

mkdir -p build-fuzz/crashes
status=0
for target in "${targets[@]}"; do
    corpus="build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target: $seconds s"
    if ! "build-fuzz/tests/fuzz/${target}_fuzz" "$corpus" "tests/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crashes/$target-" 2>"build-fuzz/$target.log"; then
        status=1
        echo "   crashed: see build-fuzz/$target.log and build-fuzz/crashes/"
    fi
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+ *DONE" \
        "build-fuzz/$target.log" | sed 's/^/   /' || true
done
exit $status
