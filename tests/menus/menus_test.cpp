// Menus and the way from start-up to a level: the start menu, the splash and timed menu load,
// the loading screen, translated texts, voice lines and the back key. Every case runs the whole
// engine headless on the real content scenes (or a small fixture) from a new installation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/assets.h"

#include "app/runtime.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/services/ads_services.h"
#include "engine/system/system.h"
#include "engine/ui/ui.h"
#include "game/ads/advertise_script.h"
#include "game/foundation/keys.h"
#include "game/foundation/shared_values.h"
#include "game/menus/loading_level.h"
#include "game/menus/menu_extras.h"
#include "game/menus/start_menu_script.h"
#include "game/menus/translate_text_script.h"

namespace gh {
namespace {

// The step handed to every RunFrame that goes through Frame(), so frame counts convert straight to
// seconds in the tests: 180 frames are 3 seconds, and a margin of 0.05 s is three frames.
constexpr float kFrame = 1.0f / 60.0f;
// Count() compares whole log lines with this text. If the logged wording changes, the checks that
// expect zero interstitials would still pass, so keep the two in step.
const std::string kInterstitialShown = "Showing Ad: Interstitial_Android";

// Builds a complete headless runtime for each test and observes it from outside: through the
// scene's objects, the store and the captured log. Several things it touches are global (the ad
// manager's instance, the log listener, the input state, the clock's scale), so SetUp and TearDown
// put them back by hand; a new global that a test changes needs the same treatment.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        shared::ResetForNewRun();
        // The instance is static and outlives a runtime. Left over from an earlier test, it would
        // make the tests that expect no ad manager depend on the order in which tests run.
        AdvertiseScript::instance = nullptr;
        SetUrlOpeningEnabled(false);
        RuntimeOptions options;
        options.engine.headless = true;
        options.engine.prefsPath = "-";
        options.engine.contentRoot = GH_TEST_CONTENT_DIR;
        runtime_ = std::make_unique<Runtime>(options);
        std::string error;
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs,
        // so TearDown has to cope with a listener that was never set.
        ASSERT_TRUE(LoadBuildList(&error)) << error;
        // The text arrives as a view, so each line is copied into a string of its own. The lambda
        // holds a pointer to this fixture and must be taken off before the fixture is destroyed.
        SetLogListener([this](std::string_view text, bool) { lines.emplace_back(text); });
        ResetAdServices();
    }
    void TearDown() override {
        // The listener goes first, so that nothing logged during shutdown is written into a
        // fixture on its way out. The engine is then shut down while its Runtime still exists, and
        // only afterwards is the Runtime released.
        SetLogListener(nullptr);
        // Some tests leave the back key held down; without this the next test could begin with it
        // pressed.
        ResetInput();
        runtime_->engine().Shutdown();
        runtime_.reset();
        AdvertiseScript::instance = nullptr;
        // The clock is global, and one test sets its scale to 0 to imitate a stopped level.
        GameTime().scale = 1;
    }

    Engine& engine() { return runtime_->engine(); }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine().RunFrame(kFrame);
    }

    // The new scene can be read as soon as this returns; many tests check it before running a
    // single frame, which shows what the load itself does. An ASSERT in a helper leaves only the
    // helper: the failure is recorded, but the calling test carries on.
    void Load(const std::string& scene) {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneNow(scene, &report)) << report.Text();
    }
    // The name given here is what ActiveName() reports afterwards, so tests can tell that the
    // fixture is still running by comparing with "Fixture" or "Boot".
    void LoadFixture(const std::string& file, const std::string& name = "Fixture") {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/" + file, {name, -1}, &report))
            << report.Text();
    }

    // An object by its full path, shown or hidden.
    static Object* At(const std::string& path) {
        Object* found = nullptr;
        // The visit cannot be stopped early, so the test on found keeps the first match. Destroyed
        // objects are passed over, or a path could lead to one that is about to disappear.
        ForEachObject([&](Object& o) {
            if (!found && !o.IsDestroyed() && o.Path() == path) found = &o;
        });
        return found;
    }
    // When there is no such text the answer is a marker holding the path, so a failed comparison
    // says which label was missing instead of crashing.
    static std::string TextAt(const std::string& path) {
        Object* o = At(path);
        Text* t = o ? o->Get<Text>() : nullptr;
        return t ? t->text : "<no text at " + path + ">";
    }
    // Looked up afresh on every call, so it follows scene loads. A reference kept from before a
    // Load belongs to the previous scene's menu.
    static StartMenuScript& Menu() {
        Object* o = At("StartMenu");
        EXPECT_NE(o, nullptr);
        return *o->Get<StartMenuScript>();
    }
    // Both signs must agree: the button can be pressed and its first child is switched on. A
    // button with only one of them counts as closed.
    static bool Open(const Ref<Button>& b) { return b->interactable && b->Owner()->Child(0)->ActiveSelf(); }
    // Gives the number of open levels only; which ones they are has to be checked separately.
    static int OpenLevels() {
        int n = 0;
        for (const Ref<Button>& b : Menu().levelButtons) n += Open(b) ? 1 : 0;
        return n;
    }

    int Count(const std::string& text) const { return int(std::count(lines.begin(), lines.end(), text)); }
    // Searching backwards from position 0 can match only at the very start of the line, which
    // makes this a plain "starts with".
    bool LoggedStartingWith(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    // The load of a level scene was asked for: it is running, or the engine said why it could not load it.
    bool LevelRequested(const std::string& level) const {
        // The slash and the quotes in the patterns below keep numbers apart: asking for "7" does
        // not match "levels/17.json". The search covers every captured line, so a test that asks
        // for the same level twice must clear lines in between.
        if (Scenes().ActiveName() == level) return true;
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("levels/" + level + ".json") != std::string::npos ||
                   l.find("scene \"" + level + "\"") != std::string::npos;
        });
    }

    // From start-up to the menu, the way a player arrives (the ad manager made on the way).
    void ArriveAtMenu() {
        // The loop that follows is bounded by the run's frame counter. The splash leaves at frame
        // 180, so 400 leaves ample room, and a splash that never ends fails the ASSERT instead of
        // hanging the test.
        Load("Startup");
        while (Scenes().ActiveName() != "MainMenu" && GameTime().frame < 400) Frame();
        ASSERT_EQ(Scenes().ActiveName(), "MainMenu");
        ASSERT_NE(AdvertiseScript::instance.get(), nullptr);
    }

    std::vector<std::string> lines;

