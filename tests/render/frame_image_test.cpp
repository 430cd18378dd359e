// Frames drawn through a real GL context (SDL's offscreen driver); skipped where none can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <SDL2/SDL.h>

#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/render/platform_events.h"
#include "engine/render/image_io.h"
#include "engine/render/overlay.h"
#include "engine/render/model.h"
#include "glb_builder.h"
#include "render_fixture.h"
#include "tests/support/sanitized.h"

using namespace gh;

namespace {

using test::kSanitized;

struct DrawnFrame : test::RenderFixture {
    std::unique_ptr<RenderSubsystem> render;
    std::filesystem::path shot =
        std::filesystem::temp_directory_path() / ("gh_render_shot_" + std::to_string(::getpid()) + ".png");

    std::string skipReason;

    // A window-backed subsystem; false (and the test skips) when no context can be made. The mood
    // pass is off unless asked for: the stored frames and exact pixels below are of the plain scene.
    bool Open(int w, int h, bool gles = false, bool mood = false, float renderScale = 0.0f) {
        if (kSanitized) {
            // The GL driver is not instrumented and its own start-up allocations read as leaks.
            skipReason = "GL frames are not drawn under the sanitizers";
            return false;
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        StartEngine(GH_TEST_CONTENT_DIR);
        RenderOptions o;
        o.headless = false;
        o.width = w;
        o.height = h;
        o.vsync = false;
        o.gles = gles;
        o.moodPass = mood;
        o.renderScale = renderScale;
        render = std::make_unique<RenderSubsystem>(o);
        engine->AddSubsystem(render.get());
        skipReason = "no GL context: " + render->StartError();
        return render->HasWindow();
    }
    render::Image Capture() {
        EXPECT_TRUE(render->RequestScreenshot(shot.string()));
        engine->RunFrame(1.0f / 60);
        std::string err;
        auto img = render::ReadImageFile(shot.string(), err);
        EXPECT_TRUE(img) << err;
        return img ? *img : render::Image{};
    }
    void TearDown() override {
        if (engine && render) engine->RemoveSubsystem(render.get());
        engine.reset();
        render.reset();
        std::filesystem::remove(shot);
        test::RenderFixture::TearDown();
    }
    static std::array<int, 3> Pixel(const render::Image& img, int x, int y) {
        const unsigned char* p = &img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    void CompareWithReference(const render::Image& img) {
        const std::string ref = std::string(GH_TEST_FIXTURES_DIR) + "/room_reference.png";
        if (std::getenv("GH_UPDATE_REFERENCE")) {
            std::filesystem::copy_file(shot, ref, std::filesystem::copy_options::overwrite_existing);
            GTEST_SKIP() << "reference image rewritten: " << ref;
        }
        std::string err;
        auto expected = render::ReadImageFile(ref, err);
        ASSERT_TRUE(expected) << err;
        // Drivers round differently; the picture must still match almost everywhere.
        render::ImageDiff d = render::CompareImages(img, *expected, 12);
        ASSERT_TRUE(d.sameSize);
        EXPECT_LT(d.fractionOver, 0.01) << "max difference " << d.maxDifference << "; frame kept at " << shot;
    }
};

}  // namespace

TEST_F(DrawnFrame, FixtureRoomMatchesTheReferenceImage) {
    if (!Open(320, 180)) GTEST_SKIP() << skipReason;
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/room.json", {"room", 0}, &report))
        << report.Text();
    engine->RunFrame(1.0f / 60);
    render::Image img = Capture();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_GT(render->Stats().sceneDrawCalls, 0);
    // Dark but readable: not black, far from white.
    double sum = 0;
    for (size_t i = 0; i < img.pixels.size(); i += 4) sum += img.pixels[i] + img.pixels[i + 1] + img.pixels[i + 2];
    double mean = sum / (img.pixels.size() / 4 * 3);
    EXPECT_GT(mean, 12);
    EXPECT_LT(mean, 110);
    CompareWithReference(img);
}

TEST_F(DrawnFrame, EsShadersDrawTheSameRoom) {
    if (!Open(320, 180, true)) GTEST_SKIP() << skipReason;
    EXPECT_NE(render->DeviceName().find("OpenGL ES"), std::string::npos) << render->DeviceName();
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/room.json", {"room", 0}, &report));
    engine->RunFrame(1.0f / 60);
    CompareWithReference(Capture());
}

TEST_F(DrawnFrame, CamerasDrawInDepthOrderIntoTheirViewports) {
    if (!Open(200, 100)) GTEST_SKIP() << skipReason;
    Camera* main = AddCamera("Main", {0, 0, 0}, {0, 0, 0}, 0);
    main->clearColor = {1, 0, 0, 1};
    Camera* corner = AddCamera("Corner", {0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0.5f, 0.5f});
    corner->clearColor = {0, 0, 1, 1};
    render::Image img = Capture();
    EXPECT_EQ(Pixel(img, 10, 10), (std::array<int, 3>{0, 0, 255}));     // top-left: the corner camera
    EXPECT_EQ(Pixel(img, 150, 80), (std::array<int, 3>{255, 0, 0}));    // elsewhere: the main one
    EXPECT_EQ(Pixel(img, 110, 10), (std::array<int, 3>{255, 0, 0}));

    // Lower the corner camera below the full-screen one: it is painted over.
    corner->depth = -1;
    img = Capture();
    EXPECT_EQ(Pixel(img, 10, 10), (std::array<int, 3>{255, 0, 0}));

    // A depth-only clear keeps the picture below it and draws its own geometry on top.
    corner->depth = 1;
    corner->clearDepthOnly = true;
    AddMesh("Block", "box", {0, 0, 10}, Vec3(4))->emissive = {0, 1, 0, 1};
    main->cullingMask = 0;  // the main camera draws nothing of the scene
    img = Capture();
    EXPECT_EQ(Pixel(img, 150, 80), (std::array<int, 3>{255, 0, 0}));
    auto green = Pixel(img, 50, 25);  // the middle of the corner camera
    EXPECT_GT(green[1], 200);
    EXPECT_LT(green[0], 40);
}

TEST_F(DrawnFrame, MoodPassLiftsTheShadowsDarkensTheCornersAndGrainsEachFrame) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "ES 3.0" : "GL 3.3");
        if (!Open(160, 90, gles, true, 1.0f)) GTEST_SKIP() << skipReason;
        AddCamera("Main", {0, 0, 0}, {0, 0, 0}, 0)->clearColor = {0.3f, 0.3f, 0.3f, 1};
        render::Image a = Capture();
        render::Image b = Capture();
        ASSERT_EQ(a.width, 160);
        auto centre = Pixel(a, 80, 45), corner = Pixel(a, 2, 2);
        // A dark grey (77) comes out lighter in the middle, the corners well below it.
        EXPECT_GT(centre[0], 90);
        EXPECT_LT(centre[0], 130);
        EXPECT_LT(corner[0], centre[0] * 0.8);
        EXPECT_EQ(render->Stats().drawCalls, 1);  // the pass itself, nothing else on screen
        // The grain moves from frame to frame, finely.
        int changed = 0, most = 0;
        for (size_t i = 0; i < a.pixels.size(); i += 4) {
            int d = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
            changed += d > 0;
            most = std::max(most, d);
        }
        EXPECT_GT(changed, int(a.pixels.size() / 4 / 3));
        EXPECT_LE(most, 10);
        TearDown();
    }
}

