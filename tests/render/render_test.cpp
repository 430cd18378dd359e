#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/scene.h"
#include "engine/render/overlay.h"
#include "render_fixture.h"

using namespace gh;

namespace {

struct RenderComponents : test::RenderFixture {
    RenderSubsystem render{RenderOptions{}};  // headless
    void SetUp() override {
        StartEngine(GH_TEST_FIXTURES_DIR);
        engine->AddSubsystem(&render);
    }
};

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST_F(RenderComponents, CameraRaysFollowItsObjectViewportAndTheHeadlessScreen) {
    render.SetHeadlessSize(800, 600);
    EXPECT_EQ(ScreenSize(), Vec2(800, 600));
    Camera* eye = AddCamera("Eye", {1, 1.6f, -2}, {20, 45, 0}, 0);
    Object* body = eye->Owner();

    Ray centre = eye->ScreenPointToRay({400, 300});
    ExpectNear(centre.direction, body->Forward());
    ExpectNear(centre.origin, body->Position());
    Vec3 ahead = body->Position() + body->Forward() * 3.0f;
    Vec3 px = eye->WorldToScreenPoint(ahead);
    EXPECT_NEAR(px.x, 400, 1e-2f);
    EXPECT_NEAR(px.y, 300, 1e-2f);
    EXPECT_NEAR(px.z, 3, 1e-4f);
    // A point up and to the right of the view lands up (smaller y) and right on the screen.
    Vec3 upRight = eye->WorldToScreenPoint(ahead + body->Up() * 0.5f + body->Right() * 0.5f);
    EXPECT_GT(upRight.x, 400);
    EXPECT_LT(upRight.y, 300);

    // A camera in the top-right corner answers for its own pixels.
    Camera* map = AddCamera("Map", {0, 110, 0}, {90, 0, 0}, 5, {0.75f, 0, 0.25f, 0.25f});
    map->orthographic = true;
    EXPECT_EQ(map->PixelSize(), Vec2(200, 150));
    Ray mapCentre = map->ScreenPointToRay({700, 75});
    ExpectNear(mapCentre.direction, Vec3(0, -1, 0));
    ExpectNear(mapCentre.origin, Vec3(0, 110, 0));

    // Moving the object moves the rays; a different screen size keeps the centre ray.
    body->SetPosition({5, 1, 5});
    render.SetHeadlessSize(1024, 768);
    ExpectNear(eye->ScreenPointToRay({512, 384}).origin, Vec3(5, 1, 5));
    ExpectNear(eye->ViewportPointToRay({0.5f, 0.5f}).direction, body->Forward());
}

TEST_F(RenderComponents, MainCameraIsTheHighestActiveFullViewportCamera) {
    EXPECT_EQ(MainCamera(), nullptr);
    Camera* player = AddCamera("PlayerCam", {0, 1.6f, 0}, {0, 0, 0}, 0);
    Camera* minimap = AddCamera("MiniMapCam", {0, 110, 0}, {90, 0, 0}, 10, {0.7f, 0.7f, 0.3f, 0.3f});
    Camera* hide = AddCamera("HideCam", {3, 0.5f, 3}, {0, 90, 0}, 1);
    hide->Owner()->SetActive(false);
    EXPECT_EQ(MainCamera(), player);
    hide->Owner()->SetActive(true);  // hiding in the bed
    EXPECT_EQ(MainCamera(), hide);
    AddMesh("Bed", "box", {6, 0, 3});  // in front of the hiding camera
    engine->RunFrame(1.0f / 60);
    // The player's view is wholly covered: only the hiding camera and the minimap draw.
    EXPECT_EQ(render.Stats().cameras, 2);
    EXPECT_EQ(render.Stats().instances, 2);
    hide->Owner()->SetActive(false);
    EXPECT_EQ(MainCamera(), player);
    player->SetEnabled(false);
    EXPECT_EQ(MainCamera(), nullptr);
    player->SetEnabled(true);
    Destroy(player->Owner());
    engine->RunFrame(1.0f / 60);
    EXPECT_EQ(MainCamera(), nullptr);
    minimap->Owner()->SetActive(false);
    engine->RunFrame(1.0f / 60);
    EXPECT_EQ(render.Stats().cameras, 0);
}

TEST_F(RenderComponents, DrawCallsBatchByMeshAndTextureAndRespectCullingAndLayers) {
    AddCamera("Eye", {0, 5, -20}, {0, 0, 0}, 0);
    Camera* map = AddCamera("Map", {0, 40, 0}, {90, 0, 0}, 1, {0.75f, 0, 0.25f, 0.25f});
    map->orthographic = true;
    map->orthographicSize = 30;
    map->cullingMask = ~(1u << 3);  // the map leaves out layer 3
    for (int i = 0; i < 30; ++i) AddMesh("Crate" + std::to_string(i), "box", {float(i % 6) * 2 - 5, 0.5f, float(i / 6) * 2});
    for (int i = 0; i < 10; ++i) AddMesh("Plank" + std::to_string(i), "box", {float(i) - 5, 0.1f, -5})->texture = "plank.png";
    for (int i = 0; i < 5; ++i) AddMesh("Ball" + std::to_string(i), "sphere", {float(i) * 2 - 4, 1, 5})->Owner()->SetLayer(3);
    AddMesh("Behind", "box", {0, 5, -40});  // behind the eye, outside the map's view too
    AddMesh("Wedge", "models/wedge.obj", {0, 0, 8});
    AddMesh("Ghost0", "box", {0, 0, 0})->texture = "missing.png";
    AddMesh("Ghost1", "box", {0, 0, 0})->texture = "missing.png";

    engine->RunFrame(1.0f / 60);
    const RenderStats& s = render.Stats();
    EXPECT_EQ(s.cameras, 2);
    // Eye: boxes, textured boxes, spheres, wedge = 4 batches; map: the same without spheres = 3.
    EXPECT_EQ(s.sceneDrawCalls, 7);
    // The ghosts' missing texture leaves them plain boxes, batched with the crates.
    EXPECT_EQ(s.instances, (30 + 2 + 10 + 5 + 1) + (30 + 2 + 10 + 1));
    EXPECT_TRUE(Warned("Ghost0", "missing.png")) << "a missing texture is reported with the object";
    EXPECT_FALSE(Warned("Ghost1")) << "each missing file is reported once";

    // Switching renderers off takes them out of the batches.
    for (int i = 0; i < 5; ++i) FindObject("Ball" + std::to_string(i))->SetActive(false);
    engine->RunFrame(1.0f / 60);
    EXPECT_EQ(render.Stats().sceneDrawCalls, 6);
}

TEST_F(RenderComponents, BrokenModelsAndImagesWarnWithTheObjectAndFileAndAreSkipped) {
    AddCamera("Eye", {0, 1, -5}, {0, 0, 0}, 0);
    Object* room = CreateObject("Room");
    AddMesh("BadModel", "models/broken.obj", {0, 0, 0}, Vec3(1), room);
    AddMesh("NoModel", "models/absent.obj", {0, 0, 0}, Vec3(1), room);
    AddMesh("BadImage", "box", {0, 0, 0}, Vec3(1), room)->texture = "broken.png";
    engine->RunFrame(1.0f / 60);
    EXPECT_TRUE(Warned("Room/BadModel", "models/broken.obj:4:"));
    EXPECT_TRUE(Warned("Room/NoModel", "absent.obj"));
    EXPECT_TRUE(Warned("Room/BadImage", "broken.png"));
    EXPECT_EQ(render.Stats().instances, 1);  // the box still draws, untextured
}

TEST_F(RenderComponents, SceneFilesSetEveryField) {
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/room.json", {"room", 0}, &report))
        << report.Text();
    Camera* cam = FindObject("Player")->Get<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 65);
    EXPECT_FLOAT_EQ(cam->farClip, 50);
    Light* torch = FindObject("Player")->Get<Light>();
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(torch->type, "spot");
    EXPECT_FLOAT_EQ(torch->spotAngle, 55);
    MeshRenderer* floor = FindObject("Floor")->Get<MeshRenderer>();
    EXPECT_TRUE(floor->worldUV);
    EXPECT_EQ(floor->tiling, Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(FindObject("Look")->Get<RenderSettings>()->fogEnd, 16);

    auto path = std::filesystem::temp_directory_path() / ("gh_render_bad_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << R"({"objects": [{"name": "Map", "components": [
        {"type": "Camera", "viewport": [0, 0, 1]}, {"type": "MeshRenderer", "tiling": "wide"}]}]})";
    LoadReport bad;
    EXPECT_FALSE(Scenes().LoadSceneFile(path.string(), {"bad", 1}, &bad));
    std::filesystem::remove(path);
    EXPECT_NE(bad.Text().find("viewport"), std::string::npos) << bad.Text();
    EXPECT_NE(bad.Text().find("tiling"), std::string::npos) << bad.Text();
}
