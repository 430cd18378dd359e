// run_keeper.cpp - level runs kept and played back.
#include "game/replay/run_keeper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/foundation/names.h"
#include "game/foundation/shared_values.h"
#include "game/player/first_person_controller.h"
#include "game/replay/best_runs.h"

namespace gh {

namespace {

// Records a level run as frame lengths and inputs, keeps it as a text tape when it sets a new best
// time, and plays it back by feeding the same data into the game. BeforeLevelLoad takes or
// restores the starting state, SceneLoaded starts recording or watching, and then BeginFrame and
// EndFrame handle the frames while RecordInput gathers input. mode_ decides which path each of
// them follows: idle, recording, armed (a tape is ready but its level is not loaded) or watching.
// Watching replaces the live settings and input, so it must end through StopWatching, which puts
// them back.
RunKeeper* gKeeper = nullptr;

// ReadTape wants this exact first line, so changing it makes earlier tapes unreadable.
constexpr const char* kTapeHeader = "grinhouse-run 1";
// Comes to 432,000 frames. Recording gives up beyond it, and ReadTape refuses longer tapes.
constexpr int64_t kMaxTapeFrames = 60LL * 60 * 60 * 2;  // two hours at 60 frames a second
// 256 MiB, tested before any line is parsed.
constexpr size_t kMaxTapeBytes = size_t(256) << 20;

// Seventeen significant digits bring a double back unchanged when it is read again.
std::string Num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}
// Nine digits do the same for a float: 0.1f is written as 0.100000001 and reads back as the same
// value. EndFrame compares times for exact equality, so fewer digits would make faithful runs look
// different.
std::string Num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// "verb rest": the verb and what follows its space.
std::pair<std::string_view, std::string_view> Split(std::string_view line) {
    // Cuts at the first space, so names may contain spaces: "click Menu/Play Button" gives "click"
    // and "Menu/Play Button". Both parts are views into the caller's text and must not outlive it.
    const size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return {line, {}};
    return {line.substr(0, sp), line.substr(sp + 1)};
}

// Whitespace-separated numbers; false unless there are exactly `count` finite ones.
bool Numbers(std::string_view text, size_t count, double* out) {
    // strtod needs text that ends in a zero byte, which a view does not promise, hence the copy.
    std::string s(text);
    const char* p = s.c_str();
    for (size_t i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(p, &end);
        // An unmoved end pointer means no number was found. Infinities and NaN are refused too, so
        // callers need only check ranges.
        if (end == p || !std::isfinite(out[i])) return false;
        p = end;
    }
    while (*p == ' ') ++p;
    // Anything but spaces after the last number fails: "1 2" is not accepted where one number is
    // wanted.
    return *p == 0;
}

// The words allowed on "d" lines. A new one also needs its number count in NumberCount and a
// branch in InjectDevice.
constexpr std::string_view kDeviceVerbs[] = {"key-down", "key-up",     "touch-down", "touch-move",   "touch-up",
                                             "mouse-move", "mouse-down", "mouse-up", "pad-axis", "pad-button",
                                             "pad-connected"};
// The words allowed on "s" lines, carried out by ApplyScript, where every word not tested by name
// ends up as a click.
constexpr std::string_view kScriptVerbs[] = {"axis", "kit-axis", "button-down", "button-up", "press", "release", "click"};

bool Known(std::string_view verb, std::span<const std::string_view> verbs) {
    for (std::string_view v : verbs)
        if (v == verb) return true;
    return false;
}

// The numbers each word carries after its verb (names take the rest of the line).
size_t NumberCount(std::string_view verb) {
    // A result of 0 means the verb takes a name instead; for the two script axes the name is
    // followed by a value, which ReadTape checks separately.
    if (verb == "touch-down" || verb == "touch-move" || verb == "touch-up" || verb == "mouse-down" || verb == "mouse-up")
        return 3;
    if (verb == "mouse-move") return 4;
    if (verb == "pad-axis" || verb == "pad-button") return 2;
    if (verb == "pad-connected") return 1;
    return 0;
}

}  // namespace

// =============================================================================================
// The tape as text
// =============================================================================================

