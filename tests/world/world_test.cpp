// World objects: doors and their sensors, padlocks, windows, traps, pickup thinning, hiding camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/animator.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/model.h"
#include "engine/physics/physics.h"
#include "engine/render/image_io.h"
#include "engine/render/render.h"
#include "game/foundation/keys.h"
#include "game/foundation/shared_values.h"
#include "game/world/clown_open_doors.h"
#include "game/world/doors_control_script.h"
#include "game/world/food_traps_spawn.h"
#include "game/world/hide_camera_script.h"
#include "game/world/padlock_script.h"
#include "game/world/trap_script.h"
#include "game/world/windows_script.h"
#include "tests/support/sanitized.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class WorldObjects : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        shared::ResetForNewRun();
        ResetInput();
        RuntimeOptions options;
        options.engine.prefsPath = "-";
        runtime_ = std::make_unique<Runtime>(options);
        Store().SetFloat(keys::kVolume, 0.5f);
        Store().SetFloat(keys::kSensitivity, 4.0f);
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/world.json", {"1", 1}, &report))
            << report.Text();
        Frames(2);
    }
    void TearDown() override {
        runtime_.reset();
        shared::ResetForNewRun();
        ResetInput();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime_->engine().RunFrame(kFrame);
    }
    void Seconds(float s) { Frames(int(std::lround(s / kFrame))); }
    void MoveTo(std::string_view name, Vec3 p) {
        FindObject(name)->SetPosition(p);
        Frames(2);
    }

    std::unique_ptr<Runtime> runtime_;
};

// ---------------------------------------------------------------------------------------------
// Doors and sensors
// ---------------------------------------------------------------------------------------------

// Sight rays (the clowns' mask) straight through a doorway's plane, on a grid over (u, y) in the
// sensor's frame, starting at an odd offset so that no ray runs exactly along a seam where two
// wall pieces meet; returns the points where a ray got through.
std::vector<Vec2> GapsIn(Object& sensor, float halfWidth, float top) {
    const uint32_t sight = ~LayerMask({"DoorLayer", "PlayerLayer", "FloorColidersLayer"});
    const Vec3 across = sensor.Right(), through = sensor.Forward();
    std::vector<Vec2> gaps;
    for (float u = -halfWidth + 0.013f; u <= halfWidth; u += 0.05f)
        for (float y = 0.037f; y <= top; y += 0.05f) {
            const Vec3 from = sensor.Position() + across * u + kUp * y - through * 1.0f;
            RayHit hit;
            if (!Raycast(from, through, 2.0f, hit, sight, TriggerMode::Ignore)) gaps.push_back({u, y});
        }
    return gaps;
}

// The door fills its 1.0 x 2.2 m doorway: no sight ray passes at the hinge, the free edge or the
// top, and the leaf that is drawn is the collider that blocks.
TEST_F(WorldObjects, ClosedDoorFillsItsDoorway) {
    Object* sensor = FindObject("Doorway");
    Object* door = sensor->FindChild("Door");
    const std::vector<Vec2> gaps = GapsIn(*sensor, 0.49f, 2.19f);
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " rays through, the first at " << gaps[0].x << ", " << gaps[0].y;
    auto* box = door->Get<BoxCollider>();
    // The leaf drawn covers the collider: the model's leaf, in the door's frame.
    Object* leaf = door->FindChild("Leaf");
    ModelRenderer* look = leaf ? leaf->Get<ModelRenderer>() : nullptr;
    ASSERT_TRUE(look && look->Resolve());
    Vec3 lo(1e9f), hi(-1e9f);
    const Mat4 toDoor = glm::inverse(door->WorldMatrix()) * leaf->WorldMatrix();
    for (size_t p = 0; p < look->Parts().size(); ++p) {
        const ModelRenderer::Part& part = look->Parts()[p];
        for (const render::Vertex& v : look->model->meshes[size_t(part.mesh)].primitives[size_t(part.primitive)].mesh.vertices) {
            Vec3 q(toDoor * look->PartMatrix(p) * Vec4(v.position, 1));
            lo = glm::min(lo, q), hi = glm::max(hi, q);
        }
    }
    EXPECT_LT(glm::distance(box->center, (lo + hi) * 0.5f), 0.03f);
    EXPECT_NEAR(box->size.x, hi.x - lo.x, 0.03f);
    EXPECT_NEAR(box->size.y, hi.y - lo.y, 0.03f);
    EXPECT_GE(box->center.x - box->size.x / 2, -0.02f) << "reaches into the frame, not past it";
    EXPECT_LT(glm::distance(door->Position(), sensor->Position() - sensor->Right() * 0.5f), 1e-4f) << "hinge at the edge";
}

