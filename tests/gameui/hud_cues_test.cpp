// What the interface shows without words, on the real Canvas template: the crosshair lights
// over what can be taken or opened, the start notice gives way to windows and to the catch, and
// the catch turns the view to the clown's face with a red flash and no minimap over it.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/assets.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/player/first_person_controller.h"
#include "game/ui/hud_cues.h"
#include "game/ui/in_game_ui_control.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

// Loads a level with a player, a clown and the canvas, sets the state a cue depends on, and checks
// the result after a frame. Tests write flags such as isHidden and isGameOver straight on the
// player instead of playing up to them. The cues follow those flags and the active controls as
// frames run, so a change needs a RunFrame before it can be read. SetUp looks up the shared
// pointers and runs the first frame.
class HudCuesTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        AddContentOverlay(GH_TEST_FIXTURES_DIR);
        Scenes().SetBuildList({{"MainMenu", "menu.json"}, {"6", "catch.json"}});
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneNow("6", &report)) << report.Text();
        canvas = FindObject("Canvas");
        ASSERT_TRUE(canvas);
        ui = canvas->Get<InGameUIControl>();
        cues = canvas->Get<HudCues>();
        view = canvas->Get<CatchView>();
        player = FindObject("Player")->Get<FirstPersonController>();
        ASSERT_TRUE(ui && cues && view && player);
        engine().RunFrame(1.0f / 60);
    }
    void TearDown() override {
        ClearContentOverlays();
        GameFixture::TearDown();
    }
    Object* canvas = nullptr;
    InGameUIControl* ui = nullptr;
    HudCues* cues = nullptr;
    CatchView* view = nullptr;
    FirstPersonController* player = nullptr;
};

TEST_F(HudCuesTest, CrosshairLightsWhileSomethingCanBeTakenOrOpened) {
    ASSERT_TRUE(cues->crosshair);
    Object* cross = cues->crosshair->Owner();
    EXPECT_FALSE(cues->CrosshairLit());
    struct Case {
        const char* what;
        Object* control;
        bool lights;
    };
    // The bed's button is the counterexample: it shows like the others but must leave the
    // crosshair unlit.
    for (const Case& c : {Case{"take", ui->pickButton->Owner(), true}, Case{"door", ui->doorButton.get(), true},
                          Case{"padlock", ui->openLockButton.get(), true}, Case{"bed", ui->hideButton.get(), false}}) {
        c.control->SetActive(true);
        engine().RunFrame(1.0f / 60);
        EXPECT_EQ(cues->CrosshairLit(), c.lights) << c.what;
        // Lit means both green and alpha equal litColor; for the bed at least one must differ.
        EXPECT_EQ(cues->crosshair->color.g == cues->litColor.g && cues->crosshair->color.a == cues->litColor.a, c.lights) << c.what;
        c.control->SetActive(false);
        engine().RunFrame(1.0f / 60);
        EXPECT_FALSE(cues->CrosshairLit()) << c.what;
    }
    // Hidden in a bed there is nothing to aim at.
    player->isHidden = true;
    engine().RunFrame(1.0f / 60);
    EXPECT_FALSE(cross->ActiveSelf());
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(cues->aimOnly.empty());
    for (const ObjectRef& hint : cues->aimOnly) EXPECT_FALSE(hint->ActiveSelf()) << hint->Path() << ", the look area's mark";
    player->isHidden = false;
    engine().RunFrame(1.0f / 60);
    EXPECT_TRUE(cross->ActiveSelf());
}

