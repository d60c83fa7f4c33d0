#!/usr/bin/env bash
# Installs the dependencies, builds everything (screens included) and runs the whole test
# suite; builds the Debian package and tries it on this machine (scripts/package_test.sh;
# KELVO_SKIP_PACKAGE=1 leaves that out); then builds once more without the screens, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs the core tests under them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(nproc)
# line tables only (-g1): backtraces and sanitizer reports keep their files and lines, and
# the build spends a fifth less time writing debug information nobody steps through here
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WERROR=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
      -DKELVO_BUILD_UI="${KELVO_BUILD_UI:-ON}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${KELVO_BUILD_UI:-ON}" = "ON" ] && [ "${KELVO_SKIP_PACKAGE:-0}" != "1" ]; then
    bash scripts/package_test.sh build
fi

if [ "${KELVO_SKIP_SANITIZE:-0}" != "1" ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON \
          -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
          -DKELVO_BUILD_UI=OFF -DKELVO_BUILD_BENCH=OFF
    cmake --build build-sanitize -j "$jobs"
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L core
fi
