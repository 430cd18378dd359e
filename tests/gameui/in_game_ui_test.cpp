// The in-game interface on the real Canvas template: windows and pause, level flow, advertising
// moments, the ghost-mode offer and its callbacks, and handlers that outlive their level.
#include "engine/core/assets.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "game/menus/control_change_script.h"
#include "game/player/first_person_controller.h"
#include "game/ui/in_game_ui_control.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

// Drives a level's InGameUIControl through real scene loads and simulated frames, with test ad
// services answering behind it. Each test gets its interface from StartLevel, calls the
// interface's own handlers or raises mediation events, and then reads time scale, window state,
// the active scene and the ad lines in the log. Ads are mostly judged by counting log lines, so a
// test notes a count before an action and compares it afterwards. Simulated ad outcomes have to be
// set before StartLevel, because the first load requests go out there. Settle lets a shown ad run
// out before the next step.
class InGameUITest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Answers come one frame after a request, which is the extra 1/60 s the back-off test
        // expects, and an ad lasts half a second, so Settle's 1.5 s outlasts it.
        Set("ads.answerDelayFrames", "1");
        Set("ads.adSeconds", "0.5");
        AddContentOverlay(GH_TEST_FIXTURES_DIR);
        // Levels 6 and 15 share one scene file, so the file cannot tell them apart; StartLevel
        // writes the level number separately.
        Scenes().SetBuildList({{"Boot", "boot.json"}, {"MainMenu", "menu.json"}, {"Loading", "loading.json"},
                               {"6", "level.json"}, {"15", "level.json"}});
        // GhostModeOffer calls SetUp again on the same fixture object, where the member's
        // initialiser does not run a second time. Without this reset StartLevel would keep the old
        // pointer and make no manager for the new run.
        ads = nullptr;
    }
    void TearDown() override {
        ClearContentOverlays();
        GameFixture::TearDown();
    }
    // Loads a level and runs its first frame; the player's own start is off, so its level is set here.
    InGameUIControl* StartLevel(const std::string& name, int level) {
        if (!ads) {  // the ad manager of the run comes first, after the test set up the services
            ads = MakeAdManager();
            engine().RunFor(0.2f);
        }
        LoadReport report;
        // The fatal ASSERT macros need a function that returns void, so this helper uses soft
        // checks and returns null without a canvas; each test then asserts on the returned
        // pointer.
        EXPECT_TRUE(Scenes().LoadSceneNow(name, &report)) << report.Text();
        Object* canvas = FindObject("Canvas");
        EXPECT_TRUE(canvas);
        if (!canvas) return nullptr;
        auto* ui = canvas->Get<InGameUIControl>();
        // The number must stand before the first frame runs. ContinueGame later depends on it: 6
        // leads to level 7, 15 leads to the menu.
        if (auto* p = FindObject("Player")->Get<FirstPersonController>()) p->levelNumber = level;
        engine().RunFrame(1.0f / 60);
        return ui;
    }
    // Counts the matching lines logged so far, not the ads on screen now, so only the difference
    // between two calls says what an action did.
    int Interstitials() const { return Count("Showing Ad: Interstitial_Android"); }
    void Settle() { engine().RunFor(1.5f); }  // an ad shows and closes again

    AdvertiseScript* ads = nullptr;
};