// Two furnished rooms, with the minimap's kind of camera in a corner: scenery merged into few
// meshes and furniture drawn a piece at a time, or every renderer and part on its own, give the
// same picture, pixel for pixel.
TEST_F(DrawnFrame, MergedSceneryDrawsTheSamePictureAsSingleRenderers) {
    if (!Open(320, 180)) GTEST_SKIP() << skipReason;
    AddCamera("Eye", {0.5f, 1.5f, -3}, {12, 10, 0}, 0);
    Camera* map = AddCamera("Map", {0, 20, 3}, {90, 0, 0}, 1, {0.7f, 0, 0.3f, 0.4f});
    map->orthographic = true;
    map->orthographicSize = 8;
    map->fog = false;
    CreateObject("Look")->Add<RenderSettings>()->fogEnd = 14;
    Object* rooms[2] = {CreateObject("Parlour"), CreateObject("Study")};
    auto add = [&](int room, const char* mesh, Vec3 pos, Vec3 size, const char* texture, Color color) {
        MeshRenderer* m = AddMesh("Part", mesh, pos, size, rooms[room]);
        m->texture = texture;
        m->worldUV = *texture != 0;
        m->tiling = {0.5f, 0.5f};
        m->color = color;
    };
    const Color white{1, 1, 1, 1}, oak{0.6f, 0.4f, 0.25f, 1}, rose{0.8f, 0.3f, 0.3f, 1};
    for (int r = 0; r < 2; ++r) {
        const float z = r * 8.0f;
        add(r, "box", {0, -0.25f, z + 3}, {8, 0.5f, 8}, "textures/wood_floor.png", white);
        add(r, "box", {-4, 1.5f, z + 3}, {0.5f, 3, 8}, "textures/wallpaper.png", white);
        add(r, "box", {4, 1.5f, z + 3}, {0.5f, 3, 8}, "textures/plaster.png", white);
        add(r, "box", {0, 3.25f, z + 3}, {8, 0.5f, 8}, "textures/plaster.png", white);
        add(r, "box", {-2.5f, 0.5f, z + 4}, {1.5f, 1, 0.75f}, "", oak);
        add(r, "box", {1.75f, 0.75f, z + 5}, {1, 1.5f, 1}, "textures/door_wood.png", white);
        add(r, "sphere", {0.5f, 0.5f, z + 2}, Vec3(1), "", rose);
        add(r, "cylinder", {2.5f, 0.5f, z + 1.5f}, {0.5f, 0.5f, 0.5f}, "", oak);
    }
    add(1, "box", {-4, 1.5f, 7}, {0.5f, 3, 0.5f}, "textures/wallpaper.png", white);
    // Furniture of several parts, drawn a piece at a time when merged.
    const std::pair<const char*, Vec3> furniture[] = {{"models/desk.glb", {-1.25f, 0, 2.5f}}, {"models/bed_iron.glb", {2, 0, 4.5f}}};
    for (const auto& [path, pos] : furniture) {
        Object* o = CreateObject("Furniture", rooms[0]);
        o->SetPosition(pos);
        ModelRenderer* m = o->Add<ModelRenderer>();
        m->model = LoadModel(path);
        ASSERT_TRUE(m->model) << path;
    }
    const Vec3 lamps[] = {{-1.5f, 2.5f, 2}, {2, 2.5f, 9}, {0, 2, 12}};
    for (Vec3 p : lamps) {
        Object* o = CreateObject("Lamp");
        o->SetPosition(p);
        o->Add<Light>()->range = 6;
    }

    engine->RunFrame(1.0f / 60);
    const render::Image merged = Capture();
    EXPECT_GT(render->Stats().staticDrawCalls, 0);
    ASSERT_TRUE(AppSettings().Override("render.batching", "false", nullptr));
    const render::Image single = Capture();
    ASSERT_TRUE(AppSettings().Override("render.batching", "true", nullptr));
    EXPECT_EQ(render->Stats().staticDrawCalls, 0);
    const render::ImageDiff d = render::CompareImages(merged, single, 0);
    ASSERT_TRUE(d.sameSize);
    EXPECT_EQ(d.maxDifference, 0) << "pixels apart: " << d.fractionOver;
    double sum = 0;
    for (size_t i = 0; i < merged.pixels.size(); i += 4) sum += merged.pixels[i];
    EXPECT_GT(sum / double(merged.pixels.size() / 4), 10) << "a picture worth comparing";
}

