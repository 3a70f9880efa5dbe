#!/usr/bin/env python3
"""Draws the program's pictures: the five 16 x 16 bitmaps as XPM files (24-bit
colours on a white background, which the program draws transparent) and the
main icon as a PNG. Run it from this folder; its output is committed."""
import math
import struct
import zlib

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def blank(w, h, colour=WHITE):
    return [[colour] * w for _ in range(h)]


def line(img, x0, y0, x1, y1, colour):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        img[y][x] = colour


def chart(line_colour, bar_colour):
    img = blank(16, 16)
    line(img, 1, 15, 14, 15, BLACK)  # base line
    line(img, 1, 1, 1, 15, BLACK)  # axis
    for x, top in ((3, 11), (6, 9), (9, 12), (12, 8)):  # bars
        for y in range(top, 15):
            img[y][x] = bar_colour
            img[y][x + 1] = bar_colour
    points = [(3, 8), (6, 4), (9, 7), (12, 2), (14, 3)]
    for (xa, ya), (xb, yb) in zip(points, points[1:]):
        line(img, xa, ya, xb, yb, line_colour)
        line(img, xa, ya + 1, xb, yb + 1, line_colour)
    return img


def arrow(up):
    img = blank(16, 16)
    for y in range(16):
        for x in range(16):
            # Head: rows 1-7 widening downwards; shaft: columns 6-9.
            row = y if up else 15 - y
            if 1 <= row <= 7 and abs(x - 7.5) <= row - 0.5:
                img[y][x] = BLACK
            elif 8 <= row <= 14 and 6 <= x <= 9:
                img[y][x] = BLACK
    return img


def equals_circle():
    img = blank(16, 16)
    for y in range(16):
        for x in range(16):
            r = math.hypot(x - 7.5, y - 7.5)
            if 6.0 <= r <= 7.5:
                img[y][x] = BLACK
    for y in (5, 6, 9, 10):
        for x in range(5, 11):
            img[y][x] = BLACK
    return img


def write_xpm(name, img):
    colours = sorted({c for row in img for c in row})
    keys = ".#abcdefghijklmnopqrstuvwxyz"
    key = {c: keys[i] for i, c in enumerate(colours)} if WHITE not in colours else None
    if key is None:
        others = [c for c in colours if c != WHITE]
        key = {WHITE: "."}
        key.update({c: keys[i + 1] for i, c in enumerate(others)})
    lines = [f'"{len(img[0])} {len(img)} {len(key)} 1",']
    lines += [f'"{k} c #{c[0]:02X}{c[1]:02X}{c[2]:02X}",' for c, k in key.items()]
    lines += ['"' + "".join(key[c] for c in row) + '",' for row in img]
    lines[-1] = lines[-1].rstrip(",")
    with open(f"bitmaps/{name}.xpm", "w") as f:
        f.write("/* XPM */\n")
        f.write(f"static const char* {name}[] = {{\n")
        f.write("\n".join(lines) + "\n};\n")


def icon(size=32):
    """A wind vane on a sky-blue disc."""
    img = [[(0, 0, 0, 0)] * size for _ in range(size)]
    c = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            if math.hypot(x - c, y - c) <= c:
                img[y][x] = (70, 140, 220, 255)
    navy = (20, 30, 90, 255)
    for y in range(8, 29):  # pole
        img[y][15] = navy
        img[y][16] = navy
    for x in range(9, 24):  # base
        img[28][x] = navy
    for i in range(12):  # wind sock, narrowing to the right
        half = 4 - i // 3
        for y in range(10 - half, 10 + half + 1):
            stripe = (230, 60, 40, 255) if (i // 3) % 2 == 0 else (255, 255, 255, 255)
            img[y][17 + i] = stripe
    return img


def write_png(path, img):
    h, w = len(img), len(img[0])
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


write_xpm("CHART1H", chart((0, 150, 0), (160, 220, 160)))
write_xpm("CHART12H", chart((0, 0, 200), (160, 180, 240)))
write_xpm("TREND_0", arrow(up=False))
write_xpm("TREND_1", equals_circle())
write_xpm("TREND_2", arrow(up=True))
write_png("icons/wiatrownik.png", icon())
