"""The furniture and architecture kit the houses are furnished from. Every piece declares the
rooms it belongs in, how it is placed (against a wall, in a corner, in the middle, on the floor,
hung from the ceiling) and the boxes the player and the clowns bump into.

    blender -b --factory-startup --python tools/art/furniture.py -- NAME OUT.glb
Ceiling pieces (lamps, cobwebs) hang from their origin, which is the point on the ceiling.
"""
import math
import os
import random
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep tools/art free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import art, noise, shaders as sh  # noqa: E402
from lib.art import box, cyl, sphere, torus, lathe, extrude, tube, join, col_box, col_fit  # noqa: E402
import objects  # noqa: E402  (shared materials and the finishing step)

mat, finish = objects.mat, objects.finish
MODELS = {}


def model(fn):
    MODELS[fn.__name__] = fn
    return fn


def piece(name, rooms, placement, kind="furniture"):
    if kind == "furniture":
        return art.root(name, kind, rooms=rooms, placement=placement)
    return art.root(name, kind, placement=placement)


def done(r, parts, size=256, cols=None):
    """Finish the piece; one collision box round it unless the piece names its own."""
    finish(r, parts, size)
    if cols is None:
        col_fit(r, parts)
    else:
        for name, c, h in cols:
            col_box(r, name, c, h)


def knob(x, y, z, m=None):
    return sphere("knob", 0.018, (x, y, z), mat=m or mat("brass"), segs=8, rings=5)


# ---------------------------------------------------------------- bedroom

@model
def wardrobe():
    r = piece("wardrobe", ["bedroom", "nursery", "attic"], "wall")
    w = mat("wood")
    W, D, H = 1.0, 0.55, 2.0
    p = [box("carcass", (W, D, H - 0.1), (0, 0, 0.1 + (H - 0.1) / 2), mat=w, bevel=0.01),
         box("crown", (W + 0.08, D + 0.05, 0.08), (0, 0.0, H + 0.04), mat=w, bevel=0.02, segs=2),
         box("plinth", (W + 0.02, D + 0.01, 0.1), (0, 0, 0.05), mat=w)]
    for sx in (-1, 1):
        p.append(box("door", (W / 2 - 0.03, 0.025, H - 0.3), (sx * W / 4, -D / 2 - 0.01, 1.1), mat=w, bevel=0.008))
        p.append(box("panel", (W / 2 - 0.15, 0.01, H - 0.6), (sx * W / 4, -D / 2 - 0.025, 1.1), mat=w, bevel=0.01, segs=2))
        p.append(knob(sx * 0.05, -D / 2 - 0.04, 1.1))
    p.append(box("drawer", (W - 0.06, 0.025, 0.14), (0, -D / 2 - 0.01, 0.2 + 0.01), mat=w, bevel=0.006))
    done(r, [join(p, "wardrobe")], 512)


@model
def chest_of_drawers():
    r = piece("chest_of_drawers", ["bedroom", "nursery", "hall"], "wall")
    w = mat("wood_light")
    p = [box("carcass", (0.9, 0.45, 0.82), (0, 0, 0.49), mat=w, bevel=0.008),
         box("top", (0.94, 0.48, 0.03), (0, 0, 0.915), mat=w, bevel=0.008)]
    for k in range(4):
        z = 0.2 + 0.19 * k
        p.append(box("drawer", (0.84, 0.02, 0.17), (0, -0.235, z), mat=w, bevel=0.006))
        for sx in (-0.22, 0.22):
            p.append(knob(sx, -0.255, z))
    for sx in (-0.42, 0.42):
        for sy in (-0.2, 0.2):
            p.append(cyl("foot", 0.025, 0.08, (sx, sy, 0), mat=w, verts=8, r2=0.018))
    done(r, [join(p, "chest")])


@model
def nightstand():
    r = piece("nightstand", ["bedroom"], "wall")
    w = mat("wood_dark")
    p = [box("body", (0.45, 0.38, 0.4), (0, 0, 0.35), mat=w, bevel=0.008),
         box("top", (0.48, 0.41, 0.025), (0, 0, 0.5625), mat=w, bevel=0.006),
         box("drawer", (0.4, 0.02, 0.13), (0, -0.195, 0.45), mat=w, bevel=0.005), knob(0, -0.215, 0.45)]
    for sx in (-0.2, 0.2):
        for sy in (-0.16, 0.16):
            p.append(box("leg", (0.035, 0.035, 0.16), (sx, sy, 0.08), mat=w))
    # a candle in a brass holder
    p += [cyl("holder", 0.04, 0.015, (0.1, 0.05, 0.575), mat=mat("brass"), verts=10),
          cyl("candle", 0.012, 0.09, (0.1, 0.05, 0.59), mat=mat("ceramic"), verts=8)]
    done(r, [join(p, "nightstand")])


# ---------------------------------------------------------------- kitchen

def cupboard_row(W, D, H, m, top_m, doors=2):
    p = [box("carcass", (W, D - 0.02, H - 0.1), (0, 0.01, 0.1 + (H - 0.14) / 2), mat=m),
         box("kick", (W - 0.02, D - 0.08, 0.1), (0, 0.04, 0.05), mat=mat("black")),
         box("top", (W + 0.02, D + 0.02, 0.04), (0, 0, H - 0.02), mat=top_m, bevel=0.005)]
    dw = W / doors
    for k in range(doors):
        x = -W / 2 + dw * (k + 0.5)
        p.append(box("door", (dw - 0.02, 0.02, H - 0.32), (x, -D / 2, 0.1 + (H - 0.32) / 2 + 0.02), mat=m, bevel=0.006))
        p.append(box("drawer", (dw - 0.02, 0.02, 0.12), (x, -D / 2, H - 0.13), mat=m, bevel=0.005))
        p.append(box("handle", (0.1, 0.015, 0.012), (x, -D / 2 - 0.015, H - 0.13), mat=mat("steel")))
        p.append(box("handle", (0.012, 0.015, 0.1), (x + (dw / 2 - 0.06) * (1 if k % 2 else -1), -D / 2 - 0.015, H - 0.35), mat=mat("steel")))
    return p


@model
def kitchen_unit():
    r = piece("kitchen_unit", ["kitchen"], "wall")
    m = art.material("unit_paint", sh.wear(sh.painted_metal((0.55, 0.62, 0.5), chips=0.64, under=sh.wood()), 0.4), 0, 0.6)
    top = art.material("worktop", sh.wear(sh.stone((0.55, 0.52, 0.48), scale=12), 0.3), 0, 0.4)
    done(r, [join(cupboard_row(1.2, 0.6, 0.9, m, top), "unit")])


@model
def sink_unit():
    r = piece("sink_unit", ["kitchen"], "wall")
    m = art.material("unit_paint", sh.wear(sh.painted_metal((0.55, 0.62, 0.5), chips=0.64, under=sh.wood()), 0.4), 0, 0.6)
    top = art.material("worktop", sh.wear(sh.stone((0.55, 0.52, 0.48), scale=12), 0.3), 0, 0.4)
    p = cupboard_row(1.0, 0.6, 0.9, m, top)
    basin = box("basin", (0.6, 0.42, 0.2), (0, 0.02, 0.86), mat=mat("ceramic"), bevel=0.03, segs=2)
    hole = box("hole", (0.54, 0.36, 0.2), (0, 0.02, 0.94), bevel=0.03, segs=2)
    basin = art.boolean(basin, hole)
    p += [basin,
          tube("tap", [(0, 0.25, 0.9), (0, 0.25, 1.1), (0, 0.12, 1.12), (0, 0.08, 1.05)], 0.012, mat=mat("steel"), verts=8),
          cyl("valveL", 0.02, 0.04, (-0.1, 0.25, 0.9), mat=mat("steel"), verts=8),
          cyl("valveR", 0.02, 0.04, (0.1, 0.25, 0.9), mat=mat("steel"), verts=8)]
    done(r, [join(p, "sink")])


