// physics.h - colliders, rigid bodies, the capsule mover, ray/sphere casts and trigger volumes.
//
// Offers: Collider and its shapes (BoxCollider, SphereCollider, CapsuleCollider, MeshCollider),
//         Rigidbody, CapsuleMover (collide-and-slide character capsule), trigger enter/leave
//         callbacks on both objects, Raycast / SphereCast / OverlapSphere with layer masks,
//         GatherStaticTriangles for the navigation bake, and PhysicsSubsystem which owns the world.
// Depends on: engine/core (objects, components, registry, engine). Bullet stays in the sources.
//
// Poses: code that moves objects is seen by the world at the next frame start or fixed step;
// simulated bodies write their pose back to their objects after each fixed step.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace gh {

class Rigidbody;
class PhysicsSubsystem;
struct PhysicsSlot;   // backend state of one collider or body
struct PhysicsWorld;  // the Bullet side, in physics_world.h
template <class T>
class TypeBuilder;

// ---------------------------------------------------------------------------------------------
// Colliders. Each uses its object's layer and follows its object's world pose (scale applies).
class Collider : public Component {
public:
    enum class Shape : uint8_t { Box, Sphere, Capsule, Mesh, Mover };

    Vec3 center{0};               // local offset of the shape
    bool isTrigger = false;       // reports enter/leave instead of blocking
    bool navigationStatic = true; // solid level geometry the navigation mesh is baked from

    ~Collider() override;
    Shape GetShape() const { return shape_; }
    // The body this collider moves with (own object or an ancestor), or null when static.
    Rigidbody* AttachedBody() const;
    // Rebuilds the backend after fields (size, isTrigger, ...) change at run time.
    void Refresh();

    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

protected:
    explicit Collider(Shape shape) : shape_(shape) {}
    PhysicsSubsystem* world_ = nullptr;
    PhysicsSlot* slot_ = nullptr;

private:
    friend class PhysicsSubsystem;
    friend struct PhysicsWorld;
    uint32_t id_ = 0;      // stable key of trigger contacts
    bool moved_ = false;  // code has moved it once: it keeps meeting static triggers
    Shape shape_;
};

class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(Shape::Box) {}
    Vec3 size{1};
    static void Describe(TypeBuilder<BoxCollider>& t);
};

class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(Shape::Sphere) {}
    float radius = 0.5f;
    static void Describe(TypeBuilder<SphereCollider>& t);
};

// Upright (local Y) capsule; height is the full height including both caps.
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() : Collider(Shape::Capsule) {}
    float radius = 0.5f;
    float height = 2.0f;
    static void Describe(TypeBuilder<CapsuleCollider>& t);
};

// A static triangle mesh in the object's local space: vertices and three indices per triangle.
// With no vertices it stands in for the object's unit box primitive.
class MeshCollider : public Collider {
public:
    MeshCollider() : Collider(Shape::Mesh) {}
    std::vector<Vec3> vertices;
    std::vector<int> indices;
    static void Describe(TypeBuilder<MeshCollider>& t);
};

// ---------------------------------------------------------------------------------------------
// Rigidbody: simulated (or kinematic) body built from the non-trigger colliders on its object
// and its descendants. Fields may be written directly; they are applied at the next fixed step.
class Rigidbody : public Component {
public:
    float mass = 1.0f;  // 0 means a tiny positive mass (still simulated)
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;

    ~Rigidbody() override;
    Vec3 Velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 AngularVelocity() const;
    void SetAngularVelocity(Vec3 w);
    float Speed() const;
    void AddImpulse(Vec3 impulse);
    void AddImpulseAtPoint(Vec3 impulse, Vec3 worldPoint);
    // Applied over the next fixed step.
    void AddForce(Vec3 force);

    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;
    static void Describe(TypeBuilder<Rigidbody>& t);

private:
    friend class PhysicsSubsystem;
    friend struct PhysicsWorld;
    PhysicsSlot* Ensure() const;
    PhysicsSubsystem* world_ = nullptr;
    PhysicsSlot* slot_ = nullptr;
    Vec3 pendingVelocity_{0};
    Vec3 pendingAngular_{0};
};

