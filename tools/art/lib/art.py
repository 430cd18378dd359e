"""Shared building blocks for the model scripts: scene reset, seeds, primitives and modifiers,
materials baked into one atlas per model, collision empties, root extras and glTF export.

Blender's axes while building: +Z up, the model's front facing -Y (the exporter turns that into
glTF's +Y up and +Z front). Origin at the centre of the footprint on the floor.
"""
import math
import os
import zlib

import bmesh
import bpy
import numpy as np
from mathutils import Matrix, Vector

from . import png

MATS = {}          # material name -> dict(shader, metallic, roughness, mask)
TMP = os.environ.get("GH_ART_TMP", "/tmp/grinhouse-art")


def seed_of(name):
    return zlib.crc32(name.encode()) & 0x7FFFFFFF


def reset():
    """Empty scene: no objects, meshes, materials or images left from the factory file."""
    for coll in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images,
                 bpy.data.curves, bpy.data.armatures, bpy.data.actions, bpy.data.cameras,
                 bpy.data.lights):
        for item in list(coll):
            coll.remove(item)
    MATS.clear()
    scene = bpy.context.scene
    scene.render.fps = 30
    scene.frame_start = 1
    scene.render.threads_mode = 'FIXED'
    scene.render.threads = 4


# ---------------------------------------------------------------- materials

def material(name, shader, metallic=0.0, roughness=0.7, mask=False, alpha=None, emit=None, two_sided=None):
    """Declare a material; its colours come from `shader` when the model's atlas is baked.
    mask: cut out where the shader's alpha is low (lace, cobwebs); alpha: see-through glass;
    emit: (r, g, b) glow of a lamp that is lit."""
    if name not in MATS:
        MATS[name] = dict(shader=shader, metallic=metallic, roughness=roughness, mask=mask)
        m = bpy.data.materials.new(name)
        m.use_nodes = True
        # solid surfaces cull their back faces; cut-outs and glass are seen from both sides
        m.use_backface_culling = not (two_sided if two_sided is not None else (mask or alpha is not None))
        bsdf = m.node_tree.nodes["Principled BSDF"]
        bsdf.inputs["Metallic"].default_value = metallic
        bsdf.inputs["Roughness"].default_value = roughness
        if mask:
            m.blend_method = 'CLIP'
            m.alpha_threshold = 0.5
        if alpha is not None:
            m.blend_method = 'BLEND'
            bsdf.inputs["Alpha"].default_value = alpha
        if emit is not None:
            bsdf.inputs["Emission"].default_value = (emit[0], emit[1], emit[2], 1.0)
            bsdf.inputs["Emission Strength"].default_value = 1.0
    return bpy.data.materials[name]


def _assign(obj, mat):
    if mat is None:
        return
    if isinstance(mat, str):
        mat = bpy.data.materials[mat]
    obj.data.materials.clear()
    obj.data.materials.append(mat)


# ---------------------------------------------------------------- objects

def _link(obj):
    bpy.context.scene.collection.objects.link(obj)
    return obj


def from_bmesh(name, bm, mat=None):
    me = bpy.data.meshes.new(name)
    bm.to_mesh(me)
    bm.free()
    obj = _link(bpy.data.objects.new(name, me))
    _assign(obj, mat)
    return obj


def _place(obj, loc, rot, scale=None):
    obj.location = loc
    obj.rotation_euler = [math.radians(a) for a in rot]
    if scale is not None:
        obj.scale = scale
    return obj


def box(name, size, loc=(0, 0, 0), rot=(0, 0, 0), mat=None, bevel=0.0, segs=1):
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.scale(bm, vec=Vector(size), verts=bm.verts)
    obj = from_bmesh(name, bm, mat)
    if bevel > 0:
        obj = add_bevel(obj, bevel, segs)
    return _place(obj, loc, rot)