@model
def stove():
    """An old cast-iron kitchen range with an oven door, hot plates and a flue going up."""
    r = piece("stove", ["kitchen", "cellar"], "wall")
    ir = mat("iron")
    en = art.material("enamel", sh.wear(sh.painted_metal((0.75, 0.72, 0.62), chips=0.62), 0.45), 0.2, 0.35)
    p = [box("body", (0.9, 0.6, 0.8), (0, 0, 0.45), mat=en, bevel=0.02),
         box("top", (0.94, 0.64, 0.04), (0, 0, 0.87), mat=ir, bevel=0.005),
         box("oven", (0.5, 0.03, 0.4), (-0.12, -0.3, 0.45), mat=ir, bevel=0.01),
         box("firebox", (0.22, 0.03, 0.25), (0.3, -0.3, 0.55), mat=ir, bevel=0.01),
         cyl("bar", 0.012, 0.5, (-0.37, -0.34, 0.68), (0, 90, 0), mat=mat("steel"), verts=8),
         box("back", (0.94, 0.05, 0.35), (0, 0.3, 1.05), mat=en, bevel=0.01),
         cyl("flue", 0.07, 1.1, (0.3, 0.2, 0.89), mat=ir, verts=10)]
    for x in (-0.25, 0.05):
        p.append(cyl("plate", 0.11, 0.02, (x, -0.05, 0.89), mat=ir, verts=14))
    for sx in (-0.4, 0.4):
        for sy in (-0.25, 0.25):
            p.append(cyl("foot", 0.03, 0.05, (sx, sy, 0), mat=ir, verts=8))
    done(r, [join(p, "stove")], cols=[("body", (0, 0, 0.45), (0.47, 0.32, 0.45)), ("flue", (0.3, 0.2, 1.45), (0.07, 0.07, 0.55))])


@model
def kitchen_table():
    r = piece("kitchen_table", ["kitchen", "living_room"], "center")
    w = mat("wood_light")
    p = [box("top", (1.4, 0.8, 0.04), (0, 0, 0.74), mat=w, bevel=0.008),
         box("apron", (1.3, 0.7, 0.1), (0, 0, 0.67), mat=w)]
    for sx in (-0.62, 0.62):
        for sy in (-0.32, 0.32):
            p.append(lathe("leg", [(0.03, 0.0), (0.022, 0.05), (0.03, 0.3), (0.022, 0.5), (0.035, 0.62), (0.035, 0.72)],
                           (sx, sy, 0), mat=w, segs=8))
    done(r, [join(p, "table")])


@model
def chair_wood():
    r = piece("chair_wood", ["kitchen", "living_room", "study", "bedroom"], "center")
    w = mat("wood")
    p = [box("seat", (0.44, 0.42, 0.04), (0, 0, 0.45), mat=w, bevel=0.008),
         box("rail", (0.44, 0.03, 0.06), (0, 0.2, 0.88), mat=w, bevel=0.006)]
    for sx in (-0.19, 0.19):
        for sy in (-0.18, 0.18):
            h = 0.9 if sy > 0 else 0.45
            p.append(box("leg", (0.035, 0.035, h), (sx, sy, h / 2), mat=w))
    for k in range(4):
        p.append(cyl("spindle", 0.01, 0.4, (-0.12 + 0.08 * k, 0.19, 0.47), mat=w, verts=6))
    done(r, [join(p, "chair")], cols=[("seat", (0, 0, 0.24), (0.22, 0.21, 0.24)), ("back", (0, 0.19, 0.67), (0.22, 0.03, 0.23))])


@model
def cellar_shelf():
    """A steel shelf of preserving jars, tins and a crate."""
    r = piece("cellar_shelf", ["cellar", "kitchen", "attic"], "wall")
    st = mat("rust")
    jar = art.material("jar_glass", sh.flat((0.5, 0.55, 0.35), 0.1), 0, 0.1, alpha=0.6)
    fill = art.material("preserve", sh.wear(sh.stone((0.5, 0.2, 0.1), scale=20), 0.2), 0, 0.4)
    p = []
    for sx in (-0.48, 0.48):
        for sy in (-0.15, 0.15):
            p.append(box("upright", (0.03, 0.03, 1.8), (sx, sy, 0.9), mat=st))
    rnd = random.Random(art.seed_of("cellar_shelf"))
    jars = []
    for k, z in enumerate((0.1, 0.55, 1.0, 1.45)):
        p.append(box("shelf", (1.0, 0.34, 0.02), (0, 0, z), mat=st))
        x = -0.42
        while x < 0.4:
            h = rnd.uniform(0.12, 0.22)
            rr = rnd.uniform(0.04, 0.055)
            if rnd.random() < 0.75:
                jars.append(cyl("jar", rr, h, (x + rr, -0.02, z + 0.01), mat=jar, verts=7))
                p.append(cyl("contents", rr * 0.9, h * 0.75, (x + rr, -0.02, z + 0.012), mat=fill, verts=6, caps=False))
                p.append(cyl("lid", rr * 1.02, 0.015, (x + rr, -0.02, z + 0.01 + h), mat=mat("brass"), verts=7))
            x += 2 * rr + 0.03
    done(r, [join(p, "shelf"), join(jars, "jars")], cols=[("shelf", (0, 0, 0.9), (0.5, 0.17, 0.9))])


# ---------------------------------------------------------------- bathroom

@model
def bathtub():
    """A roll-top bath on claw feet."""
    r = piece("bathtub", ["bathroom"], "wall")
    outer = box("tub", (1.7, 0.75, 0.55), (0, 0, 0.4), mat=mat("ceramic"), bevel=0.15, segs=3)
    inner = box("hollow", (1.56, 0.61, 0.55), (0, 0, 0.55), bevel=0.13, segs=3)
    tub = art.boolean(outer, inner)
    p = [tub, tube("tap", [(-0.78, 0.0, 0.6), (-0.78, 0.0, 0.78), (-0.7, 0.0, 0.8), (-0.65, 0.0, 0.74)], 0.015, mat=mat("brass"), verts=8)]
    for sx in (-0.68, 0.68):
        for sy in (-0.26, 0.26):
            p.append(sphere("claw", 0.05, (sx, sy, 0.06), (1, 1, 1.3), mat=mat("brass"), segs=8, rings=5))
    done(r, [join(p, "bath")], cols=[("tub", (0, 0, 0.34), (0.85, 0.375, 0.34))])


@model
def toilet():
    r = piece("toilet", ["bathroom"], "wall")
    c = mat("ceramic")
    bowl = lathe("bowl", [(0.11, 0.0), (0.12, 0.1), (0.14, 0.25), (0.19, 0.38), (0.19, 0.4), (0.15, 0.4), (0.09, 0.3), (0.0, 0.28)],
                 (0, -0.05, 0), mat=c, segs=16)
    art.displace(bowl, lambda v: art.Vector((v.x, v.y * 1.25 + (-0.03 if v.y < -0.05 else 0), v.z)))
    seat = torus("seat", 0.15, 0.018, (0, -0.08, 0.42), mat=mat("wood"), major=16, minor=6)
    art.displace(seat, lambda v: art.Vector((v.x, v.y * 1.25 - 0.02, v.z)))
    p = [bowl, seat,
         box("tank", (0.42, 0.18, 0.35), (0, 0.18, 0.6), mat=c, bevel=0.02),
         box("lid", (0.44, 0.2, 0.03), (0, 0.18, 0.79), mat=c, bevel=0.01),
         box("lever", (0.06, 0.01, 0.015), (-0.15, 0.085, 0.72), mat=mat("steel"))]
    done(r, [join(p, "toilet")])


@model
def washbasin():
    r = piece("washbasin", ["bathroom"], "wall")
    c = mat("ceramic")
    basin = lathe("basin", [(0.0, 0.72), (0.12, 0.72), (0.24, 0.82), (0.26, 0.86), (0.22, 0.86), (0.1, 0.78), (0.0, 0.77)],
                  mat=c, segs=16)
    art.displace(basin, lambda v: art.Vector((v.x, v.y * 0.75, v.z)))
    p = [basin, lathe("pedestal", [(0.1, 0.0), (0.07, 0.1), (0.06, 0.6), (0.1, 0.74), (0.0, 0.74)], mat=c, segs=12),
         tube("tap", [(0, 0.16, 0.86), (0, 0.16, 0.95), (0, 0.08, 0.97), (0, 0.05, 0.93)], 0.01, mat=mat("brass"), verts=6)]
    done(r, [join(p, "basin")])


