// The baked house at run time: probe files read (and refused with their place), the light a
// point takes from its room's probes, the lamps' flicker, and frames drawn from a light map and
// probes through a real GL context (skipped where none can be made).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/render/model.h"
#include "engine/render/baked_light.h"
#include "engine/render/image_io.h"
#include "engine/render/lightmap_layout.h"
#include "engine/render/model.h"
#include "engine/render/model_data.h"
#include "render_fixture.h"
#include "tests/support/sanitized.h"

using namespace gh;
namespace fs = std::filesystem;

namespace {

// Two rooms side by side: "lit" (x -10..0) with a warm probe at each end, "dark" (x 0..10).
const char* kProbes = R"({"rooms": [
  {"id": "lit", "bounds": [-10, 0, -5, 0, 3, 5], "probes": [[-8, 1.2, 0, 1, 0.5, 0.2, 0, 1, 0], [-2, 1.2, 0, 0.2, 0.1, 0.04, 0, 0, 0]]},
  {"id": "dark", "bounds": [0, 0, -5, 10, 3, 5], "probes": [[5, 1.2, 0, 0.01, 0.01, 0.01, 0, 0, 0]]}
]})";

ProbeSet Parsed(const std::string& text) {
    ProbeSet set;
    std::string error;
    EXPECT_TRUE(ParseProbes(text, "p.json", set, error)) << error;
    return set;
}

TEST(Probes, APointTakesItsOwnRoomsProbesNearestFirst) {
    ProbeSet set = Parsed(kProbes);
    ASSERT_EQ(set.rooms.size(), 2u);
    const ProbeLight atEnd = set.Sample({-8, 1.2f, 0});
    const ProbeLight between = set.Sample({-5, 1.2f, 0});
    const ProbeLight nearWall = set.Sample({-0.2f, 1.2f, 0});  // nearer the dark probe, but in "lit"
    EXPECT_GT(atEnd.color.r, 0.8f);
    EXPECT_GT(atEnd.lean.y, 0.8f);
    EXPECT_NEAR(between.color.r, 0.6f, 0.01f);  // halfway: the mean of both
    EXPECT_GT(nearWall.color.r, 0.15f);
    EXPECT_LT(set.Sample({0.2f, 1.2f, 0}).color.r, 0.02f);
    // Outside every room (in a wall, up a stair): the nearest room's.
    EXPECT_LT(set.Sample({20, 1, 0}).color.r, 0.02f);
    EXPECT_GT(set.Sample({-12, 1, 0}).color.r, 0.8f);
    EXPECT_EQ(ProbeSet{}.Sample({0, 0, 0}).color, Vec3(0));
}

