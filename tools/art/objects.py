"""The objects the player handles: keys, padlock, doors, windows, trap, donut, throwables, beds,
and the loot and objective of every level.

    blender -b --factory-startup --python tools/art/objects.py -- NAME OUT.glb
"""
import math
import os
import random
import sys

import bpy
import numpy as np

sys.dont_write_bytecode = True  # keep tools/art free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import art, noise, shaders as sh  # noqa: E402
from lib.art import box, cyl, sphere, torus, lathe, extrude, tube, join, parent, col_box, col_fit  # noqa: E402

MODELS = {}


def model(fn):
    MODELS[fn.__name__] = fn
    return fn


def finish(r, parts, size=256, name=None):
    """Parent the parts to the root, bake their shared atlas, fill in footprint and height."""
    for p in parts:
        parent(p, r)
    art.bake(parts, size, (name or r.name) + "_atlas")
    art.finish_extras(r, parts)



# ---------------------------------------------------------------- shared materials

def mat(kind):
    """The common materials by name, declared on first use."""
    defs = {
        "gold": lambda: art.material("gold", sh.wear(sh.metal((0.83, 0.62, 0.2), 0.1), 0.2, floor_dirt=0), 1.0, 0.3),
        "brass": lambda: art.material("brass", sh.wear(sh.metal((0.7, 0.52, 0.25), 0.12), 0.35, floor_dirt=0), 1.0, 0.4),
        "silver": lambda: art.material("silver", sh.wear(sh.metal((0.8, 0.8, 0.82), 0.08), 0.3, floor_dirt=0,
                                                           grime=(0.2, 0.2, 0.22)), 1.0, 0.25),
        "steel": lambda: art.material("steel", sh.wear(sh.metal((0.5, 0.52, 0.55), 0.15), 0.3, floor_dirt=0), 1.0, 0.45),
        "iron": lambda: art.material("iron", sh.wear(sh.metal((0.2, 0.2, 0.21), 0.1), 0.3, floor_dirt=0), 0.8, 0.6),
        "rust": lambda: art.material("rust", sh.wear(sh.rust(), 0.2, floor_dirt=0), 0.3, 0.85),
        "wood": lambda: art.material("wood", sh.wear(sh.wood(), 0.3), 0.0, 0.7),
        "wood_light": lambda: art.material("wood_light", sh.wear(sh.wood((0.62, 0.46, 0.28), (0.42, 0.28, 0.15), axis=0), 0.3), 0.0, 0.7),
        "wood_dark": lambda: art.material("wood_dark", sh.wear(sh.wood((0.28, 0.15, 0.08), (0.13, 0.06, 0.03)), 0.25), 0.0, 0.5),
        "paint_red": lambda: art.material("paint_red", sh.wear(sh.painted_metal((0.55, 0.07, 0.06)), 0.3), 0.2, 0.5),
        "paint_green": lambda: art.material("paint_green", sh.wear(sh.painted_metal((0.15, 0.33, 0.2)), 0.3), 0.2, 0.5),
        "paint_blue": lambda: art.material("paint_blue", sh.wear(sh.painted_metal((0.15, 0.22, 0.42)), 0.3), 0.2, 0.5),
        "paint_cream": lambda: art.material("paint_cream", sh.wear(sh.painted_metal((0.78, 0.72, 0.58), chips=0.66), 0.3), 0.1, 0.6),
        "rubber_red": lambda: art.material("rubber_red", sh.wear(sh.flat((0.62, 0.08, 0.06), 0.08), 0.3, floor_dirt=0), 0.0, 0.6),
        "rubber_black": lambda: art.material("rubber_black", sh.flat((0.05, 0.05, 0.05), 0.1), 0.0, 0.8),
        "ceramic": lambda: art.material("ceramic", sh.wear(sh.ceramic(), 0.25, floor_dirt=0), 0.0, 0.2),
        "glass": lambda: art.material("glass", sh.flat((0.55, 0.68, 0.72), 0.05), 0.0, 0.05, alpha=0.3),
        "glass_green": lambda: art.material("glass_green", sh.flat((0.12, 0.38, 0.16), 0.05), 0.0, 0.1, alpha=0.75),
        "cloth_white": lambda: art.material("cloth_white", sh.wear(sh.fabric((0.82, 0.8, 0.74)), 0.35), 0.0, 0.9),
        "leather": lambda: art.material("leather", sh.wear(sh.stone((0.32, 0.16, 0.08), scale=30), 0.3, floor_dirt=0), 0.0, 0.6),
        "black": lambda: art.material("black", sh.flat((0.04, 0.04, 0.04), 0.05), 0.0, 0.4),
        "lamp_on": lambda: art.material("lamp_on", sh.flat((1.0, 0.85, 0.45), 0.02), 0.0, 0.3, emit=(1.0, 0.75, 0.3)),
        "lamp_off": lambda: art.material("lamp_off", sh.flat((0.3, 0.27, 0.2), 0.05), 0.0, 0.3),
        "lamp_red": lambda: art.material("lamp_red", sh.flat((1.0, 0.2, 0.15), 0.02), 0.0, 0.3, emit=(1.0, 0.1, 0.05)),
        "lamp_green": lambda: art.material("lamp_green", sh.flat((0.3, 1.0, 0.4), 0.02), 0.0, 0.3, emit=(0.1, 1.0, 0.2)),
    }
    name = kind
    if name in art.MATS:
        return bpy.data.materials[name]
    return defs[kind]()


# ---------------------------------------------------------------- keys

def key_blade(teeth, length, width, x0):
    """An outline along +X from x0: a flat blade with a toothed lower edge."""
    pts = [(x0, width / 2)]
    n = len(teeth)
    for i, t in enumerate(teeth):
        x = x0 + length * (i + 0.5) / n
        pts.append((x - length / (2 * n) * 0.6, -width / 2))
        pts.append((x, -width / 2 - t))
    pts += [(x0 + length, -width / 2), (x0 + length + 0.006, 0), (x0 + length, width / 2)]
    return pts


@model
def key_gold():
    """An old bit key: round bow, long shaft, a stepped bit; warm polished gold."""
    r = art.root("key_gold", "key")
    g = mat("gold")
    parts = [torus("bow", 0.022, 0.005, (-0.05, 0, 0.006), mat=g, major=20, minor=8),
             sphere("bowknot", 0.008, (-0.024, 0, 0.006), mat=g, segs=10, rings=6),
             cyl("shaft", 0.0045, 0.11, (-0.022, 0, 0.006), (0, 90, 0), mat=g, verts=10),
             box("bit", (0.02, 0.004, 0.022), (0.068, 0, 0.006 - 0.012), mat=g, bevel=0.001),
             box("bit2", (0.008, 0.004, 0.012), (0.062, 0, 0.006 - 0.026), mat=g),
             cyl("collar", 0.0065, 0.006, (-0.02, 0, 0.006), (0, 90, 0), mat=g, verts=10)]
    body = join(parts, "key")
    art.displace(body, lambda c: c + art.Vector((0, 0, 0)))
    body.rotation_euler = (math.radians(90), 0, 0)  # lies flat: the bit points sideways on the floor
    body.location = (0, 0, 0.0045)
    finish(r, [body])


@model
def key_red():
    """A modern flat key with a fat red rubber head and a toothed blade."""
    r = art.root("key_red", "key")
    head = extrude("head", [(-0.06, -0.016), (-0.02, -0.018), (-0.012, -0.008), (-0.012, 0.008), (-0.02, 0.018),
                            (-0.06, 0.016), (-0.068, 0.0)], 0.01, mat=mat("rubber_red"), bevel=0.002)
    hole = cyl("hole", 0.005, 0.03, (-0.052, 0.015, 0), (90, 0, 0), verts=12)
    head = art.boolean(head, hole)
    blade = extrude("blade", key_blade([0.004, 0.007, 0.003, 0.006, 0.002], 0.055, 0.011, -0.012), 0.003,
                    mat=mat("steel"))
    body = join([head, blade], "key")
    body.rotation_euler = (math.radians(90), 0, 0)
    body.location = (0, 0, 0.005)
    finish(r, [body])


@model
def key_green():
    """A skeleton key with a three-leaf clover bow and a double bit, in green verdigris bronze."""
    r = art.root("key_green", "key")
    g = art.material("verdigris", sh.wear(sh.painted_metal((0.22, 0.5, 0.36), chips=0.5), 0.3, floor_dirt=0), 0.5, 0.5)
    parts = []
    for k in range(3):
        a = math.radians(90 + 120 * k)
        parts.append(torus("leaf%d" % k, 0.011, 0.004, (-0.055 + 0.012 * math.cos(a), 0.012 * math.sin(a), 0), mat=g,
                           major=14, minor=6))
    parts += [cyl("shaft", 0.004, 0.1, (-0.04, 0, 0), (0, 90, 0), mat=g, verts=8),
              box("bitA", (0.014, 0.016, 0.004), (0.05, 0.012, 0), mat=g),
              box("bitB", (0.014, 0.016, 0.004), (0.05, -0.012, 0), mat=g),
              box("notch", (0.004, 0.008, 0.005), (0.054, 0.018, 0), mat=g)]
    body = join(parts, "key")
    body.location = (0, 0, 0.006)
    finish(r, [body])


