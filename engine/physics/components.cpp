// components.cpp - colliders, rigid bodies, the subsystem and the type registrations.
#include <cmath>

#include "engine/core/registry.h"
#include "engine/physics/physics_world.h"

namespace gh {

namespace {
// The constructor points this at the newest subsystem and the destructor clears it if it still
// points there, so Active() does not return a destroyed one.
PhysicsSubsystem* g_active = nullptr;

// Components register with the current engine's subsystem, not with g_active. Without an engine or
// a physics subsystem this is null, and the component stays unregistered.
PhysicsSubsystem* CurrentPhysics() {
    Engine* e = Engine::Current();
    return e ? e->Find<PhysicsSubsystem>() : nullptr;
}

template <class T>
void DescribeCollider(TypeBuilder<T>& t) {
    // Because center is declared in Collider, &T::center is a pointer to a member of Collider, not
    // of T. The field type is therefore spelled out instead of deduced.
    t.template Field<Vec3>("center", &T::center)
        .template Field<bool>("isTrigger", &T::isTrigger)
        .template Field<bool>("navigationStatic", &T::navigationStatic);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
Collider::~Collider() {
    // The derived collider is already destroyed here, so contacts are dropped without leave
    // callbacks. After OnDeactivate world_ is null and nothing is left to do.
    if (world_) world_->Backend().RemoveCollider(this, true, false);
}

Rigidbody* Collider::AttachedBody() const {
    // The nearest active body wins, starting at the collider's own object. An inactive body is
    // passed over, so a body further up can take the collider.
    for (const Object* o = Owner(); o; o = o->Parent())
        if (Rigidbody* b = o->Get<Rigidbody>(); b && b->IsActive()) return b;
    return nullptr;
}

// Contacts are kept across the rebuild: they are keyed by the collider's id, which does not
// change, so a trigger still overlapped at the next step reports neither leave nor enter. The new
// shape is built at the next Flush.
void Collider::Refresh() {
    if (!world_) return;
    PhysicsWorld& w = world_->Backend();
    w.RemoveCollider(this, false, false);
    w.AddCollider(this);
}

void Collider::OnActivate() {
    // A second activation would queue the collider twice, so a registered one returns at once.
    if (world_) return;
    world_ = CurrentPhysics();
    if (world_) world_->Backend().AddCollider(this);
}

void Collider::OnDeactivate() {
    if (!world_) return;
    // Leave callbacks go out unless a scene is being unloaded. world_ is cleared afterwards, which
    // makes a following OnDestroy or destructor a no-op.
    world_->Backend().RemoveCollider(this, true, !world_->Unloading());
    world_ = nullptr;
}

void Collider::OnDestroy() { OnDeactivate(); }

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
    DescribeCollider(t);
    t.Field("size", &BoxCollider::size);
}
void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
    DescribeCollider(t);
    t.Field("radius", &SphereCollider::radius);
}
void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
    DescribeCollider(t);
    t.Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);
}
void MeshCollider::Describe(TypeBuilder<MeshCollider>& t) {
    DescribeCollider(t);
    t.Field("vertices", &MeshCollider::vertices).Field("indices", &MeshCollider::indices);
}
void CapsuleMover::Describe(TypeBuilder<CapsuleMover>& t) {
    // Unlike the other colliders this does not go through DescribeCollider: isTrigger and
    // navigationStatic are not described for a mover.
    t.template Field<Vec3>("center", &CapsuleMover::center)
        .Field("radius", &CapsuleMover::radius)
        .Field("height", &CapsuleMover::height)
        .Field("stepOffset", &CapsuleMover::stepOffset)
        .Field("slopeLimit", &CapsuleMover::slopeLimit)
        .Field("skinWidth", &CapsuleMover::skinWidth);
}

// ---------------------------------------------------------------------------------------------
Rigidbody::~Rigidbody() {
    // Reached with world_ set only if the body was not deactivated first; the world must not keep
    // a pointer to it.
    if (world_) world_->Backend().RemoveBody(this);
}

