#!/usr/bin/env python3
"""Draws the pictures of the English client language library: bitmaps,
icons, the hand cursor and the two animation clips.

    make-images.py OUTDIR

Bitmaps are 24-bit; magenta (255, 0, 255) marks their transparent parts,
and edges that are partly covered are blended over white, the colour most of
them are drawn on. Icons and the cursor are 32-bit with alpha. The clips are
uncompressed 8-bit AVI files, which the system's animation control plays
without a codec; their top-left pixel is the transparent colour.
Everything is drawn from code: nothing is downloaded or copied.
"""
import math
import os
import struct
import sys

# The shared writer comes from tools/; no compiled copy is left in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from bmpfile import bmp24  # noqa: E402

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
BLUE = (0, 120, 239)          # the client's default frame colour
DARK = (48, 48, 48)
SS = 4                        # supersampling per axis for coverage


class Canvas:
    """An RGBA picture with coverage-based (anti-aliased) shapes."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[list(fill) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, rgb, cover):
        if cover <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        d = self.px[y][x]
        a = min(1.0, cover)
        da = d[3] / 255.0
        oa = a + da * (1 - a)
        for i in range(3):
            c = rgb[i] * a + d[i] * da * (1 - a)
            d[i] = int(round(c / oa)) if oa > 0 else 0
        d[3] = int(round(oa * 255))

    def shape(self, inside, rgb, box=None):
        """Paints every pixel by the fraction of its subsamples for which
        inside(x, y) holds."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        for y in range(y0, y1):
            for x in range(x0, x1):
                n = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            n += 1
                self.blend(x, y, rgb, n / (SS * SS))

    def rect(self, x0, y0, x1, y1, rgb):
        self.shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, rgb, (x0, y0, x1, y1))

    def disc(self, cx, cy, r, rgb):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgb, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r, width, rgb):
        lo, hi = r - width / 2, r + width / 2
        self.shape(lambda x, y: lo * lo <= (x - cx) ** 2 + (y - cy) ** 2 <= hi * hi, rgb,
                   (cx - hi, cy - hi, cx + hi, cy + hi))

    def ellipse(self, cx, cy, rx, ry, rgb):
        self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, rgb,
                   (cx - rx, cy - ry, cx + rx, cy + ry))

    def line(self, x0, y0, x1, y1, width, rgb):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9
        hw = width / 2

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
            px, py = x0 + t * dx - x, y0 + t * dy - y
            return px * px + py * py <= hw * hw

        self.shape(inside, rgb, (min(x0, x1) - hw, min(y0, y1) - hw, max(x0, x1) + hw, max(y0, y1) + hw))

    def polyline(self, pts, width, rgb):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], width, rgb)

    def arc(self, cx, cy, r, a0, a1, width, rgb, steps=16):
        pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
                cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
        self.polyline(pts, width, rgb)

    def polygon(self, pts, rgb):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shape(inside, rgb, (min(xs), min(ys), max(xs), max(ys)))

    def vgradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3))
            for x in range(self.w):
                self.px[y][x] = [c[0], c[1], c[2], 255]

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                p = other.px[y][x]
                self.blend(ox + x, oy + y, p[:3], p[3] / 255.0)

    def keyed(self):
        """Rows of RGB: transparent pixels magenta, partial ones over white."""
        rows = []
        for row in self.px:
            out = []
            for r, g, b, a in row:
                if a < 24:
                    out.append(MAGENTA)
                else:
                    t = a / 255.0
                    out.append(tuple(int(round(c * t + 255 * (1 - t))) for c in (r, g, b)))
            rows.append(out)
        return rows

    def flat(self, bg):
        rows = []
        for row in self.px:
            rows.append([tuple(int(round(c * a / 255.0 + bg[i] * (1 - a / 255.0))) for i, c in enumerate((r, g, b)))
                         for r, g, b, a in row])
        return rows


def strip(frames):
    c = Canvas(sum(f.w for f in frames), max(f.h for f in frames))
    x = 0
    for f in frames:
        c.paste(f, x, 0)
        x += f.w
    return c


# ---- file formats -------------------------------------------------------------


def dib32(c):
    """An icon or cursor image: BGRA rows bottom-up, then the AND mask."""
    xor = bytearray()
    for row in reversed(c.px):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mstride = ((c.w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(c.px):
        bits = bytearray(mstride)
        for x, p in enumerate(row):
            if p[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    head = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return head + xor + mask


def icon_file(images, kind=1, hotspot=(0, 0)):
    """An .ico (kind 1) or .cur (kind 2) file of 32-bit images."""
    head = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    blobs = b""
    for c in images:
        blob = dib32(c)
        a, b = (1, 32) if kind == 1 else hotspot
        entries += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, a, b, len(blob), offset)
        blobs += blob
        offset += len(blob)
    return head + entries + blobs


def palette():
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    pal += [(v, v, v) for v in range(0, 256, 7)][:40]
    return pal[:256] + [(0, 0, 0)] * (256 - len(pal))


def nearest(pal, rgb, cache):
    if rgb not in cache:
        cache[rgb] = min(range(len(pal)), key=lambda i: sum((pal[i][k] - rgb[k]) ** 2 for k in range(3)))
    return cache[rgb]


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def avi(frames, fps):
    """An uncompressed 8-bit AVI with one video stream."""
    w, h = len(frames[0][0]), len(frames[0])
    pal = palette()
    cache = {}
    stride = (w + 3) & ~3
    raws = []
    for rows in frames:
        data = bytearray()
        for row in reversed(rows):
            line = bytes(nearest(pal, p, cache) for p in row)
            data += line + b"\0" * (stride - w)
        raws.append(bytes(data))
    size = stride * h
    n = len(frames)
    avih = struct.pack("<IIIIIIIIII16x", 1000000 // fps, size * fps, 0, 0x10, n, 0, 1, size, w, h)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, fps, 0, n, size, 0xFFFFFFFF, 0, 0, 0,
                       w, h)
    bih = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, size, 0, 0, 256, 0)
    strf = bih + b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in pal)
    strl = b"strl" + chunk(b"strh", strh) + chunk(b"strf", strf)
    hdrl = b"hdrl" + chunk(b"avih", avih) + chunk(b"LIST", strl)
    movi = b"movi"
    index = b""
    for raw in raws:
        index += struct.pack("<4sIII", b"00db", 0x10, len(movi), len(raw))
        movi += chunk(b"00db", raw)
    body = b"AVI " + chunk(b"LIST", hdrl) + chunk(b"LIST", movi) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ---- pictures -----------------------------------------------------------------------


