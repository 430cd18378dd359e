"""Renders small previews of exported models into one contact sheet (for looking, not committed).

    blender -b --factory-startup --python tools/art/preview.py -- OUT.png SIZE A.glb [B.glb ...]
A model path may end in @CLIP:SECONDS to pose a character at that moment of a clip.
"""
import math
import os
import sys

import bpy
import numpy as np
np.bool = bool  # the bundled glTF importer still uses the old alias
from mathutils import Vector

sys.dont_write_bytecode = True  # keep tools/art free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import art, png  # noqa: E402


def render_one(path, size, clip=None, t=0.0, dim=False, focus=None):
    art.reset()
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o)
    bpy.ops.import_scene.gltf(filepath=path)
    sc = bpy.context.scene
    if clip:
        for o in bpy.data.objects:
            if o.type == 'ARMATURE':
                act = [a for a in bpy.data.actions if a.name.startswith(clip)]
                o.animation_data.action = act[0]
        sc.frame_set(int(round(t * sc.render.fps)) + 1)
    meshes = [o for o in bpy.data.objects if o.type == 'MESH']
    bpy.context.view_layer.update()
    dg = bpy.context.evaluated_depsgraph_get()
    pts = []
    for o in meshes:
        ev = o.evaluated_get(dg)
        pts += [ev.matrix_world @ Vector(c) for c in ev.bound_box]
    lo = Vector([min(p[i] for p in pts) for i in range(3)])
    hi = Vector([max(p[i] for p in pts) for i in range(3)])
    c = (lo + hi) / 2
    rad = max((hi - lo).length / 2, 0.05)
    if focus:
        c, rad = Vector(focus[:3]), focus[3]
    cam = bpy.data.objects.new("cam", bpy.data.cameras.new("cam"))
    sc.collection.objects.link(cam)
    cam.data.lens = 50
    d = rad / math.tan(math.radians(18)) * 1.05
    view = os.environ.get("GH_PREVIEW_VIEW")
    if view:
        direction = Vector([float(v) for v in view.split(",")]).normalized()
    else:
        direction = Vector((0.25, -1.0, 0.1) if focus else (0.55, -1.0, 0.45)).normalized()
    cam.location = c + direction * d
    cam.rotation_euler = (-direction).to_track_quat('-Z', 'Y').to_euler()
    sc.camera = cam
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", 'SUN'))
    sun.data.energy = 0.6 if dim else 3.0
    sun.rotation_euler = (math.radians(50), math.radians(10), math.radians(30))
    sc.collection.objects.link(sun)
    if sc.world is None:
        sc.world = bpy.data.worlds.new("w")
    sc.world.use_nodes = True
    sc.world.node_tree.nodes["Background"].inputs[1].default_value = 0.15 if dim else 0.6
    sc.render.engine = 'CYCLES'
    sc.cycles.samples = 12
    sc.cycles.use_denoising = False
    sc.render.resolution_x = sc.render.resolution_y = size
    sc.render.film_transparent = False
    out = os.path.join(art.TMP, "preview_tmp.png")
    sc.render.filepath = out
    bpy.ops.render.render(write_still=True)
    img = bpy.data.images.load(out)
    px = np.array(img.pixels[:]).reshape(size, size, 4)[::-1, :, :3]
    return np.clip(px * 255, 0, 255).astype(np.uint8)


def main():
    a = art.args()
    out, size, paths = a[0], int(a[1]), a[2:]
    tiles = []
    for p in paths:
        clip, t, dim, focus = None, 0.0, False, None
        if p.endswith("!dim"):
            p, dim = p[:-4], True
        if "%" in p:
            p, f = p.split("%")
            focus = [float(v) for v in f.split(",")]
        if "@" in p:
            p, rest = p.split("@")
            clip, t = rest.split(":")
            t = float(t)
        tiles.append(render_one(p, size, clip, t, dim, focus))
    cols = min(len(tiles), 6)
    rows = (len(tiles) + cols - 1) // cols
    sheet = np.zeros((rows * size, cols * size, 3), dtype=np.uint8)
    for i, t in enumerate(tiles):
        r, c = divmod(i, cols)
        sheet[r * size:(r + 1) * size, c * size:(c + 1) * size] = t
    with open(out, "wb") as f:
        f.write(png.encode(sheet))


main()
