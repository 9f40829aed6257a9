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


def status_strip():
    c = Canvas(96, 16)
    lock(c, 0, (140, 140, 140))
    lock(c, 16, DARK)
    # bell and bell with a stroke
    for ox in (32, 48):
        c.polygon([(ox + 8, 2.5), (ox + 12, 6), (ox + 12.5, 11), (ox + 14, 12.5), (ox + 2, 12.5), (ox + 3.5, 11),
                   (ox + 4, 6)], (90, 90, 90))
        c.disc(ox + 8, 13.6, 1.4, (90, 90, 90))
    c.line(50, 2, 62, 14, 1.6, (200, 40, 40))
    speaker(c, 64, (90, 90, 90))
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



# ---- pictures of the history, chat-room, broadcast, archive and preference windows


def megaphone(c, ox, oy, s, rgb):
    """A megaphone pointing right, in a box of 16 * s pixels."""
    def p(u, v):
        return (ox + u * s, oy + v * s)

    c.polygon([p(2, 6), p(6, 6), p(13, 2), p(13, 14), p(6, 10), p(2, 10)], rgb)
    c.rect(*p(4, 10), *p(6.5, 14), rgb)
    c.arc(ox + 13.5 * s, oy + 8 * s, 1.8 * s, -60, 60, 1.1 * s, rgb)


def bubble(c, x0, y0, x1, y1, tail_left, rgb):
    r = (y1 - y0) * 0.3
    c.shape(lambda x, y: (max(x0 + r - x, 0, x - (x1 - r)) ** 2 + max(y0 + r - y, 0, y - (y1 - r)) ** 2) <= r * r, rgb)
    tx = x0 + (x1 - x0) * (0.25 if tail_left else 0.75)
    c.polygon([(tx - 1.5, y1 - 0.5), (tx + 1.5, y1 - 0.5), (tx - 2.5 if tail_left else tx + 2.5, y1 + 2.5)], rgb)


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


def chat_bubbles(size):
    c = Canvas(size, size)
    s = size / 32.0
    bubble(c, 1 * s, 3 * s, 21 * s, 17 * s, True, BLUE)
    bubble(c, 11 * s, 12 * s, 31 * s, 26 * s, False, (60, 179, 67))
    for k in range(3):
        c.disc((16 + 5 * k) * s, 19 * s, 1.4 * s, WHITE)
    return c


def megaphone_icon(size):
    c = Canvas(size, size)
    megaphone(c, 0, 0, size / 16.0, (217, 58, 47))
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


def session_kind(kind):
    c = Canvas(16, 16)
    if kind == "system":
        megaphone(c, 0, 0, 1.0, (217, 58, 47))
    elif kind == "broadcast":
        megaphone(c, 0, 0, 1.0, BLUE)
    elif kind == "chat":
        bubble(c, 0.5, 1.5, 10.5, 8.5, True, BLUE)
        bubble(c, 5.5, 6.5, 15.5, 13.5, False, (60, 179, 67))
    else:  # a file downloaded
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


def archive_toolbar(mirrored):
    """Fourteen 16 x 16 frames; the window uses frames 5 to 12."""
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
    return strip(frames)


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
    for name, size_fn in (("history", clock_page), ("chatrooms", chat_bubbles), ("broadcasts", megaphone_icon)):
        out[name + ".ico"] = icon_file([size_fn(16), size_fn(32), size_fn(48)])
    keyed("event", event_mark())
    keyed("sort-up", sort_mark(True))
    keyed("sort-down", sort_mark(False))
    keyed("system-broadcast", session_kind("system"))
    keyed("session-broadcast", session_kind("broadcast"))
    keyed("session-chat", session_kind("chat"))
    keyed("session-download", session_kind("download"))
    keyed("archive-toolbar", archive_toolbar(False))
    keyed("archive-toolbar-rtl", archive_toolbar(True))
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