TEST_F(InGameUITest, StartWiresEveryFieldAndHidesWhatWaitsForItsMoment) {
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    // Every reference field of the template points somewhere, except the optional spawn pair.
    for (const FieldInfo& f : ui->Type()->fields) {
        // Fields ending in "Attempts" are retry counters such as rewardedLoadAttempts, which point
        // at nothing.
        if (f.name == "spawnTemplate" || f.name == "spawnPoint" || f.name.ends_with("Attempts")) continue;
        EXPECT_TRUE(f.referenced(*ui, 0)) << f.name;
    }
    EXPECT_TRUE(ui->player);
    EXPECT_TRUE(ui->controlChange);
    ASSERT_TRUE(ui->trapCountText);
    EXPECT_EQ(ui->trapCountText->Owner()->Name(), "TrapsText");
    // The loop above would pass with the three ghost buttons wired to each other's fields, so each
    // is also checked by name.
    EXPECT_EQ(ui->ghostButtonStartTasks->Name(), "GhostModeButtonStartTasks");
    EXPECT_EQ(ui->ghostButtonSettings->Name(), "GhostModeButtonSettings");
    EXPECT_EQ(ui->ghostButtonTasks->Name(), "GhostModeButtonTasks");
    // ActiveSelf reads each object's own switch, so one left on beneath a hidden parent is still
    // caught.
    for (Object* o : {ui->optionsWindow.get(), ui->tasksWindow.get(), ui->helpWindow.get(), ui->unhideButton.get(),
                      ui->hideButton.get(), ui->eatButton.get(), ui->gameOverWindow.get(), ui->levelCompleteWindow.get(),
                      ui->doorButton.get(), ui->itemIcon.get(), ui->goldKeyIcon.get(), ui->redKeyIcon.get(),
                      ui->greenKeyIcon.get(), ui->safeKeyIcon.get(), ui->openLockButton.get(), ui->pickButton->Owner(),
                      ui->activateButton.get(), ui->deactivateButton.get(), ui->setTrapButton.get()})
        EXPECT_FALSE(o->ActiveSelf()) << o->Path();
    EXPECT_EQ(ui->donutCountText->text, "0");
    // The ghost-mode video is requested as the level starts, so the line is already there after a
    // single frame.
    EXPECT_TRUE(Logged("Loading Ad: Android_rewardedVideo"));
    EXPECT_TRUE(ui->timedNotice);
    engine().RunFor(6.1f);
    EXPECT_FALSE(ui->timedNotice) << "the start notice goes after 6 s";
    // The scene binds the player's operations into the template's buttons.
    ASSERT_FALSE(ui->eatButton->Get<Button>()->onClick.empty());
    EXPECT_EQ(ui->eatButton->Get<Button>()->onClick[0].target.get(), FindObject("Player"));
}

// Pointers to members let one loop drive all three windows; each row must name the open, close and
// window field that belong together.
struct WindowCase {
    const char* name;
    void (InGameUIControl::*open)();
    void (InGameUIControl::*close)();
    ObjectRef InGameUIControl::*window;
};

TEST_F(InGameUITest, EachWindowPausesAndItsCloseResumesWithAnInterstitialUnlessSwitchedOff) {
    const WindowCase cases[] = {
        {"options", &InGameUIControl::OpenOptionsWindow, &InGameUIControl::CloseOptionsWindow, &InGameUIControl::optionsWindow},
        {"help", &InGameUIControl::OpenHelpWindow, &InGameUIControl::CloseHelpWindow, &InGameUIControl::helpWindow},
        {"tasks", &InGameUIControl::OpenCurrentTasksWindow, &InGameUIControl::CloseTasks, &InGameUIControl::tasksWindow},
    };
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    for (bool remoteOff : {false, true}) {
        AdvertiseScript::remoteAdsOff = remoteOff;
        for (const WindowCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (remoteOff ? " remote off" : ""));
            // Counted before the window opens, so an interstitial shown on opening would break the
            // expected difference as well.
            const int before = Interstitials();
            (ui->*c.open)();
            EXPECT_EQ(GameTime().scale, 0.0f);
            EXPECT_TRUE((ui->*c.window)->ActiveSelf());
            (ui->*c.close)();
            EXPECT_EQ(GameTime().scale, 1.0f);
            EXPECT_FALSE((ui->*c.window)->ActiveSelf());
            EXPECT_EQ(Interstitials() - before, remoteOff ? 0 : 1);
            // The ad must be gone before the next close asks for another. Six turns of 1.5 s make
            // about 9 s of play, far from the 120 s at which the timer would add an interstitial
            // of its own.
            Settle();
        }
    }
}

