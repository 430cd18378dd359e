// web_page.cpp - what the page reports about its life, turned into the game's own actions.
//
// A phone's page goes away without warning: the player switches apps (hidden), pulls down the
// notification shade (blur), turns the phone upright (the page covers the game), or the system
// takes the touches away. Each of these opens the game's pause window (the pause button's
// "pause" key), lets go of every finger, writes the store at once and then holds the frames
// still until the page is back. The device's back button arrives as a press of "escape".
#include "app/web_page.h"

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/input/input.h"
#include "engine/render/overlay.h"
#include "engine/ui/ui.h"
#include "game/menus/start_menu_script.h"

namespace gh {

namespace {

// Why the page is away, as pre.js sends it: bit 1 hidden (another app or tab is in front; no
// frames come meanwhile), 2 blurred (visible but not in front: a system sheet, a dialog),
// 4 held upright (the page covers the game).
constexpr int kHidden = 1;

struct PageState {
    int away = 0;
    int pauseStep = 0;     // 1 press "pause", 2 release it (the button clicks), 3 stand still
    bool backPressed = false;
    bool backDown = false;
    bool focusBack = false;  // the page came back: the next frame starts a fresh clock
};
PageState gPage;

void LetGoOfEveryFinger() {
    std::vector<Touch> down(Touches().begin(), Touches().end());
    for (const Touch& t : down)
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Cancelled)
            InjectTouch(t.id, TouchPhase::Cancelled, t.position);
}

// A page cannot quit: a button whose click would quit the game is not shown at all, and the
// buttons beside it take its room.
void HideQuitButtons() {
    ForEachObject([](Object& o) {
        if (Button* b = o.Get<Button>())
            for (const UiCall& c : b->onClick)
                if (c.method.size() >= 9 && c.method.compare(c.method.size() - 9, 9, ".QuitGame") == 0) HideClosingUpRow(o);
    });
}

// The screen as the page knows it: CSS pixels an inch (a phone's are about 1/160 inch, a
// monitor's 1/96), the drawable pixels a CSS pixel (the render scale), and the safe-area insets
// in CSS pixels. The interface sizes its buttons and text in millimetres from these.
void PassScreenMetrics() {
    static float page[6] = {0};
    const int known = EM_ASM_INT({
        var s = Module.ghScreen;
        if (!s) return 0;
        var f = HEAPF32;
        var i = $0 >> 2;
        f[i] = s.cssPerInch; f[i + 1] = s.scale;
        f[i + 2] = s.insets[0]; f[i + 3] = s.insets[1]; f[i + 4] = s.insets[2]; f[i + 5] = s.insets[3];
        return 1;
    }, page);
    if (!known) return;
    ScreenMetrics m;
    m.dotsPerInch = page[0] * page[1];
    m.safeInsets = Vec4(page[2], page[3], page[4], page[5]) * page[1];
    const ScreenMetrics& now = GetScreenMetrics();
    if (now.dotsPerInch == m.dotsPerInch && now.safeInsets == m.safeInsets) return;
    SetScreenMetrics(m);
    char line[160];
    std::snprintf(line, sizeof line, "screen: %.0f dots an inch, safe insets %.0f %.0f %.0f %.0f px", m.dotsPerInch,
                  m.safeInsets.x, m.safeInsets.y, m.safeInsets.z, m.safeInsets.w);
    Log(line);
}

void StartPause() {
    if (gPage.pauseStep == 0) gPage.pauseStep = 1;
    LetGoOfEveryFinger();
    Store().Flush();
}

}  // namespace

bool WebPageBeforeFrame(Engine& engine) {
    PassScreenMetrics();
    if (gPage.backDown) {
        InjectKey("escape", false);
        gPage.backDown = false;
    } else if (gPage.backPressed) {
        InjectKey("escape", true);
        gPage.backPressed = false;
        gPage.backDown = true;
    }
    const bool freshClock = gPage.focusBack;
    gPage.focusBack = false;
    if (!engine.Focused()) return freshClock;
    if (gPage.pauseStep == 1) {
        InjectKey("pause", true);
        gPage.pauseStep = 2;
    } else if (gPage.pauseStep == 2) {
        InjectKey("pause", false);
        gPage.pauseStep = 3;
    }
    return freshClock;
}

void WebPageAfterFrame(Engine& engine) {
    if (gPage.pauseStep == 3) {
        gPage.pauseStep = 0;
        if (gPage.away) engine.SetFocused(false);
    }
}

void WebPageDevelopmentSettings() {
    std::string origin = emscripten_run_script_string("location.origin");
    AppSettings().Override("remoteSwitchUrl", origin + "/ads-switch.txt", nullptr);
}

void WebPageStart() {
    // A level's content is fetched when it is chosen: the loading screen's time covers the
    // download, and the level's load waits for it should the network be slower.
    Scenes().SetContentGate([](const std::string& scene) {
        return EM_ASM_INT({ return Module.ghSceneReady ? Module.ghSceneReady(UTF8ToString($0)) : 1; }, scene.c_str()) != 0;
    });
    Scenes().AddLoadListener([](const SceneInfo& s) {
        HideQuitButtons();
        if (s.name == "Loading") {
            std::string level = std::to_string(StartMenuScript::levelToLoad);
            EM_ASM({ if (Module.ghPrefetchScene) Module.ghPrefetchScene(UTF8ToString($0)); }, level.c_str());
        }
        EM_ASM({ if (Module.ghSceneLoaded) Module.ghSceneLoaded(UTF8ToString($0)); }, s.name.c_str());
    });
    // A fixed render scale from the settings (a real deployment or a player may want one);
    // 0 lets the page choose from the frame time.
    float scale = float(AppSettings().GetNumber("renderScale", 0.0));
    EM_ASM({ if (Module.ghSetRenderScale) Module.ghSetRenderScale($0); }, scale);
    // A phone plays by touch and has no keyboard to remap until a key comes from one; a desktop
    // browser's main pointer is a mouse, beside a keyboard.
    SetKeyboardExpected(EM_ASM_INT({ return window.matchMedia && matchMedia('(pointer: coarse)').matches ? 0 : 1; }) != 0);
    Log(KeyboardPresent() ? "input: a keyboard is expected" : "input: touch only until a key is pressed");
}

}  // namespace gh

extern "C" {

// The page's away reasons changed (a mask of kHidden, kBlurred, kUpright; 0 when it is back).
EMSCRIPTEN_KEEPALIVE void gh_page_away(int mask) {
    using namespace gh;
    Engine* engine = Engine::Current();
    if (!engine) return;
    const int was = gPage.away;
    gPage.away = mask;
    if (!was && mask) StartPause();
    if (mask & kHidden) engine->SetFocused(false);  // no frames come while hidden anyway
    if (!mask && was) {
        if (!engine->Focused()) gPage.focusBack = true;
        engine->SetFocused(true);
    } else if (mask && gPage.pauseStep == 0) {
        engine->SetFocused(false);
    }
}

// The system took the touches away (touchcancel): the player's fingers are no longer known.
EMSCRIPTEN_KEEPALIVE void gh_page_touches_lost() { gh::StartPause(); }

// The device's back button (the page's history went back): the game's back, for one frame.
EMSCRIPTEN_KEEPALIVE void gh_page_back() { gh::gPage.backPressed = true; }

// The page is being left or hidden: whatever changed is written now.
EMSCRIPTEN_KEEPALIVE void gh_page_flush_store() { gh::Store().Flush(); }

}
