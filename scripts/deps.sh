#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent and non-interactive:
# nothing is fetched when every package is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git python3 clang-format
    libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libpugixml-dev libsimdjson-dev
    libcpp-httplib-dev libsqlite3-dev libcli11-dev libpng-dev libjpeg62-turbo-dev
    libgtest-dev libgmock-dev libbenchmark-dev libmimalloc-dev
    # the desktop's secret store, and a keyring daemon on a private bus for its tests
    libsecret-1-dev gnome-keyring dbus-daemon
    curl nginx-light aria2
    # the package: help2man writes the manual pages; the others check the package
    help2man lintian desktop-file-utils appstream bash-completion
)
# the screens: Qt 6 and its offscreen platform, an X server with a loopback-only VNC server
# for machines without a display (scripts/vnc_display.sh), the Chinese font, Pillow for the
# picture generator, and LibreOffice without its GUI to turn office documents into PDF for
# the viewer; left out with KELVO_BUILD_UI=OFF
if [ "${KELVO_BUILD_UI:-ON}" = "ON" ]; then
    packages+=(qt6-base-dev qt6-webengine-dev qt6-pdf-dev qt6-multimedia-dev
               qt6-qpa-plugins xvfb x11vnc xauth fonts-noto-cjk python3-pil
               libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui)
fi
# the fuzz targets (scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes
if [ "${KELVO_FUZZ:-OFF}" = "ON" ]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