def cyl(name, r, h, loc=(0, 0, 0), rot=(0, 0, 0), mat=None, verts=16, r2=None, bevel=0.0, caps=True):
    """Cylinder (or cone frustum with r2) standing on its base at loc, along local Z."""
    bm = bmesh.new()
    bmesh.ops.create_cone(bm, cap_ends=caps, cap_tris=False, segments=verts, radius1=r,
                          radius2=r if r2 is None else r2, depth=h)
    bmesh.ops.translate(bm, vec=Vector((0, 0, h / 2)), verts=bm.verts)
    obj = from_bmesh(name, bm, mat)
    if bevel > 0:
        obj = add_bevel(obj, bevel, 1)
    return _place(obj, loc, rot)


def sphere(name, r, loc=(0, 0, 0), scale=(1, 1, 1), rot=(0, 0, 0), mat=None, segs=12, rings=8):
    """UV sphere built vertex by vertex (bmesh's own sphere orders its faces differently from run
    to run, which would change the atlas layout)."""
    verts = [(0, 0, -r)]
    for j in range(1, rings):
        phi = math.pi * j / rings
        for i in range(segs):
            a = 2 * math.pi * i / segs
            verts.append((r * math.sin(phi) * math.cos(a), r * math.sin(phi) * math.sin(a), -r * math.cos(phi)))
    verts.append((0, 0, r))
    top = len(verts) - 1
    ring = lambda j, i: 1 + (j - 1) * segs + (i % segs)  # noqa: E731
    faces = [(0, ring(1, i + 1), ring(1, i)) for i in range(segs)]
    for j in range(1, rings - 1):
        for i in range(segs):
            faces.append((ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i)))
    faces += [(ring(rings - 1, i), ring(rings - 1, i + 1), top) for i in range(segs)]
    verts = [(x * scale[0], y * scale[1], z * scale[2]) for x, y, z in verts]
    obj = mesh(name, verts, faces, mat)
    return _place(obj, loc, rot)


def torus(name, R, r, loc=(0, 0, 0), rot=(0, 0, 0), mat=None, major=24, minor=8, arc=360.0):
    """Torus in the local XY plane; arc < 360 leaves an open ring (a shackle, a handle)."""
    verts, faces = [], []
    closed = arc >= 360.0
    nmaj = major if closed else major + 1
    for i in range(nmaj):
        a = math.radians(arc) * i / major
        for j in range(minor):
            b = 2 * math.pi * j / minor
            rr = R + r * math.cos(b)
            verts.append((rr * math.cos(a), rr * math.sin(a), r * math.sin(b)))
    for i in range(major):
        i2 = (i + 1) % nmaj
        for j in range(minor):
            j2 = (j + 1) % minor
            faces.append((i * minor + j, i2 * minor + j, i2 * minor + j2, i * minor + j2))
    if not closed:
        faces.append(tuple(range(minor - 1, -1, -1)))
        faces.append(tuple(major * minor + j for j in range(minor)))
    return _place(mesh(name, verts, faces, mat), loc, rot)


def mesh(name, verts, faces, mat=None):
    me = bpy.data.meshes.new(name)
    me.from_pydata([tuple(v) for v in verts], [], [tuple(f) for f in faces])
    me.validate()
    obj = _link(bpy.data.objects.new(name, me))
    _assign(obj, mat)
    return obj


def lathe(name, profile, loc=(0, 0, 0), rot=(0, 0, 0), mat=None, segs=16, caps=True, radial=None):
    """Surface of revolution about local Z from a profile of (radius, z) pairs, bottom to top.

    radial(angle) -> factor shapes the cross-section (flutes, ruffles); caps close the ends."""
    verts, faces = [], []
    n = len(profile)
    for i in range(segs):
        a = 2 * math.pi * i / segs
        k = radial(a) if radial else 1.0
        for r, z in profile:
            verts.append((r * k * math.cos(a), r * k * math.sin(a), z))
    for i in range(segs):
        i2 = (i + 1) % segs
        for j in range(n - 1):
            faces.append((i * n + j, i2 * n + j, i2 * n + j + 1, i * n + j + 1))
    if caps:
        if profile[0][0] > 1e-6:
            faces.append(tuple(i * n for i in reversed(range(segs))))
        if profile[-1][0] > 1e-6:
            faces.append(tuple(i * n + n - 1 for i in range(segs)))
    obj = mesh(name, verts, faces, mat)
    bpy.context.view_layer.update()
    weld(obj, 1e-5)
    return _place(obj, loc, rot)


