/*
 * Drives the overlay drawing calls through a headless engine and reads the results back from the
 * render statistics, so batching can be checked without a graphics device. Quads are queued
 * directly or from painters, a call to RunFrame turns them into draw calls, and the counts are
 * then compared with what each sequence should cost. The fixture owns both the engine and the
 * render subsystem, and the subsystem must be added before a frame is run. The last test uses no
 * fixture and reads the screen size with no engine started.
 */
#include <gtest/gtest.h>

#include "engine/render/overlay.h"
#include "render_fixture.h"

using namespace gh;

namespace {

// The engine is given the address of render, a member of this derived struct, which is destroyed
// before the base's engine pointer. TearDown in the base resets the engine first, so it never
// outlives the subsystem it points to.
struct Overlay : test::RenderFixture {
    RenderSubsystem render{RenderOptions{}};  // headless
    void SetUp() override {
        StartEngine(GH_TEST_FIXTURES_DIR);
        engine->AddSubsystem(&render);
    }
};

}  // namespace

TEST_F(Overlay, QuadsBatchByTextureInCallOrderAndSplitOnClip) {
    // Pictures in both (no part of them one colour or empty, which draw otherwise; see below).
    unsigned char rgba[4 * 4 * 4], coverage[8 * 8];
    // Both arrays hold 64 bytes, so one loop fills them. The values run from 3 to 255 without
    // wrapping, which keeps every alpha byte above zero and the texels unequal.
    for (int i = 0; i < 64; ++i) rgba[i] = coverage[i] = (unsigned char)(i * 4 + 3);
    // Left half clear, right half one opaque red.
    unsigned char halves[8 * 4] = {};
    // Texels 4 to 7 get red and alpha 255; texels 0 to 3 stay zero, so the edge lies at u = 0.5.
    for (int x = 4; x < 8; ++x) halves[x * 4] = halves[x * 4 + 3] = 255;
    OverlayTexture half = CreateOverlayTexture(8, 1, 4, halves);
    OverlayTexture a = CreateOverlayTexture(4, 4, 4, rgba);
    OverlayTexture font = CreateOverlayTexture(8, 8, 1, coverage);
    // Id 0 is what a refused texture gets, and the two ids must differ or the cases below could
    // not tell a texture change.
    ASSERT_NE(a.id, 0u);
    ASSERT_NE(font.id, a.id);
    EXPECT_EQ(font.width, 8);

    struct Case {
        const char* what;
        std::function<void()> draw;
        int batches;
    } cases[] = {
        {"flat quads join textured neighbours",
         [&] {
             // The flat quad sits between two uses of the same texture; if it broke the batch, the
             // count would be 3.
             DrawOverlayQuad({0, 0}, {10, 10}, {1, 0, 0, 1}, a);
             DrawOverlayQuad({0, 0}, {10, 10}, {0, 0, 0, 0.5f});
             DrawOverlayQuad({0, 0}, {10, 10}, {1, 1, 1, 1}, a);
         },
         1},
        {"a new texture starts a batch, going back starts another",
         [&] {
             // The flat quad joins the font's batch, giving a, font, a. Batches are not reordered
             // to bring the two uses of a together, as that would change what covers what.
             DrawOverlayQuad({0, 0}, {10, 10}, {}, a);
             DrawOverlayQuad({0, 0}, {10, 10}, {}, font);
             DrawOverlayQuad({0, 0}, {10, 10}, {});
             DrawOverlayQuad({0, 0}, {10, 10}, {}, a);
         },
         3},
        {"a clip change splits even the same texture",
         [&] {
             DrawOverlayQuad({0, 0}, {10, 10}, {}, font);
             SetOverlayClip({0, 0, 100, 20});
             DrawOverlayQuad({0, 0}, {10, 10}, {}, font);
             DrawOverlayQuad({0, 10}, {10, 10}, {}, font);
             // The clip stays set until cleared, so without this the last quad would join the
             // clipped pair and the count would be 2.
             ClearOverlayClip();
             DrawOverlayQuad({0, 0}, {10, 10}, {}, font);
         },
         3},
        {"a big flat quad keeps a batch of its own, drawn without a texture",
         [&] {
             DrawOverlayQuad({0, 0}, {10, 10}, {}, a);
             DrawOverlayQuad({0, 0}, {200, 200}, {0, 0, 0, 0.5f});
             DrawOverlayQuad({0, 0}, {10, 10}, {}, a);
         },
         3},
        {"a clear part of a texture is not drawn, a part of one colour is drawn flat",
         [&] {
             // On the 8 texel wide picture this covers texels 0 and 1, all clear, so it costs
             // nothing. The range 0.75 to 1 covers texels 6 and 7, one red, and needs no texture;
             // 0.25 to 0.75 covers texels 2 to 5, both clear and red, and does. That leaves one
             // flat and one textured batch.
             DrawOverlayQuad({0, 0}, {10, 10}, {}, half, {0, 0, 0.25f, 1});
             DrawOverlayQuad({0, 0}, {200, 200}, {0, 0, 0, 0.5f});
             DrawOverlayQuad({0, 0}, {10, 10}, {}, half, {0.75f, 0, 1, 1});
             DrawOverlayQuad({0, 0}, {10, 10}, {}, half, {0.25f, 0, 0.75f, 1});  // where they meet
         },
         2},
    };
    for (const Case& c : cases) {
        c.draw();
        // Each case ends with its own frame, which uses up its quads, so the next case counts from
        // nothing.
        engine->RunFrame(1.0f / 60);
        EXPECT_EQ(render.Stats().overlayDrawCalls, c.batches) << c.what;
    }
    // Quads are for one frame only.
    engine->RunFrame(1.0f / 60);
    EXPECT_EQ(render.Stats().overlayQuads, 0);
    EXPECT_EQ(render.Stats().overlayDrawCalls, 0);
}

