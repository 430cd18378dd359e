"""The clown: a tall, thin figure in a tattered harlequin costume, painted face with a wide grin,
skinned to a small skeleton, with its seven clips (all in place; the game moves the body).
Beside the full body the file carries a coarse one of a few hundred triangles for far views and
the minimap (node extras gh_coarse): the same finished parts decimated, on the same skin and
atlas, so one palette poses either and they read as the same clown.

    blender -b --factory-startup --python tools/art/clown.py -- OUT.glb
"""
import math
import os
import sys

import bpy
import numpy as np
from mathutils import Matrix, Quaternion, Vector

sys.dont_write_bytecode = True  # keep tools/art free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib import art, noise, shaders as sh  # noqa: E402

FPS = 30
WALK_SPEED, RUN_SPEED = 2.0, 5.0

# name, head, tail, parent (Blender axes: +Z up, front -Y, the clown's left is +X)
BONES = [
    ("root", (0, 0, 0), (0, 0, 0.25), None),
    ("hips", (0, 0, 1.02), (0, 0, 1.14), "root"),
    ("spine", (0, 0, 1.14), (0, 0, 1.34), "hips"),
    ("chest", (0, 0, 1.34), (0, 0, 1.56), "spine"),
    ("neck", (0, 0, 1.56), (0, 0, 1.69), "chest"),
    ("head", (0, 0, 1.69), (0, 0, 1.98), "neck"),
]
for side, sx in (("L", 1), ("R", -1)):
    BONES += [
        ("shoulder_" + side, (0.04 * sx, 0, 1.54), (0.19 * sx, 0, 1.55), "chest"),
        ("upper_arm_" + side, (0.19 * sx, 0, 1.55), (0.23 * sx, 0.0, 1.16), "shoulder_" + side),
        ("forearm_" + side, (0.23 * sx, 0.0, 1.16), (0.25 * sx, -0.03, 0.80), "upper_arm_" + side),
        ("hand_" + side, (0.25 * sx, -0.03, 0.80), (0.255 * sx, -0.035, 0.71), "forearm_" + side),
        ("fingers_" + side, (0.255 * sx, -0.035, 0.71), (0.26 * sx, -0.04, 0.585), "hand_" + side),
        ("thigh_" + side, (0.1 * sx, 0, 1.02), (0.1 * sx, 0, 0.55), "hips"),
        ("shin_" + side, (0.1 * sx, 0, 0.55), (0.1 * sx, 0, 0.09), "thigh_" + side),
        ("foot_" + side, (0.1 * sx, 0, 0.09), (0.1 * sx, -0.22, 0.04), "shin_" + side),
    ]
BONE_NAMES = [b[0] for b in BONES]
BONE_SEG = {b[0]: (np.array(b[1], float), np.array(b[2], float)) for b in BONES}
L_THIGH, L_SHIN, ANKLE_Z, HIP_Z = 0.47, 0.46, 0.09, 1.02


# ---------------------------------------------------------------- materials

def harlequin(a=(0.42, 0.07, 0.08), b=(0.66, 0.6, 0.45), size=(0.07, 0.1)):
    def f(s):
        p = s.P
        ang = np.arctan2(p[:, 0], -p[:, 1])
        u = ang * 0.17 / size[0]
        v = p[:, 2] / size[1]
        checker = (np.floor(u + v) + np.floor(u - v)) % 2 == 0
        col = np.where(checker[:, None], np.array(a)[None], np.array(b)[None])
        cloth = sh.fabric((1, 1, 1), weave=300, var=0.18, seed=41)(s)
        col = col * cloth
        holes = sh.smooth(0.72, 0.76, noise.fbm(p, 11.0, 4, 43))
        return sh.mix(col, np.broadcast_to(np.array([0.05, 0.035, 0.03]), col.shape), holes)
    return f


def polka(base=(0.64, 0.58, 0.44), dot=(0.45, 0.08, 0.1)):
    def f(s):
        cloth = sh.fabric(base, weave=300, var=0.2, seed=47)(s)
        d = noise.cells(s.P, 18.0, 49) < 0.22
        cloth[d] = cloth[d] * 0 + np.array(dot) * (0.8 + 0.2 * noise.fbm(s.P[d], 30.0, 2, 50))[:, None]
        holes = sh.smooth(0.74, 0.78, noise.fbm(s.P, 12.0, 4, 51))
        return sh.mix(cloth, np.broadcast_to(np.array([0.05, 0.035, 0.03]), cloth.shape), holes)
    return f