def extrude(name, outline, depth, loc=(0, 0, 0), rot=(0, 0, 0), mat=None, bevel=0.0):
    """A flat outline of (x, z) points extruded along Y by depth, centred on Y=0 (keys, frames)."""
    n = len(outline)
    verts = [(x, -depth / 2, z) for x, z in outline] + [(x, depth / 2, z) for x, z in outline]
    faces = [tuple(range(n)), tuple(range(2 * n - 1, n - 1, -1))]
    for i in range(n):
        j = (i + 1) % n
        faces.append((i, j, n + j, n + i))
    obj = mesh(name, verts, faces, mat)
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bm.to_mesh(obj.data)
    bm.free()
    if bevel > 0:
        obj = add_bevel(obj, bevel, 1)
    return _place(obj, loc, rot)


def tube(name, points, radius, mat=None, verts=8, res=4, cyclic=False, taper=None):
    """A round tube along a smooth curve through points (rope, wire, banister, shackle)."""
    cu = bpy.data.curves.new(name, 'CURVE')
    cu.dimensions = '3D'
    cu.resolution_u = res
    cu.bevel_depth = radius
    cu.bevel_resolution = max(1, verts // 4 - 1)
    cu.use_fill_caps = True
    sp = cu.splines.new('NURBS' if not cyclic else 'NURBS')
    sp.points.add(len(points) - 1)
    for p, q in zip(sp.points, points):
        p.co = (q[0], q[1], q[2], 1.0)
    sp.use_endpoint_u = not cyclic
    sp.use_cyclic_u = cyclic
    sp.order_u = min(4, len(points))
    tmp = _link(bpy.data.objects.new(name + "_curve", cu))
    obj = apply(tmp, name)
    _assign(obj, mat)
    return obj


# ---------------------------------------------------------------- modifiers

def add_bevel(obj, width, segs=1, angle=40):
    m = obj.modifiers.new("bevel", 'BEVEL')
    m.width = width
    m.segments = segs
    m.limit_method = 'ANGLE'
    m.angle_limit = math.radians(angle)
    return apply(obj)


def subsurf(obj, levels=1):
    m = obj.modifiers.new("subsurf", 'SUBSURF')
    m.levels = levels
    m.render_levels = levels
    return apply(obj)


def boolean(obj, cutter, op='DIFFERENCE'):
    m = obj.modifiers.new("bool", 'BOOLEAN')
    m.object = cutter
    m.operation = op
    m.solver = 'EXACT'
    out = apply(obj)
    bpy.data.objects.remove(cutter)
    return out


def solidify(obj, thickness):
    m = obj.modifiers.new("solid", 'SOLIDIFY')
    m.thickness = thickness
    return apply(obj)


def apply(obj, name=None):
    """Bake the object's modifiers (or curve geometry) into a plain mesh object, same transform."""
    bpy.context.view_layer.update()
    dg = bpy.context.evaluated_depsgraph_get()
    me = bpy.data.meshes.new_from_object(obj.evaluated_get(dg))
    new = _link(bpy.data.objects.new(name or obj.name, me))
    new.matrix_world = obj.matrix_world.copy()
    mats = list(obj.data.materials) if hasattr(obj.data, "materials") else []
    nm = obj.name
    bpy.data.objects.remove(obj)
    new.name = name or nm
    if mats and not me.materials:
        for m in mats:
            me.materials.append(m)
    return new


def weld(obj, dist=1e-4):
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=dist)
    bm.to_mesh(obj.data)
    bm.free()


def displace(obj, fn):
    """Move each vertex: fn(co: Vector) -> Vector (in the object's local space)."""
    for v in obj.data.vertices:
        v.co = fn(v.co.copy())
    obj.data.update()
    return obj


