#!/usr/bin/env bash
# Instructions a pixel of Sandstorm (callgrind): the appear (one 1x1 BitBlt a pixel) and the
# disappear (one SetPixel a pixel), each counted inside the effect's own operation, with the
# pick and the list bookkeeping. Reported beside the goal of 150 as `over_goal`. Then the start
# of the effect, its setup (the device bitmap made from the picture and the list of pixels), a
# pixel of the picture. Taking the dirty marks when the screen is presented is not in these
# counts (a render presents nothing): BM_SandstormTick in vexa_bench times a tick with it.
#   bench/sandstorm-instructions.sh [VEXA_TOOL]   (default build/release/vexa)
set -euo pipefail
tool=${1:-build/release/vexa}
goal=150
command -v valgrind >/dev/null || { echo "sandstorm-instructions: needs valgrind" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
w=640 h=480
python3 - "$dir/p.bmp" $w $h <<'PY'
import struct, sys
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
stride = (w * 3 + 3) // 4 * 4
rows = bytearray()
for y in range(h - 1, -1, -1):
    rows += bytes(v for x in range(w) for v in ((x ^ y) & 255, y * 255 // h, x * 255 // w)) + b"\0" * (stride - w * 3)
open(path, "wb").write(struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) +
                       struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0) + rows)
PY
cat > "$dir/m.toml" <<TOML
[saver]
title = "Sandstorm"
screen = [$w, $h]
[[item]]
type = "picture"
file = "p.bmp"
appear = "sandstorm"
disappear = "sandstorm"
speed = 80
wait = 0
TOML
"$tool" build "$dir/m.toml" -o "$dir/s.scr" >/dev/null
# A pixel is one call of the drawing function the operation makes: the count comes from the
# same profile, however many cycles the rendered second held.
for phase in Appear:BitBlt Disappear:SetPixel; do
  op=${phase%%:*} call=${phase##*:}
  valgrind --tool=callgrind --callgrind-out-file="$dir/cg.$op" --toggle-collect="${op}Sandblast*" \
    "$tool" render "$dir/s.scr" --out "$dir/last.png" --screen ${w}x${h} --seconds 1 --timer-resolution 1 \
    >/dev/null 2>&1
  ir=$(callgrind_annotate "$dir/cg.$op" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  px=$(callgrind_annotate --tree=calling "$dir/cg.$op" 2>/dev/null | grep -F ">   ???:$call(" |
    sed -E 's/.*\(([0-9,]+)x\).*/\1/; s/,//g' | awk '{ n += $1 } END { print n + 0 }')
  awk -v ir="$ir" -v px="$px" -v goal=$goal -v op="$op" 'BEGIN {
    if (px == 0) { print "sandstorm " op ": no pixels counted" > "/dev/stderr"; exit 1 }
    printf "sandstorm %-9s pixels=%d instructions_per_pixel=%.1f over_goal=%.2f\n", op, px, ir / px, ir / px / goal }'
done
valgrind --tool=callgrind --callgrind-out-file="$dir/cg.Setup" --toggle-collect='SetupSandblast*' \
  "$tool" render "$dir/s.scr" --out "$dir/last.png" --screen ${w}x${h} --seconds 1 --timer-resolution 1 \
  >/dev/null 2>&1
ir=$(callgrind_annotate "$dir/cg.Setup" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
# The setups counted: each builds the list once.
setups=$(callgrind_annotate --tree=caller "$dir/cg.Setup" 2>/dev/null | grep -B1 -F '*  ???:BuildPixels(' |
  grep -F '< ???:SetupSandblast(' | sed -E 's/.*\(([0-9,]+)x\).*/\1/; s/,//g' | awk '{ n += $1 } END { print n + 0 }')
awk -v ir="$ir" -v n="$setups" -v px=$((w * h)) 'BEGIN {
  if (n == 0) { print "sandstorm Setup: no setup counted" > "/dev/stderr"; exit 1 }
  printf "sandstorm %-9s picture_pixels=%d setups=%d instructions_per_pixel=%.1f\n", "Setup", px, n, ir / (n * px) }'
