#!/usr/bin/env python3
"""Draws the pictures of the branding library stand-in: an about banner and
a contact-list background in the colours of an imagined customer, so that a
branded client looks unlike the plain one.

    make-brand.py OUTDIR
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from bmpfile import bmp24  # noqa: E402

GREEN = (20, 120, 70)
GOLD = (230, 180, 40)
WHITE = (255, 255, 255)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def banner(w, h):
    """Green fading to gold from left to right, with a gold band below."""
    rows = []
    for y in range(h):
        if y >= h - 6:
            rows.append([GOLD] * w)
        else:
            rows.append([mix(GREEN, mix(GREEN, GOLD, 0.5), x / (w - 1)) for x in range(w)])
    return rows


def corner(size):
    """A quarter disc in the corner, on white (drawn at the bottom right)."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = ((size - x) ** 2 + (size - y) ** 2) ** 0.5
            row.append(mix(WHITE, GREEN, 0.25) if d < size * 0.9 else WHITE)
        rows.append(row)
    return rows


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for name, rows in (("brand-banner.bmp", banner(360, 72)), ("brand-background.bmp", corner(64))):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bmp24(rows))
