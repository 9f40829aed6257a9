#!/usr/bin/env python3
"""Draws the two bitmaps of the English date-controls language library as
24-bit BMP files; pure green (0, 255, 0) is the transparent colour."""
import struct
import sys

GREEN = (0, 255, 0)


def write_bmp(path, pixels):
    h = len(pixels)
    w = len(pixels[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def calendar_icon():
    w, h = 18, 15
    px = [[GREEN] * w for _ in range(h)]
    for y in range(1, 14):
        for x in range(2, 16):
            edge = y in (1, 13) or x in (2, 15)
            if edge:
                px[y][x] = (64, 64, 64)
            elif y <= 4:
                px[y][x] = (200, 40, 40)
            else:
                px[y][x] = (255, 255, 255)
    for y in (6, 8, 10):
        for x in (4, 7, 10, 13):
            px[y][x] = (96, 96, 96)
    px[10][13] = (200, 40, 40)
    return px


def drop_glyph():
    w, h = 13, 11
    px = [[GREEN] * w for _ in range(h)]
    for i in range(4):
        for x in range(2 + i, 11 - i):
            px[4 + i][x] = (0, 0, 0)
    return px


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    write_bmp(out + "/calendar.bmp", calendar_icon())
    write_bmp(out + "/dropglyph.bmp", drop_glyph())
