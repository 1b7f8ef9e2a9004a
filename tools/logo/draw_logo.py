#!/usr/bin/env python3
"""Draws Fretlark's logo, resources/fretlarkLogo.png (2164 x 448, with alpha),
and the application's icon, resources/fretlarkIcon.png (256 x 256).

The emblem is a ring around three frets crossed by a pitch trace in flight;
beside it, in the logo, the name, lettered from round-capped strokes; in the
icon it sits on a dark disc. Only the standard library is used, so the
pictures can be redrawn anywhere:

    python3 tools/logo/draw_logo.py
"""

import math
import os
import struct
import zlib
from array import array

LOGO_SIZE = (2164, 448)
ICON_SIZE = (256, 256)

INK = (238, 234, 247)
MINT = (169, 255, 209)
VIOLET = (160, 139, 255)
BACKGROUND = (16, 16, 27)


class Layer:
    """Coverage of one colour, 0..1 per pixel, built from antialiased shapes."""

    def __init__(self, size, colour, opacity=1.0):
        self.width, self.height = size
        self.colour = colour
        self.opacity = opacity
        self.coverage = array("f", bytes(4 * self.width * self.height))

    def shape(self, distance, left, top, right, bottom):
        # distance(x, y) is the signed distance from a pixel centre to the
        # shape's edge, negative inside; a pixel is covered over its last unit.
        x0, y0 = max(0, int(left) - 1), max(0, int(top) - 1)
        x1, y1 = min(self.width, int(right) + 2), min(self.height, int(bottom) + 2)
        cov = self.coverage
        for y in range(y0, y1):
            row = y * self.width
            cy = y + 0.5
            for x in range(x0, x1):
                c = 0.5 - distance(x + 0.5, cy)
                if c > 0.0:
                    c = 1.0 if c > 1.0 else c
                    if c > cov[row + x]:
                        cov[row + x] = c

    def stroke(self, ax, ay, bx, by, radius):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9

        def distance(px, py):
            t = ((px - ax) * dx + (py - ay) * dy) / length2
            t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
            ex, ey = px - ax - t * dx, py - ay - t * dy
            return math.sqrt(ex * ex + ey * ey) - radius

        self.shape(distance, min(ax, bx) - radius, min(ay, by) - radius,
                   max(ax, bx) + radius, max(ay, by) + radius)

    def polyline(self, points, radius):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            self.stroke(ax, ay, bx, by, radius)

    def ring(self, cx, cy, radius, half_width):
        def distance(px, py):
            return abs(math.hypot(px - cx, py - cy) - radius) - half_width

        reach = radius + half_width
        self.shape(distance, cx - reach, cy - reach, cx + reach, cy + reach)


def arc(cx, cy, radius, start, end, steps=24):
    return [(cx + radius * math.cos(start + (end - start) * k / steps),
             cy + radius * math.sin(start + (end - start) * k / steps)) for k in range(steps + 1)]


# Letters as centre lines in a box of the given width and the cap height,
# with the origin at the top left; r is the stroke radius.
CAP = 236
R = 21
TOP, BOTTOM, MIDDLE = R, CAP - R, CAP / 2


def letter_f(w):
    return [[(R, BOTTOM), (R, TOP), (w - R, TOP)], [(R, MIDDLE), (w * 0.78, MIDDLE)]]


def letter_e(w):
    return [[(w - R, TOP), (R, TOP), (R, BOTTOM), (w - R, BOTTOM)], [(R, MIDDLE), (w * 0.8, MIDDLE)]]


def letter_r(w):
    bowl = (MIDDLE - TOP) / 2
    turn = w - R - bowl
    return [[(R, BOTTOM), (R, TOP), (turn, TOP)]
            + arc(turn, TOP + bowl, bowl, -math.pi / 2, math.pi / 2)
            + [(R, MIDDLE)],
            [(turn - 8, MIDDLE), (w - R, BOTTOM)]]


def letter_t(w):
    return [[(R, TOP), (w - R, TOP)], [(w / 2, TOP), (w / 2, BOTTOM)]]