@model
def key_safe():
    """A heavy safe key: T-handle, square shaft and two symmetric stepped bits, blued steel with a tag."""
    r = art.root("key_safe", "key")
    st = art.material("blued_steel", sh.wear(sh.metal((0.3, 0.34, 0.42), 0.12), 0.3, floor_dirt=0), 1.0, 0.35)
    parts = [box("handle", (0.012, 0.06, 0.012), (-0.06, 0, 0), mat=st, bevel=0.003),
             box("shaft", (0.1, 0.008, 0.008), (-0.01, 0, 0), mat=st, bevel=0.001),
             box("bit_up", (0.022, 0.024, 0.006), (0.03, 0.012, 0), mat=st),
             box("bit_dn", (0.022, 0.024, 0.006), (0.03, -0.012, 0), mat=st),
             box("step_up", (0.01, 0.01, 0.006), (0.038, 0.028, 0), mat=st),
             box("step_dn", (0.01, 0.01, 0.006), (0.038, -0.028, 0), mat=st)]
    tag = art.material("tag", sh.paper((0.85, 0.75, 0.5)), 0, 0.9)
    parts += [torus("ring", 0.012, 0.0015, (-0.075, 0.0, 0), (0, 90, 0), mat=mat("brass"), major=14, minor=4),
              box("tag", (0.03, 0.045, 0.002), (-0.094, -0.03, 0), (0, 0, 20), mat=tag)]
    body = join(parts, "key")
    body.location = (0, 0, 0.006)
    finish(r, [body])


# ---------------------------------------------------------------- lock, door, window, trap

def padlock_parts(scale=1.0, name="padlock", body_mat="brass"):
    r = art.root(name, "padlock")
    b = mat(body_mat)
    s = scale
    body = box("body", (0.07 * s, 0.028 * s, 0.06 * s), (0, 0, 0.03 * s), mat=b, bevel=0.006 * s, segs=2)
    hole = cyl("keyhole", 0.004 * s, 0.01 * s, (0, -0.016 * s, 0.025 * s), (90, 0, 0), mat=mat("black"), verts=8)
    slot = box("slot", (0.0025 * s, 0.004 * s, 0.01 * s), (0, -0.0145 * s, 0.018 * s), mat=mat("black"))
    lock = join([body, hole, slot], "body")
    # the shackle: a bent steel bar; its pivot is the left leg, where it stays in the body when open
    st = mat("steel")
    arc = torus("arc", 0.022 * s, 0.005 * s, (0, 0, 0.085 * s), (90, 0, 0), mat=st, major=12, minor=8, arc=180)
    legL = cyl("legL", 0.005 * s, 0.03 * s, (-0.022 * s, 0, 0.055 * s), mat=st, verts=8)
    legR = cyl("legR", 0.005 * s, 0.022 * s, (0.022 * s, 0, 0.063 * s), mat=st, verts=8)
    shackle = join([arc, legL, legR], "shackle")
    art.set_origin(shackle, (-0.022 * s, 0, 0.06 * s))
    return r, [lock, shackle]


@model
def padlock():
    r, parts = padlock_parts()
    finish(r, parts)


@model
def padlock_gate():
    """The garden gate's padlock: bigger, a rusted iron body, the same opening shackle."""
    r, parts = padlock_parts(1.5, "padlock_gate", "rust")
    finish(r, parts)


def door_frame(w, h, jamb, depth, m):
    parts = [box("jambL", (jamb, depth, h + jamb), (-w / 2 - jamb / 2, 0, (h + jamb) / 2), mat=m, bevel=0.004),
             box("jambR", (jamb, depth, h + jamb), (w / 2 + jamb / 2, 0, (h + jamb) / 2), mat=m, bevel=0.004),
             box("head", (w + 2 * jamb, depth, jamb), (0, 0, h + jamb / 2), mat=m, bevel=0.004),
             # stops: thin strips inside the opening the closed leaf rests against, so no light leaks
             box("stopL", (0.012, 0.02, h), (-w / 2 + 0.006, 0.035, h / 2), mat=m),
             box("stopR", (0.012, 0.02, h), (w / 2 - 0.006, 0.035, h / 2), mat=m),
             box("stopT", (w, 0.02, 0.012), (0, 0.035, h - 0.006), mat=m)]
    return join(parts, "frame")


@model
def door():
    """A panelled wooden door in its frame. The leaf fills the 1.0 x 2.2 m opening exactly and
    turns on its left edge (the leaf node's origin)."""
    W, H, T = 1.0, 2.2, 0.045
    r = art.root("door", "door")
    wd = art.material("door_paint", sh.wear(sh.painted_metal((0.36, 0.25, 0.2), chips=0.62, under=sh.wood()), 0.35), 0.0, 0.6)
    fr = mat("wood_dark")
    frame = door_frame(W, H, 0.08, 0.16, fr)
    parts = [box("slab", (W - 0.004, T, H - 0.004), (W / 2, 0, H / 2), mat=wd, bevel=0.005)]
    for (cx, cz, pw, ph) in ((0.27, 1.62, 0.34, 0.8), (0.73, 1.62, 0.34, 0.8), (0.27, 0.55, 0.34, 0.75), (0.73, 0.55, 0.34, 0.75)):
        for y in (-T / 2 - 0.006, T / 2 + 0.006):
            parts.append(box("panel", (pw, 0.014, ph), (cx, y, cz), mat=wd, bevel=0.01, segs=2))
    b = mat("brass")
    for y, sgn in ((-T / 2, -1), (T / 2, 1)):
        parts.append(box("plate", (0.05, 0.006, 0.16), (W - 0.09, y + sgn * 0.003, 1.0), mat=b, bevel=0.002))
        parts.append(sphere("knob", 0.028, (W - 0.09, y + sgn * 0.05, 1.03), mat=b, segs=12, rings=8))
        parts.append(cyl("neck", 0.01, 0.045, (W - 0.09, y, 1.03), (sgn * -90, 0, 0), mat=b, verts=8))
    for z in (0.25, 1.95):
        parts.append(cyl("hinge", 0.012, 0.1, (0.0, T / 2, z - 0.05), mat=b, verts=8))
    leaf = join(parts, "leaf")
    art.displace(leaf, lambda c: c + art.Vector((-W / 2, 0, 0)))
    art.set_origin(leaf, (-W / 2, 0, 0))
    finish(r, [frame, leaf])
    col_box(r, "jambL", (-W / 2 - 0.04, 0, (H + 0.08) / 2), (0.04, 0.08, (H + 0.08) / 2))
    col_box(r, "jambR", (W / 2 + 0.04, 0, (H + 0.08) / 2), (0.04, 0.08, (H + 0.08) / 2))
    col_box(r, "head", (0, 0, H + 0.04), (W / 2 + 0.08, 0.08, 0.04))
    col_box(r, "leaf", (0, 0, H / 2), (W / 2, T / 2, H / 2))


@model
def gate():
    """A garden gate of iron bars between two brick posts; leaf and frame like a door's."""
    W, H = 1.0, 2.2
    r = art.root("gate", "door")
    brick = art.material("gate_brick", sh.wear(sh.bricks(), 0.3), 0.0, 0.9)
    iron = mat("iron")
    posts = [box("postL", (0.3, 0.3, 2.4), (-W / 2 - 0.15, 0, 1.2), mat=brick),
             box("postR", (0.3, 0.3, 2.4), (W / 2 + 0.15, 0, 1.2), mat=brick),
             box("capL", (0.36, 0.36, 0.06), (-W / 2 - 0.15, 0, 2.43), mat=mat("paint_cream"), bevel=0.01),
             box("capR", (0.36, 0.36, 0.06), (W / 2 + 0.15, 0, 2.43), mat=mat("paint_cream"), bevel=0.01)]
    frame = join(posts, "frame")
    bars = [box("rail_b", (W, 0.03, 0.04), (W / 2, 0, 0.12), mat=iron),
            box("rail_m", (W, 0.03, 0.04), (W / 2, 0, 1.1), mat=iron),
            box("rail_t", (W, 0.03, 0.04), (W / 2, 0, 2.0), mat=iron),
            box("stile_l", (0.04, 0.03, H - 0.02), (0.02, 0, H / 2), mat=iron),
            box("stile_r", (0.04, 0.03, H - 0.02), (W - 0.02, 0, H / 2), mat=iron)]
    for k in range(8):
        x = 0.1 + k * 0.115
        bars.append(cyl("bar", 0.009, 2.1 - 0.02, (x, 0, 0.04), mat=iron, verts=6))
        bars.append(cyl("spike", 0.016, 0.1, (x, 0, 2.08 + 0.04 * math.sin(k * math.pi / 7)), mat=iron, verts=4, r2=0.0))
    bars.append(box("latch", (0.06, 0.06, 0.1), (W - 0.04, -0.03, 1.1), mat=mat("rust")))
    leaf = join(bars, "leaf")
    art.displace(leaf, lambda c: c + art.Vector((-W / 2, 0, 0)))
    art.set_origin(leaf, (-W / 2, 0, 0))
    finish(r, [frame, leaf])
    col_box(r, "postL", (-W / 2 - 0.15, 0, 1.2), (0.15, 0.15, 1.2))
    col_box(r, "postR", (W / 2 + 0.15, 0, 1.2), (0.15, 0.15, 1.2))
    col_box(r, "leaf", (0, 0, H / 2), (W / 2, 0.02, H / 2))