private:
    std::unique_ptr<Runtime> runtime_;
};

// ---------------------------------------------------------------------------------------------
// Start menu

TEST_F(MenusTest, NewInstallationWritesFirstRunValuesAndOpensOnlyTheFirstLevel) {
    // No frame is run after the load, so the first-run values must be written while the menu scene
    // starts, not by a later update.
    Load("MainMenu");
    EXPECT_EQ(Store().GetInt("1stTimeInGame"), 1);
    EXPECT_FLOAT_EQ(Store().GetFloat("Sensitivity"), 4.9f);
    EXPECT_EQ(Store().GetInt("Language"), 0);
    EXPECT_FLOAT_EQ(Store().GetFloat("Volume"), 1.0f);
    EXPECT_FLOAT_EQ(Store().GetFloat("MusicVolume"), 1.0f);
    // These three keys stay absent after the first start, so code that reads them has to manage
    // with a missing key.
    EXPECT_FALSE(Store().HasInt("ContrType") || Store().HasInt("CompletedLevels") || Store().HasInt("AdsRemoved"));

    StartMenuScript& menu = Menu();
    EXPECT_FLOAT_EQ(menu.musicSlider->Value(), 1.0f);
    EXPECT_FLOAT_EQ(menu.menuMusic->Volume(), 1.0f);
    EXPECT_EQ(OpenLevels(), 1);
    EXPECT_TRUE(Open(menu.levelButtons[0]));
    // Swipe is the scheme: its button cannot be pressed again and shows the sign.
    EXPECT_FALSE(menu.swipeButton->interactable);
    EXPECT_TRUE(menu.swipeButton->Owner()->Child(1)->ActiveSelf());
    EXPECT_TRUE(menu.joystickButton->interactable);
    EXPECT_FALSE(menu.joystickButton->Owner()->Child(1)->ActiveSelf());
    // One panel: the general menu.
    EXPECT_TRUE(menu.generalMenu->ActiveSelf());
    EXPECT_FALSE(menu.startGameWindow->ActiveSelf());
    EXPECT_FALSE(menu.optionsWindow->ActiveSelf());
}

TEST_F(MenusTest, AStoreWithSomeKeysMissingIsNotInitialisedAgain) {
    // This key alone decides whether the first-run values are written. With it set, the missing
    // Sensitivity and Volume stay missing, and the values the player already has are kept.
    Store().SetInt("1stTimeInGame", 1);
    Store().SetFloat("MusicVolume", 0.3f);
    Store().SetInt("ContrType", 1);
    Load("MainMenu");
    EXPECT_FALSE(Store().HasFloat("Sensitivity"));
    EXPECT_FALSE(Store().HasFloat("Volume"));
    EXPECT_FLOAT_EQ(Menu().musicSlider->Value(), 0.3f);
    EXPECT_FLOAT_EQ(Menu().menuMusic->Volume(), 0.3f);
    EXPECT_TRUE(Menu().swipeButton->interactable);
    EXPECT_FALSE(Menu().joystickButton->interactable);
    EXPECT_TRUE(Menu().joystickButton->Owner()->Child(1)->ActiveSelf());
    EXPECT_FALSE(Menu().swipeButton->Owner()->Child(1)->ActiveSelf());
}