def face_paint(s):
    """Greasepaint on the head: white base gone grey and cracked, black diamond eyes with tiny
    pale pupils and running paint, a red grin sweeping up to the cheeks with a row of teeth."""
    p = s.P
    x, y, z = p[:, 0], p[:, 1], p[:, 2]
    front = y < 0.02
    base = np.array([0.86, 0.84, 0.78])
    grime = noise.fbm(p, 9.0, 5, 61)
    col = base[None] * (0.82 + 0.22 * grime[:, None])
    # fine crazing of dried paint: thin dark lines where two cells meet, faint
    c1 = noise.cells(p, 40.0, 62)
    c2 = noise.cells(p + 0.013, 40.0, 62)
    craze = np.abs(c1 - c2) < 0.015
    col[craze] *= 0.85
    yellow = sh.smooth(0.55, 0.8, noise.fbm(p, 4.0, 3, 63))
    col = sh.mix(col, col * np.array([0.85, 0.78, 0.6]), yellow)

    def paint(mask, rgb):
        col[mask & front] = np.array(rgb) * (0.85 + 0.2 * noise.value3(p[mask & front], 70.0, 64))[:, None]

    # cheeks: faint red blush
    for sx in (1, -1):
        blush = ((x - 0.07 * sx) ** 2 + (z - 1.79) ** 2) < 0.028 ** 2
        col[blush & front] = col[blush & front] * np.array([1.0, 0.65, 0.62])
    # eyebrows: thin high arches
    for sx in (1, -1):
        dx = (x - 0.045 * sx)
        arch = 1.925 - 220.0 * dx ** 2
        brow = (np.abs(z - arch) < 0.0035) & (np.abs(dx) < 0.032)
        paint(brow, (0.04, 0.03, 0.03))
    # eyes: tall black diamonds with runs below
    for sx in (1, -1):
        dx, dz = np.abs(x - 0.043 * sx), z - 1.862
        diamond = (dx / 0.027 + np.abs(dz) / 0.052) < 1.0
        paint(diamond, (0.03, 0.02, 0.02))
        for k, (ox, length) in enumerate(((0.004, 0.05), (-0.006, 0.032))):
            run = (np.abs(x - (0.043 * sx + ox * sx)) < 0.0022) & (z < 1.815) & (z > 1.815 - length)
            paint(run, (0.05, 0.03, 0.03))
        pupil = ((x - 0.041 * sx) ** 2 + (z - 1.858) ** 2) < 0.0042 ** 2
        col[pupil & front] = np.array([0.93, 0.88, 0.62])
    # grin: red lips from cheek to cheek, dark mouth, teeth
    ax = np.abs(x)
    within = ax < 0.098
    top = 1.788 + 0.058 * (ax / 0.098) ** 2.2
    bot = 1.738 + 0.072 * (ax / 0.098) ** 2.6
    lips = within & (z < top) & (z > bot)
    paint(lips, (0.55, 0.04, 0.05))
    itop = 1.779 + 0.05 * (ax / 0.09) ** 2.2
    ibot = 1.752 + 0.062 * (ax / 0.09) ** 2.6
    mouth = (ax < 0.088) & (z < itop) & (z > ibot)
    paint(mouth, (0.06, 0.01, 0.01))
    tooth = mouth & ((np.abs(((x + 0.5) / 0.0105) % 1.0 - 0.5)) < 0.36) & (z > ibot + 0.004) & (z < itop - 0.004)
    col[tooth & front] = np.array([0.82, 0.78, 0.6]) * (0.8 + 0.25 * noise.value3(p[tooth & front], 200.0, 65))[:, None]
    # a seam of dark red at the lip line
    lipline = within & (np.abs(z - top) < 0.0025)
    paint(lipline, (0.25, 0.01, 0.02))
    return np.clip(col, 0, 1)


def materials():
    M = {}
    M["costume"] = art.material("clown_costume", sh.wear(harlequin(), 0.5, floor_dirt=0.15), roughness=0.9)
    M["trousers"] = art.material("clown_trousers", sh.wear(polka((0.5, 0.45, 0.34)), 0.5, floor_dirt=0.4), roughness=0.9)
    M["glove"] = art.material("clown_glove", sh.wear(sh.fabric((0.82, 0.8, 0.74), 400, 0.15), 0.6, floor_dirt=0.0,
                                                     grime=(0.3, 0.22, 0.16)), roughness=0.8)
    M["ruff"] = art.material("clown_ruff", sh.wear(sh.fabric((0.8, 0.77, 0.7), 350, 0.2), 0.5, floor_dirt=0.0),
                             roughness=0.85)
    M["shoe"] = art.material("clown_shoe", sh.wear(sh.flat((0.5, 0.05, 0.06), 0.15), 0.45), roughness=0.45)
    M["hair"] = art.material("clown_hair", sh.fur((0.62, 0.2, 0.06)), roughness=0.95)
    M["nose"] = art.material("clown_nose", sh.flat((0.62, 0.03, 0.04), 0.1), roughness=0.25)
    M["black"] = art.material("clown_button", sh.flat((0.06, 0.05, 0.05), 0.1), roughness=0.5)
    M["hat"] = art.material("clown_hat", sh.wear(sh.fabric((0.25, 0.3, 0.5), 250, 0.15,
                                                           stripes=((0.66, 0.6, 0.4), 0.03, 2)), 0.5), roughness=0.9)
    M["skin"] = art.material("clown_skin", sh.wear(sh.flat((0.84, 0.82, 0.76), 0.1), 0.4, floor_dirt=0.0),
                             roughness=0.7)
    M["face"] = art.material("clown_face", face_paint, roughness=0.6)
    return M


