#!/usr/bin/env python3
"""Draws the wizard's pictures: the side picture of the frame and the language flags.

Writes into the given folder (default: resources/images beside this script's folder)
    side.bmp          the frame's side picture, 87 x 171 pixels (58 x 105 dialog units at
                      the usual 96 DPI base units of the dialog font), 24-bit
    flag_<name>.ico   one flag per language, a single 16 x 12 image of 24 bits with an
                      empty mask (fully opaque)

The flags are simple drawings in the flags' usual colours: recognisable at 16 x 12 pixels,
not heraldic copies. The files are committed; run this again after changing a drawing.
Only the standard library is used, so the script runs wherever Python 3 does.
"""

import argparse
import math
import os
import struct
import sys

FLAG_WIDTH, FLAG_HEIGHT = 16, 12
SIDE_WIDTH, SIDE_HEIGHT = 87, 171

WHITE = (255, 255, 255)
RED = (206, 17, 38)
BLUE = (0, 56, 168)
NAVY = (1, 33, 105)
YELLOW = (252, 209, 22)
GREEN = (0, 122, 61)
BLACK = (0, 0, 0)
GOLD = (255, 206, 0)


def stripes(colours, vertical=False, weights=None):
    """Equal (or weighted) stripes, top to bottom or left to right."""
    weights = weights or [1] * len(colours)
    total = float(sum(weights))

    def draw(x, y):
        t = (x / FLAG_WIDTH) if vertical else (y / FLAG_HEIGHT)
        edge = 0.0
        for colour, weight in zip(colours, weights):
            edge += weight / total
            if t < edge:
                return colour
        return colours[-1]
    return draw


def nordic_cross(field, cross, inner=None):
    """A cross shifted towards the hoist; INNER draws a narrower cross inside a wider one."""
    def draw(x, y):
        if inner is None:
            return cross if (4.5 <= x < 7.0 or 4.75 <= y < 7.25) else field
        if 5.0 <= x < 7.0 or 5.0 <= y < 7.0:
            return inner
        return cross if (4.0 <= x < 8.0 or 4.0 <= y < 8.0) else field
    return draw


def disc(field, colour, cx, cy, r):
    def draw(x, y):
        return colour if math.hypot(x - cx, y - cy) <= r else field
    return draw


def overlay(base, shape):
    """SHAPE answers a colour or None (transparent) for each point."""
    def draw(x, y):
        c = shape(x, y)
        return base(x, y) if c is None else c
    return draw


def star(colour, cx, cy, r):
    """A five-pointed star: the outline's radius falls from R at a point to 0.4 R between two."""
    def draw(x, y):
        dx, dy = x - cx, cy - y
        d = math.hypot(dx, dy)
        if d > r:
            return None
        a = math.atan2(dx, dy) % (2 * math.pi / 5) - math.pi / 5
        k = abs(a) / (math.pi / 5)
        return colour if d <= 0.4 * r + 0.6 * r * k else None
    return draw


def england(x, y):
    # The union flag, simplified: blue field, white saltire and cross, red cross.
    cx, cy = FLAG_WIDTH / 2.0, FLAG_HEIGHT / 2.0
    if abs(x - cx) < 1.2 or abs(y - cy) < 1.2:
        return RED
    if abs(x - cx) < 2.2 or abs(y - cy) < 2.2:
        return WHITE
    u, v = (x - cx) / cx, (y - cy) / cy
    if abs(abs(u) - abs(v)) < 0.2:
        return RED if abs(abs(u) - abs(v)) < 0.08 else WHITE
    return NAVY


def czech(x, y):
    # Blue wedge from the hoist to the centre over white and red halves.
    if x < (FLAG_WIDTH / 2.0) * (1 - abs(y - FLAG_HEIGHT / 2.0) / (FLAG_HEIGHT / 2.0)):
        return (17, 69, 126)
    return WHITE if y < FLAG_HEIGHT / 2.0 else (215, 20, 26)


def greece(x, y):
    blue = (13, 94, 175)
    if x < 6.0 and y < 6.0:
        return WHITE if (2.5 <= x < 3.5 or 2.5 <= y < 3.5) else blue
    return blue if int(y * 9 / FLAG_HEIGHT) % 2 == 0 else WHITE


def israel(x, y):
    blue = (0, 56, 184)
    if 1.0 <= y < 2.5 or 9.5 <= y < 11.0:
        return blue
    # A hexagram outline: two triangles around the centre.
    dx, dy = x - 8.0, y - 6.0
    for sign in (1, -1):
        # Distance to the triangle with its apex up (sign 1) or down (-1).
        t = sign * dy
        inside = t >= -2.0 and (abs(dx) * 1.73 + t) <= 3.0
        on_edge = inside and not (t >= -1.3 and (abs(dx) * 1.73 + t) <= 1.8)
        if on_edge:
            return blue
    return WHITE