def set_origin(obj, point):
    """Move the object's origin to point (world), keeping the geometry where it is: the pivot of
    a part the game turns (a door leaf on its hinge, a padlock's shackle)."""
    freeze(obj)
    obj.data.transform(Matrix.Translation(-Vector(point)))
    obj.location = point
    return obj


def freeze(obj):
    """Apply location/rotation/scale into the vertices, leaving an identity transform."""
    bpy.context.view_layer.update()
    obj.data.transform(obj.matrix_world)
    obj.matrix_world = Matrix()
    return obj


def join(objs, name):
    """Merge objects (keeping their materials) into one mesh with an identity transform."""
    objs = [freeze(o) for o in objs]
    bm = bmesh.new()
    mats = []
    for o in objs:
        me = o.data
        remap = []
        for m in me.materials:
            if m not in mats:
                mats.append(m)
            remap.append(mats.index(m))
        tmp = bmesh.new()
        tmp.from_mesh(me)
        for f in tmp.faces:
            f.material_index = remap[min(f.material_index, len(remap) - 1)] if remap else 0
        me2 = bpy.data.meshes.new("tmp")
        tmp.to_mesh(me2)
        tmp.free()
        bm.from_mesh(me2)
        bpy.data.meshes.remove(me2)
    for o in objs:
        bpy.data.objects.remove(o)
    obj = from_bmesh(name, bm)
    for m in mats:
        obj.data.materials.append(m)
    return obj


def mirror_x(obj):
    """A copy mirrored across X=0 (left from right), with normals kept outward."""
    freeze(obj)
    new = _link(bpy.data.objects.new(obj.name + "_m", obj.data.copy()))
    new.data.transform(Matrix.Scale(-1, 4, (1, 0, 0)))
    new.data.flip_normals()
    return new


def shade_smooth(obj, angle=50):
    for p in obj.data.polygons:
        p.use_smooth = True
    obj.data.use_auto_smooth = True
    obj.data.auto_smooth_angle = math.radians(angle)
    return obj


# ---------------------------------------------------------------- root, collision, extras

def root(name, kind, **extras):
    """The model's single top-level node carrying its gh_* extras."""
    r = _link(bpy.data.objects.new(name, None))
    r.empty_display_type = 'PLAIN_AXES'
    r["gh_kind"] = kind
    for k, v in extras.items():
        r["gh_" + k] = v
    return r


def parent(child, par):
    child.parent = par
    child.matrix_parent_inverse = Matrix()
    return child


def col_box(par, name, center, half, rot=(0, 0, 0)):
    """A collision box: an empty named COL_<name>; its scale is the box's half extents."""
    e = _link(bpy.data.objects.new("COL_" + name, None))
    e.empty_display_type = 'CUBE'
    e.empty_display_size = 1.0
    e.location = center
    e.rotation_euler = [math.radians(a) for a in rot]
    e.scale = half
    return parent(e, par)


def bounds(objs):
    bpy.context.view_layer.update()
    pts = [o.matrix_world @ Vector(c) for o in objs if o.type == 'MESH' for c in o.bound_box]
    lo = Vector((min(p.x for p in pts), min(p.y for p in pts), min(p.z for p in pts)))
    hi = Vector((max(p.x for p in pts), max(p.y for p in pts), max(p.z for p in pts)))
    return lo, hi


def col_fit(par, objs, name="body", pad=0.0):
    """One collision box around the given meshes."""
    lo, hi = bounds(objs)
    c = (lo + hi) / 2
    h = (hi - lo) / 2 + Vector((pad, pad, pad))
    return col_box(par, name, c, h)


def finish_extras(r, objs=None):
    """Footprint and height from the meshes (Blender X and Y are glTF X and Z)."""
    objs = objs or [o for o in bpy.data.objects if o.type == 'MESH']
    lo, hi = bounds(objs)
    if "gh_footprint" not in r:
        r["gh_footprint"] = [round(hi.x - lo.x, 3), round(hi.y - lo.y, 3)]
    if "gh_height" not in r:
        r["gh_height"] = round(hi.z - max(lo.z, 0.0), 3)