@model
def window():
    """A four-light sash window, 1.2 m square, origin at the bottom middle of the frame. The pane
    and the broken pane (jagged shards left in the frame) are separate nodes the game toggles."""
    S, T = 1.2, 0.1
    r = art.root("window", "window")
    fr = mat("paint_cream")
    parts = [box("sill", (S + 0.1, T + 0.08, 0.05), (0, -0.03, 0.025), mat=fr, bevel=0.008),
             box("top", (S, T, 0.07), (0, 0, S - 0.035), mat=fr, bevel=0.005),
             box("left", (0.07, T, S), (-S / 2 + 0.035, 0, S / 2), mat=fr, bevel=0.005),
             box("right", (0.07, T, S), (S / 2 - 0.035, 0, S / 2), mat=fr, bevel=0.005),
             box("bottom", (S, T, 0.07), (0, 0, 0.05 + 0.035), mat=fr, bevel=0.005),
             box("mull_v", (0.04, 0.05, S), (0, 0, S / 2), mat=fr),
             box("mull_h", (S, 0.05, 0.04), (0, 0, S / 2 + 0.03), mat=fr)]
    frame = join(parts, "frame")
    g = mat("glass")
    pane = box("pane", (S - 0.1, 0.008, S - 0.15), (0, 0, S / 2 + 0.03), mat=g)
    shards = []
    rnd = random.Random(art.seed_of("window"))
    cx = (-0.28, 0.28)
    cz = (0.37, 0.9)
    for qx in cx:
        for qz in cz:
            # along each edge of a light, a row of jagged triangles pointing into the hole
            w, h = 0.5, 0.46
            for edge in range(4):
                n = 4
                for k in range(n):
                    t0, t1 = k / n, (k + 1) / n
                    L = rnd.uniform(0.06, 0.2)
                    if edge == 0:
                        pts = [(qx - w / 2 + w * t0, qz - h / 2), (qx - w / 2 + w * t1, qz - h / 2),
                               (qx - w / 2 + w * rnd.uniform(t0, t1), qz - h / 2 + L)]
                    elif edge == 1:
                        pts = [(qx - w / 2 + w * t1, qz + h / 2), (qx - w / 2 + w * t0, qz + h / 2),
                               (qx - w / 2 + w * rnd.uniform(t0, t1), qz + h / 2 - L * 0.7)]
                    elif edge == 2:
                        pts = [(qx - w / 2, qz - h / 2 + h * t1), (qx - w / 2, qz - h / 2 + h * t0),
                               (qx - w / 2 + L * 0.6, qz - h / 2 + h * rnd.uniform(t0, t1))]
                    else:
                        pts = [(qx + w / 2, qz - h / 2 + h * t0), (qx + w / 2, qz - h / 2 + h * t1),
                               (qx + w / 2 - L * 0.6, qz - h / 2 + h * rnd.uniform(t0, t1))]
                    if rnd.random() < 0.8:
                        shards.append(extrude("shard", pts, 0.006, mat=g))
    broken = join(shards, "pane_broken")
    finish(r, [frame, pane, broken])
    col_box(r, "frame", (0, 0, S / 2), (S / 2, T / 2, S / 2))


def jaw(name, m, closed):
    """One half of a trap's jaws: a half ring of steel with teeth along its inner edge."""
    parts = [torus("ring", 0.16, 0.008, (0, 0, 0), mat=m, major=14, minor=6, arc=180)]
    for k in range(9):
        a = math.pi * (k + 0.5) / 9
        parts.append(cyl("tooth", 0.012, 0.035, (0.16 * math.cos(a), 0.16 * math.sin(a), 0), mat=m, verts=4, r2=0.0))
    j = join(parts, name)
    return j


@model
def trap():
    """A bear trap: base plate, springs and a trigger pan; jaws_open lie flat, jaws_closed stand
    up and meet over the pan."""
    r = art.root("trap", "trap")
    m = mat("rust")
    st = mat("iron")
    base = [box("bar", (0.56, 0.05, 0.012), (0, 0, 0.006), mat=st, bevel=0.002),
            cyl("pan", 0.07, 0.012, (0, 0, 0.01), mat=m, verts=16),
            box("spring_l", (0.16, 0.03, 0.02), (-0.28, 0, 0.02), mat=m, bevel=0.005),
            box("spring_r", (0.16, 0.03, 0.02), (0.28, 0, 0.02), mat=m, bevel=0.005),
            torus("chain", 0.02, 0.004, (0.0, 0.1, 0.006), mat=st, major=10, minor=4)]
    base = join(base, "base")
    opened = []
    for sgn in (1, -1):
        j = jaw("jaw", m, False)
        j.rotation_euler = (0, 0, math.radians(0 if sgn > 0 else 180))
        j.location = (0, 0, 0.015)
        opened.append(j)
    jaws_open = join(opened, "jaws_open")
    closed = []
    for sgn in (1, -1):
        j = jaw("jaw", m, True)
        # hinged at the plate ends, turned up to stand nearly vertical and meet in the middle
        j.rotation_euler = (math.radians(-84 if sgn > 0 else 84), 0, math.radians(0 if sgn > 0 else 180))
        j.location = (0, 0.012 * sgn, 0.015)
        closed.append(j)
    jaws_closed = join(closed, "jaws_closed")
    finish(r, [base, jaws_open, jaws_closed])


# ---------------------------------------------------------------- food and throwables

@model
def donut():
    r = art.root("donut", "food")
    dough = art.material("dough", sh.wear(sh.stone((0.72, 0.48, 0.24), scale=25), 0.2, floor_dirt=0), 0, 0.7)

    def icing(s):
        base = sh.flat((0.92, 0.45, 0.62), 0.04)(s)
        dots = noise_cells(s.P)
        cols = np.array([[0.95, 0.95, 0.9], [0.3, 0.6, 0.95], [0.95, 0.85, 0.2], [0.4, 0.8, 0.4]])
        k = (noise.value3(s.P, 90.0, 3) * 4).astype(int) % 4
        base[dots] = cols[k[dots]]
        return base
    ice = art.material("icing", icing, 0, 0.35)
    d = torus("donut", 0.04, 0.022, (0, 0, 0.022), mat=dough, major=24, minor=12)
    d.data.materials.append(ice)
    for poly in d.data.polygons:
        if poly.center.z > 0.006:
            poly.material_index = 1
    art.displace(d, lambda c: c + art.Vector((0, 0, 0.004 if c.z > 0.006 else 0)))
    art.shade_smooth(d)
    finish(r, [d])


def noise_cells(P):
    return noise.cells(P * np.array([1, 1, 3.0]), 140.0, 5) < 0.22


@model
def prop_bottle():
    r = art.root("prop_bottle", "prop", throwable=True)
    prof = [(0.0, 0.0), (0.036, 0.0), (0.038, 0.006), (0.038, 0.17), (0.032, 0.2), (0.015, 0.235), (0.013, 0.28),
            (0.015, 0.285), (0.015, 0.292), (0.0, 0.292)]
    b = lathe("bottle", prof, mat=mat("glass_green"), segs=16)
    label = art.material("label", sh.wear(sh.paper((0.85, 0.8, 0.6)), 0.5, floor_dirt=0), 0, 0.9)
    lab = lathe("label", [(0.0385, 0.07), (0.0385, 0.14)], mat=label, segs=16, caps=False)
    art.shade_smooth(b)
    finish(r, [b, lab])


@model
def prop_ball():
    r = art.root("prop_ball", "prop", throwable=True)

    def stripes(s):
        a = np.arctan2(s.P[:, 1], s.P[:, 0])
        band = (np.floor(a / (np.pi / 3)) % 2) == 0
        col = np.where(band[:, None], np.array([[0.75, 0.1, 0.08]]), np.array([[0.9, 0.85, 0.3]]))
        top = np.abs(s.P[:, 2] - 0.09) > 0.075
        col[top] = [0.15, 0.3, 0.7]
        return col
    m = art.material("ball", sh.wear(stripes, 0.4, floor_dirt=0.2), 0, 0.45)
    b = sphere("ball", 0.09, (0, 0, 0.09), mat=m, segs=20, rings=12)
    art.shade_smooth(b)
    finish(r, [b])


