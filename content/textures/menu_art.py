#!/usr/bin/env python3
"""Draws the menu art as PNG files beside this script (standard library only):
menu_background.png - a moonlit night, a dead tree and a dark house with one lit window where
                      a clown's face looks out;
menu_clown.png      - the clown face alone on transparency (splash logo, menu title mark);
menu_lock.png       - a closed level's tile: dark boards and a bone-white padlock.
Run again after a change; the output is the same every time."""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, rows):
    """rows: list of bytearrays of RGBA pixels."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def clamp01(x):
    return 0.0 if x < 0 else 1.0 if x > 1 else x


def smooth(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


class Canvas:
    def __init__(self, w, h, colour=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[list(colour) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.w and 0 <= y < self.h and alpha > 0:
            p = self.px[y][x]
            a = clamp01(alpha) * (colour[3] if len(colour) > 3 else 1.0)
            for i in range(3):
                p[i] = p[i] + (colour[i] - p[i]) * a
            p[3] = p[3] + (1.0 - p[3]) * a

    def shape(self, x0, y0, x1, y1, coverage, colour):
        """coverage(x, y) -> 0..1 for pixel centres inside the box."""
        for y in range(max(0, int(y0)), min(self.h, int(y1) + 1)):
            for x in range(max(0, int(x0)), min(self.w, int(x1) + 1)):
                a = coverage(x + 0.5, y + 0.5)
                if a > 0:
                    self.blend(x, y, colour, a)

    def disc(self, cx, cy, r, colour, soft=1.0):
        self.shape(cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2,
                   lambda x, y: clamp01(r - math.hypot(x - cx, y - cy) + 0.5 * soft) / soft if soft else 1.0,
                   colour)

    def ellipse(self, cx, cy, rx, ry, colour, angle=0.0):
        ca, sa = math.cos(angle), math.sin(angle)
        m = max(rx, ry)

        def cov(x, y):
            dx, dy = x - cx, y - cy
            u, v = (dx * ca + dy * sa) / rx, (-dx * sa + dy * ca) / ry
            d = (math.sqrt(u * u + v * v) - 1.0) * min(rx, ry)
            return clamp01(0.5 - d)
        self.shape(cx - m - 2, cy - m - 2, cx + m + 2, cy + m + 2, cov, colour)

    def polygon(self, pts, colour):
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]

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

        def cov(x, y):  # 2x2 supersampling for soft edges
            return sum(inside(x + ox, y + oy) for ox in (-0.25, 0.25) for oy in (-0.25, 0.25)) / 4.0
        self.shape(min(xs), min(ys), max(xs), max(ys), cov, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.shape(x0, y0, x1 - 1, y1 - 1, lambda x, y: 1.0, colour)

    def line(self, x0, y0, x1, y1, width, colour):
        length = math.hypot(x1 - x0, y1 - y0) or 1.0

        def cov(x, y):
            t = clamp01(((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length))
            px, py = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            return clamp01(width * 0.5 - math.hypot(x - px, y - py) + 0.5)
        pad = width + 2
        self.shape(min(x0, x1) - pad, min(y0, y1) - pad, max(x0, x1) + pad, max(y0, y1) + pad, cov, colour)

    def rows(self):
        out = []
        for row in self.px:
            b = bytearray()
            for p in row:
                b += bytes(int(round(clamp01(c) * 255)) for c in p)
            out.append(b)
        return out


def clown_face(c, cx, cy, r, glow=True):
    """A grinning clown's head: pale face, red nose, black eyes, a wide red grin, tufts of hair."""
    bone = (0.93, 0.89, 0.80, 1.0)
    blood = (0.62, 0.03, 0.04, 1.0)
    black = (0.02, 0.01, 0.01, 1.0)
    if glow:
        c.disc(cx, cy, r * 1.5, (0.55, 0.02, 0.02, 0.10), soft=r * 0.6)
    for side in (-1, 1):  # hair tufts
        for k in range(3):
            c.disc(cx + side * r * (0.95 + 0.12 * k), cy - r * (0.35 - 0.32 * k), r * 0.32, blood)
    c.ellipse(cx, cy, r * 0.92, r, bone)
    for side in (-1, 1):  # eyes: black slits with a diamond of paint
        ex = cx + side * r * 0.36
        c.polygon([(ex, cy - r * 0.62), (ex + r * 0.16, cy - r * 0.3), (ex, cy + r * 0.02), (ex - r * 0.16, cy - r * 0.3)],
                  (0.15, 0.02, 0.05, 1.0))
        c.ellipse(ex, cy - r * 0.3, r * 0.13, r * 0.07, black, angle=-side * 0.35)
        c.disc(ex + side * r * 0.02, cy - r * 0.3, r * 0.025, (1.0, 0.9, 0.6, 1.0))
    c.disc(cx, cy + r * 0.05, r * 0.16, blood)  # nose
    c.disc(cx - r * 0.05, cy - r * 0.0, r * 0.04, (1.0, 0.6, 0.6, 0.6))
    # the grin: a red crescent from cheek to cheek, with teeth
    c.ellipse(cx, cy + r * 0.38, r * 0.62, r * 0.32, blood)
    c.ellipse(cx, cy + r * 0.28, r * 0.66, r * 0.24, bone)
    c.ellipse(cx, cy + r * 0.42, r * 0.48, r * 0.18, black)
    c.ellipse(cx, cy + r * 0.34, r * 0.50, r * 0.12, bone)
    for k in range(-3, 4):
        tx = cx + k * r * 0.11
        c.polygon([(tx - r * 0.045, cy + r * 0.42), (tx + r * 0.045, cy + r * 0.42), (tx, cy + r * 0.52)], bone)


