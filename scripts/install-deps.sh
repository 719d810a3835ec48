#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with (and, with --bench, what
# the benchmarks compare against; with --reference, the drawing reference's Wine and MinGW-w64).
# Idempotent: when everything is present it prints nothing and returns at once.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libx11-dev libxext-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-liberation fonts-liberation2
  zlib1g-dev libdeflate-dev libsodium-dev libpng-dev libstb-dev libimagequant-dev ffmpeg
  libtomlplusplus-dev libcli11-dev
  libfluidsynth-dev fluid-soundfont-gm
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool xauth
  # The screen saver hosts the host tests run the saver under, and what they check with.
  xscreensaver xscreensaver-data xsecurelock mate-screensaver xss-lock xserver-xephyr
  x11-xserver-utils x11-utils desktop-file-utils libxml2-utils dbus
)
# `--reference`: also Wine and the MinGW-w64 compiler, which the drawing reference test uses to
# run its probe page through another implementation of the same API (skipped without them).
if [ "${1:-}" = "--reference" ]; then
  packages+=(wine wine64 fonts-wine g++-mingw-w64-x86-64)
fi
# `--bench`: also the interpreters the script benchmark runs side by side with ours, the PNG
# encoder the render benchmark compares with, and the window manager the start-up benchmark
# runs a desktop's full screen under.
if [ "${1:-}" = "--bench" ]; then
  packages+=(tcl8.6 lua5.4 libspng-dev openbox)
fi
# `--package`: what `make deb` checks its package with.
if [ "${1:-}" = "--package" ]; then
  packages+=(lintian)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
