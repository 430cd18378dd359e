// The clown figure's clips follow the clown's state: standing, pausing at a point, walking and
// running at their pace (with a margin round the switch), stunned, pushing a door, the catch.
#include <gtest/gtest.h>

#include "engine/core/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/model.h"
#include "game/enemy/clown_walk_cycle.h"
#include "game/enemy/clowns_ai.h"
#include "game/foundation/names.h"
#include "../render/glb_builder.h"

using namespace gh;

namespace {

// The two-joint bar with a clip of each name the clown's model carries.
std::shared_ptr<Model> ClownLikeModel() {
    test::GlbBuilder b = test::SkinnedBar();
    nlohmann::json straight = b.gltf["animations"][1];
    for (const char* name : {"idle", "look_around", "walk", "run", "lunge", "dizzy", "door_push"}) {
        straight["name"] = name;
        b.gltf["animations"].push_back(straight);
    }
    b.gltf["nodes"][0]["extras"]["gh_walk_speed"] = 2.0;
    b.gltf["nodes"][0]["extras"]["gh_run_speed"] = 5.0;
    std::vector<unsigned char> bytes = b.Bytes();
    std::string error;
    auto m = render::ParseGlb(bytes.data(), bytes.size(), "clown.glb", error);
    EXPECT_TRUE(m) << error;
    return m ? std::make_shared<Model>(std::move(*m)) : nullptr;
}

struct ClownClips : ::testing::Test {
    std::unique_ptr<Engine> engine;
    Animator* animator = nullptr;
    ClownsAI* ai = nullptr;
    ModelRenderer* figure = nullptr;
    ClownWalkCycle* cycle = nullptr;
    Object* catchFlash = nullptr;

    void SetUp() override {
        SetLogEcho(false);
        EngineOptions o;
        o.prefsPath = "-";
        engine = std::make_unique<Engine>(o);
        Object* clown = CreateObject("Clown");
        animator = clown->Add<Animator>();
        // Never started: the walk cycle only reads its flags and its catch object.
        ai = clown->Add<ClownsAI>();
        catchFlash = CreateObject("CatchObject", clown);
        catchFlash->SetActive(false);
        ai->catchObject = catchFlash;
        Object* fig = CreateObject("Figure", clown);
        figure = fig->Add<ModelRenderer>();
        figure->model = ClownLikeModel();
        cycle = fig->Add<ClownWalkCycle>();
    }
    void TearDown() override { engine.reset(); }
};

}  // namespace

TEST_F(ClownClips, StateChoosesTheClipAndWalkingSpeedItsRate) {
    Object* door = CreateObject("Door");
    door->SetTag(std::string(names::kDoorTag));
    door->SetPosition({-0.5f, 0, 3.0f});  // hinge; the leaf's middle lies half a metre to its right
    Animator* doorAnimator = door->Add<Animator>();
    cycle->OnStart();

    struct Step {
        float walkSpeed;
        bool dizzy, waiting, caught;
        float doorZ;  // where the door stands ahead, metres
        const char* clip;
        float rate;
    } steps[] = {
        {0.0f, false, false, false, 3.0f, "idle", 1.0f},
        {0.0f, false, true, false, 3.0f, "look_around", 1.0f},
        {2.0f, false, false, false, 3.0f, "walk", 1.0f},
        {1.0f, false, false, false, 3.0f, "walk", 0.5f},
        {3.7f, false, false, false, 3.0f, "walk", 1.6f},  // inside the margin: still walking, stride capped
        {3.9f, false, false, false, 3.0f, "run", 3.9f / 5.0f},
        {3.4f, false, false, false, 3.0f, "run", 3.4f / 5.0f},  // and back inside it: still running
        {3.1f, false, false, false, 3.0f, "walk", 1.55f},
        {5.0f, false, false, false, 3.0f, "run", 1.0f},
        {5.0f, false, false, false, 0.8f, "door_push", 1.0f},  // a door swinging open right ahead
        {0.0f, true, false, false, 0.8f, "dizzy", 1.0f},
        {5.0f, true, false, true, 0.8f, "lunge", 1.0f},
    };
    doorAnimator->SetBool(names::kOpenDoorParam, true);
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.clip) + " at " + std::to_string(s.walkSpeed) + " m/s");
        animator->SetFloat(names::kWalkSpeedParam, s.walkSpeed);
        animator->SetBool(names::kDizzyParam, s.dizzy);
        ai->isWaiting = s.waiting;
        catchFlash->SetActive(s.caught);
        door->SetPosition({-0.5f, 0, s.doorZ});
        cycle->OnFrame();
        EXPECT_EQ(cycle->ChosenClip(), s.clip);
        EXPECT_EQ(figure->Playing(), s.clip);
        EXPECT_NEAR(figure->speed, s.rate, 1e-4f);
    }
    // The catch plays once and holds.
    figure->Advance(5.0f);
    EXPECT_TRUE(figure->ClipFinished());
}