void Rigidbody::OnActivate() {
    if (world_) return;
    world_ = CurrentPhysics();
    if (world_) world_->Backend().AddBody(this);
}

void Rigidbody::OnDeactivate() {
    if (!world_) return;
    // RemoveBody saves the current velocities in the pending fields, so a body that is activated
    // again continues with them.
    world_->Backend().RemoveBody(this);
    world_ = nullptr;
}

void Rigidbody::OnDestroy() { OnDeactivate(); }

// Gives the slot only when a Bullet body stands behind it. Flush runs first because the body may
// still be waiting to be built; slot_ is read again afterwards, since the build may have changed
// its state.
PhysicsSlot* Rigidbody::Ensure() const {
    if (!world_ || !slot_) return nullptr;
    world_->Backend().Flush();
    return slot_ && slot_->object ? slot_ : nullptr;
}

Vec3 Rigidbody::Velocity() const {
    PhysicsSlot* s = Ensure();
    // Without a live body the pending value answers, which is also what BuildBodySlot starts a
    // first body with.
    return s ? FromBt(s->Rigid()->getLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
    if (PhysicsSlot* s = Ensure()) {
        s->Rigid()->setLinearVelocity(ToBt(v));
        // A sleeping body is not integrated, so without the wake-up the new velocity would have no
        // effect.
        s->Rigid()->activate(true);
    } else {
        pendingVelocity_ = v;
    }
}

Vec3 Rigidbody::AngularVelocity() const {
    PhysicsSlot* s = Ensure();
    return s ? FromBt(s->Rigid()->getAngularVelocity()) : pendingAngular_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    if (PhysicsSlot* s = Ensure()) {
        s->Rigid()->setAngularVelocity(ToBt(w));
        s->Rigid()->activate(true);
    } else {
        pendingAngular_ = w;
    }
}

float Rigidbody::Speed() const { return glm::length(Velocity()); }

void Rigidbody::AddImpulse(Vec3 impulse) {
    PhysicsSlot* s = Ensure();
    if (!s) {
        if (!isKinematic) pendingVelocity_ += impulse / (mass > 0 ? mass : 1e-3f);
        return;
    }
    // Field writes made just before (mass 1 before a throw) count for this impulse.
    world_->Backend().ApplyBodyFields(*s, s->appliedDt > 0 ? s->appliedDt : 0.02f);
    btRigidBody* rb = s->Rigid();
    rb->activate(true);
    rb->applyCentralImpulse(ToBt(impulse));
}

void Rigidbody::AddImpulseAtPoint(Vec3 impulse, Vec3 worldPoint) {
    PhysicsSlot* s = Ensure();
    if (!s) {
        // Without a body there is no centre of mass to take a lever arm from, so the impulse
        // counts as central and adds no spin.
        AddImpulse(impulse);
        return;
    }
    // Field writes made just before (mass 1 before a throw) count for this impulse.
    world_->Backend().ApplyBodyFields(*s, s->appliedDt > 0 ? s->appliedDt : 0.02f);
    btRigidBody* rb = s->Rigid();
    rb->activate(true);
    // Bullet wants the point relative to the centre of mass: centre (0, 1, 0) and point (0, 3, 0)
    // give the arm (0, 2, 0).
    rb->applyImpulse(ToBt(impulse), ToBt(worldPoint) - rb->getCenterOfMassPosition());
}

void Rigidbody::AddForce(Vec3 force) {
    PhysicsSlot* s = Ensure();
    // A force is not stored for later: without a live body it is dropped, unlike an impulse.
    if (!s) return;
    btRigidBody* rb = s->Rigid();
    rb->activate(true);
    rb->applyCentralForce(ToBt(force));
}

void Rigidbody::Describe(TypeBuilder<Rigidbody>& t) {
    t.Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic);
}