def feather(c, x, y, size, rgb, vein):
    """A quill feather from the lower left to the upper right of a square."""
    s = size / 48.0

    def p(u, v):
        return (x + u * s, y + v * s)

    vane = [p(8, 42), p(12, 30), p(20, 17), p(31, 8), p(43, 4), p(41, 15), p(34, 27), p(23, 36), p(13, 40)]
    c.polygon(vane, rgb)
    c.line(*p(4, 46), *p(40, 9), max(1.0, 2.2 * s), vein)


def presence(kind):
    c = Canvas(16, 16)
    colours = {"available": (60, 179, 67), "away": (242, 177, 34), "busy": (217, 58, 47)}
    if kind in colours:
        c.disc(8, 8, 6.8, tuple(int(v * 0.7) for v in colours[kind]))
        c.disc(8, 8, 5.8, colours[kind])
        if kind == "available":
            c.polyline([(5, 8.2), (7.2, 10.4), (11, 5.8)], 1.8, WHITE)
        elif kind == "away":
            c.polyline([(8, 4.6), (8, 8.4), (10.6, 9.8)], 1.5, WHITE)
        else:
            c.rect(4.5, 7, 11.5, 9.2, WHITE)
    elif kind == "offline":
        c.ring(8, 8, 5.6, 2.2, (150, 150, 150))
    elif kind == "unknown":
        c.disc(8, 8, 6.8, (170, 170, 170))
        c.disc(8, 8, 5.8, (205, 205, 205))
        c.arc(8, 6.8, 2.2, 200, 400, 1.5, (90, 90, 90))
        c.disc(8, 11.6, 1.0, (90, 90, 90))
    else:  # invalid
        c.line(3.5, 3.5, 12.5, 12.5, 2.6, (200, 40, 40))
        c.line(12.5, 3.5, 3.5, 12.5, 2.6, (200, 40, 40))
    return c


def lock(c, ox, rgb):
    c.ring(ox + 8, 6.5, 3.0, 1.6, rgb)
    c.rect(ox + 3.5, 7, ox + 12.5, 14, rgb)
    c.rect(ox + 7.3, 9.2, ox + 8.7, 12, (255, 255, 255) if rgb != WHITE else BLUE)


def open_lock(c, ox, rgb):
    c.arc(ox + 10.5, 5.5, 3.0, 180, 360, 1.6, rgb)
    c.line(ox + 13.5, 5.5, ox + 13.5, 7, 1.6, rgb)
    c.rect(ox + 3.5, 7, ox + 12.5, 14, rgb)
    c.rect(ox + 7.3, 9.2, ox + 8.7, 12, WHITE)


def log_sheet(c, ox, recorded):
    """A sheet of lines: the conversation is written down by the server."""
    c.rect(ox + 3, 1.5, ox + 13, 14.5, (90, 90, 90))
    c.rect(ox + 4, 2.5, ox + 12, 13.5, WHITE)
    for y in (5, 7.5, 10):
        c.line(ox + 5.5, y, ox + 10.5, y, 1.0, (120, 120, 120))
    if recorded:
        c.disc(ox + 11.5, 11.5, 2.6, (200, 40, 40))
    else:
        c.line(ox + 1.5, 14.5, ox + 14.5, 1.5, 1.6, (200, 40, 40))


def status_strip():
    """0 and 5: the presence selector's secure mark (grey, and white for the
    frame colour); 1 secure, 2 not secure, 3 logged, 4 not logged."""
    c = Canvas(96, 16)
    lock(c, 0, (140, 140, 140))
    lock(c, 16, DARK)
    open_lock(c, 32, (90, 90, 90))
    log_sheet(c, 48, True)
    log_sheet(c, 64, False)
    lock(c, 80, WHITE)
    return c


def chevron(up, rgb):
    c = Canvas(12, 12)
    if up:
        c.polyline([(2.5, 8), (6, 4.5), (9.5, 8)], 1.8, rgb)
    else:
        c.polyline([(2.5, 4.5), (6, 8), (9.5, 4.5)], 1.8, rgb)
    return c


def triangle(w, h, pts, rgb):
    c = Canvas(w, h)
    c.polygon(pts, rgb)
    return c


def face(kind):
    c = Canvas(19, 19)
    skin = (255, 210, 63) if kind != 4 else (240, 110, 70)
    line = (70, 50, 20)
    cx, cy, r = 9.5, 10 if kind == 8 else 9.5, 8.3 if kind != 8 else 7.4
    if kind == 8:
        c.ring(9.5, 2.6, 3.4, 1.3, (250, 220, 80))
    c.disc(cx, cy, r + 0.8, line)
    c.disc(cx, cy, r, skin)
    ey = cy - 2.2
    if kind == 2:
        c.disc(cx - 3, ey, 1.2, line)
        c.line(cx + 1.8, ey, cx + 4.2, ey, 1.2, line)
    else:
        c.disc(cx - 3, ey, 1.2, line)
        c.disc(cx + 3, ey, 1.2, line)
    if kind == 4:
        c.line(cx - 5, ey - 3, cx - 1.5, ey - 1.5, 1.2, line)
        c.line(cx + 5, ey - 3, cx + 1.5, ey - 1.5, 1.2, line)
    my = cy + 2.5
    if kind in (0, 2, 8):
        c.arc(cx, cy, 4.8, 25, 155, 1.3, line)
    elif kind in (1, 4, 7):
        c.arc(cx, my + 4.6, 4.2, 215, 325, 1.3, line)
    elif kind == 3:
        c.ring(cx, my + 0.6, 1.9, 1.2, line)
    elif kind == 5:
        c.line(cx - 3.5, my + 1.5, cx + 3.5, my - 0.5, 1.3, line)
    elif kind == 6:
        c.shape(lambda x, y: (x - cx) ** 2 + (y - my + 0.5) ** 2 <= 16 and y >= my - 0.5, line)
    elif kind == 9:
        c.line(cx - 3, my + 0.8, cx + 3, my + 0.8, 1.3, line)
        c.disc(cx - 5, my - 0.5, 1.6, (245, 130, 130))
        c.disc(cx + 5, my - 0.5, 1.6, (245, 130, 130))
    elif kind == 10:
        c.line(cx - 3, my - 1, cx + 3, my + 2.6, 1.3, line)
        c.line(cx + 3, my - 1, cx - 3, my + 2.6, 1.3, line)
    elif kind == 11:
        c.ellipse(cx - 1, my + 1, 2.4, 1.8, line)
        c.rect(cx + 5, my - 5, cx + 6.6, my + 0.6, (200, 30, 30))
        c.disc(cx + 5.8, my + 2.6, 0.9, (200, 30, 30))
    if kind == 7:
        c.ellipse(cx - 4.2, ey + 3.2, 1.0, 1.8, (60, 140, 230))
    return c


