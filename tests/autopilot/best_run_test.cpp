// Best runs: a run that won its level in a new best time is kept beside the settings file and
// played back from the level choice to the same end frame and time, whatever happened before the
// watching; a broken kept run is refused with the file and the line.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/autopilot.h"
#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/shared_values.h"
#include "game/menus/start_menu_script.h"
#include "game/player/first_person_controller.h"
#include "game/replay/best_runs.h"
#include "game/replay/run_keeper.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class BestRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        shared::ResetForNewRun();
        ResetInput();
        SetLogListener([this](std::string_view text, bool) { lines.emplace_back(text); });
        folder = std::filesystem::path(::testing::TempDir()) / ("grinhouse-best-run-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        RuntimeOptions options;
        options.engine.prefsPath = (folder / "prefs.json").string();
        options.engine.seed = 7;
        runtime = std::make_unique<Runtime>(options);
        runtime->AddAfterInput(&keeper);
        runtime->AddAfterInput(&autopilot);
        // What the start menu's first run and a purchase would have left in the store.
        Store().SetInt(keys::kFirstTimeInGame, 1);
        Store().SetFloat(keys::kSensitivity, keys::kFirstSensitivity);
        Store().SetFloat(keys::kVolume, 1.0f);
        Store().SetFloat(keys::kMusicVolume, 1.0f);
        Store().SetInt(keys::kAdsRemoved, 1);
        AddContentOverlay(GH_TEST_FIXTURES_DIR);
        Scenes().SetBuildList({{"Startup", "scenes/startup.json"}, {"MainMenu", "scenes/main_menu.json"},
                               {"Loading", "scenes/loading.json"}, {"1", "padlock_house.json"}});
    }
    void TearDown() override {
        runtime.reset();
        SetLogListener(nullptr);
        ClearContentOverlays();
        shared::ResetForNewRun();
        ResetInput();
        std::filesystem::remove_all(folder);
    }

    Engine& engine() { return runtime->engine(); }
    bool RunUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) engine().RunFrame(kFrame);
        return done();
    }
    static StartMenuScript& Menu() { return *FindFirst<StartMenuScript>(); }
    void ToMenu() {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneNow("MainMenu", &report)) << report.Text();
        engine().RunFrame(kFrame);
    }
    std::string Story() const {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
    bool Logged(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path folder;
    std::vector<std::string> lines;
    RunKeeper keeper;
    Autopilot autopilot{AutopilotOptions{.quitWhenDone = false}};
    std::unique_ptr<Runtime> runtime;
};

TEST_F(BestRunTest, AWonRunIsKeptAndPlaysBackToTheSameEndFrameAndTime) {
    // Played the way a player comes to it: the level choice, the loading screen, the house.
    ToMenu();
    Menu().OpenStartGameWindow();
    EXPECT_FALSE(Menu().watchButton->interactable) << "nothing to watch yet";
    Menu().LoadLevel(1);
    // (The autopilot gives the menu and the loading screen up: they have no player.)
    auto player = [] {
        Object* o = Scenes().ActiveName() == "1" ? FindObject("Player") : nullptr;
        return o ? o->Get<FirstPersonController>() : nullptr;
    };
    ASSERT_TRUE(RunUntil([&] { return (player() && player()->hasWon) || (autopilot.GaveUp() && player()); }, 60 * 60 * 5));
    const Vec3 wonAt = player()->Owner()->Position();
    ASSERT_TRUE(RunUntil([&] { return autopilot.Completed() || autopilot.GaveUp(); }, 60 * 60));
    ASSERT_TRUE(autopilot.Completed()) << Story();
    const RunTape kept = keeper.LastKept();
    ASSERT_EQ(kept.level, 1);
    ASSERT_TRUE(HasBestRun(1));
    EXPECT_EQ(BestTime(1), kept.endTime);
    EXPECT_GT(kept.endFrame, 60);

    // Something else in between: the menu for a while, other draws, a setting changed since.
    engine().RemoveSubsystem(&autopilot);
    ToMenu();
    for (int i = 0; i < 5; ++i) RandomRange(0.0f, 1.0f);
    for (int i = 0; i < 7; ++i) engine().RunFrame(kFrame);
    Store().SetFloat(keys::kSensitivity, 12.5f);

    Menu().OpenStartGameWindow();
    ASSERT_TRUE(Menu().watchButton->Click());
    ASSERT_TRUE(Menu().levelButtons[0]->Click());
    ASSERT_TRUE(RunUntil([&] { return keeper.LastPlayback().ended; }, int(kept.endFrame) + 600));
    const RunKeeper::Outcome& out = keeper.LastPlayback();
    EXPECT_TRUE(out.matched);
    EXPECT_EQ(out.frame, kept.endFrame);
    EXPECT_EQ(out.time, kept.endTime);
    EXPECT_TRUE(player()->hasWon);
    EXPECT_EQ(player()->Owner()->Position(), wonAt) << "every step the same, to the last bit";
    // The player's own settings are back, and the watching kept nothing of its own.
    EXPECT_FLOAT_EQ(Store().GetFloat(keys::kSensitivity), 12.5f);
    EXPECT_FALSE(Store().WritesHeld());
    EXPECT_EQ(BestTime(1), kept.endTime);
}

TEST_F(BestRunTest, ABrokenKeptRunIsRefusedNamingTheFileAndTheLine) {
    RunTape t;
    t.level = 1;
    t.endFrame = 2;
    t.endTime = 0.5f;
    t.random = RandomState();
    t.settings = nlohmann::json::parse(Store().Serialize()).dump();
    t.frames = {{kFrame, {"key-down w"}, {"axis Horizontal 0.5"}}, {kFrame, {}, {"click Canvas/HUD/DoorButton"}}};
    const std::string good = WriteTape(t);
    RunTape back;
    std::string error;
    ASSERT_TRUE(ReadTape(good, "run.txt", back, error)) << error;
    EXPECT_EQ(WriteTape(back), good);

    struct Case {
        std::string from, to;
        std::string where;
    } cases[] = {
        {"grinhouse-run 1", "grinhouse-run 9", "run.txt:1: "},
        {"level 1", "level 16", "run.txt:2: "},
        {"\nrandom ", "\nrandom 12 ", "run.txt:7: "},
        {"\nf 0.0166666675\nd", "\nf 9\nd", "run.txt:9: "},
        {"d key-down w", "d key-sideways w", "run.txt:10: "},
        {"s axis Horizontal 0.5", "s axis Horizontal", "run.txt:11: "},
        {"end 2 ", "end 3 ", "run.txt: "},  // past the last frame
    };
    for (const Case& c : cases) {
        std::string text = good;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        error.clear();
        EXPECT_FALSE(ReadTape(text, "run.txt", back, error)) << c.to;
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    }

    // In the menu: nothing is watched, the menu stays, the log says which file.
    std::string broken = good;
    broken.replace(broken.find("level 1"), 7, "level x");
    std::ofstream(BestRunPath(1)) << broken;
    ToMenu();
    EXPECT_FALSE(keeper.Watch(1));
    engine().RunFrame(kFrame);
    EXPECT_EQ(Scenes().ActiveName(), "MainMenu");
    EXPECT_TRUE(Logged(BestRunPath(1) + ":2: ")) << "the file and the line";
}

}  // namespace
}  // namespace gh
