// runtime.h - the whole engine put together: the engine core and every subsystem, in frame
// order, with the engine modules' component types registered. The app, tests and tools use it.
#pragma once
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace gh {

class RenderSubsystem;
class InputSubsystem;
class UiSubsystem;
class NetSubsystem;
class ServicesSubsystem;
class PhysicsSubsystem;
class NavSubsystem;
class AudioSubsystem;

// The content folder the build was made from (for the app, tests and tools).
std::string DefaultContentRoot();
// The build tree's content (built levels and their navigation meshes), searched first.
std::string BuiltContentRoot();

struct RuntimeOptions {
    EngineOptions engine;
    int width = 1280;   // window size, or the screen size a headless run pretends to have
    int height = 720;
    bool fullscreen = false;
    std::string navCacheFolder = BuiltContentRoot() + "/navcache";  // "" keeps meshes in memory
};

// Registers the engine modules' component types (the game's register themselves).
void RegisterEngineTypes();
// Reads content/scenes/build.json into the scene manager's build list; false with a message.
bool LoadBuildList(std::string* error);
// A level started directly gets the ad manager the start-up scene would have made (it keeps itself
// across loads), so its advertising is initialised as on the way through the menu.
void AddStartupAdManager();

class Runtime {
public:
    explicit Runtime(RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Engine& engine() { return *engine_; }
    // False when a window was asked for and none could be made (no display).
    bool WindowOk() const { return windowOk_; }
    const std::string& WindowError() const { return windowError_; }

    RenderSubsystem& render() { return *render_; }
    AudioSubsystem& audio() { return *audio_; }
    NavSubsystem& nav() { return *nav_; }

    // Inserts a subsystem right after input (the automation interface drives input there).
    void AddAfterInput(Subsystem* s);

private:
    RuntimeOptions options_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<RenderSubsystem> render_;
    std::unique_ptr<InputSubsystem> input_;
    std::unique_ptr<UiSubsystem> ui_;
    std::unique_ptr<NetSubsystem> net_;
    std::unique_ptr<ServicesSubsystem> services_;
    std::unique_ptr<PhysicsSubsystem> physics_;
    std::unique_ptr<NavSubsystem> nav_;
    std::unique_ptr<AudioSubsystem> audio_;
    std::vector<Subsystem*> extra_;
    bool windowOk_ = true;
    std::string windowError_;
};

}  // namespace gh
