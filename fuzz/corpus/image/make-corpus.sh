#!/usr/bin/env bash
# Makes the seed corpus of the image importer fuzz target: a byte that picks the depth asked
# for (bits 0-2) and whether transparency is kept (bit 3), followed by a small picture file:
# BMPs of 1, 4, 8, 24 and 32 bits, PNGs (RGB, RGBA, grey, palette with transparency), GIFs
# (one image, and an animation with disposal, transparency and a loop count) and, when ffmpeg
# is there, a JPEG. Usage: make-corpus.sh [OUTDIR] (default: this folder).
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)}
python3 - "$out" <<'PY'
import struct, sys, os, zlib
out = sys.argv[1]
def put(name, mode, data):
    open(os.path.join(out, name), 'wb').write(bytes([mode]) + data)

def bmp(w, h, bits):
    colours = 1 << bits if bits <= 8 else 0
    stride = (bits * w + 31) // 32 * 4
    table = b''.join(struct.pack('BBBB', (i * 53) & 255, (i * 97) & 255, (i * 31) & 255, 0) for i in range(colours))
    pixels = bytes(((x * 7 + y * 13) & 255) for y in range(h) for x in range(stride))
    head = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, stride * h, 0, 0, colours, colours)
    off = 14 + 40 + len(table)
    return b'BM' + struct.pack('<IHHI', off + len(pixels), 0, 0, off) + head + table + pixels

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
def png(w, h, colour, depth, rows, extra=b''):
    raw = b''.join(b'\0' + r for r in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 0)) + extra +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def lzw(indices, min_size):
    # Codes of min_size + 1 bits with a clear code before every code, so the table never grows.
    clear, end = 1 << min_size, (1 << min_size) + 1
    size = min_size + 1
    bits, nbits, outb = 0, 0, bytearray()
    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits; nbits += size
        while nbits >= 8:
            outb.append(bits & 255); bits >>= 8; nbits -= 8
    for i in indices:
        emit(clear); emit(i)
    emit(end)
    if nbits: outb.append(bits & 255)
    blocks = b''.join(bytes([len(outb[i:i + 255])]) + bytes(outb[i:i + 255]) for i in range(0, len(outb), 255))
    return bytes([min_size]) + blocks + b'\0'
def gif(w, h, frames, loops=None):
    palette = b''.join(struct.pack('BBB', i * 60, 255 - i * 60, i * 30) for i in range(4))
    data = b'GIF89a' + struct.pack('<HHBBB', w, h, 0x81, 0, 0) + palette
    if loops is not None:
        data += b'\x21\xff\x0bNETSCAPE2.0\x03\x01' + struct.pack('<H', loops) + b'\0'
    for (x, y, fw, fh, disposal, transparent, delay) in frames:
        flags = (disposal << 2) | (1 if transparent is not None else 0)
        data += b'\x21\xf9\x04' + struct.pack('<BHB', flags, delay, transparent or 0) + b'\0'
        data += b',' + struct.pack('<HHHHB', x, y, fw, fh, 0)
        data += lzw([(i * 3 + x) % 4 for i in range(fw * fh)], 2)
    return data + b';'

for bits, mode in ((1, 0), (4, 2), (8, 3), (24, 4), (32, 13)):
    put('bmp-%d' % bits, mode, bmp(7, 5, bits))
put('png-rgb', 0, png(5, 4, 2, 8, [bytes((x * 40 + y) & 255 for x in range(15)) for y in range(4)]))
put('png-rgba', 8, png(4, 3, 6, 8, [bytes((x * 20 + y * 90) & 255 for x in range(16)) for y in range(3)]))
put('png-grey', 1, png(6, 2, 0, 8, [bytes(range(0, 240, 40)) for y in range(2)]))
put('png-palette', 11, png(4, 4, 3, 8, [bytes([0, 1, 2, 1]) for y in range(4)],
    chunk(b'PLTE', b'\xff\0\0\0\xff\0\0\0\xff') + chunk(b'tRNS', b'\x00\xff\x80')))
put('gif-one', 3, gif(4, 3, [(0, 0, 4, 3, 0, None, 0)]))
put('gif-animation', 8, gif(6, 5, [(0, 0, 6, 5, 1, None, 10), (1, 1, 3, 2, 2, 0, 5), (2, 0, 4, 4, 3, 1, 0)], loops=0))
PY
if command -v ffmpeg >/dev/null; then
  tmp=$(mktemp -d)
  ffmpeg -loglevel error -f lavfi -i testsrc=size=16x12 -frames:v 1 "$tmp/p.jpg"
  { printf '\x04'; cat "$tmp/p.jpg"; } > "$out/jpeg"
  rm -rf "$tmp"
fi
echo "make-corpus: wrote $(ls "$out" | grep -vc make-corpus) seeds to $out"