// With 2 stored neither scheme is marked, and the menu does not correct the value by itself.
// Choosing a scheme stores a valid one and brings its sign back.
TEST_F(MenusTest, ASchemeOutsideZeroAndOneShowsNoSign) {
    Store().SetInt("1stTimeInGame", 1);
    Store().SetInt("ContrType", 2);
    Load("MainMenu");
    EXPECT_FALSE(Menu().swipeButton->Owner()->Child(1)->ActiveSelf());
    EXPECT_FALSE(Menu().joystickButton->Owner()->Child(1)->ActiveSelf());
    Menu().ChooseJoystContr();
    EXPECT_EQ(Store().GetInt("ContrType"), 1);
    EXPECT_FALSE(Menu().joystickButton->interactable);
    EXPECT_TRUE(Menu().joystickButton->Owner()->Child(1)->ActiveSelf());
}

TEST_F(MenusTest, LevelsOpenByProgress) {
    struct Case {
        int completed;
        int open;
    };
    // Progress from 0 to 14 opens one level more than was completed: 7 completed opens 8. At 15
    // the count stays at 15, as there is no sixteenth level. A value outside 0 to 15, such as 16
    // or -3, falls back to the first level alone.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{7, 8}, Case{14, 15}, Case{15, 15}, Case{16, 1}, Case{-3, 1}}) {
        Store().SetInt("1stTimeInGame", 1);
        Store().SetInt("CompletedLevels", c.completed);
        Load("MainMenu");
        EXPECT_EQ(OpenLevels(), c.open) << "CompletedLevels " << c.completed;
        // Open levels are the first ones, in order.
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(Open(Menu().levelButtons[size_t(i)]), i < c.open) << "CompletedLevels " << c.completed << ", level " << i + 1;
    }
}

TEST_F(MenusTest, MusicSliderIsStoredAndHeardInTheSameFrame) {
    Load("MainMenu");
    Frame();
    // Only the slider is changed; the one frame after it must carry the value both to the store
    // and to the playing music.
    Menu().musicSlider->SetValue(0.25f);
    Frame();
    EXPECT_FLOAT_EQ(Store().GetFloat("MusicVolume"), 0.25f);
    EXPECT_FLOAT_EQ(Menu().menuMusic->Volume(), 0.25f);
    // Written every frame, whatever else wrote the key in between.
    Store().SetFloat("MusicVolume", 0.9f);
    // The slider is the master copy: the 0.9 written from outside lasts until this frame, which
    // puts 0.25 back.
    Frame();
    EXPECT_FLOAT_EQ(Store().GetFloat("MusicVolume"), 0.25f);
}

TEST_F(MenusTest, MenuStartsRunningAndAudibleWhateverTheLevelLeft) {
    // Imitates what a paused, quietened level leaves in the global state. Both values are checked
    // straight after the load, so the menu has to restore them as it starts; with the scale at 0,
    // anything waiting on game time would never come.
    GameTime().scale = 0;
    SetListenerVolume(0.2f);
    Load("MainMenu");
    EXPECT_EQ(GameTime().scale, 1.0f);
    EXPECT_EQ(ListenerVolume(), 1.0f);
}

TEST_F(MenusTest, LanguageMarksAndTranslationOnReactivation) {
    Store().SetInt("1stTimeInGame", 1);
    Store().SetInt("Language", 3);  // French
    Load("MainMenu");
    const std::string play = "MenuCanvas/GeneralMenu/PlayButton/Label";
    const std::string music = "MenuCanvas/OptionsWindow/GeneralPage/MusicLabel";
    EXPECT_EQ(TextAt(play), "JOUER");

    // The options window was hidden during the load. Its label gets its French text when the
    // window is activated here.
    Menu().OpenOptionsWindow();
    EXPECT_EQ(TextAt(music), "MUSIQUE");
    for (int i = 0; i < 10; ++i) {
        // The current language's button is marked and cannot be pressed again; the other nine are
        // the reverse.
        const Ref<Button>& b = Menu().languageButtons[size_t(i)];
        EXPECT_EQ(b->interactable, i != 3) << i;
        EXPECT_EQ(b->Owner()->Child(0)->ActiveSelf(), i == 3) << i;
    }

    // A language button: the options window changes at once, the hidden general menu when shown again.
    ASSERT_TRUE(Menu().languageButtons[1]->Click());
    EXPECT_EQ(Store().GetInt("Language"), 1);
    EXPECT_EQ(TextAt(music), "МУЗЫКА");
    EXPECT_FALSE(Menu().languageButtons[1]->interactable);
    EXPECT_TRUE(Menu().languageButtons[3]->interactable);
    EXPECT_EQ(TextAt(play), "JOUER");
    // Closing the options activates the general menu, and it is that activation which makes its
    // label read language 1. Until then it kept the French text, as the line before checks.
    Menu().CloseOptionsWindow();
    EXPECT_EQ(TextAt(play), "ИГРАТЬ");
}

