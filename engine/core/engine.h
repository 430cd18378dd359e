// engine.h - the engine: owns the world, the clock, the scene manager, the store and settings,
// and runs one frame at a time (the platform's loop calls RunFrame; nothing here blocks).
//
// A frame: subsystems' BeginFrame (input) -> fixed steps on accumulated scaled time (behaviours'
// OnFixedStep, then each subsystem's FixedStep: physics and its trigger/contact callbacks) ->
// pending starts -> OnFrame -> routines and delayed calls that fall due -> subsystems' Frame
// (navigation agents, animators) -> OnLateFrame -> subsystems' EndFrame -> destruction ->
// pending scene load -> subsystems' Render.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gh {

class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual const char* Name() const = 0;
    virtual void BeginFrame() {}
    virtual void FixedStep(float dt) {}
    virtual void Frame(float dt) {}
    virtual void EndFrame() {}
    virtual void Render() {}
    // Around scene changes: before the old scene's objects go, after the new ones exist.
    virtual void SceneUnloading() {}
    virtual void SceneLoaded() {}
    // The window lost or regained focus (the game stands still while it is away).
    virtual void FocusChanged(bool focused) {}
    virtual void Shutdown() {}
};

struct EngineOptions {
    bool headless = true;
    float frameDt = 1.0f / 60.0f;  // headless frame time
    float fixedDt = 0.02f;
    int maxStepsPerFrame = 8;
    float maxFrameTime = 0.25f;
    uint64_t seed = 1;
    std::string contentRoot;  // content folder on disk
    std::string prefsPath;    // "" for the default location, "-" for memory only
};

class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine (one at a time).
    static Engine* Current();
    const EngineOptions& Options() const { return options_; }

    // Subsystems run in the order they are added; the engine does not own them.
    void AddSubsystem(Subsystem* subsystem);
    void RemoveSubsystem(Subsystem* subsystem);
    template <class T>
    T* Find() const {
        for (Subsystem* s : subsystems_)
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }

    // One frame of realDt seconds (headless runs pass the fixed frame time).
    void RunFrame(float realDt);
    // Runs frames of the headless frame time until the seconds of unscaled time have passed.
    void RunFor(float seconds);

    void RequestQuit();
    bool QuitRequested() const { return quit_; }
    // While the window is away (focus lost) frames stand still and the store is flushed.
    void SetFocused(bool focused);
    bool Focused() const { return focused_; }
    // Frames stand still (a full-screen advertisement covers the game); unscaled time goes on.
    void SetCovered(bool covered) { covered_ = covered; }
    bool Covered() const { return covered_; }
    // The scaled time gathered towards the next physics step; a kept run starts from it again.
    double FixedStepRemainder() const { return fixedAccumulator_; }
    void SetFixedStepRemainder(double seconds) { fixedAccumulator_ = seconds; }
    // Ends the run: quit callbacks, store flush, subsystems shut down.
    void Shutdown();
    // Scene manager use: tells the subsystems around a scene change.
    void NotifySceneUnloading();
    void NotifySceneLoaded();

private:
    EngineOptions options_;
    std::vector<Subsystem*> subsystems_;
    double fixedAccumulator_ = 0;
    bool quit_ = false;
    bool focused_ = true;
    bool covered_ = false;
    bool shutDown_ = false;
};

// Quits the application at the end of the frame.
void QuitApplication();

}  // namespace gh
