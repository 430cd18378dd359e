// Any bytes given as a scene file: the loader reports or loads, and never crashes.
#include <cstdint>
#include <string>

#include "engine/core/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace {
// Feeds raw input bytes as scene text to the scene checker, then steps one frame on an engine
// shared by every call in the process. Probe gives that text a component with a reference, a list,
// a number, a vector and a color to fill.
class Probe : public gh::Behaviour {
public:
    gh::ObjectRef target;
    std::vector<gh::ObjectRef> list;
    int count = 0;
    gh::Vec3 offset{0};
    gh::Color color;
    static void Describe(gh::TypeBuilder<Probe>& t) {
        t.Field("target", &Probe::target).Field("list", &Probe::list).Field("count", &Probe::count)
            .Field("offset", &Probe::offset).Field("color", &Probe::color);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call only and never deleted; Probe is registered here, before any text is
    // checked.
    static gh::Engine* engine = [] {
        gh::SetLogEcho(false);
        gh::EngineOptions o;
        o.prefsPath = "-";
        auto* e = new gh::Engine(o);
        gh::RegisterType<Probe>("Probe");
        return e;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    gh::LoadReport report;
    gh::SceneManager::CheckSceneText(text, "fuzz.json", report);
    // Runs whatever the report holds, so refused text gets a frame too.
    engine->RunFrame(1.0f / 60);
    return 0;
}
