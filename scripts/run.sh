#!/usr/bin/env bash
# The main job: builds the programs, starts the local service with its demo account
# (demo / demo123) and runs the tablet client against it. On a machine without a display
# the tablet runs on an X server of its own, shown by a VNC server on 127.0.0.1:5900 that
# asks for a password (scripts/vnc_display.sh; the password is in $KELVO_HOME/vnc/password).
#
#   bash scripts/run.sh            # the tablet; the service stops when the window closes
#   bash scripts/run.sh --cli      # the command line client instead: sign in, whoami, ls
#   bash scripts/run.sh --serve    # the command line demo, then keep the service running
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-tablet}"
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kelvo-server kelvo kelvo-tablet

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
echo "The service listens on http://127.0.0.1:8580/ with the data in $data."

if [ "$mode" = "tablet" ]; then
    echo "Starting kelvo-tablet; sign in as demo / demo123 (Ctrl+1..4 turn the device)."
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        bash scripts/vnc_display.sh build/ui/kelvo-tablet
    else
        build/ui/kelvo-tablet
    fi
    exit 0
fi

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
echo "Try: KELVO_HOME=$home build/cli/kelvo --help"
if [ "$mode" = "--serve" ]; then
    echo "Serving until Ctrl-C."
    wait $server
fi
