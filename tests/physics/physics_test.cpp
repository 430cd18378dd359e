// Physics: queries, trigger sequences, the capsule mover, ballistics, static geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"

namespace gh {
namespace {

// Fifty steps make one second, so the step counts below turn into times: 25 steps are 0.5 s.
constexpr float kDt = 0.02f;

// Counts trigger callbacks on its object, by the other collider's object name.
class TriggerLog : public Component {
public:
    std::vector<std::string> events;
    void OnTriggerEntered(Collider& other) override { events.push_back("enter:" + other.Owner()->Name()); }
    void OnTriggerLeft(Collider& other) override { events.push_back("leave:" + other.Owner()->Name()); }
};

// Notes the name of each object that the mover on the same object runs into, so a test can tell
// what it touched as well as on which side.
class TouchLog : public Component {
public:
    std::vector<std::string> touched;
    void OnColliderTouched(const TouchHit& hit) override { touched.push_back(hit.object->Name()); }
};

// Base of the physics tests: an engine with the physics subsystem added to it, and helpers to
// place colliders and step the world. Steps drives physics directly, so work that belongs to a
// whole frame, such as clearing up destroyed objects, needs a separate engine_.RunFrame.
class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() : engine_(Options()) {
        RegisterPhysicsTypes();
        engine_.AddSubsystem(&physics_);
        // This setting is global and not part of the fixture, and one test changes it, so it is
        // put back both before and after each test.
        SetQueriesHitTriggers(true);
    }
    ~PhysicsTest() override { SetQueriesHitTriggers(true); }

    static EngineOptions Options() {
        EngineOptions o;
        o.prefsPath = "-";
        return o;
    }

    // An object placed and filled in while inactive, then switched on (as a scene load does).
    template <class C>
    C* Spawn(const std::string& name, Vec3 position, const std::function<void(C&)>& setup = {},
             Object* parent = nullptr) {
        Object* o = CreateObject(name, parent);
        // Switched off before the component is added, so that position, sizes and layer are all in
        // place when it first becomes active.
        o->SetActive(false);
        o->SetLocalPosition(position);
        C* c = o->Add<C>();
        // An empty std::function throws when called, and callers without a setup pass one.
        if (setup) setup(*c);
        o->SetActive(true);
        return c;
    }
    // Size is the full edge length, not the half: a box of size 2 at z = 5 reaches from z = 4 to z
    // = 6.
    BoxCollider* Box(const std::string& name, Vec3 position, Vec3 size, bool trigger = false, int layer = 0) {
        return Spawn<BoxCollider>(name, position, [&](BoxCollider& b) {
            b.size = size;
            b.isTrigger = trigger;
            b.Owner()->SetLayer(layer);
        });
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) physics_.FixedStep(kDt);
    }

    PhysicsSubsystem physics_;  // outlives the engine's objects
    Engine engine_;
};

// ---------------------------------------------------------------------------------------------
// Queries: layer masks and trigger modes, the same table for rays and sphere casts.

