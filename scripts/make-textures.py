#!/usr/bin/env python3
"""Generates the game's surface textures: dark, grimy, old-house looks, tileable, small PNGs.

Writes content/textures/{wood_floor,wallpaper,plaster,tiles,carpet,door_wood}.png.
Pure standard library (zlib for PNG), seeded, so every run gives the same bytes.
Usage: scripts/make-textures.py [--size N] [--out DIR]
"""
import argparse
import math
import os
import random
import struct
import zlib


def write_png(path, size, pixels):
    """pixels: flat list of (r, g, b) rows top to bottom."""
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            r, g, b = pixels[y * size + x]
            raw += bytes((clamp8(r), clamp8(g), clamp8(b)))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


class Noise:
    """Tileable value noise on a lattice of the given period."""

    def __init__(self, seed, period):
        rnd = random.Random(seed)
        self.period = period
        self.grid = [rnd.random() for _ in range(period * period)]

    def at(self, x, y):
        p = self.period
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        g = self.grid
        a = g[(y0 % p) * p + x0 % p]
        b = g[(y0 % p) * p + (x0 + 1) % p]
        c = g[((y0 + 1) % p) * p + x0 % p]
        d = g[((y0 + 1) % p) * p + (x0 + 1) % p]
        return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy


def fbm(seed, size, base_period, octaves):
    """Fractal noise over the image (0..1), tileable: each octave's period divides the image."""
    layers = [Noise(seed + i, base_period * (2 ** i)) for i in range(octaves)]
    out = [0.0] * (size * size)
    total = sum(0.5 ** i for i in range(octaves))
    for y in range(size):
        for x in range(size):
            v = 0.0
            for i, n in enumerate(layers):
                s = n.period / size
                v += n.at(x * s, y * s) * (0.5 ** i)
            out[y * size + x] = v / total
    return out


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def grime(size, seed, strength):
    """Large soft stains that darken a surface unevenly."""
    return [1.0 - strength * max(0.0, v - 0.45) * 2.0 for v in fbm(seed, size, 3, 3)]