std::string WriteTape(const RunTape& t) {
    // Writes the state lines first, then an "f" line per frame followed by that frame's "d" and
    // "s" lines. ReadTape attaches inputs to the latest "f", so this order matters.
    std::string out;
    out.reserve(64 + t.settings.size() + t.random.size() + t.frames.size() * 24);
    out += kTapeHeader;
    out += "\nlevel " + std::to_string(t.level);
    out += "\nend " + std::to_string(t.endFrame) + " " + Num(t.endTime);
    out += "\nfixed " + Num(t.fixedRemainder);
    out += "\nstage " + std::to_string(t.playerStage);
    out += std::string("\npointer ") + (t.pointerCaptured ? "1" : "0");
    out += "\nrandom " + t.random;
    // The settings must be a single line of text; BeforeLevelLoad makes them so.
    out += "\nsettings " + t.settings;
    for (const RunTape::Frame& f : t.frames) {
        out += "\nf " + Num(f.dt);
        for (const std::string& w : f.device) out += "\nd " + w;
        for (const std::string& w : f.script) out += "\ns " + w;
    }
    out += "\n";
    return out;
}

// Reads into a local tape and moves it to out at the very end, so a failed read leaves out as it
// was and puts the file, line and reason in error.
bool ReadTape(std::string_view text, const std::string& file, RunTape& out, std::string& error) {
    RunTape t;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = file + (lineNo > 0 ? ":" + std::to_string(lineNo) : std::string()) + ": " + why;
        return false;
    };
    if (text.size() > kMaxTapeBytes) return fail("too large for a kept run");
    bool haveLevel = false, haveEnd = false, haveRandom = false, haveSettings = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // The last line may lack its newline.
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        if (lineNo == 1) {
            if (line != kTapeHeader) return fail("not a kept run (it starts with \"" + std::string(kTapeHeader) + "\")");
            continue;
        }
        if (line.empty()) continue;
        auto [key, rest] = Split(line);
        double n[4] = {};
        if (key == "f") {
            // The bounds matter because FrameTime later hands this value to the game as the length
            // of a frame.
            if (!Numbers(rest, 1, n) || n[0] < 0 || n[0] > 0.25) return fail("a frame's length must be 0 to 0.25 s");
            if (int64_t(t.frames.size()) >= kMaxTapeFrames) return fail("more frames than a kept run holds");
            t.frames.push_back({float(n[0]), {}, {}});
        } else if (key == "d" || key == "s") {
            // An input belongs to the frame line above it, so there must already be one.
            if (t.frames.empty()) return fail("an input line before the first frame");
            auto [verb, args] = Split(rest);
            const bool device = key == "d";
            if (!Known(verb, device ? std::span<const std::string_view>(kDeviceVerbs)
                                    : std::span<const std::string_view>(kScriptVerbs)))
                return fail("\"" + std::string(verb) + "\" is not " + (device ? "a device event" : "a script's input"));
            const size_t count = NumberCount(verb);
            if (count > 0 && !Numbers(args, count, n))
                return fail("\"" + std::string(verb) + "\" takes " + std::to_string(count) + " numbers");
            // Just "axis" and "kit-axis" get here, since "pad-axis" has a count of 2. The value
            // follows the last space, so "axis Look X 0.5" sets "Look X" to 0.5.
            if (count == 0 && verb.find("axis") != std::string_view::npos) {
                const size_t sp = args.rfind(' ');
                if (sp == std::string_view::npos || !Numbers(args.substr(sp + 1), 1, n))
                    return fail("\"" + std::string(verb) + "\" takes a name and a number");
            } else if (count == 0 && args.empty()) {
                return fail("\"" + std::string(verb) + "\" takes a name");
            }
            (device ? t.frames.back().device : t.frames.back().script).emplace_back(rest);
        } else if (key == "level") {
            // Numbers are parsed as doubles, so comparing with the floor is what rejects a level
            // such as 2.5.
            if (!Numbers(rest, 1, n) || n[0] != std::floor(n[0]) || n[0] < 1 || n[0] > 15) return fail("the level is 1 to 15");
            t.level = int(n[0]);
            haveLevel = true;
        } else if (key == "end") {
            if (!Numbers(rest, 2, n) || n[0] != std::floor(n[0]) || n[0] < 1 || n[0] > double(kMaxTapeFrames) || n[1] <= 0)
                return fail("the end is a frame number and a time");
            t.endFrame = int64_t(n[0]);
            t.endTime = float(n[1]);
            haveEnd = true;
        } else if (key == "fixed") {
            if (!Numbers(rest, 1, n) || n[0] < 0 || n[0] > 1) return fail("the physics clock's part of a step is 0 to 1 s");
            t.fixedRemainder = n[0];
        } else if (key == "stage") {
            if (!Numbers(rest, 1, n) || n[0] != std::floor(n[0]) || std::fabs(n[0]) > 1e6) return fail("the stage is a whole number");
            t.playerStage = int(n[0]);
        } else if (key == "pointer") {
            if (rest != "0" && rest != "1") return fail("the pointer is 0 or 1");
            t.pointerCaptured = rest == "1";
        } else if (key == "random") {
            if (!RandomStateValid(rest)) return fail("not a random source's state");
            t.random = std::string(rest);
            haveRandom = true;
        } else if (key == "settings") {
            // The settings are tried on a scratch store, so bad ones are found here without
            // touching the live store.
            PersistentStore check;
            std::string why;
            if (!check.Parse(rest, &why)) return fail("the settings do not read: " + why);
            t.settings = std::string(rest);
            haveSettings = true;
        } else {
            return fail("\"" + std::string(key) + "\" is not a line of a kept run");
        }
    }
    // The remaining checks concern the file as a whole, so messages should carry no line number.
    lineNo = 0;
    // The fixed, stage and pointer lines are optional and leave the tape's defaults when absent.
    if (!haveLevel || !haveEnd || !haveRandom || !haveSettings) return fail("the level, end, random and settings lines are all needed");
    // EndFrame compares against endFrame during playback, so there must be a recorded frame for
    // it.
    if (t.endFrame > int64_t(t.frames.size())) return fail("the run ends after its last frame");
    out = std::move(t);
    return true;
}

