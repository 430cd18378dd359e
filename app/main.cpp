// grinhouse: the game. Picks backends from the flags, loads the first scene and runs the frames.
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/automation.h"
#include "app/autopilot.h"
#include "app/runtime.h"
#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "engine/render/render.h"
#include "engine/system/system.h"
#include "game/foundation/keys.h"
#include "game/replay/run_keeper.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "app/web_page.h"
#endif

using namespace gh;

namespace {

// The --record header carries this string too, so a timeline says which version produced it.
constexpr const char* kVersion = "grinhouse 0.1.0";

// Printed as it stands by --help. The defaults quoted here (1/60, seed 1, 1280x720, one second for
// --at) are repeated in Flags, and the list of flags in ParseFlags; nothing ties them together, so
// a change to one needs the same change in the other.
constexpr const char* kHelp = R"(Usage: grinhouse [options]

Plays the game in a window. Testers, level authors and CI drive the same game without a screen:

  --headless            no window and no audio device; fixed frame time; runs as fast as it can
  --frame-dt S          headless frame time in seconds (default 1/60)
  --scene NAME          start in this scene of the build list (default: build index 0)
  --scene-file PATH     start in a scene file from anywhere; the scene is named by --scene NAME if given
                        (a level's number: "--scene 7 --scene-file F" plays F as level 7), else by the
                        file's own "level" number, else "file". Its navigation mesh is cached in
                        $XDG_CACHE_HOME/grinhouse/navcache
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

Environment: GRINHOUSE_CONTENT and GRINHOUSE_BUILT_CONTENT name other content folders (the sources
and the built levels; default: those of the build).

Exit status: 0 on a normal end; 2 on a bad flag, a bad timeline line or a scene that does not load;
1 when an output (--events, --record, --audio-capture) could not be written in full.
)";

// The command line after ParseFlags, with the defaults for what was not given. An empty string
// means the flag was absent; main and App::Frame test for that, so giving "" as a value is the
// same as leaving the flag out.
struct Flags {
    bool headless = false;
    float frameDt = 1.0f / 60.0f;
    std::string scene, sceneFile, prefs, input, events, screenshot, record, audioCapture;
    float screenshotAt = 1.0f;
    uint64_t seed = 1;
    // Negative means no limit. Zero is a real limit: Frame tests it after running a frame, so
    // --seconds 0 runs one frame and stops.
    double seconds = -1;
    int width = 1280, height = 720;
    bool fullscreen = false, autopilot = false, verbose = false;
    // Both lists keep command-line order and are applied in that order, repeated keys included.
    std::vector<std::pair<std::string, std::string>> prefsToWrite, settings;
};

// Control characters (a NUL in a file name or a timeline) are shown, not obeyed.
std::string Printable(const std::string& text) {
    std::string out;
    // Read as unsigned, bytes from 0x80 up count as large values and pass through, so UTF-8 text
    // survives. As signed chars they would be negative and be escaped as control characters.
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) out.push_back(char(c));
        else if (c == '\n' || c == '\t') out.push_back(char(c));
        else {
            // Four characters and the terminator, so eight bytes are enough: an escape byte comes
            // out as \x1b.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Ends the run with status 2 for a bad flag, timeline or scene. std::exit does not unwind main, so
// App and its Runtime are not destroyed on this path. Callers count on it not returning: they use
// the checked value straight after without an else.
[[noreturn]] void Fail(const std::string& message) {
    std::string line = "grinhouse: " + Printable(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::exit(2);
}

// Cuts at the first '=', so "a=b=c" gives key "a" and value "b=c", and "a=" gives an empty value.
// A text with no '=' or nothing before it is refused and leaves out untouched.
bool SplitAssignment(const std::string& text, std::pair<std::string, std::string>& out) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    out = {text.substr(0, eq), text.substr(eq + 1)};
    return true;
}

// The longest run a flag may ask for, in seconds (about four months).
constexpr double kMaxRunSeconds = 1e7;

// Returns a number within lo and hi, both included, or ends the run through Fail. The whole text
// has to be the number: strtod would stop quietly at trailing letters, skip leading blanks and not
// see past a NUL, so each of those is tested on its own.
double ParseNumber(const std::string& flag, const std::string& text, double lo, double hi) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || text.size() != std::strlen(text.c_str()) || std::isspace(static_cast<unsigned char>(text[0])))
        Fail(flag + " takes a number, not \"" + text + "\"");
    // strtod also accepts "inf" and "nan" and turns an overflow such as 1e999 into infinity. NaN
    // compares false against both bounds, so only the isfinite test catches it.
    if (!std::isfinite(v) || v < lo || v > hi) {
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", lo, hi);
        Fail(flag + " must be " + range + ", not \"" + text + "\"");
    }
    return v;
}

