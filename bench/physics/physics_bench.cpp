// Physics benchmarks, each beside the bare Bullet call doing the same work:
// ray and sphere casts against a level of 500 colliders, one fixed step with 50 bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/physics/physics.h"

namespace {

using namespace gh;

// The same layout for both sides: a floor, 500 crates on a grid, rays through the middle.
struct Layout {
    std::vector<Vec3> crates;
    std::vector<Vec3> rayFrom, rayDir;
    Layout() {
        // Crates stand 25 to a row in 20 rows, 3 m apart: crate 37 is at x = 36, z = 3. The height
        // of 0.5 rests a 1 m crate on the floor's top at y = 0.
        for (int i = 0; i < 500; ++i) crates.push_back(Vec3(float(i % 25) * 3.0f, 0.5f, float(i / 25) * 3.0f));
        // The rays start 2 m before the first column and are spread over z 0 to 56.7, about the
        // depth of the grid. Small changes in height and heading keep them from all being alike.
        // The directions are normalised because both sides treat them as unit vectors over a
        // length of 100.
        for (int i = 0; i < 64; ++i) {
            rayFrom.push_back(Vec3(-2, 0.5f + 0.01f * float(i % 7), float(i) * 0.9f));
            rayDir.push_back(glm::normalize(Vec3(1, 0, 0.05f * float(i % 5) - 0.1f)));
        }
    }
};

const Layout& TheLayout() {
    static Layout layout;
    return layout;
}

// --- ours -------------------------------------------------------------------------------------
struct OurLevel {
    // Declared before the engine, which is given a pointer to it, so that it outlives the engine.
    PhysicsSubsystem physics;
    std::unique_ptr<Engine> engine;
    explicit OurLevel(int bodies) {
        SetLogEcho(false);
        EngineOptions o;
        o.prefsPath = "-";
        engine = std::make_unique<Engine>(o);
        engine->AddSubsystem(&physics);
        Object* floor = CreateObject("Floor");
        floor->SetPosition({36, -0.5f, 30});
        floor->Add<BoxCollider>()->size = {100, 1, 100};
        // Zero bodies means the level of crates for the casts; otherwise there are only the floor
        // and the moving bodies.
        if (bodies == 0) {
            for (Vec3 p : TheLayout().crates) {
                Object* crate = CreateObject("Crate");
                crate->SetPosition(p);
                crate->Add<BoxCollider>();
            }
        }
        for (int i = 0; i < bodies; ++i) {
            Object* b = CreateObject("Body");
            // Ten bodies to a layer, each layer 1.1 m above the last: body 23 is at x = 4.5, y =
            // 2.7. The bare level uses the same formula, and the two must stay alike.
            b->SetPosition(Vec3(float(i % 10) * 1.5f, 0.5f + float(i / 10) * 1.1f, 0));
            b->Add<BoxCollider>();
            b->Add<Rigidbody>();
        }
        // The first step is taken here, outside the timing, as in the bare level, so both loops
        // start one step in.
        physics.FixedStep(0.02f);
    }
    ~OurLevel() { engine.reset(); }
};

// --- bare Bullet ------------------------------------------------------------------------------
struct BareLevel {
    // The order of these members matters: the dispatcher takes the config and the world takes all
    // four, and they are destroyed in reverse.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Bullet boxes take half extents, so this is the 100 x 1 x 100 floor of our level.
    btBoxShape floorShape{btVector3(50, 0.5f, 50)};
    btBoxShape crateShape{btVector3(0.5f, 0.5f, 0.5f)};
    // The world keeps only raw pointers; the objects are owned here and have to be taken out of it
    // before they go.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btBoxShape>> bodyShapes;

