#!/usr/bin/env bash
# Plays the bundled demo saver in a window, or renders it to frames where there is no display.
set -euo pipefail
build=${1:-build/release}
demo=demo/demo-saver.toml
out=build/demo
mkdir -p "$out"
saver="$out/demo.scr"
if "$build/vexa" build --help >/dev/null 2>&1 && [ -f "$demo" ]; then
  "$build/vexa" build "$demo" -o "$saver"
else
  # Before the writer exists the demo is the runtime alone: a blank saver screen.
  cp "$build/vexa-saver" "$saver"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: playing $saver in a window; move the mouse or press a key to end it"
  exec "$build/vexa" play "$saver" --window 960x720
else
  echo "demo: no display; rendering $saver to $out/frames"
  "$build/vexa" render "$saver" --out "$out/frames" --seconds 10 --fps 2
  echo "demo: $(ls "$out/frames" | wc -l) frames in $out/frames"
fi