TEST_F(MenusTest, LanguageTenLeavesTextsAsAuthoredAndMarksNothing) {
    Store().SetInt("1stTimeInGame", 1);
    // The language buttons cover 0 to 9, so 10 is the first index past the end: no button matches
    // it and no text is replaced.
    Store().SetInt("Language", 10);
    Load("MainMenu");
    Menu().OpenOptionsWindow();
    EXPECT_EQ(TextAt("MenuCanvas/GeneralMenu/PlayButton/Label"), "PLAY");
    EXPECT_EQ(TextAt("MenuCanvas/OptionsWindow/GeneralPage/MusicLabel"), "MUSIC");
    for (const Ref<Button>& b : Menu().languageButtons) {
        EXPECT_TRUE(b->interactable);
        EXPECT_FALSE(b->Owner()->Child(0)->ActiveSelf());
    }
}

TEST_F(MenusTest, TranslateTextScriptPicksTheFieldOfTheLanguage) {
    // Index 1 and 2 are declared out of order; each index still selects its own field.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "zero"}, {1, "one"}, {2, "two"}, {5, "five"}, {9, ""}, {-1, "AUTHORED"}, {10, "AUTHORED"}};
    // The fixture is loaded again for every case because the language is read on activation;
    // changing the store alone would leave the earlier text in place.
    for (const auto& [language, expected] : cases) {
        Store().SetInt("Language", language);
        LoadFixture("translated_text.json");
        EXPECT_EQ(TextAt("Panel/Label"), expected) << "Language " << language;
    }
    // While active it keeps its language; the next activation reads the setting again.
    Store().SetInt("Language", 2);
    LoadFixture("translated_text.json");
    Store().SetInt("Language", 1);
    Frame(3);
    EXPECT_EQ(TextAt("Panel/Label"), "two");
    At("Panel")->SetActive(false);
    At("Panel")->SetActive(true);
    EXPECT_EQ(TextAt("Panel/Label"), "one");
}

TEST_F(MenusTest, PanelsPlaceBannerAndInterstitials) {
    ArriveAtMenu();
    Frame(30);  // the banner has loaded and shows
    ASSERT_TRUE(AdNetworkService().BannerIsVisible());
    StartMenuScript& menu = Menu();

    // Counted from here, since interstitials may already have been shown on the way to the menu.
    // The checks tie one to each return to the general menu, whether from the level choice or from
    // the options, and none to opening a window. The banner is hidden only while the options are
    // open.
    const int before = Count(kInterstitialShown);
    menu.OpenStartGameWindow();
    EXPECT_EQ(Count(kInterstitialShown), before);
    EXPECT_TRUE(menu.startGameWindow->ActiveSelf());
    EXPECT_FALSE(menu.generalMenu->ActiveSelf());
    menu.OpenGeneralMenu();
    EXPECT_EQ(Count(kInterstitialShown), before + 1);
    EXPECT_TRUE(AdNetworkService().BannerIsVisible());
    menu.OpenOptionsWindow();
    EXPECT_EQ(Count(kInterstitialShown), before + 1);
    EXPECT_FALSE(AdNetworkService().BannerIsVisible());
    EXPECT_TRUE(menu.optionsWindow->ActiveSelf() && !menu.generalMenu->ActiveSelf() && !menu.startGameWindow->ActiveSelf());
    menu.CloseOptionsWindow();
    EXPECT_EQ(Count(kInterstitialShown), before + 2);
    EXPECT_TRUE(AdNetworkService().BannerIsVisible());

    // The remote switch turns the interstitials off; the banner still follows the panels.
    AdvertiseScript::remoteAdsOff = true;
    // The calls below return to the general menu twice, which would have brought the count to
    // before + 4; with the switch on it stays at before + 2.
    menu.OpenOptionsWindow();
    EXPECT_FALSE(AdNetworkService().BannerIsVisible());
    menu.CloseOptionsWindow();
    menu.OpenStartGameWindow();
    menu.OpenGeneralMenu();
    EXPECT_EQ(Count(kInterstitialShown), before + 2);
    EXPECT_TRUE(AdNetworkService().BannerIsVisible());
}

TEST_F(MenusTest, PanelsWorkWithoutAnAdManager) {
    // Loading the menu directly bypasses the start-up scene that makes the ad manager, so the
    // panel methods meet an empty instance and must still switch the panels.
    Load("MainMenu");
    Menu().OpenOptionsWindow();
    Menu().CloseOptionsWindow();
    Menu().OpenStartGameWindow();
    Menu().OpenGeneralMenu();
    EXPECT_TRUE(Menu().generalMenu->ActiveSelf());
    EXPECT_EQ(Count(kInterstitialShown), 0);
}

// ---------------------------------------------------------------------------------------------
// Boot sequence

TEST_F(MenusTest, SplashLeavesAfter180FramesAndAtOnceWhenEnteredAgain) {
    // The wait is measured by the run's own frame counter: after frame 179 the splash is still up,
    // and frame 180 leaves it.
    Load("Startup");
    while (GameTime().frame < 179) Frame();
    EXPECT_EQ(Scenes().ActiveName(), "Startup");
    Frame();
    EXPECT_EQ(Scenes().ActiveName(), "MainMenu");
    // The ad manager came along; a second one from the start-up scene removes itself.
    AdvertiseScript* first = AdvertiseScript::instance.get();
    ASSERT_NE(first, nullptr);

    // The counter belongs to the run and not to the scene, so it is already past 180 and a single
    // frame is enough this time.
    Load("Startup");
    Frame();
    EXPECT_EQ(Scenes().ActiveName(), "MainMenu");
    EXPECT_EQ(AdvertiseScript::instance.get(), first);
}

