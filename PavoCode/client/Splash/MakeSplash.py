#!/usr/bin/env python3
"""Draws the client's splash picture: a 640 x 360 24-bit BMP (bottom-up rows, as SDL_LoadBMP reads
it) with a night-blue gradient, a feather eye in teal, blue and gold, and the name in block
letters. Usage: MakeSplash.py <output.bmp>"""
import math
import struct
import sys

WIDTH, HEIGHT = 640, 360

# 5 x 7 block letters of the name.
LETTERS = {
    "P": ["1111.", "1...1", "1...1", "1111.", "1....", "1....", "1...."],
    "A": [".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
    "V": ["1...1", "1...1", "1...1", "1...1", ".1.1.", ".1.1.", "..1.."],
    "O": [".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
}


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def feather(x, y):
    """The eye's colour at (x, y), or None outside it."""
    cx, cy = 200.0, 180.0
    dx, dy = (x - cx) / 120.0, (y - cy) / 150.0
    r = math.hypot(dx, dy)
    if r > 1.0:
        return None
    rings = [(0.25, (20, 40, 120)), (0.45, (20, 150, 150)), (0.62, (200, 160, 40)), (0.8, (30, 110, 70)), (1.0, (60, 90, 160))]
    for edge, colour in rings:
        if r <= edge:
            return colour
    return None


def letter_pixel(x, y):
    scale, left, top, gap = 12, 330, 138, 8
    for index, name in enumerate("PAVO"):
        x0 = left + index * (5 * scale + gap)
        if x0 <= x < x0 + 5 * scale and top <= y < top + 7 * scale:
            return LETTERS[name][(y - top) // scale][(x - x0) // scale] == "1"
    return False


def pixel(x, y):
    if letter_pixel(x, y):
        return (235, 225, 200)
    colour = feather(x, y)
    if colour is not None:
        return colour
    return mix((8, 12, 40), (30, 50, 95), y / (HEIGHT - 1))


def main():
    row_bytes = WIDTH * 3  # 1920, a multiple of 4: no row padding
    rows = []
    for y in range(HEIGHT - 1, -1, -1):
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row))
    image = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    assert len(image) == row_bytes * HEIGHT
    with open(sys.argv[1], "wb") as out:
        out.write(header + info + image)


if __name__ == "__main__":
    main()
