// grinhouse: the game. Picks backends from the flags, loads the first scene and runs the frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/automation.h"
#include "app/autopilot.h"
#include "app/runtime.h"
#include "engine/audio/audio.h"
#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/system/system.h"
#include "game/foundation/keys.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "app/web_page.h"
#endif

using namespace gh;

namespace {

constexpr const char* kVersion = "grinhouse 0.1.0";

constexpr const char* kHelp = R"(Usage: grinhouse [options]

Plays the game in a window. Testers, level authors and CI drive the same game without a screen:

  --headless            no window and no audio device; fixed frame time; runs as fast as it can
  --frame-dt S          headless frame time in seconds (default 1/60)
  --scene NAME          start in this scene of the build list (default: build index 0)
  --scene-file PATH     start in a scene file from anywhere
  --seed N              seed of the one random source (default 1)
  --prefs PATH          settings file (default: $XDG_DATA_HOME/grinhouse/prefs.json)
  --pref KEY=VALUE      write a persisted setting before the game starts (its type is the key's)
  --set KEY=VALUE       override an application setting of content/settings.json (a.b for nested keys)
  --seconds S           stop after S seconds of unscaled time (headless: frames x frame time)
  --input FILE          play an input timeline (see README: "<seconds> <verb> <args>" per line)
  --record FILE         write the session's input as a timeline that replays it exactly (with the same
                        scene and --seed; recording runs on the fixed frame time)
  --events FILE         write the event stream as JSON lines ("-" for standard output)
  --screenshot FILE     write a PNG of the frame drawn at --at T seconds (default 1)
  --audio-capture FILE  write the game's sound mix as a WAV file (works headless too)
  --at T                when to take the screenshot, in unscaled seconds
  --size WxH            window size, or the screen a headless run pretends to have (default 1280x720)
  --fullscreen          start fullscreen (F11 toggles)
  --autopilot           play the running level to its win through the player's own input
  --verbose             echo every debug log line on standard error (default: warnings only; the event
                        stream always has them all)
  --help, --version

Exit status: 0 on a normal end; 2 on a bad flag, a bad timeline line or a scene that does not load.
)";

struct Flags {
    bool headless = false;
    float frameDt = 1.0f / 60.0f;
    std::string scene, sceneFile, prefs, input, events, screenshot, record, audioCapture;
    float screenshotAt = 1.0f;
    uint64_t seed = 1;
    double seconds = -1;
    int width = 1280, height = 720;
    bool fullscreen = false, autopilot = false, verbose = false;
    std::vector<std::pair<std::string, std::string>> prefsToWrite, settings;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "grinhouse: %s\n", message.c_str());
    std::exit(2);
}

bool SplitAssignment(const std::string& text, std::pair<std::string, std::string>& out) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    out = {text.substr(0, eq), text.substr(eq + 1)};
    return true;
}

double ParseNumber(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end) Fail(flag + " takes a number, not \"" + text + "\"");
    return v;
}