def person(c, x, y, s, rgb):
    c.disc(x, y, 2.6 * s, rgb)
    c.shape(lambda u, v: ((u - x) / (4.6 * s)) ** 2 + ((v - (y + 7.4 * s)) / (4.2 * s)) ** 2 <= 1 and v <= y + 7.4 * s,
            rgb)


def header(w, h):
    c = Canvas(w, h)
    c.vgradient((246, 250, 255), (214, 230, 250))
    return c


def banner(w, h, bottom, quill, step, swing, phase, sizes):
    """A blue band with the quill (x, y, size) at the left and a wave of dots
    to its right."""
    c = Canvas(w, h)
    c.vgradient((0, 120, 239), bottom)
    feather(c, quill[0], quill[1], quill[2], WHITE, (200, 225, 255))
    for i, x in enumerate(range(quill[0] + quill[2] + 28, w - 10, step)):
        c.disc(x, h / 2 + swing * math.sin(i * phase), 2 + (i % sizes), (80, 160, 245))
    return c


def app_icon(size):
    c = Canvas(size, size)
    r = size * 0.18
    c.shape(lambda x, y: (max(r - x, 0, x - (size - r)) ** 2 + max(r - y, 0, y - (size - r)) ** 2) <= r * r, BLUE)
    feather(c, size * 0.08, size * 0.06, size * 0.86, WHITE, (190, 220, 255))
    return c


def hand_cursor():
    c = Canvas(32, 32)
    outline = [(6, 1), (8.5, 1), (9.5, 3), (9.5, 10), (12, 9.5), (14.5, 10.5), (17, 10.5), (19.5, 12), (21.5, 12.5),
               (23.5, 14.5), (23.5, 21), (21, 26), (21, 29), (9, 29), (9, 26), (3, 18.5), (3, 15.5), (5, 15),
               (6.5, 16.5), (6.5, 2.5)]
    c.polygon([(x - 1, y - 1) for x, y in outline], (0, 0, 0))
    c.polygon([(x + 1 if x > 10 else x + 0.2, y + 0.2) for x, y in outline], (0, 0, 0))
    inner = [(7, 2), (8.5, 2), (8.5, 11.5), (9.8, 11.2), (12, 10.6), (12, 12.5), (12.8, 11.5), (14.5, 11.6),
             (14.8, 13), (15.5, 12), (17, 11.8), (17.5, 13.5), (18.2, 12.8), (20.8, 13.5), (22.5, 15.2), (22.5, 20.8),
             (20, 25.6), (20, 28), (10, 28), (10, 25.6), (4.2, 18.2), (4.2, 16.2), (5, 16), (7.5, 18.8)]
    c.polygon(inner, WHITE)
    return c


def clip_connecting():
    frames = []
    for i in range(8):
        c = Canvas(96, 40, (236, 233, 216, 255))
        for ox in (6, 70):
            c.rect(ox, 8, ox + 20, 24, (60, 60, 60))
            c.rect(ox + 2, 10, ox + 18, 22, (120, 180, 240))
            c.rect(ox + 6, 25, ox + 14, 28, (60, 60, 60))
            c.rect(ox + 2, 28, ox + 18, 30, (60, 60, 60))
        for k in range(5):
            lit = k == i % 5 or (i >= 5 and k == 4 - i % 5)
            c.disc(36 + 6 * k, 18, 2.2, BLUE if lit else (170, 170, 170))
        frames.append(c.flat((236, 233, 216)))
    return frames


def clip_searching():
    frames = []
    for i in range(8):
        c = Canvas(48, 48, (255, 255, 255, 255))
        for k in range(4):
            c.rect(6, 8 + 9 * k, 30, 11 + 9 * k, (200, 200, 200))
        a = 2 * math.pi * i / 8
        cx, cy = 22 + 7 * math.cos(a), 20 + 7 * math.sin(a)
        c.ring(cx, cy, 7, 2.5, (60, 60, 60))
        c.line(cx + 5, cy + 5, cx + 13, cy + 13, 3.5, (60, 60, 60))
        frames.append(c.flat(WHITE))
    return frames


# ---- main window, contact list and conversation windows ---------------------------

GREEN = (60, 179, 67)
RED = (200, 40, 40)
GREY = (110, 110, 110)
FRAME = (0, 98, 148)          # the notification pop-up's header


def round_rect(c, x0, y0, x1, y1, r, rgb):
    def inside(x, y):
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return x0 <= x <= x1 and y0 <= y <= y1 and dx * dx + dy * dy <= r * r
    c.shape(inside, rgb, (x0, y0, x1, y1))