// The share of the minimap's view (at the desktop window's 1280x720) that the player's storey's
// floor plan covers, with the camera above the player as it is at the start of the level.
float MinimapHouseShare(Object& minimap) {
    const Camera* cam = minimap.Get<Camera>();
    const Object* plans = FindObject("MinimapPlans");
    if (!cam || !plans) return 0;
    const Object* plan = nullptr;
    for (const Object* p : plans->Children())
        if (p->ActiveSelf()) plan = p;
    if (!plan) return 0;
    const float halfZ = cam->orthographicSize;
    const float halfX = halfZ * (cam->viewport.w * 1280) / (cam->viewport.h * 720);
    const Vec3 eye = minimap.Position(), at = plan->Position(), size = plan->LocalScale();
    auto overlap = [](float c0, float h0, float c1, float h1) {
        return std::max(0.0f, std::min(c0 + h0, c1 + h1) - std::max(c0 - h0, c1 - h1));
    };
    return overlap(eye.x, halfX, at.x, size.x / 2) * overlap(eye.z, halfZ, at.z, size.z / 2) / (4 * halfX * halfZ);
}

// Every closed door of every built level, wide ones included, hides what is behind it: door and
// frame leave no gap in the doorway and round it. And every level's minimap looks straight down
// (the builder once turned it level with the instance's pose, so it showed nothing) on a view
// the house fills a good part of, even with the player at its outer wall (seen from 14 m up
// to the view's edge, level 1's cottage filled 15 % of it and left the rest an empty square).
TEST(BuiltLevels, ClosedDoorsBlockSightAndTheMinimapLooksDownOnTheHouse) {
    if (!ResolveContentPath("scenes/levels/15.json")) GTEST_SKIP() << "the levels are not built yet";
    SetLogEcho(false);
    RuntimeOptions options;
    options.engine.prefsPath = "-";
    Runtime runtime(options);
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    int doors = 0;
    for (int level = 1; level <= 15; ++level) {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
        runtime.engine().RunFrame(kFrame);
        Object* minimap = FindObject("MinimapCamera");
        ASSERT_NE(minimap, nullptr) << "level " << level;
        EXPECT_LT(glm::distance(minimap->Forward(), -kUp), 1e-3f) << "level " << level;
        for (int i = 0; i < 5; ++i) runtime.engine().RunFrame(kFrame);  // the plan of the player's storey shown
        EXPECT_GT(MinimapHouseShare(*minimap), 0.3f) << "level " << level << ": the house fills only "
                                                     << MinimapHouseShare(*minimap) * 100 << " % of the minimap";
        std::vector<DoorsControlScript*> found;
        ForEachObject([&](Object& o) {
            if (auto* d = o.Get<DoorsControlScript>(); d && !d->isOpen && o.Parent()) found.push_back(d);
        });
        for (DoorsControlScript* d : found) {
            Object& sensor = *d->Owner()->Parent();
            const std::vector<Vec2> gaps = GapsIn(sensor, 0.95f, 2.3f);
            EXPECT_TRUE(gaps.empty()) << "level " << level << ", " << sensor.Name() << ": " << gaps.size()
                                      << " rays through, the first at " << gaps[0].x << ", " << gaps[0].y;
            ++doors;
        }
    }
    EXPECT_GT(doors, 30);
}

TEST_F(WorldObjects, DoorCallsRepeatWithoutChangingState) {
    auto* door = FindObject("LockedDoor")->Get<DoorsControlScript>();
    door->OpenDoor();
    door->OpenDoor();
    EXPECT_TRUE(door->isOpen);
    EXPECT_TRUE(door->animator->GetBool("OpenDoor"));
    Seconds(1.0f);
    EXPECT_NEAR(door->animator->Blend("OpenDoor"), 1.0f, 1e-3f);
    door->CloseDoor();
    door->CloseDoor();
    EXPECT_FALSE(door->isOpen);
    EXPECT_FALSE(door->animator->GetBool("OpenDoor"));
    EXPECT_FALSE(door->isUnlocked);  // neither looks at the lock
}