Flags ParseFlags(int argc, char** argv) {
    Flags f;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(a + " needs a value (see --help)");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::puts(kVersion);
            std::exit(0);
        } else if (a == "--headless") f.headless = true;
        else if (a == "--frame-dt") {
            f.frameDt = float(ParseNumber(a, value()));
            if (!(f.frameDt > 0 && f.frameDt <= 0.25f)) Fail("--frame-dt must be above 0 and at most 0.25");
        } else if (a == "--scene") f.scene = value();
        else if (a == "--scene-file") f.sceneFile = value();
        else if (a == "--seed") {
            std::string s = value();
            char* end = nullptr;
            f.seed = std::strtoull(s.c_str(), &end, 10);
            if (s.empty() || *end) Fail("--seed takes a whole number, not \"" + s + "\"");
        } else if (a == "--prefs") f.prefs = value();
        else if (a == "--pref" || a == "--set") {
            std::pair<std::string, std::string> kv;
            std::string s = value();
            if (!SplitAssignment(s, kv)) Fail(a + " takes KEY=VALUE, not \"" + s + "\"");
            (a == "--pref" ? f.prefsToWrite : f.settings).push_back(kv);
        } else if (a == "--seconds") {
            f.seconds = ParseNumber(a, value());
            if (f.seconds < 0) Fail("--seconds must not be negative");
        } else if (a == "--input") f.input = value();
        else if (a == "--record") f.record = value();
        else if (a == "--audio-capture") f.audioCapture = value();
        else if (a == "--events") f.events = value();
        else if (a == "--screenshot") f.screenshot = value();
        else if (a == "--at") f.screenshotAt = float(ParseNumber(a, value()));
        else if (a == "--size") {
            std::string s = value();
            if (std::sscanf(s.c_str(), "%dx%d", &f.width, &f.height) != 2 || f.width < 64 || f.height < 64)
                Fail("--size takes WIDTHxHEIGHT, not \"" + s + "\"");
        } else if (a == "--fullscreen") f.fullscreen = true;
        else if (a == "--autopilot") f.autopilot = true;
        else if (a == "--verbose") f.verbose = true;
        else Fail("unknown flag \"" + a + "\" (see --help)");
    }
    return f;
}

void WritePrefs(const Flags& f) {
    for (auto& [key, text] : f.prefsToWrite) {
        const keys::KeyInfo* k = keys::FindKey(key);
        if (!k) Fail("--pref: \"" + key + "\" is not a setting of the game");
        char* end = nullptr;
        if (k->type == keys::KeyType::Float) {
            float v = std::strtof(text.c_str(), &end);
            if (text.empty() || *end) Fail("--pref " + key + " takes a number");
            Store().SetFloat(key, v);
        } else {
            long v = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end) Fail("--pref " + key + " takes a whole number");
            Store().SetInt(key, int32_t(v));
        }
    }
}

