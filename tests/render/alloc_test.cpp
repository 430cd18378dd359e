// The render path allocates nothing per frame once warmed up (headless: the GL driver is not ours).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/render/overlay.h"
#include "render_fixture.h"

// The replacements below pair malloc with free; GCC cannot see that through the inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
    if (gCounting) ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace gh;

using RenderAllocations = test::RenderFixture;

TEST_F(RenderAllocations, SteadyFramesAllocateNothing) {
    StartEngine(GH_TEST_FIXTURES_DIR);
    RenderSubsystem render{RenderOptions{}};
    engine->AddSubsystem(&render);
    AddCamera("Eye", {0, 1.6f, -6}, {10, 0, 0}, 0);
    AddCamera("Map", {0, 30, 0}, {90, 0, 0}, 1, {0.75f, 0, 0.25f, 0.25f})->orthographic = true;
    for (int i = 0; i < 40; ++i) AddMesh("Thing", i % 3 ? "box" : "sphere", {float(i % 8) - 4, 0.5f, float(i / 8)});
    AddMesh("Glass", "quad", {0, 1, 2})->color = {1, 1, 1, 0.3f};
    for (int i = 0; i < 4; ++i) CreateObject("Lamp")->Add<Light>();
    unsigned char px[4] = {255, 255, 255, 255};
    OverlayTexture tex = CreateOverlayTexture(1, 1, 4, px);
    // Captures larger than a small-function buffer, as real painters have.
    struct Big {
        float pad[12];
    } big{};
    int painter = AddOverlayPainter(0, [tex, big] {
        for (int i = 0; i < 20; ++i) DrawOverlayQuad({float(i) * 10, 0}, {8, 8}, {1, 1, 1, big.pad[0] + 1}, tex);
        SetOverlayClip({0, 0, 100, 100});
        DrawOverlayQuad({0, 0}, {50, 50}, {});
        ClearOverlayClip();
    });
    for (int i = 0; i < 3; ++i) render.Render();
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 10; ++i) render.Render();
    gCounting = false;
    RemoveOverlayPainter(painter);
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(render.Stats().sceneDrawCalls, 0);
    EXPECT_EQ(render.Stats().overlayQuads, 21);
    engine->RemoveSubsystem(&render);
}