TEST(Probes, BrokenFilesAreRefusedWithTheirPlace) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"not json", "p.json: not a probe file"},
        {R"({"rooms": 3})", "p.json: not a probe file"},
        {R"({"rooms": [{"bounds": [0, 0, 0], "probes": []}]})", "rooms[0]: needs \"bounds\""},
        {R"({"rooms": [{"bounds": [0, 0, 0, 1, 1, 1], "probes": [[1, 2, 3]]}]})", "rooms[0].probes[0]: needs nine numbers"},
        {R"({"rooms": [{"bounds": [0, 0, 0, 1, 1, 1], "probes": [[1, 2, 3, 1, 1, 1, 0, 0, "x"]]}]})", "rooms[0].probes[0]"},
    };
    for (const Case& c : cases) {
        ProbeSet set;
        std::string error;
        EXPECT_FALSE(ParseProbes(c.text, "p.json", set, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

TEST(LampFlicker, SameEveryRunStuttersNowAndThenAndCalmsWhenReduced) {
    int dips = 0, deepDips = 0;
    float calmLowest = 1, calmStep = 0;
    float previous = 1;
    for (int f = 0; f < 60 * 120; ++f) {  // two minutes of frames
        const double t = f / 60.0;
        const float v = LampFlicker(11, t, false);
        EXPECT_EQ(v, LampFlicker(11, t, false));
        dips += v < 0.99f;
        deepDips += v < 0.3f;
        const float calm = LampFlicker(11, t, true);
        calmLowest = std::min(calmLowest, calm);
        calmStep = std::max(calmStep, std::fabs(calm - previous));
        previous = calm;
    }
    // Steady most of the time, with real stutters in it; another seed, another pattern.
    EXPECT_GT(dips, 60);
    EXPECT_LT(dips, 60 * 120 / 4);
    EXPECT_GT(deepDips, 5);
    bool differs = false;
    for (int f = 0; f < 60 * 60 && !differs; ++f) differs = LampFlicker(11, f / 60.0, false) != LampFlicker(12, f / 60.0, false);
    EXPECT_TRUE(differs);
    // Reduced: never below three quarters, and no step a frame that the eye reads as a flash.
    EXPECT_GE(calmLowest, 0.74f);
    EXPECT_LT(calmLowest, 0.95f);
    EXPECT_LT(calmStep, 0.03f);
}

// --- drawn frames --------------------------------------------------------------------------------

using test::kSanitized;

struct BakedFrame : test::RenderFixture {
    std::unique_ptr<RenderSubsystem> render;
    fs::path content = fs::temp_directory_path() / ("gh_baked_frame_" + std::to_string(::getpid()));
    fs::path shot = content / "shot.png";
    std::string skipReason;

    // A content folder with a 64 x 32 light map: the left half bright, the right half dark (with
    // a flickering lamp's full share in its alpha), and the probes above.
    bool Open(bool gles) {
        if (kSanitized) return skipReason = "GL frames are not drawn under the sanitizers", false;
        fs::create_directories(content / "bake");
        render::Image lm;
        lm.width = 64, lm.height = 32, lm.channels = 4;
        lm.pixels.resize(64 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                unsigned char* p = &lm.pixels[size_t(y * 64 + x) * 4];
                const unsigned char v = x < 32 ? 200 : 12;
                p[0] = p[1] = p[2] = v;
                p[3] = x < 32 ? 0 : 160;
            }
        std::string err;
        EXPECT_TRUE(render::WritePng((content / "bake/l.png").string(), lm, err)) << err;
        std::ofstream(content / "bake/p.json") << kProbes;
        std::ofstream(content / "settings.json") << R"({"render": {"baked": true, "shaderVariants": true}})";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        StartEngine(content.string());
        RenderOptions o;
        o.headless = false;
        o.width = 160, o.height = 90;
        o.vsync = false;
        o.gles = gles;
        o.moodPass = false;
        render = std::make_unique<RenderSubsystem>(o);
        engine->AddSubsystem(render.get());
        skipReason = "no GL context: " + render->StartError();
        return render->HasWindow();
    }
    void TearDown() override {
        if (engine && render) engine->RemoveSubsystem(render.get());
        engine.reset();
        render.reset();
        fs::remove_all(content);
        test::RenderFixture::TearDown();
    }
    render::Image Capture() {
        EXPECT_TRUE(render->RequestScreenshot(shot.string()));
        engine->RunFrame(1.0f / 60);
        std::string err;
        auto img = render::ReadImageFile(shot.string(), err);
        EXPECT_TRUE(img) << err;
        return img ? *img : render::Image{};
    }
    static int Grey(const render::Image& img, Vec3 screen) {
        const int x = std::clamp(int(screen.x), 0, img.width - 1), y = std::clamp(int(screen.y), 0, img.height - 1);
        const unsigned char* p = &img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
        return (p[0] + p[1] + p[2]) / 3;
    }
};

TEST_F(BakedFrame, BoxesTakeTheLightMapMovingThingsTheProbesAndBakedLampsLightNothingAgain) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "ES 3.0" : "GL 3.3");
        if (!Open(gles)) GTEST_SKIP() << skipReason;
        Camera* cam = AddCamera("Eye", {0, 0.6f, -5}, {0, 0, 0}, 0);
        cam->clearColor = {0, 0, 0, 1};
        // Two unit boxes, one charted in the bright half, one in the dark half; white, untextured.
        MeshRenderer* bright = AddMesh("Bright", "box", {-1.2f, 0, 0});
        bright->lightmapChart = {0, 0};
        MeshRenderer* dark = AddMesh("Dark", "box", {1.2f, 0, 0});
        dark->lightmapChart = {32, 0};
        // A strong lamp right in front of both, in the bake: it must not light them a second time.
        Object* lampObject = CreateObject("Lamp");
        lampObject->SetPosition({0, 0.5f, -1.5f});
        Light* lamp = lampObject->Add<Light>();
        lamp->intensity = 4;
        lamp->range = 10;
        lamp->baked = true;
        AddMesh("Body", "sphere", {-1.2f, 1.4f, 0}, Vec3(0.8f));
        Object* atmosphere = CreateObject("Atmosphere");
        atmosphere->SetActive(false);
        BakedLighting* bake = atmosphere->Add<BakedLighting>();
        bake->lightmap = "bake/l.png";
        bake->probes = "bake/p.json";
        bake->texelsPerMetre = 5;
        atmosphere->SetActive(true);

        const Vec3 brightAt = cam->WorldToScreenPoint({-1.2f, 0, -0.5f}), darkAt = cam->WorldToScreenPoint({1.2f, 0, -0.5f});
        render::Image img = Capture();
        const int lit = Grey(img, brightAt), unlit = Grey(img, darkAt);
        EXPECT_GT(lit, 120) << "the bright chart";
        EXPECT_LT(unlit, 40) << "the dark chart, the lamp in front of it left out";
        EXPECT_TRUE(warnings.empty()) << warnings.front();

        // The dark box's room has a flickering lamp: its share (the alpha) shows when the slot
        // is given, in the lamp's colour.
        dark->lightmapFlicker = 0;
        lamp->flickerSlot = 0;
        lamp->color = {1, 0.2f, 0.2f, 1};
        img = Capture();
        const unsigned char* p = &img.pixels[(size_t(darkAt.y) * size_t(img.width) + size_t(darkAt.x)) * 4];
        EXPECT_GT(p[0], unlit + 30);
        EXPECT_GT(p[0], p[1] + 20);
        lamp->flickerSlot = -1;
        dark->lightmapFlicker = -1;

        // Two pieces of one still model (drawn in one instanced call), one charted in each half:
        // each reads its own rectangle of the map.
        auto cube = std::make_shared<render::Model>();
        cube->path = "cube";
        render::MeshData half = *render::MakePrimitive("box");  // half a metre: its rectangle fits half the map
        for (render::Vertex& v : half.vertices) v.position *= 0.5f;
        cube->meshes.push_back({"cube", {{half, -1, false}}});
        render::ModelNode node;
        node.name = "cube";
        node.mesh = 0;
        cube->nodes.push_back(node);
        cube->root = 0, cube->sceneRoots = {0}, cube->order = {0};
        const Vec2 size = render::LayoutModelCharts({{0, 0, 0, &cube->meshes[0].primitives[0].mesh, Mat4(1)}}, 5).size;
        ASSERT_LE(size.x, 32);
        ASSERT_LE(size.y, 32);
        // A third was baked when the model was laid out otherwise: it says so and takes the probes.
        for (auto [name, x, chart, baked] : {std::tuple{"LitPiece", -1.2f, 0.0f, size}, std::tuple{"DarkPiece", 1.2f, 32.0f, size},
                                             std::tuple{"StalePiece", 0.0f, 32.0f, size + Vec2(3, 0)}}) {
            Object* o = CreateObject(name);
            o->SetPosition({x, -1.4f, 0});
            ModelRenderer* m = o->Add<ModelRenderer>();
            m->model = cube;
            m->lightmapChart = {chart, 0};
            m->lightmapSize = baked;
        }
        img = Capture();
        const int litPiece = Grey(img, cam->WorldToScreenPoint({-1.2f, -1.4f, -0.25f}));
        const int darkPiece = Grey(img, cam->WorldToScreenPoint({1.2f, -1.4f, -0.25f}));
        EXPECT_GT(litPiece, 120);
        EXPECT_LT(darkPiece, 40);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("StalePiece: ModelRenderer.lightmapSize"), std::string::npos) << warnings[0];
        EXPECT_GT(Grey(img, cam->WorldToScreenPoint({0, -1.4f, -0.25f})), darkPiece + 40) << "lit by its room's probe";
        warnings.clear();

        // The moving body takes its room's probe, and another's when it moves there.
        Object* body = FindObject("Body");
        const Vec3 top = cam->WorldToScreenPoint(body->Position() + Vec3(0, 0.3f, -0.2f));
        const int inLitRoom = Grey(Capture(), top);
        body->SetPosition({1.2f, 1.4f, 0});
        const int inDarkRoom = Grey(Capture(), cam->WorldToScreenPoint(body->Position() + Vec3(0, 0.3f, -0.2f)));
        EXPECT_GT(inLitRoom, 60);
        EXPECT_GT(inLitRoom, inDarkRoom + 40);

        // Without the bake the lamp lights the dark box per pixel as before.
        ASSERT_TRUE(AppSettings().Override("render.baked", "false", nullptr));
        EXPECT_GT(Grey(Capture(), darkAt), unlit + 40);
        ASSERT_TRUE(AppSettings().Override("render.baked", "true", nullptr));
        TearDown();
    }
}