TEST_F(PhysicsTest, QueriesHonourLayerMasksAndTriggerModes) {
    // The trigger stands in front of the wall on the same line, so a query that passes over it
    // must report the wall behind it and not a miss.
    Box("Trigger", {0, 0, 5}, Vec3(2), true, 8);
    Box("Wall", {0, 0, 10}, Vec3(2), false, 9);
    Steps(1);

    struct Case {
        const char* what;
        uint32_t mask;
        TriggerMode mode;
        bool globalHits;
        const char* expect;  // name of the object hit, or ""
    };
    // A mask holds one bit per layer, bit 8 for the trigger and bit 9 for the wall.
    const uint32_t a = 1u << 8, b = 1u << 9;
    const Case cases[] = {
        {"all layers, global default hits triggers", kAllLayers, TriggerMode::Global, true, "Trigger"},
        {"ignore triggers", kAllLayers, TriggerMode::Ignore, true, "Wall"},
        {"global setting off", kAllLayers, TriggerMode::Global, false, "Wall"},
        {"collide overrides global off", kAllLayers, TriggerMode::Collide, false, "Trigger"},
        {"only the wall's layer", b, TriggerMode::Collide, true, "Wall"},
        {"only the trigger's layer, triggers ignored", a, TriggerMode::Ignore, true, ""},
        {"no layer", 0, TriggerMode::Collide, true, ""},
    };
    for (const Case& c : cases) {
        // Set anew for each row, as the value stays from the row before.
        SetQueriesHitTriggers(c.globalHits);
        // Radius 0 stands for the plain ray here; both kinds of query must pick the same object.
        for (float radius : {0.0f, 0.25f}) {
            SCOPED_TRACE(std::string(c.what) + (radius > 0 ? " (sphere)" : " (ray)"));
            RayHit hit;
            bool got = radius > 0 ? SphereCast({0, 0, 0}, radius, {0, 0, 1}, 50, hit, c.mask, c.mode)
                                  : Raycast({0, 0, 0}, {0, 0, 1}, 50, hit, c.mask, c.mode);
            ASSERT_EQ(got, std::string(c.expect) != "");
            if (!got) continue;
            EXPECT_EQ(hit.object->Name(), c.expect);
            const float face = hit.object->Name() == std::string("Trigger") ? 4.0f : 9.0f;
            // The distance is how far the centre travels, while the hit point lies on the surface.
            // For the trigger's face at z = 4, a sphere of radius 0.25 travels 3.75 and still
            // reports a point at z = 4.
            EXPECT_NEAR(hit.distance, face - radius, 0.02f);
            EXPECT_NEAR(hit.normal.z, -1.0f, 0.02f);
            EXPECT_NEAR(hit.point.z, face, 0.03f);
        }
    }
}