# ---------------------------------------------------------------- geometry

def limb(name, pts, radii, mat, segs=12, jag=0.0, seed=0, flat=(1.0, 1.0), cap_start=True):
    """A tube through pts with the given radii; jag tatters the last ring (a ragged cuff)."""
    pts = [np.array(p, float) for p in pts]
    verts, faces = [], []
    n = len(pts)
    for i, (p, r) in enumerate(zip(pts, radii)):
        d = pts[min(i + 1, n - 1)] - pts[max(i - 1, 0)]
        d /= np.linalg.norm(d)
        ref = np.array([0.0, 1.0, 0.0]) if abs(d[1]) < 0.9 else np.array([1.0, 0, 0])
        a = np.cross(d, ref)
        a /= np.linalg.norm(a)
        b = np.cross(d, a)
        for j in range(segs):
            t = 2 * math.pi * j / segs
            off = a * math.cos(t) * r * flat[0] + b * math.sin(t) * r * flat[1]
            q = p + off
            if i == n - 1 and jag > 0:
                h = noise._hash(np.array([j]), np.array([seed]), np.array([0]), 5)[0]
                q = q + d * jag * (0.3 + h) * (1 if j % 2 else -0.3)
            verts.append(q)
    for i in range(n - 1):
        for j in range(segs):
            j2 = (j + 1) % segs
            faces.append((i * segs + j, i * segs + j2, (i + 1) * segs + j2, (i + 1) * segs + j))
    if cap_start:
        faces.append(tuple(reversed(range(segs))))
    faces.append(tuple((n - 1) * segs + j for j in range(segs)))
    obj = art.mesh(name, verts, faces, mat)
    fix_normals(obj)
    return art.shade_smooth(obj, 80)


def fix_normals(obj):
    import bmesh
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bm.to_mesh(obj.data)
    bm.free()


def chain(a, b, k):
    return [tuple(np.array(a) + (np.array(b) - np.array(a)) * t) for t in np.linspace(0, 1, k)]


def build_head(M):
    """Egg-shaped head with UVs laid out here so the face gets most of its own image."""
    prof = [(0.0, 1.655), (0.045, 1.66), (0.08, 1.685), (0.1, 1.725), (0.114, 1.775), (0.12, 1.83),
            (0.121, 1.87), (0.114, 1.915), (0.095, 1.952), (0.062, 1.978), (0.025, 1.99), (0.0, 1.992)]
    segs = 36
    verts, faces, uvs = [], [], []
    nz = len(prof)

    def umap(s):  # s = angle / pi in -1..1, front at 0
        a = abs(s)
        u = 0.8 * a / 0.45 if a < 0.45 else 0.8 + 0.2 * (a - 0.45) / 0.55
        return 0.5 + 0.5 * math.copysign(u, s)
    for i in range(segs + 1):
        s = -1.0 + 2.0 * i / segs
        t = s * math.pi
        for j, (r, z) in enumerate(prof):
            jaw = 1.0 - 0.12 * max(0.0, (1.76 - z) / 0.1) * max(0.0, math.cos(t))
            verts.append((r * math.sin(t) * jaw, -r * math.cos(t) * 1.06, z))
            uvs.append((umap(s), (z - 1.655) / 0.337))
    for i in range(segs):
        for j in range(nz - 1):
            faces.append((i * nz + j, (i + 1) * nz + j, (i + 1) * nz + j + 1, i * nz + j + 1))
    obj = art.mesh("head", verts, faces, M["face"])
    fix_normals(obj)
    uvl = obj.data.uv_layers.new(name="UVMap")
    for poly in obj.data.polygons:
        for li in poly.loop_indices:
            uvl.data[li].uv = uvs[obj.data.loops[li].vertex_index]
    return art.shade_smooth(obj, 80)