// "1280x720": two whole numbers and nothing else.
bool ParseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    // Eleven characters is the length of "16384x16384", the largest size --size accepts. The cap
    // also leaves at most nine digits on either side, which fits an int, so the atoi calls below
    // cannot overflow.
    if (x == std::string::npos || x == 0 || x + 1 >= s.size() || s.size() > 11) return false;
    // Only the first 'x' is exempt from the digit test, so "1x2x3", signs and blanks are refused.
    // The limits on the numbers themselves are the caller's to check.
    for (size_t i = 0; i < s.size(); ++i)
        if (i != x && !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    w = std::atoi(s.substr(0, x).c_str());
    h = std::atoi(s.substr(x + 1).c_str());
    return true;
}

// Reads the arguments left to right; a repeated single-value flag keeps its last value, while
// --pref and --set add up. Any mistake ends the run through Fail, and --help and --version exit
// with 0 as soon as they are reached, so flags after them are not looked at.
Flags ParseFlags(int argc, char** argv) {
    Flags f;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as a
        // flag. It is taken whatever it looks like: in "--input --headless" the file name is
        // "--headless".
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
            // Below a tenth of a millisecond a run of any length never ends.
            f.frameDt = float(ParseNumber(a, value(), 0.0001, 0.25));
        } else if (a == "--scene") f.scene = value();
        else if (a == "--scene-file") f.sceneFile = value();
        else if (a == "--seed") {
            std::string s = value();
            // strtoull would accept a minus sign and wrap it to a huge seed, so only digits pass.
            // Twenty is the digit count of the largest 64-bit value; a twenty-digit number above
            // it is caught by ERANGE below.
            bool digits = !s.empty() && s.size() <= 20 &&
                          std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
            // strtoull sets errno on overflow but does not clear it on success, so a value left by
            // an earlier call would look like a seed out of range.
            errno = 0;
            f.seed = digits ? std::strtoull(s.c_str(), nullptr, 10) : 0;
            if (!digits || errno == ERANGE)
                Fail("--seed takes a whole number from 0 to 18446744073709551615, not \"" + s + "\"");
        } else if (a == "--prefs") f.prefs = value();
        else if (a == "--pref" || a == "--set") {
            std::pair<std::string, std::string> kv;
            std::string s = value();
            if (!SplitAssignment(s, kv)) Fail(a + " takes KEY=VALUE, not \"" + s + "\"");
            (a == "--pref" ? f.prefsToWrite : f.settings).push_back(kv);
        } else if (a == "--seconds") {
            f.seconds = ParseNumber(a, value(), 0, kMaxRunSeconds);
        } else if (a == "--input") f.input = value();
        else if (a == "--record") f.record = value();
        else if (a == "--audio-capture") f.audioCapture = value();
        else if (a == "--events") f.events = value();
        else if (a == "--screenshot") f.screenshot = value();
        else if (a == "--at") f.screenshotAt = float(ParseNumber(a, value(), 0, kMaxRunSeconds));
        else if (a == "--size") {
            std::string s = value();
            // ParseSize writes straight into the flags before the range is known. That does no
            // harm because a refused size ends the run here.
            if (!ParseSize(s, f.width, f.height) || f.width < 64 || f.height < 64 || f.width > 16384 ||
                f.height > 16384)
                Fail("--size takes WIDTHxHEIGHT, each 64 to 16384, not \"" + s + "\"");
        } else if (a == "--fullscreen") f.fullscreen = true;
        else if (a == "--autopilot") f.autopilot = true;
        else if (a == "--verbose") f.verbose = true;
        else Fail("unknown flag \"" + a + "\" (see --help)");
    }
    return f;
}

