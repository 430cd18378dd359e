// The scene path: the mesh is baked from the physics world's static colliders, and door panels
// that move (a body, or not navigation-static) leave their doorways open.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "tests/nav/house.h"

using namespace gh;

namespace {

enum class Panel { kNotNavigationStatic, kOnKinematicBody, kStatic };

// Ground floor of the three-room house, as box colliders, with a panel in the first doorway.
bool RoomCReachableFromRoomA(Panel panel) {
    SetLogEcho(false);
    NavSubsystem nav;
    PhysicsSubsystem physics;
    EngineOptions options;
    options.prefsPath = "-";
    Engine engine(options);
    engine.AddSubsystem(&physics);
    engine.AddSubsystem(&nav);
    for (const auto& [lo, hi] : test::ThreeRoomHouse(1).boxes) {
        Object* o = CreateObject("Wall");
        o->SetPosition((lo + hi) * 0.5f);
        o->Add<BoxCollider>()->size = hi - lo;
    }
    Object* door = CreateObject("Door");
    door->SetPosition({5, 1.1f, 3});
    auto* box = door->Add<BoxCollider>();
    box->size = {0.1f, 2.2f, 1.2f};
    if (panel == Panel::kNotNavigationStatic) box->navigationStatic = false;
    if (panel == Panel::kOnKinematicBody) door->Add<Rigidbody>()->isKinematic = true;

    nav.SceneLoaded();
    EXPECT_NE(nav.Mesh(), nullptr);
    std::vector<Vec3> corners;
    return FindPath({2, 0, 3}, {12, 0, 3}, corners);
}

TEST(NavFromPhysics, DoorPanelsThatMoveAreLeftOutOfTheBake) {
    EXPECT_TRUE(RoomCReachableFromRoomA(Panel::kNotNavigationStatic));
    EXPECT_TRUE(RoomCReachableFromRoomA(Panel::kOnKinematicBody));
    EXPECT_FALSE(RoomCReachableFromRoomA(Panel::kStatic));  // a wall in the doorway closes it
}

}  // namespace