// ---------------------------------------------------------------------------------------------
// CapsuleMover: the character capsule. Moves only when told, slides along what it meets, climbs
// steps up to stepOffset, stops at slopes steeper than slopeLimit. It is also a (solid) collider,
// so sight rays hit it and trigger volumes report it. It pushes nothing by itself.
enum CollisionFlags : uint8_t { kCollidedNone = 0, kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

class CapsuleMover : public Collider {
public:
    CapsuleMover() : Collider(Shape::Mover) { navigationStatic = false; }
    float radius = 0.5f;
    float height = 2.0f;
    float stepOffset = 0.3f;
    float slopeLimit = 45.0f;  // degrees
    float skinWidth = 0.02f;

    // Moves by a world displacement; touched colliders reach OnColliderTouched of this object.
    uint8_t Move(Vec3 displacement);
    bool IsGrounded() const { return grounded_; }
    uint8_t Flags() const { return flags_; }
    // Displacement actually made by the last move over the game time since the move before.
    Vec3 Velocity() const { return velocity_; }

    static void Describe(TypeBuilder<CapsuleMover>& t);

private:
    std::vector<TouchHit> touches_;  // reused by every move
    bool grounded_ = false;
    uint8_t flags_ = kCollidedNone;
    Vec3 velocity_{0};
    double lastMoveTime_ = -1.0;
};

// ---------------------------------------------------------------------------------------------
// Queries. Inactive objects are never hit; Ray and sphere casts skip colliders they start inside.
enum class TriggerMode : uint8_t { Global, Ignore, Collide };

struct RayHit {
    Collider* collider = nullptr;
    Object* object = nullptr;
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
};

// Whether TriggerMode::Global queries hit trigger volumes (true by default).
void SetQueriesHitTriggers(bool hit);
bool QueriesHitTriggers();

bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RayHit& hit, uint32_t layerMask = kAllLayers,
             TriggerMode mode = TriggerMode::Global);
bool SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, RayHit& hit,
                uint32_t layerMask = kAllLayers, TriggerMode mode = TriggerMode::Global);
// Colliders touching the sphere, appended to out (cleared first); returns their count.
int OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask = kAllLayers,
                  TriggerMode mode = TriggerMode::Global);
std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                                     TriggerMode mode = TriggerMode::Global);

// World-space triangles of every active, solid, navigationStatic collider without a body.
void GatherStaticTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices);

Vec3 PhysicsGravity();

// ---------------------------------------------------------------------------------------------
// The world. FixedStep: moved objects into bodies, one Bullet step of dt, bodies back to their
// objects, then trigger enter/leave callbacks.
class PhysicsSubsystem : public Subsystem {
public:
    PhysicsSubsystem();
    ~PhysicsSubsystem() override;
    const char* Name() const override { return "physics"; }
    void BeginFrame() override;
    void FixedStep(float dt) override;
    void Shutdown() override;
    // No leave callbacks while a scene is torn down.
    void SceneUnloading() override;
    void SceneLoaded() override;
    bool Unloading() const { return unloading_; }

    // The subsystem queries go to (the one constructed last and still alive).
    static PhysicsSubsystem* Active();
    // Picks up poses that code changed since the last step (the frame start does this too).
    void SyncPoses();

    struct Stats {
        int staticColliders = 0;
        int movingColliders = 0;
        int bodies = 0;
        int triggerContacts = 0;
    };
    Stats GetStats() const;
    PhysicsWorld& Backend() { return *world_; }

private:
    std::unique_ptr<PhysicsWorld> world_;
    bool unloading_ = false;
};

void RegisterPhysicsTypes();

}  // namespace gh