TEST_F(HudCuesTest, StartNoticeGivesWayToEveryWindowButKeepsItsTime) {
    // A plain pointer, good only while the notice exists; the last check reads ui->timedNotice
    // instead, which turns empty on removal.
    Object* notice = ui->timedNotice.get();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->ActiveSelf());
    // A local copy, since the lambdas below capture the pointer by value and a member cannot be
    // captured that way.
    InGameUIControl* c = ui;
    const std::function<void()> opens[] = {[c] { c->OpenHelpWindow(); }, [c] { c->OpenCurrentTasksWindow(); },
                                           [c] { c->OpenOptionsWindow(); }};
    for (const auto& open : opens) {
        open();
        engine().RunFrame(1.0f / 60);
        EXPECT_FALSE(notice->ActiveSelf());
        // All three are closed whichever one was opened, so closing a window that is not open must
        // leave the notice free to return.
        ui->CloseHelpWindow();
        ui->CloseTasks();
        ui->CloseOptionsWindow();
        engine().RunFrame(1.0f / 60);
        EXPECT_TRUE(notice->ActiveSelf()) << "back while its six seconds last";
    }
    player->isGameOver = true;
    engine().RunFrame(1.0f / 60);
    EXPECT_FALSE(notice->ActiveSelf()) << "the caught window must not show it through";
    // Longer than the whole six seconds, so the notice's time must keep running while it is hidden
    // by the catch.
    engine().RunFor(6.2f);
    EXPECT_FALSE(ui->timedNotice) << "still removed at six seconds";
}

TEST_F(HudCuesTest, CatchTurnsTheViewToTheClownsFaceFlashesRedAndTakesTheMinimapAway) {
    Object* eye = FindObject("Player/Eye");
    ASSERT_TRUE(eye);
    // Points the player at the eye's camera, so the turn can be measured on the eye object below.
    player->playerCamera = eye->Get<Camera>();
    Camera* minimap = FindObject("MinimapCamera")->Get<Camera>();
    ASSERT_TRUE(view->flash);
    EXPECT_FALSE(view->flash->Owner()->ActiveSelf());

    player->isGameOver = true;
    engine().RunFrame(1.0f / 60);
    EXPECT_FALSE(minimap->Enabled());
    EXPECT_TRUE(view->flash->Owner()->ActiveInHierarchy());
    // Samples the flash near its peak, a few frames after the catch begins.
    engine().RunFor(0.05f);
    EXPECT_GT(view->flash->color.a, 0.5f) << "the flash hits hard";

    // The sum of the three phase lengths, so turn, lunge and shake are over when the view is
    // measured.
    engine().RunFor(view->turnSeconds + view->lungeSeconds + view->shakeSeconds);
    const Vec3 face = FindObject("Clown")->Position() + kUp * view->faceHeight;
    const Vec3 look = eye->Forward();
    const Vec3 toFace = glm::normalize(face - eye->Position());
    // A dot product of unit vectors above 0.999 means the view is within about 2.6 degrees of the
    // face.
    EXPECT_GT(glm::dot(look, toFace), 0.999f) << "the view ends on the clown's face";
    // Compares with the distance from a fixed point at height 1.6: the eye must end at least 0.5
    // nearer the face than that point is.
    EXPECT_LT(glm::length(face - eye->Position()), glm::length(face - Vec3(0, 1.6f, 0)) - 0.5f) << "it lunged";
    EXPECT_GE(glm::length(face - eye->Position()), 1.29f) << "but not into the clown";
    EXPECT_LT(view->flash->color.a, 0.3f) << "and the flash has faded to a glow";
    EXPECT_GT(view->flash->color.a, 0.1f);
}

// With "reduce flashes" the red never jumps: it swells steadily to the same glow and no frame is
// brighter than the glow it rests at.
TEST_F(HudCuesTest, ReducedFlashSwellsToTheGlowWithoutAPeak) {
    // Stored before the catch starts, so the flash is reduced from its first frame.
    Store().SetInt("ReduceFlashes", 1);
    player->isGameOver = true;
    float last = 0, brightest = 0, biggestStep = 0;
    // 120 frames are two seconds, by which time the swell must have settled.
    for (int frame = 0; frame < 120; ++frame) {
        engine().RunFrame(1.0f / 60);
        const float a = view->flash->color.a;
        // Starting from zero, this also counts a jump on the very first frame; falls give negative
        // steps and are ignored.
        biggestStep = std::max(biggestStep, a - last);
        brightest = std::max(brightest, a);
        last = a;
    }
    EXPECT_LE(brightest, view->flashRest + 1e-4f);
    EXPECT_NEAR(last, view->flashRest, 1e-3f) << "the glow the caught window waits on is the same";
    // At 60 frames a second this limits the swell to 0.6 of alpha per second.
    EXPECT_LT(biggestStep, 0.01f) << "no frame jumps";
}

}  // namespace
}  // namespace gh