TEST_F(WorldObjects, SensorOpensForClownsOnlyAndTheFirstToLeaveCloses) {
    Object* doorway = FindObject("Doorway");
    auto* sensor = doorway->Get<ClownOpenDoors>();
    ASSERT_TRUE(sensor->door);
    DoorsControlScript& door = *sensor->door;

    MoveTo("Visitor", {0, 1, 0});
    EXPECT_FALSE(door.isOpen);
    MoveTo("Visitor", {-20, 1, 8});

    MoveTo("Clown1", {0, 1, 0.5f});
    EXPECT_TRUE(door.isOpen);
    MoveTo("Clown2", {0, 1, -0.5f});
    MoveTo("Clown1", {-20, 1, -8});
    EXPECT_FALSE(door.isOpen);  // the other clown is still inside
    MoveTo("Clown2", {-17, 1, -8});
    EXPECT_FALSE(door.isOpen);

    // A clown leaving closes the door the player had opened.
    door.OpenDoor();
    MoveTo("Clown1", {0, 1, 0});
    MoveTo("Clown1", {-20, 1, -8});
    EXPECT_FALSE(door.isOpen);
    EXPECT_TRUE(door.isUnlocked);
}

// ---------------------------------------------------------------------------------------------
// Padlocks
// ---------------------------------------------------------------------------------------------

TEST_F(WorldObjects, OpenedPadlockUnlocksItsDoorFallsAndGoes) {
    auto* padlock = FindObject("LockedDoor/Padlock")->Get<PadlockScript>();
    auto* door = FindObject("LockedDoor")->Get<DoorsControlScript>();
    ASSERT_EQ(padlock->door.get(), door);
    Object* o = padlock->Owner();
    const float y0 = o->Position().y;
    padlock->OpenLock();
    EXPECT_TRUE(door->isUnlocked);
    EXPECT_FALSE(door->isOpen);  // the player opens it afterwards
    EXPECT_EQ(o->Parent(), nullptr);
    EXPECT_EQ(o->Tag(), "Untagged");
    EXPECT_FALSE(padlock->body->isKinematic);
    Ref<Object> alive(o);
    Seconds(0.5f);
    EXPECT_LT(o->Position().y, y0 - 0.3f);
    Seconds(4.1f);
    EXPECT_TRUE(alive);
    Seconds(0.2f);
    EXPECT_FALSE(alive);
}

// ---------------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------------

