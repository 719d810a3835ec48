#!/usr/bin/env python3
"""Draws the demo saver's pictures: plain BMP files made from formulas, no outside media."""
import math
import struct
import sys


def write_bmp24(path, width, height, pixel):
    stride = (width * 3 + 3) // 4 * 4
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def clamp(v):
    return max(0, min(255, int(v)))


def aurora(x, y):
    # Soft bands of colour over a night sky.
    wave = math.sin(x / 37.0) * 18 + math.sin(x / 11.0 + y / 50.0) * 6
    band = math.exp(-((y - 120 - wave) / 38.0) ** 2)
    sky = 40 - y / 8.0
    return clamp(sky * 0.3 + band * 60), clamp(sky * 0.5 + band * 220), clamp(sky + 60 + band * 120)


def rings(x, y):
    # Concentric rings around the middle, in a few flat colours (stored as 8 bits).
    d = math.hypot(x - 160, y - 120)
    palette = [(230, 60, 40), (250, 200, 40), (40, 160, 90), (30, 90, 200), (240, 240, 230)]
    return palette[int(d / 14) % len(palette)]


def tiles(x, y):
    # A checker of warm and cool squares with a diagonal light.
    light = (x + y) / 560.0
    if ((x // 32) + (y // 32)) % 2:
        return clamp(200 * light + 40), clamp(90 * light + 30), clamp(40)
    return clamp(30), clamp(120 * light + 40), clamp(210 * light + 40)


def main(folder):
    write_bmp24(f"{folder}/aurora.bmp", 480, 300, aurora)
    write_bmp24(f"{folder}/rings.bmp", 320, 240, rings)
    write_bmp24(f"{folder}/tiles.bmp", 280, 280, tiles)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