TEST_F(MenusTest, SplashCountsFramesNotSeconds) {
    // At 30 frames a second the splash lasts about six seconds.
    Load("Startup");
    while (GameTime().frame < 179) engine().RunFrame(1.0f / 30.0f);
    // 179 frames of 1/30 s are about 5.97 s. A splash timed in seconds to match 180 frames at 60 a
    // second would have left after 3.
    EXPECT_EQ(Scenes().ActiveName(), "Startup");
    EXPECT_NEAR(GameTime().unscaledTime, 179.0 / 30.0, 1e-3);
    engine().RunFrame(1.0f / 30.0f);
    EXPECT_EQ(Scenes().ActiveName(), "MainMenu");
}

TEST_F(MenusTest, TimedMenuLoadAfter2Point8GameSeconds) {
    LoadFixture("boot_timer.json", "Boot");
    // 2.75 s falls just short of the 2.8 s timer and the further 0.1 s passes it, so the check
    // does not depend on the exact frame in which the timer runs out.
    engine().RunFor(2.75f);
    EXPECT_EQ(Scenes().ActiveName(), "Boot");
    engine().RunFor(0.1f);
    EXPECT_EQ(Scenes().ActiveName(), "MainMenu");
}

// ---------------------------------------------------------------------------------------------
// Loading screen

struct Step {
    // Seconds of game time since the loading scene was loaded, not since the previous step.
    double time;
    // The bar's fill after the step, so the size of a step is the difference from the entry before
    // it.
    float fill;
};

TEST_F(MenusTest, LoadingScreenFillsInRandomStepsThenLoadsTheLevel) {
    // Without the built levels the level's load is refused, so the loading screen stays to be read.
    ClearContentOverlays();
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        // Without this the line about level 7 from the previous seed would satisfy LevelRequested
        // at once, and no step would be recorded.
        lines.clear();
        shared::levelToLoad = 7;
        Store().SetFloat("MusicVolume", 0.5f);
        // Seeded before the load, because the hint is already chosen when Load returns; seeding
        // later would leave that draw outside the seed's control.
        SeedRandom(seed);
        Load("Loading");
        // A Ref: once the level loads, the loading screen is gone and the Ref reads empty.
        Ref<LoadingLevel> loading = At("LoadingScreen")->Get<LoadingLevel>();
        ASSERT_TRUE(loading);
        EXPECT_FLOAT_EQ(loading->loadingMusic->Volume(), 0.5f);
        int shown = 0;
        for (const ObjectRef& h : loading->hints) shown += h->ActiveSelf() ? 1 : 0;
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(loading->hints[size_t(loading->hintIndex)]->ActiveSelf());

        const double start = GameTime().time;
        std::vector<Step> steps;
        float last = loading->progressBar->fillAmount;
        EXPECT_EQ(last, 0.0f);
        bool commercialShown = false;
        while (!LevelRequested("7") && GameTime().time - start < 30) {
            // Read before the frame, because the frame may load the level and take the loading
            // screen with it.
            commercialShown = loading->commercialShown;
            Frame();
            if (!loading || !loading->progressBar) break;  // the level itself has loaded
            // Assigning last inside the recorded entry stores the step and moves the comparison
            // value together, so each change of the bar is recorded once.
            if (const float f = loading->progressBar->fillAmount; f != last) steps.push_back({GameTime().time - start, last = f});
        }
        ASSERT_TRUE(LevelRequested("7")) << "seed " << seed;
        // The limits follow from the step sizes. With steps of 0.22 four reach only 0.88 and a
        // fifth fills the bar; with steps of 0.15 six reach 0.90 and a seventh is needed.
        ASSERT_GE(steps.size(), 5u) << "seed " << seed;
        ASSERT_LE(steps.size(), 7u) << "seed " << seed;
        // The bar stays empty for the first wait; every wait and every step is in its range.
        double previous = 0;
        float before = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_GE(steps[i].time - previous, 0.9 - 1e-4) << "seed " << seed << " step " << i;
            // A change is noticed only at the end of a frame, so a wait of 2.9 s can be seen up to
            // one frame late. The small extra absorbs rounding in the summed time.
            EXPECT_LE(steps[i].time - previous, 2.9 + kFrame + 1e-4) << "seed " << seed << " step " << i;
            // The step that fills the bar is cut off at 1 and may be shorter than the range: from
            // 0.88 only 0.12 is left.
            if (steps[i].fill < 1.0f) {
                EXPECT_GE(steps[i].fill - before, 0.15f - 1e-5f) << "seed " << seed << " step " << i;
                EXPECT_LE(steps[i].fill - before, 0.22f + 1e-5f) << "seed " << seed << " step " << i;
            }
            previous = steps[i].time;
            before = steps[i].fill;
        }
        EXPECT_GE(steps.back().fill, 0.99f);
        EXPECT_LE(steps.back().fill, 1.0f);
        EXPECT_FALSE(commercialShown && AdvertiseScript::instance) << "no ad manager, nothing shown";
    }
}