// ---------------------------------------------------------------------------------------------
PhysicsSubsystem::PhysicsSubsystem() : world_(std::make_unique<PhysicsWorld>()) { g_active = this; }

PhysicsSubsystem::~PhysicsSubsystem() {
    // Components outliving the world forget it.
    for (PhysicsSlot* s : world_->slots) {
        // A collider slot sets collider, a body slot sets body and parts; colliders still waiting
        // for Flush have no slot and are covered by the loop below. This must precede the reset,
        // or their destructors would later call into a destroyed world.
        if (s->collider) s->collider->world_ = nullptr;
        if (s->body) s->body->world_ = nullptr;
        for (BodyPart& p : s->parts) p.collider->world_ = nullptr;
    }
    for (Collider* c : world_->pendingColliders) c->world_ = nullptr;
    world_.reset();
    if (g_active == this) g_active = nullptr;
}

PhysicsSubsystem* PhysicsSubsystem::Active() { return g_active; }

void PhysicsSubsystem::BeginFrame() { world_->SyncPoses(); }
void PhysicsSubsystem::FixedStep(float dt) { world_->Step(dt); }
void PhysicsSubsystem::SyncPoses() { world_->SyncPoses(); }
void PhysicsSubsystem::Shutdown() { unloading_ = true; }
// From here until SceneLoaded, colliders that deactivate drop their contacts silently.
void PhysicsSubsystem::SceneUnloading() { unloading_ = true; }
void PhysicsSubsystem::SceneLoaded() { unloading_ = false; }

PhysicsSubsystem::Stats PhysicsSubsystem::GetStats() const {
    Stats st;
    for (PhysicsSlot* s : world_->slots) {
        // Each slot counts once. Colliders built into a body have no slot of their own and do not
        // show up in the collider counts.
        if (s->kind == PhysicsSlot::Kind::Body) ++st.bodies;
        else if (s->moving) ++st.movingColliders;
        else ++st.staticColliders;
    }
    st.triggerContacts = int(world_->contacts.size());
    return st;
}

// The PhysicsWorld constructor writes the same vector out by itself; change both together.
Vec3 PhysicsGravity() { return Vec3(0, -9.81f, 0); }

// ---------------------------------------------------------------------------------------------
namespace {

struct TriangleSink {
    std::vector<Vec3>& vertices;
    std::vector<int>& indices;
    void Tri(Vec3 a, Vec3 b, Vec3 c) {
        // Vertices are not shared between triangles. With 6 vertices present, the new triangle
        // gets indices 6, 7, 8.
        int base = int(vertices.size());
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(c);
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
    // Outward-facing quad a b c d (counter-clockwise seen from outside).
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
};

void BoxTriangles(const Mat4& m, Vec3 center, Vec3 size, TriangleSink& out) {
    Vec3 h = size * 0.5f;
    // Takes corner signs of -1 or 1, scales them by the half size and carries the corner to world
    // space. For the top face b - a is (0, 0, 2) and c - a is (2, 0, 2) in sign units, and their
    // cross product (0, 4, 0) points up.
    auto P = [&](float x, float y, float z) { return Vec3(m * Vec4(center + Vec3(x * h.x, y * h.y, z * h.z), 1)); };
    // Cross(b - a, c - a) points out of the box on every face.
    out.Quad(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1));      // top
    out.Quad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1));  // bottom
    out.Quad(P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1));      // +x
    out.Quad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1));  // -x
    out.Quad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1));      // +z
    out.Quad(P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1));  // -z
}