def portugal(x, y):
    if math.hypot(x - 6.0, y - 6.0) <= 2.6:
        return YELLOW if math.hypot(x - 6.0, y - 6.0) > 1.6 else RED
    return (0, 102, 0) if x < 6.0 else (255, 0, 0)


def turkey(x, y):
    red = (227, 10, 23)
    if math.hypot(x - 5.5, y - 6.0) <= 3.5 and math.hypot(x - 6.6, y - 6.0) > 2.8:
        return WHITE
    if star(WHITE, 10.3, 6.0, 1.6)(x, y):
        return WHITE
    return red


def china(x, y):
    return overlay(lambda x, y: (238, 28, 37), star(YELLOW, 3.5, 3.5, 2.6))(x, y)


def vietnam(x, y):
    return overlay(lambda x, y: (218, 37, 29), star(YELLOW, 8.0, 6.0, 4.2))(x, y)


FLAGS = {
    # name: (language index, drawing)
    "french": (0, stripes([(0, 35, 149), WHITE, (237, 41, 57)], vertical=True)),
    "english": (1, england),
    "german": (2, stripes([BLACK, (221, 0, 0), GOLD])),
    "spanish": (3, stripes([(170, 21, 27), (241, 191, 0), (170, 21, 27)], weights=[1, 2, 1])),
    "portuguese": (4, portugal),
    "dutch": (5, stripes([(174, 28, 40), WHITE, (33, 70, 139)])),
    "danish": (6, nordic_cross((200, 16, 46), WHITE)),
    "turkish": (7, turkey),
    "bulgarian": (8, stripes([WHITE, (0, 150, 110), (214, 38, 18)])),
    "romanian": (9, stripes([(0, 43, 127), (252, 209, 22), (206, 17, 38)], vertical=True)),
    "chinese": (10, china),
    "italian": (11, stripes([(0, 146, 70), WHITE, (206, 43, 55)], vertical=True)),
    "czech": (12, czech),
    "norwegian": (13, nordic_cross((186, 12, 47), WHITE, inner=(0, 32, 91))),
    "greek": (14, greece),
    "polish": (15, stripes([WHITE, (220, 20, 60)])),
    "hebrew": (16, israel),
    "vietnamese": (17, vietnam),
    "japanese": (18, disc(WHITE, (188, 0, 45), 8.0, 6.0, 3.4)),
    "hungarian": (19, stripes([(205, 42, 62), WHITE, (67, 111, 77)])),
    "serbian": (20, stripes([(198, 54, 60), (12, 64, 118), WHITE])),
}


def sample(draw, width, height):
    """Rows of (r, g, b), top row first; each pixel is the mean of 3 x 3 sub-samples."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0, 0, 0]
            for sy in range(3):
                for sx in range(3):
                    c = draw(px + (sx + 0.5) / 3.0, py + (sy + 0.5) / 3.0)
                    for i in range(3):
                        acc[i] += c[i]
            row.append(tuple(int(round(a / 9.0)) for a in acc))
        rows.append(row)
    return rows


def dib_rows(rows):
    """Bottom-up BGR rows, each padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (-len(line) % 4)
        out += line
    return bytes(out)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, image_size, 2835, 2835, 0, 0)


def write_bmp(path, rows):
    width, height = len(rows[0]), len(rows)
    pixels = dib_rows(rows)
    header = info_header(width, height, len(pixels))
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(file_header + header + pixels)


def write_ico(path, rows):
    width, height = len(rows[0]), len(rows)
    pixels = dib_rows(rows)
    mask_stride = ((width + 31) // 32) * 4
    mask = b"\0" * (mask_stride * height)  # every pixel opaque
    # An icon's header counts the colour image and the mask: twice the height.
    image = info_header(width, height * 2, len(pixels) + len(mask)) + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, 1, 24, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


def side_picture(x, y):
    """A calm vertical gradient from deep blue to light blue with three rising discs."""
    t = y / SIDE_HEIGHT
    top, bottom = (16, 52, 120), (150, 196, 236)
    base = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
    for cx, cy, r, shade in ((30.0, 120.0, 26.0, 0.18), (58.0, 78.0, 18.0, 0.26), (40.0, 40.0, 11.0, 0.34)):
        if math.hypot(x - cx, y - cy) <= r:
            base = tuple(b + (255 - b) * shade for b in base)
    # A thin light band near the bottom, like a horizon.
    if 150.0 <= y < 152.0:
        base = tuple(b + (255 - b) * 0.5 for b in base)
    return tuple(int(b) for b in base)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "..", "resources", "images"))
    args = parser.parse_args(argv)
    os.makedirs(args.folder, exist_ok=True)
    write_bmp(os.path.join(args.folder, "side.bmp"), sample(side_picture, SIDE_WIDTH, SIDE_HEIGHT))
    for name, (_, draw) in sorted(FLAGS.items()):
        write_ico(os.path.join(args.folder, "flag_%s.ico" % name), sample(draw, FLAG_WIDTH, FLAG_HEIGHT))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