def build(M):
    """Every part with the bones it may follow; weights come from distance to those bones."""
    parts = []
    bone = lambda *names: list(names)  # noqa: E731

    # torso and tunic: closed at the bottom inside, ragged hem flaring over the hips
    def hem(a):
        return 1.0
    prof = [(0.09, 0.97), (0.25, 0.84), (0.23, 0.93), (0.18, 1.06), (0.165, 1.16), (0.19, 1.32),
            (0.21, 1.46), (0.2, 1.54), (0.12, 1.6), (0.05, 1.615)]
    segs = 32
    verts, faces = [], []
    n = len(prof)
    for i in range(segs):
        a = 2 * math.pi * i / segs
        for j, (r, z) in enumerate(prof):
            if j == 1:
                h = noise._hash(np.array([i]), np.array([3]), np.array([1]), 9)[0]
                z = z - (0.09 * h if i % 2 == 0 else -0.02)
                r = r * (1.0 + 0.06 * h)
            verts.append((r * math.sin(a), -r * math.cos(a) * 0.72, z))
    for i in range(segs):
        i2 = (i + 1) % segs
        for j in range(n - 1):
            faces.append((i * n + j, i2 * n + j, i2 * n + j + 1, i * n + j + 1))
    faces.append(tuple(i * n for i in range(segs)))
    faces.append(tuple(i * n + n - 1 for i in range(segs)))
    torso = art.mesh("torso", verts, faces, M["costume"])
    fix_normals(torso)
    art.shade_smooth(torso, 70)
    parts.append((torso, bone("hips", "spine", "chest", "neck", "thigh_L", "thigh_R", "upper_arm_L", "upper_arm_R")))

    # buttons: three black pompoms down the front
    for k, z in enumerate((1.44, 1.32, 1.2)):
        b = art.sphere("button%d" % k, 0.026, (0, -0.145 + (0.01 if k == 2 else 0), z), (1, 0.7, 1), mat=M["black"], segs=8, rings=5)
        art.shade_smooth(b)
        parts.append((b, bone("spine", "chest")))

    # ruff: a pleated collar, the outer edge folding up and down
    verts, faces = [], []
    segs = 56
    for i in range(segs):
        a = 2 * math.pi * i / segs
        up = 0.032 if i % 2 else -0.032
        ring = [(0.055, 1.628), (0.16, 1.61 + up * 0.5), (0.235, 1.6 + up), (0.16, 1.595 + up * 0.5), (0.06, 1.585)]
        for r, z in ring:
            verts.append((r * math.sin(a), -r * math.cos(a) * 0.9, z))
    m = 5
    for i in range(segs):
        i2 = (i + 1) % segs
        for j in range(m - 1):
            faces.append((i * m + j, i * m + j + 1, i2 * m + j + 1, i2 * m + j))
    ruff = art.mesh("ruff", verts, faces, M["ruff"])
    fix_normals(ruff)
    parts.append((ruff, bone("neck", "chest")))

    neck = limb("neck", chain((0, 0.005, 1.57), (0, 0.01, 1.71), 4), [0.05, 0.045, 0.042, 0.045], M["skin"], segs=10)
    parts.append((neck, bone("neck", "chest", "head")))

    head = build_head(M)
    parts.append((head, bone("head")))
    nose = art.sphere("nose", 0.03, (0, -0.127, 1.838), mat=M["nose"], segs=12, rings=8)
    art.shade_smooth(nose)
    parts.append((nose, bone("head")))
    # frizzy tufts over the ears: clumps of lumpy balls, thinning toward the back of the head
    for sx in (1, -1):
        for k, (dy, dz, rr) in enumerate(((0.0, 0.0, 0.05), (0.04, 0.03, 0.045), (0.05, -0.04, 0.042), (-0.03, -0.05, 0.04),
                                          (0.08, 0.0, 0.038), (-0.02, 0.05, 0.036))):
            tuft = art.sphere("hair", rr, (0.118 * sx + 0.012 * sx * (k % 2), 0.02 + dy, 1.865 + dz), (0.9, 1.0, 1.0),
                              mat=M["hair"], segs=10, rings=7)
            art.freeze(tuft)
            centre = Vector((0.118 * sx, 0.02 + dy, 1.865 + dz))
            art.displace(tuft, lambda c, centre=centre, k=k: centre + (c - centre) * (
                0.85 + 0.6 * noise.value3(np.array([c[:]]), 90.0, 70 + k + (10 if sx > 0 else 0))[0]))
            art.shade_smooth(tuft, 40)
            parts.append((tuft, bone("head")))
    # a small battered cone hat, tipped to one side, with a pompom
    hat = art.cyl("hat", 0.065, 0.17, (0, 0, 0), mat=M["hat"], verts=14, r2=0.008)
    art.displace(hat, lambda c: c + Vector((0, 0, 0.01 * math.sin(c.x * 80))))
    hat.location = (-0.035, 0.02, 1.955)
    hat.rotation_euler = (math.radians(-8), math.radians(-24), 0)
    art.freeze(hat)
    parts.append((hat, bone("head")))
    pom = art.sphere("pom", 0.03, (-0.107, 0.044, 2.11), mat=M["hair"], segs=8, rings=6)
    parts.append((pom, bone("head")))

    for side, sx in (("L", 1), ("R", -1)):
        sh_, el, wr = BONE_SEG["upper_arm_" + side][0], BONE_SEG["forearm_" + side][0], BONE_SEG["hand_" + side][0]
        sleeve = limb("sleeve", chain(sh_ + np.array([-0.03 * sx, 0, 0.02]), el, 5) + chain(el, wr, 5)[1:],
                      [0.065, 0.058, 0.05, 0.048, 0.05, 0.05, 0.052, 0.055, 0.064], M["costume"], segs=12, jag=0.035,
                      seed=1 if sx > 0 else 2)
        parts.append((sleeve, bone("shoulder_" + side, "upper_arm_" + side, "forearm_" + side, "chest")))
        # glove: palm and four long fingers and a thumb
        hb = BONE_SEG["hand_" + side]
        palm = limb("palm", chain(hb[0] + np.array([0, 0, 0.03]), hb[1], 4), [0.026, 0.038, 0.04, 0.034],
                    M["glove"], segs=10, flat=(0.55, 1.0) if True else (1, 1))
        parts.append((palm, bone("hand_" + side, "forearm_" + side)))
        fb = BONE_SEG["fingers_" + side]
        for k in range(4):
            oy = -0.024 + 0.016 * k
            base = hb[1] + np.array([0.0, oy, 0.005])
            curl = np.array([-0.012 * sx, -0.01, 0])
            tip = base + (fb[1] - fb[0]) * (1.0 - 0.12 * abs(k - 1.5)) + curl
            mid = (base + tip) / 2 + np.array([-0.006 * sx, -0.004, 0])
            f = limb("finger", [base, mid, tip], [0.0105, 0.009, 0.0065], M["glove"], segs=6)
            parts.append((f, bone("fingers_" + side, "hand_" + side)))
        tb = hb[0] + np.array([-0.012 * sx, -0.03, -0.04])
        th = limb("thumb", [tb, tb + np.array([-0.01 * sx, -0.025, -0.035]), tb + np.array([-0.015 * sx, -0.03, -0.07])],
                  [0.012, 0.01, 0.007], M["glove"], segs=6)
        parts.append((th, bone("hand_" + side)))

        hip, knee, ank = BONE_SEG["thigh_" + side][0], BONE_SEG["shin_" + side][0], BONE_SEG["shin_" + side][1]
        leg = limb("leg", chain(hip + np.array([0, 0, 0.04]), knee, 5) + chain(knee, ank + np.array([0, 0, 0.02]), 6)[1:],
                   [0.085, 0.078, 0.07, 0.065, 0.058, 0.056, 0.058, 0.062, 0.068, 0.075], M["trousers"], segs=12,
                   jag=0.03, seed=3 if sx > 0 else 4)
        parts.append((leg, bone("hips", "thigh_" + side, "shin_" + side)))
        shoe = art.sphere("shoe", 1.0, (0.1 * sx + 0.01 * sx, -0.1, 0.06), (0.085, 0.2, 0.062), mat=M["shoe"], segs=16, rings=10)
        art.freeze(shoe)
        art.displace(shoe, lambda c: Vector((c.x, c.y, max(c.z, 0.0) + (0.02 if c.y < -0.2 else 0) * 0)))
        art.displace(shoe, lambda c: Vector((c.x * (1.15 if c.y < -0.12 else 1.0), c.y, c.z * (1.25 if c.y < -0.15 else 1.0))))
        art.shade_smooth(shoe, 60)
        parts.append((shoe, bone("foot_" + side)))
        cuff = art.cyl("ankle", 0.05, 0.06, (0.1 * sx, 0.0, 0.07), mat=M["black"], verts=10)
        parts.append((cuff, bone("foot_" + side, "shin_" + side)))
    return parts