// A walking clown close up and in the minimap's kind of view: its parts merged into one skinned
// draw per kind of surface give the picture of every part drawn on its own, at each moment of the
// stride (its full body in both views, the coarse one aside).
TEST_F(DrawnFrame, MergedFigureDrawsTheSamePictureAsItsParts) {
    if (!Open(320, 180)) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(AppSettings().Override("render.coarseFigures", "false", nullptr));
    AddCamera("Eye", {0, 1.3f, -2.2f}, {8, 0, 0}, 0);
    Camera* map = AddCamera("Map", {0, 20, 0}, {90, 0, 0}, 1, {0.7f, 0, 0.3f, 0.4f});
    map->orthographic = true;
    map->orthographicSize = 2;
    map->fog = false;
    Object* lamp = CreateObject("Lamp");
    lamp->SetPosition({0.8f, 2.2f, -1});
    lamp->Add<Light>()->range = 6;
    Object* o = CreateObject("Clown");
    o->SetLocalEulerDegrees({0, 160, 0});
    ModelRenderer* figure = o->Add<ModelRenderer>();
    figure->model = LoadModel("models/clown.glb");
    ASSERT_TRUE(figure->model);
    figure->clip = "walk";
    engine->RunFrame(1.0f / 60);
    for (float t : {0.0f, 0.31f, 0.62f}) {
        // Held at the moment while both pictures are drawn.
        figure->speed = 1;
        figure->Advance(t);
        figure->speed = 0;
        const render::Image merged = Capture();
        const int mergedCalls = render->Stats().skinnedDrawCalls;
        ASSERT_TRUE(AppSettings().Override("render.batching", "false", nullptr));
        const render::Image parts = Capture();
        const int partCalls = render->Stats().skinnedDrawCalls;
        ASSERT_TRUE(AppSettings().Override("render.batching", "true", nullptr));
        // Two kinds of surface (the costume's atlas and the face) in each of the two views.
        EXPECT_EQ(mergedCalls, 2 * 2);
        EXPECT_GT(partCalls, 2 * 10);
        const render::ImageDiff d = render::CompareImages(merged, parts, 0);
        ASSERT_TRUE(d.sameSize);
        EXPECT_EQ(d.maxDifference, 0) << "at " << t << " s: pixels apart: " << d.fractionOver;
        int lit = 0;
        for (size_t i = 0; i < merged.pixels.size(); i += 4) lit += merged.pixels[i] > 40;
        EXPECT_GT(lit, int(merged.pixels.size() / 4 / 20)) << "the clown fills a good part of the view";
    }
    ASSERT_TRUE(AppSettings().Override("render.coarseFigures", "true", nullptr));
}

