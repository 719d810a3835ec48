#!/usr/bin/env python3
"""Makes the demo saver's content from formulas, no outside media: BMP pictures and animation
frames, a WAV chirp and a MIDI tune."""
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


def ball_frame(phase):
    # A ball on a key colour (magenta, drawn transparent), squashed as it bounces.
    def pixel(x, y):
        squash = 1.0 + 0.25 * math.cos(phase)
        dx, dy = (x - 32) / 26.0, (y - 32) / (26.0 / squash)
        d = dx * dx + dy * dy
        if d > 1.0:
            return (255, 0, 255)
        light = max(0.0, 1.0 - ((x - 24) ** 2 + (y - 22) ** 2) / 900.0)
        return clamp(200 + 55 * light), clamp(60 + 150 * light), clamp(40 + 80 * light)
    return pixel


def write_wave(path, seconds=0.6, rate=22050):
    # A rising chirp with a soft end, 16-bit mono.
    samples = bytearray()
    count = int(seconds * rate)
    for i in range(count):
        t = i / rate
        f = 440 + 660 * t / seconds
        v = math.sin(2 * math.pi * f * t) * (1 - t / seconds) * 12000
        samples += struct.pack("<h", int(v))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def write_midi(path):
    # A short tune on a music box, one track, written note by note.
    def var(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)
    melody = [72, 76, 79, 84, 79, 76, 72, 74, 77, 81, 77, 74, 72, 67, 72]
    events = bytearray(var(0) + bytes((0xC0, 10)))  # program: music box
    for note in melody:
        events += var(0) + bytes((0x90, note, 90))
        events += var(240) + bytes((0x80, note, 0))
    events += var(0) + bytes((0xFF, 0x2F, 0))
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
    track = b"MTrk" + struct.pack(">I", len(events)) + bytes(events)
    with open(path, "wb") as f:
        f.write(header + track)


def main(folder):
    write_bmp24(f"{folder}/aurora.bmp", 480, 300, aurora)
    write_bmp24(f"{folder}/rings.bmp", 320, 240, rings)
    write_bmp24(f"{folder}/tiles.bmp", 280, 280, tiles)
    for i in range(8):
        write_bmp24(f"{folder}/ball-{i}.bmp", 64, 64, ball_frame(i * math.pi / 4))
    write_wave(f"{folder}/chirp.wav")
    write_midi(f"{folder}/tune.mid")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