def bubble(c, x0, y0, x1, y1, rgb, tail_left=True):
    """A speech bubble with its tail at the lower left (or right)."""
    r = min(x1 - x0, y1 - y0) * 0.3
    round_rect(c, x0, y0, x1, y1, r, rgb)
    h = y1 - y0
    if tail_left:
        c.polygon([(x0 + r * 0.6, y1 - 1), (x0 + r * 0.4, y1 + h * 0.35), (x0 + r * 1.8, y1 - 1)], rgb)
    else:
        c.polygon([(x1 - r * 0.6, y1 - 1), (x1 - r * 0.4, y1 + h * 0.35), (x1 - r * 1.8, y1 - 1)], rgb)


def plus(c, cx, cy, r, rgb):
    c.disc(cx, cy, r, rgb)
    c.rect(cx - r * 0.6, cy - r * 0.16, cx + r * 0.6, cy + r * 0.16, WHITE)
    c.rect(cx - r * 0.16, cy - r * 0.6, cx + r * 0.16, cy + r * 0.6, WHITE)


def page(c, x0, y0, x1, y1, band=None):
    """A sheet of paper with a folded corner and a coloured band at its foot."""
    f = (x1 - x0) * 0.35
    edge = (120, 120, 120)
    c.polygon([(x0, y0), (x1 - f, y0), (x1, y0 + f), (x1, y1), (x0, y1)], edge)
    c.polygon([(x0 + 1, y0 + 1), (x1 - f - 0.4, y0 + 1), (x1 - 1, y0 + f + 0.4), (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)],
              WHITE)
    c.polygon([(x1 - f, y0), (x1 - f, y0 + f), (x1, y0 + f)], (200, 200, 200))
    if band:
        c.rect(x0 + 1, y1 - (y1 - y0) * 0.38, x1 - 1, y1 - 1, band)


def envelope(c, x0, y0, x1, y1, rgb):
    c.rect(x0, y0, x1, y1, rgb)
    c.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, WHITE)
    c.polyline([(x0 + 1, y0 + 1), ((x0 + x1) / 2, (y0 + y1) / 2 + 1), (x1 - 1, y0 + 1)], 1.3, rgb)


def clock(c, cx, cy, r, rgb):
    c.disc(cx, cy, r, rgb)
    c.disc(cx, cy, r - 1.4, WHITE)
    c.polyline([(cx, cy - r * 0.6), (cx, cy), (cx + r * 0.45, cy + r * 0.3)], 1.4, rgb)


def megaphone(c, x, y, s, rgb):
    c.polygon([(x + 2 * s, y + 7 * s), (x + 6 * s, y + 7 * s), (x + 15 * s, y + 2 * s), (x + 15 * s, y + 18 * s),
               (x + 6 * s, y + 13 * s), (x + 2 * s, y + 13 * s)], rgb)
    c.polygon([(x + 5 * s, y + 13 * s), (x + 8 * s, y + 13 * s), (x + 9 * s, y + 18 * s), (x + 6 * s, y + 18 * s)], rgb)
    c.arc(x + 15 * s, y + 10 * s, 3.5 * s, -50, 50, 1.3 * s, rgb)


def folder_picture(c, x0, y0, x1, y1):
    c.polygon([(x0, y0 + 2), (x0 + 6, y0 + 2), (x0 + 8, y0 + 4), (x1, y0 + 4), (x1, y1), (x0, y1)], (214, 160, 40))
    c.rect(x0 + 1, y0 + 6, x1 - 1, y1 - 1, (250, 205, 90))


def screen(c, x0, y0, x1, y1):
    c.rect(x0, y0, x1, y1 - 4, (70, 70, 70))
    c.rect(x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 5.5, (120, 180, 240))
    c.rect((x0 + x1) / 2 - 1.5, y1 - 4, (x0 + x1) / 2 + 1.5, y1 - 2, (70, 70, 70))
    c.rect((x0 + x1) / 2 - 5, y1 - 2, (x0 + x1) / 2 + 5, y1, (70, 70, 70))


def icon20(draw):
    c = Canvas(20, 20)
    draw(c)
    return c


def action_pictures():
    """The action pane's and the conversation's task pictures, 20 x 20."""
    def conversation(c):
        bubble(c, 1, 2, 14, 11, BLUE)
        bubble(c, 7, 8, 19, 15, GREEN, tail_left=False)

    def add_contact(c):
        person(c, 8, 4.5, 1.3, BLUE)
        plus(c, 15, 14.5, 4.5, GREEN)

    def new_folder(c):
        folder_picture(c, 1, 3, 17, 16)
        plus(c, 15, 15, 4.5, GREEN)

    def send_file(c):
        page(c, 2, 1, 13, 18)
        c.polygon([(9, 9), (14, 9), (14, 6), (19, 11), (14, 16), (14, 13), (9, 13)], GREEN)

    def broadcast(c):
        megaphone(c, 0, 0, 1.0, BLUE)

    def system_broadcast(c):
        megaphone(c, 0, 0, 1.0, RED)

    def web_meeting(c):
        screen(c, 1, 2, 19, 18)
        person(c, 7, 6, 0.7, WHITE)
        person(c, 13, 6, 0.7, WHITE)

    def chat_room(c):
        bubble(c, 1, 1, 12, 9, GREEN)
        bubble(c, 5, 6, 17, 14, BLUE, tail_left=False)
        person(c, 15, 13, 0.6, DARK)

    def group(c):
        person(c, 5, 5, 0.85, (60, 150, 70))
        person(c, 15, 5, 0.85, (230, 140, 30))
        person(c, 10, 7, 1.1, BLUE)

    def history(c):
        clock(c, 10, 10, 8.5, BLUE)

    def email(c):
        envelope(c, 1, 4, 19, 16, BLUE)

    def invite(c):
        person(c, 7, 4.5, 1.3, BLUE)
        c.polygon([(11, 12), (15, 12), (15, 9), (19.5, 13.5), (15, 18), (15, 15), (11, 15)], GREEN)

    def mobile(c):
        round_rect(c, 6, 1, 14, 19, 1.5, DARK)
        c.rect(7.2, 3, 12.8, 15, (120, 180, 240))
        c.disc(10, 17, 0.9, WHITE)

    named = {"action-conversation": conversation, "action-add-contact": add_contact,
             "action-new-folder": new_folder, "action-send-file": send_file, "action-broadcast": broadcast,
             "action-web-meeting": web_meeting, "header-system-broadcast": system_broadcast,
             "header-chat-room": chat_room, "header-group": group, "task-history": history, "task-email": email,
             "task-invite": invite, "mobile": mobile}
    return {name: icon20(draw) for name, draw in named.items()}