def seg_dist(p, a, b):
    ab = b - a
    t = np.clip(((p - a) @ ab) / max(1e-9, ab @ ab), 0, 1)
    return np.linalg.norm(p - (a + t[:, None] * ab), axis=1)


def skin_part(obj, bones):
    """Vertex groups for every bone (same order on every part), weights by inverse distance to
    the part's own bones, at most four per vertex."""
    for b in BONE_NAMES:
        obj.vertex_groups.new(name=b)
    co = np.array([v.co[:] for v in obj.data.vertices])
    d = np.stack([seg_dist(co, *BONE_SEG[b]) for b in bones], 1)
    w = 1.0 / (d + 0.01) ** 4
    order = np.argsort(-w, axis=1)[:, :4]
    for vi in range(len(co)):
        sel = order[vi]
        ws = w[vi, sel]
        ws = ws / ws.sum()
        for k, bi in enumerate(sel):
            if ws[k] > 0.01:
                obj.vertex_groups[bones[bi]].add([vi], float(ws[k]), 'REPLACE')


def armature():
    arm = bpy.data.armatures.new("rig")
    rig = bpy.data.objects.new("rig", arm)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode='EDIT')
    for name, h, t, par in BONES:
        eb = arm.edit_bones.new(name)
        eb.head, eb.tail = h, t
        eb.roll = 0.0
        if par:
            eb.parent = arm.edit_bones[par]
            eb.use_connect = False
    bpy.ops.object.mode_set(mode='OBJECT')
    return rig


# ---------------------------------------------------------------- animation

class Pose:
    """Rotations per bone in the clown's own axes (degrees about X side, Y back, Z up, applied in
    that order relative to the parent) and the hips' offset in metres."""
    def __init__(self):
        self.rot = {}
        self.hips = Vector((0, 0, 0))

    def r(self, bone, x=0.0, y=0.0, z=0.0):
        ox, oy, oz = self.rot.get(bone, (0, 0, 0))
        self.rot[bone] = (ox + x, oy + y, oz + z)


