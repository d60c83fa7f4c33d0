#!/usr/bin/env bash
# Runs a command on a display of its own that only this machine can see: an X server (Xvfb,
# no TCP) and a VNC server on 127.0.0.1 that asks for a password. The password is made at
# the first run, kept 0600 in $KELVO_HOME/vnc/password and printed that once; a VNC viewer
# on this machine connects to 127.0.0.1:$KELVO_VNC_PORT (5900 unless set) with it.
#
#   bash scripts/vnc_display.sh COMMAND [ARGS...]
#
# Used by scripts/run.sh on a machine without a display. Ends the servers when the command
# ends, and passes on its exit status.
set -euo pipefail

home="${KELVO_HOME:?KELVO_HOME names the folder that keeps the VNC password}"
port="${KELVO_VNC_PORT:-5900}"
geometry="${KELVO_VNC_GEOMETRY:-1024x1044x24}"

for program in Xvfb x11vnc xauth mcookie; do
    if ! command -v "$program" >/dev/null; then
        echo "vnc_display: $program is missing (bash scripts/deps.sh installs it)" >&2
        exit 2
    fi
done

# The password: made once, readable by this user alone; x11vnc reads its own encoding of it.
folder="$home/vnc"
(umask 077 && mkdir -p "$folder")
chmod 700 "$folder"
if [ ! -s "$folder/password" ] || [ ! -s "$folder/passwd" ]; then
    rm -f "$folder/password" "$folder/passwd"
    # VNC passwords are at most eight characters
    secret=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 8)
    (umask 077 && printf '%s\n' "$secret" >"$folder/password")
    (umask 077 && x11vnc -storepasswd "$secret" "$folder/passwd" >/dev/null 2>&1)
    echo "VNC 密码 (只显示这一次, 保存在 $folder/password): $secret"
fi

xvfb=""
vnc=""
cleanup() {
    [ -n "$vnc" ] && kill "$vnc" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

# A free display number, and a cookie for it: other users of this machine cannot open the
# display through its socket either
number=99
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
    number=$((number + 1))
done
export DISPLAY=":$number"
export XAUTHORITY="$folder/Xauthority"
(umask 077 && : >"$XAUTHORITY")
xauth -f "$XAUTHORITY" add "$DISPLAY" . "$(mcookie)"
unset WAYLAND_DISPLAY

Xvfb "$DISPLAY" -auth "$XAUTHORITY" -screen 0 "$geometry" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$number" ] && break
    sleep 0.1
done
if [ ! -e "/tmp/.X11-unix/X$number" ]; then
    echo "vnc_display: the X server did not start on $DISPLAY" >&2
    exit 1
fi

x11vnc -display "$DISPLAY" -localhost -noipv6 -rfbport "$port" -rfbauth "$folder/passwd" \
    -auth "$XAUTHORITY" -forever -shared -quiet -noxdamage >/dev/null 2>&1 &
vnc=$!
echo "没有显示器: 用 VNC 客户端连接 127.0.0.1:$port 查看 (密码在 $folder/password)"

set +e
"$@"
status=$?
set -e
exit $status
