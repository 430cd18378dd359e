#!/usr/bin/env python3
"""The controls window of the options (look, touch and keys pages), for the start menu and the
level's canvas, and the level's layout editor.

    tools/translate/controls_panel.py             # writes them into content/templates/canvas.json
    tools/translate/translate.py content/templates/canvas.json

make_menu_scenes.py builds the start menu's copy with controls_panel(). In the canvas the window
sits in the options window beside its Panel, and keeps ids from 1000 on, so that other hand
edits of the template keep theirs. The texts are English; translate.py fills the languages."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from translate import dump  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))
CANVAS = os.path.join(CONTENT, "templates", "canvas.json")

BONE = [0.93, 0.89, 0.8, 1]
BONE_DIM = [0.70, 0.64, 0.56, 1]
BLOOD = [0.45, 0.03, 0.04, 0.94]
BLOOD_BRIGHT = [0.72, 0.06, 0.08, 1]
DARK = [0.22, 0.03, 0.04, 1]
BUTTON = "textures/ui/button.png"
PANEL = "textures/ui/panel.png"

# The desktop actions in the order of KeyActions() (game/foundation/player_settings.cpp), with
# their captions and the key each starts on (as the game names it in English).
ACTIONS = [("Forward", "W"), ("Backward", "S"), ("Left", "A"), ("Right", "D"), ("Jump", "Space"),
           ("Run", "Shift"), ("Take", "E"), ("Throw", "Q"), ("Door", "F"), ("Unlock", "R"), ("Hide", "H"),
           ("Eat", "G"), ("Trap", "X"), ("Use", "C"), ("Switch off", "V"), ("Task", "T")]


def rect(anchor=(0, 0), pivot=None, offset=(0, 0), size=(100, 100), anchor_max=None, **extra):
    r = {"type": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
         "pivot": list(pivot or anchor), "offset": list(offset), "size": list(size)}
    r.update(extra)
    return r


def stretch(left=0, top=0, right=0, bottom=0):
    return {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "offset": [(left - right) / 2, (top - bottom) / 2], "size": [-(left + right), -(top + bottom)]}


def text(value, size=28, color=None, align="middleCenter", bold=False):
    return {"type": "Text", "text": value, "fontSize": size, "color": color or BONE, "alignment": align, "bold": bold,
            "minFontSize": 12, "wrap": True}


class Builder:
    def __init__(self, ids, caps, target):
        self.ids = ids        # a callable giving the next id
        self.caps = caps      # the start menu writes its captions in capitals
        self.target = target  # id of the object carrying ControlOptions

    def t(self, s):
        return s.upper() if self.caps else s

    def node(self, name, components, children=None, active=True, oid=None):
        n = {"id": oid or self.ids(), "name": name, "layer": "UI", "components": components}
        if not active:
            n["active"] = False
        n["children"] = children or []
        return n

    def label(self, name, value, r, size=28, color=None, align="middleCenter", bold=False):
        return self.node(name, [r, text(self.t(value), size, color, align, bold)])

    def button(self, name, r, calls, caption=None, color=None, children=None, hotkey="", oid=None, size=28):
        bid = self.ids()
        kids = list(children or [])
        if caption is not None:
            kids.append(self.label("Label", caption, stretch(12, 5, 12, 5), size, bold=True))
        return self.node(name, [r, {"type": "Image", "color": color or BLOOD, "sprite": BUTTON, "border": [22, 22, 22, 22],
                                    "borderScale": 0.7},
                                {"type": "Button", "id": bid, "onClick": calls, "hotkey": hotkey,
                                 "normalColor": [1, 1, 1, 1], "highlightedColor": [1.15, 1.1, 1.1, 1],
                                 "pressedColor": [0.62, 0.6, 0.6, 1], "disabledColor": [2.2, 1.2, 1.2, 1]}],
                         kids, oid=oid), bid

    def call(self, method, arg=None, target=None):
        c = {"target": target or self.target, "method": method}
        if arg is not None:
            c["arg"] = arg
        return c

    def switch(self, name, caption, method, offset, width=410):
        # A switch: the disc at its left shows while it is on.
        sign = self.node("Sign", [rect((0, 0.5), offset=(18, 0), size=(24, 24)),
                                  {"type": "Image", "color": BONE, "raycastTarget": False, "sprite": "textures/ui/disc.png"}])
        lbl = self.label("Label", caption, stretch(54, 5, 12, 5), 28, bold=True)
        n, bid = self.button(name, rect(offset=offset, size=(width, 100)), [self.call("ControlOptions." + method)],
                             None, DARK, [lbl, sign])
        return n, bid

    def slider(self, name, offset, value, lo, hi):
        fill = self.node("Fill", [rect((0, 0), anchor_max=(0.5, 1), pivot=(0.5, 0.5), size=(0, 0)),
                                  {"type": "Image", "color": BLOOD_BRIGHT, "raycastTarget": False}])
        handle = self.node("Handle", [rect((0.5, 0.5), size=(40, 52)),
                                      {"type": "Image", "color": BONE, "raycastTarget": False, "sprite": BUTTON,
                                       "border": [22, 22, 22, 22], "borderScale": 0.5}])
        sid = self.ids()
        n = self.node(name, [rect(offset=offset, size=(480, 28)), {"type": "Image", "color": [0.05, 0.01, 0.015, 0.95]},
                             {"type": "Slider", "id": sid, "minValue": lo, "maxValue": hi, "value": value,
                              "fillRect": fill["id"], "handleRect": handle["id"]}], [fill, handle])
        return n, sid


def controls_panel(ids, caps, r, back_calls, in_level, window_id, back_hotkey="backspace", oid=None):
    """The controls window: tabs (look, touch, keys) and a back button along the top, one page
    below. back_calls leave it; window_id is the options window (hidden while editing the layout)."""
    oid = oid or ids()
    b = Builder(ids, caps, oid)
    fields = {"type": "ControlOptions", "window": window_id}
    tabs, tab_ids = [], []
    for i, caption in enumerate(("Look", "Touch", "Keys")):
        n, bid = b.button("Tab" + caption, rect(offset=(24 + i * 180, 16), size=(170, 100)),
                          [b.call("ControlOptions.ShowPage", i)], caption, DARK)
        tabs.append(n)
        tab_ids.append(bid)
    back, _ = b.button("BackButton", rect((1, 0), offset=(-24, 16), size=(160, 100)), back_calls, "Back",
                       BLOOD_BRIGHT, hotkey=back_hotkey)

    # look: the two look scales and the field of view, then inversion
    look_rows = []
    for k, (name, caption, field, value, lo, hi) in enumerate((
            ("LookX", "Look left and right", "lookXSlider", 1, 0.2, 3),
            ("LookY", "Look up and down", "lookYSlider", 1, 0.2, 3),
            ("FieldOfView", "Field of view", "fieldOfViewSlider", 65, 50, 90))):
        y = 140 + k * 72
        look_rows.append(b.label(name + "Label", caption, rect(offset=(40, y), size=(340, 56)), 28, BONE, "middleLeft"))
        s, sid = b.slider(name + "Slider", (400, y + 14), value, lo, hi)
        look_rows.append(s)
        fields[field] = sid
    invert, fields["invertLookButton"] = b.switch("InvertLookButton", "Invert look", "ToggleInvertLook", (40, 368))
    look = b.node("LookPage", [stretch()], look_rows + [invert])

    # touch: handedness and the layout editor, then flashes and vibration
    left, fields["leftHandedButton"] = b.switch("LeftHandedButton", "Left-handed", "ToggleLeftHanded", (40, 140))
    flashes, fields["reduceFlashesButton"] = b.switch("ReduceFlashesButton", "Reduce flashes", "ToggleReduceFlashes",
                                                      (40, 256))
    vibration, fields["vibrationButton"] = b.switch("VibrationButton", "Vibration", "ToggleVibration", (470, 256))
    touch_rows = [left, flashes, vibration]
    if in_level:
        edit, _ = b.button("EditLayoutButton", rect(offset=(470, 140), size=(410, 100)),
                           [b.call("ControlOptions.EditTouchLayout")], "Edit layout", DARK)
        touch_rows.insert(1, edit)
    touch = b.node("TouchPage", [stretch()], touch_rows, active=False)

    # keys: a grid of the actions, four to a row; the reset in the tab row, the notes below the grid
    cells, key_ids = [], []
    width, gap = 217, 8
    for i, (caption, key) in enumerate(ACTIONS):
        col, row = i % 4, i // 4
        kids = [b.label("Label", caption, rect((0, 0), anchor_max=(1, 0), pivot=(0.5, 0), offset=(0, 6), size=(-16, 40)),
                        22, BONE_DIM),
                b.node("Key", [rect((0, 1), anchor_max=(1, 1), pivot=(0.5, 1), offset=(0, -8), size=(-16, 46)),
                               text(key, 26, BONE, bold=True)])]
        # Centred on the panel, whose width differs between the menu and the level.
        cell = rect((0.5, 0), offset=((col - 1.5) * (width + gap), 122 + row * 104), size=(width, 100), pivot=(0.5, 0))
        n, bid = b.button("Key" + caption.replace(" ", ""), cell,
                          [b.call("ControlOptions.ListenForKey", i)], None, DARK, kids)
        key_ids.append(bid)
        cells.append(n)
    reset, _ = b.button("ResetKeysButton", rect(offset=(566, 16), size=(180, 100)), [b.call("ControlOptions.ResetKeys")],
                        "Reset keys", DARK, size=24)
    # Right of the middle, clear of a banner at the bottom left.
    note_rect = rect((1, 1), offset=(-24, -4), size=(440, 48))
    press = b.node("PressKeyNote", [note_rect, text(b.t("Press the new key."), 24, BONE, "middleRight")], active=False)
    taken = b.node("KeyTakenNote", [dict(note_rect), text(b.t("That key is taken."), 24, BLOOD_BRIGHT,
                                                          "middleRight")], active=False)
    cells.append(reset)
    fields["pressKeyNote"] = press["id"]
    fields["keyTakenNote"] = taken["id"]
    keys = b.node("KeysPage", [stretch()], cells + [press, taken], active=False)
    fields["keyButtons"] = key_ids
    fields["pages"] = [look["id"], touch["id"], keys["id"]]
    fields["tabs"] = tab_ids

    inside = b.node("Inside", [stretch(), {"type": "Image", "color": [1, 1, 1, 1], "sprite": PANEL,
                                           "border": [24, 24, 24, 24], "borderScale": 1.0}])
    return b.node("ControlsPanel", [r, fields], [inside] + tabs + [back, look, touch, keys], active=False, oid=oid)


def layout_editor(ids, layout_id):
    """The level's layout editor: takes every touch for the drags, with its note, RESET and DONE."""
    oid = ids()
    b = Builder(ids, False, layout_id)
    reset, _ = b.button("ResetButton", rect((1, 0.5), offset=(-240, 0), size=(210, 100)),
                        [b.call("TouchLayout.ResetLayout")], "Reset", DARK)
    done, _ = b.button("DoneButton", rect((1, 0.5), offset=(-18, 0), size=(210, 100)),
                       [b.call("TouchLayout.StopEditing")], "Done", BLOOD_BRIGHT, hotkey="return, escape, gamepad a")
    note = b.label("Note", "Drag the buttons where your thumbs want them.", rect((0, 0), anchor_max=(1, 1), pivot=(0, 0.5),
                                                                              offset=(24, 0), size=(-500, -16)),
                   26, BONE, "middleLeft")
    banner = b.node("Banner", [rect((0.5, 0), pivot=(0.5, 0), offset=(0, 16), size=(900, 130), safeArea=True),
                               {"type": "Image", "color": [1, 1, 1, 1], "sprite": PANEL, "border": [24, 24, 24, 24],
                                "borderScale": 1.0}], [note, reset, done])
    return b.node("LayoutEditor", [stretch(), {"type": "LayoutEditor", "layout": layout_id}], [banner], active=False,
                  oid=oid)