@model
def mirror():
    """A wall mirror in a carved gilt frame, hung so its middle is at eye height."""
    r = piece("mirror", ["bathroom", "hall", "bedroom"], "wall")
    glass = art.material("mirror_glass", sh.flat((0.7, 0.72, 0.72), 0.08), 1.0, 0.05)
    g = mat("gold")
    frame = [box("top", (0.62, 0.04, 0.06), (0, 0, 1.92), mat=g, bevel=0.01, segs=2),
             box("bottom", (0.62, 0.04, 0.06), (0, 0, 1.08), mat=g, bevel=0.01, segs=2),
             box("left", (0.06, 0.04, 0.9), (-0.28, 0, 1.5), mat=g, bevel=0.01, segs=2),
             box("right", (0.06, 0.04, 0.9), (0.28, 0, 1.5), mat=g, bevel=0.01, segs=2),
             sphere("crest", 0.05, (0, -0.005, 1.97), (1.6, 0.5, 1), mat=g, segs=10, rings=6)]
    pane = box("glass", (0.5, 0.01, 0.78), (0, 0.005, 1.5), mat=glass)
    done(r, [join(frame, "frame"), pane], cols=[("mirror", (0, 0, 1.5), (0.31, 0.02, 0.45))])


# ---------------------------------------------------------------- living room

def upholstery(name, rgb):
    return art.material(name, sh.wear(sh.fabric(rgb, 220, 0.25), 0.45), 0, 0.95)


@model
def sofa():
    r = piece("sofa", ["living_room"], "wall")
    f = upholstery("sofa_fabric", (0.3, 0.36, 0.25))
    w = mat("wood_dark")
    p = [box("base", (2.0, 0.85, 0.3), (0, 0, 0.3), mat=f, bevel=0.04, segs=2),
         box("back", (2.0, 0.22, 0.5), (0, 0.32, 0.68), mat=f, bevel=0.08, segs=2),
         box("armL", (0.2, 0.85, 0.3), (-0.92, 0, 0.58), mat=f, bevel=0.07, segs=2),
         box("armR", (0.2, 0.85, 0.3), (0.92, 0, 0.58), mat=f, bevel=0.07, segs=2)]
    for k in range(3):
        p.append(box("cushion", (0.54, 0.62, 0.14), (-0.55 + 0.55 * k, -0.08, 0.52), mat=f, bevel=0.05, segs=2))
    for sx in (-0.9, 0.9):
        for sy in (-0.35, 0.35):
            p.append(cyl("foot", 0.03, 0.15, (sx, sy, 0), mat=w, verts=8, r2=0.02))
    done(r, [join(p, "sofa")], 512, cols=[("seat", (0, 0, 0.3), (1.0, 0.43, 0.3)), ("back", (0, 0.32, 0.62), (1.0, 0.11, 0.32))])


@model
def armchair():
    r = piece("armchair", ["living_room", "study", "bedroom"], "corner")
    f = upholstery("armchair_fabric", (0.45, 0.2, 0.16))
    p = [box("base", (0.85, 0.8, 0.3), (0, 0, 0.3), mat=f, bevel=0.04, segs=2),
         box("back", (0.85, 0.2, 0.6), (0, 0.3, 0.75), mat=f, bevel=0.08, segs=2),
         box("wingL", (0.16, 0.5, 0.4), (-0.36, 0.1, 0.8), mat=f, bevel=0.06, segs=2),
         box("wingR", (0.16, 0.5, 0.4), (0.36, 0.1, 0.8), mat=f, bevel=0.06, segs=2),
         box("armL", (0.16, 0.78, 0.25), (-0.36, 0, 0.55), mat=f, bevel=0.06, segs=2),
         box("armR", (0.16, 0.78, 0.25), (0.36, 0, 0.55), mat=f, bevel=0.06, segs=2),
         box("cushion", (0.55, 0.6, 0.12), (0, -0.07, 0.5), mat=f, bevel=0.05, segs=2)]
    for sx in (-0.36, 0.36):
        for sy in (-0.33, 0.33):
            p.append(cyl("foot", 0.03, 0.15, (sx, sy, 0), mat=mat("wood_dark"), verts=8, r2=0.02))
    done(r, [join(p, "armchair")])


@model
def coffee_table():
    r = piece("coffee_table", ["living_room"], "center")
    w = mat("wood_dark")
    p = [box("top", (1.0, 0.55, 0.035), (0, 0, 0.43), mat=w, bevel=0.01),
         box("shelf", (0.9, 0.45, 0.02), (0, 0, 0.12), mat=w)]
    for sx in (-0.45, 0.45):
        for sy in (-0.23, 0.23):
            p.append(box("leg", (0.04, 0.04, 0.42), (sx, sy, 0.21), mat=w))
    p.append(objects.prop_book_parts() if hasattr(objects, "prop_book_parts") else box("tray", (0.3, 0.2, 0.02), (0.2, 0.05, 0.457), mat=mat("silver")))
    done(r, [join(p, "table")])


@model
def piano():
    """An upright piano: dark polished case, keyboard with black keys, candle sconces."""
    r = piece("piano", ["living_room", "study"], "wall")
    w = art.material("piano_case", sh.wear(sh.wood((0.16, 0.08, 0.05), (0.08, 0.04, 0.02)), 0.25), 0, 0.25)

    def ivory(s):
        col = np.broadcast_to(np.array([0.86, 0.82, 0.7]), (len(s.P), 3)).copy()
        gap = ((s.P[:, 0] + 0.75) % 0.0235) < 0.0025
        col[gap] = [0.2, 0.18, 0.15]
        return col
    iv = art.material("ivory", sh.wear(ivory, 0.3, floor_dirt=0), 0, 0.3)
    p = [box("case", (1.5, 0.35, 1.3), (0, 0.12, 0.65), mat=w, bevel=0.01),
         box("top", (1.54, 0.38, 0.03), (0, 0.12, 1.315), mat=w, bevel=0.008),
         box("keybed", (1.5, 0.25, 0.1), (0, -0.17, 0.7), mat=w, bevel=0.006),
         box("cheekL", (0.05, 0.25, 0.2), (-0.72, -0.17, 0.8), mat=w),
         box("cheekR", (0.05, 0.25, 0.2), (0.72, -0.17, 0.8), mat=w),
         box("music_desk", (1.2, 0.03, 0.28), (0, -0.06, 0.98), (-10, 0, 0), mat=w, bevel=0.005),
         box("kick", (1.4, 0.05, 0.5), (0, -0.05, 0.3), mat=w, bevel=0.005)]
    keys = box("keys", (1.38, 0.15, 0.02), (0, -0.2, 0.76), mat=iv)
    for k in range(52):
        if k % 7 in (0, 1, 3, 4, 5) and k < 51:
            p.append(box("black", (0.012, 0.09, 0.012), (-0.69 + 0.0265 * (k + 1) - 0.0, -0.17, 0.775), mat=mat("black")))
    for sx in (-0.6, 0.6):
        p.append(cyl("sconce", 0.012, 0.08, (sx, -0.08, 1.1), mat=mat("brass"), verts=6))
        p.append(cyl("candle", 0.012, 0.08, (sx, -0.08, 1.18), mat=mat("ceramic"), verts=6))
    for sx in (-0.6, 0.6):
        p.append(box("pedal", (0.03, 0.08, 0.01), (sx * 0.1, -0.1, 0.06), mat=mat("brass")))
    done(r, [join(p, "piano"), keys], 512, cols=[("body", (0, 0.0, 0.66), (0.77, 0.3, 0.66))])


