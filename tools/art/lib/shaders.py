"""Procedural surface shaders, evaluated per texel when a model's atlas is baked.

A shader is a function of a Surface (world positions P, face normals N, atlas coordinates UV, all
n x ...) that returns n x 3 colours (or n x 4 with alpha) in linear-ish 0..1 sRGB values. The
factories below return such functions; `wear` and `dirt` layer on top of any of them.
"""
import numpy as np
from . import noise


def _c(rgb):
    return np.asarray(rgb, dtype=np.float64)


def mix(a, b, t):
    t = np.clip(t, 0.0, 1.0)[:, None]
    return a * (1.0 - t) + b * t


def smooth(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def flat(rgb, var=0.04, seed=1):
    """A colour with a faint mottle, so even plain surfaces are not dead flat."""
    def f(s):
        m = noise.fbm(s.P, 9.0, 3, seed) - 0.5
        return np.clip(_c(rgb)[None, :] * (1.0 + var * 2.0 * m[:, None]), 0, 1)
    return f


def wood(light=(0.45, 0.29, 0.16), dark=(0.24, 0.13, 0.06), axis=2, rings=110.0, seed=3):
    """Wood grain: growth rings around an axis, bent by noise, with fine pores along the grain."""
    def f(s):
        p = s.P
        a = [i for i in range(3) if i != axis]
        warp = noise.fbm(p * np.array([1, 1, 1]) * 1.0, 2.5, 3, seed) * 1.6
        r = np.sqrt((p[:, a[0]] + 3.1) ** 2 + (p[:, a[1]] + 1.7) ** 2) * rings + warp * 6.0
        ring = 0.5 + 0.5 * np.sin(r)
        ring = ring ** 3
        stretch = np.ones(3) * 60.0
        stretch[axis] = 3.0
        pores = noise.value3(p * stretch, 1.0, seed + 7)
        t = 0.65 * ring + 0.35 * pores
        col = mix(_c(light)[None, :].repeat(len(p), 0), _c(dark)[None, :].repeat(len(p), 0), t)
        return col
    return f


def fabric(rgb=(0.5, 0.1, 0.1), weave=260.0, var=0.12, seed=5, stripes=None):
    """Woven cloth: a fine over-under pattern on the surface plane plus slow colour drift.

    stripes=(rgb2, period, axis) adds bands of a second colour (a ticking or a costume stripe)."""
    def f(s):
        p, n = s.P, np.abs(s.N)
        dom = np.argmax(n, axis=1)
        u = np.where(dom == 0, p[:, 1], p[:, 0])
        v = np.where(dom == 2, p[:, 1], p[:, 2])
        w = np.sin(u * weave) * np.sin(v * weave)
        base = np.broadcast_to(_c(rgb), (len(p), 3)).copy()
        if stripes is not None:
            rgb2, period, ax = stripes
            band = (np.floor(p[:, ax] / period) % 2 == 0)
            base[band] = _c(rgb2)
        drift = noise.fbm(p, 6.0, 4, seed) - 0.5
        shade = 1.0 + 0.08 * w + var * 2.0 * drift
        return np.clip(base * shade[:, None], 0, 1)
    return f


def metal(rgb=(0.6, 0.6, 0.62), brushed=0.06, seed=7):
    def f(s):
        m = noise.value3(s.P * np.array([3.0, 3.0, 120.0]), 1.0, seed)
        g = noise.fbm(s.P, 14.0, 3, seed + 1) - 0.5
        return np.clip(_c(rgb)[None, :] * (1.0 + brushed * (m - 0.5)[:, None] + 0.1 * g[:, None]), 0, 1)
    return f


def rust(base=(0.42, 0.2, 0.09), seed=11):
    def f(s):
        a = noise.fbm(s.P, 7.0, 5, seed)
        b = noise.value3(s.P, 40.0, seed + 3)
        dark = _c((0.16, 0.08, 0.04))[None, :]
        orange = _c((0.62, 0.3, 0.1))[None, :]
        col = mix(dark.repeat(len(a), 0), _c(base)[None, :].repeat(len(a), 0), smooth(0.3, 0.6, a))
        return mix(col, orange.repeat(len(a), 0), smooth(0.6, 0.95, b) * 0.6)
    return f


def painted_metal(paint=(0.2, 0.35, 0.25), seed=13, chips=0.6, under=None):
    """Paint over steel: chipped where the noise is high, rust (or `under`, say wood) showing
    through the chips."""
    under = under or rust(seed=seed + 1)
    def f(s):
        p = s.P
        base = flat(paint, 0.06, seed)(s)
        c = noise.fbm(p, 9.0, 4, seed + 5)
        chip = smooth(chips, chips + 0.04, c)
        return mix(base, under(s), chip)
    return f


def ceramic(rgb=(0.9, 0.9, 0.86), seed=17):
    def f(s):
        g = noise.fbm(s.P, 5.0, 3, seed) - 0.5
        return np.clip(_c(rgb)[None, :] * (1.0 + 0.05 * g[:, None]), 0, 1)
    return f


def stone(rgb=(0.5, 0.48, 0.45), seed=19, scale=8.0):
    def f(s):
        a = noise.fbm(s.P, scale, 5, seed)
        c = noise.cells(s.P, scale * 0.6, seed + 1)
        t = 0.7 * a + 0.3 * c
        return np.clip(_c(rgb)[None, :] * (0.7 + 0.6 * t[:, None]), 0, 1)
    return f


def bricks(brick=(0.45, 0.2, 0.14), mortar=(0.6, 0.57, 0.52), size=(0.22, 0.075), seed=23):
    def f(s):
        p, n = s.P, np.abs(s.N)
        dom = np.argmax(n, axis=1)
        u = np.where(dom == 0, p[:, 1], p[:, 0])
        v = p[:, 2]
        row = np.floor(v / size[1])
        uu = u / size[0] + 0.5 * (row % 2)
        fu, fv = uu - np.floor(uu), v / size[1] - row
        m = (fu < 0.05) | (fv < 0.1)
        var = noise.value3(np.stack([np.floor(uu), row, dom * 1.0], 1), 1.0, seed)
        col = _c(brick)[None, :] * (0.8 + 0.4 * var[:, None])
        col = flat((1, 1, 1), 0.15, seed + 2)(s) * col
        col[m] = _c(mortar)
        return np.clip(col, 0, 1)
    return f


def fur(rgb=(0.45, 0.3, 0.16), seed=29):
    def f(s):
        a = noise.value3(s.P, 220.0, seed)
        b = noise.fbm(s.P, 10.0, 3, seed + 1)
        return np.clip(_c(rgb)[None, :] * (0.7 + 0.35 * a[:, None] + 0.3 * (b[:, None] - 0.5)), 0, 1)
    return f


def paper(rgb=(0.85, 0.8, 0.66), seed=31):
    def f(s):
        a = noise.fbm(s.P, 12.0, 4, seed)
        stain = smooth(0.62, 0.8, noise.fbm(s.P, 3.0, 3, seed + 4))
        col = _c(rgb)[None, :] * (0.92 + 0.12 * a[:, None])
        return mix(col, col * np.array([0.75, 0.62, 0.45]), stain * 0.8)
    return f


def uv_image(fn):
    """A shader drawn in the surface's own 0..1 coordinates (posters, paintings, labels).

    fn(u, v) -> n x 3 colours; u, v come from the part's planar coordinates stored on the Surface."""
    def f(s):
        return fn(s.Q[:, 0], s.Q[:, 1])
    return f


def wear(shader, amount=0.35, seed=37, floor_dirt=0.35, grime=(0.12, 0.1, 0.08)):
    """Dirt and wear over a shader: grime gathers low down and in blotches; edges fade."""
    def f(s):
        col = shader(s)
        alpha = None
        if col.shape[1] == 4:
            alpha = col[:, 3:]
            col = col[:, :3]
        blot = smooth(0.55, 0.85, noise.fbm(s.P, 4.0, 4, seed))
        low = np.clip(1.0 - s.P[:, 2] / 0.5, 0, 1) * floor_dirt
        t = np.clip(blot * amount + low, 0, 0.85)
        out = mix(col, np.broadcast_to(_c(grime), col.shape), t)
        speck = noise.value3(s.P, 90.0, seed + 2)
        out = out * (0.94 + 0.08 * speck[:, None])
        out = np.clip(out, 0, 1)
        return out if alpha is None else np.concatenate([out, alpha], 1)
    return f
