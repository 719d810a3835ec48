#!/usr/bin/env bash
# Makes the seed corpus of the loader fuzz target with `vexa build`: small saver files of every
# block kind, compressed and stored. Usage: make-corpus.sh VEXA [OUTDIR] (default: this folder).
set -euo pipefail
vexa=${1:?usage: make-corpus.sh path/to/vexa [outdir]}
out=${2:-$(cd "$(dirname "$0")" && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, zlib, os
d = sys.argv[1]
def bmp(name, w, h, colours):
    rows = b''
    for y in range(h):
        r = b''.join(struct.pack('BBB', (c * 37) & 255, (c * 11) & 255, c & 255)
                     for c in ((y * w + x) % colours for x in range(w)))
        rows += r + b'\0' * ((4 - len(r) % 4) % 4)
    open(os.path.join(d, name), 'wb').write(
        b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54) +
        struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)
bmp('small.bmp', 5, 3, 4)
bmp('deep.bmp', 9, 4, 300)
samples = bytes(range(0, 200, 10))
fmt = struct.pack('<HHIIHH', 1, 1, 8000, 8000, 1, 8)
open(os.path.join(d, 'beep.wav'), 'wb').write(
    b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' + struct.pack('<I', 16) + fmt +
    b'data' + struct.pack('<I', len(samples)) + samples)
open(os.path.join(d, 'tune.mid'), 'wb').write(
    b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', 4) + b'\x00\xff\x2f\x00')
open(os.path.join(d, 'prog.txt'), 'w').write('print "hi"\nend\n')
PY

manifest() {  # name, items
  printf '[saver]\ntitle = "seed %s"\ncreated = 1\nowner = "o"\norganisation = "g"\n%s\n' "$1" "$2" > "$work/$1.toml"
  "$vexa" build "$work/$1.toml" -o "$out/$1.scr" --content-only
}
manifest header-only ''
manifest preview 'preview = "small.bmp"'
manifest picture-compressed $'[[item]]\ntype = "picture"\nfile = "small.bmp"'
manifest picture-growing $'[[item]]\ntype = "picture"\nfile = "deep.bmp"\nrecord_size = false'
manifest picture-stored $'[[item]]\ntype = "picture"\nfile = "small.bmp"\ncompression = 0\nbits = 4'
manifest text $'[[item]]\ntype = "text"\ntext = "a page"'
manifest sounds $'[[item]]\ntype = "sound"\nfile = "beep.wav"\n[[item]]\ntype = "sound"\nfile = "tune.mid"'
manifest animation $'[[item]]\ntype = "animation"\nframes = [ { file = "small.bmp" }, { file = "small.bmp", x = 1, transparent = 0 } ]'
manifest script $'[[item]]\ntype = "script"\nfile = "prog.txt"\npictures = [ { number = 1, file = "small.bmp" } ]\nsounds = [ { number = 2, file = "beep.wav" } ]'
manifest everything $'preview = "small.bmp"\n[[item]]\ntype = "picture"\nfile = "small.bmp"\n[[item]]\ntype = "text"\ntext = "t"\n[[item]]\ntype = "script"\nfile = "prog.txt"\ncompression = 0\npictures = [ { number = 1, file = "small.bmp" } ]'
echo "make-corpus: wrote $(ls "$out"/*.scr | wc -l) seeds to $out"
