/*
 * Builds the engine with its subsystems, fixes the order they run in within a frame, and takes
 * them down again; it also finds the content folders, reads the build list and can add the first
 * scene's ad manager to another scene. The Runtime constructor sets up the content overlay and
 * registers the component types, so it has to come before any scene is loaded. Subsystems are
 * handed to the engine as plain pointers: Runtime owns the built-in ones, and the caller keeps
 * those given to AddAfterInput.
 */
#include "app/runtime.h"

#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "engine/net/http.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/services/ads_services.h"
#include "engine/ui/ui.h"

#ifndef GH_CONTENT_DIR
// Used when the build does not define a folder. It is a relative path, so it then depends on the
// directory the game is started from.
#define GH_CONTENT_DIR "content"
#endif
#ifndef GH_BUILT_CONTENT_DIR
#define GH_BUILT_CONTENT_DIR "build/content"
#endif

namespace gh {

std::string DefaultContentRoot() {
    // A variable that is set but empty counts as unset, so it falls through to the build's folder.
    if (const char* env = std::getenv("GRINHOUSE_CONTENT"); env && *env) return env;
    return GH_CONTENT_DIR;
}

// Where the built levels are. The Runtime constructor adds this folder as an overlay on the
// content root.
std::string BuiltContentRoot() {
    if (const char* env = std::getenv("GRINHOUSE_BUILT_CONTENT"); env && *env) return env;
    return GH_BUILT_CONTENT_DIR;
}

void RegisterEngineTypes() {
    RegisterCoreTypes();
    RegisterPhysicsTypes();
    RegisterNavTypes();
    RegisterRenderTypes();
    RegisterAudioTypes();
    RegisterInputTypes();
    RegisterUiTypes();
}

// Reads the scene order from content/scenes/build.json. The list is replaced only after each entry
// has passed, so on failure the previous one stays in place. The error pointer may be null when
// the caller does not want the reason.
bool LoadBuildList(std::string* error) {
    std::string err;
    auto text = ReadContentText("scenes/build.json", &err);
    if (!text) {
        if (error) *error = err;
        return false;
    }
    // Exceptions are off and comments are allowed; a syntax error gives a discarded value, which
    // the next line tests.
    auto j = nlohmann::json::parse(*text, nullptr, false, true);
    if (j.is_discarded() || !j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        if (error) *error = "content/scenes/build.json: expected {\"scenes\": [{\"name\", \"path\"}, ...]}";
        return false;
    }
    std::vector<SceneEntry> list;
    for (size_t i = 0; i < j["scenes"].size(); ++i) {
        const auto& e = j["scenes"][i];
        // Each key is tested with contains before it is read, because [] on a const JSON object
        // must not be given a key that is absent.
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("path") ||
            !e["path"].is_string()) {
            if (error) *error = "content/scenes/build.json: scene " + std::to_string(i) + " needs a name and a path";
            return false;
        }
        list.push_back({e["name"].get<std::string>(), e["path"].get<std::string>()});
    }
    Scenes().SetBuildList(std::move(list));
    return true;
}

// Reads the first build scene's file as plain JSON, without loading the scene, and instantiates
// the first top-level object that has an AdvertiseScript component. Children of objects are not
// searched. With no build list, no readable file or no such object it returns and does nothing.
// Call it only when scene 0 was not the one loaded, or there will be two.
void AddStartupAdManager() {
    if (Scenes().BuildList().empty()) return;
    auto path = ResolveContentPath(Scenes().BuildList()[0].path);
    auto text = path ? ReadTextFile(*path) : std::nullopt;
    if (!text) return;
    auto doc = nlohmann::json::parse(*text, nullptr, false, true);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return;
    for (const auto& node : doc["objects"]) {
        if (!node.is_object() || !node.contains("components") || !node["components"].is_array()) continue;
        for (const auto& c : node["components"])
            if (c.is_object() && c.value("type", "") == "AdvertiseScript") {
                auto t = std::make_shared<Template>();
                t->tree = node;
                // The tree is a copy of the node. Its id belongs to the scene file it came from,
                // so it is dropped before the object joins a different scene.
                t->tree.erase("id");
                t->source = *path;
                t->name = "ad manager of " + Scenes().BuildList()[0].path;
                Instantiate(t);
                return;
            }
    }
}

