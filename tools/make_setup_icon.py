#!/usr/bin/env python3
"""Draws the setup's application icon and writes it as a multi-size .ico file.

The picture: a rounded square in a blue gradient with a white "V" above a yellow bar.
Sizes 16, 24, 32 and 48 are 32-bit bitmaps with an AND mask; 256 is a PNG entry, as the
system expects for that size. The icon is committed as resources/setup.ico; run this again
only to change it.

    make_setup_icon.py OUTPUT.ico
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SAMPLES = 4  # supersampling per axis


def _inside_rounded_square(x, y, radius):
    # Coordinates in the unit square.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def _distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def _sample(x, y):
    """Colour (r, g, b, a) of the picture at (x, y) in the unit square, y downwards."""
    margin = 0.04
    if not (margin <= x <= 1 - margin and margin <= y <= 1 - margin):
        return (0, 0, 0, 0)
    u = (x - margin) / (1 - 2 * margin)
    v = (y - margin) / (1 - 2 * margin)
    if not _inside_rounded_square(u, v, 0.2):
        return (0, 0, 0, 0)
    # Background: blue, lighter at the top left.
    shade = 0.5 * (u + v)
    colour = (int(40 + 30 * (1 - shade)), int(110 + 60 * (1 - shade)), int(200 + 40 * (1 - shade)), 255)
    # The "V": two strokes meeting at the bottom.
    stroke = 0.085
    if (_distance_to_segment(u, v, 0.24, 0.18, 0.5, 0.66) <= stroke or
            _distance_to_segment(u, v, 0.76, 0.18, 0.5, 0.66) <= stroke):
        return (255, 255, 255, 255)
    # The tray under it.
    if 0.2 <= u <= 0.8 and 0.78 <= v <= 0.86:
        return (250, 210, 70, 255)
    return colour


def _render(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = _sample((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / n
            if acc[3]:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def _bitmap_entry(rows):
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def _png_entry(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def build_icon():
    images = []
    for size in SIZES:
        rows = _render(size)
        images.append((size, _png_entry(rows) if size >= 256 else _bitmap_entry(rows)))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, data in images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], 'wb') as f:
        f.write(build_icon())


if __name__ == '__main__':
    main()
