#!/usr/bin/env bash
# Runs screen tests in a real X window (Xvfb) instead of the offscreen platform and
# photographs the display every few seconds, so that what works offscreen can be seen
# working in a window as well.
#   scripts/window_check.sh [gtest filter] [seconds between pictures]
# Pictures go to build/screens/xvfb-<filter>-<n>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-ViewerEndToEnd*}"
every="${2:-2}"
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1100x1100x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
mkdir -p build/screens
name="xvfb-$(echo "$filter" | tr -c 'A-Za-z0-9\n' '-')"
DISPLAY="$display" QT_QPA_PLATFORM=xcb build/tests/ui_tests --gtest_filter="$filter" &
tests=$!
n=0
while kill -0 "$tests" 2>/dev/null; do
    sleep "$every"
    DISPLAY="$display" import -window root "build/screens/$name-$n.png" 2>/dev/null || true
    n=$((n + 1))
done
wait "$tests"
