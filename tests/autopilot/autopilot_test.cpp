// The autopilot plays levels headless to their level-complete window through the player's own
// input: a small padlock house of our own under both control schemes, then every level scene
// the level tool has built.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/input/input.h"
#include "engine/services/ads_services.h"
#include "game/foundation/keys.h"
#include "game/foundation/shared_values.h"
#include "game/player/first_person_controller.h"
#include "game/ui/in_game_ui_control.h"
#include "game/world/doors_control_script.h"
#include "game/world/padlock_script.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMaxFrames = 10 * 60 * 60;  // ten minutes of game time per level

class AutopilotRun : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        shared::ResetForNewRun();
        ResetInput();
        SetLogListener([this](std::string_view text, bool) {
            if (text.rfind("autopilot:", 0) == 0) story.emplace_back(text);
        });
        RuntimeOptions options;
        options.engine.prefsPath = "-";
        options.engine.seed = 7;
        runtime = std::make_unique<Runtime>(options);
        runtime->AddAfterInput(&autopilot);
        // What the start menu's first run and a purchase would have left in the store.
        Store().SetFloat(keys::kSensitivity, keys::kFirstSensitivity);
        Store().SetFloat(keys::kVolume, 1.0f);
        Store().SetFloat(keys::kMusicVolume, 1.0f);
        Store().SetInt(keys::kAdsRemoved, 1);
    }
    void TearDown() override {
        runtime.reset();
        SetLogListener(nullptr);
        shared::ResetForNewRun();
        ResetInput();
    }

    // Frames until the autopilot is done (won or gave up) or the cap is reached.
    int Play() {
        int frames = 0;
        while (!autopilot.Completed() && !autopilot.GaveUp() && frames < kMaxFrames) {
            runtime->engine().RunFrame(kFrame);
            ++frames;
        }
        return frames;
    }
    std::string Story() const {
        std::string s;
        for (const auto& line : story) s += line + "\n";
        return s;
    }
    bool Told(std::string_view text) const {
        for (const auto& line : story)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    Autopilot autopilot{AutopilotOptions{.quitWhenDone = false}};
    std::unique_ptr<Runtime> runtime;
    std::vector<std::string> story;
};

// --- our own house: a closed door, the gold key, the winning gold padlock on the exit door --------

class PadlockHouse : public AutopilotRun, public ::testing::WithParamInterface<int> {};

TEST_P(PadlockHouse, FetchesTheKeyOpensTheDoorsAndWinsAtThePadlock) {
    Store().SetInt(keys::kContrType, GetParam());
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/padlock_house.json", {"1", 3}, &report))
        << report.Text();
    Play();

    ASSERT_TRUE(autopilot.Completed()) << Story();
    auto* player = FindObject("Player")->Get<FirstPersonController>();
    auto* ui = FindObject("Canvas")->Get<InGameUIControl>();
    EXPECT_EQ(shared::controlType, GetParam());
    EXPECT_TRUE(player->hasWon);
    EXPECT_TRUE(player->ghostMode) << "the ghost-mode offer is taken at the start";
    EXPECT_TRUE(ui->goldKeyIcon->ActiveSelf()) << "the key was walked into";
    EXPECT_TRUE(ui->levelCompleteWindow->ActiveSelf());
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), 1);
    // The first door was in the way: it was opened with the door button.
    auto* first = FindObject("DoorwaySensor_start_middle/Door")->Get<DoorsControlScript>();
    EXPECT_TRUE(first->isOpen);
    auto* exit = FindObject("DoorwaySensor_middle_exit/Door")->Get<DoorsControlScript>();
    EXPECT_TRUE(exit->isUnlocked);
    // The player stayed inside the house (walked, never teleported or pushed through a wall).
    Vec3 p = player->Owner()->Position();
    EXPECT_LT(std::abs(p.x), 6.0f);
    EXPECT_LT(p.z, 5.0f) << "the winning padlock is opened from the middle room";
    EXPECT_GT(p.y, 0.5f);
    EXPECT_TRUE(Told("autopilot: going to GoldKey")) << Story();
    EXPECT_TRUE(Told("autopilot: opening DoorwaySensor_start_middle/Door")) << Story();
    EXPECT_TRUE(Told("autopilot: level 1 complete")) << Story();
}

INSTANTIATE_TEST_SUITE_P(Schemes, PadlockHouse, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Swipe" : "Joystick"; });

// --- each way of winning, in a house of its own -------------------------------------------------

struct HouseCase {
    const char* file;
    int level;          // decides the winning rule
    const char* first;  // the first goal the plan should pick
};

// Readable, stable test names (the default prints the bytes, pointers included).
[[maybe_unused]] void PrintTo(const HouseCase& c, std::ostream* os) { *os << c.file; }

class WinningHouse : public AutopilotRun, public ::testing::WithParamInterface<HouseCase> {};

TEST_P(WinningHouse, IsPlayedToTheLevelCompleteWindow) {
    const HouseCase& c = GetParam();
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/" + c.file,
                                       {std::to_string(c.level), c.level + 2}, &report))
        << report.Text();
    Play();
    ASSERT_TRUE(autopilot.Completed()) << Story();
    auto* player = FindObject("Player")->Get<FirstPersonController>();
    EXPECT_TRUE(player->hasWon);
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), c.level);
    EXPECT_TRUE(Told(std::string("autopilot: going to ") + c.first)) << Story();
    Vec3 p = player->Owner()->Position();
    EXPECT_TRUE(std::abs(p.x) < 6.0f && std::abs(p.z) < 8.0f && p.y > 0.5f) << "walked out of the house";
}