TEST_F(WorldObjects, OnlyAThrownObjectBreaksAWindowAndOnlyOnce) {
    Object* window = FindObject("Window");
    auto* script = window->Get<WindowsScript>();
    Ref<Object> broken = script->brokenGlass;
    EXPECT_FALSE(broken->ActiveSelf());

    // Carried: gravity off, floated into the pane.
    Object* ball = FindObject("Ball");
    ball->Get<Rigidbody>()->useGravity = false;
    ball->Get<Rigidbody>()->isKinematic = true;
    MoveTo("Ball", {20, 1.5f, 0});
    EXPECT_FALSE(script->isBroken);
    MoveTo("Ball", {20, 5, -6});

    // Thrown: any speed breaks it.
    ball->Get<Rigidbody>()->isKinematic = false;
    ball->Get<Rigidbody>()->useGravity = true;
    ball->SetPosition({20, 1.5f, -0.6f});
    ball->Get<Rigidbody>()->SetVelocity({0, 0, 1.0f});
    Frames(30);
    EXPECT_TRUE(script->isBroken);
    EXPECT_FALSE(script->intactGlass->ActiveSelf());
    EXPECT_TRUE(broken->ActiveSelf());
    ASSERT_TRUE(script->breakSource);
    EXPECT_FLOAT_EQ(script->breakSource->Volume(), 0.5f);

    Object* bottle = FindObject("Bottle");
    bottle->SetPosition({20, 1.5f, -0.6f});
    bottle->Get<Rigidbody>()->SetVelocity({0, 0, 2.0f});
    Frames(30);
    int sources = 0;
    for (auto& c : window->Components()) sources += dynamic_cast<AudioSource*>(c.get()) != nullptr;
    EXPECT_EQ(sources, 1);
    Seconds(8.0f);
    EXPECT_FALSE(broken);
    EXPECT_NE(FindObject("Window"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Traps
// ---------------------------------------------------------------------------------------------

TEST_F(WorldObjects, ClosedTrapGoesFourSecondsAfterTheFirstClose) {
    Object* trap = FindObject("Trap");
    auto* script = trap->Get<TrapScript>();
    Ref<Object> alive(trap);
    script->CloseTrap();
    EXPECT_FALSE(script->openModel->ActiveSelf());
    EXPECT_TRUE(script->closedModel->ActiveSelf());
    EXPECT_EQ(trap->Tag(), "activeTrap");
    Seconds(2.0f);
    script->CloseTrap();
    Seconds(1.9f);
    EXPECT_TRUE(alive);
    Seconds(0.2f);
    EXPECT_FALSE(alive);
}

// ---------------------------------------------------------------------------------------------
// Pickup thinning
// ---------------------------------------------------------------------------------------------

TEST_F(WorldObjects, ThinningDrawsHalfTheListRoundedUp) {
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE(testing::Message() << n << " items");
        std::vector<ObjectRef> items;
        for (int i = 0; i < n; ++i) items.push_back(CreateObject("Item" + std::to_string(i)));
        if (n >= 4) items[3]->SetActive(false);  // already inactive stays so

        // The same draws, made by hand: ceil(n / 2) of them.
        SeedRandom(99 + uint64_t(n));
        std::set<int> drawn;
        for (int i = 0; i < (n + 1) / 2; ++i) drawn.insert(RandomInt(n));
        const int after = RandomInt(1000);

        SeedRandom(99 + uint64_t(n));
        FoodTrapsSpawn::ThinOut(items);
        EXPECT_EQ(RandomInt(1000), after);  // no more and no fewer draws
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(items[size_t(i)]->ActiveSelf(), !drawn.count(i) && i != 3) << "item " << i;
    }
}

TEST_F(WorldObjects, SpawnerThinsBothListsAtStart) {
    std::vector<ObjectRef> food{CreateObject("Donut")}, traps{CreateObject("TrapPickup")};
    Object* holder = CreateObject("Spawner2");
    holder->SetActive(false);
    auto* spawn = holder->Add<FoodTrapsSpawn>();
    spawn->foodItems = food;
    spawn->trapItems = traps;
    holder->SetActive(true);
    Frames(1);
    EXPECT_FALSE(food[0]->ActiveSelf());  // a list of one always loses it
    EXPECT_FALSE(traps[0]->ActiveSelf());
}

// ---------------------------------------------------------------------------------------------
// Hiding camera
// ---------------------------------------------------------------------------------------------

float LocalYaw(const Object& o) {
    const Vec3 f = o.LocalRotation() * kForward;
    return std::atan2(f.x, f.z) * 57.2957795f;
}

TEST_F(WorldObjects, HideCameraTurnsOnlyAfterTheFirstHideAndKeepsItsYaw) {
    auto* bed = FindObject("Bed")->Get<HideCameraScript>();
    Object* cam = bed->hideCamera.get();
    EXPECT_FALSE(cam->ActiveSelf());
    shared::controlType = 1;
    VirtualInput::SetAxis("Horizontal1", 1.0f);
    Frames(5);
    EXPECT_NEAR(LocalYaw(*cam), 0.0f, 1e-4f);  // sensitivity 0 until the first hide

    bed->ActivateHideCamera();
    EXPECT_TRUE(cam->ActiveSelf());
    EXPECT_FLOAT_EQ(bed->sensitivity, 4.0f);
    Frames(5);
    const float joystick = LocalYaw(*cam);
    EXPECT_NEAR(joystick, 5 * 4.0f, 1e-3f);

    bed->DisActivateHideCamera();
    EXPECT_FALSE(cam->ActiveSelf());
    VirtualInput::SetAxis("Horizontal1", 0.0f);
    shared::controlType = 0;
    JoystickKit::SetAxis("Horizontal1", 1.0f);
    bed->ActivateHideCamera();
    Frames(5);
    JoystickKit::SetAxis("Horizontal1", 0.0f);
    // Continues from the earlier yaw; the swipe scheme turns 20 times less.
    EXPECT_NEAR(LocalYaw(*cam) - joystick, 5 * 4.0f / 20.0f, 1e-3f);
}


// ---------------------------------------------------------------------------------------------
// Minimap
// ---------------------------------------------------------------------------------------------

using test::kSanitized;

// Minimap pictures are drawn through a real GL context in a 640x360 offscreen window.
class Minimap : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "GL frames are not drawn under the sanitizers";
        SetLogEcho(false);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        RuntimeOptions options;
        options.engine.prefsPath = "-";
        options.engine.headless = false;
        options.width = 640;
        options.height = 360;
        runtime = std::make_unique<Runtime>(options);
        if (!runtime->WindowOk()) GTEST_SKIP() << "no GL context: " << runtime->WindowError();
    }
    // The next frame as drawn, read back through a screenshot.
    std::optional<render::Image> DrawnFrame(std::string& err) {
        const std::string shot = std::filesystem::temp_directory_path() / ("gh_minimap_" + std::to_string(::getpid()) + ".png");
        if (!RequestScreenshot(shot)) {
            err = "the screenshot was not taken";
            return std::nullopt;
        }
        runtime->engine().RunFrame(kFrame);
        auto img = render::ReadImageFile(shot, err);
        std::filesystem::remove(shot);
        return img;
    }
    std::unique_ptr<Runtime> runtime;
};