@model
def prop_teddy():
    """A worn teddy bear sitting up: round belly, head with ears and snout, button eyes."""
    r = art.root("prop_teddy", "prop", throwable=True)
    f = art.material("teddy_fur", sh.wear(sh.fur((0.5, 0.34, 0.18)), 0.4, floor_dirt=0.1), 0, 0.95)
    pale = art.material("teddy_pale", sh.wear(sh.fur((0.75, 0.62, 0.45)), 0.3, floor_dirt=0), 0, 0.95)
    parts = [sphere("body", 0.09, (0, 0, 0.1), (1, 0.85, 1.15), mat=f, segs=14, rings=9),
             sphere("belly", 0.06, (0, -0.055, 0.095), (1, 0.5, 1.1), mat=pale, segs=10, rings=7),
             sphere("head", 0.07, (0, -0.01, 0.25), mat=f, segs=14, rings=9),
             sphere("snout", 0.032, (0, -0.068, 0.24), (1, 0.8, 0.8), mat=pale, segs=10, rings=6),
             sphere("nose", 0.012, (0, -0.094, 0.25), mat=mat("black"), segs=8, rings=5)]
    for sx in (1, -1):
        parts += [sphere("ear", 0.026, (0.055 * sx, 0, 0.31), (1, 0.5, 1), mat=f, segs=10, rings=6),
                  sphere("eye", 0.009, (0.028 * sx, -0.062, 0.272), mat=mat("black"), segs=8, rings=5),
                  sphere("arm", 0.03, (0.09 * sx, -0.03, 0.13), (0.8, 0.8, 1.6), (0, -30 * sx, 0), mat=f, segs=10, rings=7),
                  sphere("leg", 0.035, (0.055 * sx, -0.07, 0.035), (0.9, 1.6, 0.9), mat=f, segs=10, rings=7)]
    t = join(parts, "teddy")
    art.shade_smooth(t)
    finish(r, [t])


@model
def prop_crate():
    r = art.root("prop_crate", "prop", throwable=True)
    wood = art.material("crate_wood", sh.wear(sh.wood((0.55, 0.4, 0.24), (0.33, 0.22, 0.12), axis=0)), roughness=0.85)
    s = 0.4
    parts = [box("slats", (s, s, s), (0, 0, s / 2), mat=wood, bevel=0.01)]
    for z in (0.02, s - 0.02):
        for y in (-s / 2, s / 2):
            parts.append(box("band", (s + 0.02, 0.03, 0.05), (0, y, z), mat=wood, bevel=0.005))
    body = join(parts, "body")
    finish(r, [body])


@model
def prop_can():
    r = art.root("prop_can", "prop", throwable=True)

    def label(s):
        a = np.arctan2(s.P[:, 1], s.P[:, 0])
        col = np.where(((a * 3 / np.pi) % 2 < 1)[:, None], np.array([[0.7, 0.15, 0.1]]), np.array([[0.85, 0.8, 0.6]]))
        return col
    lab = art.material("can_label", sh.wear(label, 0.5, floor_dirt=0), 0.0, 0.6)
    c = lathe("can", [(0.0, 0.0), (0.035, 0.0), (0.038, 0.006), (0.038, 0.104), (0.035, 0.11), (0.0, 0.11)], mat=mat("steel"), segs=16)
    l = lathe("label", [(0.0385, 0.012), (0.0385, 0.098)], mat=lab, segs=16, caps=False)
    art.shade_smooth(c)
    finish(r, [c, l])


@model
def prop_vase():
    r = art.root("prop_vase", "prop", throwable=True)

    def glaze(s):
        band = np.abs(((s.P[:, 2] / 0.04) % 1) - 0.5) < 0.12
        col = np.broadcast_to(np.array([0.2, 0.3, 0.5]), (len(s.P), 3)).copy()
        col[band] = [0.85, 0.8, 0.65]
        return col
    m = art.material("vase_glaze", sh.wear(glaze, 0.3, floor_dirt=0), 0.0, 0.2)
    v = lathe("vase", [(0.0, 0.0), (0.045, 0.0), (0.07, 0.06), (0.075, 0.12), (0.05, 0.2), (0.03, 0.25), (0.045, 0.28),
                       (0.04, 0.285), (0.025, 0.26), (0.0, 0.24)], mat=m, segs=18)
    art.shade_smooth(v)
    finish(r, [v])


@model
def prop_book():
    r = art.root("prop_book", "prop", throwable=True)
    cover = art.material("book_cover", sh.wear(sh.fabric((0.2, 0.25, 0.4), 300, 0.2), 0.4, floor_dirt=0), 0, 0.8)
    pages = art.material("pages", sh.paper(), 0, 0.9)
    b = [box("cover", (0.16, 0.23, 0.04), (0, 0, 0.02), mat=cover, bevel=0.003),
         box("pages", (0.15, 0.222, 0.032), (0.008, 0, 0.02), mat=pages)]
    finish(r, [join(b, "book")])


# ---------------------------------------------------------------- beds (hiding places)

def bed_common(r, parts):
    """Beds share the game's bed size: a 1.2 x 2.1 m frame 0.4-0.5 m up, clear underneath for
    the player to lie in, mattress on top, the head end toward the front (+Z in the game)."""
    cloth = art.material("mattress", sh.wear(sh.fabric((0.6, 0.58, 0.52), 240, 0.2,
                                                       stripes=((0.45, 0.5, 0.6), 0.05, 0)), 0.5), 0, 0.9)
    blanket = art.material("blanket", sh.wear(sh.fabric((0.38, 0.12, 0.14), 200, 0.25), 0.4), 0, 0.95)
    parts += [box("mattress", (1.1, 2.0, 0.2), (0, 0, 0.6), mat=cloth, bevel=0.04, segs=2),
              box("blanket", (1.16, 1.45, 0.05), (0, 0.26, 0.72), mat=blanket, bevel=0.02, segs=2),
              box("fold", (1.16, 0.2, 0.06), (0, -0.42, 0.73), mat=mat("cloth_white"), bevel=0.02, segs=2),
              box("pillow", (0.7, 0.35, 0.12), (0, -0.75, 0.75), mat=mat("cloth_white"), bevel=0.05, segs=2)]
    col_box(r, "frame", (0, 0, 0.45), (0.6, 1.05, 0.05))
    col_box(r, "mattress", (0, 0, 0.62), (0.55, 1.0, 0.12))


@model
def bed_wood():
    r = art.root("bed_wood", "bed")
    w = mat("wood")
    parts = [box("rail_l", (0.06, 2.1, 0.12), (-0.57, 0, 0.45), mat=w, bevel=0.01),
             box("rail_r", (0.06, 2.1, 0.12), (0.57, 0, 0.45), mat=w, bevel=0.01),
             box("slats", (1.1, 2.0, 0.03), (0, 0, 0.48), mat=w),
             box("headboard", (1.25, 0.06, 0.9), (0, -1.05, 0.85), mat=w, bevel=0.015),
             box("footboard", (1.25, 0.06, 0.45), (0, 1.05, 0.62), mat=w, bevel=0.015)]
    for k in range(4):
        parts.append(box("panel", (0.25, 0.02, 0.5), (-0.45 + 0.3 * k, -1.085, 0.88), mat=w, bevel=0.01))
    for x in (-0.6, 0.6):
        for y, h in ((-1.05, 1.35), (1.05, 0.9)):
            parts.append(box("post", (0.08, 0.08, h), (x, y, h / 2), mat=w, bevel=0.01))
            parts.append(sphere("finial", 0.05, (x, y, h + 0.03), mat=w, segs=8, rings=6))
    bed_common(r, parts)
    finish(r, [join(parts, "bed")], 512)
    col_box(r, "headboard", (0, -1.05, 0.68), (0.64, 0.04, 0.68))


@model
def bed_iron():
    r = art.root("bed_iron", "bed")
    ir = art.material("bed_iron", sh.wear(sh.painted_metal((0.78, 0.76, 0.7), chips=0.58), 0.4), 0.4, 0.5)
    b = mat("brass")
    parts = [box("rail_l", (0.04, 2.1, 0.06), (-0.58, 0, 0.46), mat=ir),
             box("rail_r", (0.04, 2.1, 0.06), (0.58, 0, 0.46), mat=ir),
             box("springs", (1.12, 2.02, 0.03), (0, 0, 0.48), mat=mat("steel"))]
    for y, h in ((-1.05, 1.3), (1.05, 0.95)):
        for x in (-0.6, 0.6):
            parts.append(cyl("post", 0.025, h, (x, y, 0), mat=ir, verts=10))
            parts.append(sphere("knob", 0.04, (x, y, h + 0.02), mat=b, segs=10, rings=6))
        parts.append(tube("top", [(-0.6, y, h - 0.05), (-0.3, y, h + 0.08), (0.3, y, h + 0.08), (0.6, y, h - 0.05)], 0.018,
                          mat=ir, verts=8, res=6))
        parts.append(cyl("low", 0.015, 1.2, (-0.6, y, 0.62), (0, 90, 0), mat=ir, verts=8))
        for k in range(7):
            x = -0.45 + 0.15 * k
            parts.append(cyl("spindle", 0.01, h - 0.67, (x, y, 0.62), mat=ir, verts=6))
    bed_common(r, parts)
    finish(r, [join(parts, "bed")], 512)
    col_box(r, "headboard", (0, -1.05, 0.68), (0.64, 0.04, 0.68))


