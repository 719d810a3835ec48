#!/usr/bin/env bash
# Makes the seed corpus of the animation fuzz target: a mode byte (bit 0: palette display,
# bits 1-3: anchor) followed by animation data (head, frame table, one DIB a frame) of every
# frame depth, with transparent, restoring, moving and zero-delay frames and a loop limit.
# Usage: make-corpus.sh [OUTDIR] (default: this folder).
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)}
python3 - "$out" <<'PY'
import struct, sys, os
out = sys.argv[1]

def dib(w, h, bits, seed):
    colours = 1 << bits if bits <= 8 else 0
    stride = (bits * w + 31) // 32 * 4
    table = b''.join(struct.pack('BBBB', (i * 53 + seed) & 255, (i * 97) & 255, (i * 31 + seed) & 255, 0)
                     for i in range(colours))
    pixels = bytes(((x * 7 + y * 13 + seed) & 255) for y in range(h) for x in range(stride))
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, stride * h, 0, 0, colours, colours) + table + pixels

def anim(w, h, loop, frames):
    head = struct.pack('<iiii', w, h, len(frames), loop) + b'\0' * 32
    table, pictures = b'', b''
    base = 48 + 60 * len(frames)
    for (d, flags, delay, key, x, y) in frames:
        table += struct.pack('<IIIiIii', base + len(pictures), 0, flags, delay, key, x, y) + b'\0' * 32
        pictures += d
    return head + table + pictures

seeds = {
    'one-8bit': (0, anim(12, 10, 0, [(dib(12, 10, 8, 1), 0, 100, 0, 0, 0)])),
    'three-transparent-palette': (1, anim(16, 12, 2, [(dib(8, 8, 8, s), 1, 50, 3, 4 * s, s) for s in range(3)])),
    'restore-moving-4bit': (2 | 0, anim(20, 10, 0, [(dib(6, 6, 4, s), 3, 0, 1, 5 * s, 2) for s in range(4)])),
    'deep-24-and-32': (4 | 1, anim(10, 10, 1, [(dib(10, 10, 24, 2), 1, 30, 0x00FF00, 0, 0),
                                              (dib(10, 10, 32, 5), 3, 30, 0, 0, 0)])),
    'mono-offscreen': (8, anim(8, 8, 0, [(dib(16, 16, 1, 0), 1, -3, 1, -4, 20)])),
}
for name, (mode, data) in seeds.items():
    with open(os.path.join(out, name + '.anim'), 'wb') as f:
        f.write(bytes([mode]) + data)
print('make-corpus: wrote %d seeds to %s' % (len(seeds), out))
PY