def rights_strip():
    """Four square frames of a participant's rights: moderator, owner, read
    only, may write."""
    c = Canvas(64, 16)
    star = [(8 + 6.5 * math.cos(math.radians(-90 + 36 * i)) * (1 if i % 2 == 0 else 0.45),
             8.5 + 6.5 * math.sin(math.radians(-90 + 36 * i)) * (1 if i % 2 == 0 else 0.45)) for i in range(10)]
    c.polygon(star, (230, 150, 20))
    c.polygon([(18, 12), (18, 5), (21, 8), (24, 3.5), (27, 8), (30, 5), (30, 12)], (220, 170, 20))
    c.rect(18, 12.5, 30, 14, (220, 170, 20))
    c.ellipse(40, 8, 6.5, 4, GREY)
    c.ellipse(40, 8, 5, 2.8, WHITE)
    c.disc(40, 8, 2, GREY)
    c.line(51, 13, 60, 4, 2.6, (60, 120, 200))
    c.polygon([(49.5, 14.5), (50.2, 11.6), (52.4, 13.8)], DARK)
    return c


def toggle_strip():
    """The side panel's toggle: hide (panel shown), show (hidden), and the
    same two for a hovered toggle."""
    frames = []
    for hover in (False, True):
        for shown in (True, False):
            c = Canvas(16, 16)
            colour = (255, 230, 140) if hover else WHITE
            for dx in (0, 5):
                if shown:
                    c.polyline([(4 + dx, 4), (8 + dx, 8), (4 + dx, 12)], 1.8, colour)
                else:
                    c.polyline([(8 + dx, 4), (4 + dx, 8), (8 + dx, 12)], 1.8, colour)
            frames.append(c)
    return strip([frames[0], frames[1], frames[2], frames[3]])


def glyph_frame(kind, rtl):
    """One 16 x 18 frame of the compose toolbar."""
    c = Canvas(16, 18)
    ink = DARK
    if kind == 0:  # bold
        c.rect(4, 3, 7, 15, ink)
        c.ring(8.5, 6, 2.6, 2.6, ink)
        c.ring(9, 11.8, 3.0, 2.6, ink)
        c.rect(5, 3, 8.5, 4.6, ink)
    elif kind == 1:  # italic
        c.line(9.5, 3.5, 6.5, 14.5, 1.6, ink)
        c.line(7.5, 3.5, 12, 3.5, 1.4, ink)
        c.line(4.5, 14.5, 9, 14.5, 1.4, ink)
    elif kind == 2:  # underline
        c.polyline([(4.5, 3), (4.5, 9.5)], 1.6, ink)
        c.polyline([(11.5, 3), (11.5, 9.5)], 1.6, ink)
        c.arc(8, 9.5, 3.5, 0, 180, 1.6, ink)
        c.rect(3, 15, 13, 16.4, ink)
    elif kind == 3:  # text colour
        c.polyline([(3.5, 13), (8, 2.5), (12.5, 13)], 1.7, ink)
        c.line(5.5, 9.5, 10.5, 9.5, 1.4, ink)
        c.rect(2, 14.5, 14, 17, RED)
    elif kind == 4:  # send
        pts = [(2, 3), (15, 9), (2, 15), (4.5, 9)]
        if rtl:
            pts = [(16 - x, y) for x, y in pts]
        c.polygon(pts, BLUE)
    elif kind == 13:  # emoticons
        c.disc(8, 9, 6.5, (70, 50, 20))
        c.disc(8, 9, 5.6, (255, 210, 63))
        c.disc(5.8, 7.5, 0.9, (70, 50, 20))
        c.disc(10.2, 7.5, 0.9, (70, 50, 20))
        c.arc(8, 9, 3.4, 25, 155, 1.1, (70, 50, 20))
    return c


def toolbar_strip(rtl):
    """Fourteen 16 x 18 frames: the compose area takes 0 to 4 and 13, the
    archive window 5 to 12 (drawn 16 x 16, one pixel down)."""
    archive = archive_frames(rtl)
    frames = []
    for k in range(14):
        c = glyph_frame(k, rtl)
        if 5 <= k <= 12:
            c.paste(archive[k], 0, 1)
        frames.append(c)
    return strip(frames)


def file_icon(kind):
    """A 16 x 16 file-type picture: a sheet with a coloured band and a sign."""
    colours = {"avi": (140, 70, 190), "bmp": (40, 150, 90), "doc": (40, 90, 200), "flv": (200, 60, 60),
               "other": (150, 150, 150), "gif": (40, 150, 90), "html": (230, 120, 30), "jpeg": (40, 150, 90),
               "movie": (140, 70, 190), "mpeg": (140, 70, 190), "odp": (220, 120, 40), "ods": (60, 160, 60),
               "odt": (40, 110, 200), "one": (130, 60, 150), "pdf": (200, 40, 40), "png": (40, 150, 90),
               "ppt": (220, 90, 40), "txt": (120, 120, 120), "vsd": (60, 90, 170), "audio": (230, 150, 20),
               "wmv": (140, 70, 190), "word": (40, 90, 200), "xls": (30, 140, 70), "archive": (170, 130, 50)}
    c = Canvas(16, 16)
    page(c, 2, 0.5, 14, 15.5, colours[kind])
    sign = DARK
    if kind in ("avi", "flv", "movie", "mpeg", "wmv"):
        c.polygon([(6, 3.5), (11, 6), (6, 8.5)], sign)
    elif kind == "audio":
        c.line(9, 3, 9, 8, 1.2, sign)
        c.disc(7.5, 8.2, 1.6, sign)
    elif kind in ("bmp", "gif", "jpeg", "png"):
        c.polygon([(4, 9), (7, 4.5), (9, 7), (10.5, 5.5), (12, 9)], (60, 130, 60))
        c.disc(11, 3.6, 1.0, (230, 170, 20))
    elif kind == "archive":
        for y in (2.5, 4.5, 6.5, 8.5):
            c.rect(7.2, y, 8.8, y + 1, sign)
    elif kind == "pdf":
        c.ring(8, 6, 2.4, 1.2, (200, 40, 40))
    elif kind in ("xls", "ods"):
        for x in (5, 8, 11):
            c.line(x, 3, x, 9, 0.8, sign)
        for y in (4, 6.5, 9):
            c.line(4, y, 12, y, 0.8, sign)
    elif kind == "html":
        c.ring(8, 6, 3, 1.0, (40, 90, 200))
        c.line(5, 6, 11, 6, 0.8, (40, 90, 200))
    elif kind != "other":
        for y in (3.5, 5.5, 7.5):
            c.line(4.5, y, 10.5, y, 0.9, (130, 130, 130))
    return c