// Builds everything in a fixed order: engine, overlays, component types, then the subsystems,
// which join the engine together at the end. No scene is loaded here.
Runtime::Runtime(RuntimeOptions options) : options_(std::move(options)) {
    if (options_.engine.contentRoot.empty()) options_.engine.contentRoot = DefaultContentRoot();
    engine_ = std::make_unique<Engine>(options_.engine);
    // The overlays are not held by this object, so any left by an earlier Runtime in the same
    // process are cleared first.
    ClearContentOverlays();
    AddContentOverlay(BuiltContentRoot());
    RegisterEngineTypes();
    bool headless = options_.engine.headless;

    RenderOptions ro;
    ro.headless = headless;
    ro.width = options_.width;
    ro.height = options_.height;
    ro.fullscreen = options_.fullscreen;
    render_ = std::make_unique<RenderSubsystem>(ro);
    // The failure is kept for WindowOk and WindowError and construction goes on, so the caller has
    // to check before running frames.
    if (!headless && !render_->HasWindow()) {
        windowOk_ = false;
        windowError_ = render_->StartError();
    }
    input_ = std::make_unique<InputSubsystem>(!headless);
    ui_ = std::make_unique<UiSubsystem>();
    net_ = std::make_unique<NetSubsystem>();
    services_ = std::make_unique<ServicesSubsystem>();
    physics_ = std::make_unique<PhysicsSubsystem>();
    NavOptions no;
    no.cacheFolder = options_.navCacheFolder;
    nav_ = std::make_unique<NavSubsystem>(no);
    AudioOptions ao;
    ao.useDevice = !headless;
    ao.warmUpClips = true;
    audio_ = std::make_unique<AudioSubsystem>(ao);

    // Frame order: the window pumps platform events, input turns them into state, the interface
    // routes touches, answers and advertising callbacks arrive, then physics, navigation, sound.
    for (Subsystem* s : std::initializer_list<Subsystem*>{render_.get(), input_.get(), ui_.get(), net_.get(),
                                                          services_.get(), physics_.get(), nav_.get(), audio_.get()})
        engine_->AddSubsystem(s);
}

void Runtime::AddAfterInput(Subsystem* s) {
    // Re-add in order so the new one runs right after input and before the interface.
    extra_.push_back(s);
    // The engine is given subsystems one after another, so a place in the middle is reached by
    // taking all of them out and adding them again. After two calls the order is render, input,
    // first extra, second extra, interface and the rest. The tail must match the constructor's
    // order.
    std::vector<Subsystem*> order{render_.get(), input_.get()};
    order.insert(order.end(), extra_.begin(), extra_.end());
    for (Subsystem* x : std::initializer_list<Subsystem*>{ui_.get(), net_.get(), services_.get(), physics_.get(),
                                                          nav_.get(), audio_.get()})
        order.push_back(x);
    // The list already includes s, which the engine does not hold yet, so this relies on
    // RemoveSubsystem accepting one it does not know.
    for (Subsystem* x : order) engine_->RemoveSubsystem(x);
    for (Subsystem* x : order) engine_->AddSubsystem(x);
}

// Shutdown runs while all the subsystems still exist. They are then released in the reverse of the
// order they were built, with the window last. Subsystems added through AddAfterInput are not
// deleted here and must outlive the engine.
Runtime::~Runtime() {
    engine_->Shutdown();
    // Objects go first (their components leave the subsystems), then the subsystems.
    engine_.reset();
    audio_.reset();
    nav_.reset();
    physics_.reset();
    services_.reset();
    net_.reset();
    ui_.reset();
    input_.reset();
    render_.reset();
}

}  // namespace gh
