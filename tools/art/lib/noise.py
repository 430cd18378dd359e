"""Deterministic procedural noise in numpy: hashed lattice value noise and its sums.

Everything is a pure function of the inputs and an integer seed, so a texture comes out the same
bytes on every run and every machine.
"""
import numpy as np


def _hash(ix, iy, iz, seed):
    h = (ix.astype(np.int64) * 73856093) ^ (iy.astype(np.int64) * 19349663) \
        ^ (iz.astype(np.int64) * 83492791) ^ (int(seed) * 2654435761)
    h = (h & 0xFFFFFFFF).astype(np.uint64)
    h ^= h >> np.uint64(13)
    h = (h * np.uint64(0x5BD1E995)) & np.uint64(0xFFFFFFFF)
    h ^= h >> np.uint64(15)
    h = (h * np.uint64(0x27D4EB2D)) & np.uint64(0xFFFFFFFF)
    h ^= h >> np.uint64(16)
    return h.astype(np.float64) / 4294967295.0


def value3(p, scale=1.0, seed=0):
    """Smooth value noise in [0, 1] at points p (n x 3)."""
    q = np.asarray(p, dtype=np.float64) * scale
    i = np.floor(q)
    f = q - i
    i = i.astype(np.int64)
    u = f * f * (3.0 - 2.0 * f)
    out = np.zeros(len(q))
    for dx in (0, 1):
        wx = u[:, 0] if dx else 1.0 - u[:, 0]
        for dy in (0, 1):
            wy = u[:, 1] if dy else 1.0 - u[:, 1]
            for dz in (0, 1):
                wz = u[:, 2] if dz else 1.0 - u[:, 2]
                out += wx * wy * wz * _hash(i[:, 0] + dx, i[:, 1] + dy, i[:, 2] + dz, seed)
    return out


def fbm(p, scale=1.0, octaves=4, seed=0, gain=0.5):
    """Sum of octaves of value noise, normalised to about [0, 1]."""
    total = np.zeros(len(p))
    amp, norm, s = 1.0, 0.0, scale
    for o in range(octaves):
        total += amp * value3(p, s, seed + 101 * o)
        norm += amp
        amp *= gain
        s *= 2.03
    return total / norm


def cells(p, scale=1.0, seed=0):
    """Distance to the nearest jittered cell point (a cheap Voronoi), roughly [0, 1]."""
    q = np.asarray(p, dtype=np.float64) * scale
    i = np.floor(q).astype(np.int64)
    best = np.full(len(q), 9.0)
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            for dz in (-1, 0, 1):
                c = i + np.array([dx, dy, dz])
                jit = np.stack([_hash(c[:, 0], c[:, 1], c[:, 2], seed + k) for k in range(3)], axis=1)
                d = np.linalg.norm(c + jit - q, axis=1)
                best = np.minimum(best, d)
    return np.clip(best, 0.0, 1.0)