// Values the settings file cannot hold are refused here, before anything is written.
void WritePrefs(const Flags& f) {
    // The key table decides how the text is read, so a key must be listed there to be written.
    // Keys that are not Float take the whole-number branch.
    for (auto& [key, text] : f.prefsToWrite) {
        const keys::KeyInfo* k = keys::FindKey(key);
        if (!k) Fail("--pref: \"" + key + "\" is not a setting of the game");
        char* end = nullptr;
        errno = 0;
        if (k->type == keys::KeyType::Float) {
            double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end || std::isspace(static_cast<unsigned char>(text[0])))
                Fail("--pref " + key + " takes a number, not \"" + text + "\"");
            // The store holds floats, so a number that is fine as a double can still be too large:
            // 1e39 is finite but above FLT_MAX, about 3.4e38, and is refused.
            if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
                Fail("--pref " + key + " takes a finite number within the range of a float, not \"" + text + "\"");
            Store().SetFloat(key, float(v));
        } else {
            // Base 10 stops at the first character that is not a digit, so "1.5" leaves ".5"
            // unread and is refused rather than cut to 1.
            long long v = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end || std::isspace(static_cast<unsigned char>(text[0])))
                Fail("--pref " + key + " takes a whole number, not \"" + text + "\"");
            // The parse is 64 bits wide so that 2147483648 arrives intact and can be refused,
            // where the cast below would change its value.
            if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
                Fail("--pref " + key + " takes a whole number from -2147483648 to 2147483647, not \"" + text + "\"");
            Store().SetInt(key, int32_t(v));
        }
    }
}

// Single values of the advertising simulation that --set may give although the settings file
// does not hold them (content/ads/README.md).
constexpr const char* kSimulationOverrides[] = {
    "ads.initialize", "ads.fill", "ads.loadError", "ads.show", "ads.showError", "ads.bannerFill",
    "ads.mediationFill", "ads.mediationReady", "ads.mediationShow", "ads.mediationBannerFill",
    "ads.answerDelayFrames", "ads.answerDelaySeconds", "ads.adSeconds", "ads.autoCloseSeconds"};

// --set goes in before anything reads the settings: the engine reloads the file and keeps them.
void ApplySettingOverrides(const Flags& f) {
    if (f.settings.empty()) return;
    std::string file = DefaultContentRoot() + "/settings.json", err;
    // The file has to be loaded before the loop, since a key counts as known by being found in it.
    // Without a settings file only the names in kSimulationOverrides pass.
    if (std::filesystem::exists(file) && !AppSettings().LoadFile(file, &err)) Fail(err);
    for (auto& [key, value] : f.settings) {
        // A misspelt key is stopped here with a message of its own instead of being stored as a
        // setting that nothing reads.
        bool known = AppSettings().Find(key) != nullptr;
        for (const char* k : kSimulationOverrides) known = known || key == k;
        if (!known) Fail("--set: \"" + key + "\" is not a setting (see docs/settings.md)");
        if (!AppSettings().Override(key, value, &err, true)) Fail("--set: " + err);
    }
}

// A scene file's own level number, if it states one.
std::string SceneFileLevel(const std::string& path) {
    // Returns the number as text, or an empty string when the file cannot be read, is not valid
    // JSON or has no whole-number "level". Nothing is reported, because main then names the scene
    // "file" and the scene load gives the real error.
    auto text = ReadTextFile(path);
    if (!text) return {};
    // The last two arguments turn exceptions off and allow comments. A failed parse gives a
    // discarded value, which is not an object, so the next line covers it.
    auto doc = nlohmann::json::parse(*text, nullptr, false, true);
    if (!doc.is_object() || !doc.contains("level") || !doc["level"].is_number_integer()) return {};
    return std::to_string(doc["level"].get<int64_t>());
}

