// Every stair ramp of every built level, walked onto as a player would, without a jump: up from
// its foot, and at points along each open side. Where the side's edge is no higher than the
// player's step they get on; where it is higher a rail, a skirt or a wall stops them on the floor
// (never hanging on the edge or caught under the ramp) and they walk away freely.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "tests/player/player_fixture.h"

namespace gh::test {
namespace {

// One ramp as built: a board turned about its short axis.
struct Ramp {
    Object* object;
    bool alongZ;  // the climb runs along the board's local z (else its local x)
    // A point of the board's top face: t along the climb (-0.5 .. 0.5, low end first), s across.
    Vec3 Top(float t, float s) const {
        Vec3 local = alongZ ? Vec3(s, 0.5f, t) : Vec3(t, 0.5f, s);
        Vec3 low = object->TransformPoint(alongZ ? Vec3(0, 0.5f, -0.5f) : Vec3(-0.5f, 0.5f, 0));
        Vec3 high = object->TransformPoint(alongZ ? Vec3(0, 0.5f, 0.5f) : Vec3(0.5f, 0.5f, 0));
        if (low.y > high.y) local = alongZ ? Vec3(s, 0.5f, -t) : Vec3(-t, 0.5f, s);
        return object->TransformPoint(local);
    }
    Vec3 Climb() const {
        Vec3 d = Top(0.5f, 0) - Top(-0.5f, 0);
        return glm::normalize(Vec3(d.x, 0, d.z));
    }
};

float FloorBelow(Vec3 p) {
    RayHit hit;
    if (!Raycast(p, Vec3(0, -1, 0), 6.0f, hit, kAllLayers, TriggerMode::Ignore)) return -100.0f;
    return hit.point.y;
}

bool FreeWay(Vec3 from, Vec3 dir, float length) {
    RayHit hit;
    for (float h : {0.3f, 1.0f, 1.7f})
        if (Raycast(from + Vec3(0, h, 0), dir, length, hit, kAllLayers, TriggerMode::Ignore)) return false;
    return true;
}

class BuiltStairs : public PlayerHouse, public ::testing::WithParamInterface<int> {
protected:
    // Stands the player on the floor at p (feet) facing along dir, and walks for seconds.
    void WalkFrom(Vec3 feet, Vec3 dir, float seconds, const std::function<void()>& eachFrame = {}) {
        Self()->SetPosition(feet + Vec3(0, kStandHeight, 0));
        player->m_MouseLook.m_CharacterTargetRot = AngleAxisDegrees(std::atan2(dir.x, dir.z) * 57.29578f, kUp);
        player->m_MouseLook.m_CameraTargetRot = AngleAxisDegrees(0, kRight);
        player->moveDir = Vec3(0);
        Frames(6);
        VirtualInput::SetAxis("Vertical", 1.0f);
        for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) {
            Frames(1);
            if (eachFrame) eachFrame();
        }
        VirtualInput::SetAxis("Vertical", 0.0f);
        Frames(6);
    }
    Vec3 Feet() { return Self()->Position() - Vec3(0, kStandHeight, 0); }
};

TEST_P(BuiltStairs, AreWalkedOntoFromTheFootAndTheLowSidesWithoutAJump) {
    const int level = GetParam();
    const std::string path = "scenes/levels/" + std::to_string(level) + ".json";
    if (!ResolveContentPath(path)) GTEST_SKIP() << path << " is not built yet";
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
    Frames(30);
    player = FindObject("Player")->Get<FirstPersonController>();
    ASSERT_NE(player, nullptr);
    player->ghostMode = true;  // the clowns are not the subject
    const float radius = player->mover->radius, step = player->mover->stepOffset;

    std::vector<Ramp> ramps;
    ForEachObject([&](Object& o) {
        if (o.Name() != "Stairs" || !o.Get<BoxCollider>()) return;
        const Vec3 s = o.LocalScale();
        ramps.push_back({&o, s.z > s.x});
    });
    if (ramps.empty()) GTEST_SKIP() << "level " << level << " has no stairs";

    int sidesWalked = 0;
    for (const Ramp& r : ramps) {
        const Vec3 climb = r.Climb();
        // The board's low end reaches under the floor: its foot is where its top meets the floor.
        const Vec3 low = r.Top(-0.5f, 0), high = r.Top(0.5f, 0);
        const float floor = FloorBelow(low - climb * 0.6f + Vec3(0, 1.0f, 0));
        const float rise = high.y - floor;
        const Vec3 foot = r.Top(-0.5f + (floor - low.y) / (high.y - low.y), 0);
        const float run = glm::length(Vec3(high.x - foot.x, 0, high.z - foot.z));  // the foot to the top, level
        SCOPED_TRACE(testing::Message() << "level " << level << ", the stairs at " << foot.x << ", " << foot.z);

        // Up from the foot, in the middle.
        {
            Vec3 start = foot - climb * (radius + 0.3f);
            start.y = floor;
            WalkFrom(start, climb, 2.5f);
            EXPECT_GT(Feet().y - floor, 1.0f) << "from the foot: held at " << Feet().x << ", " << Feet().y << ", " << Feet().z;
        }

        // Along each open side, at edges of these heights above the floor.
        for (float s : {-0.5f, 0.5f}) {
            const Vec3 acrossPoint = r.Top(0, s) - r.Top(0, 0);
            const Vec3 out = glm::normalize(Vec3(acrossPoint.x, 0, acrossPoint.z));
            // A side against a wall has no outside to walk from: seen from over the low part of the
            // ramp, below any rail.
            {
                const float edgeLow = r.Top(-0.5f, s).y - floor, edgeHigh = r.Top(0.5f, s).y - floor;
                const Vec3 lowEdge = r.Top(-0.5f + (0.15f - edgeLow) / (edgeHigh - edgeLow), s);
                RayHit wall;
                if (Raycast(lowEdge - out * 0.2f + Vec3(0, 0.6f, 0), out, 0.5f, wall, kAllLayers, TriggerMode::Ignore)) continue;
            }
            for (float h : {0.1f, 0.2f, 0.5f, 0.9f, 1.6f, 2.4f}) {
                if (h > rise - 0.2f) continue;
                // The edge's height grows evenly along the climb.
                const float edgeLow = r.Top(-0.5f, s).y - floor, edgeHigh = r.Top(0.5f, s).y - floor;
                const float t = -0.5f + (h - edgeLow) / (edgeHigh - edgeLow);
                if (t < -0.45f || t > 0.45f) continue;
                const Vec3 edge = r.Top(t, s);
                Vec3 start = edge + out * (radius + 0.7f);
                start.y = floor;
                // Only where a player can stand beside the side: floor there, and room to walk up.
                if (std::fabs(FloorBelow(start + Vec3(0, 1.0f, 0)) - floor) > 0.05f) continue;
                if (!FreeWay(start, -out, 0.6f)) continue;
                if (!FreeWay(edge + out * 0.05f - Vec3(0, edge.y - floor, 0), out, radius + 0.8f)) continue;
                SCOPED_TRACE(testing::Message() << "the side " << s << ", edge " << h << " m high");
                // Got on: over the ramp and up off the floor at some moment (a narrow ramp's low
                // corner is walked over and off its far side within the walk).
                bool gotOn = false;
                WalkFrom(start, -out, 1.5f, [&] {
                    const Vec3 q = Feet();
                    gotOn |= glm::dot(Vec3(edge.x - q.x, 0, edge.z - q.z), out) > 0.1f && q.y - floor > 0.05f;
                });
                if (player->isHidden) continue;  // a bed's volume beside the stairs: not a walk
                ++sidesWalked;
                const Vec3 at = Feet();
                const float inside = glm::dot(Vec3(edge.x - at.x, 0, edge.z - at.z), out);  // > 0: over the ramp
                const float along = glm::dot(Vec3(at.x - foot.x, 0, at.z - foot.z), climb) / run;
                const bool overRamp = inside > 0.0f && along > 0.0f && along < 1.0f;
                const float topThere = floor + along * rise;
                EXPECT_TRUE(player->mover->IsGrounded()) << "hangs at " << at.x << ", " << at.y << ", " << at.z;
                if (h <= step - 0.05f) EXPECT_TRUE(gotOn) << "never on the ramp: held at " << at.x << ", " << at.y << ", " << at.z;
                if (overRamp) {
                    EXPECT_NEAR(at.y, topThere, 0.15f) << "under the ramp or on its edge at " << at.x << ", " << at.y << ", " << at.z;
                } else {
                    EXPECT_NEAR(at.y, floor, 0.05f) << "hangs on the edge at " << at.x << ", " << at.y << ", " << at.z;
                    // Stopped cleanly: walks away again.
                    const Vec3 before = at;
                    VirtualInput::SetAxis("Vertical", -1.0f);
                    Seconds(0.5f);
                    VirtualInput::SetAxis("Vertical", 0.0f);
                    EXPECT_GT(glm::length(Vec3(Feet().x - before.x, 0, Feet().z - before.z)), 0.4f) << "stuck on the side";
                }
            }
        }
    }
    RecordProperty("sides_walked", sidesWalked);
}

INSTANTIATE_TEST_SUITE_P(Levels, BuiltStairs, ::testing::Range(1, 16));

}  // namespace
}  // namespace gh::test