def leg_ik(pose, side, hip_world, ankle_world, toe_pitch=0.0, body_pitch=0.0):
    """Thigh and shin angles that put the ankle at the target (sagittal plane), foot kept level."""
    f = -(ankle_world[1] - hip_world[1])          # forward distance
    dz = hip_world[2] - ankle_world[2]
    d = min(math.hypot(f, dz), (L_THIGH + L_SHIN) * 0.9999)
    alpha = math.atan2(f, dz)
    beta = math.acos(max(-1, min(1, (L_THIGH ** 2 + d ** 2 - L_SHIN ** 2) / (2 * L_THIGH * d))))
    gamma = math.acos(max(-1, min(1, (L_SHIN ** 2 + d ** 2 - L_THIGH ** 2) / (2 * L_SHIN * d))))
    thigh = alpha + beta
    shin = (alpha - gamma) - thigh
    # a forward swing is a negative rotation about X for a limb that hangs down
    pose.r("thigh_" + side, x=-math.degrees(thigh) - body_pitch)
    pose.r("shin_" + side, x=-math.degrees(shin))
    pose.r("foot_" + side, x=math.degrees(thigh + shin) + toe_pitch)


def apply_pose(rig, pose):
    for pb in rig.pose.bones:
        R = pb.bone.matrix_local.to_3x3()
        x, y, z = pose.rot.get(pb.name, (0, 0, 0))
        q = (Quaternion((0, 0, 1), math.radians(z)) @ Quaternion((0, 1, 0), math.radians(y))
             @ Quaternion((1, 0, 0), math.radians(x)))
        local = (R.inverted() @ q.to_matrix() @ R).to_quaternion()
        pb.rotation_mode = 'QUATERNION'
        pb.rotation_quaternion = local
        pb.location = R.inverted() @ pose.hips if pb.name == "hips" else Vector((0, 0, 0))


def record(rig, name, frames, fn):
    """Key every frame of a clip from fn(t in 0..1) -> Pose and put it on its own NLA track."""
    act = bpy.data.actions.new(name)
    rig.animation_data_create()
    rig.animation_data.action = act
    for i in range(frames + 1):
        apply_pose(rig, fn(i / frames))
        for pb in rig.pose.bones:
            pb.keyframe_insert("rotation_quaternion", frame=i + 1, group=pb.name)
            pb.keyframe_insert("location", frame=i + 1, group=pb.name)
    track = rig.animation_data.nla_tracks.new()
    track.name = name
    strip = track.strips.new(name, 1, act)
    strip.name = name
    rig.animation_data.action = None
    return act


def smoothstep(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3 - 2 * x)


def gait(speed, period, duty, lift, lean, arm_swing, arm_fwd, bounce_extra=0.0, crouch=0.0):
    """A locomotion cycle whose planted foot moves back at exactly `speed` (in place)."""
    stance = speed * period * duty

    def foot(ph):
        # ph in 0..1; 0 = heel strike, stance until duty
        if ph < duty:
            return stance / 2 - speed * period * ph, 0.0
        u = (ph - duty) / (1 - duty)
        return -stance / 2 + stance * smoothstep(u), lift * math.sin(math.pi * u)

    def hip_height(t):
        best = HIP_Z - crouch
        for side, off in (("L", 0.0), ("R", 0.5)):
            f, up = foot((t + off) % 1.0)
            if up == 0.0:
                best = min(best, ANKLE_Z + math.sqrt(max(0.0, (0.985 * (L_THIGH + L_SHIN)) ** 2 - f * f)))
        return best

    samples = [hip_height(k / 60) for k in range(60)]

    def fn(t):
        p = Pose()
        # smooth the hip height over the cycle so the body does not jolt
        k = t * 60
        hz = sum(samples[int(k + d) % 60] for d in range(-4, 5)) / 9 + bounce_extra * math.cos(4 * math.pi * t)
        p.hips = Vector((0, 0, hz - HIP_Z))
        # the hips stay square (the leg solver works in their frame); the spine twists instead
        p.r("spine", x=lean * 0.5, z=6 * math.sin(2 * math.pi * t))
        p.r("chest", x=lean * 0.5, z=-10 * math.sin(2 * math.pi * t))
        p.r("neck", x=-lean * 0.6)
        p.r("head", x=-lean * 0.3 + 4, y=5 * math.sin(2 * math.pi * t))
        for side, off, sx in (("L", 0.0, 1), ("R", 0.5, -1)):
            f, up = foot((t + off) % 1.0)
            hip = Vector((0.1 * sx, 0, hz))
            ankle = Vector((0.1 * sx, -f, ANKLE_Z + up))
            ph = (t + off) % 1.0
            toe = 0.0 if ph < duty else -25 * math.sin(math.pi * (ph - duty) / (1 - duty))
            leg_ik(p, side, hip, ankle, toe)
            swing = math.sin(2 * math.pi * (t + off + 0.25))
            p.r("upper_arm_" + side, x=arm_fwd - arm_swing * swing, y=-8 * sx)
            p.r("forearm_" + side, x=-18 - 12 * max(0, swing) - arm_fwd * 0.3)
            p.r("fingers_" + side, x=-20)
        return p
    return fn