INSTANTIATE_TEST_SUITE_P(Objectives, WinningHouse,
                         ::testing::Values(HouseCase{"padlock_house.json", 1, "GoldKey"},
                                           HouseCase{"home_house.json", 4, "Loot"},
                                           HouseCase{"deactivate_house.json", 2, "ItemForDisactivate"},
                                           HouseCase{"activate_house.json", 1, "ItemForActivate"}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('_'));
                         });

// Without a look gain (no first run yet) it raises the sensitivity in the options window first.
TEST_F(AutopilotRun, RaisesAZeroLookSensitivityThroughTheOptionsWindow) {
    Store().SetFloat(keys::kSensitivity, 0.0f);
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/padlock_house.json", {"1", 3}, &report))
        << report.Text();
    Play();
    ASSERT_TRUE(autopilot.Completed()) << Story();
    EXPECT_FLOAT_EQ(Store().GetFloat(keys::kSensitivity), keys::kFirstSensitivity);
    EXPECT_TRUE(Told("raising it in the options window")) << Story();
}

// With advertising on, closing the options window puts up a full-screen ad that stops the game
// for seconds: the autopilot waits it out instead of counting it as stuck on the way.
TEST_F(AutopilotRun, WaitsOutAFullScreenAdvertisement) {
    Store().SetInt(keys::kAdsRemoved, 0);
    Store().SetFloat(keys::kSensitivity, 0.0f);
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/padlock_house.json", {"1", 3}, &report))
        << report.Text();
    AddStartupAdManager();
    bool adSeen = false;
    int frames = 0;
    while (!autopilot.Completed() && !autopilot.GaveUp() && frames++ < kMaxFrames) {
        runtime->engine().RunFrame(kFrame);
        adSeen = adSeen || ShownTestAd().up;
    }
    ASSERT_TRUE(autopilot.Completed()) << Story();
    EXPECT_TRUE(adSeen);
    EXPECT_FALSE(Told("stuck")) << Story();
}

// --- the levels built by the level tool ---------------------------------------------------------

class BuiltLevel : public AutopilotRun, public ::testing::WithParamInterface<int> {};

TEST_P(BuiltLevel, IsWonWithinTenMinutes) {
    const int level = GetParam();
    const std::string path = "scenes/levels/" + std::to_string(level) + ".json";
    if (!ResolveContentPath(path)) GTEST_SKIP() << path << " is not built yet";
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    // As if the levels before it were won already: this one moves the record on by one.
    Store().SetInt(keys::kCompletedLevels, level - 1);
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
    int frames = Play();

    EXPECT_TRUE(autopilot.Completed()) << "level " << level << " after " << frames << " frames:\n" << Story();
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), level) << Story();
}

INSTANTIATE_TEST_SUITE_P(Levels, BuiltLevel, ::testing::Range(1, 16));

// Started directly on a new installation with advertising on and the default ad simulation, as
// `--scene N` does: the level gets the start-up scene's ad manager, so the ghost-mode offer's
// rewarded ad is paid out instead of failing uninitialised and leaving the autopilot to the
// clowns; the offer is taken before the look gain is raised (the options window closes it).
class BuiltLevelWithAds : public AutopilotRun, public ::testing::WithParamInterface<int> {};

TEST_P(BuiltLevelWithAds, StartedDirectlyIsWon) {
    const int level = GetParam();
    const std::string path = "scenes/levels/" + std::to_string(level) + ".json";
    if (!ResolveContentPath(path)) GTEST_SKIP() << path << " is not built yet";
    Store().SetInt(keys::kAdsRemoved, 0);
    Store().SetFloat(keys::kSensitivity, 0.0f);
    Store().SetInt(keys::kCompletedLevels, level - 1);
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
    AddStartupAdManager();
    int frames = Play();

    EXPECT_TRUE(autopilot.Completed()) << "level " << level << " after " << frames << " frames:\n" << Story();
    EXPECT_TRUE(AdNetworkService().AdsIsInitialized());
    EXPECT_TRUE(Told("taking ghost mode")) << Story();
    EXPECT_TRUE(FindObject("Player")->Get<FirstPersonController>()->ghostMode) << "the rewarded ad paid nothing";
    EXPECT_EQ(Store().GetInt(keys::kCompletedLevels), level) << Story();
}

INSTANTIATE_TEST_SUITE_P(Levels, BuiltLevelWithAds, ::testing::Values(1, 2, 9),
                         [](const auto& info) { return "level" + std::to_string(info.param); });

}  // namespace
}  // namespace gh