// What one run owns. The engine inside runtime holds plain pointers to automation, keeper and
// autopilot, and members are destroyed in reverse order, which would take runtime last; main
// therefore has to reset runtime itself while the other three are still alive.
struct App {
    Flags flags;
    std::unique_ptr<Runtime> runtime;
    Automation automation;
    RunKeeper keeper;  // keeps best runs and plays them back
    std::unique_ptr<Autopilot> autopilot;  // --autopilot: plays the level to its win
    bool screenshotTaken = false;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    // One frame; false once the run is over. The platform loop (or the browser) calls it.
    bool Frame() {
        Engine& e = runtime->engine();
        // Catches a quit asked for outside a frame, for example while the first scene loaded,
        // before another frame is run.
        if (e.QuitRequested()) return false;
        float dt = flags.frameDt;
        // Wall-clock time is used only in a window with no recording. A recording needs the fixed
        // step, because its header tells the replay to use the same --frame-dt and the times
        // written are worked out from it.
        if (!flags.headless && flags.record.empty()) {
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        dt = keeper.FrameTime(dt);  // a best run plays back on its own frame times
        // The clock still shows the previous frame, so dt is added to get the time of the one
        // about to run. With --at 1 the request goes in before the first frame that reaches one
        // second, and the flag keeps later frames from asking again.
        if (!flags.screenshot.empty() && !screenshotTaken && GameTime().unscaledTime + dt >= flags.screenshotAt) {
            runtime->render().RequestScreenshot(flags.screenshot);
            screenshotTaken = true;
        }
        e.RunFrame(dt);
        // The clock is a sum of many small steps, so it can land a hair under the limit; the
        // tolerance keeps that rounding from costing one extra frame.
        if (flags.seconds >= 0 && GameTime().unscaledTime >= flags.seconds - 1e-9) return false;
        return !e.QuitRequested();
    }
};

// The browser's frame callback takes no argument, so BrowserFrame finds the run through this. main
// sets it before anything else.
App* gApp = nullptr;

#ifdef __EMSCRIPTEN__
// When WebPageBeforeFrame returns true the clock restarts, so the time that passed up to then is
// not handed to the game as one long step. After the last frame the loop is cancelled and
// WebPageAfterFrame is not called.
void BrowserFrame() {
    Engine& e = gApp->runtime->engine();
    if (WebPageBeforeFrame(e)) gApp->last = std::chrono::steady_clock::now();
    if (!gApp->Frame()) emscripten_cancel_main_loop();
    else WebPageAfterFrame(e);
}
#endif

}  // namespace

