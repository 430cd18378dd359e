"""The objects the player handles: keys, padlock, doors, windows, trap, donut, throwables, beds,
and the loot and objective of every level.

    blender -b --factory-startup --python tools/art/objects.py -- NAME OUT.glb
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # keep tools/art free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import art, shaders as sh  # noqa: E402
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