@model
def grandfather_clock():
    r = piece("grandfather_clock", ["hall", "living_room", "study"], "wall")
    w = mat("wood_dark")

    def face(s):
        u, v = s.Q[:, 0] - 0.5, s.Q[:, 1] - 0.5
        rr = np.hypot(u, v)
        a = np.arctan2(u, v)
        col = np.broadcast_to(np.array([0.85, 0.8, 0.66]), (len(u), 3)).copy()
        ticks = (rr > 0.36) & (rr < 0.44) & (np.abs(((a / (2 * np.pi) * 12) % 1) - 0.5) > 0.45)
        col[ticks] = [0.1, 0.08, 0.06]
        ring = np.abs(rr - 0.46) < 0.015
        col[ring] = [0.1, 0.08, 0.06]
        # the hands stopped at ten to midnight
        for ang, length, width in ((np.radians(-60), 0.25, 0.02), (np.radians(0), 0.36, 0.012)):
            along = u * np.sin(ang) + v * np.cos(ang)
            across = u * np.cos(ang) - v * np.sin(ang)
            col[(along > 0) & (along < length) & (np.abs(across) < width)] = [0.08, 0.06, 0.05]
        return sh.mix(col, col * 0.7, sh.smooth(0.5, 0.8, noise.fbm(s.P, 20.0, 3, 9)))
    fm = art.material("clock_face", face, 0, 0.5)
    p = [box("plinth", (0.5, 0.3, 0.25), (0, 0, 0.125), mat=w, bevel=0.01),
         box("trunk", (0.4, 0.24, 1.2), (0, 0, 0.85), mat=w, bevel=0.008),
         box("door", (0.28, 0.02, 0.9), (0, -0.125, 0.85), mat=w, bevel=0.006),
         box("window", (0.14, 0.01, 0.4), (0, -0.14, 0.9), mat=mat("glass")),
         cyl("bob", 0.05, 0.015, (0, -0.13, 0.7), (90, 0, 0), mat=mat("brass"), verts=12),
         box("hood", (0.48, 0.3, 0.5), (0, 0, 1.7), mat=w, bevel=0.01),
         box("crest", (0.52, 0.32, 0.08), (0, 0, 1.99), mat=w, bevel=0.02, segs=2)]
    for sx in (-0.2, 0.2):
        p.append(sphere("finial", 0.025, (sx, 0, 2.06), mat=mat("brass"), segs=8, rings=5))
    dial = cyl("dial", 0.17, 0.01, (0, -0.15, 1.7), (90, 0, 0), mat=fm, verts=20)
    done(r, [join(p, "clock"), dial])


@model
def fireplace():
    """A brick fireplace with a wooden mantel, a black iron grate and charred logs."""
    r = piece("fireplace", ["living_room", "study"], "wall")
    brick = art.material("hearth_brick", sh.wear(sh.bricks(), 0.45), 0, 0.9)
    w = mat("wood_dark")
    soot = art.material("soot", sh.stone((0.08, 0.07, 0.06), scale=10), 0, 0.95)
    p = [box("left", (0.35, 0.45, 1.05), (-0.575, 0, 0.525), mat=brick),
         box("right", (0.35, 0.45, 1.05), (0.575, 0, 0.525), mat=brick),
         box("lintel", (0.8, 0.45, 0.3), (0, 0, 0.9), mat=brick),
         box("back", (0.8, 0.1, 0.75), (0, 0.18, 0.375), mat=soot),
         box("hearth", (1.7, 0.65, 0.06), (0, -0.1, 0.03), mat=mat("ceramic")),
         box("mantel", (1.7, 0.55, 0.07), (0, -0.03, 1.085), mat=w, bevel=0.01, segs=2),
         box("grate", (0.5, 0.25, 0.03), (0, 0.02, 0.14), mat=mat("iron"))]
    for k in range(3):
        p.append(cyl("log", 0.05, 0.45, (-0.22, -0.03 + 0.06 * k, 0.2 + 0.05 * (k % 2)), (0, 90, 10 * k - 10), mat=soot, verts=8))
    for k, x in enumerate((-0.6, 0.5, 0.65)):
        p.append(cyl("candle", 0.02, 0.12 + 0.05 * k, (x, -0.05, 1.12), mat=mat("ceramic"), verts=8))
    done(r, [join(p, "fireplace")], 512, cols=[("body", (0, 0, 0.56), (0.85, 0.25, 0.56))])


@model
def rug():
    r = piece("rug", ["living_room", "bedroom", "hall", "study"], "floor")

    def pattern(s):
        u, v = np.abs(s.P[:, 0]) / 1.0, np.abs(s.P[:, 1]) / 0.7
        border = (np.maximum(u, v) > 0.86) & (np.maximum(u, v) < 0.93)
        col = np.broadcast_to(np.array([0.45, 0.1, 0.1]), (len(u), 3)).copy()
        col[border] = [0.75, 0.6, 0.35]
        diamond = (u + v * 0.8) % 0.3 < 0.05
        col[diamond & (np.maximum(u, v) < 0.8)] = [0.15, 0.15, 0.3]
        medal = (u * 1.2 + v) < 0.25
        col[medal] = [0.75, 0.6, 0.35]
        return col * sh.fabric((1, 1, 1), 300, 0.2)(s)
    m = art.material("rug", sh.wear(pattern, 0.5, floor_dirt=0), 0, 0.95)
    p = [box("rug", (2.0, 1.4, 0.012), (0, 0, 0.006), mat=m, bevel=0.004)]
    done(r, p, 512, cols=[("rug", (0, 0, 0.003), (1.0, 0.7, 0.003))])


@model
def doormat():
    r = piece("doormat", ["hall"], "floor")

    def coir(s):
        base = sh.fabric((0.55, 0.4, 0.22), 500, 0.25)(s)
        rim = (np.abs(s.P[:, 0]) > 0.36) | (np.abs(s.P[:, 1]) > 0.21)
        base[rim] = base[rim] * 0.5
        return base
    m = art.material("coir", sh.wear(coir, 0.4, floor_dirt=0), 0, 0.95)
    done(r, [box("mat", (0.8, 0.5, 0.02), (0, 0, 0.01), mat=m, bevel=0.005)], cols=[("mat", (0, 0, 0.005), (0.4, 0.25, 0.005))])


def canvas_piece(name, rooms, fn, size_wh, frame_m, center_z, rmat_name, tex=512):
    r = piece(name, rooms, "wall")
    w, h = size_wh
    m = art.material(rmat_name, sh.wear(sh.uv_image(fn), 0.35, floor_dirt=0), 0, 0.8)
    canvas = box("canvas", (w, 0.01, h), (0, 0.0, center_z), mat=m)
    parts = [canvas]
    if frame_m is not None:
        fr = [box("top", (w + 0.1, 0.04, 0.05), (0, 0, center_z + h / 2 + 0.025), mat=frame_m, bevel=0.008),
              box("bottom", (w + 0.1, 0.04, 0.05), (0, 0, center_z - h / 2 - 0.025), mat=frame_m, bevel=0.008),
              box("left", (0.05, 0.04, h), (-w / 2 - 0.025, 0, center_z), mat=frame_m, bevel=0.008),
              box("right", (0.05, 0.04, h), (w / 2 + 0.025, 0, center_z), mat=frame_m, bevel=0.008)]
        parts.append(join(fr, "frame"))
    done(r, parts, tex, cols=[("body", (0, 0, center_z), (w / 2 + 0.05, 0.025, h / 2 + 0.05))])


def clown_portrait(u, v):
    """An oil portrait of a smiling clown against a dark green ground."""
    col = np.zeros((len(u), 3)) + np.array([0.12, 0.18, 0.12])
    x, y = (u - 0.5) * 1.2, v - 0.55
    head = (x / 0.28) ** 2 + (y / 0.34) ** 2 < 1
    col[head] = [0.85, 0.82, 0.72]
    body = (y < -0.28) & (np.abs(x) < 0.45 - (y + 0.28) * -0.4)
    col[body] = [0.4, 0.08, 0.1]
    ruff = (np.abs(y + 0.3) < 0.05) & (np.abs(x) < 0.35)
    col[ruff] = [0.8, 0.78, 0.7]
    for sx in (-1, 1):
        eye = (np.abs(x - 0.1 * sx) / 0.05 + np.abs(y - 0.08) / 0.1) < 1
        col[eye] = [0.05, 0.04, 0.04]
    nose = (x / 0.05) ** 2 + ((y + 0.03) / 0.05) ** 2 < 1
    col[nose] = [0.7, 0.05, 0.05]
    grin = (np.abs(x) < 0.2) & (y < -0.09 + 1.2 * x ** 2) & (y > -0.16 + 1.5 * x ** 2)
    col[grin] = [0.55, 0.03, 0.05]
    hair = (((x - 0.27) / 0.1) ** 2 + ((y - 0.1) / 0.15) ** 2 < 1) | (((x + 0.27) / 0.1) ** 2 + ((y - 0.1) / 0.15) ** 2 < 1)
    col[hair] = [0.65, 0.25, 0.05]
    strokes = noise.value3(np.stack([u * 60, v * 12, u * 0], 1), 1.0, 4)
    return col * (0.85 + 0.25 * strokes[:, None])