def background():
    w, h = 1280, 720
    c = Canvas(w, h)
    rnd = random.Random(7)
    top, mid, low = (0.02, 0.01, 0.02), (0.10, 0.015, 0.02), (0.26, 0.03, 0.03)
    for y in range(h):
        t = y / (h - 1)
        col = mix(top, mid, t / 0.6) if t < 0.6 else mix(mid, low, (t - 0.6) / 0.4)
        for x in range(w):
            p = c.px[y][x]
            p[0], p[1], p[2], p[3] = col[0], col[1], col[2], 1.0
    for _ in range(220):  # stars
        x, y = rnd.randrange(w), rnd.randrange(int(h * 0.55))
        c.blend(x, y, (0.9, 0.85, 0.8), rnd.uniform(0.15, 0.6))
    # The moon with its halo and craters, high at the right: clear of the title and of the
    # tagline under it, which run long in some languages, and inside what a 4:3 or a 21:9
    # screen keeps of the picture.
    mx, my, mr = 1040, 165, 75
    c.disc(mx, my, mr * 2.4, (0.6, 0.15, 0.10, 0.10), soft=mr * 1.2)
    c.disc(mx, my, mr * 1.4, (0.85, 0.75, 0.65, 0.10), soft=mr * 0.4)
    c.disc(mx, my, mr, (0.90, 0.86, 0.76, 1.0))
    for dx, dy, rr in ((-30, -20, 16), (25, 15, 22), (-10, 40, 11), (40, -35, 9)):
        c.disc(mx + dx, my + dy, rr, (0.72, 0.66, 0.58, 0.7))
    for k in range(5):  # clouds drifting over the moon
        c.ellipse(mx - 140 + k * 90, my + 60 + (k % 2) * 18, 120, 14, (0.05, 0.01, 0.02, 0.8))
    ground = [(0, 600)]
    for x in range(0, w + 40, 40):
        ground.append((x, 600 + 18 * math.sin(x * 0.007) + 8 * math.sin(x * 0.031)))
    ground += [(w, h), (0, h)]
    c.polygon(ground, (0.03, 0.005, 0.01, 1.0))
    house = (0.015, 0.005, 0.01, 1.0)  # the house: body, gabled roof, tower, chimney, porch
    c.rect(360, 330, 820, 640, house)
    c.polygon([(330, 340), (590, 170), (850, 340)], house)
    c.rect(700, 190, 740, 280, house)
    c.rect(250, 250, 380, 640, house)
    c.polygon([(235, 260), (315, 120), (395, 260)], house)
    c.rect(520, 540, 660, 560, house)
    lit = (0.85, 0.42, 0.10, 1.0)
    dim = (0.30, 0.05, 0.04, 1.0)
    for (x0, y0) in ((400, 380), (720, 380), (400, 470), (290, 300)):
        c.rect(x0, y0, x0 + 56, y0 + 70, dim)
        c.rect(x0 + 26, y0, x0 + 30, y0 + 70, house)
        c.rect(x0, y0 + 33, x0 + 56, y0 + 37, house)
    c.rect(560, 250, 620, 320, house)
    c.rect(540, 360, 650, 480, lit)  # the big window, and the face in it
    c.rect(540, 360, 650, 480, (1.0, 0.75, 0.3, 0.25))
    clown_face(c, 595, 425, 42, glow=False)
    c.rect(593, 360, 598, 480, house)
    c.rect(540, 417, 650, 422, house)
    c.rect(720, 470, 780, 640, (0.22, 0.03, 0.03, 1.0))  # the door, ajar
    c.rect(752, 470, 780, 640, house)

    def branch(x, y, angle, length, width, depth):
        x2, y2 = x + math.cos(angle) * length, y - math.sin(angle) * length
        c.line(x, y, x2, y2, width, (0.01, 0.0, 0.005, 1.0))
        if depth > 0:
            for da in (-0.5, 0.45):
                branch(x2, y2, angle + da + rnd.uniform(-0.15, 0.15), length * 0.7, max(1.0, width * 0.65), depth - 1)
    branch(1090, 640, math.pi / 2 + 0.08, 150, 22, 6)  # a dead tree
    branch(120, 650, math.pi / 2 - 0.1, 110, 14, 5)
    for x in range(0, w, 18):  # the broken fence
        hgt = 40 + rnd.randrange(25)
        c.polygon([(x, 700), (x + 8, 700), (x + 8, 700 - hgt), (x + 4, 690 - hgt), (x, 700 - hgt)], (0.0, 0.0, 0.0, 1.0))
    c.rect(0, 668, w, 674, (0.0, 0.0, 0.0, 1.0))
    for y in range(h):  # vignette
        for x in range(w):
            d = math.hypot((x - w / 2) / (w / 2), (y - h / 2) / (h / 2))
            f = 1.0 - 0.55 * smooth(0.55, 1.35, d)
            p = c.px[y][x]
            p[0] *= f
            p[1] *= f
            p[2] *= f
    write_png(os.path.join(HERE, "menu_background.png"), w, h, c.rows())


