#!/usr/bin/env python3
"""draw_icons.py - draws the tray's four state icons (16 and 32 pixels, 32-bit
with alpha) and writes them as .ico files beside this script:

  stopped.ico   grey card outline, red badge with a white cross
  noreader.ico  grey card outline, amber badge with a white "!"
  ready.ico     green card outline, green badge with a white tick
  card.ico      a blue card with its photo and lines: a card on the reader

Shapes are measured on a 32 x 32 grid and sampled 4 x 4 times per pixel.
Run it again after a change: python3 tray/icons/draw_icons.py
"""
import math
import os
import struct

GREY = (0x6B, 0x6B, 0x6B)
RED = (0xC6, 0x28, 0x28)
AMBER = (0xE0, 0x8A, 0x00)
GREEN = (0x2E, 0x7D, 0x32)
BLUE = (0x15, 0x65, 0xC0)
WHITE = (0xFF, 0xFF, 0xFF)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(shape_outer, shape_inner):
    return lambda x, y: shape_outer(x, y) and not shape_inner(x, y)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def card_outline(color):
    outer = rounded_rect(1.5, 5, 30.5, 25, 3.5)
    inner = rounded_rect(4, 7.5, 28, 22.5, 1.5)
    return [(ring(outer, inner), color), (inner, WHITE)]


BADGE = (23, 22, 8.5)


def badge(color, marks):
    cx, cy, r = BADGE
    return [(circle(cx, cy, r + 1.6), WHITE), (circle(cx, cy, r), color)] + [(m, WHITE) for m in marks]


def layers(state):
    cx, cy, _ = BADGE
    if state == "stopped":
        return card_outline(GREY) + badge(RED, [segment(cx - 4, cy - 4, cx + 4, cy + 4, 2.8),
                                                 segment(cx - 4, cy + 4, cx + 4, cy - 4, 2.8)])
    if state == "noreader":
        return card_outline(GREY) + badge(AMBER, [segment(cx, cy - 5, cx, cy + 1, 3.0), circle(cx, cy + 4.6, 1.7)])
    if state == "ready":
        return card_outline(GREEN) + badge(GREEN, [segment(cx - 4.5, cy, cx - 1.2, cy + 3.5, 2.8),
                                                    segment(cx - 1.2, cy + 3.5, cx + 4.8, cy - 3.5, 2.8)])
    # card: the card itself, filled, with a photo and three lines of text.
    return [(rounded_rect(1.5, 5, 30.5, 27, 3.5), BLUE),
            (rounded_rect(5, 9, 13, 20, 1), WHITE),
            (circle(9, 12.5, 2.2), BLUE),
            (rounded_rect(6.3, 15.3, 11.7, 20, 2.2), BLUE),
            (rounded_rect(16, 10, 27, 12, 1), WHITE),
            (rounded_rect(16, 14.5, 27, 16.5, 1), WHITE),
            (rounded_rect(16, 19, 23, 21, 1), WHITE),
            (rounded_rect(5, 23, 27, 24.5, 0.75), WHITE)]


def render(state, size):
    scale = 32.0 / size
    n = 4
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) * scale
                    y = (py + (sy + 0.5) / n) * scale
                    colour = None
                    for shape, c in layers(state):
                        if shape(x, y):
                            colour = c
                    if colour:
                        r += colour[0]; g += colour[1]; b += colour[2]; a += 1
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def dib(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(struct.pack("BBBB", b, g, r, a) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + body + b"\0" * (mask_row * size)


def write_ico(path, images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs.append(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for state in ("stopped", "noreader", "ready", "card"):
        write_ico(os.path.join(here, state + ".ico"), [(s, dib(render(state, s))) for s in (16, 32)])


if __name__ == "__main__":
    main()