FILE_ICONS = ["avi", "bmp", "doc", "flv", "other", "gif", "html", "jpeg", "movie", "mpeg", "odp", "ods", "odt", "one",
              "pdf", "png", "ppt", "txt", "vsd", "audio", "wmv", "word", "xls", "archive"]

TEXT_COLOURS = [0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x0000FF,
                0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF]  # COLORREF of commands 1814 to 1829


def swatch(colorref):
    rgb = (colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF)
    c = Canvas(24, 12, (64, 64, 64, 255))
    c.rect(1, 1, 23, 11, rgb)
    return c


def notify_header():
    """The pop-up's header: its colour, a feather at the left and the close
    mark at the right, where the window's close box lies."""
    c = Canvas(232, 20, FRAME + (255,))
    feather(c, 3, 1, 18, WHITE, (170, 210, 240))
    c.line(221, 6, 229, 14, 1.6, WHITE)
    c.line(229, 6, 221, 14, 1.6, WHITE)
    return c


def gear(c, cx, cy, r, rgb):
    teeth = [(cx + (r if i % 2 == 0 else r * 0.72) * math.cos(math.radians(22.5 * i)),
              cy + (r if i % 2 == 0 else r * 0.72) * math.sin(math.radians(22.5 * i))) for i in range(16)]
    c.polygon(teeth, rgb)
    c.disc(cx, cy, r * 0.3, WHITE)


def tray_icon(size, kind):
    c = app_icon(size)
    r = size * 0.24
    cx = cy = size - r - 0.5
    colours = {"available": (60, 179, 67), "away": (242, 177, 34), "busy": (217, 58, 47)}
    c.disc(cx, cy, r + size / 32.0, WHITE)
    if kind in colours:
        c.disc(cx, cy, r, colours[kind])
    else:
        c.ring(cx, cy, r * 0.7, r * 0.5, (150, 150, 150))
    return c


def conversation_icon(size, kind):
    s = size / 32.0
    c = Canvas(size, size)
    if kind == "conversation":
        bubble(c, 1 * s, 3 * s, 21 * s, 17 * s, BLUE)
        bubble(c, 11 * s, 13 * s, 31 * s, 26 * s, GREEN, tail_left=False)
    elif kind == "chat-room":
        bubble(c, 1 * s, 2 * s, 18 * s, 14 * s, GREEN)
        bubble(c, 10 * s, 10 * s, 30 * s, 23 * s, BLUE, tail_left=False)
        person(c, 24 * s, 22 * s, 1.1 * s, DARK)
    else:
        megaphone(c, 0, 1.5 * s, 1.6 * s, BLUE if kind == "broadcast" else RED)
        if kind == "system-broadcast":
            c.rect(27 * s, 3 * s, 30 * s, 20 * s, RED)
            c.rect(27 * s, 24 * s, 30 * s, 28 * s, RED)
    return c


def split_cursor(rows):
    """Arrows away from a double bar; across the bar's direction."""
    c = Canvas(32, 32)
    out, ink = WHITE, (0, 0, 0)
    for width, colour in ((4.2, out), (1.8, ink)):
        if rows:
            c.line(16, 4, 16, 28, width, colour)
            c.line(6, 14, 26, 14, width, colour)
            c.line(6, 18, 26, 18, width, colour)
        else:
            c.line(4, 16, 28, 16, width, colour)
            c.line(14, 6, 14, 26, width, colour)
            c.line(18, 6, 18, 26, width, colour)
    for colour, grow in ((out, 1.6), (ink, 0)):
        if rows:
            c.polygon([(16, 1 - grow), (11 - grow, 7 + grow / 2), (21 + grow, 7 + grow / 2)], colour)
            c.polygon([(16, 31 + grow), (11 - grow, 25 - grow / 2), (21 + grow, 25 - grow / 2)], colour)
        else:
            c.polygon([(1 - grow, 16), (7 + grow / 2, 11 - grow), (7 + grow / 2, 21 + grow)], colour)
            c.polygon([(31 + grow, 16), (25 - grow / 2, 11 - grow), (25 - grow / 2, 21 + grow)], colour)
    return c


def clip_typing():
    """A pencil writing a line, over and over."""
    frames = []
    back = (236, 233, 216)
    for i in range(6):
        c = Canvas(24, 16, back + (255,))
        x = 3 + 3 * i
        c.line(2, 13, x, 13, 1.2, (90, 90, 90))
        c.line(x + 1, 12, x + 7, 4, 2.6, (230, 170, 20))
        c.polygon([(x + 0.2, 13), (x + 0.4, 10.8), (x + 2.2, 12.2)], DARK)
        frames.append(c.flat(back))
    return frames


def clip_notice():
    """A note that unfolds once and stays."""
    frames = []
    back = (236, 233, 216)
    for i in range(6):
        c = Canvas(24, 16, back + (255,))
        w = 4 + 2.4 * i
        c.rect(12 - w / 2, 2, 12 + w / 2, 14, (120, 120, 120))
        c.rect(12 - w / 2 + 1, 3, 12 + w / 2 - 1, 13, (255, 250, 200))
        if i == 5:
            for y in (6, 8.5, 11):
                c.line(7, y, 17, y, 0.9, (150, 150, 150))
        frames.append(c.flat(back))
    return frames


