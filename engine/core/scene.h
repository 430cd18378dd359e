// scene.h - scene files, templates and the scene manager.
//
// A scene file (docs/scene-format.md) holds objects with their components and field values,
// references by id, and templates. Loading reports every problem with the file, the object path
// and the field; a scene with errors is refused and the running one stays.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/field_codec.h"
#include "engine/core/object.h"

namespace gh {

using Json = nlohmann::json;

// A reusable object tree, from a template file or a scene's own "templates" table.
struct Template {
    Json tree;
    std::string source;  // file it came from, for messages
    std::string name;
};
using TemplateRef = std::shared_ptr<const Template>;

// Creates the template's objects at a pose (world space, or local under parent). Null on error.
Object* Instantiate(const TemplateRef& t, Vec3 position, Quat rotation, Object* parent = nullptr);
Object* Instantiate(const TemplateRef& t, Object* parent = nullptr);

template <>
struct FieldCodec<TemplateRef> {
    static bool Load(const Json& j, TemplateRef& v, LoadContext& ctx, std::string& err);
    static Json Save(const TemplateRef& v) { return v ? Json(v->name) : Json(nullptr); }
    static Object* Referenced(const TemplateRef&, int) { return nullptr; }
};

struct SceneEntry {
    std::string name;
    std::string path;  // content path of the scene file
};

struct SceneInfo {
    std::string name;
    int buildIndex = -1;
};

// Problems found in a scene file, each "file: Object/Path: Component.field: message".
// A flood of problems is cut to the first few, with a count of the rest.
struct LoadReport {
    static constexpr size_t kMaxListed = 20;
    std::vector<std::string> errors;
    int notListed = 0;
    void Add(std::string message);
    bool ok() const { return errors.empty(); }
    std::string Text() const;
};

// What a scene may hold: beyond these a file is refused (no level comes near them; larger values
// only exhaust memory or break the physics and navigation libraries).
constexpr size_t kMaxSceneObjects = 50000;
constexpr double kMaxSceneCoordinate = 10000;  // metres from the origin, each axis
constexpr double kMaxSceneScale = 1000;
constexpr double kMaxSceneAngle = 36000;       // degrees
// A pose value [x, y, z] of finite numbers within +-limit; false with a message.
bool LoadPose(const Json& j, double limit, Vec3& out, std::string& err);

class SceneManager {
public:
    void SetBuildList(std::vector<SceneEntry> scenes);
    const std::vector<SceneEntry>& BuildList() const { return buildList_; }
    int BuildIndexOf(std::string_view name) const;

    // Both take effect at the end of the frame; the last request in a frame wins.
    void LoadScene(std::string_view name);
    void LoadScene(int buildIndex);
    // Loads now (start-up, tests, tools). On failure the report says why and nothing changes.
    bool LoadSceneFile(const std::string& fileSystemPath, SceneInfo info, LoadReport* report = nullptr);
    bool LoadSceneNow(std::string_view name, LoadReport* report = nullptr);
    // Builds the objects of a parsed scene into the world (checks only; used by LoadSceneFile).
    static bool CheckSceneText(const std::string& text, const std::string& file, LoadReport& report);

    const SceneInfo& Active() const { return active_; }
    const std::string& ActiveName() const { return active_.name; }
    int ActiveIndex() const { return active_.buildIndex; }
    bool LoadPending() const { return pending_; }

    // Called after a scene's objects are gone, with the scene that was unloaded.
    int AddUnloadListener(std::function<void(const SceneInfo&)> listener);
    void RemoveUnloadListener(int id);
    // Called after a new scene's objects exist (the event stream reports loads through it).
    int AddLoadListener(std::function<void(const SceneInfo&)> listener);

    // Engine use: performs a pending load. False (and a log line) when the scene is refused.
    bool ApplyPendingLoad();

    // Where a scene's content arrives later (the browser fetches each level when it is chosen),
    // the platform says whether a scene can load yet; a pending load waits, frame by frame,
    // while the old scene goes on. No gate: every scene is ready.
    void SetContentGate(std::function<bool(const std::string& sceneName)> ready) { gate_ = std::move(ready); }

private:
    std::vector<SceneEntry> buildList_;
    SceneInfo active_;
    bool pending_ = false;
    std::string pendingName_;
    int pendingIndex_ = -1;
    int nextListener_ = 1;
    std::vector<std::pair<int, std::function<void(const SceneInfo&)>>> unloadListeners_;
    std::vector<std::pair<int, std::function<void(const SceneInfo&)>>> loadListeners_;
    std::function<bool(const std::string&)> gate_;
};

SceneManager& Scenes();

}  // namespace gh