TEST_F(MenusTest, LoadingScreenAdvertising) {
    for (bool remoteOff : {false, true}) {
        lines.clear();
        ResetAdServices();
        // If the first pass's manager stayed registered, the one made by the second start-up scene
        // would remove itself as a duplicate.
        AdvertiseScript::instance = nullptr;
        Load("Startup");  // the ad manager, kept across loads
        Frame(30);
        ASSERT_NE(AdvertiseScript::instance.get(), nullptr);
        ASSERT_TRUE(AdNetworkService().BannerIsVisible());
        AdvertiseScript::remoteAdsOff = remoteOff;
        shared::levelToLoad = 6;
        Load("Loading");
        LoadingLevel* loading = At("LoadingScreen")->Get<LoadingLevel>();
        // A rewarded video is asked for at entry, whatever the remote switch says (the service
        // answers a few frames later).
        auto rewardedAsked = [&] {
            // Either outcome proves the request was made: the test ad is on screen, or the service
            // logged that it could not show it.
            return (ShownTestAd().up && ShownTestAd().id == "Rewarded_Android") ||
                   LoggedStartingWith("Error showing Ad Unit Rewarded_Android");
        };
        for (int i = 0; i < 20 && !rewardedAsked(); ++i) Frame();
        EXPECT_TRUE(rewardedAsked()) << "remote off " << remoteOff;
        // Stays at -1 if no interstitial is seen, which then fails the lower limit of 0.6 below.
        float fillAtInterstitial = -1;
        const double start = GameTime().unscaledTime;
        // Unscaled time goes on even if the game's time is stopped, so the limit of 90 s always
        // ends the loop.
        while (!LevelRequested("6") && GameTime().unscaledTime - start < 90) {
            const int shownBefore = Count(kInterstitialShown);
            Frame();
            // The bar is read in the very frame in which the count rose, before another step can
            // move it.
            if (Count(kInterstitialShown) > shownBefore && loading) fillAtInterstitial = loading->progressBar->fillAmount;
        }
        ASSERT_TRUE(LevelRequested("6")) << "remote off " << remoteOff;
        EXPECT_EQ(Count(kInterstitialShown), remoteOff ? 0 : 1);
        if (!remoteOff) {
            // At the first step that reaches 60 %: one step below it could not have passed it.
            EXPECT_GE(fillAtInterstitial, 0.6f);
            // The extreme case is a bar just under 0.6 that takes the largest step, 0.22, and so
            // ends just under 0.82.
            EXPECT_LT(fillAtInterstitial, 0.6f + 0.22f);
        }
        EXPECT_FALSE(AdNetworkService().BannerIsVisible()) << "the banner is hidden before the level";
    }
}

TEST_F(MenusTest, ContinueAfterLevelSixLoadsLevelSeven) {
    shared::levelToLoad = 7;  // what "continue" leaves after level 6
    Load("Loading");
    // The slowest fill is seven waits of 2.9 s, about 20.3 s, so 25 s covers any draw of the
    // random waits.
    engine().RunFor(25);
    EXPECT_TRUE(LevelRequested("7"));
}

// ---------------------------------------------------------------------------------------------
// Menu extras

TEST_F(MenusTest, VoiceLinesCycleAtTheirRhythmAndTheMusicVolume) {
    Store().SetFloat("MusicVolume", 1.0f);
    LoadFixture("phrases.json");
    StartMenuPhrases* phrases = At("Voice")->Get<StartMenuPhrases>();
    const double start = GameTime().time;
    // The targets are seconds since the fixture was loaded, not since the previous call. The first
    // line is due at 3 s and the next ones every 9 s, at 12, 21 and 30; the tests look about 0.05
    // s to either side.
    auto runTo = [&](double t) {
        while (GameTime().time - start < t) Frame();
    };
    runTo(2.95);
    EXPECT_EQ(phrases->phraseIndex, 0);
    EXPECT_EQ(AudioSubsystem::Current()->ActiveVoices(), 0);
    runTo(3.05);
    EXPECT_EQ(phrases->phraseIndex, 1);
    EXPECT_GT(AudioSubsystem::Current()->ActiveVoices(), 0);
    EXPECT_FLOAT_EQ(phrases->voiceSource->Volume(), 0.4f);
    runTo(11.95);
    EXPECT_EQ(phrases->phraseIndex, 1);
    // The volume is read for every line: silent lines still count.
    Store().SetFloat("MusicVolume", 0.0f);
    runTo(12.05);
    EXPECT_EQ(phrases->phraseIndex, 2);
    EXPECT_FLOAT_EQ(phrases->voiceSource->Volume(), 0.0f);
    runTo(21.05);
    // Back to 0 after the third line. The second was played at volume 0 and still advanced the
    // index, so muting the music does not shift the order.
    EXPECT_EQ(phrases->phraseIndex, 0);
    runTo(30.05);
    EXPECT_EQ(phrases->phraseIndex, 1);
}

