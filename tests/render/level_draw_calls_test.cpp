// Draw calls of built levels, counted headless (the same submission as drawn frames): the player
// at the start turns a full circle while the clowns patrol.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/render/render.h"
#include "game/player/first_person_controller.h"

namespace gh {
namespace {

struct Calls {
    int most = 0;        // scene and interface, the busiest heading
    int mostScene = 0;
};

Calls CountCalls(int level, bool batching) {
    RuntimeOptions options;
    options.engine.prefsPath = "-";
    Runtime runtime(options);
    std::string err;
    EXPECT_TRUE(LoadBuildList(&err)) << err;
    runtime.engine().RemoveSubsystem(&runtime.render());
    RenderOptions ro;  // headless
    ro.staticBatching = batching;
    RenderSubsystem render(ro);
    runtime.engine().AddSubsystem(&render);
    LoadReport report;
    EXPECT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
    runtime.engine().RunFrame(1.0f / 60);
    Calls c;
    Object* player = FindObject("Player");
    EXPECT_NE(player, nullptr);
    if (player) {
        if (auto* fpc = player->Get<FirstPersonController>()) fpc->ghostMode = true, fpc->SetEnabled(false);
        for (int step = 0; step < 16; ++step) {
            player->SetLocalEulerDegrees({0, float(step) * 22.5f, 0});
            runtime.engine().RunFrame(1.0f / 60);
            c.most = std::max(c.most, render.Stats().drawCalls);
            c.mostScene = std::max(c.mostScene, render.Stats().sceneDrawCalls);
        }
    }
    runtime.engine().RemoveSubsystem(&render);
    return c;
}

class LevelDrawCalls : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetLogEcho(false); }
};

// Merged scenery, and furniture drawn a piece at a time rather than a part at a time, take at most
// four fifths of the scene's draw calls of every renderer on its own (the clowns' parts and the
// see-through panes stay as they are).
TEST_P(LevelDrawCalls, MergingTakesAFifthOfTheSceneDrawCallsOff) {
    const int level = GetParam();
    if (!ResolveContentPath("scenes/levels/" + std::to_string(level) + ".json")) GTEST_SKIP() << "level not built";
    const Calls merged = CountCalls(level, true);
    const Calls single = CountCalls(level, false);
    EXPECT_LE(merged.mostScene * 5, single.mostScene * 4)
        << "level " << level << ": " << merged.mostScene << " scene draw calls merged, " << single.mostScene << " not";
    EXPECT_LT(merged.most, single.most);
}

INSTANTIATE_TEST_SUITE_P(Built, LevelDrawCalls, ::testing::Values(1, 14, 15));

}  // namespace
}  // namespace gh