# ---------------------------------------------------------------- atlas bake

class Surface:
    """Texels of one material: world position P, face normal N, atlas coordinate UV, and Q,
    the texel's place on its part's front face (0..1 across local X and Z) for pictures."""
    def __init__(self, P, N, UV, Q):
        self.P, self.N, self.UV, self.Q = P, N, UV, Q


def unwrap(objs, size=512, margin_px=3.0):
    """Deterministic atlas layout: faces are grouped into islands of connected faces that look
    the same way (one of six axis directions), each island is projected flat along that axis
    at its true size, and the islands are packed on shelves into the unit square."""
    islands = []   # (obj, [poly indices], axis a, axis b, umin, vmin, w, h)
    for o in objs:
        me = o.data
        mw = np.array(o.matrix_world)
        co = np.zeros(len(me.vertices) * 3)
        me.vertices.foreach_get("co", co)
        co = co.reshape(-1, 3) @ mw[:3, :3].T + mw[:3, 3]
        npoly = len(me.polygons)
        # face normals by Newell's method from world positions (the mesh's own cached normals
        # are not always fresh here, and a stale one would change the layout from run to run)
        nrm = np.zeros((npoly, 3))
        for poly in me.polygons:
            pts = co[list(poly.vertices)]
            nxt = np.roll(pts, -1, 0)
            nrm[poly.index] = [((pts[:, 1] - nxt[:, 1]) * (pts[:, 2] + nxt[:, 2])).sum(),
                               ((pts[:, 2] - nxt[:, 2]) * (pts[:, 0] + nxt[:, 0])).sum(),
                               ((pts[:, 0] - nxt[:, 0]) * (pts[:, 1] + nxt[:, 1])).sum()]
        nrm += 1e-12
        cls = np.argmax(np.abs(nrm), axis=1) * 2 + (np.take_along_axis(nrm, np.argmax(np.abs(nrm), 1)[:, None], 1)[:, 0] < 0)
        parent_ = list(range(npoly))

        def find(i):
            while parent_[i] != i:
                parent_[i] = parent_[parent_[i]]
                i = parent_[i]
            return i
        edge_faces = {}
        for poly in me.polygons:
            for ek in poly.edge_keys:
                edge_faces.setdefault(ek, []).append(poly.index)
        for ek in sorted(edge_faces):
            fs = edge_faces[ek]
            for a, b in zip(fs, fs[1:]):
                if cls[a] == cls[b] and float(nrm[a] @ nrm[b]) > 0.5 * np.linalg.norm(nrm[a]) * np.linalg.norm(nrm[b]):
                    ra, rb = find(a), find(b)
                    if ra != rb:
                        parent_[max(ra, rb)] = min(ra, rb)
        groups = {}
        for i in range(npoly):
            groups.setdefault(find(i), []).append(i)
        for key in sorted(groups):
            polys = groups[key]
            ax = int(cls[polys[0]]) // 2
            a, b = [k for k in range(3) if k != ax]
            vids = [v for pi in polys for v in me.polygons[pi].vertices]
            pts = co[vids]
            umin, vmin = pts[:, a].min(), pts[:, b].min()
            w, h = max(pts[:, a].max() - umin, 1e-4), max(pts[:, b].max() - vmin, 1e-4)
            islands.append((o, co, polys, a, b, umin, vmin, w, h))
    order = sorted(range(len(islands)), key=lambda i: (-islands[i][8], -islands[i][7], i))
    area = sum((isl[7]) * (isl[8]) for isl in islands)
    side = math.sqrt(area) * 1.1
    while True:
        m = margin_px / size * side
        x = y = shelf = 0.0
        place = {}
        ok = True
        for i in order:
            w, h = islands[i][7] + m, islands[i][8] + m
            if w > side or h > side:
                ok = False
                break
            if x + w > side:
                x, y, shelf = 0.0, y + shelf, 0.0
            if y + h > side:
                ok = False
                break
            place[i] = (x + m / 2, y + m / 2)
            x += w
            shelf = max(shelf, h)
        if ok:
            break
        side *= 1.04
    for o in objs:
        if not o.data.uv_layers:
            o.data.uv_layers.new(name="UVMap")
    for i, (o, co, polys, a, b, umin, vmin, w, h) in enumerate(islands):
        uvl = o.data.uv_layers.active.data
        px, py = place[i]
        for pi in polys:
            poly = o.data.polygons[pi]
            for li in poly.loop_indices:
                c = co[o.data.loops[li].vertex_index]
                uvl[li].uv = ((c[a] - umin + px) / side, (c[b] - vmin + py) / side)