@model
def painting():
    canvas_piece("painting", ["living_room", "hall", "study", "bedroom"], clown_portrait, (0.6, 0.8), objects.mat("gold"), 1.6,
                 "portrait")


def poster_art(u, v):
    """A torn circus bill: striped top, a grinning clown's face, bands of lettering."""
    col = np.zeros((len(u), 3)) + np.array([0.85, 0.75, 0.5])
    top = v > 0.82
    col[top & ((np.floor(u * 10) % 2) == 0)] = [0.7, 0.1, 0.08]
    col[top & ((np.floor(u * 10) % 2) == 1)] = [0.9, 0.85, 0.6]
    x, y = u - 0.5, v - 0.52
    face = (x / 0.3) ** 2 + (y / 0.24) ** 2 < 1
    col[face] = [0.92, 0.9, 0.82]
    for sx in (-1, 1):
        eye = (np.abs(x - 0.12 * sx) / 0.05 + np.abs(y - 0.06) / 0.09) < 1
        col[eye] = [0.08, 0.05, 0.05]
    grin = (np.abs(x) < 0.24) & (y < -0.05 + 1.3 * x ** 2) & (y > -0.12 + 1.6 * x ** 2)
    col[grin] = [0.7, 0.05, 0.05]
    nose = (x / 0.045) ** 2 + ((y + 0.01) / 0.045) ** 2 < 1
    col[nose] = [0.8, 0.05, 0.05]
    # "lettering": rows of blocky dashes
    for row, (y0, hgt, rgb) in enumerate(((0.18, 0.06, (0.6, 0.08, 0.06)), (0.08, 0.04, (0.15, 0.12, 0.3)))):
        band = (v > y0) & (v < y0 + hgt) & (u > 0.1) & (u < 0.9)
        letters = ((u * (14 + 6 * row)) % 1) < 0.72
        col[band & letters] = rgb
    torn = noise.fbm(np.stack([u * 4, v * 4, u * 0], 1), 1.0, 4, 8) > 0.62
    col[torn & (v < 0.2)] = [0.5, 0.45, 0.38]
    return col


@model
def circus_poster():
    canvas_piece("circus_poster", ["circus", "hall", "attic", "cellar"], poster_art, (0.6, 0.9), None, 1.5, "poster")


@model
def floor_lamp():
    r = piece("floor_lamp", ["living_room", "study", "bedroom"], "corner")
    shade = art.material("lampshade", sh.wear(sh.fabric((0.75, 0.6, 0.4), 200, 0.2), 0.4, floor_dirt=0), 0, 0.9, two_sided=True,
                         emit=(0.25, 0.18, 0.08))
    p = [cyl("base", 0.16, 0.03, (0, 0, 0), mat=mat("brass"), verts=16),
         cyl("pole", 0.012, 1.45, (0, 0, 0.03), mat=mat("brass"), verts=8),
         sphere("bulb", 0.04, (0, 0, 1.42), mat=mat("lamp_on"), segs=8, rings=5)]
    sh_obj = lathe("shade", [(0.25, 1.3), (0.14, 1.6)], mat=shade, segs=16, caps=False)
    done(r, [join(p, "lamp"), sh_obj], cols=[("pole", (0, 0, 0.8), (0.16, 0.16, 0.8))])


@model
def ceiling_lamp():
    r = art.root("ceiling_lamp", "furniture", rooms=["hall", "living_room", "kitchen", "bedroom", "study", "attic", "cellar"],
                 placement="ceiling")
    glass = art.material("lamp_glass", sh.flat((0.9, 0.85, 0.7), 0.05), 0, 0.2, two_sided=True, emit=(0.5, 0.4, 0.2))
    p = [cyl("rose", 0.06, 0.03, (0, 0, -0.03), mat=mat("brass"), verts=12),
         cyl("cord", 0.005, 0.6, (0, 0, -0.63), mat=mat("black"), verts=6),
         sphere("bulb", 0.04, (0, 0, -0.7), mat=mat("lamp_on"), segs=8, rings=5)]
    shade = lathe("shade", [(0.2, -0.78), (0.15, -0.7), (0.05, -0.63)], mat=glass, segs=16, caps=False)
    finish(r, [join(p, "lamp"), shade])
    r["gh_height"] = 0.78
    col_box(r, "shade", (0, 0, -0.7), (0.2, 0.2, 0.08))


@model
def curtains():
    """A pair of lace curtains on a brass rod for a 1.2 m window; the lace is cut out by alpha."""
    r = piece("curtains", ["bedroom", "living_room", "nursery", "hall"], "wall")

    def lace(s):
        x, z = s.P[:, 0], s.P[:, 2]
        col = np.zeros((len(x), 4)) + np.array([0.88, 0.86, 0.8, 1.0])
        cell = noise.cells(np.stack([x * 1.0, z * 1.0, x * 0], 1), 30.0, 3)
        # an open net of little flowers: holes inside the cells, threads along their edges
        holes = (cell < 0.33) & (np.abs(((x * 30) % 1) - 0.5) < 0.35)
        col[holes, 3] = 0.0
        hem = (z < 0.12) | (z > 2.1)
        col[hem, 3] = 1.0
        return col
    m = art.material("lace", lace, 0, 0.9, mask=True)

    def drape(x0, x1, sgn):
        verts, faces = [], []
        nx, nz = 14, 4
        for i in range(nx + 1):
            t = i / nx
            for j in range(nz + 1):
                z = 0.05 + 2.15 * j / nz
                gather = 0.65 + 0.35 * (z / 2.2)  # pulled in toward the bottom
                x = x0 + (x1 - x0) * t * (gather if sgn > 0 else 1) + ((x1 - x0) * (1 - gather) * t if sgn < 0 else 0)
                y = 0.05 * math.sin(t * math.pi * 7) - 0.08
                verts.append((x, y, z))
        for i in range(nx):
            for j in range(nz):
                a = i * (nz + 1) + j
                faces.append((a, a + nz + 1, a + nz + 2, a + 1))
        return art.mesh("drape", verts, faces, m)
    left = drape(-0.75, -0.05, 1)
    right = drape(0.75, 0.05, -1)
    lace_obj = join([left, right], "lace")
    rod = join([cyl("rod", 0.012, 1.7, (-0.85, -0.08, 2.25), (0, 90, 0), mat=mat("brass"), verts=8),
                sphere("endL", 0.025, (-0.86, -0.08, 2.25), mat=mat("brass"), segs=8, rings=5),
                sphere("endR", 0.025, (0.86, -0.08, 2.25), mat=mat("brass"), segs=8, rings=5)], "rod")
    done(r, [lace_obj, rod], 512, cols=[("curtains", (0, -0.08, 1.15), (0.8, 0.05, 1.1))])


# ---------------------------------------------------------------- study

