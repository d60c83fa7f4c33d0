#!/usr/bin/env bash
# Builds the Debian package from a build folder and tries it on this machine: lintian
# without errors, no build-folder path in any installed file, the desktop entry and the
# AppStream data valid, then `dpkg -i`, the three programs run from /usr/bin against each
# other (kelvo signs in and lists, kelvo-tablet on the offscreen platform takes the
# remembered session and lists the account's folders), the bash completion, and
# `dpkg --purge`, after which none of the package's files may be left.
#
#   bash scripts/package_test.sh [BUILD_DIR]      (default: build; needs root or sudo)
#
# It refuses to run when a kelvo package is installed already, so it never replaces one.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=$(realpath "${1:-build}")

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if dpkg-query -W -f='${Status}' kelvo 2>/dev/null | grep -q "ok installed"; then
    echo "package_test: a kelvo package is installed already; remove it first" >&2
    exit 1
fi

fail() {
    echo "package_test: FAILED: $*" >&2
    exit 1
}
step() { echo "== $*"; }

scratch=$(mktemp -d)
server=""
tablet=""
installed=0
cleanup() {
    local status=$?
    set +e
    [ -n "$tablet" ] && kill "$tablet" 2>/dev/null && wait "$tablet" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    if [ "$installed" = 1 ]; then
        $sudo dpkg --purge kelvo >/dev/null || true
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT

step "building the package in $build"
rm -f "$build"/kelvo_*.deb
cmake --build "$build" --target package-files
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/kelvo_*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

step "contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/files"
for path in /usr/bin/kelvo /usr/bin/kelvo-server /usr/bin/kelvo-tablet \
    /usr/share/man/man1/kelvo.1.gz /usr/share/man/man1/kelvo-server.1.gz \
    /usr/share/man/man1/kelvo-tablet.1.gz /usr/share/bash-completion/completions/kelvo \
    /usr/lib/systemd/user/kelvo-server.service /usr/share/kelvo/kelvo.conf \
    /usr/share/applications/invalid.kelvo.tablet.desktop \
    /usr/share/metainfo/invalid.kelvo.tablet.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/invalid.kelvo.tablet.png \
    /usr/share/icons/hicolor/256x256/apps/invalid.kelvo.tablet.png \
    /usr/share/doc/kelvo/changelog.gz /usr/share/doc/kelvo/copyright; do
    grep -qxF "$path" "$scratch/files" || fail "the package lacks $path"
done

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$scratch/lintian" ||
    fail "lintian reports errors"

step "no build paths, valid desktop data"
dpkg-deb -x "$deb" "$scratch/root"
if grep -rlF -e "$source_dir" -e "$build" "$scratch/root" ||
    find "$scratch/root" -name "*.gz" -exec zgrep -lF -e "$source_dir" -e "$build" {} +; then
    fail "these files name the build machine's folders"
fi
desktop-file-validate "$scratch/root/usr/share/applications/invalid.kelvo.tablet.desktop" ||
    fail "desktop entry"
appstreamcli validate --no-net \
    "$scratch/root/usr/share/metainfo/invalid.kelvo.tablet.metainfo.xml" || fail "metainfo"
for program in kelvo kelvo-server kelvo-tablet; do
    page="$scratch/root/usr/share/man/man1/$program.1.gz"
    zcat "$page" | grep -q "^\.SH OPTIONS" || fail "the manual page of $program lists no options"
    man -l "$page" >/dev/null 2>&1 || fail "man cannot read the manual page of $program"
done

step "dpkg -i"
installed=1
$sudo dpkg -i "$deb"
for program in kelvo kelvo-server kelvo-tablet; do
    [ "$(command -v $program)" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done

# Everything below runs in a scratch home, on a free loopback port.
home="$scratch/home"
mkdir -p "$home"
export HOME="$home" KELVO_HOME="$home/kelvo" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$scratch/run" KELVO_WAIT_LIMIT=60
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
config="$scratch/kelvo.conf"
sed "s|127\.0\.0\.1:8580|127.0.0.1:$port|" /usr/share/kelvo/kelvo.conf >"$config"
grep -q "127.0.0.1:$port" "$config" || fail "the example configuration names no address"

step "kelvo --help"
/usr/bin/kelvo --help | grep -q "login" || fail "kelvo --help"

step "kelvo-server --demo on 127.0.0.1:$port"
/usr/bin/kelvo-server --demo --config "$config" --data "$scratch/server" >"$scratch/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
    grep -q "listening" "$scratch/server.log" && break
    kill -0 "$server" 2>/dev/null || fail "kelvo-server ended: $(cat "$scratch/server.log")"
    sleep 0.1
done
grep -q "listening on http://127.0.0.1:$port/" "$scratch/server.log" || fail "kelvo-server does not listen"

step "kelvo login, ls"
echo demo123 >"$scratch/password"
/usr/bin/kelvo --config "$config" login demo --password-file "$scratch/password" --remember
/usr/bin/kelvo --config "$config" ls /Netdisk | tee "$scratch/ls"
grep -q "我的文件" "$scratch/ls" || fail "kelvo ls does not list the demo folders"

step "kelvo-tablet (offscreen) with the remembered session"
mark=$(wc -l <"$scratch/server.log")
QT_QPA_PLATFORM=offscreen /usr/bin/kelvo-tablet --config "$config" >"$scratch/tablet.log" 2>&1 &
tablet=$!
listed=0
for _ in $(seq 600); do
    if tail -n +"$((mark + 1))" "$scratch/server.log" | grep -q " mox.user.getInfo 200" &&
        tail -n +"$((mark + 1))" "$scratch/server.log" | grep -q " mox.vfs.lsdir 200"; then
        listed=1
        break
    fi
    kill -0 "$tablet" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$tablet" 2>/dev/null || fail "kelvo-tablet ended: $(cat "$scratch/tablet.log")"
[ "$listed" = 1 ] || fail "kelvo-tablet did not read the account and list it:
$(tail -n +"$((mark + 1))" "$scratch/server.log")"
sleep 1
kill "$tablet"
wait "$tablet" 2>/dev/null || true
tablet=""
if grep -F "没有图片" "$scratch/tablet.log"; then
    fail "kelvo-tablet misses pictures"
fi

step "systemd user unit"
systemd-analyze verify --user --man=no /usr/lib/systemd/user/kelvo-server.service ||
    fail "the user unit of kelvo-server"
grep -qx "ExecStart=/usr/bin/kelvo-server --quiet" /usr/lib/systemd/user/kelvo-server.service ||
    fail "the user unit does not start /usr/bin/kelvo-server"

step "bash completion"
words=$(bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader kelvo
    COMP_WORDS=(kelvo l); COMP_CWORD=1; COMP_LINE="kelvo l"; COMP_POINT=7
    _kelvo kelvo l kelvo; echo "${COMPREPLY[*]}"')
[ "$words" = "login logout ls" ] || fail "completing 'kelvo l' gives '$words'"

step "dpkg --purge"
kill "$server"
wait "$server" 2>/dev/null || true
server=""
$sudo dpkg --purge kelvo
installed=0
left=""
while read -r path; do
    [ -f "$path" ] && left+="$path "
done <"$scratch/files"
[ -z "$left" ] || fail "files left after removal: $left"
[ ! -e /usr/share/kelvo ] || fail "/usr/share/kelvo is left after removal"

echo "package_test: passed ($(basename "$deb"))"
grep -E "^[WI]: " "$scratch/lintian" || true
