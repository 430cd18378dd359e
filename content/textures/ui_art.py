#!/usr/bin/env python3
"""Draws the interface art as PNG files in ui/ beside this script (standard library only).

Panels and buttons are nine-slice sprites (margins listed in SLICES below, for the scene files);
icons, the stick's ring and knob and the crosshair are white on transparency, so a scene tints
them with an Image colour (keys in their own colour, a pressed button darker).
Run again after a change; the output is the same every time."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "ui")

# Nine-slice margins in texture pixels (left, top, right, bottom) of the sliced sprites.
SLICES = {"panel": 24, "button": 22, "band": 12}


def write_png(path, size, alpha_rgb):
    w, h = size
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            r, g, b, a = alpha_rgb(x, y)
            raw += bytes((c8(r), c8(g), c8(b), c8(a)))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def c8(v):
    v = int(round(v * 255))
    return 0 if v < 0 else 255 if v > 255 else v


def clamp01(x):
    return 0.0 if x < 0 else 1.0 if x > 1 else x


# --- signed distances (negative inside), in icon units: the icon spans -1..1 ------------------
def d_circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def d_box(px, py, cx, cy, hx, hy, r=0.0):
    qx, qy = abs(px - cx) - hx + r, abs(py - cy) - hy + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def d_seg(px, py, ax, ay, bx, by, r):
    vx, vy, wx, wy = bx - ax, by - ay, px - ax, py - ay
    t = clamp01((wx * vx + wy * vy) / (vx * vx + vy * vy + 1e-9))
    return math.hypot(wx - vx * t, wy - vy * t) - r


def d_arc(px, py, cx, cy, r, width, a0, a1):
    """A ring of radius r between angles a0..a1 (degrees, 0 = right, counter-clockwise, y up)."""
    ang = math.degrees(math.atan2(-(py - cy), px - cx)) % 360
    lo, hi = a0 % 360, a1 % 360
    inside = (lo <= ang <= hi) if lo <= hi else (ang >= lo or ang <= hi)
    if inside:
        return abs(math.hypot(px - cx, py - cy) - r) - width
    ends = []
    for a in (a0, a1):
        ex, ey = cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a))
        ends.append(math.hypot(px - ex, py - ey) - width)
    return min(ends)


def d_poly(px, py, pts):
    """Distance to a closed polygon (even-odd inside)."""
    d = 1e9
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        d = min(d, d_seg(px, py, ax, ay, bx, by, 0))
        if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay + 1e-12) + ax:
            inside = not inside
    return -d if inside else d


def union(*ds):
    return min(ds)


def cut(a, b):
    return max(a, -b)


# --- icons: one function each, returning the distance at (x, y) --------------------------------
T = 0.13  # stroke half-width


def icon_take(x, y):  # an open hand reaching down
    palm = d_box(x, y, 0, 0.25, 0.42, 0.36, 0.18)
    fingers = union(*[d_seg(x, y, fx, 0.0, fx, -0.72 + abs(fx) * 0.35, 0.1) for fx in (-0.33, -0.11, 0.11, 0.33)])
    thumb = d_seg(x, y, -0.4, 0.35, -0.78, -0.05, 0.11)
    return union(palm, fingers, thumb)


def icon_throw(x, y):  # a ball and an arc with an arrowhead
    ball = d_circle(x, y, -0.55, 0.5, 0.24)
    arc = d_arc(x, y, 0.05, 0.55, 0.62, 0.08, 15, 150)
    head = d_poly(x, y, [(0.75, 0.55), (0.45, 0.25), (0.98, 0.18)])
    return union(ball, arc, head)


def icon_door(x, y):  # a door ajar in its frame
    frame = cut(d_box(x, y, 0, 0.05, 0.55, 0.85, 0.05), d_box(x, y, 0, 0.1, 0.42, 0.8))
    leaf = d_poly(x, y, [(-0.42, -0.7), (0.25, -0.55), (0.25, 0.75), (-0.42, 0.9)])
    knob = d_circle(x, y, 0.08, 0.12, 0.07)
    return union(frame, cut(leaf, knob))


def padlock(x, y, open_):
    body = d_box(x, y, 0, 0.38, 0.55, 0.45, 0.12)
    hole = union(d_circle(x, y, 0, 0.3, 0.1), d_box(x, y, 0, 0.45, 0.04, 0.15))
    if open_:
        shackle = d_arc(x, y, 0.45, -0.25, 0.32, T * 0.8, 0, 180)
        shackle = union(shackle, d_seg(x, y, 0.13, -0.25, 0.13, -0.05, T * 0.8))
    else:
        shackle = d_arc(x, y, 0, -0.2, 0.35, T * 0.8, 0, 180)
        shackle = union(shackle, d_seg(x, y, -0.35, -0.2, -0.35, 0.0, T * 0.8), d_seg(x, y, 0.35, -0.2, 0.35, 0.0, T * 0.8))
    return union(cut(body, hole), shackle)


def icon_unlock(x, y):
    return padlock(x, y, True)


def bed(x, y):
    base = d_box(x, y, 0, 0.3, 0.85, 0.14, 0.05)
    head = d_box(x, y, -0.78, 0.05, 0.08, 0.5, 0.04)
    legs = union(d_box(x, y, -0.78, 0.55, 0.07, 0.15), d_box(x, y, 0.78, 0.55, 0.07, 0.15))
    pillow = d_box(x, y, -0.5, 0.05, 0.18, 0.1, 0.08)
    blanket = d_box(x, y, 0.2, 0.07, 0.62, 0.12, 0.08)
    return union(base, head, legs, pillow, blanket)


def icon_hide(x, y):  # a bed with a down arrow over it
    arrow = union(d_seg(x, y, 0.2, -0.85, 0.2, -0.35, T * 0.8), d_poly(x, y, [(-0.05, -0.45), (0.45, -0.45), (0.2, -0.15)]))
    return union(bed(x, y), arrow)


def icon_leave(x, y):  # a bed with an up arrow out of it
    arrow = union(d_seg(x, y, 0.2, -0.2, 0.2, -0.65, T * 0.8), d_poly(x, y, [(-0.07, -0.55), (0.47, -0.55), (0.2, -0.92)]))
    return union(bed(x, y), arrow)


def icon_eat(x, y):  # a donut with sprinkles
    ring = cut(d_circle(x, y, 0, 0.05, 0.8), d_circle(x, y, 0, 0.05, 0.28))
    bits = union(*[d_seg(x, y, sx - 0.06, sy, sx + 0.06, sy - 0.06, 0.035) for sx, sy in
                   ((-0.45, -0.2), (0.4, -0.35), (0.5, 0.35), (-0.35, 0.5), (0.05, -0.52), (0.0, 0.6))])
    return cut(ring, bits)


def icon_trap(x, y):  # a snap trap: two toothed jaws on a plate
    plate = d_box(x, y, 0, 0.62, 0.8, 0.1, 0.04)
    jaw = d_arc(x, y, 0, 0.55, 0.55, 0.07, 0, 180)
    teeth = union(*[d_poly(x, y, [(tx - 0.09, 0.55 - math.sqrt(max(0, 0.3 - tx * tx)) + 0.02),
                                  (tx + 0.09, 0.55 - math.sqrt(max(0, 0.3 - tx * tx)) + 0.02),
                                  (tx, 0.55 - math.sqrt(max(0, 0.3 - tx * tx)) + 0.25)]) for tx in (-0.3, -0.1, 0.1, 0.3)])
    spring = d_circle(x, y, 0, 0.5, 0.1)
    return union(plate, jaw, teeth, spring)


def power(x, y):
    return union(d_arc(x, y, 0, 0.1, 0.62, T * 0.8, 120, 60 + 360), d_seg(x, y, 0, -0.75, 0, -0.05, T * 0.8))


def icon_use(x, y):  # a power symbol with a spark: switch something on
    return union(power(x, y), d_circle(x, y, 0.0, 0.1, 0.12))


def icon_switch_off(x, y):  # a power symbol, struck through
    return union(cut(power(x, y), d_seg(x, y, -0.85, 0.85, 0.85, -0.85, 0.2)), d_seg(x, y, -0.75, 0.75, 0.75, -0.75, 0.07))


def icon_jump(x, y):  # an arrow up off a line
    return union(d_seg(x, y, 0, 0.45, 0, -0.3, T), d_poly(x, y, [(-0.5, -0.15), (0.5, -0.15), (0, -0.8)]),
                 d_seg(x, y, -0.7, 0.75, 0.7, 0.75, 0.08))


def icon_run(x, y):  # two chevrons forward
    def chev(ox):
        return union(d_seg(x, y, ox - 0.25, -0.55, ox + 0.25, 0.0, T), d_seg(x, y, ox + 0.25, 0.0, ox - 0.25, 0.55, T))
    return union(chev(-0.3), chev(0.35))


def icon_task(x, y):  # a list with ticks
    rows = []
    for i, ry in enumerate((-0.5, 0.0, 0.5)):
        rows.append(d_seg(x, y, -0.15, ry, 0.7, ry, 0.08))
        if i < 2:
            rows.append(union(d_seg(x, y, -0.75, ry, -0.6, ry + 0.13, 0.07), d_seg(x, y, -0.6, ry + 0.13, -0.35, ry - 0.17, 0.07)))
        else:
            rows.append(d_box(x, y, -0.55, ry, 0.15, 0.15, 0.03) if False else
                        cut(d_box(x, y, -0.55, ry, 0.17, 0.17, 0.03), d_box(x, y, -0.55, ry, 0.09, 0.09)))
    return union(*rows)


def icon_help(x, y):  # a question mark
    hook = d_arc(x, y, 0, -0.35, 0.33, T, -90, 180)
    stem = d_seg(x, y, 0, -0.02, 0, 0.25, T)
    dot = d_circle(x, y, 0, 0.62, 0.14)
    return union(hook, stem, dot)


def icon_pause(x, y):
    return union(d_box(x, y, -0.3, 0, 0.15, 0.62, 0.04), d_box(x, y, 0.3, 0, 0.15, 0.62, 0.04))


def icon_key(x, y):  # a key lying flat, bow on the left
    bow = cut(d_circle(x, y, -0.5, 0, 0.38), d_circle(x, y, -0.5, 0, 0.16))
    shaft = d_box(x, y, 0.25, 0, 0.5, 0.1)
    bits = union(d_box(x, y, 0.55, 0.2, 0.07, 0.14), d_box(x, y, 0.33, 0.17, 0.06, 0.1))
    return union(bow, shaft, bits)


def icon_item(x, y):  # a wrapped parcel: the special item
    box = d_box(x, y, 0, 0.2, 0.65, 0.55, 0.06)
    ribbon = union(d_box(x, y, 0, 0.2, 0.08, 0.55), d_box(x, y, 0, 0.05, 0.65, 0.08))
    bow = union(d_circle(x, y, -0.18, -0.5, 0.16), d_circle(x, y, 0.18, -0.5, 0.16))
    return union(cut(box, ribbon), bow)


def icon_look(x, y):  # an eye: the look area
    outer = max(d_circle(x, y, 0, 0.6, 0.95), d_circle(x, y, 0, -0.6, 0.95))
    return union(cut(outer, d_circle(x, y, 0, 0, 0.32)), d_circle(x, y, 0, 0, 0.17))


def icon_move(x, y):  # four small arrows
    parts = []
    for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        tip = (dx * 0.85, dy * 0.85)
        base = (dx * 0.45, dy * 0.45)
        side = (-dy * 0.3, dx * 0.3)
        parts.append(d_poly(x, y, [tip, (base[0] + side[0], base[1] + side[1]), (base[0] - side[0], base[1] - side[1])]))
    return union(*parts)


def icon_stamina(x, y):  # a lightning bolt
    return d_poly(x, y, [(0.2, -0.9), (-0.45, 0.1), (-0.02, 0.1), (-0.2, 0.9), (0.45, -0.15), (0.04, -0.15)])


def icon_best(x, y):  # a stopwatch: the best time of a won house
    face = cut(d_circle(x, y, 0, 0.12, 0.72), d_circle(x, y, 0, 0.12, 0.55))
    hands = union(d_seg(x, y, 0, 0.12, 0, -0.25, 0.08), d_seg(x, y, 0, 0.12, 0.25, 0.3, 0.08))
    crown = union(d_box(x, y, 0, -0.72, 0.16, 0.1), d_seg(x, y, 0, -0.72, 0, -0.6, 0.07))
    return union(face, hands, crown)


def arrow(dx, dy):  # a bold arrow for the caption strip: where a sound came from
    def fn(x, y):
        # Drawn pointing up, turned to (dx, dy): (0, -1) up, (1, 0) right, (0, 1) down, (-1, 0) left.
        u, v = -dy * x + dx * y, -dx * x - dy * y
        return union(d_seg(u, v, 0, 0.75, 0, -0.1, T * 1.2), d_poly(u, v, [(-0.6, 0.05), (0.6, 0.05), (0, -0.8)]))
    return fn


ICONS = {
    "take": icon_take, "throw": icon_throw, "door": icon_door, "unlock": icon_unlock, "hide": icon_hide,
    "leave": icon_leave, "eat": icon_eat, "trap": icon_trap, "use": icon_use, "switch_off": icon_switch_off,
    "jump": icon_jump, "run": icon_run, "task": icon_task, "help": icon_help, "pause": icon_pause,
    "key": icon_key, "item": icon_item, "look": icon_look, "move": icon_move, "stamina": icon_stamina,
    "best": icon_best, "arrow_ahead": arrow(0, -1), "arrow_right": arrow(1, 0), "arrow_behind": arrow(0, 1), "arrow_left": arrow(-1, 0),
}


def draw_icon(name, fn, size=96):
    scale = 2.0 / size

    def px(x, y):
        u, v = (x + 0.5) * scale - 1, (y + 0.5) * scale - 1
        a = clamp01(0.5 - fn(u * 1.12, v * 1.12) / (scale * 1.12))
        return (1, 1, 1, a)

    write_png(os.path.join(OUT, "icon_" + name + ".png"), (size, size), px)


# --- sliced sprites -----------------------------------------------------------------------------
def rounded(x, y, w, h, r):
    """Distance (pixels) to a rounded rectangle filling a w x h sprite."""
    return d_box(x + 0.5, y + 0.5, w / 2, h / 2, w / 2 - 1, h / 2 - 1, r)


def grain(x, y):
    n = math.sin(x * 12.9898 + y * 78.233) * 43758.5453
    return n - math.floor(n)


def panel(x, y, size=64):
    """Dark maroon card, a thin blood-red edge and a darker inner line; opaque but for its corners."""
    d = rounded(x, y, size, size, 14)
    a = clamp01(0.5 - d)
    edge = clamp01(1.5 - abs(d + 2.5))
    inner = clamp01(1.0 - abs(d + 6))
    t = y / size
    base = (0.12 + 0.05 * (1 - t) + grain(x, y) * 0.015, 0.025, 0.03)
    r, g, b = base
    r, g, b = r + (0.72 - r) * edge, g + (0.06 - g) * edge, b + (0.08 - b) * edge
    r, g, b = r * (1 - 0.45 * inner), g * (1 - 0.45 * inner), b * (1 - 0.45 * inner)
    return (r, g, b, a * 0.94)


def button(x, y, size=64):
    """Light, so the Image colour tints it: a soft top light, a darker lip and a bright rim."""
    d = rounded(x, y, size, size, 16)
    a = clamp01(0.5 - d)
    rim = clamp01(1.3 - abs(d + 1.8))
    t = y / size
    v = 0.88 + 0.12 * (1 - t) - (0.2 if t > 0.82 else 0.0) * clamp01((t - 0.82) * 12)
    v = v + (1.0 - v) * rim * 0.9
    return (v, v, v, a)


def band(x, y, w=48, h=48):
    """The task notice's band: a dark strip with a red lower edge."""
    d = rounded(x, y, w, h, 10)
    a = clamp01(0.5 - d)
    lower = clamp01((y - (h - 5)) / 2.0)
    return (0.1 + 0.62 * lower, 0.02 + 0.04 * lower, 0.03 + 0.05 * lower, a * 0.9)