// A coarse latitude/longitude shell: a sphere (halfLength 0) or a Y capsule.
void RoundTriangles(const Mat4& m, Vec3 center, float radius, float halfLength, TriangleSink& out) {
    constexpr int kSeg = 8, kRings = 4;
    auto P = [&](int ring, int seg) {
        float phi = float(M_PI) * (float(ring) / kRings - 0.5f);  // -90 .. 90 degrees
        float th = 2 * float(M_PI) * float(seg) / kSeg;
        // The upper rings move up and the lower ones down by halfLength, while the equator stays.
        // With radius 0.5 and halfLength 0.5 the rings lie at about -1, -0.85, 0, 0.85 and 1.
        float y = std::sin(phi) * radius + (phi > 0 ? halfLength : phi < 0 ? -halfLength : 0);
        Vec3 local = center + Vec3(std::cos(phi) * std::cos(th) * radius, y, std::cos(phi) * std::sin(th) * radius);
        return Vec3(m * Vec4(local, 1));
    };
    // Gives 4 * 8 quads, 64 triangles. At the poles two corners of a quad coincide, so one of its
    // triangles has no area.
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSeg; ++s) out.Quad(P(r, s), P(r + 1, s), P(r + 1, s + 1), P(r, s + 1));
}

}  // namespace

void GatherStaticTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) {
    // Triangles are appended; the caller's vectors are not cleared, and indices count from what
    // they already hold.
    TriangleSink out{vertices, indices};
    ForEachObject([&](Object& o) {
        if (!o.ActiveInHierarchy()) return;
        for (const auto& comp : o.Components()) {
            auto* c = dynamic_cast<Collider*>(comp.get());
            if (!c || !c->IsActive() || c->isTrigger || !c->navigationStatic) continue;
            // A collider that belongs to an active body can move, so it is left out of the baked
            // ground.
            if (c->GetShape() == Collider::Shape::Mover || c->AttachedBody()) continue;
            const Mat4& m = o.WorldMatrix();
            switch (c->GetShape()) {
            case Collider::Shape::Box:
                BoxTriangles(m, c->center, static_cast<BoxCollider*>(c)->size, out);
                break;
            case Collider::Shape::Sphere:
                RoundTriangles(m, c->center, static_cast<SphereCollider*>(c)->radius, 0, out);
                break;
            case Collider::Shape::Capsule: {
                auto* k = static_cast<CapsuleCollider*>(c);
                // Half the full height less one cap: height 2 and radius 0.5 give 0.5. A capsule
                // shorter than its two caps becomes a sphere.
                RoundTriangles(m, c->center, k->radius, std::max(0.0f, k->height * 0.5f - k->radius), out);
                break;
            }
            case Collider::Shape::Mesh: {
                auto* mc = static_cast<MeshCollider*>(c);
                if (mc->vertices.empty()) {
                    BoxTriangles(m, c->center, Vec3(1), out);
                    break;
                }
                // Must be read before the vertices are appended, since the mesh's own indices
                // start at 0.
                const int base = int(vertices.size());
                const int n = int(mc->vertices.size());
                for (Vec3 v : mc->vertices) vertices.push_back(Vec3(m * Vec4(v + c->center, 1)));
                // An incomplete last triple is ignored: of 7 indices the first 6 are used.
                // Triangles with an index out of range are skipped, as MakeShape does.
                for (size_t t = 0; t + 2 < mc->indices.size(); t += 3) {
                    int a = mc->indices[t], b = mc->indices[t + 1], d = mc->indices[t + 2];
                    if (a < 0 || b < 0 || d < 0 || a >= n || b >= n || d >= n) continue;
                    indices.insert(indices.end(), {base + a, base + b, base + d});
                }
                break;
            }
            case Collider::Shape::Mover:
                break;
            }
        }
    });
}

void RegisterPhysicsTypes() {
    RegisterType<BoxCollider>("BoxCollider");
    RegisterType<SphereCollider>("SphereCollider");
    RegisterType<CapsuleCollider>("CapsuleCollider");
    RegisterType<MeshCollider>("MeshCollider");
    RegisterType<Rigidbody>("Rigidbody");
    RegisterType<CapsuleMover>("CapsuleMover");
}

}  // namespace gh