// At full scale the scene shaders give every pixel the look themselves, straight into the window;
// the old way (an offscreen target and a pass over it, render.moodPass) is the picture to match:
// lit and over-bright surfaces, fog, a see-through pane, a corner camera's clear colour, the
// vignette. The grain's pattern moves every frame, so blocks are compared by their mean. The
// interface is drawn over the finished scene, untouched by the look, either way.
TEST_F(DrawnFrame, MoodInTheSceneShadersMatchesTheMoodPass) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "ES 3.0" : "GL 3.3");
        if (!Open(192, 108, gles, true, 1.0f)) GTEST_SKIP() << skipReason;
        AddCamera("Eye", {0, 1, -4}, {5, 0, 0}, 0)->clearColor = {0.2f, 0.25f, 0.3f, 1};
        Camera* corner = AddCamera("Corner", {0, 1, -4}, {0, 0, 0}, 1, {0.75f, 0, 0.25f, 0.3f});
        corner->clearColor = {0.5f, 0.1f, 0.1f, 1};
        corner->cullingMask = 0;  // its clear colour alone
        CreateObject("Look")->Add<RenderSettings>()->fogEnd = 14;
        AddMesh("Floor", "box", {0, -0.25f, 4}, {10, 0.5f, 16})->color = {0.7f, 0.6f, 0.5f, 1};
        AddMesh("Block", "box", {-1.5f, 0.75f, 1}, {1, 1.5f, 1})->color = {0.9f, 0.9f, 0.9f, 1};
        AddMesh("Ball", "sphere", {1.5f, 0.6f, 2}, Vec3(1.2f))->color = {0.8f, 0.3f, 0.2f, 1};
        // Over the dark clear colour, as the house's panes are over the night: blended in display
        // space now, over bright surfaces it comes out a little darker than blended before the curve.
        MeshRenderer* pane = AddMesh("Pane", "box", {0, 2, -1}, {1.5f, 0.5f, 0.05f});
        pane->color = {0.6f, 0.8f, 1, 0.4f};
        Object* lamp = CreateObject("Lamp");
        lamp->SetPosition({0, 2.5f, 0});
        Light* light = lamp->Add<Light>();
        light->range = 8;
        light->intensity = 4;  // well over white near the lamp: the curve's shoulder
        int painter = AddOverlayPainter(0, [] {
            DrawOverlayQuad({4, 4}, {2, 2}, {1, 1, 1, 1});
            DrawOverlayQuad({8, 4}, {2, 2}, {0.5f, 0.5f, 0.5f, 1});
        });
        engine->RunFrame(1.0f / 60);
        const render::Image folded = Capture();
        const RenderStats inScene = render->Stats();
        ASSERT_TRUE(AppSettings().Override("render.moodPass", "true", nullptr));
        const render::Image pass = Capture();
        const RenderStats byPass = render->Stats();
        ASSERT_TRUE(AppSettings().Override("render.moodPass", "false", nullptr));
        RemoveOverlayPainter(painter);
        // No target and no pass, but each clearing camera's backdrop.
        EXPECT_EQ(inScene.drawCalls, inScene.sceneDrawCalls + inScene.depthDrawCalls + inScene.overlayDrawCalls + 2);
        EXPECT_EQ(byPass.drawCalls, byPass.sceneDrawCalls + byPass.depthDrawCalls + byPass.overlayDrawCalls + 1);
        for (const render::Image* img : {&folded, &pass}) {
            EXPECT_EQ(Pixel(*img, 4, 4), (std::array<int, 3>{255, 255, 255}));
            EXPECT_EQ(Pixel(*img, 8, 4), (std::array<int, 3>{128, 128, 128}));
        }
        int worst = 0;
        double brightest = 0, darkest = 255;
        for (int by = 0; by + 8 <= folded.height; by += 8)
            for (int bx = 0; bx + 8 <= folded.width; bx += 8) {
                if (by < 8 && bx < 16) continue;  // the interface's quads
                for (int c = 0; c < 3; ++c) {
                    double a = 0, b = 0;
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x) a += Pixel(folded, x, y)[c], b += Pixel(pass, x, y)[c];
                    worst = std::max(worst, int(std::lround(std::abs(a - b) / 64)));
                    brightest = std::max(brightest, a / 64), darkest = std::min(darkest, a / 64);
                }
            }
        EXPECT_LE(worst, 2);
        EXPECT_GT(brightest - darkest, 120) << "a picture worth comparing";
        TearDown();
    }
}

