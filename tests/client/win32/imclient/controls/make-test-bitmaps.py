#!/usr/bin/env python3
"""Draws the pictures of the client helpers' test resource library as BMP
files into the folder given as the first argument. Magenta (255, 0, 255) is
the transparent colour of the plain pictures; the 32-bit pictures carry an
alpha channel."""
import os
import sys

# The shared writer comes from tools/; no compiled copy is left in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "tools"))
from bmpfile import bmp24, header  # noqa: E402

MAGENTA = (255, 0, 255)

# The colours the test reads back, by picture.
TITLE = (200, 0, 0)
TITLE_OTHER = (0, 160, 0)
MIDDLE = (150, 200, 255)
RIGHT = (0, 0, 160)
PRESENCE = {3158: (0, 200, 0), 3160: (255, 200, 0), 3162: (220, 0, 0), 3164: (128, 128, 128),
            3166: (0, 200, 200), 3168: (90, 40, 0)}
STRIP = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (128, 0, 128)]
PLAIN = (255, 128, 0)
ALPHA_ONLY = (128, 0, 255)
BOTH_PLAIN = (255, 0, 0)
BOTH_ALPHA = (0, 0, 255)


def bmp32(pixels):
    h = len(pixels)
    w = len(pixels[0])
    data = bytearray()
    for row in reversed(pixels):
        for r, g, b in row:
            data += bytes((b, g, r, 255))
    return header(w, h, 32, data) + data


def bmp8(w, h):
    """An 8-bit picture whose pixel (x, y) has palette index x + 7 * y and
    whose palette entry i is (i, 255 - i, 3 * i % 256)."""
    palette = bytearray()
    for i in range(256):
        palette += bytes(((3 * i) % 256, 255 - i, i, 0))
    stride = (w + 3) & ~3
    data = bytearray()
    for y in reversed(range(h)):
        line = bytes((x + 7 * y) % 256 for x in range(w))
        data += line + b"\0" * (stride - w)
    return header(w, h, 8, data, 256) + palette + data


def solid(w, h, colour):
    return [[colour] * w for _ in range(h)]


def strip():
    px = solid(96, 16, MAGENTA)
    for i, colour in enumerate(STRIP):
        for y in range(16):
            for x in range(16):
                if x >= 4 or y >= 4:  # a transparent corner in each frame
                    px[y][i * 16 + x] = colour
    return px


def main():
    out = sys.argv[1]
    files = {
        "tqcltest-3086.bmp": bmp24(solid(40, 32, TITLE)),
        "tqcltest-3092.bmp": bmp24(solid(40, 32, TITLE_OTHER)),
        "tqcltest-3088.bmp": bmp24(solid(8, 32, MIDDLE)),
        "tqcltest-3090.bmp": bmp24(solid(40, 32, RIGHT)),
        "tqcltest-500.bmp": bmp24(strip()),
        "tqcltest-600.bmp": bmp24(solid(10, 10, PLAIN)),
        "tqcltest-701.bmp": bmp32(solid(10, 10, ALPHA_ONLY)),
        "tqcltest-900.bmp": bmp24(solid(10, 10, BOTH_PLAIN)),
        "tqcltest-901.bmp": bmp32(solid(10, 10, BOTH_ALPHA)),
        "tqcltest-800.bmp": bmp8(7, 5),
    }
    for ident, colour in PRESENCE.items():
        files["tqcltest-%d.bmp" % ident] = bmp24(solid(16, 16, colour))
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