TEST_F(MenusTest, MenuButtonLoadsItsSceneAndQuitsOnTheHeldBackKey) {
    LoadFixture("back_keys.json");
    ASSERT_TRUE(At("Canvas/ToLoading")->Get<Button>()->Click());
    // The click only asks for the scene; the change takes effect during the next frame.
    Frame();
    EXPECT_EQ(Scenes().ActiveName(), "Loading");

    // The click left the fixture for the loading scene, so it is loaded again to bring the button
    // back. The frame after it shows that nothing quits until the key is down.
    LoadFixture("back_keys.json");
    Frame();
    EXPECT_FALSE(engine().QuitRequested());
    InjectKey("escape", true);
    Frame();
    EXPECT_TRUE(engine().QuitRequested());
}

TEST_F(MenusTest, SceneExitGoesToTheSchoolOncePerPress) {
    LoadFixture("back_keys.json");
    // This object quits the game on the back key, as the test before shows. Left on, it would
    // answer the same press as the exit object, and the check that no quit was requested would
    // fail.
    At("Canvas/ToLoading")->SetActive(false);
    At("Exit")->SetActive(true);
    Frame(2);
    EXPECT_EQ(Scenes().ActiveName(), "Fixture");
    InjectKey("escape", true);
    Frame();
    InjectKey("escape", false);
    EXPECT_EQ(Scenes().ActiveName(), "SchoolSceneMenu");
    EXPECT_FALSE(engine().QuitRequested());
}

// ---------------------------------------------------------------------------------------------
// The whole way

TEST_F(MenusTest, FromStartUpThroughTheMenuAndTheLoadingScreenToLevelOne) {
    ArriveAtMenu();
    Frame();
    ASSERT_TRUE(At("MenuCanvas/GeneralMenu/PlayButton")->Get<Button>()->Click());
    EXPECT_TRUE(Menu().startGameWindow->ActiveSelf());
    // Click() reports whether the press was accepted, and a closed level refuses it, so
    // levelToLoad is set only by the press on level 1.
    EXPECT_FALSE(Menu().levelButtons[1]->Click()) << "level 2 is closed on a new installation";
    ASSERT_TRUE(Menu().levelButtons[0]->Click());
    // The chosen level is handed to the loading screen through this shared value, which must be
    // set before the frame that loads the screen.
    EXPECT_EQ(shared::levelToLoad, 1);
    Frame();
    ASSERT_EQ(Scenes().ActiveName(), "Loading");
    const double start = GameTime().unscaledTime;
    while (!LevelRequested("1") && GameTime().unscaledTime - start < 90) Frame();
    EXPECT_TRUE(LevelRequested("1"));
    EXPECT_NE(AdvertiseScript::instance.get(), nullptr) << "the ad manager lives on";
}

// The chooser in the level choice and the one in the options step through the open difficulties,
// store the choice and both show its name; Nightmare joins the round once all levels are won.
TEST_F(MenusTest, DifficultyChoosersStepThroughTheOpenDifficulties) {
    struct Case {
        int completed;
        std::vector<int> stored;  // after each press, starting from Normal
    };
    // The stored values are -1 Easy, 0 Normal, 1 Hard and 2 Nightmare. From Normal a press goes to
    // Hard, then Easy, then Normal; the fourth press of the first case shows the round starting
    // again. With 14 levels won Nightmare is still left out, and with 15 it comes between Hard and
    // Easy.
    const Case cases[] = {{0, {1, -1, 0, 1}}, {14, {1, -1, 0}}, {15, {1, 2, -1, 0}}};
    const char* names[] = {"EASY", "NORMAL", "HARD", "NIGHTMARE"};
    for (const Case& c : cases) {
        Store().SetInt("1stTimeInGame", 1);
        Store().SetInt("CompletedLevels", c.completed);
        Store().SetInt("Difficulty", 0);
        Load("MainMenu");
        ASSERT_EQ(Menu().difficultyButtons.size(), 2u);
        Menu().OpenOptionsWindow();
        Frame();
        for (size_t i = 0; i < c.stored.size(); ++i) {
            // Alternate the two choosers: the level choice's, then the options'.
            const Ref<Button>& chooser = Menu().difficultyButtons[i % 2];
            if (i % 2 == 0) Menu().OpenStartGameWindow();
            else Menu().OpenOptionsWindow();
            ASSERT_TRUE(chooser->Click()) << "completed " << c.completed << ", press " << i;
            EXPECT_EQ(Store().GetInt("Difficulty"), c.stored[i]) << "completed " << c.completed << ", press " << i;
            // Both choosers are checked after every press, though only one was pressed and the
            // other's window is closed. ActiveSelf() reads an object's own switch, so a hidden
            // parent does not matter.
            for (const Ref<Button>& b : Menu().difficultyButtons) {
                int shown = 0;
                for (int n = 0; n < 4; ++n) {
                    Object* name = b->Owner()->Child(n + 1);
                    if (name->ActiveSelf()) {
                        ++shown;
                        // The stored values begin at -1, hence the 1 added to index the names: 2
                        // becomes 3, NIGHTMARE.
                        EXPECT_EQ(name->Get<Text>()->text, names[c.stored[i] + 1]);
                    }
                }
                EXPECT_EQ(shown, 1);
            }
        }
    }
    // A stored Nightmare that is not open yet plays and shows Normal.
    Store().SetInt("CompletedLevels", 3);
    Store().SetInt("Difficulty", 2);
    Load("MainMenu");
    // The four names are children 1 to 4, so a difficulty's name sits at its value plus two: 2 for
    // Normal, 4 for Nightmare.
    EXPECT_TRUE(Menu().difficultyButtons[0]->Owner()->Child(2)->ActiveSelf());
    EXPECT_FALSE(Menu().difficultyButtons[0]->Owner()->Child(4)->ActiveSelf());
}