// Fog goes by the distance from the eye, not the depth: a flat black wall square to the view
// takes more of the fog's white towards the sides and corners. A camera without fog (the
// minimap's kind) leaves the wall black.
TEST_F(DrawnFrame, FogGoesByTheDistanceFromTheEye) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "ES 3.0" : "GL 3.3");
        if (!Open(160, 90, gles)) GTEST_SKIP() << skipReason;
        Camera* eye = AddCamera("Eye", {0, 0, 0}, {0, 0, 0}, 0);
        Camera* plain = AddCamera("Plain", {0, 0, 0}, {0, 0, 0}, 1, {0.8f, 0.8f, 0.2f, 0.2f});
        plain->fog = false;
        RenderSettings* look = CreateObject("Look")->Add<RenderSettings>();
        look->fogStart = 5;
        look->fogEnd = 25;
        look->fogColor = {1, 1, 1, 1};
        look->ambientColor = {0, 0, 0, 1};
        AddMesh("Wall", "box", {0, 0, 10.5f}, {60, 60, 1})->color = {0, 0, 0, 1};
        const render::Image img = Capture();
        for (Vec2 at : {Vec2(80, 45), Vec2(0, 45), Vec2(0, 0), Vec2(100, 10), Vec2(40, 80)}) {
            SCOPED_TRACE(testing::Message() << "pixel " << at.x << ", " << at.y);
            const Ray r = eye->ScreenPointToRay(at + Vec2(0.5f));
            const float dist = (10.0f - r.origin.z) / r.direction.z;
            const float fog = std::clamp((dist - 5.0f) / 20.0f, 0.0f, 1.0f);
            EXPECT_NEAR(Pixel(img, int(at.x), int(at.y))[0], 255.0f * std::sqrt(fog), 2.0f);
        }
        EXPECT_EQ(Pixel(img, 150, 85), (std::array<int, 3>{0, 0, 0}));
        TearDown();
    }
}