def _texels(obj, size):
    me = obj.data
    me.calc_loop_triangles()
    nt = len(me.loop_triangles)
    tv = np.zeros(nt * 3, dtype=np.int64)
    tl = np.zeros(nt * 3, dtype=np.int64)
    tm = np.zeros(nt, dtype=np.int64)
    me.loop_triangles.foreach_get("vertices", tv)
    me.loop_triangles.foreach_get("loops", tl)
    me.loop_triangles.foreach_get("material_index", tm)
    co = np.zeros(len(me.vertices) * 3)
    me.vertices.foreach_get("co", co)
    co = co.reshape(-1, 3)
    uv = np.zeros(len(me.loops) * 2)
    me.uv_layers.active.data.foreach_get("uv", uv)
    uv = uv.reshape(-1, 2)
    mw = np.array(obj.matrix_world)
    wco = co @ mw[:3, :3].T + mw[:3, 3]
    lo, hi = co.min(0), co.max(0)
    span = np.maximum(hi - lo, 1e-6)
    q = np.stack([(co[:, 0] - lo[0]) / span[0], (co[:, 2] - lo[2]) / span[2]], 1)
    tv, tl = tv.reshape(-1, 3), tl.reshape(-1, 3)
    out = {}
    for t in range(nt):
        a, b, c = (uv[tl[t, k]] * size for k in range(3))
        x0, x1 = int(max(0, math.floor(min(a[0], b[0], c[0]) - 1))), int(min(size - 1, math.ceil(max(a[0], b[0], c[0]) + 1)))
        y0, y1 = int(max(0, math.floor(min(a[1], b[1], c[1]) - 1))), int(min(size - 1, math.ceil(max(a[1], b[1], c[1]) + 1)))
        xs, ys = np.meshgrid(np.arange(x0, x1 + 1) + 0.5, np.arange(y0, y1 + 1) + 0.5)
        xs, ys = xs.ravel(), ys.ravel()
        d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1])
        if abs(d) < 1e-12:
            continue
        w0 = ((b[1] - c[1]) * (xs - c[0]) + (c[0] - b[0]) * (ys - c[1])) / d
        w1 = ((c[1] - a[1]) * (xs - c[0]) + (a[0] - c[0]) * (ys - c[1])) / d
        w2 = 1 - w0 - w1
        # a little outside the triangle too, so texels cut by an edge still get its colour
        eps = 0.75 / max(1e-6, math.sqrt(abs(d)))
        inside = (w0 >= -eps) & (w1 >= -eps) & (w2 >= -eps)
        if not inside.any():
            continue
        w = np.stack([w0[inside], w1[inside], w2[inside]], 1)
        w = np.clip(w, 0, None)
        w /= w.sum(1, keepdims=True)
        P = w @ wco[tv[t]]
        Q = w @ q[tv[t]]
        e1, e2 = wco[tv[t, 1]] - wco[tv[t, 0]], wco[tv[t, 2]] - wco[tv[t, 0]]
        n = np.cross(e1, e2)
        n = n / max(1e-12, np.linalg.norm(n))
        pix = (ys[inside].astype(np.int64)) * size + xs[inside].astype(np.int64)
        # exact-inside texels win over the fringe of a neighbouring triangle
        prio = ((w0[inside] >= 0) & (w1[inside] >= 0) & (w2[inside] >= 0)).astype(np.int8)
        out.setdefault(int(tm[t]), []).append((pix, P, np.repeat(n[None], len(pix), 0), Q, prio))
    return out