def clip_idle(t):
    p = Pose()
    b = math.sin(2 * math.pi * t)
    p.hips = Vector((0, 0, -0.025 + 0.005 * b))
    p.r("spine", x=4 + 1.5 * b)
    p.r("chest", x=5 + 2 * b)
    p.r("neck", x=6)
    p.r("head", x=-6, y=14 + 4 * math.sin(2 * math.pi * t + 1), z=4 * math.sin(2 * math.pi * t))
    for side, sx in (("L", 1), ("R", -1)):
        p.r("shoulder_" + side, x=2 * b)
        p.r("upper_arm_" + side, x=-4, y=-6 * sx + 1.5 * b * sx)
        p.r("forearm_" + side, x=-14 - 3 * b)
        p.r("fingers_" + side, x=-25 - 15 * max(0, math.sin(6 * math.pi * t + sx)))
        leg_ik(p, side, Vector((0.1 * sx, 0, HIP_Z - 0.025 + 0.005 * b)), Vector((0.11 * sx, 0.0, ANKLE_Z)))
    return p


def clip_look(t):
    p = clip_idle(t)
    # turn the head left, hold, sweep right, hold, come back; the chest follows a little
    keys = [(0.0, 0), (0.18, 70), (0.38, 70), (0.62, -70), (0.82, -70), (1.0, 0)]
    for (t0, a0), (t1, a1) in zip(keys, keys[1:]):
        if t0 <= t <= t1:
            yaw = a0 + (a1 - a0) * smoothstep((t - t0) / (t1 - t0))
    p.r("head", z=yaw * 0.6, y=-abs(yaw) * 0.15)
    p.r("neck", z=yaw * 0.25)
    p.r("chest", z=yaw * 0.15)
    return p


def clip_lunge(t):
    p = Pose()
    wind = smoothstep(t / 0.35) - smoothstep((t - 0.35) / 0.2)
    go = smoothstep((t - 0.35) / 0.2)
    back = smoothstep((t - 0.75) / 0.25)
    reach = go * (1 - back)
    p.hips = Vector((0, 0.04 * wind - 0.12 * reach, -0.05 - 0.03 * wind - 0.12 * reach))
    p.r("spine", x=-8 * wind + 22 * reach)
    p.r("chest", x=-6 * wind + 18 * reach)
    p.r("neck", x=-10 * reach)
    p.r("head", x=-18 * reach + 10 * wind, y=-10 * reach)
    for side, sx in (("L", 1), ("R", -1)):
        p.r("shoulder_" + side, z=10 * reach * sx)
        p.r("upper_arm_" + side, x=30 * wind - 95 * reach, y=-(20 * wind + 12 * reach) * sx)
        p.r("forearm_" + side, x=-30 * wind - 10 * reach)
        p.r("fingers_" + side, x=30 * reach - 40 * wind * 0 - 60 * back * (1 - back) * 4 * 0 - 10)
        hz = HIP_Z - 0.05 - 0.03 * wind - 0.12 * reach
        hy = 0.04 * wind - 0.12 * reach
        fy = -0.24 if side == "L" else 0.2
        leg_ik(p, side, Vector((0.1 * sx, hy, hz)), Vector((0.12 * sx, fy, ANKLE_Z)),
               body_pitch=0.0)
    return p


def clip_dizzy(t):
    p = Pose()
    a = 2 * math.pi * t
    p.hips = Vector((0.03 * math.sin(a), 0.03 * math.cos(a), -0.06))
    p.r("spine", y=9 * math.sin(a + 0.4), x=6 + 6 * math.cos(a + 0.4))
    p.r("chest", y=6 * math.sin(a + 0.8), x=4 * math.cos(a + 0.8))
    p.r("neck", y=10 * math.sin(a + 1.2), x=8 * math.cos(a + 1.2))
    p.r("head", y=22 * math.sin(a + 1.6), x=14 * math.cos(a + 1.6) + 8)
    for side, sx in (("L", 1), ("R", -1)):
        p.r("upper_arm_" + side, x=10 * math.sin(a + 2 + sx), y=-(10 + 8 * math.sin(a * 2)) * sx)
        p.r("forearm_" + side, x=-10 - 10 * math.sin(a + sx))
        p.r("fingers_" + side, x=-5)
        hip = Vector((0.1 * sx + 0.03 * math.sin(a), 0.03 * math.cos(a), HIP_Z - 0.06))
        leg_ik(p, side, hip, Vector((0.14 * sx, 0.0, ANKLE_Z)))
    return p