def clown_logo():
    s = 256
    c = Canvas(s, s)
    clown_face(c, s / 2, s / 2 + 6, 80)
    write_png(os.path.join(HERE, "menu_clown.png"), s, s, c.rows())


def lock_tile():
    w, h = 150, 110
    c = Canvas(w, h, (0.06, 0.03, 0.03, 1.0))
    for k in range(0, h, 22):  # boards nailed across
        c.rect(0, k, w, k + 20, (0.09, 0.045, 0.04, 1.0))
        c.disc(8, k + 10, 2, (0.3, 0.25, 0.2, 1.0))
        c.disc(w - 8, k + 10, 2, (0.3, 0.25, 0.2, 1.0))
    c.line(10, 12, w - 12, h - 14, 5, (0.35, 0.03, 0.04, 0.8))  # a smear of red
    bone = (0.80, 0.75, 0.66, 1.0)
    cx, cy = w / 2, h / 2 + 10
    c.ellipse(cx, cy - 22, 19, 20, bone)  # shackle
    c.ellipse(cx, cy - 22, 12, 13, (0.06, 0.03, 0.03, 1.0))
    c.rect(cx - 26, cy - 18, cx + 26, cy + 22, bone)  # body
    c.disc(cx, cy - 3, 6, (0.06, 0.03, 0.03, 1.0))
    c.rect(cx - 2, cy, cx + 3, cy + 12, (0.06, 0.03, 0.03, 1.0))
    write_png(os.path.join(HERE, "menu_lock.png"), w, h, c.rows())


if __name__ == "__main__":
    background()
    clown_logo()
    lock_tile()