// Drawn through a real GL context: the minimap camera, 110 m above a room whose fog ends at 22 m,
// shows the red marker under the room's ceiling.
TEST_F(Minimap, ShowsMarkersThroughCeilingsAndFog) {
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/minimap.json", {"1", 1}, &report))
        << report.Text();
    runtime->engine().RunFrame(kFrame);
    std::string err;
    auto img = DrawnFrame(err);
    ASSERT_TRUE(img) << err;
    int red = 0;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            const unsigned char* p = &img->pixels[(size_t(y) * size_t(img->width) + size_t(x)) * 4];
            red += p[0] > 150 && p[1] < 60 && p[2] < 60;
        }
    // A 1 m marker in a 28 m tall view about 108 px high: roughly 15 px.
    EXPECT_GT(red, 8) << "the marker is not on the minimap";
}

// The floor plan is drawn in its own colours: at the start of level 11, where the house is
// dark around the player, it read nearly black when it took the light of the floor it lies on.
TEST_F(Minimap, ThePlanReadsInADarkHouse) {
    if (!ResolveContentPath("scenes/levels/11.json")) GTEST_SKIP() << "the levels are not built yet";
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneNow("11", &report)) << report.Text();
    for (int i = 0; i < 3; ++i) runtime->engine().RunFrame(kFrame);
    const Camera* cam = FindObject("MinimapCamera")->Get<Camera>();
    auto img = DrawnFrame(err);
    ASSERT_TRUE(img) << err;
    // The plan's walls are the brightest parts of the minimap: bone-white lines on brown.
    int bright = 0, all = 0;
    for (int y = int(cam->viewport.y * float(img->height)); y < int((cam->viewport.y + cam->viewport.h) * float(img->height)); ++y)
        for (int x = int(cam->viewport.x * float(img->width)); x < int((cam->viewport.x + cam->viewport.w) * float(img->width)); ++x) {
            const unsigned char* p = &img->pixels[(size_t(y) * size_t(img->width) + size_t(x)) * 4];
            bright += p[0] > 90 && p[1] > 80 && std::abs(int(p[0]) - int(p[2])) < 60;
            ++all;
        }
    EXPECT_GT(bright, all / 50) << bright << " of " << all << " minimap pixels show the plan's walls";
}

// The player's arrow glows on the minimap, inside its corner, and points where the body faces:
// up the map facing north, across it facing east.
TEST_F(Minimap, ThePlayersArrowPointsWhereTheyLook) {
    std::string err;
    std::ifstream in(std::string(GH_TEST_FIXTURES_DIR) + "/minimap_arrow.json");
    Json scene = Json::parse(in);
    for (float yaw : {0.0f, 90.0f}) {
        for (Json& o : scene["objects"])
            if (o["name"] == "Player") o["rotation"] = {0, yaw, 0};
        const std::string file = std::filesystem::temp_directory_path() / ("gh_arrow_" + std::to_string(::getpid()) + ".json");
        std::ofstream(file) << scene.dump();
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneFile(file, {"1", 1}, &report)) << report.Text();
        std::filesystem::remove(file);
        for (int i = 0; i < 3; ++i) runtime->engine().RunFrame(kFrame);
        auto img = DrawnFrame(err);
        ASSERT_TRUE(img) << err;
        int x0 = img->width, x1 = -1, y0 = img->height, y1 = -1;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) {
                const unsigned char* p = &img->pixels[(size_t(y) * size_t(img->width) + size_t(x)) * 4];
                if (p[2] > 150 && p[1] > 120 && p[0] < 150 && p[2] > p[0] + 60)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_GE(x1, 0) << "no arrow on the minimap facing " << yaw;
        EXPECT_GT(x0, img->width * 0.7) << "the arrow shows outside the minimap's corner";
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        if (yaw == 0.0f) EXPECT_GT(h, w + 3) << "facing north the arrow runs up the map (" << w << "x" << h << " px)";
        else EXPECT_GT(w, h + 3) << "facing east the arrow runs across the map (" << w << "x" << h << " px)";
    }
}

}  // namespace
}  // namespace gh