TEST_F(DrawnFrame, RenderScaleDrawsTheSceneSmallerAndTheInterfaceAtFullSize) {
    if (!Open(200, 100, false, true)) GTEST_SKIP() << skipReason;
    Camera* main = AddCamera("Main", {0, 0, 0}, {0, 0, 0}, 0);
    main->clearColor = {0, 0, 1, 1};
    AddCamera("Corner", {0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0.5f, 0.5f})->clearColor = {1, 0, 0, 1};
    int painter = AddOverlayPainter(0, [] { DrawOverlayQuad({151, 71}, {1, 1}, {1, 1, 1, 1}); });
    // The setting, as --set render.scale=0.5 leaves it.
    ASSERT_TRUE(AppSettings().Override("render.scale", "0.5", nullptr));
    render::Image img = Capture();
    EXPECT_EQ(render->Stats().sceneWidth, 100);
    EXPECT_EQ(render->Stats().sceneHeight, 50);
    ASSERT_EQ(img.width, 200);  // the screenshot is the whole window
    ASSERT_EQ(img.height, 100);
    // The viewports keep their share of the window once stretched.
    EXPECT_GT(Pixel(img, 40, 20)[0], 150);
    EXPECT_LT(Pixel(img, 40, 20)[2], 40);
    EXPECT_GT(Pixel(img, 150, 80)[2], 150);
    EXPECT_GT(Pixel(img, 120, 20)[2], 150);
    // One window pixel of interface stays one pixel.
    EXPECT_EQ(Pixel(img, 151, 71), (std::array<int, 3>{255, 255, 255}));
    EXPECT_LT(Pixel(img, 152, 71)[0], 60);
    EXPECT_LT(Pixel(img, 151, 72)[0], 60);
    // Out-of-range and unreadable values fall back inside 0.5-1.
    const std::pair<int, int> cases[][2] = {{{1280, 720}, {640, 360}}, {{844, 390}, {422, 195}}};
    for (auto& c : cases) EXPECT_EQ(RenderSubsystem::SceneTargetSize(c[0].first, c[0].second, 0.5f), c[1]);
    EXPECT_EQ(RenderSubsystem::SceneTargetSize(1280, 720, 0.1f), (std::pair<int, int>{640, 360}));
    EXPECT_EQ(RenderSubsystem::SceneTargetSize(1280, 720, 3.0f), (std::pair<int, int>{1280, 720}));
    EXPECT_EQ(RenderSubsystem::SceneTargetSize(1280, 720, std::nanf("")), (std::pair<int, int>{1280, 720}));
    EXPECT_EQ(RenderSubsystem::SceneTargetSize(1, 1, 0.5f), (std::pair<int, int>{1, 1}));
    ASSERT_TRUE(AppSettings().Override("render.scale", "1", nullptr));
    RemoveOverlayPainter(painter);
}