// The order here matters: the event stream opens before the Runtime so that startup is logged,
// --set goes in before the engine exists and --pref after it, and the input sources and the
// recorder are in place before the first scene loads. After the loop the outputs are closed in an
// order of their own.
int main(int argc, char** argv) {
    App app;
    gApp = &app;
    app.flags = ParseFlags(argc, argv);
    Flags& f = app.flags;

    if (!f.events.empty() && !Events().Open(f.events)) Fail("cannot write the event stream to " + f.events);
    // The autopilot's story goes to standard output unless that carries the event stream.
    bool narrate = f.autopilot && f.events != "-";
    // rfind with position 0 only tests the start of the text, so this picks lines beginning with
    // "autopilot". With --events - standard output belongs to the JSON lines, and narration would
    // break them up.
    ConnectEventStream([narrate](std::string_view text) { return narrate && text.rfind("autopilot", 0) == 0; });
    SetLogEchoWarningsOnly(!f.verbose);

#ifndef __EMSCRIPTEN__
    // Any one of the three variables is enough to go on. Without them a windowed start has nowhere
    // to draw, so the message names the ways out before the engine is built.
    if (!f.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
        Fail("no display found. Run headless with --headless (for example: grinhouse --headless --scene 1 "
             "--autopilot --events -), or start a display (xvfb-run grinhouse).");
#endif

    ApplySettingOverrides(f);
    RuntimeOptions ro;
    ro.engine.headless = f.headless;
    ro.engine.frameDt = f.frameDt;
    ro.engine.seed = f.seed;
    ro.engine.prefsPath = f.prefs;
    ro.width = f.width;
    ro.height = f.height;
    ro.fullscreen = f.fullscreen;
    // Scene files from anywhere keep their meshes in the user's cache, not in the build's content.
    if (!f.sceneFile.empty()) ro.navCacheFolder = UserNavCacheFolder();
    app.runtime = std::make_unique<Runtime>(ro);
    // A headless run, such as one under CI, must not open pages in a browser.
    SetUrlOpeningEnabled(!f.headless);
    // The Runtime constructor records a window failure and carries on, so this is the place where
    // such a run has to stop.
    if (!app.runtime->WindowOk())
        Fail("cannot open a window (" + app.runtime->WindowError() + "). Run headless with --headless.");

    // The remote switch's address is the deployment's (a build setting); a development build
    // asks its own server: the desktop's local one, or the page's origin in the browser.
#ifdef GH_REMOTE_SWITCH_URL
    AppSettings().Override("remoteSwitchUrl", GH_REMOTE_SWITCH_URL, nullptr);
#elif defined(__EMSCRIPTEN__)
    WebPageDevelopmentSettings();
#endif
    // The command line still wins over the build's default.
    for (auto& [key, value] : f.settings) {
        std::string err;
        if (!AppSettings().Override(key, value, &err, true)) Fail("--set: " + err);
    }
    // Comes after the Runtime, which was given the settings file's path, and before the volume
    // check below, so that --pref Volume=1 already counts there.
    WritePrefs(f);
    // A new settings file reads both volumes as 0 until the start menu's first run writes them, so a
    // level started directly records silence: say so rather than leave a tester with an empty WAV.
    if (!f.audioCapture.empty() && Store().GetFloat("Volume") == 0.0f && Store().GetFloat("MusicVolume") == 0.0f)
        std::fputs("grinhouse: --audio-capture: both volumes in the settings file are 0 (a new settings file before the "
                   "start menu has run), so the capture will be silent; add --pref Volume=1 --pref MusicVolume=1\n",
                   stderr);

    // The whole timeline is read and parsed before the first frame, so a bad line stops the run at
    // once with status 2 and not halfway through a level.
    if (!f.input.empty()) {
        std::string err;
        auto text = ReadTextFile(f.input, &err);
        if (!text) Fail("--input: " + err);
        std::vector<TimelineAction> actions;
        if (!ParseTimeline(*text, f.input, actions, err)) Fail(err);
        app.automation.SetTimeline(std::move(actions));
    }
    // Each call places its subsystem after the ones added before it. A frame therefore runs the
    // timeline, then the keeper, then the autopilot if there is one, all after input and before
    // the interface.
    app.runtime->AddAfterInput(&app.automation);
    app.runtime->AddAfterInput(&app.keeper);
    if (!f.audioCapture.empty() && !app.runtime->audio().StartCapture(f.audioCapture))
        Fail("cannot write the sound capture to " + f.audioCapture);

    FILE* record = nullptr;
    if (!f.record.empty()) {
        record = std::fopen(f.record.c_str(), "w");
        if (!record) Fail("cannot write the recording to " + f.record);
        // The first line of the recording is the command that replays it. Nine significant digits
        // are enough to read a float back exactly, so the replay steps by the very same frame
        // time: 1/60 is written as 0.0166666675.
        std::fprintf(record, "# recorded by %s; replay with --input %s%s%s --seed %llu --frame-dt %.9g\n", kVersion,
                     f.record.c_str(), f.scene.empty() ? "" : " --scene ", f.scene.c_str(),
                     static_cast<unsigned long long>(f.seed), f.frameDt);
        float frameDt = f.frameDt;
        // A device event applied in frame k was injected by the timeline one frame earlier.
        SetInputRecorder([record, frameDt](const std::string& words) {
            // At 1/60 an event applied when the clock reads 0.05 is written as 0.033333. The clamp
            // keeps one applied within the first frame from getting a negative time.
            double t = std::max(0.0, GameTime().unscaledTime - frameDt);
            std::fprintf(record, "%.6f %s\n", t, words.c_str());
        });
    }
    if (f.autopilot) {
        app.autopilot = std::make_unique<Autopilot>();
        app.runtime->AddAfterInput(app.autopilot.get());
    }

    // Added before the first load, so the opening scene is reported like those after it.
    Scenes().AddLoadListener([](const SceneInfo& s) { EmitEvent("scene", {{"name", s.name}, {"index", s.buildIndex}}); });
    std::string err;
    // A missing or bad build list is only fatal when the scene comes from it. A --scene-file run
    // goes on without one, so the result is kept and tested in the other branch.
    bool haveBuildList = LoadBuildList(&err);
    app.keeper.BeforeFirstScene();
    LoadReport report;
    if (!f.sceneFile.empty()) {
        // The name is --scene if given, else the file's own level number, else "file". Index -1
        // marks a scene that is not in the build list.
        std::string name = !f.scene.empty() ? f.scene : SceneFileLevel(f.sceneFile);
        if (!Scenes().LoadSceneFile(f.sceneFile, SceneInfo{name.empty() ? "file" : name, -1}, &report))
            Fail("scene file does not load:\n" + report.Text());
        AddStartupAdManager();
    } else {
        if (!haveBuildList) Fail(err);
        if (Scenes().BuildList().empty()) Fail("content/scenes/build.json lists no scenes");
        std::string name = f.scene.empty() ? Scenes().BuildList().at(0).name : f.scene;
        if (!Scenes().LoadSceneNow(name, &report)) Fail("scene \"" + name + "\" does not load:\n" + report.Text());
        // Scene 0 brings its own ad manager, so adding one there would make two. Starting at any
        // other scene skips it, and the copy has to be put in.
        if (Scenes().ActiveIndex() != 0) AddStartupAdManager();
    }

#ifdef __EMSCRIPTEN__
    WebPageStart();
    // Zero follows the browser's animation frames, and the final 1 leaves main by a thrown
    // exception, so the lines after the #endif do not run in the browser. BrowserFrame goes on
    // using app through gApp.
    emscripten_set_main_loop(BrowserFrame, 0, 1);
#else
    while (app.Frame()) {
    }
#endif
    // Outputs that could not be written in full (a full disk) fail the run.
    std::vector<std::string> failedOutputs;
    // The capture belongs to the audio subsystem, so it has to be stopped before the runtime is
    // reset.
    if (!f.audioCapture.empty() && !app.runtime->audio().StopCapture()) failedOutputs.push_back("--audio-capture " + f.audioCapture);
    // Shuts the engine down while the subsystems added from app still exist, and while the
    // recording and the event stream are still open to take what the shutdown produces.
    app.runtime.reset();
    if (record) {
        // The recorder's lambda holds the bare FILE pointer, so it is removed before the file is
        // closed.
        SetInputRecorder(nullptr);
        // ferror remembers a failed write from any time in the session, and fflush brings out one
        // still waiting in the buffer. Both must be asked before fclose, after which the stream is
        // gone; fclose can fail too, and it runs whatever they said.
        bool ok = std::fflush(record) == 0 && !std::ferror(record);
        if (std::fclose(record) != 0 || !ok) failedOutputs.push_back("--record " + f.record);
    }
    if (!Events().Close()) failedOutputs.push_back("--events " + f.events);
    // Every failed output is named, not just the first. Status 1 then tells a run that finished
    // but lost output from one refused with 2.
    for (const std::string& o : failedOutputs) {
        std::string line = "grinhouse: " + Printable(o) + ": could not be written in full (disk full?)\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return failedOutputs.empty() ? 0 : 1;
}