def conversation_pictures(keyed, out):
    for name, picture in action_pictures().items():
        keyed(name, picture)
    keyed("rights-strip", rights_strip())
    keyed("side-panel-toggle", toggle_strip())
    keyed("toolbar", toolbar_strip(False))
    keyed("toolbar-rtl", toolbar_strip(True))
    for kind in FILE_ICONS:
        keyed("file-" + kind, file_icon(kind))
    for i, colour in enumerate(TEXT_COLOURS):
        out["color-%d.bmp" % (1814 + i)] = bmp24(swatch(colour).flat(WHITE))
    combo = Canvas(10, 16)
    combo.polygon([(1.5, 6), (8.5, 6), (5, 10.5)], DARK)
    keyed("combo-arrow", combo)
    for name, pts in (("sort-up", [(0.5, 6.5), (7.5, 6.5), (4, 1.5)]), ("sort-down", [(0.5, 1.5), (7.5, 1.5), (4, 6.5)])):
        keyed(name, triangle(8, 8, pts, GREY))
    mark = Canvas(400, 7)
    mark.polygon([(0, 0), (6, 3.5), (0, 7)], DARK)
    mark.rect(5, 2.5, 400, 4.5, DARK)
    keyed("insert-mark", mark)
    filters = {"filter-online": Canvas(16, 16), "filter-all": Canvas(16, 16)}
    person(filters["filter-online"], 8, 4, 1.0, GREEN)
    person(filters["filter-all"], 10.5, 4, 0.85, GREY)
    person(filters["filter-all"], 6, 5.5, 1.0, BLUE)
    for name, picture in filters.items():
        keyed(name, picture)
    info = Canvas(16, 16)
    info.disc(8, 8, 7, BLUE)
    info.disc(8, 4.6, 1.2, WHITE)
    info.rect(7, 6.8, 9, 12.5, WHITE)
    keyed("info", info)
    event = Canvas(16, 16)
    person(event, 6, 3.5, 0.95, GREY)
    event.polygon([(9, 9), (12, 9), (12, 6.5), (15.5, 10.5), (12, 14.5), (12, 12), (9, 12)], GREEN)
    keyed("event", event)
    mark = Canvas(16, 16)
    clock(mark, 8, 8, 6.8, GREY)
    keyed("history-mark", mark)
    options = Canvas(14, 14)
    gear(options, 7, 7, 6, (100, 100, 100))
    keyed("notify-options", options)
    out["notify-header.bmp"] = bmp24(notify_header().flat(WHITE))
    invite = header(52, 52)
    envelope(invite, 6, 12, 40, 36, BLUE)
    bubble(invite, 26, 4, 48, 20, GREEN, tail_left=True)
    out["invitation.bmp"] = bmp24(invite.flat(WHITE))
    for kind in ("offline", "available", "busy", "away"):
        out["tray-%s.ico" % kind] = icon_file([tray_icon(16, kind), tray_icon(32, kind)])
    for kind in ("conversation", "chat-room", "broadcast", "system-broadcast"):
        out[kind + ".ico"] = icon_file([conversation_icon(16, kind), conversation_icon(32, kind)])
    out["split-rows.cur"] = icon_file([split_cursor(True)], kind=2, hotspot=(16, 16))
    out["split-columns.cur"] = icon_file([split_cursor(False)], kind=2, hotspot=(16, 16))
    out["typing.avi"] = avi(clip_typing(), 8)
    out["notice.avi"] = avi(clip_notice(), 8)


# ---- pictures of the history, chat-room, broadcast, archive and preference windows


def clock_page(size):
    """History: a page with a clock over its corner."""
    c = Canvas(size, size)
    s = size / 32.0
    c.rect(5 * s, 2 * s, 22 * s, 29 * s, (120, 120, 120))
    c.rect(6 * s, 3 * s, 21 * s, 28 * s, WHITE)
    for k in range(5):
        c.rect(8 * s, (7 + 4 * k) * s, 19 * s, (8.2 + 4 * k) * s, (170, 170, 170))
    c.disc(22 * s, 21 * s, 9 * s, (0, 84, 180))
    c.disc(22 * s, 21 * s, 7.4 * s, WHITE)
    c.line(22 * s, 21 * s, 22 * s, 15.5 * s, 1.6 * s, DARK)
    c.line(22 * s, 21 * s, 26 * s, 23 * s, 1.6 * s, DARK)
    return c


def event_mark():
    c = Canvas(16, 16)
    person(c, 8, 3.5, 0.9, (90, 90, 90))
    c.polyline([(2, 13.5), (14, 13.5)], 1.4, BLUE)
    return c


def sort_mark(up):
    c = Canvas(9, 9)
    if up:
        c.polygon([(0.5, 7), (8.5, 7), (4.5, 2)], (90, 90, 90))
    else:
        c.polygon([(0.5, 2), (8.5, 2), (4.5, 7)], (90, 90, 90))
    return c


def download_mark():
    """A file downloaded: an arrow onto a tray."""
    c = Canvas(16, 16)
    c.rect(6, 1, 10, 7, (60, 179, 67))
    c.polygon([(3, 7), (13, 7), (8, 12)], (60, 179, 67))
    c.rect(1, 13, 15, 15, DARK)
    return c


def disk(c, ox):
    c.rect(ox + 2, 2, ox + 14, 14, (0, 84, 180))
    c.rect(ox + 4, 2, ox + 12, 7, WHITE)
    c.rect(ox + 5, 10, ox + 11, 14, (200, 210, 230))


def printer(c, ox):
    c.rect(ox + 4, 1.5, ox + 12, 6, WHITE)
    c.rect(ox + 4, 1.5, ox + 12, 2.5, (120, 120, 120))
    c.rect(ox + 1, 6, ox + 15, 12, (110, 110, 110))
    c.rect(ox + 4, 10, ox + 12, 15, WHITE)
    c.disc(ox + 13, 8, 0.8, (60, 179, 67))