TEST_F(DrawnFrame, OverlayQuadsCoverTheSceneWithTexturesAndClip) {
    if (!Open(200, 100)) GTEST_SKIP() << skipReason;
    AddCamera("Main", {0, 0, 0}, {0, 0, 0}, 0)->clearColor = {0, 0, 0, 1};
    unsigned char coverage[2 * 1] = {0, 255};  // left texel clear, right texel solid
    OverlayTexture font = CreateOverlayTexture(2, 1, 1, coverage);
    // Left half clear, right half one green: the parts draw nothing and flat green.
    unsigned char halves[8 * 4] = {};
    for (int x = 4; x < 8; ++x) halves[x * 4 + 1] = halves[x * 4 + 3] = 255;
    OverlayTexture half = CreateOverlayTexture(8, 1, 4, halves);
    int painter = AddOverlayPainter(0, [&] {
        DrawOverlayQuad({0, 0}, {20, 20}, {1, 1, 0, 1});
        DrawOverlayQuad({0, 0}, {20, 10}, {1, 1, 1, 1}, half, {0, 0, 0.25f, 1});
        DrawOverlayQuad({30, 0}, {20, 20}, {1, 1, 1, 0.5f}, half, {0.75f, 0, 1, 1});
        DrawOverlayQuad({100, 0}, {100, 100}, {1, 1, 1, 1}, font, {0, 0, 1, 1});
        SetOverlayClip({0, 50, 50, 50});
        DrawOverlayQuad({0, 40}, {100, 60}, {0, 1, 1, 1});
    });
    render::Image img = Capture();
    EXPECT_EQ(Pixel(img, 5, 5), (std::array<int, 3>{255, 255, 0}));
    const std::array<int, 3> green = Pixel(img, 40, 10);  // half over black
    EXPECT_EQ(green[0], 0);
    EXPECT_NEAR(green[1], 128, 1);
    EXPECT_EQ(green[2], 0);
    EXPECT_EQ(Pixel(img, 105, 50), (std::array<int, 3>{0, 0, 0}));        // clear texel
    EXPECT_EQ(Pixel(img, 195, 50), (std::array<int, 3>{255, 255, 255}));  // solid texel
    EXPECT_EQ(Pixel(img, 10, 45), (std::array<int, 3>{0, 0, 0}));         // above the clip
    EXPECT_EQ(Pixel(img, 10, 60), (std::array<int, 3>{0, 255, 255}));     // inside it
    EXPECT_EQ(Pixel(img, 70, 60), (std::array<int, 3>{0, 0, 0}));         // right of it
    RemoveOverlayPainter(painter);
}

TEST_F(DrawnFrame, WindowEventsReachTheEngineAndTheHooks) {
    if (!Open(64, 64)) GTEST_SKIP() << skipReason;
    std::vector<uint32_t> seen;
    int hook = AddPlatformEventHook([&](const SDL_Event& e) { seen.push_back(e.type); });
    auto push = [](uint32_t type, uint8_t windowEvent = 0) {
        SDL_Event e{};
        e.type = type;
        e.window.event = windowEvent;
        SDL_PushEvent(&e);
    };
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
    engine->RunFrame(1.0f / 60);
    EXPECT_FALSE(engine->Focused());
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED);
    push(SDL_KEYDOWN);
    engine->RunFrame(1.0f / 60);
    EXPECT_TRUE(engine->Focused());
    EXPECT_FALSE(engine->QuitRequested());
    push(SDL_QUIT);
    engine->RunFrame(1.0f / 60);
    EXPECT_TRUE(engine->QuitRequested());
    RemovePlatformEventHook(hook);
    EXPECT_NE(std::find(seen.begin(), seen.end(), uint32_t(SDL_KEYDOWN)), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), uint32_t(SDL_QUIT)), seen.end());
}

