// Draw calls of built levels: the player at the start turns a full circle while the clowns
// patrol. Counted headless (the same submission as drawn frames), and drawn through a real GL
// context to hold the pictures of what is left out against everything drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/render/image_io.h"
#include "engine/render/render.h"
#include "game/player/first_person_controller.h"
#include "tests/support/sanitized.h"

namespace gh {
namespace {

struct Calls {
    int most = 0;        // scene and interface, the busiest heading
    int mostScene = 0;
    int hidden = 0;      // things in view left out behind the walls, summed over the headings
};

// Loads the level into the runtime and stops the player's own controller (the test turns it).
Object* StartLevel(Runtime& runtime, int level) {
    LoadReport report;
    EXPECT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
    runtime.engine().RunFrame(1.0f / 60);
    Object* player = FindObject("Player");
    EXPECT_NE(player, nullptr);
    if (player)
        if (auto* fpc = player->Get<FirstPersonController>()) fpc->ghostMode = true, fpc->SetEnabled(false);
    return player;
}

Calls CountCalls(int level, bool batching) {
    RuntimeOptions options;
    options.engine.prefsPath = "-";
    Runtime runtime(options);
    std::string err;
    EXPECT_TRUE(LoadBuildList(&err)) << err;
    runtime.engine().RemoveSubsystem(&runtime.render());
    RenderOptions ro;  // headless
    ro.staticBatching = batching;
    ro.occlusionHeadless = true;  // counted as a drawn frame would be
    RenderSubsystem render(ro);
    runtime.engine().AddSubsystem(&render);
    Calls c;
    if (Object* player = StartLevel(runtime, level)) {
        for (int step = 0; step < 16; ++step) {
            player->SetLocalEulerDegrees({0, float(step) * 22.5f, 0});
            runtime.engine().RunFrame(1.0f / 60);
            c.most = std::max(c.most, render.Stats().drawCalls);
            c.mostScene = std::max(c.mostScene, render.Stats().sceneDrawCalls);
            c.hidden += render.Stats().hiddenItems;
        }
    }
    runtime.engine().RemoveSubsystem(&render);
    return c;
}

class LevelDrawCalls : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        SetLogEcho(false);
        if (!ResolveContentPath("scenes/levels/" + std::to_string(GetParam()) + ".json")) GTEST_SKIP() << "level not built";
    }
};

// Merged scenery, furniture a piece at a time, a clown a draw per kind of surface, a minimap of
// the plan alone and nothing behind the walls: at most 100 draw calls in any heading, interface
// included (the mood pass adds one when drawn), and well under half of every renderer and part
// on its own.
TEST_P(LevelDrawCalls, StayUnderAHundredAFrame) {
    const int level = GetParam();
    const Calls merged = CountCalls(level, true);
    const Calls single = CountCalls(level, false);
    EXPECT_LE(merged.most + 1, 100) << "level " << level << ": " << merged.mostScene << " of them the scene's";
    EXPECT_LE(merged.mostScene * 2, single.mostScene)
        << "level " << level << ": " << merged.mostScene << " scene draw calls merged, " << single.mostScene << " not";
    EXPECT_GT(merged.hidden, 0) << "nothing behind the walls was left out";
    EXPECT_EQ(single.hidden, 0);
}

// Drawn through a real GL context with time standing still: leaving out what the walls hide, or
// laying the merged walls' depth down before shading, changes no pixel, at any heading of the turn.
TEST_P(LevelDrawCalls, WhatTheWallsHideIsNeverSeen) {
    if (test::kSanitized) GTEST_SKIP() << "GL frames are not drawn under the sanitizers";
    const int level = GetParam();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    RuntimeOptions options;
    options.engine.prefsPath = "-";
    options.engine.headless = false;
    Runtime runtime(options);
    if (!runtime.WindowOk()) GTEST_SKIP() << "no GL context: " << runtime.WindowError();
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    // The film grain changes every frame; the pictures are compared without it.
    ASSERT_TRUE(AppSettings().Override("render.mood", "false", nullptr));
    Object* player = StartLevel(runtime, level);
    ASSERT_NE(player, nullptr);
    for (int i = 0; i < 3; ++i) runtime.engine().RunFrame(1.0f / 60);  // merged from the second frame on
    GameTime().scale = 0;
    const std::string shot = std::filesystem::temp_directory_path() / ("gh_occlusion_" + std::to_string(::getpid()) + ".png");
    auto draw = [&](bool occlusion, int& hidden, bool depthFirst = false) -> render::Image {
        EXPECT_TRUE(AppSettings().Override("render.occlusion", occlusion ? "true" : "false", nullptr));
        EXPECT_TRUE(AppSettings().Override("render.depthPass", depthFirst ? "true" : "false", nullptr));
        EXPECT_TRUE(RequestScreenshot(shot));
        runtime.engine().RunFrame(1.0f / 60);
        hidden = runtime.render().Stats().hiddenItems;
        std::string why;
        auto img = render::ReadImageFile(shot, why);
        EXPECT_TRUE(img) << why;
        std::filesystem::remove(shot);
        return img ? *img : render::Image{};
    };
    int hiddenSum = 0;
    for (int step = 0; step < 8; ++step) {
        player->SetLocalEulerDegrees({0, float(step) * 45.0f, 0});
        int hidden = 0, none = 0, hiddenDepthFirst = 0;
        const render::Image culled = draw(true, hidden);
        const render::Image all = draw(false, none);
        const render::Image depthFirst = draw(true, hiddenDepthFirst, true);
        EXPECT_GT(runtime.render().Stats().depthDrawCalls, 0);
        hiddenSum += hidden;
        EXPECT_EQ(none, 0);
        EXPECT_EQ(hiddenDepthFirst, hidden);
        for (const render::Image* other : {&all, &depthFirst}) {
            const render::ImageDiff d = render::CompareImages(culled, *other, 0);
            ASSERT_TRUE(d.sameSize);
            EXPECT_EQ(d.maxDifference, 0) << "level " << level << " facing " << step * 45 << (other == &all ? ", all in view" : ", depth first")
                                          << ": pixels apart: " << d.fractionOver;
        }
    }
    EXPECT_GT(hiddenSum, 0);
    GameTime().scale = 1;
    EXPECT_TRUE(AppSettings().Override("render.occlusion", "true", nullptr));
    EXPECT_TRUE(AppSettings().Override("render.depthPass", "false", nullptr));
    EXPECT_TRUE(AppSettings().Override("render.mood", "true", nullptr));
}

INSTANTIATE_TEST_SUITE_P(Built, LevelDrawCalls, ::testing::Values(1, 14, 15));

}  // namespace
}  // namespace gh