def list_lines(c, ox):
    for k in range(3):
        c.rect(ox + 9, 9 + 2.2 * k, ox + 15.5, 10 + 2.2 * k, DARK)


def archive_frames(mirrored):
    """The archive window's toolbar pictures, 16 x 16, at their places 5 to 12."""
    frames = [Canvas(16, 16) for _ in range(14)]
    disk(frames[5], 0)
    disk(frames[6], 0)
    list_lines(frames[6], 0)
    printer(frames[7], 0)
    printer(frames[8], 0)
    list_lines(frames[8], 0)
    frames[9].ring(6.5, 6.5, 4.5, 2, DARK)
    frames[9].line(10, 10, 14.5, 14.5, 2.6, DARK)
    frames[10].polygon([(2, 8), (9, 2), (9, 5.5), (14, 5.5), (14, 10.5), (9, 10.5), (9, 14)], (0, 84, 180))
    frames[11].polygon([(14, 8), (7, 2), (7, 5.5), (2, 5.5), (2, 10.5), (7, 10.5), (7, 14)], (0, 84, 180))
    octagon = [(8 + 6.5 * math.cos(math.radians(22.5 + 45 * k)), 8 + 6.5 * math.sin(math.radians(22.5 + 45 * k)))
               for k in range(8)]
    frames[12].polygon(octagon, (217, 58, 47))
    frames[12].rect(4.5, 7, 11.5, 9, WHITE)
    if mirrored:
        for f in frames:
            f.px = [list(reversed(row)) for row in f.px]
    return frames


def speaker(c, ox, rgb):
    c.polygon([(ox + 2, 6), (ox + 5, 6), (ox + 9, 2.5), (ox + 9, 13.5), (ox + 5, 10), (ox + 2, 10)], rgb)
    c.arc(ox + 10, 8, 3, -45, 45, 1.2, rgb)
    c.arc(ox + 10, 8, 5.5, -45, 45, 1.2, rgb)


def popup_mark():
    c = Canvas(16, 16)
    c.rect(1, 3, 15, 13, (120, 120, 120))
    c.rect(2, 6, 14, 12, WHITE)
    c.rect(2, 4, 14, 6, (0, 98, 148))
    return c


def pictures():
    """File name -> (kind, picture) of every file the scripts include."""
    out = {}

    def keyed(name, c):
        out[name + ".bmp"] = bmp24(c.keyed())

    for kind in ("available", "away", "busy", "offline", "unknown", "invalid"):
        keyed("presence-" + kind, presence(kind))
    keyed("status-strip", status_strip())
    arrow = Canvas(9, 16)
    arrow.polygon([(0.5, 5.5), (8.5, 5.5), (4.5, 10.5)], (70, 70, 70))
    arrow.polygon([(1.8, 6.2), (7.2, 6.2), (4.5, 9.3)], WHITE)
    keyed("avail-arrow", arrow)
    keyed("avail-indent", Canvas(26, 16))
    keyed("secure-space", Canvas(20, 16))
    keyed("pane-arrow", strip([chevron(False, (120, 120, 120)), chevron(True, (120, 120, 120)),
                               chevron(False, (0, 84, 180)), chevron(True, (0, 84, 180))]))
    keyed("folder-collapsed", triangle(9, 9, [(2, 0.5), (7.5, 4.5), (2, 8.5)], (90, 90, 90)))
    keyed("folder-expanded", triangle(9, 9, [(0.5, 2), (8.5, 2), (4.5, 7.5)], (90, 90, 90)))
    tab = Canvas(16, 16)
    person(tab, 10.5, 4, 0.85, (60, 150, 70))
    person(tab, 6, 5.5, 1.0, BLUE)
    keyed("tab-contacts", tab)
    keyed("emoticons", strip([face(i) for i in range(12)]))
    link = Canvas(32, 32)
    link.disc(16, 16, 15, BLUE)
    person(link, 16, 10.5, 1.7, WHITE)
    keyed("sign-in-link", link)
    back = Canvas(96, 96)
    feather(back, 0, 0, 96, (214, 228, 248), (190, 210, 240))
    keyed("background", back)
    title = header(52, 52)
    feather(title, 4, 4, 44, BLUE, (0, 84, 180))
    out["header-title.bmp"] = bmp24(title.flat(WHITE))
    out["header-middle.bmp"] = bmp24(header(4, 52).flat(WHITE))
    right = header(64, 52)
    for k in range(3):
        right.arc(96, 60, 30 + 9 * k, 180, 270, 3, (190 - 20 * k, 212 - 15 * k, 245))
    out["header-right.bmp"] = bmp24(right.flat(WHITE))
    out["login-banner.bmp"] = bmp24(banner(320, 56, (0, 84, 180), (14, 4, 48), 22, 10, 0.9, 3).flat(WHITE))
    out["app.ico"] = icon_file([app_icon(16), app_icon(32), app_icon(48)])
    out["hand.cur"] = icon_file([hand_cursor()], kind=2, hotspot=(7, 1))
    out["connecting.avi"] = avi(clip_connecting(), 8)
    out["searching.avi"] = avi(clip_searching(), 8)
    conversation_pictures(keyed, out)

    out["history.ico"] = icon_file([clock_page(16), clock_page(32), clock_page(48)])
    keyed("event", event_mark())
    keyed("sort-up", sort_mark(True))
    keyed("sort-down", sort_mark(False))
    keyed("session-download", download_mark())
    play = Canvas(16, 16)
    play.polygon([(4, 2.5), (13, 8), (4, 13.5)], (60, 179, 67))
    keyed("play", play)
    sound = Canvas(16, 16)
    speaker(sound, 1, (90, 90, 90))
    keyed("alert-sound", sound)
    keyed("alert-popup", popup_mark())
    padlock = Canvas(16, 16)
    lock(padlock, 0, (140, 110, 40))
    keyed("lock", padlock)
    out["about-banner.bmp"] = bmp24(banner(400, 90, (0, 70, 160), (18, 6, 78), 18, 18, 0.7, 4).flat(WHITE))
    return out


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for name, data in pictures().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
