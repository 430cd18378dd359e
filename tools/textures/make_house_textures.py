#!/usr/bin/python3
"""Draws the wallpapers, floors and bare surfaces that give each house its own look.

Every texture tiles seamlessly (all noise is made periodic through the FFT, every pattern repeats a
whole number of times across the image) and is seeded, so a run writes the same bytes each time.
256 px squares keep the phone build light; the builder tiles them every two metres.

    /usr/bin/python3 tools/textures/make_house_textures.py [--out DIR] [--only NAME ...]

Writes content/textures/NAME.png for the names in TEXTURES below (numpy and zlib only).
"""
import argparse
import os
import struct
import zlib

import numpy as np

SIZE = 256


# --- helpers ---------------------------------------------------------------------------------

def write_png(path, rgb, step=4):
    """rgb: H x W x 3 floats in 0..255. Levels are rounded to `step`: the surfaces are dark, noisy
    and lit through a grain, where 64 levels a channel look the same as 256, and the files halve."""
    img = np.clip(np.floor(np.clip(rgb, 0, 255) / step) * step + step // 2, 0, 255).astype(np.uint8)
    h, w, _ = img.shape
    raw = b"".join(b"\x00" + img[y].tobytes() for y in range(h))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def noise(seed, scale, size=SIZE, aspect=(1.0, 1.0)):
    """Periodic fractal noise in 0..1: white noise low-passed in the frequency domain, so it wraps.
    scale: the size of the blobs in pixels; aspect stretches them along x and y (grain, streaks)."""
    rng = np.random.default_rng(seed)
    white = rng.standard_normal((size, size))
    fy = np.fft.fftfreq(size)[:, None] * aspect[1]
    fx = np.fft.fftfreq(size)[None, :] * aspect[0]
    f = np.sqrt(fx * fx + fy * fy)
    spectrum = np.fft.fft2(white) * np.exp(-(f * scale) ** 2) * (1.0 / (1.0 + (f * scale) ** 1.5))
    out = np.real(np.fft.ifft2(spectrum))
    out -= out.min()
    return out / max(out.max(), 1e-9)


def grid(size=SIZE):
    y, x = np.mgrid[0:size, 0:size].astype(np.float64)
    return x, y


def colour(c):
    return np.array(c, dtype=np.float64)


def mix(a, b, t):
    """a, b: colours or images; t: scalar or H x W mask."""
    t = np.asarray(t, dtype=np.float64)
    if t.ndim == 2:
        t = t[..., None]
    return a + (b - a) * t


def flat(c, size=SIZE):
    return np.broadcast_to(colour(c), (size, size, 3)).copy()


def grime(img, seed, strength):
    """Large soft stains that darken a surface unevenly, and a little dust in the fine grain."""
    stain = noise(seed, 60)
    dust = noise(seed + 1, 3)
    shade = 1.0 - strength * np.clip(stain - 0.5, 0, 1) * 1.1 - 0.06 * dust
    return img * shade[..., None]


def damp(img, seed, strength):
    """Streaks running down a wall from the top, as from a leaking gutter."""
    streak = noise(seed, 40, aspect=(1.0, 0.06))
    return img * (1.0 - strength * np.clip(streak - 0.5, 0, 1) * 2)[..., None]


def motif_lattice(x, y, cells, offset_rows=True):
    """Cell-local coordinates (-0.5..0.5) of a repeating motif, every other row shifted half a cell."""
    c = SIZE / cells
    row = np.floor(y / c)
    xs = x + (row % 2) * c / 2 if offset_rows else x
    return (xs % c) / c - 0.5, (y % c) / c - 0.5


# --- wallpapers ------------------------------------------------------------------------------

def wallpaper_floral():
    """The cottage: faded cream paper with small rose sprigs in a half-drop."""
    x, y = grid()
    base = mix(flat((118, 104, 80)), flat((96, 84, 62)), noise(101, 30) * 0.6)
    u, v = motif_lattice(x, y, 4)  # a sprig every half metre
    r = np.hypot(u, v)
    petals = r < 0.11 + 0.04 * np.cos(np.arctan2(v, u) * 5)
    leaf = (np.hypot(u - 0.2, v + 0.15) < 0.07) | (np.hypot(u + 0.18, v + 0.19) < 0.06)
    stem = (np.abs(u + 0.02 * np.sin(v * 20)) < 0.012) & (v > 0.1) & (v < 0.35)
    img = mix(base, colour((136, 48, 46)), petals * 0.85)
    img = mix(img, colour((70, 84, 48)), (leaf | stem) * 0.7)
    img = mix(img, colour((150, 80, 70)), (r < 0.05) * 0.8)
    return damp(grime(img, 102, 0.5), 103, 0.35)


def wallpaper_damask(ground, pattern, seed):
    """A damask: a mirrored, pointed bloom in a half-drop, tone on tone."""
    x, y = grid()
    u, v = motif_lattice(x, y, 4)
    au = np.abs(u)
    # A flame-shaped bloom: wide at the bottom, pointed at the top, mirrored left and right.
    width = 0.28 * np.sqrt(np.clip(0.5 - v, 0, 1)) * np.clip(1.1 - np.abs(v) * 1.6, 0, 1)
    bloom = au < width
    inner = au < width * 0.55
    scroll = (np.abs(np.hypot(au - 0.22, v - 0.22) - 0.12) < 0.02) & (v > 0.1)
    stem = (au < 0.015) & (v > 0.25)
    img = mix(flat(ground), flat(pattern), noise(seed, 24) * 0.25)
    img = mix(img, colour(pattern), (bloom & ~inner) * 0.85)
    img = mix(img, colour(pattern), (scroll | stem) * 0.8)
    img = mix(img, colour(ground) * 0.9, inner * 0.5)
    return damp(grime(img, seed + 1, 0.5), seed + 2, 0.3)


def wallpaper_rectory():
    """The rectory: a sober bottle-green damask."""
    return wallpaper_damask((38, 58, 44), (66, 88, 64), 111)


def wallpaper_manor():
    """The manor: oxblood damask with a dull gold bloom."""
    return wallpaper_damask((76, 20, 24), (120, 86, 44), 121)


def wallpaper_circus():
    """The circus villa: red and cream stripes with little stars between them."""
    x, y = grid()
    stripe = (np.floor(x / (SIZE / 8)) % 2) == 0
    img = np.where(stripe[..., None], flat((132, 30, 30)), flat((140, 120, 90)))
    # Thin gold pinstripes at the stripe edges.
    edge = np.abs((x % (SIZE / 8)) - 1) < 1.2
    img = mix(img, colour((170, 130, 50)), edge * 0.9)
    # Five-pointed stars down the cream stripes.
    cu = (x % (SIZE / 4)) / (SIZE / 4) - 0.75
    cv = (y % (SIZE / 8)) / (SIZE / 8) - 0.5
    ang = np.arctan2(cv, cu)
    rad = np.hypot(cu, cv)
    star = rad < 0.12 * (0.55 + 0.45 * np.cos(5 * ang))
    img = mix(img, colour((150, 40, 40)), star * 0.85)
    img = mix(img, img * 0.7, noise(131, 20) * 0.4)
    return damp(grime(img, 132, 0.6), 133, 0.45)


def canvas_stripes():
    """The big top house: tent canvas in broad red and yellow bands, patched and sagging."""
    x, y = grid()
    sway = 3.0 * np.sin(2 * np.pi * y / SIZE)
    band = (np.floor((x + sway) / (SIZE / 4)) % 2) == 0
    img = np.where(band[..., None], flat((140, 28, 24)), flat((170, 130, 40)))
    weave = 0.5 + 0.5 * np.sin(x * np.pi / 1.5) * np.sin(y * np.pi / 1.5)
    img = img * (0.92 + 0.08 * weave)[..., None]
    seam = np.abs(((x + sway) % (SIZE / 4)) - 2) < 1.0
    img = mix(img, colour((40, 24, 16)), seam * 0.6)
    img = mix(img, img * 0.6, noise(141, 30, aspect=(1, 0.3)) * 0.5)
    return grime(img, 142, 0.7)


def asylum_wall():
    """The asylum wing: glazed white tiles to shoulder height over a band of green, all of it dirty."""
    x, y = grid()
    t = SIZE / 16
    tile = flat((150, 154, 140))
    img = mix(tile, colour((120, 126, 110)), noise(151, 12) * 0.35)
    lower = y > SIZE * 0.75
    img = np.where(lower[..., None], mix(flat((60, 92, 74)), flat((40, 64, 52)), noise(152, 10)), img)
    joint = ((x % t) < 1.5) | ((y % t) < 1.5)
    img = mix(img, colour((62, 60, 50)), joint * 0.85)
    cracks = (np.abs(noise(153, 14) - 0.5) < 0.006) & (noise(154, 50) > 0.6)
    img = mix(img, colour((40, 36, 30)), cracks * 0.8)
    return damp(grime(img, 155, 0.8), 156, 0.6)


def brick():
    """Cellars: old soot-dark brick in stretcher bond with crumbling mortar."""
    x, y = grid()
    bh, bw = SIZE / 16, SIZE / 4
    row = np.floor(y / bh)
    xs = x + (row % 2) * bw / 2
    col = np.floor(xs / bw)
    rng = np.random.default_rng(161)
    shades = rng.uniform(0.7, 1.15, (16, 4))
    # Four bricks a row: the one the image's edge cuts is the same brick on both sides.
    shade = shades[row.astype(int) % 16, col.astype(int) % 4]
    img = mix(flat((96, 44, 32)), flat((60, 30, 24)), noise(162, 6))
    img = img * shade[..., None]
    mortar = ((y % bh) < 2) | ((xs % bw) < 2)
    img = mix(img, mix(flat((70, 66, 58)), flat((40, 38, 34)), noise(163, 3)), mortar * 0.9)
    return grime(img, 164, 0.8)


def padded_wall():
    """Asylum cells: quilted padding, buttoned at the corners of each pad."""
    x, y = grid()
    p = SIZE / 4
    u, v = (x % p) / p - 0.5, (y % p) / p - 0.5
    bulge = np.cos(u * np.pi) * np.cos(v * np.pi)
    img = mix(flat((70, 68, 58)), flat((138, 134, 116)), bulge)
    button = np.hypot(np.abs(u) - 0.5, np.abs(v) - 0.5) < 0.05
    img = mix(img, colour((40, 38, 32)), button * 0.9)
    return grime(img, 171, 0.7)


# --- floors ----------------------------------------------------------------------------------

def boards(seed, dark, light, planks, rough, gap=(12, 8, 5)):
    """Floorboards running up the image, each its own shade and grain, ends staggered."""
    x, y = grid()
    pw = SIZE / planks
    p = np.floor(x / pw).astype(int)
    rng = np.random.default_rng(seed)
    shade = rng.uniform(0.78, 1.12, planks)[p]
    offset = rng.integers(0, SIZE, planks)[p]
    yy = (y + offset) % SIZE
    grain = noise(seed + 1, 40, aspect=(1.0, 0.05))
    lx = x % pw
    rings = 0.5 + 0.5 * np.sin(lx * 0.5 + grain * 14 + np.sin(yy * 2 * np.pi / SIZE) * 2)
    img = mix(flat(dark), flat(light), (0.3 + 0.45 * rings * (0.5 + grain)) * shade)
    img = img * (1 - rough * noise(seed + 2, 2))[..., None]
    seams = (lx < 1.2) | (lx > pw - 1.2) | ((yy % (SIZE / 2)) < 1.2)
    img = mix(img, colour(gap), seams * 0.75)
    knots = (noise(seed + 3, 4) > 0.93)
    return mix(img, colour(dark) * 0.6, knots * 0.6)


def floor_pine():
    """The cottage: narrow, honey-coloured pine boards, worn pale."""
    return grime(boards(201, (70, 48, 26), (150, 110, 62), 10, 0.15), 202, 0.45)


def floor_parquet():
    """The rectory and the manor: oak parquet laid on the diagonal, block by block."""
    x, y = grid()
    n = SIZE / 8  # block width; a block is four widths long
    # Diagonal bands of blocks, every other band turned the other way.
    a = (x + y) / n
    b = (x - y) / n
    band = np.floor(a / 2) % 2
    along = np.where(band == 0, b, -b)
    block = np.floor(along / 2)
    rng = np.random.default_rng(211)
    shades = rng.uniform(0.8, 1.15, 16)
    # Blocks and bands repeat every four across the image, so the shades wrap with them.
    shade = shades[(block.astype(int) % 4) * 4 + np.floor(a / 2).astype(int) % 4]
    grain = noise(212, 30, aspect=(0.2, 1.0))
    img = mix(flat((62, 38, 20)), flat((128, 86, 46)), (0.35 + 0.5 * grain) * shade)
    joint = ((a % 2) < 0.06) | (((along % 2) + 2) % 2 < 0.06)
    img = mix(img, colour((24, 14, 8)), joint * 0.8)
    return grime(img, 213, 0.5)


def floor_marble():
    """The manor's halls: black and white marble squares, veined and scuffed."""
    x, y = grid()
    t = SIZE / 4
    checker = ((np.floor(x / t) + np.floor(y / t)) % 2) == 0
    veins = np.abs(noise(221, 30) - 0.5) < 0.03
    img = np.where(checker[..., None], flat((170, 166, 154)), flat((30, 30, 32)))
    img = mix(img, np.where(checker[..., None], flat((110, 106, 100)), flat((80, 78, 74))), veins * 0.7)
    img = mix(img, img * 0.8, noise(222, 10) * 0.5)
    joint = ((x % t) < 1.2) | ((y % t) < 1.2)
    img = mix(img, colour((20, 18, 16)), joint * 0.8)
    return grime(img, 223, 0.55)


def floor_linoleum():
    """The asylum wing: sick-green linoleum in sheets, with scuffs and burns."""
    x, y = grid()
    img = mix(flat((70, 92, 74)), flat((48, 66, 52)), noise(231, 8))
    fleck = noise(232, 1.5) > 0.8
    img = mix(img, colour((110, 124, 100)), fleck * 0.4)
    scuff = noise(233, 20, aspect=(1, 0.2)) > 0.72
    img = mix(img, colour((30, 34, 28)), scuff * 0.4)
    sheet = (x % (SIZE / 2)) < 1.5
    img = mix(img, colour((26, 28, 22)), sheet * 0.7)
    return grime(img, 234, 0.7)


def floor_checker_circus():
    """The circus villa: red and black diamonds, painted over boards and scuffed through."""
    x, y = grid()
    d = SIZE / 4
    diamonds = ((np.floor((x + y) / d) + np.floor((x - y) / d)) % 2) == 0
    img = np.where(diamonds[..., None], flat((116, 26, 26)), flat((24, 20, 22)))
    under = boards(241, (50, 34, 20), (100, 70, 40), 8, 0.1)
    worn = noise(242, 25) > 0.62
    img = mix(img, under, worn * 0.55)
    return grime(img, 243, 0.55)


def floor_sawdust():
    """The big top house: boards under trodden sawdust and straw."""
    img = boards(251, (60, 44, 26), (110, 84, 50), 6, 0.2)
    x, y = grid()
    dust = noise(252, 18)
    img = mix(img, flat((150, 118, 70)), np.clip((dust - 0.35) * 1.6, 0, 0.85))
    rng = np.random.default_rng(253)
    straw = np.zeros((SIZE, SIZE))
    for _ in range(220):
        x0, y0 = rng.uniform(0, SIZE, 2)
        ang = rng.uniform(0, np.pi)
        length = rng.uniform(6, 18)
        for t in np.linspace(0, 1, int(length * 2)):
            px = int(x0 + np.cos(ang) * length * t) % SIZE
            py = int(y0 + np.sin(ang) * length * t) % SIZE
            straw[py, px] = 1
    img = mix(img, colour((190, 160, 80)), straw * 0.7)
    return grime(img, 254, 0.5)


def floor_stone():
    """Cellars: uneven flagstones, damp at the joints."""
    x, y = grid()
    rows = 4
    rh = SIZE / rows
    row = np.floor(y / rh).astype(int)
    rng = np.random.default_rng(261)
    # Each row is cut into stones of its own lengths (whole pixels, summing to the width).
    cuts = []
    for _ in range(rows):
        widths = rng.integers(40, 110, 8)
        edges = np.cumsum(widths)
        edges = edges[edges < SIZE - 30]
        cuts.append(np.concatenate(([0], edges, [SIZE])))
    stone = np.zeros((SIZE, SIZE), dtype=int)
    joint = np.zeros((SIZE, SIZE), dtype=bool)
    for r in range(rows):
        mask = row == r
        idx = np.searchsorted(cuts[r], x[mask], side="right") - 1
        stone[mask] = idx + r * 16
        d = np.minimum(x[mask] - cuts[r][idx], cuts[r][idx + 1] - x[mask])
        joint[mask] = d < 2
    joint |= (y % rh) < 2
    shades = rng.uniform(0.75, 1.1, rows * 16)
    img = mix(flat((84, 80, 70)), flat((50, 48, 44)), noise(262, 5)) * shades[stone][..., None]
    img = mix(img, colour((22, 22, 20)), joint * 0.85)
    return grime(img, 263, 0.8)


def roof_boards():
    """Attics: the underside of the roof, rough sarking boards between dark rafters."""
    img = boards(271, (40, 30, 20), (92, 72, 48), 12, 0.35, gap=(8, 6, 4))
    x, y = grid()
    rafter = (x % (SIZE / 2)) < SIZE / 12
    img = mix(img, mix(flat((30, 20, 12)), flat((54, 38, 24)), noise(272, 30, aspect=(1, 0.05))), rafter * 0.95)
    return grime(img, 273, 0.8)


TEXTURES = {
    "wallpaper_floral": wallpaper_floral,
    "wallpaper_rectory": wallpaper_rectory,
    "wallpaper_manor": wallpaper_manor,
    "wallpaper_circus": wallpaper_circus,
    "canvas_stripes": canvas_stripes,
    "asylum_wall": asylum_wall,
    "padded_wall": padded_wall,
    "brick": brick,
    "floor_pine": floor_pine,
    "floor_parquet": floor_parquet,
    "floor_marble": floor_marble,
    "floor_linoleum": floor_linoleum,
    "floor_checker_circus": floor_checker_circus,
    "floor_sawdust": floor_sawdust,
    "floor_stone": floor_stone,
    "roof_boards": roof_boards,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "content", "textures"))
    ap.add_argument("--only", nargs="*", default=None)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make in TEXTURES.items():
        if args.only and name not in args.only:
            continue
        img = make()
        assert img.shape == (SIZE, SIZE, 3), name
        path = os.path.join(args.out, name + ".png")
        write_png(path, img)
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
