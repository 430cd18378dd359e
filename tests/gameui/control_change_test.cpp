// The in-level control scheme switch on the real Canvas: signs and buttons at once, the control
// sets 1.1 s hidden and 1.1 s later shown, in game time.
#include "engine/core/assets.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/menus/control_change_script.h"
#include "game/ui/in_game_ui_control.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

// Loads the level with the control switch, clicks its scheme buttons and steps game time to see
// which control set shows. Each test calls Start for the component, then reads Sign for the button
// marks and Shown for the sets. Run lengths sit just beside the two steps, at 1.1 s and 2.2 s
// after a choice. The chosen scheme lives in the store and in a static, so a test that needs other
// values writes both before Start.
class ControlChangeTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        AddContentOverlay(GH_TEST_FIXTURES_DIR);
        Scenes().SetBuildList({{"6", "level.json"}});
    }
    void TearDown() override {
        ClearContentOverlays();
        GameFixture::TearDown();
    }
    // Loads the scene and runs one frame, so the first step is still ahead when it returns.
    ControlChangeScript* Start() {
        LoadReport report;
        EXPECT_TRUE(Scenes().LoadSceneNow("6", &report)) << report.Text();
        auto* c = FindObject("Canvas")->Get<ControlChangeScript>();
        engine().RunFrame(1.0f / 60);
        return c;
    }
    // The mark is found by position, as the second child of the button's object; reordering the
    // children breaks this.
    static bool Sign(const Ref<Button>& b) { return b->Owner()->Child(1)->ActiveSelf(); }
    // "swipe", "joystick", "none" or "both": which control set shows.
    std::string Shown(ControlChangeScript* c) const {
        const bool s = c->swipeControls->ActiveSelf(), j = c->joystickControls->ActiveSelf();
        return s && j ? "both" : s ? "swipe" : j ? "joystick" : "none";
    }
};

TEST_F(ControlChangeTest, NewInstallationStartsWithSwipeAndSetsComeAfterTwoSteps) {
    ControlChangeScript* c = Start();
    ASSERT_TRUE(c);
    EXPECT_EQ(ControlChangeScript::controlType, 0);
    EXPECT_TRUE(Sign(c->swipeButton));
    EXPECT_FALSE(Sign(c->joystickButton));
    EXPECT_FALSE(c->swipeButton->interactable) << "the chosen scheme's button cannot be pressed again";
    EXPECT_TRUE(c->joystickButton->interactable);
    EXPECT_EQ(Shown(c), "both") << "as authored until the first step";
    // 1.15 s is just past the hiding step at 1.1 s; another 1.1 s makes 2.25 s, just past the
    // showing step at 2.2 s.
    engine().RunFor(1.15f);
    EXPECT_EQ(Shown(c), "none");
    engine().RunFor(1.1f);
    EXPECT_EQ(Shown(c), "swipe");
}

TEST_F(ControlChangeTest, SwitchingChangesTheLookAtOnceAndTheControlsAfter2Point2Seconds) {
    ControlChangeScript* c = Start();
    // Lets the opening hide and show finish (2.2 s), so the times below count from the click
    // alone.
    engine().RunFor(3.0f);
    // The scheme buttons live in the options window; shown here without its pause.
    FindObject("Canvas")->Get<InGameUIControl>()->optionsWindow->SetActive(true);
    ASSERT_TRUE(c->joystickButton->Click());
    EXPECT_EQ(Store().GetInt("ContrType"), 1);
    EXPECT_EQ(ControlChangeScript::controlType, 1);
    EXPECT_EQ(LookScheme(), 1);
    EXPECT_TRUE(Sign(c->joystickButton));
    EXPECT_FALSE(Sign(c->swipeButton));
    EXPECT_FALSE(c->joystickButton->Click()) << "not interactable once chosen";
    // Still short of 1.1 s, so the old set stays; the next 0.15 s crosses that step.
    engine().RunFor(1.0f);
    EXPECT_EQ(Shown(c), "swipe");
    engine().RunFor(0.15f);
    EXPECT_EQ(Shown(c), "none");
    engine().RunFor(1.1f);
    EXPECT_EQ(Shown(c), "joystick");

    // Two quick switches: the last choice wins.
    ASSERT_TRUE(c->swipeButton->Click());
    // The second click lands while the first switch is still waiting to hide. The 2.5 s that
    // follow reach 2.8 s after the first click, so a first switch left running would have shown
    // its set by then.
    engine().RunFor(0.3f);
    ASSERT_TRUE(c->joystickButton->Click());
    engine().RunFor(2.5f);
    EXPECT_EQ(Shown(c), "joystick");
}

TEST_F(ControlChangeTest, OptionsWindowHoldsTheSwitchUntilPlayResumes) {
    ControlChangeScript* c = Start();
    auto* ui = FindObject("Canvas")->Get<InGameUIControl>();
    engine().RunFor(3.0f);
    ui->OpenOptionsWindow();
    ASSERT_TRUE(c->joystickButton->Click());
    // More than twice the 2.2 s a switch takes, so time counted during the pause would show.
    engine().RunFor(5.0f);
    EXPECT_EQ(Shown(c), "swipe") << "paused: the routines stand still";
    ui->CloseOptionsWindow();
    // The full 1.1 s is still to run after closing: none of it passed while the window was open.
    engine().RunFor(1.15f);
    EXPECT_EQ(Shown(c), "none");
    engine().RunFor(1.1f);
    EXPECT_EQ(Shown(c), "joystick");
}

TEST_F(ControlChangeTest, AnUnknownStoredSchemeSelectsNothingAndHidesBothSets) {
    Store().SetInt("ContrType", 7);
    // Set to 1 rather than 0, so that a fall back to swipe would be noticed.
    ControlChangeScript::controlType = 1;
    ControlChangeScript* c = Start();
    EXPECT_EQ(ControlChangeScript::controlType, 1) << "left unchanged";
    EXPECT_FALSE(Sign(c->swipeButton));
    EXPECT_FALSE(Sign(c->joystickButton));
    engine().RunFor(2.5f);
    EXPECT_EQ(Shown(c), "none");
}

}  // namespace
}  // namespace gh
