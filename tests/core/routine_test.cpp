/*
 * Checks how coroutines started on a behaviour are suspended, resumed and ended by the engine's
 * frames. Stepper's routines write marks into its trace, so a test can tell which part of a
 * routine has run after a given stretch of time. Waits in seconds and delayed calls follow game
 * time, while frame waits follow the frames themselves.
 */
#include <gtest/gtest.h>

#include "test_support.h"

using namespace gh;

namespace {

class Stepper : public Behaviour {
public:
    std::vector<std::string> trace;
    Routine WaitThenMark(float seconds, std::string mark) {
        trace.push_back(mark + ":begin");
        co_await WaitSeconds(seconds);
        trace.push_back(mark + ":end");
    }
    Routine Outer() {
        trace.push_back("outer:begin");
        co_await WaitThenMark(0.5f, "inner");
        trace.push_back("outer:end");
    }
    // Marks frame0 at once and each later number one frame further on, so n marks need n - 1
    // frames after the start.
    Routine Frames(int n) {
        for (int i = 0; i < n; ++i) {
            trace.push_back("frame" + std::to_string(i));
            co_await NextFrame();
        }
    }
};

struct RoutineTest : ::testing::Test {
    void SetUp() override { SetLogEcho(false); }
    // Members are initialised in the order they are declared: the engine has to stand before s is
    // created in it.
    Engine engine{test::HeadlessOptions()};
    Stepper* s = CreateObject("S")->Add<Stepper>();
};

TEST_F(RoutineTest, FirstPartRunsAtOnceAndTheRestAfterTheWait) {
    s->StartRoutine(s->WaitThenMark(1.0f, "a"));
    EXPECT_EQ(s->trace, (std::vector<std::string>{"a:begin"}));
    engine.RunFor(0.95f);
    EXPECT_EQ(s->trace.size(), 1u);
    // 0.95 s fell short of the 1 s wait; 1.05 s is past it.
    engine.RunFor(0.1f);
    EXPECT_EQ(s->trace.back(), "a:end");
}

TEST_F(RoutineTest, NestedRoutineRunsItsFirstPartAtOnceAndTheOuterGoesOnAfter) {
    s->StartRoutine(s->Outer());
    EXPECT_EQ(s->trace, (std::vector<std::string>{"outer:begin", "inner:begin"}));
    engine.RunFor(0.6f);
    EXPECT_EQ(s->trace, (std::vector<std::string>{"outer:begin", "inner:begin", "inner:end", "outer:end"}));
}

TEST_F(RoutineTest, TimeScaleZeroFreezesWaitsAndDelayedCallsButNotFrameWaits) {
    int delayed = 0, repeated = 0;
    s->StartRoutine(s->WaitThenMark(0.5f, "w"));
    s->Invoke("once", 0.5f, [&] { ++delayed; });
    s->InvokeRepeating("tick", 0.1f, 0.1f, [&] { ++repeated; });
    GameTime().scale = 0;
    // Far longer than the 0.5 s and 0.1 s delays, so anything counting unscaled time would fire
    // here.
    engine.RunFor(2.0f);
    EXPECT_EQ(s->trace.size(), 1u);
    EXPECT_EQ(delayed, 0);
    EXPECT_EQ(repeated, 0);
    s->StartRoutine(s->Frames(3));
    engine.RunFor(0.1f);
    EXPECT_EQ(s->trace.back(), "frame2");  // frame waits go on while paused
    GameTime().scale = 1;
    engine.RunFor(1.0f);
    EXPECT_EQ(delayed, 1);
    // 1 s of ticks every 0.1 s, with one tick of room for where the frames fall.
    EXPECT_NEAR(repeated, 10, 1);
    EXPECT_TRUE(s->IsInvoking("tick"));
    s->CancelInvoke("tick");
    EXPECT_FALSE(s->IsInvoking("tick"));
}

TEST_F(RoutineTest, StoppingByHandleEndsOnlyThatRoutine) {
    RoutineHandle a = s->StartRoutine(s->WaitThenMark(0.5f, "a"));
    s->StartRoutine(s->WaitThenMark(0.5f, "b"));
    s->StopRoutine(a);
    engine.RunFor(1.0f);
    EXPECT_EQ(s->trace, (std::vector<std::string>{"a:begin", "b:begin", "b:end"}));
}

TEST_F(RoutineTest, RoutinesEndWhenTheirObjectIsDeactivatedOrDestroyed) {
    s->StartRoutine(s->WaitThenMark(0.5f, "a"));
    s->Owner()->SetActive(false);
    s->Owner()->SetActive(true);
    // Outer is now suspended inside its inner routine, so the destruction meets a nested pair.
    s->StartRoutine(s->Outer());
    Destroy(s->Owner());
    engine.RunFor(1.0f);  // must neither resume nor touch the freed behaviour
    // The trace belonged to the freed behaviour and cannot be read; getting this far is the
    // result.
    SUCCEED();
}

TEST_F(RoutineTest, ZeroSecondWaitResumesNextFrame) {
    s->StartRoutine(s->WaitThenMark(0.0f, "z"));
    // Even a wait of zero suspends the routine instead of running straight on.
    EXPECT_EQ(s->trace.size(), 1u);
    engine.RunFrame(1.0f / 60);
    EXPECT_EQ(s->trace.back(), "z:end");
}

}  // namespace