@model
def desk():
    r = piece("desk", ["study", "bedroom"], "wall")
    w = mat("wood")
    leather = art.material("desk_leather", sh.wear(sh.stone((0.12, 0.22, 0.12), scale=30), 0.3, floor_dirt=0), 0, 0.5)
    p = [box("top", (1.3, 0.65, 0.04), (0, 0, 0.74), mat=w, bevel=0.008),
         box("inlay", (1.0, 0.45, 0.005), (0, 0, 0.762), mat=leather),
         box("pedL", (0.4, 0.6, 0.72), (-0.43, 0, 0.36), mat=w, bevel=0.006),
         box("pedR", (0.4, 0.6, 0.72), (0.43, 0, 0.36), mat=w, bevel=0.006)]
    for sx in (-0.43, 0.43):
        for k in range(3):
            z = 0.14 + 0.22 * k
            p.append(box("drawer", (0.36, 0.02, 0.19), (sx, -0.305, z), mat=w, bevel=0.005))
            p.append(knob(sx, -0.325, z))
    paper = art.material("papers", sh.paper(), 0, 0.9)
    p += [box("papers", (0.3, 0.22, 0.01), (0.1, -0.05, 0.77), (0, 0, 8), mat=paper),
          cyl("inkwell", 0.03, 0.05, (0.45, 0.15, 0.76), mat=mat("glass_green"), verts=8)]
    done(r, [join(p, "desk")], 512, cols=[("body", (0, 0, 0.38), (0.65, 0.33, 0.38))])


@model
def bookshelf():
    r = piece("bookshelf", ["study", "living_room", "hall", "attic"], "wall")
    w = mat("wood_dark")
    W, D, H = 0.9, 0.32, 1.9
    p = [box("sideL", (0.03, D, H), (-W / 2 + 0.015, 0, H / 2), mat=w),
         box("sideR", (0.03, D, H), (W / 2 - 0.015, 0, H / 2), mat=w),
         box("back", (W, 0.01, H), (0, D / 2 - 0.005, H / 2), mat=w),
         box("crown", (W + 0.04, D + 0.02, 0.04), (0, 0, H + 0.02), mat=w, bevel=0.01)]
    covers = [(0.4, 0.08, 0.08), (0.1, 0.2, 0.35), (0.15, 0.3, 0.12), (0.45, 0.35, 0.15), (0.2, 0.12, 0.08), (0.6, 0.5, 0.3)]
    spine = art.material("book_spines", sh.wear(lambda s: book_colours(s, covers), 0.35, floor_dirt=0), 0, 0.7)
    rnd = random.Random(art.seed_of("bookshelf"))
    books = []
    for k in range(5):
        z = 0.05 + 0.37 * k
        p.append(box("shelf", (W - 0.04, D - 0.02, 0.025), (0, 0, z), mat=w))
        if k == 4:
            break
        x = -W / 2 + 0.04
        while x < W / 2 - 0.08:
            t = rnd.uniform(0.025, 0.06)
            h = rnd.uniform(0.2, 0.3)
            if rnd.random() < 0.1:
                x += 0.05
                continue
            lean = rnd.uniform(-4, 4) if rnd.random() < 0.2 else 0
            books.append(box("book", (t, rnd.uniform(0.18, 0.24), h), (x + t / 2, -0.02, z + 0.0125 + h / 2), (0, lean, 0), mat=spine))
            x += t + 0.003
    done(r, [join(p, "shelf"), join(books, "books")], 512, cols=[("body", (0, 0, H / 2), (W / 2, D / 2, H / 2))])


def book_colours(s, covers):
    """Each book its own cloth colour (picked by where it stands), with gilt bands across."""
    key = np.floor(s.P[:, 0] / 0.03) + 13 * np.floor(s.P[:, 2] / 0.37)
    k = (noise.value3(np.stack([key, key * 0.3, key * 0], 1), 1.0, 5) * len(covers)).astype(int) % len(covers)
    col = np.array(covers)[k]
    band = (np.abs(((s.P[:, 2] % 0.37) - 0.26)) < 0.006) | (np.abs(((s.P[:, 2] % 0.37) - 0.08)) < 0.006)
    col[band] = [0.75, 0.6, 0.3]
    return col * sh.fabric((1, 1, 1), 300, 0.15)(s)


# ---------------------------------------------------------------- nursery

@model
def crib():
    r = piece("crib", ["nursery"], "wall")
    w = art.material("crib_paint", sh.wear(sh.painted_metal((0.85, 0.82, 0.75), chips=0.62, under=sh.wood()), 0.4), 0, 0.6)
    p = [box("mattress", (1.15, 0.6, 0.12), (0, 0, 0.35), mat=mat("cloth_white"), bevel=0.03)]
    for sx in (-0.6, 0.6):
        for sy in (-0.32, 0.32):
            p.append(box("post", (0.05, 0.05, 1.0), (sx, sy, 0.5), mat=w, bevel=0.008))
    for sy in (-0.32, 0.32):
        p.append(box("rail_top", (1.2, 0.04, 0.04), (0, sy, 0.95), mat=w))
        p.append(box("rail_low", (1.2, 0.04, 0.04), (0, sy, 0.3), mat=w))
        for k in range(11):
            p.append(cyl("bar", 0.01, 0.63, (-0.5 + 0.1 * k, sy, 0.31), mat=w, verts=6))
    for sx in (-0.6, 0.6):
        p.append(box("end", (0.03, 0.62, 0.55), (sx, 0, 0.6), mat=w, bevel=0.005))
    # a mobile of little stars hanging over it
    p.append(cyl("mobile_arm", 0.008, 0.7, (0.58, 0.0, 0.95), mat=w, verts=6))
    for k in range(4):
        a = k * math.pi / 2
        p.append(sphere("star", 0.03, (0.4 + 0.12 * math.cos(a), 0.12 * math.sin(a), 1.45), mat=mat("gold"), segs=6, rings=4))
    done(r, [join(p, "crib")], 512, cols=[("body", (0, 0, 0.5), (0.63, 0.35, 0.5))])


@model
def rocking_horse():
    r = piece("rocking_horse", ["nursery", "attic"], "center")
    w = mat("wood_light")
    paint = art.material("horse_paint", sh.wear(sh.painted_metal((0.85, 0.82, 0.78), chips=0.6, under=sh.wood()), 0.4), 0, 0.5)
    p = []
    for sy in (-0.13, 0.13):
        p.append(tube("rocker", [(-0.55, sy, 0.12), (-0.3, sy, 0.02), (0.0, sy, 0.0), (0.3, sy, 0.02), (0.55, sy, 0.12)], 0.02,
                      mat=w, verts=6, res=4))
        for x in (-0.22, 0.22):
            p.append(cyl("leg", 0.025, 0.4, (x, sy, 0.02), (0, 15 if x > 0 else -15, 0), mat=paint, verts=8))
    p += [sphere("body", 0.25, (0, 0, 0.5), (1.2, 0.45, 0.5), mat=paint, segs=12, rings=8),
          cyl("neck", 0.07, 0.3, (-0.25, 0, 0.52), (0, -35, 0), mat=paint, verts=10),
          sphere("head", 0.1, (-0.4, 0, 0.75), (1.4, 0.6, 0.7), (0, 25, 0), mat=paint, segs=10, rings=6),
          box("saddle", (0.22, 0.24, 0.04), (0.02, 0, 0.63), mat=mat("rubber_red"), bevel=0.01),
          tube("mane", [(-0.28, 0, 0.82), (-0.2, 0, 0.72), (-0.12, 0, 0.62)], 0.03, mat=mat("black"), verts=6),
          tube("tail", [(0.3, 0, 0.55), (0.4, 0, 0.5), (0.42, 0, 0.35)], 0.025, mat=mat("black"), verts=6)]
    for sy in (-0.05, 0.05):
        p.append(sphere("eye", 0.012, (-0.49, sy, 0.78), mat=mat("black"), segs=6, rings=4))
    done(r, [join(p, "horse")])


@model
def toy_box():
    r = piece("toy_box", ["nursery", "attic"], "wall")

    def blocks(s):
        col = sh.painted_metal((0.3, 0.45, 0.7), chips=0.66, under=sh.wood())(s)
        band = np.abs(s.P[:, 2] - 0.22) < 0.07
        tile = (np.floor(s.P[:, 0] / 0.12) + np.floor(s.P[:, 1] / 0.12)) % 3
        cols = np.array([[0.8, 0.2, 0.15], [0.9, 0.8, 0.2], [0.2, 0.6, 0.3]])
        col[band] = cols[tile[band].astype(int)]
        return col
    m = art.material("toybox_paint", sh.wear(blocks, 0.4), 0, 0.6)
    p = [box("box", (0.7, 0.4, 0.4), (0, 0, 0.2), mat=m, bevel=0.01),
         box("lid", (0.72, 0.42, 0.04), (0, 0.0, 0.42), mat=m, bevel=0.01)]
    # a doll's arm and a ball poke out from under the lid
    p += [sphere("ball", 0.07, (0.2, -0.05, 0.44), mat=mat("rubber_red"), segs=10, rings=6),
          cyl("arm", 0.018, 0.2, (-0.2, -0.1, 0.4), (60, 0, 20), mat=mat("ceramic"), verts=6)]
    done(r, [join(p, "toybox")], cols=[("box", (0, 0, 0.22), (0.36, 0.21, 0.22))])