// Each kind of draw gets a shader cut down to what it uses; the full shader lights the same
// frame. A light-mapped box with a flickering lamp's share, a textured light-mapped box, a
// probe-lit sphere, a cut-out cobweb, a live lamp over all of them and exponential fog, baked and
// not: any part a cut-down shader leaves out that the surface needed shows as a difference.
TEST_F(BakedFrame, CutDownShadersDrawWhatTheFullShaderDraws) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "ES 3.0" : "GL 3.3");
        if (!Open(gles)) GTEST_SKIP() << skipReason;
        GameTime().scale = 0;  // the flicker holds still between the two pictures
        render::Image checker;
        checker.width = checker.height = 8, checker.channels = 4;
        for (int i = 0; i < 64; ++i) {
            const unsigned char v = ((i % 8) / 2 + (i / 16)) % 2 ? 230 : 90;
            checker.pixels.insert(checker.pixels.end(), {v, 200, v, 255});
        }
        std::string err;
        ASSERT_TRUE(render::WritePng((content / "checker.png").string(), checker, err)) << err;

        Camera* cam = AddCamera("Eye", {0, 0.6f, -5}, {0, 0, 0}, 0);
        cam->clearColor = {0.1f, 0.1f, 0.2f, 1};
        MeshRenderer* bright = AddMesh("Bright", "box", {-1.2f, 0, 0});
        bright->lightmapChart = {0, 0};
        bright->texture = "checker.png";
        bright->color = {0.4f, 0.4f, 0.4f, 1};  // dim enough that a lamp on top still shows
        MeshRenderer* dark = AddMesh("Dark", "box", {1.2f, 0, 0});
        dark->lightmapChart = {32, 0};
        dark->lightmapFlicker = 0;
        dark->color = {0.4f, 0.4f, 0.4f, 1};
        AddMesh("Floor", "box", {0, -0.75f, 2}, {8, 0.5f, 8})->texture = "checker.png";  // probe-lit, unbaked
        AddMesh("Body", "sphere", {0, 1.4f, 0}, Vec3(0.8f));
        Object* flickering = CreateObject("Flickering");
        flickering->SetPosition({1.2f, 1.5f, -1});
        Light* baked = flickering->Add<Light>();
        baked->baked = true;
        baked->flickerSlot = 0;
        baked->color = {1, 0.8f, 0.6f, 1};
        Object* liveObject = CreateObject("Live");
        liveObject->SetPosition({-0.5f, 1.2f, -1.8f});
        Light* live = liveObject->Add<Light>();
        live->intensity = 2;
        live->range = 6;
        live->color = {0.4f, 0.6f, 1, 1};
        const auto bytes = [] {
            std::ifstream f(std::string(GH_TEST_CONTENT_DIR) + "/models/cobweb.glb", std::ios::binary);
            return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
        }();
        auto cobweb = render::ParseGlb(bytes.data(), bytes.size(), "cobweb.glb", err);
        ASSERT_TRUE(cobweb) << err;
        Object* webObject = CreateObject("Web");
        webObject->SetPosition({0, 0.6f, -2.5f});
        webObject->SetLocalScale(Vec3(2));
        ModelRenderer* web = webObject->Add<ModelRenderer>();
        web->model = std::make_shared<render::Model>(std::move(*cobweb));
        Object* atmosphere = CreateObject("Atmosphere");
        atmosphere->SetActive(false);
        RenderSettings* look = atmosphere->Add<RenderSettings>();
        look->fogDensity = 0.08f;
        look->fogColor = {0.3f, 0.3f, 0.35f, 1};
        look->ambientColor = {0.2f, 0.2f, 0.25f, 1};
        BakedLighting* bake = atmosphere->Add<BakedLighting>();
        bake->lightmap = "bake/l.png";
        bake->probes = "bake/p.json";
        bake->texelsPerMetre = 5;
        atmosphere->SetActive(true);

        for (const char* bakedHouse : {"true", "false"}) {
            SCOPED_TRACE(std::string("render.baked ") + bakedHouse);
            ASSERT_TRUE(AppSettings().Override("render.baked", bakedHouse, nullptr));
            const render::Image cut = Capture();
            ASSERT_TRUE(AppSettings().Override("render.shaderVariants", "false", nullptr));
            const render::Image full = Capture();
            ASSERT_TRUE(AppSettings().Override("render.shaderVariants", "true", nullptr));
            const render::ImageDiff d = render::CompareImages(cut, full, 3);
            ASSERT_TRUE(d.sameSize);
            EXPECT_EQ(d.fractionOver, 0.0) << "max difference " << d.maxDifference;
            // The live lamp is in the picture (else the lamps' part would go untried).
            live->SetEnabled(false);
            const render::Image oneLamp = Capture();
            EXPECT_GT(render::CompareImages(cut, oneLamp, 3).fractionOver, 0.05);
            // With one lamp left, the place of a second one lights nothing either.
            ASSERT_TRUE(AppSettings().Override("render.shaderVariants", "false", nullptr));
            EXPECT_EQ(render::CompareImages(oneLamp, Capture(), 3).fractionOver, 0.0);
            ASSERT_TRUE(AppSettings().Override("render.shaderVariants", "true", nullptr));
            live->SetEnabled(true);
        }
        ASSERT_TRUE(AppSettings().Override("render.baked", "true", nullptr));
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        GameTime().scale = 1;
        TearDown();
    }
}

}  // namespace
