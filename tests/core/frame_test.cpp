/*
 * Checks the order and timing of the callbacks a frame hands out, and the object tree they depend
 * on. Each test builds its own headless Engine and moves it on by RunFrame or RunFor. Recorder
 * components write what they receive as "r:..." strings into the fixture's list, and the tests
 * compare that list with the expected order. Clearing it between steps leaves just the calls of
 * the latest step.
 */
#include <gtest/gtest.h>

#include "test_support.h"

using namespace gh;
using gh::test::Recorder;

namespace {

struct FrameTest : ::testing::Test {
    std::vector<std::string> calls;
    void SetUp() override {
        SetLogEcho(false);
        Recorder::log = &calls;
        RegisterType<Recorder>("Recorder");
    }
    // The list dies with the fixture while the pointer is static, so it must not outlive the test.
    void TearDown() override { Recorder::log = nullptr; }
};

TEST_F(FrameTest, StartComesBeforeTheFirstStepAndStepsRunInFrameOrder) {
    Engine engine(test::HeadlessOptions());
    Object* o = CreateObject("A");
    o->Add<Recorder>();
    // Create and activate arrive inside Add, before any frame has run; start waits for the first
    // frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:create", "r:activate"}));
    calls.clear();
    // 1/60 s frames against 0.02 s steps: the first frame has no fixed step, the second one has.
    engine.RunFrame(1.0f / 60);
    EXPECT_EQ(calls, (std::vector<std::string>{"r:start", "r:frame", "r:late"}));
    calls.clear();
    engine.RunFrame(1.0f / 60);
    // By now 0.0333 s have passed: beyond the step at 0.02 s, short of the one at 0.04 s. Start
    // does not come again.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:fixed", "r:frame", "r:late"}));
}

TEST_F(FrameTest, InactiveObjectsAndDisabledBehavioursGetNothing) {
    Engine engine(test::HeadlessOptions());
    Object* parent = CreateObject("Parent");
    Object* child = CreateObject("Child", parent);
    parent->SetActive(false);
    auto* r = child->Add<Recorder>();
    engine.RunFor(0.1f);
    // The message part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(calls.empty()) << calls.front();
    parent->SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"r:create", "r:activate"}));
    r->SetEnabled(false);
    calls.clear();
    engine.RunFor(0.1f);
    EXPECT_TRUE(calls.empty());
    r->SetEnabled(true);
    engine.RunFrame(1.0f / 60);
    // Enabling activates again without a second create. Start was still owed, because the
    // behaviour was disabled before its first active frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:activate", "r:start", "r:frame", "r:late"}));
}

TEST_F(FrameTest, FixedStepsFollowScaledTimeAndStopAtScaleZero) {
    Engine engine(test::HeadlessOptions());
    CreateObject("A")->Add<Recorder>();
    engine.RunFor(1.0f);
    auto fixedCount = [&] { return std::count(calls.begin(), calls.end(), "r:fixed"); };
    // 1 s of game time divided by 0.02 s steps.
    EXPECT_EQ(fixedCount(), 50);
    calls.clear();
    GameTime().scale = 0;
    engine.RunFor(1.0f);
    EXPECT_EQ(fixedCount(), 0);
    EXPECT_NEAR(GameTime().unscaledTime, 2.0, 1e-3);
    EXPECT_NEAR(GameTime().time, 1.0, 1e-3);
}

TEST_F(FrameTest, DelayedDestructionWaitsInGameTime) {
    Engine engine(test::HeadlessOptions());
    Object* o = CreateObject("Doomed");
    CreateObject("Child", o)->Add<Recorder>();
    ObjectRef ref(o);
    Destroy(o, 1.0f);
    engine.RunFor(0.9f);
    ASSERT_TRUE(ref);
    GameTime().scale = 0;  // paused: the delay stands still
    engine.RunFor(1.0f);
    ASSERT_TRUE(ref);
    GameTime().scale = 1;
    engine.RunFor(0.2f);
    EXPECT_FALSE(ref);
    // The child goes down with its parent, its Recorder being told last.
    EXPECT_EQ(calls.back(), "r:destroy");
    EXPECT_EQ(FindObject("Child"), nullptr);
}

TEST_F(FrameTest, ReparentingKeepsTheWorldPose) {
    Engine engine(test::HeadlessOptions());
    Object* a = CreateObject("A");
    a->SetPosition({10, 0, 0});
    a->SetRotation(EulerDegrees(0, 90, 0));
    a->SetLocalScale({2, 2, 2});
    Object* b = CreateObject("B");
    b->SetPosition({1, 2, 3});
    b->SetParent(a);
    EXPECT_NEAR(glm::distance(b->Position(), Vec3(1, 2, 3)), 0, 1e-4);
    b->SetParent(nullptr);
    EXPECT_NEAR(glm::distance(b->Position(), Vec3(1, 2, 3)), 0, 1e-4);
    // The parent's scale of 2 must leave no trace: correcting it on one way only would give 0.5 or
    // 2 here.
    EXPECT_NEAR(glm::distance(b->LocalScale(), Vec3(1)), 0, 1e-4);
    // Forward of a yaw of 90 degrees is +X.
    EXPECT_NEAR(glm::distance(a->Forward(), Vec3(1, 0, 0)), 0, 1e-5);
}

TEST_F(FrameTest, LookUpsSkipInactiveObjects) {
    Engine engine(test::HeadlessOptions());
    Object* canvas = CreateObject("Canvas");
    Object* panel = CreateObject("Panel", canvas);
    CreateObject("Button", panel)->SetTag("Pick");
    EXPECT_EQ(FindObject("Canvas/Panel/Button"), panel->Child(0));
    EXPECT_EQ(FindObject("Panel/Button"), nullptr);  // a path starts at a root
    EXPECT_EQ(FindWithTag("Pick"), panel->Child(0));
    panel->SetActive(false);
    EXPECT_EQ(FindWithTag("Pick"), nullptr);
    // A path given to FindChild starts below that object, and it does reach inactive ones.
    EXPECT_EQ(canvas->FindChild("Panel/Button"), panel->Child(0));
}

}  // namespace