TEST_F(Overlay, PaintersRunEveryFrameByOrderAndCanBeRemoved) {
    std::vector<std::string> calls;
    int late = AddOverlayPainter(10, [&] { calls.push_back("hud"); });
    int back = AddOverlayPainter(-5, [&] { calls.push_back("back"); });
    int once = 0, added = 0;
    // The id is known only once the call returns, so the painter captures the variable by
    // reference and reads it when it runs. It shares order 10 with "hud" and runs after it because
    // it was added later.
    once = AddOverlayPainter(10, [&] {
        calls.push_back("once");
        RemoveOverlayPainter(once);  // painters may remove themselves while painting ...
        added = AddOverlayPainter(0, [&] { calls.push_back("added"); });  // ... and add others, from next frame
        DrawOverlayQuad({0, 0}, {5, 5}, {});
    });
    engine->RunFrame(1.0f / 60);
    EXPECT_EQ(calls, (std::vector<std::string>{"back", "hud", "once"}));
    EXPECT_EQ(render.Stats().overlayQuads, 1);
    calls.clear();
    RemoveOverlayPainter(late);
    engine->RunFrame(1.0f / 60);
    EXPECT_EQ(calls, (std::vector<std::string>{"back", "added"}));
    // The remaining painters capture locals of this test, while the engine lives on until
    // TearDown, so they are taken out before those locals go.
    RemoveOverlayPainter(back);
    RemoveOverlayPainter(added);
}

TEST_F(Overlay, TexturesAreCheckedAndLiveInMemoryHeadless) {
    EXPECT_EQ(CreateOverlayTexture(0, 4, 4, nullptr).id, 0u);
    EXPECT_EQ(CreateOverlayTexture(4, 4, 3, nullptr).id, 0u);
    EXPECT_TRUE(Warned("channels 1 or 4"));
    OverlayTexture t = CreateOverlayTexture(2, 2, 1, nullptr);
    unsigned char px[4] = {1, 2, 3, 4};
    UpdateOverlayTexture(t, px);  // no device: nothing to upload, nothing to crash
    DestroyOverlayTexture(t);
    DrawOverlayQuad({0, 0}, {1, 1}, {}, t);  // a destroyed texture draws as a flat quad
    engine->RunFrame(1.0f / 60);
    EXPECT_EQ(render.Stats().overlayDrawCalls, 1);
    // Ends the engine inside the test body, after a texture was destroyed and then drawn; the
    // reset in TearDown then finds a null pointer and does nothing.
    engine.reset();
}

TEST(OverlayScreen, DefaultsWithoutARenderSubsystem) { EXPECT_EQ(ScreenSize(), Vec2(1280, 720)); }
