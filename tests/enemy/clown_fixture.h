// The enemy tests' fixture: the whole engine headless with the two-storey test house loaded
// (fixtures/house.json), every log line kept with its game time, and short-hands for the parts.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "game/enemy/clowns_ai.h"
#include "game/foundation/shared_values.h"
#include "game/player/first_person_controller.h"
#include "game/world/min_map_cam_script.h"

namespace gh::test {

// Every helper steps by this fixed amount, so game time depends on the number of frames run and
// not on how fast the machine is.
inline constexpr float kFrame = 1.0f / 60.0f;

// A derived fixture that overrides SetUp has to call this one first: the store, the clown and the
// player are ready only after it.
class HouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        shared::ResetForNewRun();
        RuntimeOptions options;
        options.engine.headless = true;
        options.engine.prefsPath = "-";
        options.engine.contentRoot = GH_TEST_CONTENT_DIR;
        runtime_ = std::make_unique<Runtime>(options);
        Store().SetFloat("Volume", 0.5f);
        // Installed before the house loads, so lines logged during loading are kept too. It
        // captures this fixture, which is why TearDown has to remove it.
        SetLogListener([this](std::string_view text, bool warning) {
            lines.push_back({GameTime().time, std::string(text), warning});
        });
        // A failed ASSERT in there returns only from LoadHouse, but gtest then skips the test
        // body.
        LoadHouse();
    }
    void TearDown() override {
        SetLogListener(nullptr);
        runtime_->engine().Shutdown();
        runtime_.reset();
        // Game time outlives the runtime, so a scale changed by one test would otherwise carry
        // over into the next.
        GameTime().scale = 1;
    }

    void LoadHouse() {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/house.json", {"1", 3}, &report))
            << report.Text();
        ASSERT_NE(runtime_->nav().Mesh(), nullptr) << "the house has no navigation mesh";
        Frames(1);  // starts
        clown = Find("Clown")->Get<ClownsAI>();
        player = Find("Player")->Get<FirstPersonController>();
        ASSERT_NE(clown, nullptr);
        ASSERT_NE(player, nullptr);
    }

    Engine& engine() { return runtime_->engine(); }
    static Object* Find(std::string_view name) {
        Object* o = nullptr;
        // The walk can't be stopped early, so the check on o keeps the first match; with no match
        // the result is null.
        ForEachObject([&](Object& x) {
            if (!o && x.Name() == name && !x.IsDestroyed()) o = &x;
        });
        return o;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine().RunFrame(kFrame);
    }
    // Rounds to the nearest frame: 0.33 s is 19.8 frames and runs 20, where plain truncation would
    // run 19.
    void Seconds(float s) { Frames(int(s / kFrame + 0.5f)); }
    // Runs frames until the condition holds; false after maxSeconds.
    bool RunUntil(const std::function<bool()>& done, float maxSeconds) {
        // The condition is tested before each frame, so one that already holds runs none; the last
        // check below sees what the final frame did.
        for (int i = 0, n = int(maxSeconds / kFrame); i < n; ++i) {
            if (done()) return true;
            engine().RunFrame(kFrame);
        }
        return done();
    }
    double Now() const { return GameTime().time; }

    // Puts the player somewhere at standing height; the mover picks the pose up next frame.
    void PlacePlayer(Vec3 feet) { player->Owner()->SetPosition(feet + Vec3{0, 0.95f, 0}); }
    // Stands a clown still at a spot, facing a direction: no path, and its patrol step held.
    static void StandClown(ClownsAI* c, Vec3 at, float yawDegrees) {
        c->agent->Warp(at);
        c->agent->ResetPath();
        c->Owner()->SetRotation(EulerDegrees(0, yawDegrees, 0));
        // This doesn't pin the clown: a destination set afterwards still makes it walk.
        c->isWaiting = true;
    }
    static float Speed(const ClownsAI* c) { return glm::length(c->agent->Velocity()); }

    // Matches the whole line, not a part of it, and counts warnings as well.
    int Count(std::string_view text) const {
        int n = 0;
        for (const auto& l : lines) n += l.text == text ? 1 : 0;
        return n;
    }
    std::vector<double> TimesOf(std::string_view text) const {
        std::vector<double> t;
        for (const auto& l : lines)
            if (l.text == text) t.push_back(l.time);
        return t;
    }

    struct Line {
        double time;
        std::string text;
        bool warning;
    };
    // Grows through the whole test, starting with the load, so a count covers more than the latest
    // step.
    std::vector<Line> lines;
    ClownsAI* clown = nullptr;
    FirstPersonController* player = nullptr;

private:
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace gh::test
