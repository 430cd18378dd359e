"""A small deterministic PNG writer (8-bit RGB or RGBA) with per-row filter choice."""
import struct
import zlib
import numpy as np


def _chunk(tag, data):
    c = struct.pack(">I", len(data)) + tag + data
    return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)


def encode(pixels):
    """pixels: H x W x C uint8 array, row 0 at the top of the picture."""
    h, w, c = pixels.shape
    raw = pixels.astype(np.int16).reshape(h, w * c)
    left = np.zeros_like(raw)
    left[:, c:] = raw[:, :-c]
    up = np.zeros_like(raw)
    up[1:] = raw[:-1]
    upleft = np.zeros_like(raw)
    upleft[1:, c:] = raw[:-1, :-c]
    p = left + up - upleft
    pa, pb, pc = np.abs(p - left), np.abs(p - up), np.abs(p - upleft)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, up, upleft))
    cands = [raw, raw - left, raw - up, raw - (left + up) // 2, raw - paeth]
    cands = [(x & 0xFF).astype(np.uint8) for x in cands]
    # pick, per row, the filter with the smallest sum of signed magnitudes (the usual heuristic)
    scores = np.stack([np.minimum(x, 256 - x.astype(np.int32)).sum(axis=1) for x in cands])
    best = np.argmin(scores, axis=0)
    rows = np.empty((h, w * c + 1), dtype=np.uint8)
    rows[:, 0] = best
    for k in range(5):
        sel = best == k
        rows[sel, 1:] = cands[k][sel]
    ctype = {3: 2, 4: 6}[c]
    ihdr = struct.pack(">IIBBBBB", w, h, 8, ctype, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + \
        _chunk(b"IDAT", zlib.compress(rows.tobytes(), 9)) + _chunk(b"IEND", b"")