def ring(x, y, size=256):
    """The stick's ring: a bright rim and a faint smoky inside."""
    c = size / 2
    r = math.hypot(x + 0.5 - c, y + 0.5 - c)
    rim = clamp01(3.0 - abs(r - (c - 6)) ) 
    inside = clamp01(c - 4 - r) * 0.22
    inner_mark = clamp01(1.2 - abs(r - c * 0.55)) * 0.25
    return (1, 1, 1, max(rim, inside, inner_mark))


def knob(x, y, size=128):
    """The knob: a lit disc with a darker rim."""
    c = size / 2
    r = math.hypot(x + 0.5 - c, y + 0.5 - c)
    a = clamp01(c - 2 - r)
    shade = 0.78 + 0.22 * clamp01(1 - math.hypot(x - c * 0.75, y - c * 0.7) / c)
    shade *= 1 - 0.25 * clamp01(r - (c - 10))
    return (shade, shade, shade, a)


def disc(x, y, size=128):
    c = size / 2
    r = math.hypot(x + 0.5 - c, y + 0.5 - c)
    return (1, 1, 1, clamp01(c - 2 - r))


def crosshair(x, y, size=48):
    """A small dot inside a thin broken ring; white, tinted by the scene."""
    c = size / 2
    r = math.hypot(x + 0.5 - c, y + 0.5 - c)
    dot = clamp01(3.2 - r)
    ang = math.degrees(math.atan2(y + 0.5 - c, x + 0.5 - c)) % 90
    ringa = clamp01(1.4 - abs(r - (c - 5))) * (1 if 12 < ang < 78 else 0)
    shadow = clamp01(4.5 - r) * 0.5
    v = 1 if dot > 0 or ringa > 0 else 0
    return (v, v, v, max(dot, ringa, shadow * 0.6))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn in ICONS.items():
        draw_icon(name, fn)
    write_png(os.path.join(OUT, "panel.png"), (64, 64), lambda x, y: panel(x, y))
    write_png(os.path.join(OUT, "button.png"), (64, 64), lambda x, y: button(x, y))
    write_png(os.path.join(OUT, "band.png"), (48, 48), lambda x, y: band(x, y))
    write_png(os.path.join(OUT, "ring.png"), (256, 256), lambda x, y: ring(x, y))
    write_png(os.path.join(OUT, "knob.png"), (128, 128), lambda x, y: knob(x, y))
    write_png(os.path.join(OUT, "disc.png"), (128, 128), lambda x, y: disc(x, y))
    write_png(os.path.join(OUT, "crosshair.png"), (48, 48), lambda x, y: crosshair(x, y))


if __name__ == "__main__":
    main()