TEST_F(DrawnFrame, SeeThroughMaterialsBlendOverWhatIsBehindThem) {
    if (!Open(64, 64)) GTEST_SKIP() << skipReason;
    AddCamera("Eye", {0, 0, 0}, {0, 0, 0}, 0)->clearColor = {0, 0, 0, 1};
    render->Look().fogEnd = 0;  // no fog
    // Made nearest first, so only the sort puts the far wall underneath.
    MeshRenderer* veil = AddMesh("Veil", "box", {0, 0, 4}, Vec3(1));
    veil->color = {0, 0, 0, 0.5f};
    veil->emissive = {0, 0, 1, 1};
    MeshRenderer* wall = AddMesh("Wall", "box", {0, 0, 12}, Vec3(20, 20, 1));
    wall->color = {0, 0, 0, 1};
    wall->emissive = {1, 0, 0, 1};
    render::Image img = Capture();
    auto mid = Pixel(img, 32, 32);
    EXPECT_NEAR(mid[0], 128, 4);
    EXPECT_NEAR(mid[2], 128, 4);
    EXPECT_EQ(Pixel(img, 2, 2), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(render->Stats().sceneDrawCalls, 2);  // same mesh, but see-through draws apart
}

// The GPU bends the skinned bar where the CPU maths says it goes, on both shader targets.
TEST_F(DrawnFrame, SkinnedModelIsBentByItsJointsOnTheGpu) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "ES 3.0" : "GL 3.3");
        if (render) TearDown();
        if (!Open(160, 160, gles)) GTEST_SKIP() << skipReason;
        std::string error;
        const std::vector<unsigned char> bytes = test::SkinnedBar().Bytes();
        auto model = render::ParseGlb(bytes.data(), bytes.size(), "bar.glb", error);
        ASSERT_TRUE(model) << error;
        Camera* cam = AddCamera("Eye", {0.4f, 1.0f, 4.0f}, {0, 180, 0}, 0);
        cam->clearColor = {0, 0, 0, 1};
        ModelRenderer* bar = CreateObject("Bar")->Add<ModelRenderer>();
        bar->model = std::make_shared<render::Model>(std::move(*model));
        bar->color = {0, 0, 0, 1};
        bar->emissive = {1, 1, 1, 1};
        ASSERT_TRUE(bar->Play("bend", 0, false));
        bar->Advance(1.0f);  // bent flat: the upper half lies along +X at knee height
        auto at = [&](const render::Image& img, Vec3 world) {
            Vec3 p = cam->WorldToScreenPoint(world);
            return Pixel(img, int(p.x), int(p.y))[0];
        };
        render::Image img = Capture();
        EXPECT_GT(at(img, {0.7f, 0.95f, 0}), 200);  // where the bent half is
        EXPECT_LT(at(img, {0.0f, 1.8f, 0}), 30);    // where it would stand unbent
        EXPECT_GT(at(img, {0.0f, 0.4f, 0}), 200);   // the lower half stays
        EXPECT_EQ(render->Stats().skinnedDrawCalls, 1);

        ASSERT_TRUE(bar->Play("straight", 0, true));
        bar->Advance(0.1f);
        img = Capture();
        EXPECT_LT(at(img, {0.7f, 0.95f, 0}), 30);
        EXPECT_GT(at(img, {0.0f, 1.8f, 0}), 200);
    }
}