struct App {
    Flags flags;
    std::unique_ptr<Runtime> runtime;
    Automation automation;
    std::unique_ptr<Autopilot> autopilot;  // --autopilot: plays the level to its win
    bool screenshotTaken = false;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    // One frame; false once the run is over. The platform loop (or the browser) calls it.
    bool Frame() {
        Engine& e = runtime->engine();
        if (e.QuitRequested()) return false;
        float dt = flags.frameDt;
        if (!flags.headless && flags.record.empty()) {
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        if (!flags.screenshot.empty() && !screenshotTaken && GameTime().unscaledTime + dt >= flags.screenshotAt) {
            runtime->render().RequestScreenshot(flags.screenshot);
            screenshotTaken = true;
        }
        e.RunFrame(dt);
        if (flags.seconds >= 0 && GameTime().unscaledTime >= flags.seconds - 1e-9) return false;
        return !e.QuitRequested();
    }
};

App* gApp = nullptr;

#ifdef __EMSCRIPTEN__
void BrowserFrame() {
    Engine& e = gApp->runtime->engine();
    if (WebPageBeforeFrame(e)) gApp->last = std::chrono::steady_clock::now();
    if (!gApp->Frame()) emscripten_cancel_main_loop();
    else WebPageAfterFrame(e);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    App app;
    gApp = &app;
    app.flags = ParseFlags(argc, argv);
    Flags& f = app.flags;

    if (!f.events.empty() && !Events().Open(f.events)) Fail("cannot write the event stream to " + f.events);
    // The autopilot's story goes to standard output unless that carries the event stream.
    bool narrate = f.autopilot && f.events != "-";
    ConnectEventStream([narrate](std::string_view text) { return narrate && text.rfind("autopilot", 0) == 0; });
    SetLogEchoWarningsOnly(!f.verbose);

#ifndef __EMSCRIPTEN__
    if (!f.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
        Fail("no display found. Run headless with --headless (for example: grinhouse --headless --scene 1 "
             "--autopilot --events -), or start a display (xvfb-run grinhouse).");
#endif

    RuntimeOptions ro;
    ro.engine.headless = f.headless;
    ro.engine.frameDt = f.frameDt;
    ro.engine.seed = f.seed;
    ro.engine.prefsPath = f.prefs;
    ro.width = f.width;
    ro.height = f.height;
    ro.fullscreen = f.fullscreen;
    app.runtime = std::make_unique<Runtime>(ro);
    SetUrlOpeningEnabled(!f.headless);
    if (!app.runtime->WindowOk())
        Fail("cannot open a window (" + app.runtime->WindowError() + "). Run headless with --headless.");

    // The remote switch's address is the deployment's (a build setting); a development build
    // asks its own server: the desktop's local one, or the page's origin in the browser.
#ifdef GH_REMOTE_SWITCH_URL
    AppSettings().Override("remoteSwitchUrl", GH_REMOTE_SWITCH_URL, nullptr);
#elif defined(__EMSCRIPTEN__)
    WebPageDevelopmentSettings();
#endif
    for (auto& [key, value] : f.settings) {
        std::string err;
        if (!AppSettings().Override(key, value, &err)) Fail("--set: " + err);
    }
    WritePrefs(f);

    if (!f.input.empty()) {
        std::string err;
        auto text = ReadTextFile(f.input, &err);
        if (!text) Fail(err);
        std::vector<TimelineAction> actions;
        if (!ParseTimeline(*text, f.input, actions, err)) Fail(err);
        app.automation.SetTimeline(std::move(actions));
    }
    app.runtime->AddAfterInput(&app.automation);
    if (!f.audioCapture.empty() && !app.runtime->audio().StartCapture(f.audioCapture))
        Fail("cannot write the sound capture to " + f.audioCapture);

    FILE* record = nullptr;
    if (!f.record.empty()) {
        record = std::fopen(f.record.c_str(), "w");
        if (!record) Fail("cannot write the recording to " + f.record);
        std::fprintf(record, "# recorded by %s; replay with --input %s%s%s --seed %llu --frame-dt %.9g\n", kVersion,
                     f.record.c_str(), f.scene.empty() ? "" : " --scene ", f.scene.c_str(),
                     static_cast<unsigned long long>(f.seed), f.frameDt);
        float frameDt = f.frameDt;
        // A device event applied in frame k was injected by the timeline one frame earlier.
        SetInputRecorder([record, frameDt](const std::string& words) {
            double t = std::max(0.0, GameTime().unscaledTime - frameDt);
            std::fprintf(record, "%.6f %s\n", t, words.c_str());
        });
    }
    if (f.autopilot) {
        app.autopilot = std::make_unique<Autopilot>();
        app.runtime->AddAfterInput(app.autopilot.get());
    }

    Scenes().AddLoadListener([](const SceneInfo& s) { EmitEvent("scene", {{"name", s.name}, {"index", s.buildIndex}}); });
    std::string err;
    bool haveBuildList = LoadBuildList(&err);
    LoadReport report;
    if (!f.sceneFile.empty()) {
        if (!Scenes().LoadSceneFile(f.sceneFile, SceneInfo{f.scene.empty() ? "file" : f.scene, -1}, &report))
            Fail("scene file does not load:\n" + report.Text());
    } else {
        if (!haveBuildList) Fail(err);
        std::string name = f.scene.empty() ? Scenes().BuildList().at(0).name : f.scene;
        if (!Scenes().LoadSceneNow(name, &report)) Fail("scene \"" + name + "\" does not load:\n" + report.Text());
    }

#ifdef __EMSCRIPTEN__
    WebPageStart();
    emscripten_set_main_loop(BrowserFrame, 0, 1);
#else
    while (app.Frame()) {
    }
#endif
    if (!f.audioCapture.empty()) app.runtime->audio().StopCapture();
    app.runtime.reset();
    if (record) {
        SetInputRecorder(nullptr);
        std::fclose(record);
    }
    Events().Close();
    return 0;
}