def clip_door(t):
    p = Pose()
    push = smoothstep(t / 0.3) * (1 - smoothstep((t - 0.7) / 0.3))
    shove = math.sin(math.pi * smoothstep((t - 0.3) / 0.4)) if 0.3 < t < 0.7 else 0.0
    p.hips = Vector((0, -0.04 * push - 0.05 * shove, -0.04 * push - 0.03))
    p.r("spine", x=10 * push + 8 * shove)
    p.r("chest", x=6 * push + 6 * shove)
    p.r("head", x=-10 * push)
    for side, sx in (("L", 1), ("R", -1)):
        p.r("upper_arm_" + side, x=-80 * push - 10 * shove, y=-4 * sx * push, z=8 * sx * push)
        p.r("forearm_" + side, x=-35 * push + 30 * shove)
        p.r("hand_" + side, x=40 * push)
        p.r("fingers_" + side, x=-5)
        hz = HIP_Z - 0.04 * push
        fy = -0.15 if side == "L" else 0.18
        leg_ik(p, side, Vector((0.1 * sx, -0.04 * push - 0.05 * shove, hz - 0.03)), Vector((0.11 * sx, fy, ANKLE_Z)))
    return p


# Share of its triangles each part keeps in the coarse body: what carries the outline (the ruff,
# the tunic's ragged hem, the head, the limbs) keeps more, small round lumps little, fingers none.
COARSE_SHARE = {"torso": 0.2, "ruff": 0.45, "head": 0.14, "sleeve": 0.15, "leg": 0.12, "hat": 0.5, "neck": 0.3,
                "palm": 0.35, "ankle": 0.3, "finger": 0.0, "thumb": 0.0}
COARSE_SHARE_REST = 0.08


def decimated(obj, share):
    """A copy of a finished, skinned part collapsed to `share` of its triangles, keeping its UVs
    (the same atlas colours it) and at most four joint weights a vertex."""
    copy = bpy.data.objects.new(obj.name + "_coarse", obj.data.copy())
    bpy.context.scene.collection.objects.link(copy)
    copy.matrix_world = obj.matrix_world.copy()
    for g in obj.vertex_groups:
        if copy.vertex_groups.get(g.name) is None:
            copy.vertex_groups.new(name=g.name)
    mod = copy.modifiers.new("coarse", 'DECIMATE')
    mod.decimate_type = 'COLLAPSE'
    mod.ratio = share
    mod.use_collapse_triangulate = True
    copy = art.apply(copy)
    groups = copy.vertex_groups
    for v in copy.data.vertices:
        ws = sorted(((g.weight, g.group) for g in v.groups if g.weight > 0.0), reverse=True)
        total = sum(w for w, _ in ws[:4]) or 1.0
        for w, gi in ws[4:]:
            groups[gi].remove([v.index])
        for w, gi in ws[:4]:
            groups[gi].add([v.index], w / total, 'REPLACE')
    return copy


def coarse_parts(parts):
    out = []
    for o, _ in parts:
        share = COARSE_SHARE.get(o.name.split(".")[0], COARSE_SHARE_REST)
        if share > 0.0:
            out.append(decimated(o, share))
    return out


def main():
    out = art.args()[0]
    art.reset()
    M = materials()
    parts = build(M)
    body_objs = [o for o, _ in parts if o.name != "head"]
    head = [o for o, _ in parts if o.name == "head"][0]
    art.bake(body_objs, 512, "clown_atlas")
    art.bake([head], 512, "clown_face", do_unwrap=False)
    for o, bones in parts:
        skin_part(o, bones)
    coarse = art.join(coarse_parts(parts), "clown_body_coarse")
    body = art.join([o for o, _ in parts], "clown_body")
    for b in BONE_NAMES:
        body.vertex_groups.new(name=b)
        coarse.vertex_groups.new(name=b)
    art.shade_smooth(body, 70)
    art.shade_smooth(coarse, 70)
    coarse["gh_coarse"] = True

    r = art.root("clown", "character", walk_speed=WALK_SPEED, run_speed=RUN_SPEED)
    rig = armature()
    art.parent(rig, r)
    for mesh in (body, coarse):
        art.parent(mesh, rig)
        mod = mesh.modifiers.new("rig", 'ARMATURE')
        mod.object = rig
    art.col_box(r, "body", (0, 0, 1.0), (0.22, 0.16, 1.0))

    record(rig, "idle", 60, clip_idle)
    record(rig, "look_around", 90, clip_look)
    record(rig, "walk", round(0.7 * FPS), gait(WALK_SPEED, 0.7, 0.58, 0.12, 8, 22, -4))
    record(rig, "run", round(0.5 * FPS), gait(RUN_SPEED, 0.5, 0.36, 0.24, 24, 10, -55, crouch=0.06))
    record(rig, "lunge", 27, clip_lunge)
    record(rig, "dizzy", 48, clip_dizzy)
    record(rig, "door_push", 36, clip_door)
    apply_pose(rig, Pose())
    art.finish_extras(r, [body])
    r["gh_footprint"] = [0.5, 0.5]
    r["gh_height"] = 2.0
    art.export(out, animations=True)


main()