# ---------------------------------------------------------------- hall

@model
def coat_stand():
    r = piece("coat_stand", ["hall"], "corner")
    w = mat("wood_dark")
    p = [lathe("pole", [(0.04, 0.0), (0.03, 0.05), (0.025, 1.6), (0.04, 1.7), (0.0, 1.78)], mat=w, segs=10)]
    for k in range(3):
        a = 2 * math.pi * k / 3
        p.append(tube("foot", [(0, 0, 0.25), (0.15 * math.cos(a), 0.15 * math.sin(a), 0.1), (0.28 * math.cos(a), 0.28 * math.sin(a), 0.0)],
                      0.018, mat=w, verts=6))
    for k in range(4):
        a = 2 * math.pi * k / 4 + 0.4
        p.append(tube("hook", [(0, 0, 1.55), (0.12 * math.cos(a), 0.12 * math.sin(a), 1.6), (0.14 * math.cos(a), 0.14 * math.sin(a), 1.68)],
                      0.01, mat=mat("brass"), verts=6))
    coat = art.material("coat", sh.wear(sh.fabric((0.2, 0.18, 0.16), 200, 0.2), 0.4), 0, 0.95)
    p.append(lathe("coat", [(0.0, 0.78), (0.24, 0.75), (0.22, 1.0), (0.2, 1.45), (0.06, 1.58)], (0.1, 0, 0), mat=coat, segs=12,
                   radial=lambda a: 1.0 - 0.35 * max(0.0, math.cos(a))))
    done(r, [join(p, "stand")], cols=[("pole", (0, 0, 0.9), (0.2, 0.2, 0.9))])


@model
def hall_table():
    r = piece("hall_table", ["hall", "living_room"], "wall")
    w = mat("wood")
    p = [box("top", (1.0, 0.35, 0.03), (0, 0, 0.8), mat=w, bevel=0.008),
         box("apron", (0.92, 0.3, 0.1), (0, 0, 0.73), mat=w),
         box("drawer", (0.4, 0.02, 0.07), (0, -0.16, 0.73), mat=w), knob(0, -0.18, 0.73)]
    for sx in (-0.44, 0.44):
        for sy in (-0.13, 0.13):
            p.append(lathe("leg", [(0.022, 0.0), (0.015, 0.1), (0.025, 0.5), (0.025, 0.78)], (sx, sy, 0), mat=w, segs=8))
    p += [lathe("vase", [(0.0, 0.815), (0.05, 0.815), (0.07, 0.9), (0.03, 1.0), (0.04, 1.04), (0.0, 1.02)], (0.3, 0, 0),
                mat=mat("ceramic"), segs=12),
          tube("dead_flower", [(0.3, 0, 1.0), (0.28, 0, 1.15), (0.2, -0.02, 1.2), (0.15, -0.03, 1.12)], 0.004, mat=mat("black"), verts=4)]
    done(r, [join(p, "table")])


# ---------------------------------------------------------------- attic and cellar

@model
def cardboard_boxes():
    r = piece("cardboard_boxes", ["attic", "cellar", "hall"], "corner")
    card = art.material("cardboard", sh.wear(sh.paper((0.6, 0.45, 0.28)), 0.45), 0, 0.9)
    tape = art.material("tape", sh.flat((0.7, 0.6, 0.4), 0.05), 0, 0.5)
    p = []
    for (x, y, z, sx, sy, sz, rz) in ((0, 0, 0, 0.6, 0.45, 0.45, 0), (0.05, 0.02, 0.45, 0.5, 0.4, 0.35, 8),
                                      (0.62, 0.05, 0, 0.45, 0.4, 0.3, -6)):
        b = box("box", (sx, sy, sz), (x, y, z + sz / 2), (0, 0, rz), mat=card, bevel=0.005)
        t = box("tape", (sx + 0.004, 0.06, 0.004), (x, y, z + sz + 0.001), (0, 0, rz), mat=tape)
        p += [b, t]
    body = join(p, "boxes")
    art.displace(body, lambda v: v + art.Vector((-0.3, 0, 0)))
    done(r, [body], cols=[("low", (0.0, 0.0, 0.225), (0.6, 0.24, 0.225)), ("top", (-0.25, 0.02, 0.625), (0.28, 0.22, 0.18))])


@model
def old_trunk():
    r = piece("old_trunk", ["attic", "bedroom"], "wall")
    lea = art.material("trunk_canvas", sh.wear(sh.fabric((0.25, 0.3, 0.22), 160, 0.3), 0.45), 0, 0.8)
    w = mat("wood_light")
    p = [box("body", (0.9, 0.5, 0.4), (0, 0, 0.2), mat=lea, bevel=0.01),
         box("lid", (0.9, 0.5, 0.14), (0, 0, 0.47), mat=lea, bevel=0.06, segs=3)]
    for x in (-0.3, 0.3):
        p.append(box("band", (0.05, 0.52, 0.42), (x, 0, 0.21), mat=w))
    p += [box("lock", (0.08, 0.02, 0.1), (0, -0.26, 0.38), mat=mat("brass"), bevel=0.005)]
    for x in (-0.45, 0.45):
        p.append(box("corner", (0.05, 0.52, 0.05), (x, 0, 0.025), mat=mat("brass")))
    done(r, [join(p, "trunk")], cols=[("body", (0, 0, 0.32), (0.45, 0.26, 0.32))])


@model
def barrel():
    r = piece("barrel", ["cellar", "circus", "kitchen"], "corner")
    staves = art.material("staves", sh.wear(sh.wood((0.45, 0.3, 0.17), (0.28, 0.17, 0.09), axis=2), 0.45), 0, 0.8)
    prof = [(0.0, 0.0), (0.24, 0.0), (0.27, 0.15), (0.295, 0.42), (0.27, 0.7), (0.24, 0.85), (0.0, 0.85)]
    b = lathe("barrel", prof, mat=staves, segs=18, radial=lambda a: 1.0 + 0.006 * math.cos(18 * a))
    hoops = [lathe("hoop", [(rr + 0.004, z), (rr + 0.004, z + 0.04)], mat=mat("rust"), segs=18, caps=False)
             for rr, z in ((0.25, 0.05), (0.285, 0.26), (0.285, 0.55), (0.25, 0.76))]
    done(r, [join([b] + hoops, "barrel")])


@model
def cobweb():
    """A corner cobweb: radial threads and spiral, cut out of a quarter disc hung in the angle
    of two walls and the ceiling (origin in that corner)."""
    r = art.root("cobweb", "furniture", rooms=["attic", "cellar", "hall", "nursery", "bedroom", "living_room", "circus"],
                 placement="ceiling")

    def web(s):
        # distance and angle from the corner, measured in the web's own plane
        p = s.P
        d = np.linalg.norm(p, axis=1)
        a = np.arctan2(p[:, 2] + 1e-9, np.hypot(p[:, 0], p[:, 1]))
        az = np.arctan2(p[:, 1], p[:, 0])
        ang = az * 2 + a
        radial = np.abs(((ang / (np.pi / 9)) % 1) - 0.5) > 0.4
        spiral = np.abs((((d + 0.03 * (ang % 1)) / 0.045) % 1) - 0.5) > 0.38
        col = np.zeros((len(d), 4)) + np.array([0.8, 0.8, 0.78, 0.0])
        col[radial | spiral, 3] = 1.0
        col[d > 0.55, 3] = 0.0
        return col
    m = art.material("web", web, 0, 0.9, mask=True)
    # a gently sagging triangle spanning wall, wall and ceiling
    verts, faces = [(0, 0, 0)], []
    n = 8
    for i in range(n + 1):
        t = i / n
        a, b = (0.6 * (1 - t), 0, -0.6 * t * 0), (0, 0.6 * t, 0)
        verts.append((0.55 * (1 - t), 0.55 * t, -0.55 * (0.5 - abs(t - 0.5)) * 0.6 - 0.05))
    for i in range(n):
        faces.append((0, i + 1, i + 2))
    wobj = art.mesh("web", verts, faces, m)
    art.displace(wobj, lambda v: art.Vector((v.x - 0.0, v.y - 0.0, v.z)))
    # the model's corner is at +X +Z of the room's corner: move it so the web lies in -X, +Y
    finish(r, [wobj], 256)
    r["gh_height"] = 0.25
    col_box(r, "web", (0.2, 0.2, -0.1), (0.2, 0.2, 0.1))