@model
def bed_fourposter():
    r = art.root("bed_fourposter", "bed")
    w = mat("wood_dark")
    drape = art.material("drape", sh.wear(sh.fabric((0.32, 0.1, 0.12), 180, 0.25), 0.5), 0, 0.95)
    parts = [box("rail_l", (0.07, 2.1, 0.16), (-0.58, 0, 0.44), mat=w, bevel=0.01),
             box("rail_r", (0.07, 2.1, 0.16), (0.58, 0, 0.44), mat=w, bevel=0.01),
             box("slats", (1.1, 2.0, 0.03), (0, 0, 0.48), mat=w),
             box("headboard", (1.2, 0.06, 0.8), (0, -1.05, 0.95), mat=w, bevel=0.02, segs=2),
             box("canopy_l", (0.06, 2.2, 0.1), (-0.6, 0, 2.05), mat=w),
             box("canopy_r", (0.06, 2.2, 0.1), (0.6, 0, 2.05), mat=w),
             box("canopy_h", (1.26, 0.06, 0.1), (0, -1.07, 2.05), mat=w),
             box("canopy_f", (1.26, 0.06, 0.1), (0, 1.07, 2.05), mat=w)]
    for x in (-0.6, 0.6):
        for y in (-1.07, 1.07):
            parts.append(lathe("post", [(0.04, 0), (0.045, 0.1), (0.03, 0.2), (0.05, 0.5), (0.03, 0.8), (0.035, 1.5),
                                        (0.028, 2.0), (0.0, 2.1)], (x, y, 0), mat=w, segs=8))
        # a drape tied back at each head post
        parts.append(tube("drape", [(x * 1.0, -1.05, 2.0), (x * 1.02, -0.8, 1.6), (x * 1.04, -0.95, 1.0), (x * 1.03, -1.0, 0.6)],
                          0.07, mat=drape, verts=8, res=4))
    bed_common(r, parts)
    finish(r, [join(parts, "bed")], 512)
    col_box(r, "headboard", (0, -1.07, 0.8), (0.64, 0.04, 0.8))
    for x in (-0.6, 0.6):
        col_box(r, "post_foot%+d" % int(x * 10), (x, 1.07, 1.05), (0.04, 0.04, 1.05))



# ---------------------------------------------------------------- tools that open or switch things

@model
def fuse_puller():
    """Insulated fuse pliers: long red handles, steel jaws with a round grip."""
    r = art.root("fuse_puller", "key")
    st, red = mat("steel"), mat("rubber_red")
    parts = []
    for sgn in (1, -1):
        parts.append(box("handle", (0.12, 0.016, 0.012), (-0.06, 0.012 * sgn, 0.008), (0, 0, 4 * sgn), mat=red, bevel=0.004))
        parts.append(torus("grip", 0.014, 0.003, (0.045, 0.01 * sgn, 0.008), (0, 0, 0), mat=st, major=10, minor=4, arc=180))
        parts.append(box("jaw", (0.05, 0.006, 0.008), (0.03, 0.006 * sgn, 0.008), mat=st))
    parts.append(cyl("pivot", 0.007, 0.016, (0.005, 0, 0.0), mat=st, verts=8))
    finish(r, [join(parts, "tool")])


@model
def spark_plug():
    r = art.root("spark_plug", "key")
    st = mat("steel")
    parts = [cyl("thread", 0.007, 0.018, (0, 0, 0.004), mat=st, verts=10),
             cyl("electrode", 0.0015, 0.006, (0, 0, 0.0), mat=st, verts=6),
             cyl("hex", 0.011, 0.01, (0, 0, 0.022), mat=st, verts=6),
             lathe("insulator", [(0.009, 0.032), (0.0085, 0.04), (0.007, 0.045), (0.0072, 0.05), (0.006, 0.055),
                                 (0.0065, 0.06), (0.005, 0.068), (0.0, 0.068)], mat=mat("ceramic"), segs=12),
             cyl("terminal", 0.0035, 0.012, (0, 0, 0.068), mat=st, verts=8)]
    finish(r, [join(parts, "plug")])
    r["gh_footprint"] = [0.025, 0.025]


@model
def wire_cutters():
    r = art.root("wire_cutters", "key")
    st = mat("steel")
    grip = art.material("cutter_grip", sh.wear(sh.flat((0.9, 0.6, 0.1), 0.08), 0.4, floor_dirt=0), 0, 0.6)
    parts = []
    for sgn in (1, -1):
        parts.append(box("handle", (0.16, 0.018, 0.014), (-0.085, 0.02 * sgn, 0.008), (0, 0, 9 * sgn), mat=grip, bevel=0.005))
        parts.append(extrude("blade", [(0.0, 0.0), (0.05, 0.003 * sgn), (0.06, -0.004 * sgn), (0.0, -0.012 * sgn)], 0.008,
                             (0.0, 0, 0.008), (90, 0, 0), mat=st))
    parts.append(cyl("pivot", 0.01, 0.018, (0.0, 0, 0.0), mat=st, verts=10))
    finish(r, [join(parts, "tool")])


@model
def crank():
    """A cranking handle: a bent iron bar with a square socket and a turning grip."""
    r = art.root("crank", "key")
    ir = mat("iron")
    parts = [box("socket", (0.03, 0.03, 0.05), (0, 0, 0.0), mat=ir, bevel=0.003),
             tube("arm", [(0, 0, 0.02), (0, 0, 0.2), (0.02, 0, 0.23), (0.18, 0, 0.23), (0.2, 0, 0.25), (0.2, 0, 0.33)],
                  0.008, mat=ir, verts=8, res=3),
             cyl("grip", 0.016, 0.1, (0.2, 0, 0.3), mat=mat("wood_dark"), verts=10)]
    body = join(parts, "crank")
    body.rotation_euler = (0, math.radians(90), 0)
    body.location = (-0.16, 0, 0.016)
    finish(r, [body])


@model
def key_card():
    r = art.root("key_card", "key")

    def card(s):
        u, v = s.Q[:, 0], s.Q[:, 1]
        col = np.broadcast_to(np.array([0.85, 0.85, 0.82]), (len(u), 3)).copy()
        col[v > 0.62] = [0.65, 0.1, 0.45]
        stripe = (v > 0.18) & (v < 0.3)
        col[stripe] = [0.1, 0.1, 0.1]
        chip = (u > 0.1) & (u < 0.28) & (v > 0.38) & (v < 0.55)
        col[chip] = [0.8, 0.65, 0.3]
        # a grinning face printed in the corner
        d = (u - 0.8) ** 2 + ((v - 0.45) * 0.63) ** 2
        col[(d < 0.012) & (d > 0.008)] = [0.65, 0.1, 0.45]
        return col
    m = art.material("card", sh.wear(card, 0.2, floor_dirt=0), 0.0, 0.4)
    c = box("card", (0.086, 0.054, 0.002), (0, 0, 0.001), mat=m)
    c.rotation_euler = (math.radians(90), 0, 0)  # faces the front while building, lies flat after
    art.freeze(c)
    c.rotation_euler = (math.radians(-90), 0, 0)
    c.location = (0, 0, 0.001)
    finish(r, [c])


@model
def detonator():
    """A plunger box: wooden case, T-handle on a rod, two wire terminals."""
    r = art.root("detonator", "key")

    def stencil(s):
        base = sh.wear(sh.wood((0.5, 0.32, 0.16), (0.32, 0.18, 0.08), axis=0), 0.3)(s)
        front = s.N[:, 1] < -0.5
        band = front & (np.abs(s.P[:, 2] - 0.09) < 0.02)
        base[band] = [0.65, 0.1, 0.05]
        return base
    case = art.material("tnt_case", stencil, 0, 0.7)
    ir = mat("iron")
    parts = [box("case", (0.22, 0.16, 0.16), (0, 0, 0.08), mat=case, bevel=0.006),
             cyl("rod", 0.01, 0.16, (0, 0, 0.16), mat=mat("steel"), verts=8),
             cyl("handle", 0.016, 0.24, (-0.12, 0, 0.32), (0, 90, 0), mat=ir, verts=10)]
    for sx in (0.07, -0.07):
        parts.append(cyl("terminal", 0.012, 0.02, (sx, 0.04, 0.16), mat=mat("brass"), verts=8))
    parts.append(tube("wire", [(0.07, 0.04, 0.18), (0.1, 0.12, 0.1), (0.14, 0.2, 0.01), (0.25, 0.24, 0.005)], 0.004,
                      mat=mat("rubber_red"), verts=6))
    finish(r, [join(parts, "detonator")])


# ---------------------------------------------------------------- loot

