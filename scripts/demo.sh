#!/usr/bin/env bash
# Builds the demo saver from the project's own content and plays it in a window, or renders
# it to frames where there is no display.
set -euo pipefail
build=${1:-build/release}
out=build/demo
saver="$out/demo.scr"
scripts/build-demo-saver.sh "$build"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: playing $saver in a window; move the mouse or press a key to end it"
  exec "$build/vexa" play "$saver" --window 960x720
else
  echo "demo: no display; rendering $saver to $out/frames"
  rm -rf "$out/frames"
  "$build/vexa" render "$saver" --out "$out/frames" --seconds 40 --fps 2 --trace "$out/trace.jsonl"
  echo "demo: $(ls "$out/frames" | wc -l) frames in $out/frames, events in $out/trace.jsonl"
fi