def bake(objs, size, name, do_unwrap=True):
    """Unwrap the meshes into one shared atlas, evaluate every material's shader per texel, and
    hook the image up as the base colour of the materials these meshes use. Returns the image.
    do_unwrap=False keeps UVs the script laid out itself (a face that needs its own detail)."""
    if do_unwrap:
        unwrap(objs, size)
    used = []
    for o in objs:
        for m in o.data.materials:
            if m.name in MATS and m.name not in used:
                used.append(m.name)
    img = np.zeros((size * size, 4))
    filled = np.zeros(size * size, dtype=np.int8) - 1
    for o in objs:
        slots = [m.name for m in o.data.materials]
        for mi, parts in sorted(_texels(o, size).items()):
            mname = slots[mi] if mi < len(slots) else None
            if mname not in MATS:
                continue
            pix = np.concatenate([p[0] for p in parts])
            s = Surface(np.concatenate([p[1] for p in parts]), np.concatenate([p[2] for p in parts]),
                        None, np.concatenate([p[3] for p in parts]))
            prio = np.concatenate([p[4] for p in parts])
            col = MATS[mname]["shader"](s)
            if col.shape[1] == 3:
                col = np.concatenate([col, np.ones((len(col), 1))], 1)
            ok = prio >= filled[pix]
            img[pix[ok]] = col[ok]
            filled[pix[ok]] = np.maximum(filled[pix[ok]], prio[ok])
    img = _dilate(img.reshape(size, size, 4), (filled >= 0).reshape(size, size), 8)
    mask = any(MATS[m]["mask"] for m in used)
    chans = 4 if mask else 3
    px = np.clip(np.round(img[::-1, :, :chans] * 255), 0, 255).astype(np.uint8)
    # a gentle quantisation (smaller files, no visible banding under noise) that keeps 0 and 255
    px = np.minimum((px.astype(np.int16) // 3) * 3 + (px > 0), 255).astype(np.uint8)
    os.makedirs(TMP, exist_ok=True)
    path = os.path.join(TMP, name + ".png")
    with open(path, "wb") as f:
        f.write(png.encode(px))
    image = bpy.data.images.load(path)
    image.name = name
    image.pack()
    for mname in used:
        m = MATS[mname]
        mat = bpy.data.materials[mname]
        nodes = mat.node_tree.nodes
        tex = nodes.new("ShaderNodeTexImage")
        tex.image = image
        bsdf = nodes["Principled BSDF"]
        mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
        if m["mask"]:
            mat.node_tree.links.new(tex.outputs["Alpha"], bsdf.inputs["Alpha"])
    return image


def _dilate(img, have, steps):
    for _ in range(steps):
        acc = np.zeros_like(img)
        cnt = np.zeros(have.shape)
        for dy, dx in ((0, 1), (0, -1), (1, 0), (-1, 0)):
            sh = np.roll(np.roll(have, dy, 0), dx, 1)
            acc += np.roll(np.roll(img, dy, 0), dx, 1) * sh[..., None]
            cnt += sh
        grow = (~have) & (cnt > 0)
        img[grow] = acc[grow] / cnt[grow][:, None]
        have = have | grow
    img[~have] = img[have].mean(0) if have.any() else 0
    return img


# ---------------------------------------------------------------- export

def export(path, animations=False):
    """Write the scene as a binary glTF with extras and the embedded atlas."""
    bpy.context.view_layer.update()
    tops = [o for o in bpy.data.objects if o.parent is None]
    assert len(tops) == 1, "one root node expected, found %s" % [o.name for o in tops]
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    bpy.ops.export_scene.gltf(
        filepath=path, export_format='GLB', export_extras=True, export_yup=True,
        export_apply=False, export_animations=animations, export_skins=animations,
        export_nla_strips=animations, export_def_bones=animations, export_force_sampling=True,
        export_optimize_animation_size=False,
        export_cameras=False, export_lights=False, export_colors=False, export_tangents=False,
        export_image_format='AUTO', export_materials='EXPORT', use_selection=False)


def args():
    import sys
    return sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
