#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// A behaviour that moves its object, as doors and pickups do.
struct Mover : Behaviour {};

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
    // Every renderer on its own, instanced: a subsystem without merged scenery in the fixture's place.
    engine->RemoveSubsystem(&render);
    RenderOptions unmergedOptions;
    unmergedOptions.staticBatching = false;
    RenderSubsystem render(unmergedOptions);
    engine->AddSubsystem(&render);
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
    EXPECT_EQ(render.Stats().mergedRenderers, 0);
    engine->RemoveSubsystem(&render);
}

TEST_F(RenderComponents, SceneryMergesPerStoreyAndLookAndLeavesWhenItMovesOrGoes) {
    AddCamera("Eye", {0, 1.5f, -20}, {0, 0, 0}, 0);
    Object* roomA = CreateObject("RoomA");
    Object* roomB = CreateObject("RoomB");
    Object* roomC = CreateObject("RoomC");  // upstairs, out of view
    std::vector<MeshRenderer*> planks, plainA, plainB;
    for (int i = 0; i < 4; ++i) {
        planks.push_back(AddMesh("Wall", "box", {float(i) * 2 - 3, 1, 4}, {2, 2, 0.25f}, roomA));
        planks.back()->texture = "plank.png";
        planks.back()->worldUV = true;
    }
    for (int i = 0; i < 2; ++i) plainA.push_back(AddMesh("Table", "box", {float(i) * 2 - 1, 0.5f, 2}, Vec3(1), roomA));
    for (int i = 0; i < 3; ++i) plainB.push_back(AddMesh("Chest", "box", {float(i) * 2 - 2, 0.5f, 8}, Vec3(1), roomB));
    for (int i = 0; i < 2; ++i) AddMesh("Chair", "box", {float(i), 40.5f, 4}, Vec3(1), roomC);
    Object* door = CreateObject("Door");
    door->Add<Mover>();
    AddMesh("Leaf", "box", {3, 1, 0}, {1, 2, 0.1f}, door);
    AddMesh("Glass", "box", {-3, 1, 0})->color = {1, 1, 1, 0.5f};

    engine->RunFrame(1.0f / 60);  // meshes and textures are found as they are first drawn
    engine->RunFrame(1.0f / 60);
    const RenderStats& s = render.Stats();
    // The planks, and the plain boxes of rooms A and B (one storey); room C's batch is out of view.
    // The door leaf (under a behaviour) and the glass (see-through) are drawn on their own.
    EXPECT_EQ(s.mergedRenderers, 4 + 2 + 3 + 2);
    EXPECT_EQ(s.staticDrawCalls, 2);
    EXPECT_EQ(s.sceneDrawCalls, 2 + 2);
    EXPECT_EQ(s.instances, 4 + 2 + 3 + 2);

    struct Step {
        const char* what;
        std::function<void()> change;
        int merged, staticCalls, sceneCalls, instances;
    };
    const Step steps[] = {
        // Moved: it leaves for good and is instanced with the door leaf (same mesh, same look).
        {"a chest moves", [&] { plainB[0]->Owner()->SetPosition({-2, 0.5f, 9}); }, 10, 2, 4, 11},
        {"it comes back", [&] { plainB[0]->Owner()->SetPosition({-2, 0.5f, 8}); }, 10, 2, 4, 11},
        {"a wall switches off", [&] { planks[1]->Owner()->SetActive(false); }, 9, 2, 4, 10},
        {"and on again", [&] { planks[1]->Owner()->SetActive(true); }, 10, 2, 4, 11},
        {"a table changes colour", [&] { plainA[0]->color = {1, 0, 0, 1}; }, 9, 2, 4, 11},
        {"the other table is destroyed", [&] { Destroy(plainA[1]->Owner()); }, 8, 2, 4, 10},
        {"room B is switched off", [&] { roomB->SetActive(false); }, 6, 1, 3, 7},
    };
    for (const Step& st : steps) {
        st.change();
        engine->RunFrame(1.0f / 60);
        engine->RunFrame(1.0f / 60);  // what is destroyed goes at the end of a frame
        EXPECT_EQ(s.mergedRenderers, st.merged) << st.what;
        EXPECT_EQ(s.staticDrawCalls, st.staticCalls) << st.what;
        EXPECT_EQ(s.sceneDrawCalls, st.sceneCalls) << st.what;
        EXPECT_EQ(s.instances, st.instances) << st.what;
    }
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