// The captions switch of the options starts OFF on a new installation and flips the setting;
// a won house shows its best time, the others nothing.
TEST_F(MenusTest, CaptionsSwitchAndBestTimesOfTheHouses) {
    // The first-run key is not set, so this load also writes the first-run values; the progress
    // and times stored here must come through that untouched.
    Store().SetInt("CompletedLevels", 3);
    Store().SetFloat("BestTime3", 83.456f);
    Store().SetFloat("BestTime2", -4.0f);  // a hand-edited store: no time
    Load("MainMenu");
    StartMenuScript& menu = Menu();
    ASSERT_TRUE(menu.captionsButton);
    Object* captions = menu.captionsButton->Owner();
    menu.OpenOptionsWindow();
    for (int expected : {1, 0, 1}) {
        // Each press flips the setting, so before it the switch must show the opposite of the
        // value expected after it.
        EXPECT_EQ(captions->FindChild("On")->ActiveSelf(), expected == 0) << "before the press";
        ASSERT_TRUE(menu.captionsButton->Click());
        EXPECT_EQ(Store().GetInt("Captions"), expected);
        EXPECT_EQ(captions->FindChild("On")->ActiveSelf(), expected == 1);
        EXPECT_EQ(captions->FindChild("Off")->ActiveSelf(), expected == 0);
    }

    menu.OpenStartGameWindow();
    for (int level = 1; level <= 4; ++level) {
        Object* best = menu.levelButtons[size_t(level - 1)]->Owner()->FindChild("Open/Best");
        ASSERT_NE(best, nullptr);
        // Houses 1 and 4 have no stored time and house 2 has a negative one, which counts as none,
        // so only house 3 shows its best.
        EXPECT_EQ(best->ActiveSelf(), level == 3) << "level " << level;
    }
    // 83.456 s is one minute and 23.456 s. The hundredths are cut, not rounded, or the text would
    // end in 46.
    EXPECT_EQ(TextAt("MenuCanvas/StartGameWindow/Level3/Open/Best/Value"), "1:23.45");
}

// Every setting added beside the first eight keeps its name and type through the settings file
// and a restart, and a new installation reads its first-run value.
TEST_F(MenusTest, AddedSettingsRoundTripThroughTheFileAndARestart) {
    // No scene has been loaded yet, so this value does not depend on the menu having written its
    // first-run values.
    EXPECT_EQ(Store().GetInt(keys::kCaptions), keys::kFirstCaptions);
    const std::string path = ::testing::TempDir() + "/grinhouse-added-keys.json";
    // Removes what an interrupted earlier run may have left, so the store starts from no file.
    std::remove(path.c_str());
    {
        // The inner block ends this store's life before another opens the same file, which stands
        // in for a restart.
        PersistentStore store;
        store.Open(path);
        store.SetInt(keys::kCaptions, 1);
        // Every level gets a different time, 31.25 up to 45.25, so two keys swapped in the table
        // would show up.
        for (int level = 1; level <= 15; ++level) store.SetFloat(keys::kBestTime[level - 1], 30.25f + float(level));
        ASSERT_TRUE(store.Flush());
    }
    PersistentStore again;
    again.Open(path);
    // Read back by the literal names and not the constants: changing a constant would lose
    // players' saved values, and this makes such a change fail.
    EXPECT_EQ(again.GetInt("Captions"), 1);
    const keys::KeyInfo* k = keys::FindKey("Captions");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->type, keys::KeyType::Int);
    for (int level = 1; level <= 15; ++level) {
        const std::string name = "BestTime" + std::to_string(level);
        EXPECT_FLOAT_EQ(again.GetFloat(name), 30.25f + float(level)) << name;
        k = keys::FindKey(name);
        ASSERT_TRUE(k) << name;
        EXPECT_EQ(k->type, keys::KeyType::Float) << name;
    }
    // The table ends at level 15, and a name it does not hold yields null.
    EXPECT_EQ(keys::FindKey("BestTime16"), nullptr);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace gh