# ---------------------------------------------------------------------------------------------
# The level's canvas

HUD_CONTROLS = ["JumpButton", "RunButton", "PickButton", "DropButton", "DoorButton", "OpenLockButton", "HideButton",
                "UnhideButton", "ActivateButton", "DeactivateButton", "EatButton", "SetTrapButton"]
HUD_ZONES = ["SwipeControls/SwipeTouchpad", "JoystickControls/LookStick", "MovementStick", "MovementStick/Ring"]
CANVAS_ZONES = ["StartTasksNotice"]  # the start notice leaves room for the minimap, which swaps sides


def find(n, path):
    for part in path.split("/"):
        n = next((c for c in n.get("children", []) if c.get("name") == part), None)
        if n is None:
            raise SystemExit("canvas: no object " + path)
    return n


def write_canvas():
    with open(CANVAS, encoding="utf-8") as f:
        canvas = json.load(f)
    counter = iter(range(1000, 1400))
    ids = lambda: next(counter)  # noqa: E731
    hud = find(canvas, "HUD")
    options = find(canvas, "OptionsWindow")
    panel = find(options, "Panel")
    # MORE OPTIONS at the panel's top left, clear of the title and its rule.
    panel["children"] = [c for c in panel["children"] if c["name"] != "MoreOptionsButton"]
    b = Builder(ids, False, None)
    more, _ = b.button("MoreOptionsButton", rect(offset=(24, 10), size=(180, 100)), [], "More options", DARK, size=24)
    options["children"] = [c for c in options["children"] if c["name"] != "ControlsPanel"]
    controls = controls_panel(ids, False, rect((0.5, 0.5), size=(940, 590), safeArea=True, avoidReserved=True),
                              [{"target": panel["id"], "method": "Object.SetActive", "arg": "true"}], True,
                              options["id"], back_hotkey="backspace")
    controls["components"][0]["pivot"] = [0.5, 0.5]
    for c, arg in (({"target": panel["id"], "method": "Object.SetActive"}, "false"),
                   ({"target": controls["id"], "method": "Object.SetActive"}, "true")):
        c["arg"] = arg
        more["components"][2]["onClick"].append(c)
    for c in controls["children"]:
        if c["name"] == "BackButton":
            c["components"][2]["onClick"].append({"target": controls["id"], "method": "Object.SetActive", "arg": "false"})
    panel["children"].append(more)
    options["children"].append(controls)

    # The HUD's layout: mirrored and dragged controls; the editor above the HUD, below the windows.
    hud["components"] = [c for c in hud["components"] if c["type"] != "TouchLayout"]
    canvas["children"] = [c for c in canvas["children"] if c["name"] != "LayoutEditor"]
    editor = layout_editor(ids, hud["id"])
    hud["components"].append({"type": "TouchLayout", "controls": [find(hud, p)["id"] for p in HUD_CONTROLS],
                              "zones": [find(hud, p)["id"] for p in HUD_ZONES] + [find(canvas, p)["id"] for p in CANVAS_ZONES],
                              "editor": editor["id"]})
    at = next(i for i, c in enumerate(canvas["children"]) if c["name"] == "OptionsWindow")
    canvas["children"].insert(at, editor)
    with open(CANVAS, "w", encoding="utf-8") as f:
        f.write(dump(canvas, 1) + "\n")
    print("wrote", CANVAS)


if __name__ == "__main__":
    write_canvas()
