#!/usr/bin/env bash
# Installs the dependencies, builds everything (screens included) and runs the whole test
# suite; then builds once more without the screens, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the core tests under them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WERROR=ON \
      -DKELVO_BUILD_UI="${KELVO_BUILD_UI:-ON}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${KELVO_SKIP_SANITIZE:-0}" != "1" ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON \
          -DKELVO_BUILD_UI=OFF -DKELVO_BUILD_BENCH=OFF
    cmake --build build-sanitize -j "$jobs"
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L core
fi
