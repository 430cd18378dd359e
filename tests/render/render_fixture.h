// Shared set-up of the render tests: a headless engine whose content folder is chosen per test,
// with warnings collected.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/render/render.h"

namespace gh::test {

// Derived fixtures call StartEngine from SetUp and add their own subsystems; nothing here starts
// the engine by itself.
struct RenderFixture : ::testing::Test {
    std::unique_ptr<Engine> engine;
    std::vector<std::string> warnings;

    void StartEngine(const std::string& contentRoot) {
        SetLogEcho(false);
        // The listener is set before the types are registered and the engine is built, so warnings
        // from those steps are collected too. It captures this fixture and must be removed before
        // the fixture dies.
        SetLogListener([this](std::string_view text, bool warning) {
            if (warning) warnings.emplace_back(text);
        });
        RegisterRenderTypes();
        EngineOptions o;
        o.prefsPath = "-";
        o.contentRoot = contentRoot;
        engine = std::make_unique<Engine>(o);
    }
    void TearDown() override {
        // The engine goes first, while the listener is still in place, so warnings given during
        // its shutdown still land in a living vector.
        engine.reset();
        SetLogListener(nullptr);
    }
    // Both texts must occur in the same warning, in either order. An empty b is found in every
    // string, so leaving it out tests a alone.
    bool Warned(const std::string& a, const std::string& b = "") const {
        for (const std::string& w : warnings)
            if (w.find(a) != std::string::npos && w.find(b) != std::string::npos) return true;
        return false;
    }

    static Camera* AddCamera(const std::string& name, Vec3 pos, Vec3 eulerDegrees, float depth,
                             ViewportRect viewport = {}) {
        Object* o = CreateObject(name);
        o->SetPosition(pos);
        o->SetLocalEulerDegrees(eulerDegrees);
        Camera* c = o->Add<Camera>();
        c->depth = depth;
        c->viewport = viewport;
        return c;
    }
    // The parent is given at creation, before the position is set, and the scale is local to that
    // parent. The mesh is only a name here; a bad one shows up as a warning once a frame is drawn.
    static MeshRenderer* AddMesh(const std::string& name, const std::string& mesh, Vec3 pos, Vec3 scale = Vec3(1),
                                 Object* parent = nullptr) {
        Object* o = CreateObject(name, parent);
        o->SetPosition(pos);
        o->SetLocalScale(scale);
        MeshRenderer* m = o->Add<MeshRenderer>();
        m->mesh = mesh;
        return m;
    }
};

}  // namespace gh::test