@model
def jewellery_box():
    r = art.root("jewellery_box", "loot")
    vel = art.material("velvet", sh.wear(sh.fabric((0.45, 0.05, 0.12), 400, 0.25), 0.2, floor_dirt=0), 0, 0.9)
    w = mat("wood_dark")
    g = mat("gold")
    parts = [box("box", (0.24, 0.15, 0.09), (0, 0, 0.045), mat=w, bevel=0.006),
             box("lid", (0.25, 0.16, 0.04), (0, 0, 0.11), mat=vel, bevel=0.012, segs=2),
             box("trim", (0.252, 0.162, 0.012), (0, 0, 0.09), mat=g, bevel=0.002),
             box("clasp", (0.03, 0.01, 0.03), (0, -0.08, 0.085), mat=g, bevel=0.002)]
    for sx in (-1, 1):
        for sy in (-1, 1):
            parts.append(sphere("foot", 0.014, (0.11 * sx, 0.065 * sy, 0.006), mat=g, segs=8, rings=5))
    pearl = art.material("pearl", sh.flat((0.92, 0.9, 0.86), 0.05), 0.1, 0.25)
    for k in range(7):
        parts.append(sphere("pearl", 0.008, (-0.06 + 0.02 * k, -0.08, 0.04 + 0.004 * math.sin(k)), mat=pearl, segs=6, rings=4))
    parts.append(sphere("jewel", 0.012, (0, 0, 0.133), (1, 1, 0.6), mat=mat("rubber_red"), segs=8, rings=5))
    finish(r, [join(parts, "box")])


@model
def silver_chalice():
    r = art.root("silver_chalice", "loot")
    prof = [(0.0, 0.0), (0.06, 0.0), (0.062, 0.008), (0.04, 0.02), (0.015, 0.04), (0.012, 0.08), (0.022, 0.1),
            (0.012, 0.12), (0.02, 0.14), (0.045, 0.16), (0.06, 0.2), (0.065, 0.25), (0.061, 0.252), (0.056, 0.2),
            (0.04, 0.165), (0.0, 0.158)]
    c = lathe("chalice", prof, mat=mat("silver"), segs=20, radial=lambda a: 1.0 + 0.03 * math.cos(8 * a))
    art.shade_smooth(c, 60)
    gems = [sphere("gem", 0.008, (0.058 * math.cos(a), 0.058 * math.sin(a), 0.205), (1, 1, 1), mat=mat("rubber_red"), segs=6, rings=4)
            for a in (0.3, 0.3 + 2.1, 0.3 + 4.2)]
    finish(r, [join([c] + gems, "chalice")])


@model
def hunting_trophy():
    """A stag's head on a shield-shaped plaque, antlers branching; hangs on a wall."""
    r = art.root("hunting_trophy", "loot")
    f = art.material("stag_fur", sh.wear(sh.fur((0.42, 0.28, 0.16)), 0.35, floor_dirt=0), 0, 0.95)
    bone_m = art.material("antler", sh.wear(sh.stone((0.75, 0.68, 0.55), scale=30), 0.3, floor_dirt=0), 0, 0.6)
    w = mat("wood_dark")
    plaque = extrude("plaque", [(-0.16, 0.0), (0.16, 0.0), (0.18, 0.3), (0.1, 0.42), (0.0, 0.45), (-0.1, 0.42), (-0.18, 0.3)],
                     0.04, (0, 0.0, 0.0), mat=w, bevel=0.006)
    parts = [plaque,
             sphere("neck", 0.11, (0, -0.1, 0.2), (1, 1.1, 1.2), mat=f, segs=12, rings=8),
             sphere("head", 0.075, (0, -0.22, 0.27), (0.9, 1.3, 0.9), mat=f, segs=12, rings=8),
             sphere("muzzle", 0.045, (0, -0.32, 0.25), (0.9, 1.2, 0.8), mat=f, segs=10, rings=6),
             sphere("nose", 0.02, (0, -0.37, 0.255), mat=mat("black"), segs=8, rings=5)]
    for sx in (1, -1):
        parts += [sphere("eye", 0.012, (0.055 * sx, -0.26, 0.3), mat=mat("black"), segs=8, rings=5),
                  sphere("ear", 0.04, (0.09 * sx, -0.17, 0.34), (1.4, 0.4, 0.7), (0, 30 * sx, 0), mat=f, segs=8, rings=5)]
        main_beam = [(0.04 * sx, -0.18, 0.33), (0.12 * sx, -0.16, 0.45), (0.2 * sx, -0.15, 0.58), (0.22 * sx, -0.12, 0.72)]
        parts.append(tube("antler", main_beam, 0.012, mat=bone_m, verts=6, res=4))
        for k, (p, d) in enumerate(((main_beam[1], (0.02, -0.08, 0.1)), (main_beam[2], (-0.05, -0.06, 0.12)), (main_beam[2], (0.08, -0.02, 0.06)))):
            tip = (p[0] + d[0] * sx, p[1] + d[1], p[2] + d[2])
            parts.append(tube("tine", [p, ((p[0] + tip[0]) / 2, (p[1] + tip[1]) / 2, (p[2] + tip[2]) / 2 + 0.01), tip], 0.008,
                              mat=bone_m, verts=6, res=3))
    body = join(parts, "trophy")
    art.displace(body, lambda c: c + art.Vector((0, 0.02, 0)))
    finish(r, [body])


@model
def cash_box():
    r = art.root("cash_box", "loot")
    g = mat("paint_green")
    parts = [box("box", (0.3, 0.22, 0.09), (0, 0, 0.045), mat=g, bevel=0.006),
             box("lid", (0.305, 0.225, 0.03), (0, 0, 0.1), mat=g, bevel=0.008),
             box("lock", (0.04, 0.01, 0.04), (0, -0.115, 0.08), mat=mat("brass"), bevel=0.003),
             cyl("keyhole", 0.005, 0.01, (0, -0.118, 0.083), (90, 0, 0), mat=mat("black"), verts=8),
             tube("handle", [(-0.06, 0, 0.115), (-0.055, 0, 0.145), (0.055, 0, 0.145), (0.06, 0, 0.115)], 0.006,
                  mat=mat("steel"), verts=6, res=4)]
    finish(r, [join(parts, "box")])


@model
def flour_sack():
    """A burlap flour sack tied at the neck, heavy with coins; a few coins spill out at its foot."""
    r = art.root("flour_sack", "loot")

    def burlap(s):
        base = sh.fabric((0.72, 0.62, 0.44), 160, 0.2)(s)
        front = s.N[:, 1] < -0.3
        # a faded stencilled band and a coin symbol on the front
        band = front & (np.abs(s.P[:, 2] - 0.26) < 0.025)
        base[band] = base[band] * 0.55
        ring = front & (np.abs(np.hypot(s.P[:, 0], s.P[:, 2] - 0.17) - 0.045) < 0.007)
        base[ring] = base[ring] * 0.5
        return base
    m = art.material("burlap", sh.wear(burlap, 0.4), 0, 0.95)
    prof = [(0.0, 0.0), (0.16, 0.005), (0.2, 0.06), (0.21, 0.2), (0.18, 0.32), (0.09, 0.4), (0.04, 0.42), (0.06, 0.46),
            (0.07, 0.5), (0.03, 0.51), (0.0, 0.5)]
    sack = lathe("sack", prof, mat=m, segs=16, radial=lambda a: 1.0 + 0.06 * math.sin(3 * a) + 0.04 * math.cos(5 * a))
    art.displace(sack, lambda c: art.Vector((c.x, c.y * 0.8, c.z)))
    art.shade_smooth(sack)
    rope = torus("rope", 0.045, 0.008, (0, 0, 0.425), mat=art.material("rope", sh.fabric((0.55, 0.45, 0.3), 120), 0, 0.9),
                 major=12, minor=5)
    coins = []
    rnd = random.Random(art.seed_of("flour_sack"))
    for k in range(7):
        a = rnd.uniform(-1.2, 1.2)
        coins.append(cyl("coin", 0.016, 0.004, (0.25 * math.sin(a) * 0.9, -0.2 * math.cos(a) - 0.04, 0.0),
                         (rnd.uniform(-10, 10), rnd.uniform(-10, 10), 0), mat=mat("gold"), verts=10))
    finish(r, [join([sack, rope] + coins, "sack")])


@model
def old_bible():
    r = art.root("old_bible", "loot")
    lea = art.material("bible_leather", sh.wear(sh.stone((0.25, 0.1, 0.06), scale=40), 0.35, floor_dirt=0), 0, 0.6)
    gilt = art.material("gilt_pages", sh.wear(sh.metal((0.75, 0.6, 0.3), 0.2), 0.4, floor_dirt=0), 0.6, 0.45)
    g = mat("gold")
    parts = [box("cover", (0.18, 0.25, 0.065), (0, 0, 0.0325), mat=lea, bevel=0.006, segs=2),
             box("pages", (0.17, 0.24, 0.052), (0.008, 0, 0.0325), mat=gilt),
             box("cross_v", (0.018, 0.11, 0.004), (0, -0.01, 0.066), mat=g),
             box("cross_h", (0.07, 0.018, 0.004), (0, 0.015, 0.066), mat=g),
             box("clasp", (0.03, 0.025, 0.069), (0.09, 0, 0.0345), mat=mat("brass"), bevel=0.002)]
    for y in (-0.09, 0.09):
        parts.append(box("corner", (0.035, 0.035, 0.068), (0.078, y * 1.2, 0.034), mat=mat("brass"), bevel=0.003))
    finish(r, [join(parts, "bible")])