# ---------------------------------------------------------------- circus

@model
def circus_pedestal():
    r = piece("circus_pedestal", ["circus"], "center")

    def drum(s):
        a = np.arctan2(s.P[:, 1], s.P[:, 0])
        col = np.where(((np.floor(a / (np.pi / 8)) % 2) == 0)[:, None], np.array([[0.7, 0.1, 0.1]]), np.array([[0.9, 0.85, 0.6]]))
        band = np.abs(s.P[:, 2] - 0.3) < 0.06
        col[band] = [0.2, 0.3, 0.65]
        star = band & ((np.abs(((a / (np.pi / 5)) % 1) - 0.5) < 0.18))
        col[star] = [0.95, 0.85, 0.3]
        return col
    m = art.material("pedestal_paint", sh.wear(drum, 0.45), 0, 0.5)
    p = [lathe("drum", [(0.0, 0.0), (0.42, 0.0), (0.4, 0.6), (0.0, 0.6)], mat=m, segs=20),
         torus("rim_top", 0.41, 0.02, (0, 0, 0.6), mat=mat("gold"), major=20, minor=6),
         torus("rim_bottom", 0.42, 0.02, (0, 0, 0.02), mat=mat("gold"), major=20, minor=6)]
    done(r, [join(p, "pedestal")])


@model
def circus_cannon():
    r = piece("circus_cannon", ["circus"], "center")

    def stars(s):
        col = sh.painted_metal((0.7, 0.1, 0.1), chips=0.65)(s)
        dots = noise.cells(s.P, 14.0, 3) < 0.18
        col[dots] = [0.95, 0.85, 0.3]
        return col
    m = art.material("cannon_paint", sh.wear(stars, 0.4), 0.3, 0.45)
    barrel = lathe("barrel", [(0.0, 0.0), (0.2, 0.0), (0.18, 1.4), (0.22, 1.45), (0.22, 1.55), (0.14, 1.55), (0.14, 1.2), (0.0, 1.2)],
                   mat=m, segs=16)
    barrel.rotation_euler = (math.radians(-55), 0, 0)
    barrel.location = (0, 0.35, 0.45)
    p = [barrel, box("carriage", (0.5, 0.9, 0.3), (0, 0.1, 0.35), mat=mat("wood"), bevel=0.02)]
    for sx in (-0.3, 0.3):
        p.append(torus("wheel", 0.3, 0.04, (sx, 0.1, 0.34), (0, 90, 0), mat=mat("gold"), major=20, minor=6))
        for k in range(4):
            p.append(box("spoke", (0.03, 0.58, 0.03), (sx, 0.1, 0.34), (45 * k, 0, 0), mat=mat("wood")))
    done(r, [join(p, "cannon")], 512, cols=[("carriage", (0, 0.1, 0.4), (0.35, 0.45, 0.4))])


# ---------------------------------------------------------------- architecture

@model
def stairs():
    """A straight flight of 14 steps rising 2.7 m over 3.64 m, with a banister on the open
    (right) side: newel posts, handrail and a baluster on every tread. One box per step."""
    r = art.root("stairs", "architecture", placement="wall")
    w = mat("wood")
    rail = mat("wood_dark")
    n, rise, going, width = 14, 2.7 / 14, 0.26, 1.0
    p = []
    for k in range(n):
        z = rise * (k + 1)
        y = -(n * going) / 2 + going * (k + 0.5)
        p.append(box("tread", (width, going + 0.02, 0.035), (0, -y, z - 0.0175), mat=w, bevel=0.004))
        p.append(box("riser", (width - 0.02, 0.02, rise), (0, -y + going / 2, z - rise / 2), mat=mat("paint_cream")))
        p.append(cyl("baluster", 0.015, 0.9, (width / 2 - 0.05, -y, z), mat=rail, verts=6))
    L = n * going
    p.append(box("stringer", (0.04, math.hypot(L, 2.7) + 0.1, 0.25), (width / 2, 0, 1.35 - 0.1), (-math.degrees(math.atan2(2.7, L)), 0, 0), mat=rail))
    p.append(box("stringer", (0.04, math.hypot(L, 2.7) + 0.1, 0.25), (-width / 2, 0, 1.35 - 0.1), (-math.degrees(math.atan2(2.7, L)), 0, 0), mat=rail))
    p.append(tube("handrail", [(width / 2 - 0.05, L / 2 + 0.15, 1.05), (width / 2 - 0.05, -L / 2 - 0.1, 2.7 + 0.95)], 0.03, mat=rail, verts=8))
    for y, z in ((L / 2 + 0.15, 0.0), (-L / 2 - 0.1, 2.7)):
        p.append(box("newel", (0.1, 0.1, 1.15), (width / 2 - 0.05, y, z + 0.575), mat=rail, bevel=0.01))
        p.append(sphere("cap", 0.06, (width / 2 - 0.05, y, z + 1.2), mat=rail, segs=8, rings=5))
    finish(r, [join(p, "stairs")], 512)
    for k in range(n):
        z = rise * (k + 1)
        y = -(n * going) / 2 + going * (k + 0.5)
        # each step a solid block down to the floor, so nothing walks under the flight
        col_box(r, "step%02d" % k, (0, -y, z / 2), (width / 2, going / 2, z / 2))
    col_box(r, "banister", (width / 2 - 0.05, 0, 1.35 + 0.45), (0.05, L / 2 + 0.15, 1.35 + 0.45))


def profile_run(name, outline, length, m):
    """A moulding: an (x, z) profile swept 1 m along X (pieces butt end to end)."""
    pts = [(y, z) for y, z in outline]
    obj = extrude(name, pts, length, mat=m)
    obj.rotation_euler = (0, 0, math.radians(90))
    art.freeze(obj)
    return obj


@model
def skirting():
    r = art.root("skirting", "architecture", placement="wall")
    m = mat("paint_cream")
    outline = [(0.0, 0.0), (-0.022, 0.0), (-0.022, 0.1), (-0.016, 0.115), (-0.008, 0.12), (0.0, 0.125)]
    s = profile_run("skirting", outline, 1.0, m)
    finish(r, [s])
    col_box(r, "skirting", (0, -0.011, 0.0625), (0.5, 0.011, 0.0625))


@model
def ceiling_trim():
    """Cornice for the top of a wall, 1 m long; its origin is where wall meets ceiling, the
    moulding hanging below it."""
    r = art.root("ceiling_trim", "architecture", placement="ceiling")
    m = mat("paint_cream")
    outline = [(0.0, 0.0), (0.0, -0.12), (-0.02, -0.115), (-0.04, -0.095), (-0.07, -0.06), (-0.09, -0.03), (-0.11, -0.01),
               (-0.12, 0.0)]
    s = profile_run("cornice", outline, 1.0, m)
    finish(r, [s])
    r["gh_height"] = 0.12
    col_box(r, "cornice", (0, -0.06, -0.06), (0.5, 0.06, 0.06))


def main():
    a = art.args()
    if a and a[0] == "--list":
        for n in MODELS:
            print("MODEL", n)
        return
    name, out = a[0], a[1]
    art.reset()
    MODELS[name]()
    art.export(out)


if __name__ == "__main__":
    main()
