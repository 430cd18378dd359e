// physics_world.h - the Bullet side of the physics module (private to engine/physics).
//
// One PhysicsSlot per static/moving collider (own collision object) and one per Rigidbody (a
// btRigidBody whose shape is built from the body's solid colliders). Bullet objects point back
// at their slot through the user pointer.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics.h"

namespace gh {

inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())); }

struct BodyPart {
    Collider* collider = nullptr;
    uint32_t version = 0;
    btTransform local = btTransform::getIdentity();  // in the body's frame (compound bodies)
};

struct PhysicsSlot {
    enum class Kind : uint8_t { Collider, Body };
    Kind kind = Kind::Collider;
    Collider* collider = nullptr;  // Kind::Collider
    Rigidbody* body = nullptr;     // Kind::Body
    Object* owner = nullptr;
    uint32_t version = 0;  // owner's pose version last seen
    Vec3 scale{1};         // world scale baked into the shapes
    bool fresh = true;     // not yet past its first pose poll (scene loads place objects then)
    bool moving = false;   // moved by code, a mover, or a body: meets static triggers
    bool trigger = false;
    bool compound = false;
    bool inWorld = false;
    bool dirty = true;     // shape must be rebuilt
    size_t index = 0;      // position in PhysicsWorld::slots
    Vec3 offset{0};        // single-collider bodies: shape centre in the body object's frame (scaled)

    std::unique_ptr<btCollisionObject> object;  // btRigidBody for bodies
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<BodyPart> parts;  // bodies: compound child i is parts[i]

    // Body values last applied, so plain field writes take effect at the next step.
    float appliedMass = -1, appliedDrag = -1, appliedAngularDrag = -1, appliedDt = -1;
    bool appliedGravity = true, appliedKinematic = false;

    btRigidBody* Rigid() const { return kind == Kind::Body ? static_cast<btRigidBody*>(object.get()) : nullptr; }
    bool Dynamic() const;
    // The collider behind a hit on this slot's object (child index for compounds).
    Collider* PartCollider(int childIndex) const;
};

// Broadphase pairs: triggers meet anything that moves; solids only meet dynamic bodies.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Narrowphase: triggers are tested by us, exactly, after the step; static-on-static never.
struct PhysicsDispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
};

struct TriggerContact {
    uint64_t key = 0;  // the pair's collider ids
    Ref<Collider> a, b;
    uint64_t stamp = 0;  // last step that confirmed the overlap
    bool announced = false;
};

struct PhysicsWorld {
    PhysicsWorld();
    ~PhysicsWorld();

    btDefaultCollisionConfiguration config;
    PhysicsDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;

    std::vector<PhysicsSlot*> slots;  // every slot, polled for pose changes
    std::vector<PhysicsSlot*> bodySlots;
    std::vector<PhysicsSlot*> freshSlots;
    std::vector<Collider*> pendingColliders;  // registered, waiting for Flush to place them
    std::vector<Rigidbody*> dirtyBodies;
    bool structureDirty = false;
    uint32_t insertsSinceBalance = 0;  // broadphase entries added since its trees were rebuilt
    uint32_t nextColliderId = 1;
    uint64_t step = 0;

    // Sorted by key; a vector keeps its storage, so contacts come and go without allocating.
    std::vector<TriggerContact> contacts;
    TriggerContact* FindContact(uint64_t key);
    struct Event {
        uint64_t key;
        bool enter;
        Ref<Collider> a, b;
    };
    std::vector<Event> events;        // reused every step

    // Reused query objects (no allocation per query).
    btSphereShape querySphere{0.5f};
    btCollisionObject queryObject;

    // --- registration ---------------------------------------------------------------------
    void AddCollider(Collider* c);
    // dropContacts false keeps trigger contacts (a rebuild of the same collider).
    void RemoveCollider(Collider* c, bool dropContacts, bool notify);
    void AddBody(Rigidbody* b);
    void RemoveBody(Rigidbody* b);
    // Places pending colliders and rebuilds dirty bodies; cheap when nothing changed.
    void Flush();

    // --- stepping -----------------------------------------------------------------------------
    void SyncPoses();
    void ApplyBodyFields(PhysicsSlot& s, float dt);
    void Step(float dt);
    void WriteBack();
    void UpdateTriggers();
    void Dispatch();

    // --- helpers ------------------------------------------------------------------------------
    PhysicsSlot* NewSlot(PhysicsSlot::Kind kind, Object* owner);
    void FreeSlot(PhysicsSlot* s);
    void BuildColliderSlot(PhysicsSlot& s);
    void BuildBodySlot(PhysicsSlot& s);
    void InsertObject(PhysicsSlot& s);
    void RemoveObject(PhysicsSlot& s);
    btTransform ColliderTransform(const Collider& c, Vec3 scale) const;
    btTransform ObjectTransform(const Object& o) const;
    // Leaving contacts of one collider: queued leave callbacks run at once (both objects).
    void DropContactsOf(Collider* c, bool notify);
    void Notify(Collider* a, Collider* b, bool enter);
};

// Shape of one collider at a world scale (null for movers of zero size).
// convexOnly: for bodies, where a mesh becomes its convex hull.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vec3 scale, PhysicsSlot* meshOwner, bool convexOnly);
Vec3 WorldScale(const Object& o);
// Distance from a point to the collider's solid (0 inside); meshes report a large distance.
float DistanceToCollider(const btCollisionObject& object, int childIndex, const btVector3& p);

}  // namespace gh
