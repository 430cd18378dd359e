// Shared bits of the core tests: a headless engine with an in-memory store and a call recorder.
#pragma once
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"

namespace gh::test {

inline EngineOptions HeadlessOptions() {
    EngineOptions o;
    o.prefsPath = "-";
    o.seed = 7;
    return o;
}

// Records each callback as "name:hook".
class Recorder : public Behaviour {
public:
    static inline std::vector<std::string>* log = nullptr;
    std::string label = "r";
    void Note(const char* hook) {
        if (log) log->push_back(label + ":" + hook);
    }
    void OnCreate() override { Note("create"); }
    void OnActivate() override { Note("activate"); }
    void OnStart() override { Note("start"); }
    void OnDeactivate() override { Note("deactivate"); }
    void OnDestroy() override { Note("destroy"); }
    void OnFixedStep() override { Note("fixed"); }
    void OnFrame() override { Note("frame"); }
    void OnLateFrame() override { Note("late"); }
    static void Describe(TypeBuilder<Recorder>& t) { t.Field("label", &Recorder::label); }
};

}  // namespace gh::test