@model
def ringmaster_crown():
    r = art.root("ringmaster_crown", "loot")
    g = mat("gold")
    n = 8
    # a band whose top rises into points, flaring slightly outward
    verts, faces = [], []
    segs = n * 4
    for i in range(segs):
        a = 2 * math.pi * i / segs
        ph = (i % 4) / 4.0
        top = 0.06 + 0.06 * (1 - abs(ph * 2 - 1)) ** 1.5 if True else 0.06
        for rr, z in ((0.09, 0.0), (0.095, 0.05), (0.102, top)):
            verts.append((rr * math.cos(a), rr * math.sin(a), z))
    for i in range(segs):
        i2 = (i + 1) % segs
        for j in range(2):
            faces.append((i * 3 + j, i2 * 3 + j, i2 * 3 + j + 1, i * 3 + j + 1))
    band = art.mesh("band", verts, faces, g)
    band = art.solidify(band, 0.006)
    parts = [band, torus("rim", 0.093, 0.008, (0, 0, 0.005), mat=g, major=24, minor=6)]
    jewel_cols = ["rubber_red", "paint_blue", "paint_green"]
    for k in range(n):
        a = 2 * math.pi * (k * 4 + 2) / segs
        parts.append(sphere("tip", 0.01, (0.102 * math.cos(a), 0.102 * math.sin(a), 0.123), mat=g, segs=6, rings=4))
        parts.append(sphere("jewel", 0.011, (0.1 * math.cos(a), 0.1 * math.sin(a), 0.032), (1, 1, 1.3),
                            mat=mat(jewel_cols[k % 3]), segs=6, rings=4))
    vel = art.material("crown_velvet", sh.fabric((0.4, 0.05, 0.1), 300, 0.2), 0, 0.9)
    parts.append(sphere("cap", 0.088, (0, 0, 0.03), (1, 1, 0.8), mat=vel, segs=12, rings=6))
    finish(r, [join(parts, "crown")])


# ---------------------------------------------------------------- objectives (state_off / state_on)

