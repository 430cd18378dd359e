/*
 * Drives the program one frame at a time. The constructor resets the global world, clock and scene
 * manager and reads the settings; RunFrame then advances the clock and calls the world and the
 * subsystems in a fixed order, and Shutdown announces the quit, flushes the store and stops the
 * subsystems. World, clock, scenes and store are process-wide, so two engines alive together would
 * share them. Subsystems are borrowed pointers and must stay valid until Shutdown has run or they
 * are removed.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/assets.h"
#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace gh {

namespace {
Engine* gCurrent = nullptr;
}

Time& GameTime() {
    static Time t;
    return t;
}

void QuitApplication() {
#ifdef __EMSCRIPTEN__
    // A page cannot close itself; stopping its loop would only freeze it.
    Log("quit: a page cannot quit; the game goes on");
#else
    if (gCurrent) gCurrent->RequestQuit();
#endif
}

// Layer names come from the settings file: "layers": {"8": "DoorLayer", ...}.
static void ApplyLayerNames() {
    // Layer names outlive an engine, so the old ones are wiped before the settings are read.
    for (int i = 1; i < 32; ++i) SetLayerName(i, "");
    SetLayerName(0, "Default");
    const auto* layers = AppSettings().Find("layers");
    if (!layers || !layers->is_object()) return;
    for (auto it = layers->begin(); it != layers->end(); ++it) {
        // atoi gives 0 for a key that is not a number, so the index > 0 test drops such keys
        // together with "0", and layer 0 stays "Default".
        int index = std::atoi(it.key().c_str());
        if (index > 0 && index < 32 && it.value().is_string()) SetLayerName(index, it.value().get<std::string>());
    }
}

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    if (gCurrent) LogWarning("a second engine was created; the first one is no longer current");
    gCurrent = this;
    World::Get().Clear();
    GameTime() = Time{};
    GameTime().fixedDelta = options_.fixedDt;
    Scenes() = SceneManager{};
    SeedRandom(options_.seed);
    RegisterCoreTypes();
    if (!options_.contentRoot.empty()) {
        SetContentRoot(options_.contentRoot);
        std::string settings = (std::filesystem::path(options_.contentRoot) / "settings.json").string();
        std::string err;
        if (std::filesystem::exists(settings) && !AppSettings().LoadFile(settings, &err)) LogWarning(err);
    }
    // Has to follow the loading of the settings, where the names come from.
    ApplyLayerNames();
    Store().Open(options_.prefsPath.empty() ? DefaultStorePath() : options_.prefsPath);
}

Engine::~Engine() {
    // Runs before the world is cleared, so quit listeners and subsystems still find their objects.
    Shutdown();
    World::Get().Clear();
    Scenes() = SceneManager{};
    if (gCurrent == this) gCurrent = nullptr;
}

Engine* Engine::Current() { return gCurrent; }

void Engine::AddSubsystem(Subsystem* s) {
    // A subsystem added twice would be called twice in each pass, so repeats are ignored, as is
    // null.
    if (s && std::find(subsystems_.begin(), subsystems_.end(), s) == subsystems_.end()) subsystems_.push_back(s);
}

void Engine::RemoveSubsystem(Subsystem* s) { std::erase(subsystems_, s); }

void Engine::SetFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    if (!focused) Store().Flush();  // a phone app sent to the background may never come back
    for (Subsystem* s : subsystems_) s->FocusChanged(focused);
}

// Only sets a flag: the current frame runs to its end, and RunFor checks the flag before starting
// another.
void Engine::RequestQuit() { quit_ = true; }

void Engine::NotifySceneUnloading() {
    for (Subsystem* s : subsystems_) s->SceneUnloading();
}

void Engine::NotifySceneLoaded() {
    for (Subsystem* s : subsystems_) s->SceneLoaded();
}

void Engine::RunFrame(float realDt) {
    Time& t = GameTime();
    World& w = World::Get();
    // With the default limit a stall of 2 s counts as 0.25 s; a negative time counts as 0.
    float dt = std::clamp(realDt, 0.0f, options_.maxFrameTime);

    if (!focused_) {
        // Away: only the platform is polled, so the return of focus is noticed.
        for (Subsystem* s : subsystems_) s->BeginFrame();
        return;
    }
    ++t.frame;
    t.unscaledDelta = dt;
    t.unscaledTime += dt;
    if (covered_) {
        // Covered by a full-screen advertisement: the game stands still, the cover goes on.
        t.delta = 0;
        for (Subsystem* s : subsystems_) s->BeginFrame();
        for (Subsystem* s : subsystems_) s->Render();
        Store().Tick(t.unscaledTime);
        return;
    }
    // A negative scale counts as 0, so scaled time cannot run backwards here.
    float scale = std::max(0.0f, t.scale);
    t.delta = dt * scale;
    t.time += t.delta;

    for (Subsystem* s : subsystems_) s->BeginFrame();

    // Fixed steps on accumulated scaled time.
    fixedAccumulator_ += t.delta;
    int steps = 0;
    float frameDelta = t.delta;
    // With steps of 0.02 s, an empty accumulator and a delta of 0.05 s, two steps run and about
    // 0.01 s waits for the next frame.
    while (fixedAccumulator_ >= t.fixedDelta && steps < options_.maxStepsPerFrame) {
        w.RunPendingStarts();
        t.inFixedStep = true;
        // Code inside a step reads the step length from delta; the frame's own value is put back
        // afterwards.
        t.delta = t.fixedDelta;
        w.RunFixedSteps();
        for (Subsystem* s : subsystems_) s->FixedStep(t.fixedDelta);
        t.inFixedStep = false;
        t.delta = frameDelta;
        fixedAccumulator_ -= t.fixedDelta;
        ++steps;
    }
    // At the step limit the backlog is cut to one step at most, so slow frames do not pile up
    // work. With the defaults, 0.25 s runs 8 steps and the remaining 0.09 s becomes 0.02 s.
    if (steps == options_.maxStepsPerFrame) fixedAccumulator_ = std::min(fixedAccumulator_, double(t.fixedDelta));

    w.RunPendingStarts();
    w.RunFrames();
    w.RunRoutines();
    w.RunInvokes();
    for (Subsystem* s : subsystems_) s->Frame(t.delta);
    w.RunLateFrames();
    for (Subsystem* s : subsystems_) s->EndFrame();
    w.ProcessDestroyQueue(t.time);
    Store().Tick(t.unscaledTime);
    // The scene changes only after this frame's callbacks and destruction, and before Render.
    Scenes().ApplyPendingLoad();
    for (Subsystem* s : subsystems_) s->Render();
}

void Engine::RunFor(float seconds) {
    // Rounded because the float quotient can fall just short of a whole number; 0.5 s at 1/60 s
    // gives 30 frames.
    int frames = int(std::lround(seconds / options_.frameDt));
    for (int i = 0; i < frames && !quit_; ++i) RunFrame(options_.frameDt);
}

void Engine::Shutdown() {
    if (shutDown_) return;
    // Set before the work starts, so a call made from a quit callback, or the destructor's later
    // call, returns at once.
    shutDown_ = true;
    EmitEvent("quit");
    Store().Flush();
    // Last added, first stopped, so a subsystem can still use those added before it.
    for (auto it = subsystems_.rbegin(); it != subsystems_.rend(); ++it) (*it)->Shutdown();
}

}  // namespace gh