TEST_F(InGameUITest, OptionsAskForTheBannerAndClosingAnyWindowResumesPlay) {
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    AdvertiseScript::remoteAdsOff = true;  // the banner does not read the switch
    EXPECT_FALSE(AdNetworkService().BannerIsVisible()) << "hidden at the level's start";
    ui->OpenOptionsWindow();
    EXPECT_TRUE(AdNetworkService().BannerIsVisible());
    // Help opens on top of the options, and closing it sets the time scale back to 1 although the
    // options window is still showing.
    ui->OpenHelpWindow();
    ui->CloseHelpWindow();
    EXPECT_EQ(GameTime().scale, 1.0f) << "nothing tracks which window is open";
    EXPECT_TRUE(ui->optionsWindow->ActiveSelf());
    ui->CloseOptionsWindow();
    EXPECT_FALSE(AdNetworkService().BannerIsVisible());
}

// Each row gives the operation, the level it starts from, the scene it must reach, the level
// number left for the loading screen and the interstitials shown. Continue shows none, since it
// plays the rewarded video instead.
TEST_F(InGameUITest, RestartExitAndContinueLoadTheRightScenes) {
    struct Case {
        const char* name;
        void (InGameUIControl::*op)();
        const char* level;
        int levelNumber;
        const char* scene;
        int levelToLoad;
        int interstitials;
    } cases[] = {
        {"restart", &InGameUIControl::RestartGame, "6", 6, "6", 0, 1},
        {"exit", &InGameUIControl::ExitToMenu, "6", 6, "MainMenu", 0, 1},
        {"continue after 6", &InGameUIControl::ContinueGame, "6", 6, "Loading", 7, 0},
        {"continue after 15", &InGameUIControl::ContinueGame, "15", 15, "MainMenu", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is shared by all scenes and outlives them. Without the reset, the 7 left by
        // "continue after 6" would still stand in the last row, which expects 0.
        shared::levelToLoad = 0;
        InGameUIControl* ui = StartLevel(c.level, c.levelNumber);
        ASSERT_TRUE(ui);
        const int before = Interstitials();
        const int rewardedShows = Count("Loading Ad: Rewarded_Android");
        GameTime().scale = 0;  // a window was open
        (ui->*c.op)();
        // Checked before another frame runs, so the operation itself must restart time rather than
        // leave that to the next scene.
        EXPECT_EQ(GameTime().scale, 1.0f);
        engine().RunFrame(1.0f / 60);
        EXPECT_EQ(Scenes().ActiveName(), c.scene);
        EXPECT_EQ(shared::levelToLoad, c.levelToLoad);
        EXPECT_EQ(Interstitials() - before, c.interstitials);
        Settle();
        // rfind with position 0 matches only at the start of the name, so this picks the two
        // continue rows. A new load of the placement is the sign that its video was shown.
        if (std::string(c.name).rfind("continue", 0) == 0)
            EXPECT_EQ(Count("Loading Ad: Rewarded_Android") - rewardedShows, 1) << "the rewarded video played and reloads";
    }
}

TEST_F(InGameUITest, TimerInterstitialComesAfter120SecondsOfPlayNotCountingPausesThenEvery300) {
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    ui->OpenHelpWindow();
    // If these 30 s counted, the interstitial would come well before game time 120 and the "not
    // yet" check below would fail.
    engine().RunFor(30.0f);  // paused: the timer stands still
    ui->CloseHelpWindow();
    Settle();
    const int afterClose = Interstitials();
    const double resumedAt = GameTime().time;
    // Runs up to game time 119.8 however long the earlier steps took; the next 1.5 s carry it past
    // 120, where the first timed interstitial is due.
    engine().RunFor(float(120.0 - resumedAt) - 0.2f);
    EXPECT_EQ(Interstitials(), afterClose) << "not yet";
    engine().RunFor(1.5f);
    EXPECT_EQ(Interstitials(), afterClose + 1);
    // From about 121.3 this reaches 419.3, just short of the second one at 120 + 300 = 420; the 3
    // s after it pass that point.
    engine().RunFor(298.0f);
    EXPECT_EQ(Interstitials(), afterClose + 1);
    engine().RunFor(3.0f);
    EXPECT_EQ(Interstitials(), afterClose + 2);

    AdvertiseScript::remoteAdsOff = true;
    // Spans a whole interval, from about 422 to 723, so the moment near 720 passes with the switch
    // on.
    engine().RunFor(301.0f);
    EXPECT_EQ(Interstitials(), afterClose + 2) << "the switch silences the timer";
}

TEST_F(InGameUITest, GhostModeOffer) {
    // The start offer has its own column because a completed video hides the settings and tasks
    // buttons but leaves the start one, while a mediation reward hides all three.
    struct Case {
        const char* name;
        bool adsRemoved;
        const char* show;    // outcome of the ghost-mode video
        bool mediationReady;
        bool granted;
        bool startOfferHidden;
        bool settingsOfferHidden;
    } cases[] = {
        {"ads removed: at once", true, "completed", true, true, true, true},
        {"completed video", false, "completed", true, true, false, true},
        {"skipped video", false, "skipped", true, false, false, false},
        {"failed, mediation takes over", false, "failed", true, true, true, true},
        {"failed, nothing ready", false, "failed", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs a fresh run: Logged searches the whole log, so the completion line of
        // the second row would otherwise fail the third, which expects none.
        TearDown();
        SetUp();
        UseSimulation({{"network", {{"placements", {{"Android_rewardedVideo", {{"show", c.show}}}}}}}});
        Set("ads.mediationReady", c.mediationReady ? "true" : "false");
        InGameUIControl* ui = StartLevel("6", 6);
        ASSERT_TRUE(ui);
        engine().RunFor(0.2f);
        // Stored only after the level has started, so the first row also shows that the value is
        // read at the press and not remembered from the start.
        Store().SetInt("AdsRemoved", c.adsRemoved ? 1 : 0);
        const int videoLoads = Count("Loading Ad: Android_rewardedVideo");
        ui->WatchRewardVideo();
        if (c.adsRemoved) EXPECT_TRUE(ui->player->ghostMode) << "granted before any frame";
        engine().RunFor(2.0f);
        EXPECT_EQ(ui->player->ghostMode, c.granted);
        EXPECT_EQ(!ui->ghostButtonStartTasks->ActiveSelf(), c.startOfferHidden);
        EXPECT_EQ(!ui->ghostButtonSettings->ActiveSelf(), c.settingsOfferHidden);
        EXPECT_EQ(!ui->ghostButtonTasks->ActiveSelf(), c.settingsOfferHidden);
        EXPECT_EQ(Logged("Zelta Ads Rewarded Ad Completed"), std::string(c.show) == "completed" && !c.adsRemoved);
        // Only a completed video loads the placement again.
        const bool reloaded = std::string(c.show) == "completed" && !c.adsRemoved;
        EXPECT_EQ(Count("Loading Ad: Android_rewardedVideo") - videoLoads, reloaded ? 1 : 0);
        EXPECT_FALSE(ShownTestAd().up);
    }
}

TEST_F(InGameUITest, TakenGhostModeIgnoresFurtherPressesAndOnlyItsOwnUnitRewards) {
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    auto& reward = AdMediationService().RewardedReceivedReward;
    // The events are raised directly, without an ad. Every listener hears every unit, so the
    // interface has to compare the unit's name before it grants anything.
    reward.Raise(AdvertiseScript::mediationRewardedUnit(), MediationReward{}, MediationAdInfo{});
    EXPECT_FALSE(ui->player->ghostMode) << "the ad manager's unit grants nothing here";
    reward.Raise(InGameUIControl::mediationRewardedUnit(), MediationReward{}, MediationAdInfo{});
    EXPECT_TRUE(ui->player->ghostMode);
    EXPECT_FALSE(ui->ghostButtonStartTasks->ActiveSelf());

    ui->WatchRewardVideo();
    engine().RunFor(0.5f);
    EXPECT_FALSE(ShownTestAd().up) << "no video once ghost mode is taken";
}

TEST_F(InGameUITest, FailedVideoLoadsBackOffAndResetOnSuccess) {
    // The fill answers are used in turn: three refusals, then an ad.
    UseSimulation({{"network", {{"placements", {{"Android_rewardedVideo", {{"fill", {false, false, false, true}}}}}}}}});
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    // The waits double, 2 + 4 + 8 = 14 s, and the last half second leaves room for the answer
    // delays.
    engine().RunFor(2.0f + 4.0f + 8.0f + 0.5f);
    std::vector<double> loads = TimesOf("Loading Ad: Android_rewardedVideo");
    // Exactly four requests: the first, three retries, and none after the successful load.
    ASSERT_EQ(loads.size(), 4u);
    // Each gap is the wait plus the one-frame answer delay, about 2.017 s here; the tolerance of
    // 0.05 s is three frames.
    EXPECT_NEAR(loads[1] - loads[0], 2 + 1.0 / 60, 0.05);
    EXPECT_NEAR(loads[2] - loads[1], 4 + 1.0 / 60, 0.05);
    EXPECT_NEAR(loads[3] - loads[2], 8 + 1.0 / 60, 0.05);
    EXPECT_EQ(ui->rewardedLoadAttempts, 0);
    EXPECT_TRUE(Logged("Ad Loaded: Android_rewardedVideo"));
}

TEST_F(InGameUITest, HandlersOfEndedLevelsDoNotActAndDoNotPileUp) {
    auto& m = AdMediationService();
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    // With one level running, these counts are the baseline. Each restart must take away as many
    // handlers as the new level adds, or the numbers grow with every turn.
    const int rewardHandlers = m.RewardedReceivedReward.Count();
    const int hiddenHandlers = m.RewardedHidden.Count();
    for (int i = 0; i < 4; ++i) {
        ui->RestartGame();
        engine().RunFrame(1.0f / 60);
        ASSERT_EQ(Scenes().ActiveName(), "6");
        Settle();
        // The restart replaced the scene, so the old pointer must not be used again and the new
        // interface is looked up.
        ui = FindObject("Canvas")->Get<InGameUIControl>();
    }
    EXPECT_EQ(m.RewardedReceivedReward.Count(), rewardHandlers);
    EXPECT_EQ(m.RewardedHidden.Count(), hiddenHandlers);
    // Every event reaches only the running level's interface.
    m.RewardedLoadFailed.Raise(InGameUIControl::mediationRewardedUnit(), MediationErrorInfo{});
    m.RewardedHidden.Raise(InGameUIControl::mediationRewardedUnit(), MediationAdInfo{});
    m.RewardedReceivedReward.Raise(InGameUIControl::mediationRewardedUnit(), MediationReward{}, MediationAdInfo{});
    EXPECT_EQ(ui->mediationRewardedAttempts, 1);
    EXPECT_TRUE(ui->player->ghostMode);
    // Gives whatever the three events set off time to come due while the level is still running.
    engine().RunFor(3.0f);
}

TEST_F(InGameUITest, RateAppLinkAsksToOpenTheStorePage) {
    InGameUIControl* ui = StartLevel("6", 6);
    ASSERT_TRUE(ui);
    ui->RateAppLink();
    // The request is read from the log, and the expected address comes from the same settings
    // entry.
    EXPECT_TRUE(Logged("Open URL: " + AppSettings().GetString("store.gamePage")));
}

}  // namespace
}  // namespace gh
