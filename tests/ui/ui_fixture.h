// A headless engine with input and ui subsystems and helpers to build interface trees.
#pragma once
#include <gtest/gtest.h>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace gh::test {

class UiFixture : public ::testing::Test {
protected:
    UiFixture() : engine_(Options()) {
        SetLogEcho(false);
        SetContentRoot(GH_TEST_CONTENT_DIR);
        RegisterInputTypes();
        RegisterUiTypes();
        ResetInput();
        SetLookScheme(0);
        SetUiScreenSize({1920, 1080});
        // The engine receives the addresses of members. They are declared after engine_ and so
        // destroyed before it, which is why the destructor has to remove them first.
        engine_.AddSubsystem(&input_);
        engine_.AddSubsystem(&ui_);
    }
    ~UiFixture() override {
        engine_.RemoveSubsystem(&ui_);
        engine_.RemoveSubsystem(&input_);
        SetUiScreenSize({0, 0});
        ResetInput();
    }
    static EngineOptions Options() {
        EngineOptions o;
        o.prefsPath = "-";
        o.contentRoot = GH_TEST_CONTENT_DIR;
        return o;
    }

    Object* Root(const char* name = "Canvas", int sortOrder = 0) {
        Object* o = CreateObject(name);
        auto* r = o->Add<UiRoot>();
        // With the fixture's 1920x1080 screen this gives 1080 / 720 = 1.5 pixels per unit.
        r->referenceResolution = {1280, 720};
        r->sortOrder = sortOrder;
        return o;
    }
    // A rect anchored at one point of its parent (the common case for controls).
    template <class... Extra>
    Object* Box(Object* parent, const char* name, Vec2 anchor, Vec2 offset, Vec2 size, Vec2 pivot = {0.5f, 0.5f}) {
        Object* o = CreateObject(name, parent);
        auto* r = o->Add<UiRect>();
        // Equal anchors leave nothing to stretch, so size is the full size in units and offset
        // places the pivot. Anchor {1, 1}, pivot {1, 1} and offset {-20, -20} put the corner 20
        // units inside the parent's bottom-right.
        r->anchorMin = r->anchorMax = anchor;
        r->pivot = pivot;
        r->offset = offset;
        r->size = size;
        return o;
    }
    void Frame() { engine_.RunFrame(1.0f / 60.0f); }
    void Tap(Vec2 p, int id = 0) {
        // Both phases are injected before the frame runs, so controls must cope with a press and a
        // lift arriving together.
        InjectTouch(id, TouchPhase::Began, p);
        InjectTouch(id, TouchPhase::Ended, p);
        Frame();
    }

    Engine engine_;
    InputSubsystem input_;
    UiSubsystem ui_;
};

}  // namespace gh::test