// Best runs lie beside the store's own file: level 3 is best-run-3.txt in the same folder. A store
// without a file, or a level outside 1 to 15, gives an empty path, which callers take as no run.
std::string BestRunPath(int level) {
    const std::string& store = Store().Path();
    if (store.empty() || store == "-" || level < 1 || level > 15) return {};
    const std::filesystem::path folder = std::filesystem::path(store).parent_path();
    return (folder / ("best-run-" + std::to_string(level) + ".txt")).string();
}

bool HasBestRun(int level) {
    const std::string path = BestRunPath(level);
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// =============================================================================================
// Recording
// =============================================================================================

RunKeeper::RunKeeper() {
    // Both recorders capture this, so the destructor has to remove them before the object goes
    // away.
    gKeeper = this;
    SetRunInputRecorder([this](bool script, const std::string& words) { RecordInput(script, words); });
    // Button calls are stored as script input under the button's object path, which ApplyScript
    // uses to find it again.
    SetButtonCallRecorder([this](const char* verb, Button& b) { RecordInput(true, std::string(verb) + " " + b.Owner()->Path()); });
}

RunKeeper::~RunKeeper() {
    // Done first, so that the player's settings and input come back even if the keeper dies in the
    // middle of a watch.
    if (mode_ == Mode::kWatching || mode_ == Mode::kArmed) StopWatching(nullptr);
    // If another keeper has been made since, the recorders belong to it and must stay.
    if (gKeeper == this) {
        gKeeper = nullptr;
        SetRunInputRecorder(nullptr);
        SetButtonCallRecorder(nullptr);
    }
    // The listener was added to one engine's scene manager. Under a different engine, Scenes()
    // would not be the manager that knows this id.
    if (unloadListener_ && listenerEngine_ == Engine::Current()) Scenes().RemoveUnloadListener(unloadListener_);
}

RunKeeper* RunKeeper::Current() { return gKeeper; }

// Looks the player up by tag on each call, so no pointer is kept across scene loads; null when the
// scene has no player.
FirstPersonController* RunKeeper::Player() const {
    Object* o = FindWithTag(names::kPlayerTag);
    return o ? o->Get<FirstPersonController>() : nullptr;
}

// Frames count from 1, so frame n is at index n - 1 and n must be at least 1. Missing frames are
// added with default contents, and that growth can invalidate references returned earlier.
RunTape::Frame& RunKeeper::FrameAt(int64_t n) {
    if (int64_t(tape_.frames.size()) < n) tape_.frames.resize(size_t(n));
    return tape_.frames[size_t(n - 1)];
}

void RunKeeper::RecordInput(bool script, const std::string& words) {
    if (mode_ != Mode::kRecording) return;
    // Frames are counted from the one in which the level loaded; input from that frame itself
    // gives 0 and is dropped.
    const int64_t n = GameTime().frame - loadFrame_;
    if (n < 1) return;
    if (n > kMaxTapeFrames) {
        mode_ = Mode::kIdle;  // longer than any kept run may be
        return;
    }
    if (script && (words.rfind("axis ", 0) == 0 || words.rfind("kit-axis ", 0) == 0)) {
        // An axis holds until set again: only its changes are kept.
        const size_t sp = words.rfind(' ');
        // The name keeps its verb, so "axis X" and "kit-axis X" are followed separately. Setting
        // "axis X" to 0, 0.5, 0.5 and 0 keeps two entries: the first 0.5 and the final 0.
        const std::string name = words.substr(0, sp);
        const float value = float(std::strtod(words.c_str() + sp + 1, nullptr));
        bool seen = false;
        for (auto& [k, v] : scriptAxes_)
            if (k == name) {
                if (v == value) return;
                v = value;
                seen = true;
            }
        if (!seen) {
            if (value == 0.0f) return;  // every axis reads 0 at the start of a kept run
            scriptAxes_.emplace_back(name, value);
        }
    }
    RunTape::Frame& f = FrameAt(n);
    (script ? f.script : f.device).push_back(words);
}

// Just before the level's objects are made: what the run starts from, or what it started from.
void RunKeeper::BeforeLevelLoad() {
    Engine* e = Engine::Current();
    // Tells SceneLoaded that the starting state was captured before the level's objects existed.
    snapshotTaken_ = true;
    if (mode_ == Mode::kArmed) {
        // Everything a recording starts from is restored here, because the level's objects may use
        // random numbers or settings as soon as they are made.
        SetRandomState(tape_.random);
        if (e) e->SetFixedStepRemainder(tape_.fixedRemainder);
        shared::playerStage = tape_.playerStage;
        // Writes are held before the kept settings replace the live ones. StopWatching undoes this
        // in reverse, restoring the settings and then releasing the writes.
        Store().HoldWrites(true);
        std::string why;
        if (!Store().Parse(tape_.settings, &why)) LogWarning("run keeper: the kept run's settings do not read: " + why);
        shared::remoteAdsOff = true;  // no interstitial over a run being watched
        // ResetInput must not make a connected gamepad look unplugged, so its presence is noted
        // first and reported again afterwards.
        const bool pad = GamepadConnected();
        ResetInput();
        if (pad) InjectGamepadConnected(true);
        SetPointerCaptured(tape_.pointerCaptured);
        SetDeviceInputMuted(true);
        return;
    }
    // Taken before any scene that loads while no tape is armed, whether or not it is a level;
    // SceneLoaded decides if it is used.
    atLoad_ = RunTape{};
    atLoad_.random = RandomState();
    atLoad_.fixedRemainder = e ? e->FixedStepRemainder() : 0.0;
    atLoad_.playerStage = shared::playerStage;
    atLoad_.pointerCaptured = PointerCaptured();
    // Parsing and dumping again puts the settings on one line, as the tape format needs. Parsing
    // here does not throw on bad text.
    atLoad_.settings = nlohmann::json::parse(Store().Serialize(), nullptr, false).dump();
}

void RunKeeper::SceneLoaded() {
    const int level = FirstPersonController::ParseLevelNumber(Scenes().ActiveName());
    // The flag is read and cleared at once, so one snapshot cannot vouch for a later load.
    const bool snapshot = snapshotTaken_;
    snapshotTaken_ = false;
    if (mode_ == Mode::kArmed) {
        // Something else was loaded between Watch and the start of the run, so the borrowed
        // settings and input go back immediately.
        if (level != tape_.level) return StopWatching("another scene was loaded");
        mode_ = Mode::kWatching;
        loadFrame_ = GameTime().frame;
        lastApplied_ = 0;
        wonSeen_ = false;
        // Device events are injected one frame ahead, and BeginFrame does that from frame 1
        // onwards, so those of frame 1 have to go in here.
        if (!tape_.frames.empty())
            for (const std::string& w : tape_.frames[0].device) InjectDevice(w);
        return;
    }
    if (level < 1 || level > 15) return;
    mode_ = Mode::kRecording;
    // The tape starts from the snapshot taken before loading, not from the state now, which
    // creating the level may already have changed.
    tape_ = atLoad_;
    tape_.level = level;
    tape_.frames.clear();
    // Room for 18,000 frames, five minutes at 60 a second, so the list seldom has to grow during
    // play.
    tape_.frames.reserve(60 * 300);
    loadFrame_ = GameTime().frame;
    // Remembered so that KeepIfBest can tell whether this run changed the record.
    bestAtStart_ = BestTime(level);
    // A level started straight from the command line has no state from before its load.
    spoiled_ = !snapshot;
    wonSeen_ = false;
    scriptAxes_.clear();
}

// A recording left before its win is thrown away. The armed state is not touched, because Watch
// arms the tape before the old scene unloads.
void RunKeeper::SceneUnloading() {
    if (mode_ == Mode::kWatching) StopWatching("the level was left");
    if (mode_ == Mode::kRecording) {
        mode_ = Mode::kIdle;
        tape_ = RunTape{};
    }
}

// WinGame has already stored a new best time, worked out with the same formula as endTime, so
// exact equality shows that this run set it. With a best of 42.5, a win at 40.25 changes the
// record and is kept, while a win at 45 leaves 42.5 and returns here.
void RunKeeper::KeepIfBest() {
    const float best = BestTime(tape_.level);
    if (best == bestAtStart_ || best != tape_.endTime) return;  // not a new best time
    if (spoiled_) {
        Log("run keeper: level " + std::to_string(tape_.level) + "'s best time is kept, its run is not (an advertisement "
            "covered it or the game was away)");
        return;
    }
    // Set before the path is checked, so the run is available in memory even when there is no file
    // to write.
    lastKept_ = tape_;
    const std::string path = BestRunPath(tape_.level);
    if (path.empty()) return;
    std::string why;
    if (!WriteFileAtomically(path, WriteTape(tape_), &why)) {
        LogWarning("run keeper: the best run of level " + std::to_string(tape_.level) + " is not kept: " + why);
        return;
    }
    Log("run keeper: level " + std::to_string(tape_.level) + "'s best run kept (" + FormatRunTime(tape_.endTime) + ", " +
        std::to_string(tape_.endFrame) + " frames) in " + path);
}

// =============================================================================================
// Playing back
// =============================================================================================

bool RunKeeper::Watch(int level) {
    // A second start would save the borrowed settings as if they were the player's own.
    if (Watching()) return false;
    const std::string path = BestRunPath(level);
    std::string why;
    // An empty path counts as a missing run and is reported without a reason.
    auto text = path.empty() ? std::nullopt : ReadTextFile(path, &why);
    if (!text) {
        LogWarning("run keeper: level " + std::to_string(level) + " has no best run to watch" +
                   (why.empty() ? std::string() : ": " + why));
        return false;
    }
    RunTape tape;
    if (!ReadTape(*text, path, tape, why)) {
        LogWarning("run keeper: " + why);
        return false;
    }
    // The level inside the tape decides, so a file renamed to another level's name is refused.
    if (tape.level != level) {
        LogWarning("run keeper: " + path + ": a run of level " + std::to_string(tape.level) + ", not " + std::to_string(level));
        return false;
    }
    // The player's settings and advertisement flag are copied before anything from the tape
    // replaces them; StopWatching restores from these copies.
    Store().Flush();
    savedSettings_ = Store().Serialize();
    savedAdsOff_ = shared::remoteAdsOff;
    tape_ = std::move(tape);
    outcome_ = {};
    // Has to come before LoadScene, because BeforeLevelLoad and SceneLoaded recognise the kept run
    // by this mode.
    mode_ = Mode::kArmed;
    Log("run keeper: watching the best run of level " + std::to_string(level) + " (" + FormatRunTime(tape_.endTime) + ")");
    // Level scenes are named by their number.
    Scenes().LoadScene(std::to_string(level));
    return true;
}

// Gives the recorded frame length while watching, so that game time advances as it did in the kept
// run; otherwise, and past the tape's end, the real one.
float RunKeeper::FrameTime(float realDt) const {
    if (mode_ != Mode::kWatching) return realDt;
    // The 1 is added because the length is for the frame about to start. With loadFrame_ 100 and
    // the counter at 104, n is 5 and frames[4] supplies the length.
    const int64_t n = GameTime().frame + 1 - loadFrame_;
    if (n < 1 || n > int64_t(tape_.frames.size())) return realDt;
    return tape_.frames[size_t(n - 1)].dt;
}

// Repeats one recorded script input. The words are expected to have been checked by ReadTape, so
// an axis has a value after its last space.
void RunKeeper::ApplyScript(const std::string& words) {
    auto [verb, rest] = Split(words);
    if (verb == "axis" || verb == "kit-axis") {
        const size_t sp = rest.rfind(' ');
        const std::string name(rest.substr(0, sp));
        const float value = float(std::strtod(std::string(rest.substr(sp + 1)).c_str(), nullptr));
        if (verb == "axis") VirtualInput::SetAxis(name, value);
        else JoystickKit::SetAxis(name, value);
    } else if (verb == "button-down") {
        VirtualInput::PressButton(rest);
    } else if (verb == "button-up") {
        VirtualInput::ReleaseButton(rest);
    } else {
        // The button is looked up by path each time; if it no longer exists the input is skipped,
        // and EndFrame will show whether that changed the outcome.
        Object* o = FindObject(rest);
        Button* b = o ? o->Get<Button>() : nullptr;
        if (!b) return;
        if (verb == "press") b->PressDown();
        else if (verb == "release") b->PressUp();
        else b->Click();
    }
}

void RunKeeper::InjectDevice(const std::string& words) {
    auto [verb, rest] = Split(words);
    double n[4] = {};
    // The result is not needed, since ReadTape has checked the counts. For key verbs the count is
    // 0, n stays zero and rest is used as the key's name.
    Numbers(rest, NumberCount(verb), n);
    // Gamepad numbers from the tape are clamped to the enum's range before the cast, so an axis
    // number that is too large becomes the last axis.
    if (verb == "key-down" || verb == "key-up") InjectKey(rest, verb == "key-down");
    else if (verb == "touch-down") InjectTouch(int(n[0]), TouchPhase::Began, Vec2(n[1], n[2]));
    else if (verb == "touch-move") InjectTouch(int(n[0]), TouchPhase::Moved, Vec2(n[1], n[2]));
    else if (verb == "touch-up") InjectTouch(int(n[0]), TouchPhase::Ended, Vec2(n[1], n[2]));
    else if (verb == "mouse-move") InjectMouseMotion(Vec2(n[0], n[1]), Vec2(n[2], n[3]));
    else if (verb == "mouse-down" || verb == "mouse-up") InjectMouseButton(int(n[0]), verb == "mouse-down", Vec2(n[1], n[2]));
    else if (verb == "pad-axis") InjectGamepadAxis(GamepadAxis(std::clamp(int(n[0]), 0, int(GamepadAxis::Count) - 1)), float(n[1]));
    else if (verb == "pad-button")
        InjectGamepadButton(GamepadButton(std::clamp(int(n[0]), 0, int(GamepadButton::Count) - 1)), n[1] != 0);
    else if (verb == "pad-connected") InjectGamepadConnected(n[0] != 0);
}

// Ends a watch and gives the player back their settings, advertisement flag and input. A null
// reason ends it without a log line, for callers that have reported already or have nothing to
// say.
void RunKeeper::StopWatching(const char* why) {
    // Copied first because tape_ is emptied before the message is written.
    const int level = tape_.level;
    std::string err;
    if (!savedSettings_.empty() && !Store().Parse(savedSettings_, &err)) LogWarning("run keeper: " + err);
    Store().HoldWrites(false);
    savedSettings_.clear();
    shared::remoteAdsOff = savedAdsOff_;
    SetDeviceInputMuted(false);
    const bool pad = GamepadConnected();
    // Clears keys and touches the tape left pressed, so they do not carry over into the player's
    // own input.
    ResetInput();
    if (pad) InjectGamepadConnected(true);
    mode_ = Mode::kIdle;
    outcome_.ended = true;
    tape_ = RunTape{};
    if (why) Log("run keeper: the best run of level " + std::to_string(level) + " stopped: " + why);
}

// =============================================================================================
// The frame
// =============================================================================================

void RunKeeper::BeginFrame() {
    Engine* e = Engine::Current();
    // Checked each frame because the keeper may exist before an engine does, or outlive one.
    if (e && listenerEngine_ != e) {
        // A new engine starts a new scene manager: listen to it.
        listenerEngine_ = e;
        unloadListener_ = Scenes().AddUnloadListener([this](const SceneInfo&) { BeforeLevelLoad(); });
    }
    const int64_t n = GameTime().frame - loadFrame_;
    if (mode_ == Mode::kRecording) {
        // Losing focus or being covered even once marks the whole run. Its time may still be a
        // record, but KeepIfBest will not keep the tape.
        if (e && (!e->Focused() || e->Covered())) spoiled_ = true;
        // The unscaled length is kept because FrameTime later puts it in the place of the real
        // one.
        if (n >= 1 && n <= kMaxTapeFrames) FrameAt(n).dt = GameTime().unscaledDelta;
        return;
    }
    if (mode_ != Mode::kWatching) return;
    // The player's own devices are muted during a watch, so a wish to leave arrives by this
    // separate route and leads to the main menu.
    if (TakeMutedInterrupt()) {
        StopWatching("the player pressed to leave");
        Scenes().LoadScene(std::string(names::kMainMenu));
        return;
    }
    if (e && !e->Focused()) return;  // away: the run waits
    if (e && e->Covered()) return StopWatching("an advertisement covered the game");
    // lastApplied_ keeps a frame's inputs from being applied twice if this runs again before the
    // frame counter moves.
    if (n < 1 || n == lastApplied_ || n > int64_t(tape_.frames.size())) return;
    lastApplied_ = n;
    for (const std::string& w : tape_.frames[size_t(n - 1)].script) ApplyScript(w);
    // A script input may have ended the watch, and the tape is then empty.
    if (mode_ != Mode::kWatching) return;
    // On frame 5 the script inputs came from frames[4], while these device events come from
    // frames[5], ready for frame 6.
    if (n < int64_t(tape_.frames.size()))
        for (const std::string& w : tape_.frames[size_t(n)].device) InjectDevice(w);
}

void RunKeeper::EndFrame() {
    if (mode_ != Mode::kRecording && mode_ != Mode::kWatching) return;
    const int64_t n = GameTime().frame - loadFrame_;
    // Without a player in the scene there is no outcome to read, so both modes simply go on.
    FirstPersonController* player = Player();
    if (!player) return;
    if (mode_ == Mode::kRecording) {
        if (player->isGameOver) {
            mode_ = Mode::kIdle;  // caught: nothing to keep
            tape_ = RunTape{};
            return;
        }
        if (!player->hasWon) return;
        // Must be taken in the frame of the win itself: a later frame would give a larger time
        // than the one WinGame stored, and KeepIfBest would not recognise the run.
        tape_.endFrame = n;
        tape_.endTime = float(GameTime().time - player->runStartTime);
        // Makes the list exactly endFrame long, as ReadTape requires at least that many. The max
        // keeps a negative count from turning into a huge size.
        tape_.frames.resize(size_t(std::max<int64_t>(n, 0)));
        KeepIfBest();
        mode_ = Mode::kIdle;
        tape_ = RunTape{};
        return;
    }
    const bool won = player->hasWon;
    // A watch is judged at the win or at the kept end frame, whichever comes first, so a run that
    // has gone astray does not play on forever.
    if (!won && n < tape_.endFrame) return;
    outcome_.frame = n;
    outcome_.time = float(GameTime().time - player->runStartTime);
    // Frame and time must agree exactly. With a kept end at frame 2500, a win at frame 2499 is not
    // a match, nor is reaching 2500 without a win.
    outcome_.matched = won && n == tape_.endFrame && outcome_.time == tape_.endTime;
    EmitEvent("replay", {{"level", tape_.level}, {"frame", n}, {"time", outcome_.time}, {"matched", outcome_.matched}});
    if (outcome_.matched)
        Log("run keeper: the best run of level " + std::to_string(tape_.level) + " reached its end as kept: frame " +
            std::to_string(n) + ", " + FormatRunTime(outcome_.time));
    else
        LogWarning("run keeper: the best run of level " + std::to_string(tape_.level) + " went another way: " +
                   (won ? "won" : "not won") + " at frame " + std::to_string(n) + " (kept: " +
                   std::to_string(tape_.endFrame) + "), " + Num(outcome_.time) + " s (kept: " + Num(tape_.endTime) + ")");
    // Comes last because it empties tape_, which the messages above still read.
    StopWatching(nullptr);
}

// Quitting in the middle of a watch must still bring back the player's settings and release the
// held writes.
void RunKeeper::Shutdown() {
    if (Watching()) StopWatching(nullptr);
}

}  // namespace gh