def letter_l(w):
    return [[(R, TOP), (R, BOTTOM), (w - R, BOTTOM)]]


def letter_a(w):
    bar = TOP + 0.64 * (BOTTOM - TOP)
    inset = (w / 2 - R) * (BOTTOM - bar) / (BOTTOM - TOP)
    return [[(R, BOTTOM), (w / 2, TOP), (w - R, BOTTOM)], [(R + inset, bar), (w - R - inset, bar)]]


def letter_k(w):
    return [[(R, TOP), (R, BOTTOM)], [(w - R, TOP), (R + 6, MIDDLE + 14)], [(R + w * 0.3, MIDDLE - 10), (w - R, BOTTOM)]]


def draw_word(layer, letters, left, top, gap):
    x = left
    for make, width in letters:
        for line in make(width):
            layer.polyline([(x + px, top + py) for px, py in line], R)
        x += width + gap
    return x - gap


# The emblem's own size is that of the logo; scale shrinks it about its centre.
def draw_emblem(violet, ink, mint, cx, cy, scale=1.0):
    violet.ring(cx, cy, 176 * scale, 11 * scale)

    inner = 150
    for offset in (-74, 0, 74):
        half = (math.sqrt(inner * inner - offset * offset) - 18) * scale
        ink.stroke(cx + offset * scale, cy - half, cx + offset * scale, cy + half, 5 * scale)

    # A rising, settling pitch trace: the tracked note taking wing.
    trace = []
    for k in range(97):
        t = k / 96
        x = cx + (-128 + 244 * t) * scale
        y = cy + (54 - 108 * t + 46 * math.sin(2.6 * math.pi * t) * (1 - t)) * scale
        trace.append((x, y))
    mint.polyline(trace, 13 * scale)
    mint.ring(trace[-1][0], trace[-1][1], 0, 19 * scale)


def write_png(path, layers):
    width, height = layers[0].width, layers[0].height
    pixels = bytearray(4 * width * height)
    for layer in layers:
        r, g, b = layer.colour
        for i, c in enumerate(layer.coverage):
            if c <= 0.0:
                continue
            a = c * layer.opacity
            j = 4 * i
            below = pixels[j + 3] / 255.0 * (1.0 - a)
            out = a + below
            pixels[j] = round((r * a + pixels[j] * below) / out)
            pixels[j + 1] = round((g * a + pixels[j + 1] * below) / out)
            pixels[j + 2] = round((b * a + pixels[j + 2] * below) / out)
            pixels[j + 3] = round(out * 255.0)

    stride = 4 * width
    raw = b"".join(b"\x00" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw_logo(path):
    size = LOGO_SIZE
    violet, frets, mint, ink = Layer(size, VIOLET), Layer(size, INK, 0.45), Layer(size, MINT), Layer(size, INK)
    draw_emblem(violet, frets, mint, 224, 224)

    top = (size[1] - CAP) / 2
    after_fret = draw_word(ink, [(letter_f, 150), (letter_r, 172), (letter_e, 150), (letter_t, 168)], 470, top, 44)
    draw_word(mint, [(letter_l, 140), (letter_a, 196), (letter_r, 172), (letter_k, 172)], after_fret + 44, top, 44)
    write_png(path, [violet, frets, mint, ink])


# The frets get stronger ink than in the logo: at this size its faint strokes
# would vanish into the disc.
def draw_icon(path):
    size = ICON_SIZE
    disc, violet, frets, mint = Layer(size, BACKGROUND), Layer(size, VIOLET), Layer(size, INK, 0.7), Layer(size, MINT)
    centre = size[0] / 2
    disc.ring(centre, centre, 0, centre - 2)
    draw_emblem(violet, frets, mint, centre, centre, 0.6)
    write_png(path, [disc, violet, frets, mint])


def main():
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
    draw_logo(os.path.join(resources, "fretlarkLogo.png"))
    draw_icon(os.path.join(resources, "fretlarkIcon.png"))


if __name__ == "__main__":
    main()