    explicit BareLevel(int bodies) {
        world.setGravity(btVector3(0, -9.81f, 0));
        AddStatic(&floorShape, btVector3(36, -0.5f, 30));
        if (bodies == 0)
            for (Vec3 p : TheLayout().crates) AddStatic(&crateShape, btVector3(p.x, p.y, p.z));
        for (int i = 0; i < bodies; ++i) {
            bodyShapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            btVector3 inertia;
            // A body turns only if it has inertia. For a 1 m cube of mass 1 this gives about 0.167
            // on each axis.
            bodyShapes.back()->calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, bodyShapes.back().get(), inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(float(i % 10) * 1.5f, 0.5f + float(i / 10) * 1.1f, 0));
            auto body = std::make_unique<btRigidBody>(info);
            world.addRigidBody(body.get());
            objects.push_back(std::move(body));
        }
        // With zero substeps allowed, Bullet takes exactly one step of the given length instead of
        // saving up time for fixed ones.
        world.stepSimulation(0.02f, 0, 0.02f);
    }
    void AddStatic(btCollisionShape* shape, btVector3 at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->getWorldTransform().setOrigin(at);
        // Static objects are masked from each other, so 500 crates on a floor make no contact
        // pairs among themselves. Rays and sweeps use the default group, which the mask still lets
        // through.
        world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        objects.push_back(std::move(o));
    }
    ~BareLevel() {
        // For a rigid body the dynamics world passes this call on to removeRigidBody, so one loop
        // serves both kinds.
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
};

// --- ray casts --------------------------------------------------------------------------------
void BM_Raycast_Ours(benchmark::State& state) {
    OurLevel level(0);
    const Layout& l = TheLayout();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        RayHit hit;
        // Each hit adds one. The sum is handed to DoNotOptimize after the loop, so the casts
        // cannot be dropped as unused.
        hits += Raycast(l.rayFrom[i], l.rayDir[i], 100, hit);
        i = (i + 1) % l.rayFrom.size();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Raycast_Ours);

void BM_Raycast_Bullet(benchmark::State& state) {
    BareLevel level(0);
    const Layout& l = TheLayout();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        btVector3 from(l.rayFrom[i].x, l.rayFrom[i].y, l.rayFrom[i].z);
        // Bullet wants an end point, not a direction and a length: a ray from x = -2 straight
        // along x ends at 98.
        btVector3 to = from + btVector3(l.rayDir[i].x, l.rayDir[i].y, l.rayDir[i].z) * 100;
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        level.world.rayTest(from, to, cb);
        hits += cb.hasHit();
        i = (i + 1) % l.rayFrom.size();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Raycast_Bullet);

// --- sphere casts -----------------------------------------------------------------------------
void BM_SphereCast_Ours(benchmark::State& state) {
    OurLevel level(0);
    const Layout& l = TheLayout();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        RayHit hit;
        hits += SphereCast(l.rayFrom[i], 0.3f, l.rayDir[i], 100, hit);
        i = (i + 1) % l.rayFrom.size();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SphereCast_Ours);

void BM_SphereCast_Bullet(benchmark::State& state) {
    BareLevel level(0);
    btSphereShape sphere(0.3f);
    const Layout& l = TheLayout();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        btVector3 from(l.rayFrom[i].x, l.rayFrom[i].y, l.rayFrom[i].z);
        btVector3 to = from + btVector3(l.rayDir[i].x, l.rayDir[i].y, l.rayDir[i].z) * 100;
        // A sphere looks the same however it is turned, so both ends of the sweep keep the
        // identity rotation.
        btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
        btCollisionWorld::ClosestConvexResultCallback cb(from, to);
        level.world.convexSweepTest(&sphere, a, b, cb, 0);
        hits += cb.hasHit();
        i = (i + 1) % l.rayFrom.size();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SphereCast_Bullet);

// --- one fixed step with 50 bodies ----------------------------------------------------------
// The bodies settle into a resting stack over the run; both sides see the same history.
void BM_FixedStep50_Ours(benchmark::State& state) {
    OurLevel level(50);
    for (auto _ : state) level.physics.FixedStep(0.02f);
}
// The count is fixed because a step's cost changes as the bodies settle. A hundred steps of 0.02 s
// are two simulated seconds on both sides; a count chosen by the library could differ between them
// and average different stretches.
BENCHMARK(BM_FixedStep50_Ours)->Iterations(100);

void BM_FixedStep50_Bullet(benchmark::State& state) {
    BareLevel level(50);
    for (auto _ : state) level.world.stepSimulation(0.02f, 0, 0.02f);
}
BENCHMARK(BM_FixedStep50_Bullet)->Iterations(100);

}  // namespace