def finish_states(r, common, off, on, size=256):
    """Objective models: the parts that never change, and two nodes the game shows one at a time."""
    objs = [common] if common else []
    off.name, on.name = "state_off", "state_on"
    objs += [off, on]
    finish(r, objs, size)
    lo, hi = art.bounds(objs)
    col_box(r, "body", ((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2),
            ((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2))


@model
def music_box():
    """The clowns' music box: a painted box on legs with a crank. Playing, the lid stands open
    and a little clown figure rises on its spindle; switched off, the lid is shut."""
    r = art.root("music_box", "objective")

    def painted(s):
        base = sh.wear(sh.painted_metal((0.55, 0.1, 0.12), chips=0.65, under=sh.wood()), 0.3)(s)
        u = np.arctan2(s.P[:, 0], s.P[:, 1])
        stripe = (np.floor(s.P[:, 0] / 0.05 + s.P[:, 1] / 0.05) % 2 == 0) & (np.abs(s.P[:, 2] - 0.62) < 0.03)
        base[stripe] = [0.85, 0.75, 0.3]
        return base
    box_m = art.material("musicbox_paint", painted, 0, 0.55)
    g = mat("gold")
    common = [box("box", (0.5, 0.36, 0.3), (0, 0, 0.55), mat=box_m, bevel=0.01),
              box("rim", (0.52, 0.38, 0.03), (0, 0, 0.71), mat=g, bevel=0.003)]
    for sx in (-1, 1):
        for sy in (-1, 1):
            common.append(cyl("leg", 0.025, 0.4, (0.2 * sx, 0.13 * sy, 0.0), mat=mat("wood_dark"), verts=8, r2=0.018))
    common += [cyl("axle", 0.012, 0.08, (0.25, 0, 0.55), (0, 90, 0), mat=g, verts=8),
               box("crank_arm", (0.015, 0.015, 0.12), (0.33, 0, 0.6), mat=g),
               cyl("crank_knob", 0.018, 0.05, (0.33, 0, 0.66), (0, 90, 0), mat=mat("wood_dark"), verts=8)]
    common = join(common, "body")
    off = box("lid_shut", (0.5, 0.36, 0.04), (0, 0, 0.74), mat=box_m, bevel=0.01)
    skin = art.material("figure_face", sh.ceramic((0.92, 0.9, 0.85)), 0, 0.3)
    on = [box("lid_open", (0.5, 0.04, 0.36), (0, 0.18, 0.9), (-12, 0, 0), mat=box_m, bevel=0.01),
          cyl("spindle", 0.006, 0.16, (0, 0, 0.72), mat=g, verts=6),
          cyl("figure_body", 0.03, 0.09, (0, 0, 0.86), mat=mat("rubber_red"), verts=10, r2=0.018),
          sphere("figure_head", 0.03, (0, 0, 0.98), mat=skin, segs=10, rings=6),
          sphere("figure_nose", 0.008, (0, -0.03, 0.98), mat=mat("rubber_red"), segs=6, rings=4),
          cyl("figure_hat", 0.022, 0.05, (0, 0, 1.0), mat=mat("paint_blue"), verts=8, r2=0.0)]
    for sx in (-1, 1):
        on.append(sphere("figure_eye", 0.006, (0.011 * sx, -0.026, 0.99), mat=mat("black"), segs=6, rings=4))
    finish_states(r, common, off, join(on, "on"))


@model
def generator():
    """An old petrol generator on a steel frame: tank, engine block with cooling fins, dial and a
    lamp on top that lights up when it runs."""
    r = art.root("generator", "objective")
    frame_m = mat("iron")
    tank = mat("paint_red")
    body = []
    for sx in (-1, 1):
        body.append(cyl("rail", 0.02, 0.9, (0.45 * sx * 0 - 0.45, 0.25 * sx, 0.04), (0, 90, 0), mat=frame_m, verts=8))
        for x in (-0.43, 0.43):
            body.append(cyl("upright", 0.018, 0.55, (x, 0.25 * sx, 0.04), mat=frame_m, verts=8))
        body.append(cyl("top", 0.018, 0.9, (-0.45, 0.25 * sx, 0.59), (0, 90, 0), mat=frame_m, verts=8))
    body += [box("engine", (0.35, 0.3, 0.3), (-0.12, 0, 0.25), mat=mat("steel"), bevel=0.02),
             box("alternator", (0.3, 0.3, 0.28), (0.22, 0, 0.22), mat=mat("paint_cream"), bevel=0.02),
             box("tank", (0.7, 0.38, 0.16), (0, 0, 0.66), mat=tank, bevel=0.04, segs=2),
             cyl("cap", 0.03, 0.03, (-0.2, 0, 0.74), mat=mat("steel"), verts=10),
             cyl("muffler", 0.04, 0.25, (-0.3, -0.2, 0.25), (0, 90, 0), mat=mat("rust"), verts=10),
             cyl("dial", 0.035, 0.02, (0.22, -0.15, 0.3), (90, 0, 0), mat=mat("ceramic"), verts=12),
             box("pull", (0.05, 0.02, 0.02), (-0.3, 0.19, 0.3), mat=mat("black")),
             cyl("lamp_base", 0.03, 0.03, (0.3, 0, 0.74), mat=mat("steel"), verts=8)]
    for k in range(5):
        body.append(box("fin", (0.36, 0.31, 0.01), (-0.12, 0, 0.15 + 0.04 * k), mat=mat("steel")))
    off = sphere("lamp", 0.035, (0.3, 0, 0.8), mat=mat("lamp_off"), segs=10, rings=6)
    on = sphere("lamp_lit", 0.035, (0.3, 0, 0.8), mat=mat("lamp_on"), segs=10, rings=6)
    finish_states(r, join(body, "body"), off, on)


@model
def clown_machine():
    """The clown-making machine: a riveted cabinet with a hopper, a conveyor of blank clown heads,
    dials and a row of bulbs, lit while it runs and dark once the wires are cut."""
    r = art.root("clown_machine", "objective")
    cab = art.material("machine_paint", sh.wear(sh.painted_metal((0.35, 0.18, 0.4), chips=0.6), 0.4), 0.3, 0.5)
    body = [box("cabinet", (1.2, 0.8, 1.4), (0, 0, 0.7), mat=cab, bevel=0.03),
            lathe("hopper", [(0.1, 1.4), (0.35, 1.85), (0.38, 1.88), (0.0, 1.88)], mat=mat("steel"), segs=12, caps=False),
            box("conveyor", (1.0, 0.3, 0.06), (-0.95, -0.1, 0.6), mat=mat("rubber_black")),
            box("chute", (0.3, 0.32, 0.25), (-0.55, -0.1, 0.7), mat=mat("steel"), bevel=0.02),
            box("panel", (0.8, 0.02, 0.5), (0.1, -0.41, 1.0), mat=mat("paint_cream"), bevel=0.005)]
    for k in range(3):
        body.append(cyl("dial", 0.07, 0.03, (-0.15 + 0.25 * k, -0.43, 1.1), (90, 0, 0), mat=mat("ceramic"), verts=14))
        body.append(box("needle", (0.005, 0.005, 0.06), (-0.15 + 0.25 * k, -0.45, 1.12), (0, 30 * k - 30, 0), mat=mat("black")))
        body.append(cyl("pipe", 0.04, 0.6, (0.45 - 0.3 * k, 0.2, 1.4), mat=mat("brass"), verts=8))
    face = art.material("blank_head", sh.wear(sh.ceramic((0.9, 0.88, 0.82)), 0.3, floor_dirt=0), 0, 0.4)
    for k in range(3):
        x = -1.3 + 0.3 * k
        body.append(sphere("head", 0.1, (x, -0.1, 0.73), mat=face, segs=10, rings=7))
        body.append(sphere("nose", 0.025, (x, -0.2, 0.73), mat=mat("rubber_red"), segs=6, rings=4))
    body.append(tube("wires", [(0.6, 0.0, 1.2), (0.8, 0.1, 1.0), (0.75, 0.2, 0.4), (0.9, 0.3, 0.0)], 0.025, mat=mat("rubber_red"), verts=6))
    off, on = [], []
    for k in range(6):
        x = -0.25 + 0.1 * k
        off.append(sphere("bulb", 0.03, (x, -0.42, 1.32), mat=mat("lamp_off"), segs=8, rings=5))
        on.append(sphere("bulb", 0.03, (x, -0.42, 1.32), mat=mat("lamp_on" if k % 2 == 0 else "lamp_red"), segs=8, rings=5))
    finish_states(r, join(body, "body"), join(off, "off"), join(on, "on"), 512)


@model
def alarm_bell():
    """A big brass alarm bell on a post with a winch: lowered and silent, or raised to the top."""
    r = art.root("alarm_bell", "objective")
    w = mat("wood_dark")
    ir = mat("iron")
    common = [box("post", (0.14, 0.14, 2.6), (0, 0.08, 1.3), mat=w, bevel=0.01),
              box("foot", (0.6, 0.6, 0.08), (0, 0.08, 0.04), mat=w, bevel=0.01),
              box("arm", (0.08, 0.5, 0.08), (0, -0.15, 2.55), mat=w, bevel=0.01),
              cyl("pulley", 0.05, 0.03, (-0.015, -0.35, 2.5), (0, 90, 0), mat=ir, verts=10),
              cyl("drum", 0.06, 0.14, (-0.07, 0.0, 0.9), (0, 90, 0), mat=ir, verts=10),
              box("winch_arm", (0.02, 0.02, 0.18), (0.09, 0.0, 0.95), mat=ir)]
    common = join(common, "body")

    def bell(z, swing):
        # down the inside from the crown, round the lip and up the outside: the outer faces look out
        b = lathe("bell", list(reversed([(0.0, 0.36), (0.06, 0.36), (0.12, 0.32), (0.15, 0.2), (0.2, 0.05), (0.24, 0.0),
                                         (0.22, 0.0), (0.13, 0.18), (0.0, 0.3)])), mat=mat("brass"), segs=18)
        art.shade_smooth(b)
        yoke = box("yoke", (0.06, 0.06, 0.08), (0, 0, 0.38), mat=ir)
        rope = cyl("rope", 0.008, 2.5 - z - 0.42, (0, 0, 0.42), mat=art.material("rope", sh.fabric((0.55, 0.45, 0.3), 120), 0, 0.9), verts=6)
        clapper = sphere("clapper", 0.03, (0, 0, 0.06), mat=ir, segs=6, rings=4)
        g = join([b, yoke, rope, clapper], "bell")
        g.rotation_euler = (math.radians(swing), 0, 0)
        g.location = (0, -0.35, z)
        art.freeze(g)
        return g
    finish_states(r, common, bell(0.35, 0), bell(2.0, 14))


@model
def laughing_gas_pump():
    """A pump on gas bottles striped like a circus tent, a pressure gauge and a warning lamp:
    red while it pumps, green once shut down."""
    r = art.root("laughing_gas_pump", "objective")

    def stripes(s):
        a = np.arctan2(s.P[:, 1], s.P[:, 0] - np.round(s.P[:, 0] / 0.3) * 0.3)
        band = (np.floor((a / np.pi * 4) + s.P[:, 2] * 6) % 2) == 0
        return np.where(band[:, None], np.array([[0.75, 0.3, 0.55]]), np.array([[0.85, 0.82, 0.75]]))
    bottle = art.material("gas_bottle", sh.wear(stripes, 0.35), 0.3, 0.4)
    body = [box("base", (1.0, 0.5, 0.08), (0, 0, 0.04), mat=mat("iron"), bevel=0.01),
            box("pump", (0.3, 0.35, 0.5), (0.3, 0, 0.33), mat=mat("paint_green"), bevel=0.02),
            cyl("motor", 0.12, 0.3, (0.15, 0, 0.72), (0, 90, 0), mat=mat("steel"), verts=12),
            cyl("gauge", 0.07, 0.04, (0.3, -0.2, 0.5), (90, 0, 0), mat=mat("ceramic"), verts=14),
            tube("hose", [(0.15, 0.0, 0.45), (0.0, -0.1, 0.9), (-0.3, 0.0, 1.15), (-0.3, 0.0, 1.1)], 0.02, mat=mat("rubber_black"), verts=6),
            cyl("lamp_base", 0.04, 0.05, (0.3, 0, 0.83), mat=mat("steel"), verts=8)]
    for k, x in enumerate((-0.35, -0.1)):
        body.append(lathe("bottle", [(0.0, 0.08), (0.12, 0.08), (0.12, 0.85), (0.08, 0.95), (0.03, 1.0), (0.0, 1.0)], (x, 0, 0),
                          mat=bottle, segs=14))
        body.append(cyl("valve", 0.025, 0.08, (x, 0, 1.0), mat=mat("brass"), verts=8))
    off = sphere("lamp", 0.04, (0.3, 0, 0.9), mat=mat("lamp_green"), segs=10, rings=6)
    on = sphere("lamp", 0.04, (0.3, 0, 0.9), mat=mat("lamp_red"), segs=10, rings=6)
    finish_states(r, join(body, "body"), off, on)


@model
def big_top():
    """The circus big top, 10 m across: a striped cone roof on a round wall, king poles and
    pennants. state_off stands; state_on is the tent brought down, a heap of canvas round the
    broken poles."""
    r = art.root("big_top", "objective")

    def canvas(s):
        a = np.arctan2(s.P[:, 1], s.P[:, 0])
        band = (np.floor(a / (np.pi / 12)) % 2) == 0
        col = np.where(band[:, None], np.array([[0.62, 0.08, 0.08]]), np.array([[0.85, 0.8, 0.66]]))
        return col
    cv = art.material("tent_canvas", sh.wear(canvas, 0.5, floor_dirt=0.3), 0, 0.9, two_sided=True)
    wood = mat("wood")
    off = [lathe("roof", [(5.0, 3.0), (3.0, 4.6), (0.4, 6.6), (0.0, 6.8)], mat=cv, segs=24, caps=False,
                 radial=lambda a: 1.0 - 0.03 * abs(math.sin(12 * a))),
           lathe("wall", [(5.0, 0.0), (5.0, 3.0)], mat=cv, segs=24, caps=False),
           box("door", (1.6, 0.2, 2.2), (0, -4.95, 1.1), mat=mat("black"))]
    for x in (-0.8, 0.8):
        off.append(cyl("kingpole", 0.12, 7.5, (x, 0, 0), mat=wood, verts=8))
        off.append(extrude("pennant", [(0, 0), (0.7, -0.2), (0, -0.4)], 0.02, (x, 0, 7.5), mat=mat("paint_blue")))
    # the wall as a cylinder seen from outside only: give it a back face too, seen from inside
    on = [lathe("heap", [(5.6, 0.0), (4.5, 0.6), (2.5, 1.1), (0.8, 1.6), (0.0, 1.7)], mat=cv, segs=24, caps=False,
                radial=lambda a: 1.0 + 0.12 * math.sin(5 * a) + 0.06 * math.sin(13 * a)),
          cyl("broken_pole", 0.12, 3.2, (0.8, 0, 0.8), (70, 0, 20), mat=wood, verts=8),
          cyl("broken_pole2", 0.12, 2.5, (-0.8, 0.3, 1.2), (-50, 30, 0), mat=wood, verts=8)]
    finish_states(r, None, join(off, "off"), join(on, "on"), 512)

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