def wood_floor(size):
    grain = fbm(11, size, 4, 4)
    stain = grime(size, 12, 0.45)
    rnd = random.Random(13)
    planks = 8
    pw = size // planks
    shades = [rnd.uniform(0.75, 1.1) for _ in range(planks)]
    offsets = [rnd.randrange(size) for _ in range(planks)]
    dark, light = (38, 24, 14), (92, 60, 34)
    px = []
    for y in range(size):
        for x in range(size):
            p = x // pw
            lx = x % pw
            yy = (y + offsets[p]) % size
            g = grain[yy * size + (x * 7) % size]
            ring = 0.5 + 0.5 * math.sin(lx * 0.35 + g * 9.0 + math.sin(yy * 0.05) * 2)
            c = mix(dark, light, (0.35 + 0.4 * ring * g) * shades[p])
            if lx == 0 or lx == pw - 1:
                c = mix(c, (10, 6, 4), 0.7)  # gaps between planks
            if (yy % (size // 2)) == 0:
                c = mix(c, (10, 6, 4), 0.6)  # plank ends
            s = stain[y * size + x]
            px.append(tuple(v * s for v in c))
    return px


def wallpaper(size):
    n = fbm(21, size, 8, 3)
    stain = grime(size, 22, 0.6)
    base, stripe, motif = (70, 58, 46), (54, 40, 36), (88, 70, 48)
    px = []
    for y in range(size):
        for x in range(size):
            u = x / size
            stripe_t = 1.0 if (x // (size // 8)) % 2 == 0 else 0.0
            c = mix(base, stripe, stripe_t * 0.6)
            # Small damask-like diamonds down the light stripes.
            cx = (x % (size // 8)) - size / 16
            cy = (y % (size // 8)) - size / 16
            d = abs(cx) + abs(cy)
            if stripe_t == 1.0 and d < size / 24 and d > size / 40:
                c = mix(c, motif, 0.7)
            c = mix(c, (30, 26, 20), n[y * size + x] * 0.35)
            # Faded vertical streaks, as if damp had run down the wall.
            s = stain[y * size + x] * (0.85 + 0.15 * math.sin(u * 40 + n[x] * 5) ** 2)
            px.append(tuple(v * s for v in c))
    return px


def plaster(size):
    n = fbm(31, size, 8, 5)
    stain = grime(size, 32, 0.7)
    cracks = fbm(33, size, 4, 4)
    where = fbm(34, size, 2, 2)  # cracks run only through some patches of the wall
    base = (96, 92, 82)
    px = []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            c = mix(base, (60, 56, 48), n[i] * 0.6)
            if abs(cracks[i] - 0.5) < 0.005 and where[i] > 0.58:
                c = mix(c, (30, 26, 22), 0.55)
            px.append(tuple(v * stain[i] for v in c))
    return px


def tiles(size):
    n = fbm(41, size, 8, 4)
    stain = grime(size, 42, 0.6)
    rnd = random.Random(43)
    count = 8
    tw = size // count
    shade = [[rnd.uniform(0.85, 1.05) for _ in range(count)] for _ in range(count)]
    a, b = (92, 96, 90), (60, 66, 62)
    px = []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            tx, ty = x // tw, y // tw
            checker = (tx + ty) % 2
            c = mix(a, b, 0.8 if checker else 0.0)
            c = tuple(v * shade[ty][tx] for v in c)
            c = mix(c, (40, 40, 34), n[i] * 0.3)
            if x % tw < 2 or y % tw < 2:
                c = (34, 32, 26)  # dirty grout
            px.append(tuple(v * stain[i] for v in c))
    return px


def carpet(size):
    n = fbm(51, size, 16, 3)
    fine = fbm(52, size, 64, 1)
    stain = grime(size, 53, 0.7)
    red, dark, border = (70, 18, 20), (36, 10, 12), (78, 56, 26)
    px = []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            cx, cy = abs(x - size / 2) / size, abs(y - size / 2) / size
            ring = max(cx, cy)
            c = mix(red, dark, n[i] * 0.7)
            if 0.40 < ring < 0.44 or 0.18 < ring < 0.2:
                c = mix(c, border, 0.6)
            c = tuple(v * (0.8 + 0.4 * fine[i]) for v in c)
            px.append(tuple(v * stain[i] for v in c))
    return px


def door_wood(size):
    grain = fbm(61, size, 4, 4)
    stain = grime(size, 62, 0.4)
    dark, light = (30, 18, 10), (72, 44, 24)
    px = []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            g = grain[(y * 3 % size) * size + x]
            ring = 0.5 + 0.5 * math.sin(x * 0.22 + g * 12.0)
            c = mix(dark, light, 0.3 + 0.5 * ring * g)
            # Two raised panels with bevelled edges.
            for (x0, y0, x1, y1) in ((0.15, 0.08, 0.85, 0.45), (0.15, 0.55, 0.85, 0.92)):
                X0, Y0, X1, Y1 = x0 * size, y0 * size, x1 * size, y1 * size
                if X0 <= x <= X1 and Y0 <= y <= Y1:
                    edge = min(x - X0, X1 - x, y - Y0, Y1 - y)
                    if edge < 3:
                        c = mix(c, (14, 8, 4), 0.6)
                    elif edge < 6:
                        c = mix(c, (96, 64, 36), 0.25)
            px.append(tuple(v * stain[i] for v in c))
    return px


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--size", type=int, default=256)
    ap.add_argument("--out", default=os.path.join(here, "..", "content", "textures"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make in (("wood_floor", wood_floor), ("wallpaper", wallpaper), ("plaster", plaster),
                       ("tiles", tiles), ("carpet", carpet), ("door_wood", door_wood)):
        path = os.path.join(args.out, name + ".png")
        write_png(path, args.size, make(args.size))
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
