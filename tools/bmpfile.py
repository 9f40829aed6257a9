"""Windows bitmap files for the project's picture scripts: rows of (r, g, b)
pixels, top row first, written bottom-up as the format stores them."""
import struct


def header(w, h, bits, image, colours=0):
    """The file and info headers of a picture whose pixel data is `image`,
    with `colours` palette entries between them."""
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(image), 2835, 2835, colours, 0)
    offset = 14 + 40 + colours * 4
    return struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset) + info


def bmp24(rows):
    """A 24-bit picture."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + b"\0" * (stride - len(line))
    return header(w, h, 24, data) + data
