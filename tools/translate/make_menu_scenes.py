#!/usr/bin/env python3
"""Writes the four menu scenes: content/scenes/startup.json, main_menu.json, loading.json and
school_scene_menu.json, with their texts in English. Run translate.py over them afterwards:

    tools/translate/make_menu_scenes.py && tools/translate/translate.py content/scenes/{startup,main_menu,loading,school_scene_menu}.json

The layout is at the interface's reference resolution of 1280 by 720 (scaled with the height)."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from translate import dump  # noqa: E402  the look of our JSON files
from controls_panel import controls_panel  # noqa: E402  the controls window, shared with the level's canvas

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))

BONE = [0.93, 0.89, 0.80, 1]
BONE_DIM = [0.70, 0.64, 0.56, 1]
BLOOD = [0.45, 0.03, 0.04, 1]
BLOOD_BRIGHT = [0.72, 0.06, 0.08, 1]
PANEL = [0.03, 0.01, 0.015, 0.86]
BLACK = [0, 0, 0, 1]
BUTTON = "textures/ui/button.png"  # nine-slice sprites of content/textures/ui_art.py
PANEL_SPRITE = "textures/ui/panel.png"
LANGUAGE_NAMES = ["English", "Русский", "Deutsch", "Français", "Español", "Português", "Italiano", "Türkçe", "Polski",
                  "Українська"]
VOICE_LINES = ["audio/voice_lets_play.ogg", "audio/voice_come_and_play.ogg", "audio/voice_i_see_you.ogg",
               "audio/voice_dont_hide.ogg"]


class Ids:
    def __init__(self):
        self.next = 1

    def __call__(self):
        i = self.next
        self.next += 1
        return i


def rect(anchor=(0.5, 0.5), pivot=None, offset=(0, 0), size=(100, 100), anchor_max=None, **extra):
    r = {"type": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
         "pivot": list(pivot or anchor), "offset": list(offset), "size": list(size)}
    r.update(extra)
    return r


def stretch(inset=0):
    return {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5], "offset": [0, 0],
            "size": [-2 * inset, -2 * inset]}


def image(color=None, sprite=None, raycast=True, **extra):
    c = {"type": "Image", "color": color or [1, 1, 1, 1]}
    if sprite:
        c["sprite"] = sprite
    if not raycast:
        c["raycastTarget"] = False
    c.update(extra)
    return c


def text(value, size=28, color=None, align="middleCenter", bold=False):
    # Every text may shrink to fit its rect; the interface never draws it below 2.5 mm.
    return {"type": "Text", "text": value, "fontSize": size, "color": color or BONE, "alignment": align, "bold": bold,
            "minFontSize": 12}


def node(ids, name, components, children=None, active=True, oid=None):
    n = {"id": oid or ids(), "name": name, "layer": "UI", "components": components}
    if not active:
        n["active"] = False
    n["children"] = children or []
    return n


def label(ids, name, value, r, size=26, color=None, align="middleCenter", bold=False):
    return node(ids, name, [r, text(value, size, color, align, bold)])


def button(ids, name, r, calls, caption=None, size=28, hotkey=None, color=None, children=None, oid=None, extra=None,
           disabled=None):
    b = {"type": "Button", "onClick": calls, "normalColor": [1, 1, 1, 1], "highlightedColor": [1.35, 1.1, 1.1, 1],
         "pressedColor": [0.7, 0.6, 0.6, 1], "disabledColor": disabled or [0.55, 0.5, 0.5, 0.6]}
    if hotkey:
        b["hotkey"] = hotkey
    kids = list(children or [])
    if caption is not None:
        kids.append(label(ids, "Label", caption, stretch(10), size, BONE, bold=True))
    comps = [r, image(color or BLOOD, sprite=BUTTON, border=[22, 22, 22, 22], borderScale=0.7), b] + (extra or [])
    return node(ids, name, comps, kids, oid=oid)


def call(target, method, arg=None):
    c = {"target": target, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def canvas(ids, children, sort=0):
    return node(ids, "MenuCanvas", [{"type": "UiRoot", "referenceResolution": [1280, 720], "scaleWithHeight": True,
                                     "sortOrder": sort}, stretch()], children)


def backdrop(ids, shade):
    # The picture keeps its shape on every screen: a wide phone loses a little sky and ground, a
    # tablet a little of the sides.
    return [node(ids, "Background", [stretch(), image(sprite="textures/menu_background.png", raycast=False, cover=True)]),
            node(ids, "Shade", [stretch(), image([0, 0, 0, shade], raycast=False)])]


def title(ids, y=28, size=92):
    return [label(ids, "TitleShadow", "GRINHOUSE", rect((0.5, 0), offset=(4, y + 4), size=(900, 110)), size, BLACK, bold=True),
            label(ids, "Title", "GRINHOUSE", rect((0.5, 0), offset=(0, y), size=(900, 110)), size, BLOOD_BRIGHT, bold=True)]


def panel(ids, name, r, children, active=True, oid=None, solid=False):
    # The level's windows use the same card: dark maroon, a blood-red edge, rounded corners.
    # A solid one lies on a second card: the card alone lets the bright title behind it read
    # through (the windows that cover the title).
    def card(part, raycast=True):
        return node(ids, part, [stretch(), image([1, 1, 1, 1], sprite=PANEL_SPRITE, border=[24, 24, 24, 24],
                                                 borderScale=1.0, raycast=raycast)])
    cards = [card("Backing", raycast=False)] if solid else []
    return node(ids, name, [r], cards + [card("Inside")] + children, active=active, oid=oid)


def write(name, scene):
    path = os.path.join(CONTENT, "scenes", name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(scene, 2) + "\n")
    print("wrote", path)


# ---------------------------------------------------------------------------------------------
def startup():
    ids = Ids()
    splash = canvas(ids, [
        node(ids, "Black", [stretch(), image(BLACK, raycast=False)]),
        # A faint card behind the logo and the title, ending between the title and the warning.
        node(ids, "Glow", [rect(offset=(0, -55), size=(560, 450)), image([0.5, 0.02, 0.03, 0.25], raycast=False)]),
        node(ids, "ClownLogo", [rect(offset=(0, -80), size=(300, 300)), image(sprite="textures/menu_clown.png", raycast=False)]),
        label(ids, "Title", "GRINHOUSE", rect(offset=(0, 120), size=(900, 110)), 88, BLOOD_BRIGHT, bold=True),
        label(ids, "Warning", "Use headphones. Play in the dark.", rect(offset=(0, 200), size=(900, 40)), 24, BONE_DIM),
    ])
    return {"comment": "Start-up scene (build index 0): the logo splash until 180 frames are drawn, then \"MainMenu\". "
                       "The ad manager is created here once and kept across loads.",
            "objects": [
                {"id": ids(), "name": "AdManager", "components": [{"type": "AdvertiseScript"}]},
                {"id": ids(), "name": "Splash", "components": [{"type": "Logo"}]},
                splash]}


def main_menu():
    ids = Ids()
    menu_id, music_slider_id = ids(), ids()
    general_id, start_id, options_id = ids(), ids(), ids()
    swipe_id, joystick_id = ids(), ids()
    difficulty_ids = [ids(), ids()]  # the choosers in the level choice and in the options
    captions_id, watch_id = ids(), ids()
    general_page_id, controls_id = ids(), ids()  # the options' two pages: general, and the controls window
    level_ids = [ids() for _ in range(15)]
    language_ids = [ids() for _ in range(10)]
    levels = json.load(open(os.path.join(CONTENT, "strings", "levels.json"), encoding="utf-8"))["levels"]

    # general menu: a column on the left, clear of the lit window
    entries = [("PlayButton", "PLAY", [call(menu_id, "StartMenuScript.OpenStartGameWindow")], "return"),
               ("OptionsButton", "OPTIONS", [call(menu_id, "StartMenuScript.OpenOptionsWindow")], "o"),
               ("SchoolButton", "THE SCHOOL", None, None),
               ("RateButton", "RATE THE GAME", [call(menu_id, "StartMenuScript.VoteApp")], None),
               ("MoreGamesButton", "MORE GAMES", [call(menu_id, "StartMenuScript.OtherApps")], None),
               ("QuitButton", "QUIT", [call(menu_id, "StartMenuScript.QuitGame")], None)]
    column = []
    # (column, row, columns in that row): 9 mm buttons for a thumb, all above the banner's strip.
    places = [(0, 0, 1), (0, 1, 2), (1, 1, 2), (0, 2, 3), (1, 2, 3), (2, 2, 3)]
    width, pad, gap, tall = 700, 20, 12, 100
    for i, (name, caption, calls, hotkey) in enumerate(entries):
        col, row, per_row = places[i]
        w = (width - 2 * pad - (per_row - 1) * gap) / per_row
        r = rect((0, 0), offset=(pad + col * (w + gap), pad + row * (tall + gap)), size=(w, tall))
        if calls is None:  # the school: a MenuButton, which also quits while the back key is held
            school_id = ids()
            column.append(button(ids, name, r, [call(school_id, "MenuButton.ButtonClick")], caption, oid=school_id,
                                 extra=[{"type": "MenuButton", "sceneName": "SchoolSceneMenu"}],
                                 color=[0.22, 0.03, 0.04, 1]))
        else:
            column.append(button(ids, name, r, calls, caption, hotkey=hotkey, size=36 if i == 0 else 28,
                                 color=BLOOD_BRIGHT if i == 0 else [0.22, 0.03, 0.04, 1]))
    general = panel(ids, "GeneralMenu", rect((0, 0), offset=(56, 196), size=(width, 2 * pad + 3 * tall + 2 * gap),
                                            safeArea=True), column, oid=general_id)
    tagline = label(ids, "Tagline", "Nobody leaves the clowns' house alone.", rect((0.5, 0), offset=(0, 138), size=(1000, 48)),
                    28, BONE_DIM)

    # The difficulty chooser: a button that steps to the next open difficulty; its caption above,
    # the four names below of which the game shows the chosen one.
    def difficulty_chooser(name, r, oid):
        names = [label(ids, "Value%d" % i, caption, rect((0, 0), anchor_max=(1, 1), pivot=(0.5, 1), offset=(0, -8),
                                                         size=(-16, -52)), 28, BONE, bold=True)
                 for i, caption in enumerate(("EASY", "NORMAL", "HARD", "NIGHTMARE"))]
        caption = label(ids, "Caption", "DIFFICULTY", rect((0, 0), anchor_max=(1, 0), pivot=(0.5, 0), offset=(0, 8),
                                                           size=(-16, 36)), 22, BONE_DIM, bold=True)
        return button(ids, name, r, [call(menu_id, "StartMenuScript.NextDifficulty")], None, oid=oid,
                      color=[0.22, 0.03, 0.04, 1], children=[caption] + names)

    # The captions switch: its caption above, ON or OFF below as the game shows it.
    def captions_switch(name, r, oid):
        states = [label(ids, state.capitalize(), state, rect((0, 0), anchor_max=(1, 1), pivot=(0.5, 1), offset=(0, -8),
                                                             size=(-16, -52)), 28, BONE, bold=True) for state in ("ON", "OFF")]
        caption = label(ids, "Caption", "CAPTIONS", rect((0, 0), anchor_max=(1, 0), pivot=(0.5, 0), offset=(0, 8),
                                                         size=(-16, 36)), 22, BONE_DIM, bold=True)
        return button(ids, name, r, [call(menu_id, "StartMenuScript.ToggleCaptions")], None, oid=oid,
                      color=[0.22, 0.03, 0.04, 1], children=[caption] + states)

    # level choice: fifteen houses in three rows
    tiles = []
    top, side = 128, 16  # the heading row above the grid; the grid's margin at the sides and below
    for i in range(15):
        col, row = i % 5, i // 5
        number = str(i + 1)
        open_mark = node(ids, "Open", [stretch(), image(BLOOD, sprite=BUTTON, border=[22, 22, 22, 22], borderScale=0.7,
                                                        raycast=False)], [
            label(ids, "Number", number, rect((0, 0), offset=(10, 6), size=(54, 50)), 40, BONE, bold=True),
            label(ids, "Name", levels[number]["title"][0], rect((0, 0), anchor_max=(1, 1), pivot=(0.5, 1),
                                                                 offset=(0, -6), size=(-16, -62)), 28, BONE_DIM),
            # The best time of a won house beside its number, behind a stopwatch; the game fills
            # and shows it.
            node(ids, "Best", [rect((0, 0), anchor_max=(1, 0), pivot=(0.5, 0), offset=(28, 14), size=(-72, 34))], [
                node(ids, "Icon", [rect((0, 0.5), pivot=(0, 0.5), size=(28, 28)),
                                   image(BONE_DIM, sprite="textures/ui/icon_best.png", raycast=False)]),
                # While watching: an eye where the stopwatch was, on a house whose best run is kept.
                node(ids, "Watch", [rect((0, 0.5), pivot=(0, 0.5), size=(30, 30)),
                                    image(BONE, sprite="textures/ui/icon_look.png", raycast=False)], active=False),
                label(ids, "Value", "", rect((0, 0), anchor_max=(1, 1), pivot=(0.5, 0.5), offset=(17, 0), size=(-34, 0)), 24,
                      BONE, "middleRight", True),
            ], active=False),
        ])
        # Fractions of the window: five columns and three rows below the heading, 12 units apart.
        r = rect((col / 5, row / 3), anchor_max=((col + 1) / 5, (row + 1) / 3), pivot=(0.5, 0.5),
                 offset=(side - 2 * side * (col + 0.5) / 5, top - (top + side) * (row + 0.5) / 3),
                 size=(-2 * side / 5 - 12, -(top + side) / 3 - 12))
        tiles.append(button(ids, "Level" + number, r, [call(menu_id, "StartMenuScript.LoadLevel", i + 1)], None,
                            oid=level_ids[i], color=[1, 1, 1, 1], children=[open_mark]))
        tiles[-1]["components"][1] = image([1, 1, 1, 1], sprite="textures/menu_lock.png")
    start = panel(ids, "StartGameWindow", rect((0, 0), anchor_max=(1, 1), pivot=(0.5, 0.5), size=(-48, -32),
                                              safeArea=True, avoidReserved=True), solid=True, children=[
        label(ids, "Heading", "CHOOSE A HOUSE", rect((0, 0), anchor_max=(1, 0), pivot=(0.5, 0), offset=(-91, 14), size=(-742, 56)),
              40, BONE, bold=True),
        label(ids, "Subheading", "Escape one house to open the next.", rect((0, 0), anchor_max=(1, 0), pivot=(0.5, 0),
                                                                          offset=(-91, 70), size=(-742, 44)), 28, BONE_DIM),
    ] + tiles + [
        button(ids, "BackButton", rect((0, 0), offset=(side, 14), size=(260, 100)),
               [call(menu_id, "StartMenuScript.OpenGeneralMenu")], "BACK", hotkey="backspace"),
        difficulty_chooser("DifficultyButton", rect((1, 0), offset=(-side, 14), size=(230, 100)), difficulty_ids[0]),
        # Watching: a tap on a house plays back its best run; the mark shows the switch is on.
        button(ids, "WatchButton", rect((1, 0), offset=(-side - 230 - 12, 14), size=(200, 100)),
               [call(menu_id, "StartMenuScript.ToggleWatchMode")], None, oid=watch_id, color=[0.22, 0.03, 0.04, 1],
               children=[node(ids, "Mark", [stretch(), image(BLOOD_BRIGHT, sprite=BUTTON, border=[22, 22, 22, 22],
                                                             borderScale=0.7, raycast=False)], active=False),
                         label(ids, "Label", "WATCH BEST RUN", stretch(10), 24, BONE, bold=True)]),
    ], active=False, oid=start_id)

    # options: music, language, controls, difficulty
    slider = node(ids, "MusicSlider", [rect((0, 0), offset=(300, 96), size=(320, 28)), image([0.16, 0.1, 0.09, 1]),
                                       {"type": "Slider", "id": music_slider_id, "minValue": 0, "maxValue": 1, "value": 1,
                                        "fillRect": "FILL", "handleRect": "HANDLE"}], [])
    fill = node(ids, "Fill", [stretch(), image(BLOOD_BRIGHT, raycast=False)])
    handle = node(ids, "Handle", [rect((0, 0.5), pivot=(0.5, 0.5), size=(36, 56)),
                                  image(BONE, sprite=BUTTON, border=[22, 22, 22, 22], borderScale=0.5, raycast=False)])
    slider["children"] = [fill, handle]
    slider["components"][2]["fillRect"] = fill["id"]
    slider["components"][2]["handleRect"] = handle["id"]
    lang_buttons = []
    for i, name in enumerate(LANGUAGE_NAMES):
        col, row = i % 5, i // 5
        mark = node(ids, "Mark", [stretch(), image(BLOOD_BRIGHT, sprite=BUTTON, border=[22, 22, 22, 22], borderScale=0.7,
                                                   raycast=False)])
        lang_buttons.append(button(ids, "Language%d" % i, rect((0, 0), offset=(24 + col * 184, 186 + row * 110), size=(176, 100)),
                                   [call(menu_id, "StartMenuScript.SetLanguage", i)], None, oid=language_ids[i],
                                   color=[0.16, 0.08, 0.08, 1],
                                   children=[mark, label(ids, "Name", name, stretch(8), 28, BONE, bold=True)]))
    schemes = []
    for name, caption, oid, x, method in (("SwipeButton", "SWIPE", swipe_id, 340, "ChooseSwContr"),
                                          ("JoystickButton", "JOYSTICK", joystick_id, 640, "ChooseJoystContr")):
        sign = node(ids, "Sign", [rect((0, 0.5), pivot=(0, 0.5), offset=(14, 0), size=(22, 22)),
                                  image(BONE, sprite="textures/ui/disc.png", raycast=False)])
        lbl = label(ids, "Label", caption, rect((0, 0), anchor_max=(1, 1), pivot=(0.5, 0.5), offset=(18, 0), size=(-56, -8)),
                    28, BONE, bold=True)
        schemes.append(button(ids, name, rect((0, 0), offset=(x, 418), size=(280, 100)),
                              [call(menu_id, "StartMenuScript." + method)], None, oid=oid,
                              color=[0.22, 0.03, 0.04, 1], children=[lbl, sign],
                              disabled=[2.2, 1.2, 1.2, 1]))  # the chosen scheme stands out
    show_controls = [call(general_page_id, "Object.SetActive", "false"), call(controls_id, "Object.SetActive", "true")]
    show_general = [call(general_page_id, "Object.SetActive", "true"), call(controls_id, "Object.SetActive", "false")]
    general_page = node(ids, "GeneralPage", [stretch()], [
        label(ids, "Heading", "OPTIONS", rect((0.5, 0), offset=(0, 14), size=(880, 56)), 40, BONE, bold=True),
        label(ids, "MusicLabel", "MUSIC", rect((0, 0), offset=(40, 86), size=(240, 48)), 28, BONE_DIM, "middleLeft", True),
        slider,
        label(ids, "LanguageLabel", "LANGUAGE", rect((0, 0), offset=(40, 138), size=(400, 44)), 28, BONE_DIM, "middleLeft", True),
    ] + lang_buttons + [
        label(ids, "ControlsLabel", "CONTROLS", rect((0, 0), offset=(40, 444), size=(280, 48)), 28, BONE_DIM, "middleLeft", True),
    ] + schemes + [
        button(ids, "BackButton", rect((0.5, 1), offset=(0, -18), size=(260, 100)),
               [call(menu_id, "StartMenuScript.CloseOptionsWindow")], "BACK", hotkey="backspace"),
        difficulty_chooser("DifficultyButton", rect((0, 1), offset=(24, -18), size=(300, 100)), difficulty_ids[1]),
        captions_switch("CaptionsButton", rect((1, 1), offset=(-24, -18), size=(260, 100)), captions_id),
        # the controls window, at the top right beside the heading and past the music slider
        button(ids, "MoreOptionsButton", rect((1, 0), offset=(-24, 24), size=(280, 100)), show_controls, "MORE OPTIONS",
               color=[0.22, 0.03, 0.04, 1]),
    ], oid=general_page_id)
    controls = controls_panel(ids, False, stretch(), show_general, False, options_id, oid=controls_id)
    options = panel(ids, "OptionsWindow", rect(offset=(0, 0), size=(960, 660), safeArea=True, avoidReserved=True),
                    [general_page, controls], active=False, oid=options_id, solid=True)

    ui = canvas(ids, backdrop(ids, 0.15) + title(ids) + [tagline, general, start, options])
    menu = {"id": ids(), "name": "StartMenu", "components": [
        {"type": "StartMenuScript", "id": menu_id, "clickClip": "audio/button_click.ogg", "musicSlider": music_slider_id, "startGameWindow": start_id,
         "optionsWindow": options_id, "generalMenu": general_id, "levelButtons": level_ids,
         "languageButtons": language_ids, "joystickButton": joystick_id, "swipeButton": swipe_id,
         "difficultyButtons": difficulty_ids, "captionsButton": captions_id, "watchButton": watch_id},
        {"type": "AudioSource", "clip": "audio/menu_music.ogg", "loop": True, "playOnStart": True, "volume": 1,
         "bus": "music"}]}
    voice = {"id": ids(), "name": "MenuVoice", "components": [
        {"type": "AudioSource", "volume": 0.4, "bus": "music"},
        {"type": "StartMenuPhrases", "phrases": VOICE_LINES}]}
    return {"comment": "Start menu: general menu, level choice (fifteen houses, opened by progress), options (music, "
                       "ten languages, control scheme), store links, the school and quitting; menu music and voice lines.",
            "objects": [menu, voice, ui]}


def loading():
    ids = Ids()
    levels = json.load(open(os.path.join(CONTENT, "strings", "levels.json"), encoding="utf-8"))["levels"]
    loader_id, fill_id = ids(), ids()
    hints = []
    for number in sorted(levels, key=int):
        for k, hint in enumerate(levels[number]["hints"]):
            hints.append(node(ids, "Hint%s_%d" % (number, k + 1), [stretch(), text(hint[0], 26, BONE)], active=False))
    bar = node(ids, "ProgressFrame", [rect((0.5, 1), offset=(0, -70), size=(760, 30)), image(BONE_DIM, raycast=False)], [
        node(ids, "Track", [stretch(3), image([0.06, 0.02, 0.02, 1], raycast=False)]),
        node(ids, "ProgressFill", [stretch(3), image(BLOOD_BRIGHT, raycast=False, fillMethod="horizontal", fillAmount=0)],
             oid=fill_id),
    ])
    ui = canvas(ids, backdrop(ids, 0.6) + [
        node(ids, "ClownLogo", [rect((0.5, 0), offset=(0, 40), size=(200, 200)), image(sprite="textures/menu_clown.png", raycast=False)]),
        label(ids, "Loading", "LOADING...", rect((0.5, 0), offset=(0, 250), size=(800, 70)), 52, BLOOD_BRIGHT, bold=True),
        panel(ids, "HintPanel", rect((0.5, 0), offset=(0, 350), size=(900, 180)), [
            label(ids, "HintHeading", "HINT", rect((0.5, 0), offset=(0, 10), size=(860, 36)), 24, BLOOD_BRIGHT, bold=True),
            node(ids, "Hints", [rect((0.5, 0), offset=(0, 50), size=(840, 116))], hints),
        ]),
        bar,
    ])
    hint_ids = [h["id"] for h in hints]
    screen = {"id": ids(), "name": "LoadingScreen", "components": [
        {"type": "LoadingLevel", "id": loader_id, "progressBar": fill_id, "hints": hint_ids},
        {"type": "AudioSource", "clip": "audio/loading_music.ogg", "loop": True, "playOnStart": True,
         "bus": "music"}]}
    return {"comment": "Loading screen: a random hint of all the levels' hints, the simulated progress bar, music; "
                       "then the level named by StartMenuScript.levelToLoad.",
            "objects": [screen, ui]}


def school():
    ids = Ids()
    back_id = ids()
    ui = canvas(ids, backdrop(ids, 0.7) + [
        label(ids, "Heading", "THE SCHOOL", rect((0.5, 0), offset=(0, 120), size=(900, 90)), 64, BLOOD_BRIGHT, bold=True),
        label(ids, "Message", "The school is closed for the night. Something is laughing in the corridors.",
              rect((0.5, 0), offset=(0, 250), size=(760, 110)), 28, BONE),
        button(ids, "MainMenuButton", rect((0.5, 0), offset=(0, 420), size=(340, 100)),
               [call(back_id, "MenuButton.ButtonClick")], "MAIN MENU", hotkey="return", oid=back_id,
               extra=[{"type": "MenuButton", "sceneName": "MainMenu"}]),
    ])
    return {"comment": "The school's menu: the scene SceneExit returns to. Its button goes back to the main menu.",
            "objects": [ui]}


if __name__ == "__main__":
    write("startup.json", startup())
    write("main_menu.json", main_menu())
    write("loading.json", loading())
    write("school_scene_menu.json", school())
