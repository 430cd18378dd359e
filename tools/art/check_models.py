#!/usr/bin/env python3
"""Checks every committed model against the model contract, reading only the glb's JSON chunk
and the PNG headers of its images: root extras, collision empties, named parts, skin and clips,
triangle and joint budgets, power-of-two textures. Prints one line per model; exit code 1 on a fault.

    python3 tools/art/check_models.py content/models/*.glb
"""
import json
import struct
import sys
import os

KINDS = {"character", "key", "padlock", "door", "window", "trap", "food", "prop", "loot", "objective",
         "bed", "furniture", "architecture"}
PARTS = {"padlock": ["shackle"], "door": ["leaf", "frame"], "window": ["pane", "pane_broken"],
         "trap": ["jaws_open", "jaws_closed"]}
NEEDS_COL = {"furniture", "bed", "door", "architecture"}
CLIPS = ["idle", "look_around", "walk", "run", "lunge", "dizzy", "door_push"]
ROOMS = {"bedroom", "kitchen", "bathroom", "living_room", "study", "nursery", "hall", "attic", "cellar",
         "circus"}
PLACEMENTS = {"wall", "corner", "center", "ceiling", "floor"}


def read_glb(path):
    data = open(path, "rb").read()
    magic, version, length = struct.unpack_from("<III", data, 0)
    if magic != 0x46546C67 or version != 2 or length != len(data):
        raise ValueError("not a glTF 2.0 binary")
    clen, ctype = struct.unpack_from("<II", data, 12)
    if ctype != 0x4E4F534A:
        raise ValueError("first chunk is not JSON")
    doc = json.loads(data[20:20 + clen])
    off = 20 + clen
    binchunk = b""
    if off < len(data):
        blen, btype = struct.unpack_from("<II", data, off)
        binchunk = data[off + 8: off + 8 + blen]
    return doc, binchunk


def triangles(doc, mesh):
    n = 0
    for p in mesh["primitives"]:
        if p.get("mode", 4) != 4:
            continue
        acc = doc["accessors"][p["indices"]] if "indices" in p else doc["accessors"][p["attributes"]["POSITION"]]
        n += acc["count"] // 3
    return n


def check(path):
    """Returns (faults, summary) for one file."""
    faults = []
    doc, binchunk = read_glb(path)
    nodes = doc.get("nodes", [])
    scene = doc["scenes"][doc.get("scene", 0)]
    if len(scene["nodes"]) != 1:
        return ["scene must have one root node, has %d" % len(scene["nodes"])], {}
    root = nodes[scene["nodes"][0]]
    ex = root.get("extras", {})
    kind = ex.get("gh_kind")
    if kind not in KINDS:
        faults.append("root extras gh_kind %r is not a known kind" % kind)
    fp = ex.get("gh_footprint")
    if not (isinstance(fp, list) and len(fp) == 2 and all(isinstance(v, (int, float)) and v > 0 for v in fp)):
        faults.append("gh_footprint must be two positive numbers, is %r" % fp)
    if not (isinstance(ex.get("gh_height"), (int, float)) and ex["gh_height"] > 0):
        faults.append("gh_height must be a positive number")
    if kind == "furniture":
        rooms = ex.get("gh_rooms")
        if not (isinstance(rooms, list) and rooms and set(rooms) <= ROOMS):
            faults.append("gh_rooms %r must list rooms from %s" % (rooms, sorted(ROOMS)))
        if ex.get("gh_placement") not in PLACEMENTS:
            faults.append("gh_placement %r unknown" % ex.get("gh_placement"))

    # names below the root
    names, cols = {}, []
    stack = list(root.get("children", []))
    while stack:
        i = stack.pop()
        n = nodes[i]
        names[n.get("name", "")] = n
        stack.extend(n.get("children", []))
    for i in root.get("children", []):
        n = nodes[i]
        if n.get("name", "").startswith("COL_"):
            if "mesh" in n:
                faults.append("%s has a mesh; collision boxes are empties" % n["name"])
            s = n.get("scale", [1, 1, 1])
            if min(s) <= 0:
                faults.append("%s has a non-positive half extent %r" % (n["name"], s))
            cols.append(n["name"])
    for n in names:
        if n.startswith("COL_") and n not in cols:
            faults.append("%s is not a direct child of the root" % n)
    if kind in NEEDS_COL and not cols:
        faults.append("a %s needs at least one COL_ box" % kind)
    for part in PARTS.get(kind, []):
        if part not in names:
            faults.append("named part %r missing" % part)
    if kind == "objective" and ("state_off" in names) != ("state_on" in names):
        faults.append("state_off and state_on come together")

    tris = sum(triangles(doc, m) for m in doc.get("meshes", []))
    joints = max((len(s["joints"]) for s in doc.get("skins", [])), default=0)
    clips = [a.get("name") for a in doc.get("animations", [])]
    if kind == "character":
        if len(doc.get("skins", [])) != 1:
            faults.append("a character has exactly one skin")
        if tris > 10000:
            faults.append("%d triangles, budget 10000" % tris)
        if joints > 64:
            faults.append("%d joints, budget 64" % joints)
        missing = [c for c in CLIPS if c not in clips]
        if missing:
            faults.append("clips missing: %s" % missing)
        if ex.get("gh_walk_speed") != 2.0 or ex.get("gh_run_speed") != 5.0:
            faults.append("gh_walk_speed 2.0 and gh_run_speed 5.0 expected")
        for m in doc.get("meshes", []):
            for p in m["primitives"]:
                if "JOINTS_1" in p["attributes"]:
                    faults.append("more than 4 weights per vertex")
    elif tris > 2000:
        faults.append("%d triangles, budget 2000" % tris)

    for img in doc.get("images", []):
        if img.get("mimeType") != "image/png" or "bufferView" not in img:
            faults.append("image %r is not an embedded PNG" % img.get("name"))
            continue
        bv = doc["bufferViews"][img["bufferView"]]
        head = binchunk[bv.get("byteOffset", 0): bv.get("byteOffset", 0) + 24]
        w, h = struct.unpack(">II", head[16:24])
        for d in (w, h):
            if d < 256 or d > 1024 or d & (d - 1):
                faults.append("image %r is %dx%d; sides must be powers of two in 256..1024" % (img.get("name"), w, h))
                break
    for m in doc.get("materials", []):
        if "pbrMetallicRoughness" not in m:
            faults.append("material %r is not metallic-roughness" % m.get("name"))
    summary = dict(kind=kind, tris=tris, joints=joints, clips=len(clips), cols=len(cols),
                   bytes=os.path.getsize(path))
    return faults, summary


def main(paths):
    bad = 0
    total = 0
    for p in paths:
        try:
            faults, s = check(p)
        except (ValueError, KeyError, IndexError, struct.error, json.JSONDecodeError) as e:
            faults, s = ["unreadable: %s" % e], {}
        total += os.path.getsize(p)
        name = os.path.basename(p)
        if faults:
            bad += 1
            for f in faults:
                print("%s: %s" % (p, f))
        else:
            print("%-28s %-12s %6d tris %3d joints %2d clips %2d COL %8d bytes" % (
                name, s["kind"], s["tris"], s["joints"], s["clips"], s["cols"], s["bytes"]))
    print("%d models, %d bytes, %d with faults" % (len(paths), total, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
