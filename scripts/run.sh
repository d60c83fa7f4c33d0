#!/usr/bin/env bash
# The main job: builds the programs and runs the client against the local service.
# The tablet window and the command line arrive with later work; until then this builds
# everything and prints what it will run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_BUILD_UI="${KELVO_BUILD_UI:-OFF}" >/dev/null
cmake --build build -j "$(nproc)"

echo
echo "Built into build/. The main job will run:"
echo "  build/server/kelvo-server --demo --data \"\${KELVO_HOME:-\$HOME/.local/share/kelvo-tablet}/server\""
echo "  build/ui/kelvo-tablet     (the tablet window, on Qt's VNC platform without a display)"
echo "Neither program exists yet; the core library and its tests are built."