TEST_F(PhysicsTest, QueriesSkipWhatTheyStartInAndInactiveObjects) {
    BoxCollider* near = Box("Near", {0, 0, 3}, Vec3(1));
    Box("Far", {0, 0, 8}, Vec3(1));
    Spawn<CapsuleMover>("Viewer", {0, 0, 0});
    Steps(1);
    RayHit hit;
    // The ray and the sphere start inside the viewer's capsule: it does not block them.
    ASSERT_TRUE(Raycast({0, 0.2f, 0}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object->Name(), "Near");
    ASSERT_TRUE(SphereCast({0, 0, 0}, 0.3f, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object->Name(), "Near");
    // The near box has its face at 3 - 0.5 = 2.5, and the sphere's front gets there after 2.2 m.
    EXPECT_NEAR(hit.distance, 2.5f - 0.3f, 0.02f);

    // No step follows: an object that is switched off has to vanish from queries at once.
    near->Owner()->SetActive(false);
    ASSERT_TRUE(Raycast({0, 0.2f, 0}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object->Name(), "Far");
    // The far box begins at z = 7.5, out of reach of a 5 m ray.
    EXPECT_FALSE(Raycast({0, 0.2f, 0}, {0, 0, 1}, 5, hit));

    std::vector<Collider*> found;
    // The sphere reaches z = 7.9 and so overlaps the far box, which starts at 7.5.
    EXPECT_EQ(OverlapSphere({0, 0, 7.4f}, 0.5f, found), 1);
    EXPECT_EQ(found[0]->Owner()->Name(), "Far");
    // The box is on layer 0, so a mask with only bit 3 leaves it out.
    EXPECT_EQ(OverlapSphere({0, 0, 7.4f}, 0.5f, found, 1u << 3), 0);
}

// ---------------------------------------------------------------------------------------------
// Trigger enter/leave: once per change of contact, on both objects.

class TriggerTest : public PhysicsTest {
protected:
    // The zone spans -1 to 1 on each axis and the ball waits well outside at x = 5, so both logs
    // are empty when a test starts. Each object has its own log because both sides are to be told.
    TriggerTest() {
        zone = Box("Zone", {0, 0, 0}, Vec3(2), true);
        zoneLog = zone->Owner()->Add<TriggerLog>();
        ball = Spawn<SphereCollider>("Ball", {5, 0, 0}, [](SphereCollider& s) { s.radius = 0.25f; });
        ballLog = ball->Owner()->Add<TriggerLog>();
        Steps(1);
    }
    // Moves the ball in one jump with no path between; the step after it is what compares the
    // contacts with those before.
    void MoveBall(Vec3 p) {
        ball->Owner()->SetPosition(p);
        Steps(1);
    }
    using Events = std::vector<std::string>;
    BoxCollider* zone = nullptr;
    SphereCollider* ball = nullptr;
    TriggerLog* zoneLog = nullptr;
    TriggerLog* ballLog = nullptr;
};

TEST_F(TriggerTest, TeleportInOutAndBackReportsEachChangeOnceOnBothObjects) {
    MoveBall({0, 0, 0});
    // Further steps with the ball at rest inside must add no events.
    Steps(5);
    EXPECT_EQ(zoneLog->events, Events{"enter:Ball"});
    EXPECT_EQ(ballLog->events, Events{"enter:Zone"});
    MoveBall({0.5f, 0.3f, 0});  // moving about inside changes nothing
    MoveBall({5, 0, 0});
    MoveBall({0, 0, 0});
    EXPECT_EQ(zoneLog->events, (Events{"enter:Ball", "leave:Ball", "enter:Ball"}));
    EXPECT_EQ(ballLog->events, (Events{"enter:Zone", "leave:Zone", "enter:Zone"}));
    // Touching the face from outside is not inside; a hair deeper is.
    MoveBall({1.26f, 0, 0});
    // The surfaces touch at 1 + 0.25 = 1.25. The ball came from inside, so 1.26 gives a leave and
    // 1.2 a new enter, which brings the three events to five.
    MoveBall({1.2f, 0, 0});
    EXPECT_EQ(zoneLog->events.size(), 5u);
}

TEST_F(TriggerTest, DeactivatingOrDestroyingInsideLeavesOnce) {
    MoveBall({0, 0, 0});
    // The leave is reported from within this call, as the checks that follow come before any step.
    ball->Owner()->SetActive(false);
    // The ball's own components are inactive, so only the zone hears it leave.
    EXPECT_EQ(zoneLog->events, (Events{"enter:Ball", "leave:Ball"}));
    EXPECT_EQ(ballLog->events, Events{"enter:Zone"});
    // The leave was already reported, so these steps must not repeat it.
    Steps(3);
    ball->Owner()->SetActive(true);
    Steps(1);
    EXPECT_EQ(zoneLog->events, (Events{"enter:Ball", "leave:Ball", "enter:Ball"}));
    // Two enters in a row are right here: the ball was inactive for the leave between them.
    EXPECT_EQ(ballLog->events, (Events{"enter:Zone", "enter:Zone"}));

    // Destroying the zone must also end the contact. The frame completes the removal, and the
    // ball, still active, hears the leave once.
    Destroy(zone->Owner());
    engine_.RunFrame(1.0f / 60);
    Steps(2);
    EXPECT_EQ(ballLog->events, (Events{"enter:Zone", "enter:Zone", "leave:Zone"}));
    // No contact may stay on record for a collider that is gone.
    EXPECT_EQ(physics_.GetStats().triggerContacts, 0);
}

TEST_F(TriggerTest, BodiesAndMoversEnterTriggers) {
    Spawn<SphereCollider>("Drop", {0, 3, 0}, [](SphereCollider& s) {
        s.radius = 0.2f;
        s.Owner()->Add<Rigidbody>();
    });
    auto* player = Spawn<CapsuleMover>("Player", {-4, 0, 0}, [](CapsuleMover& m) {
        m.radius = 0.4f;
        m.height = 1.8f;
    });
    // 60 steps are 1.2 s, in which free fall covers about 7 m. The drop needs 4.2 m to get from y
    // = 3 to clear of the zone's lower face, so it has left before the player starts and the order
    // of events is fixed.
    Steps(60);  // the drop falls through the zone and on
    // 40 moves of 0.2 m take the player from x = -4 to x = 4, through the zone and out. It stops
    // short of the ball at x = 5, which would otherwise block it.
    for (int i = 0; i < 40; ++i) {
        player->Move({0.2f, 0, 0});
        Steps(1);
    }
    EXPECT_EQ(zoneLog->events, (Events{"enter:Drop", "leave:Drop", "enter:Player", "leave:Player"}));
}

// A trigger meets a shape where their surfaces meet, whatever the two shapes and their turns:
// a hair outside is out, a hair inside is in (corners and edges included, margins solid).
TEST_F(PhysicsTest, TriggersMeetShapesAtTheirSurfaces) {
    // Each row gives a way to build a shape and the centre distance at which it just touches the
    // zone. The test then places it 2 cm to either side of that distance.
    struct Case {
        const char* what;
        std::function<Collider*(Vec3)> make;  // the moving shape at a position
        Vec3 direction;                        // approach, from the trigger's centre
        float touching;                        // centre distance at which the surfaces touch
    };
    const float r = 0.25f;
    // Normalised so that distances along it are true lengths; the corner of the zone then lies at
    // the square root of 3.
    const Vec3 diagonal = glm::normalize(Vec3(1, 1, 1));
    const auto sphere = [&](Vec3 p) { return Spawn<SphereCollider>("Shape", p, [&](SphereCollider& c) { c.radius = r; }); };
    const auto capsule = [&](Vec3 p) {  // upright: its side meets the face, radius 0.3
        return Spawn<CapsuleMover>("Shape", p, [](CapsuleMover& m) {
            m.radius = 0.3f;
            m.height = 1.0f;
        });
    };
    const auto turnedBox = [&](Vec3 p) {  // a 0.5 m cube turned 45 degrees: its edge points at the face
        return Spawn<BoxCollider>("Shape", p, [](BoxCollider& b) {
            b.size = Vec3(0.5f);
            b.Owner()->SetRotation(EulerDegrees(0, 45, 0));
        });
    };
    // Zone half size plus the reach of the shape towards it. The turned cube reaches half its
    // diagonal, 0.25 * 1.414 = 0.354, so it touches at 1.354, where an unturned one would touch at
    // 1.25.
    const Case cases[] = {
        {"sphere on a face", sphere, {1, 0, 0}, 1.0f + r},
        {"sphere on a corner", sphere, diagonal, std::sqrt(3.0f) + r},
        {"capsule on a face", capsule, {0, 0, 1}, 1.0f + 0.3f},
        {"turned box edge on a face", turnedBox, {1, 0, 0}, 1.0f + 0.25f * std::sqrt(2.0f)},
    };
    auto* zone = Box("Zone", {0, 0, 0}, Vec3(2), true);
    auto* log = zone->Owner()->Add<TriggerLog>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one zone and log, so the last row's events have to go first.
        log->events.clear();
        Collider* shape = c.make(c.direction * (c.touching + 0.02f));
        Steps(2);
        EXPECT_TRUE(log->events.empty()) << "a hair outside";
        shape->Owner()->SetPosition(c.direction * (c.touching - 0.02f));
        Steps(1);
        EXPECT_EQ(log->events, std::vector<std::string>{"enter:Shape"}) << "a hair inside";
        shape->Owner()->SetPosition(c.direction * (c.touching + 0.02f));
        Steps(1);
        EXPECT_EQ(log->events, (std::vector<std::string>{"enter:Shape", "leave:Shape"}));
        // The shape is removed before the next row, or old and new shapes would stand around the
        // same zone.
        Destroy(shape->Owner());
        engine_.RunFrame(1.0f / 60);
    }
    // A compound body: each of its colliders meets the trigger on its own.
    Object* body = CreateObject("Body");
    // Starts 3 m up, clear of the zone, and is kinematic so that gravity does not carry it down
    // before it is placed.
    body->SetPosition({0, 3, 0});
    body->Add<Rigidbody>()->isKinematic = true;
    for (float x : {-0.6f, 0.6f}) {
        Object* part = CreateObject("Part", body);
        part->SetLocalPosition({x, 0, 0});
        part->Add<BoxCollider>()->size = Vec3(0.4f);
    }
    Steps(1);
    log->events.clear();
    // The parts now sit at x = 0.95 and x = 2.15. With a half size of 0.2 the inner one straddles
    // the face at 1, while the outer one begins at 1.95.
    body->SetPosition({1.55f, 0, 0});  // the inner part inside, the outer one beyond the face
    Steps(1);
    EXPECT_EQ(log->events, std::vector<std::string>{"enter:Part"});
    // With the parts at -0.6 and 0.6 both are inside. One was inside already, so the log gains a
    // single enter.
    body->SetPosition({0, 0, 0});
    Steps(1);
    EXPECT_EQ(log->events, (std::vector<std::string>{"enter:Part", "enter:Part"}));
}

// ---------------------------------------------------------------------------------------------
// The capsule mover on a floor, into a wall, under a ceiling, up steps and slopes.

class MoverTest : public PhysicsTest {
protected:
    // The floor's top is at y = 0. A mover 2 m high has its centre 1 m above its feet, so at 1.25
    // it starts 0.25 m in the air and needs Settle to come down.
    MoverTest() {
        Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
        mover = Spawn<CapsuleMover>("Player", {0, 1.25f, 0}, [](CapsuleMover& m) {
            m.radius = 0.4f;
            m.height = 2.0f;
            m.stepOffset = 0.3f;
            m.slopeLimit = 45;
        });
        touches = mover->Owner()->Add<TouchLog>();
        Steps(1);
        Settle();
    }
    void Settle() {
        // Five moves ask for 0.5 m down, more than the gap at the start; the floor stops the rest.
        // The mover then has its centre at 1 plus the skin width.
        for (int i = 0; i < 5; ++i) mover->Move({0, -0.1f, 0});
    }
    // Walks along x (with a small push down, as a player does), returns the last flags.
    uint8_t Walk(float dx, int steps) {
        // Each Move reports its own contacts, so only those of the last one are returned, and 0 if
        // no step is made. The push down keeps the floor contact alive on level ground.
        uint8_t f = 0;
        for (int i = 0; i < steps; ++i) f = mover->Move({dx, -0.05f, 0});
        return f;
    }
    Vec3 Pos() const { return mover->Owner()->Position(); }
    CapsuleMover* mover = nullptr;
    TouchLog* touches = nullptr;
};

TEST_F(MoverTest, StandsOnTheFloorReportingBelow) {
    EXPECT_TRUE(mover->IsGrounded());
    // Compared whole and not by bit, so a false side contact with the floor would fail.
    EXPECT_EQ(mover->Flags(), kCollidedBelow);
    EXPECT_NEAR(Pos().y, 1.0f + mover->skinWidth, 0.01f);
    EXPECT_FALSE(touches->touched.empty());
    EXPECT_EQ(touches->touched.back(), "Floor");
}

TEST_F(MoverTest, SlidesAlongAWallAndReportsSides) {
    Box("Wall", {2, 1, 0}, {1, 2, 10});
    Steps(1);
    uint8_t f = 0;
    for (int i = 0; i < 30; ++i) f = mover->Move({0.1f, -0.05f, 0.1f});
    // Thirty diagonal moves ask for 3 m along both x and z. The wall's face at x = 1.5 stops the
    // centre near 1.1, one radius before it, while the z part goes on.
    EXPECT_EQ(f, kCollidedSides | kCollidedBelow);
    EXPECT_NEAR(Pos().x, 1.5f - 0.4f, 0.03f);  // stopped at the wall (skin kept)
    EXPECT_GT(Pos().z, 2.5f);                  // but slid along it
}

TEST_F(MoverTest, JumpUnderACeilingReportsAbove) {
    Box("Ceiling", {0, 2.6f, 0}, {4, 0.2f, 4});
    Steps(1);
    // The ceiling's underside is at 2.5 and the mover's top starts near 2.0, so only about 0.5 of
    // the 0.8 m can be made.
    uint8_t f = mover->Move({0, 0.8f, 0});
    EXPECT_EQ(f & kCollidedAbove, kCollidedAbove);
    // The upward move ends the contact with the floor, so being grounded must not linger from
    // Settle.
    EXPECT_FALSE(mover->IsGrounded());
    EXPECT_NEAR(Pos().y + 1.0f, 2.5f - mover->skinWidth, 0.02f);
}

TEST_F(MoverTest, ClimbsStepsUpToStepOffset) {
    struct Case {
        float height;
        bool climbs;
    };
    // One height on either side of the mover's stepOffset of 0.3.
    for (Case c : {Case{0.25f, true}, Case{0.45f, false}}) {
        SCOPED_TRACE(c.height);
        // The mover is shared by both rows and ended the first on top of a step, so it is put back
        // to its standing height and settled again.
        mover->Owner()->SetPosition({0, 1.0f + mover->skinWidth, 0});
        Steps(1);
        Settle();
        BoxCollider* step = Box("Step", {3, c.height * 0.5f, 0}, {2, c.height, 4});
        Steps(1);
        // 3 m are asked for and the step spans x = 2 to 4. A climber ends on top of it; a blocked
        // one stays one radius before its front, at 1.6.
        Walk(0.1f, 30);
        if (c.climbs) {
            EXPECT_GT(Pos().x, 2.5f);
            EXPECT_NEAR(Pos().y, 1.0f + c.height + mover->skinWidth, 0.03f);
        } else {
            EXPECT_NEAR(Pos().x, 2.0f - 0.4f, 0.03f);
            EXPECT_NEAR(Pos().y, 1.0f + mover->skinWidth, 0.03f);
        }
        // Removed at once, as the next step is built in the same place.
        Destroy(step->Owner());
        engine_.RunFrame(1.0f / 60);
    }
}

TEST_F(MoverTest, WalksUpGentleSlopesAndStopsAtSteepOnes) {
    struct Case {
        float degrees;
        bool climbs;
    };
    // One angle on either side of the mover's slopeLimit of 45 degrees.
    for (Case c : {Case{25, true}, Case{60, false}}) {
        SCOPED_TRACE(c.degrees);
        mover->Owner()->SetPosition({0, 1.0f + mover->skinWidth, 0});
        Steps(1);
        Settle();
        // A long plank tilted about z, its lower end at the floor near x = 2.
        const float len = 8, rad = glm::radians(c.degrees);
        Object* ramp = CreateObject("Ramp");
        ramp->SetActive(false);
        // A box is placed by its centre, so the centre goes half a length up the slope from the
        // foot. At 25 degrees that is x = 2 + 3.63 and y = 1.69 - 0.1; the 0.1 sinks the foot so
        // that no ledge stands in the way.
        ramp->SetPosition({2 + std::cos(rad) * len * 0.5f, std::sin(rad) * len * 0.5f - 0.1f, 0});
        ramp->SetRotation(AngleAxisDegrees(c.degrees, {0, 0, 1}));
        ramp->Add<BoxCollider>()->size = {len, 0.2f, 4};
        ramp->SetActive(true);
        Steps(1);
        // 6 m are asked for and the foot is near x = 2, so there is ample way left to gain the
        // height checked below.
        Walk(0.1f, 60);
        if (c.climbs) {
            EXPECT_GT(Pos().y, 1.5f);
            EXPECT_TRUE(mover->IsGrounded());
        } else {
            // Some rise at the foot is allowed: the limit is 0.35 above the standing height of
            // about 1.0.
            EXPECT_LT(Pos().y, 1.35f);
            EXPECT_LT(Pos().x, 2.5f);
        }
        Destroy(ramp);
        engine_.RunFrame(1.0f / 60);
    }
}

// ---------------------------------------------------------------------------------------------
// Bodies.

TEST_F(PhysicsTest, ImpulseThrowLandsWhereBallisticsSays) {
    Box("Floor", {0, -0.5f, 0}, {100, 1, 100});
    SphereCollider* ball = Spawn<SphereCollider>("Ball", {0, 1, 0}, [](SphereCollider& s) {
        s.radius = 0.1f;
        s.Owner()->Add<Rigidbody>()->angularDrag = 0;
    });
    Rigidbody* body = ball->Owner()->Get<Rigidbody>();
    Steps(1);
    // Gravity has already acted in the step before. Position and then velocity are put back so
    // that the throw starts from known values.
    ball->Owner()->SetPosition({0, 1, 0});
    Steps(1);
    body->SetVelocity({0, 0, 0});
    // Mass is set before the impulse because it divides it: (8, 10) / 2 gives (4, 5) m/s, whose
    // length is the square root of 41.
    body->mass = 2;
    body->AddImpulse({8, 10, 0});  // 4 m/s across, 5 m/s up
    EXPECT_NEAR(body->Speed(), std::sqrt(41.0f), 1e-4f);

    // Centre reaches the floor height of its radius: 0.9 = 5t - g t^2 / 2 below the start.
    const float g = 9.81f, t = (5 + std::sqrt(25 + 2 * g * 0.9f)) / g;
    int steps = 0;
    // Stops 2 cm above the resting height of one radius, so contact softness does not matter; the
    // cap ends the loop if the ball never lands.
    while (ball->Owner()->Position().y > 0.1f + 0.02f && steps < 500) {
        Steps(1);
        ++steps;
        if (steps == 25) {  // half a second in: on the parabola
            EXPECT_NEAR(ball->Owner()->Position().x, 4 * 0.5f, 0.02f);
            // The exact value is 2.27. If a step changes the speed before the position, the ball
            // runs lower by g * dt * t / 2, about 0.05 here, which the tolerance has to cover.
            EXPECT_NEAR(ball->Owner()->Position().y, 1 + 5 * 0.5f - g * 0.125f, 0.06f);
        }
    }
    // Step-wise integration lands a little early: within two steps of the parabola.
    EXPECT_NEAR(steps * kDt, t, 2 * kDt);
    // Two steps of error in time at 4 m/s are 0.16 m along x.
    EXPECT_NEAR(ball->Owner()->Position().x, 4 * t, 4 * 2 * kDt);
    Steps(100);
    EXPECT_NEAR(ball->Owner()->Position().y, 0.1f, 0.02f);  // rests on the floor
}

TEST_F(PhysicsTest, DragAndGravityFieldsApplyWhenWritten) {
    SphereCollider* held = Spawn<SphereCollider>("Held", {0, 5, 0}, [](SphereCollider& s) {
        s.Owner()->Add<Rigidbody>();
    });
    Rigidbody* body = held->Owner()->Get<Rigidbody>();
    // Carried: no gravity, heavy drag, mass 0 still simulates.
    body->useGravity = false;
    body->drag = 10;
    body->mass = 0;
    Steps(1);
    body->SetVelocity({10, 0, 0});
    Steps(10);
    EXPECT_NEAR(held->Owner()->Position().y, 5.0f, 1e-4f);
    // Drag divides the speed by 1 + drag * dt = 1.2 in each step, so ten steps leave about 1.62
    // m/s. Exponential decay would give 1.35 and miss the tolerance, so a change of formula shows
    // here.
    EXPECT_NEAR(body->Velocity().x, 10.0f * std::pow(1.0f / 1.2f, 10.0f), 0.05f);
    // Thrown: gravity back, mass 1.
    body->useGravity = true;
    body->drag = 0;
    body->mass = 1;
    body->SetVelocity({0, 0, 0});
    Steps(10);
    // Ten steps are 0.2 s, hence -1.96 m/s. It shows that fields written after the start, gravity,
    // drag and mass, take effect in later steps.
    EXPECT_NEAR(body->Velocity().y, -9.81f * 0.2f, 0.01f);
}

TEST_F(PhysicsTest, CollidersFollowTheirObjectsWhenMovedOrReparented) {
    Object* shelfA = CreateObject("ShelfA");
    shelfA->SetPosition({0, 0, 5});
    Object* shelfB = CreateObject("ShelfB");
    shelfB->SetPosition({10, 0, 5});
    // Positions are local to the shelf, so the item is at (0, 0, 5) in the world and the lamp 3 m
    // above it. One has no body and the other a kinematic one, to cover both kinds of collider.
    BoxCollider* item = Spawn<BoxCollider>("Item", {0, 0, 0}, {}, shelfA);
    SphereCollider* lamp = Spawn<SphereCollider>("Lamp", {0, 3, 0}, [](SphereCollider& s) {
        s.Owner()->Add<Rigidbody>()->isKinematic = true;
    }, shelfA);
    Steps(1);
    RayHit hit;
    ASSERT_TRUE(Raycast({0, 0, 0}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object, item->Owner());

    // With false the local position is kept, so both jump 10 m in x along with their new parent.
    item->Owner()->SetParent(shelfB, false);
    lamp->Owner()->SetParent(shelfB, false);
    engine_.RunFrame(1.0f / 60);  // frame start picks up code moves
    EXPECT_FALSE(Raycast({0, 0, 0}, {0, 0, 1}, 20, hit));
    ASSERT_TRUE(Raycast({10, 0, 0}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object, item->Owner());
    ASSERT_TRUE(Raycast({10, 3, 0}, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object, lamp->Owner());

    shelfB->SetLocalScale(Vec3(2));  // scale applies to the shapes
    // Brings the colliders up to date without a step or a frame, so the next query sees the new
    // scale.
    physics_.SyncPoses();
    ASSERT_TRUE(Raycast({10, 0, 0}, {0, 0, 1}, 20, hit));
    // The item's half size grows from 0.5 to 1, which brings its face from 4.5 to 4. The lamp's
    // local height of 3 is doubled too.
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(lamp->Owner()->Position().y, 6.0f, 1e-4f);  // kinematic: not simulated away
}

// ---------------------------------------------------------------------------------------------
// Static geometry for the navigation bake, and bad mesh input.

TEST_F(PhysicsTest, GatherStaticTrianglesTakesSolidStaticGeometryOnly) {
    Object* floor = Box("Floor", {0, -0.5f, 0}, {10, 1, 10})->Owner();
    // A quarter turn leaves the square floor's outline as it was, so the checks stay simple while
    // the vertices still have to go through the rotation.
    floor->SetRotation(AngleAxisDegrees(90, {0, 1, 0}));
    // Each of the next three boxes is left out for one reason alone: being a trigger, having a
    // Rigidbody, or having navigationStatic off.
    Box("Zone", {0, 1, 0}, Vec3(1), true);
    Spawn<BoxCollider>("Crate", {0, 1, 0}, [](BoxCollider& b) { b.Owner()->Add<Rigidbody>(); });
    Spawn<BoxCollider>("Rug", {0, 0, 0}, [](BoxCollider& b) { b.navigationStatic = false; });
    Spawn<MeshCollider>("Ramp", {5, 0, 0}, [](MeshCollider& m) {
        m.vertices = {{0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {1, 0, 0}};
        m.indices = {0, 1, 2, 0, 2, 3};
    });
    std::vector<Vec3> v;
    std::vector<int> idx;
    GatherStaticTriangles(v, idx);
    // Two triangles for each of the floor's six sides, plus the two of the ramp.
    ASSERT_EQ(idx.size(), (12u + 2u) * 3u);
    int up = 0;
    // The first 36 indices are the floor's, as it was made first; the ramp follows.
    for (size_t t = 0; t < 36; t += 3) {
        Vec3 a = v[size_t(idx[t])], b = v[size_t(idx[t + 1])], c = v[size_t(idx[t + 2])];
        Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        // The vector from the box's centre to the triangle's middle. A normal that agrees with it
        // points outward, so the winding is right.
        Vec3 mid = (a + b + c) / 3.0f - Vec3(0, -0.5f, 0);
        EXPECT_GT(glm::dot(n, mid), 0) << "triangle " << t / 3 << " faces into the box";
        if (n.y > 0.99f) {
            ++up;
            EXPECT_NEAR(a.y, 0, 1e-5f);
        }
    }
    EXPECT_EQ(up, 2);
    // The second index of the ramp's first triangle. Its vertex has local x = 0, so 5 shows that
    // the object's position was added.
    EXPECT_NEAR(v[size_t(idx[36 + 1])].x, 5.0f, 1e-5f);
}

TEST_F(PhysicsTest, BrokenMeshIndicesAreReportedWithTheObjectPath) {
    std::vector<std::string> warnings;
    SetLogEcho(false);
    // The listener refers to the local list, and the text is copied because a string_view does not
    // own it.
    SetLogListener([&](std::string_view text, bool warning) {
        if (warning) warnings.emplace_back(text);
    });
    Object* room = CreateObject("Room");
    Spawn<MeshCollider>("Floor", {0, 0, 0}, [](MeshCollider& m) {
        m.vertices = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
        // Seven indices make two triangles and a leftover, and the 9 lies outside the four
        // vertices. These are the two faults that give the two warnings.
        m.indices = {0, 1, 2, 0, 2, 9, 1};
    }, room);
    Steps(1);
    // Taken off before the checks: a failed ASSERT returns at once and would leave a listener that
    // refers to a dead list.
    SetLogListener(nullptr);
    SetLogEcho(true);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("Room/Floor"), std::string::npos);
    // The warning names where the broken triangle starts, entry 3, although the bad value itself
    // is at entry 5.
    EXPECT_NE(warnings[1].find("indices[3]"), std::string::npos);
    RayHit hit;
    EXPECT_TRUE(Raycast({-1, 1, 1}, {0, -1, 0}, 5, hit));  // the good triangle still stands
    // The good triangle covers the half of the square where z is greater than x. This ray comes
    // down in the other half, where the broken triangle was dropped.
    EXPECT_FALSE(Raycast({1, 1, -1}, {0, -1, 0}, 5, hit));
}

}  // namespace
}  // namespace gh
