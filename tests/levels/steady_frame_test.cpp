// A built level played headless as the game runs it (the automation interface and the event
// stream's log listener in place, no stream open), the player standing still in ghost mode:
// once settled, whole frames allocate nothing at all, counting every allocation of the main
// thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/automation.h"
#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "game/ads/advertise_script.h"
#include "game/foundation/keys.h"
#include "game/foundation/shared_values.h"
#include "game/player/first_person_controller.h"
#include "tests/support/alloc_count.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class SteadyLevelFrames : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        SetLogEcho(false);
        shared::ResetForNewRun();
        RuntimeOptions options;
        options.engine.headless = true;
        options.engine.prefsPath = "-";
        options.engine.seed = 3;
        runtime = std::make_unique<Runtime>(options);
        runtime->AddAfterInput(&automation);
        ConnectEventStream();
        Store().SetFloat(keys::kSensitivity, keys::kFirstSensitivity);
        Store().SetFloat(keys::kVolume, 1.0f);
        Store().SetFloat(keys::kMusicVolume, 1.0f);
    }
    void TearDown() override {
        SetLogListener(nullptr);
        runtime.reset();
        shared::ResetForNewRun();
    }
    Automation automation;
    std::unique_ptr<Runtime> runtime;
};

TEST_P(SteadyLevelFrames, AllocateNothingOnceSettled) {
    if (!alloc_count::Available()) GTEST_SKIP() << "the sanitizer owns the allocator here";
    const int level = GetParam();
    if (!ResolveContentPath("scenes/levels/" + std::to_string(level) + ".json")) GTEST_SKIP() << "level not built";
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    // The ad manager of the run, its loads answered, as the start-up scene and menu leave it.
    CreateObject("Ads")->Add<AdvertiseScript>();
    for (int i = 0; i < 60; ++i) runtime->engine().RunFrame(kFrame);
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
    Engine& engine = runtime->engine();
    engine.RunFrame(kFrame);
    // In ghost mode: the clowns patrol past and through doors, but nobody catches the player.
    Object* player = FindObject("Player");
    ASSERT_TRUE(player && player->Get<FirstPersonController>());
    player->Get<FirstPersonController>()->ghostMode = true;
    // Settle for five minutes: the start-of-level notice goes, paths are found, every door on
    // the patrols has opened and every text has been shown, and the pools (routine frames,
    // Bullet's contact manifolds) have met the most clowns' routines and contacts at once.
    for (int i = 0; i < 300 * 60; ++i) engine.RunFrame(kFrame);

    // A minute of standing still, frame by frame, so a failure names the frames that allocate.
    constexpr int kFrames = 60 * 60;
    std::vector<uint64_t> perFrame(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        alloc_count::Start();
        engine.RunFrame(kFrame);
        alloc_count::Stop();
        perFrame[size_t(i)] = alloc_count::Count();
    }
    uint64_t total = 0;
    std::string where;
    for (int i = 0; i < kFrames; ++i) {
        total += perFrame[size_t(i)];
        if (perFrame[size_t(i)] && where.size() < 400)
            where += " frame " + std::to_string(i) + ": " + std::to_string(perFrame[size_t(i)]) + ";";
    }
    EXPECT_EQ(total, 0u) << "level " << level << ":" << where;
}

INSTANTIATE_TEST_SUITE_P(Levels, SteadyLevelFrames, ::testing::Values(14, 1));

}  // namespace
}  // namespace gh
