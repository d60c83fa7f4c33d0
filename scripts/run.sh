#!/usr/bin/env bash
# The main job: builds the programs, starts the local service with its demo account and
# runs the client against it. Until the tablet window exists the client is the command
# line `kelvo`: it signs in as demo, shows the account and lists the folders.
#
#   bash scripts/run.sh            # the demo session, then the service stops
#   bash scripts/run.sh --serve    # the same, and the service keeps running until Ctrl-C
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVO_BUILD_UI="${KELVO_BUILD_UI:-OFF}" >/dev/null
cmake --build build -j "$(nproc)" --target kelvo-server kelvo

home="${KELVO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/kelvo-tablet}"
data="$home/server"
mkdir -p "$home"
export KELVO_HOME="$home"

build/server/kelvo-server --demo --data "$data" --quiet &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    curl -s -o /dev/null http://127.0.0.1:8580/ && break
    sleep 0.1
done

password=$(mktemp)
echo demo123 >"$password"
build/cli/kelvo login demo --password-file "$password"
rm -f "$password"
build/cli/kelvo whoami
echo
build/cli/kelvo ls -l /Netdisk
echo
build/cli/kelvo ls -l Syncbox

echo
echo "The service listens on http://127.0.0.1:8580/ with the data in $data."
echo "Try: KELVO_HOME=$home build/cli/kelvo --help"
if [ "${1:-}" = "--serve" ]; then
    echo "Serving until Ctrl-C."
    wait $server
fi
