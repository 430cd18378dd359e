// physics_world.cpp - the Bullet world: slots, pose sync, stepping, trigger contacts.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "engine/core/log.h"

namespace gh {

namespace {

// Stands in for a mass of 0: the body still simulates (carried objects are set to 0).
constexpr float kTinyMass = 1e-3f;
// Overlaps deeper than this (negative distance) count as trigger contact.
constexpr float kTouch = 0.0f;

// BuildColliderSlot and BuildBodySlot store the slot as the object's user pointer. Callers must
// expect null for an object without one.
PhysicsSlot* SlotOf(const btCollisionObject* o) { return o ? static_cast<PhysicsSlot*>(o->getUserPointer()) : nullptr; }

// Our own damping law: v' = v / (1 + drag * dt) per step, expressed as Bullet's (1 - d)^dt.
float DampingFor(float drag, float dt) {
    // No drag means no damping, and a step of zero would divide by zero below.
    if (drag <= 0 || dt <= 0) return 0;
    // With drag 1 and dt 0.02 this gives 1 - 1.02^-50, about 0.63. Bullet then multiplies the
    // velocity by 0.37^0.02, about 0.98, which is 1 / 1.02.
    return float(1.0 - std::pow(1.0 + double(dt) * drag, -1.0 / dt));
}

// A turn alone moves the lengths of the matrix columns by an ulp or so (0.99999994 against 1):
// only a real change of scale rebuilds the shapes.
bool SameScale(Vec3 a, Vec3 b) {
    // Relative to the larger scale, with a small floor for scales near zero. Around 1 a difference
    // of 0.00000006 passes, while 2 against 2.0001 is a real change.
    const Vec3 tolerance = 1e-5f * glm::max(glm::abs(a), glm::abs(b)) + Vec3(1e-7f);
    return glm::all(glm::lessThanEqual(glm::abs(a - b), tolerance));
}

// Counted by InsertObject, so rebuilt and reinserted objects add to it as well as new ones. Step
// resets the count.
constexpr uint32_t kBalanceAfterInserts = 32;

// The smaller id goes into the high half, so both orders give one key: (5, 2) and (2, 5) both
// become 2 * 2^32 + 5. Contacts are sorted and searched by it.
uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t(a) << 32) | b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
bool PhysicsSlot::Dynamic() const {
    // Reads the kinematic state already handed to Bullet, not the Rigidbody field, which may have
    // been written since.
    return kind == Kind::Body && body && !appliedKinematic;
}

// Maps a child index from a Bullet result to its collider. A collider slot ignores the index,
// which may be a mesh triangle there. For a body the index counts compound children, so parts must
// stay in the order the children were added; with no usable index the first part answers.
Collider* PhysicsSlot::PartCollider(int childIndex) const {
    if (kind == Kind::Collider) return collider;
    if (parts.empty()) return nullptr;
    if (compound && childIndex >= 0 && size_t(childIndex) < parts.size()) return parts[size_t(childIndex)].collider;
    return parts[0].collider;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    const PhysicsSlot* sa = SlotOf(static_cast<const btCollisionObject*>(a->m_clientObject));
    const PhysicsSlot* sb = SlotOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    if (!sa || !sb) return false;
    // A trigger pair is kept only if one side moves, so resting triggers and static level geometry
    // cost nothing. Solid pairs need a simulated body on one side.
    if (sa->trigger || sb->trigger) return sa->moving || sb->moving;
    return sa->Dynamic() || sb->Dynamic();
}

bool PhysicsDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    const PhysicsSlot* sa = SlotOf(a);
    const PhysicsSlot* sb = SlotOf(b);
    // Trigger pairs stay in the broadphase for UpdateTriggers to probe, but must not produce
    // contacts that would push bodies.
    if (!sa || !sb || sa->trigger || sb->trigger) return false;
    if (!sa->Dynamic() && !sb->Dynamic()) return false;
    return btCollisionDispatcher::needsCollision(a, b);
}

// ---------------------------------------------------------------------------------------------
Vec3 WorldScale(const Object& o) {
    // Column lengths carry no sign: a scale of -2 comes out as 2.
    const Mat4& m = o.WorldMatrix();
    return Vec3(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
}

static std::unique_ptr<btCollisionShape> CapsuleShape(float radius, float height, Vec3 scale) {
    // btCapsuleShape takes the distance between the cap centres, not the full height. Radius 0.5
    // and height 2 give 1; with x scaled by 2 the radius is 1, the distance 0, and the capsule is
    // a sphere.
    float r = std::max(1e-3f, radius * std::max(std::abs(scale.x), std::abs(scale.z)));
    float h = height * std::abs(scale.y);
    return std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2 * r));
}

static std::unique_ptr<btCollisionShape> BoxShape(Vec3 size, Vec3 scale) {
    // A flat or zero-sized box keeps a half extent of at least 0.001 on each axis.
    Vec3 he = glm::max(glm::abs(size * scale) * 0.5f, Vec3(1e-3f));
    auto box = std::make_unique<btBoxShape>(ToBt(he));
    float smallest = std::min(he.x, std::min(he.y, he.z));
    // Bullet keeps the margin inside the box. On a thin box it is cut to half the smallest half
    // extent, 0.05 giving 0.025, so a core remains within it.
    if (smallest < 0.08f) box->setMargin(smallest * 0.5f);
    return box;
}

// Builds the shape at the given scale, because the transforms carry no scale. Bodies pass
// convexOnly and get a hull for a mesh; standing colliders get the triangles, whose data is stored
// in meshOwner. Null means there is no usable shape, and the caller must handle it.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vec3 scale, PhysicsSlot* meshOwner, bool convexOnly) {
    switch (c.GetShape()) {
    case Collider::Shape::Box:
        return BoxShape(static_cast<const BoxCollider&>(c).size, scale);
    case Collider::Shape::Sphere: {
        float m = std::max(std::abs(scale.x), std::max(std::abs(scale.y), std::abs(scale.z)));
        return std::make_unique<btSphereShape>(std::max(1e-3f, static_cast<const SphereCollider&>(c).radius * m));
    }
    case Collider::Shape::Capsule: {
        auto& k = static_cast<const CapsuleCollider&>(c);
        return CapsuleShape(k.radius, k.height, scale);
    }
    case Collider::Shape::Mover: {
        auto& k = static_cast<const CapsuleMover&>(c);
        return CapsuleShape(k.radius, k.height, scale);
    }
    case Collider::Shape::Mesh: {
        auto& m = static_cast<const MeshCollider&>(c);
        if (m.vertices.empty()) return BoxShape(Vec3(1), scale);
        const std::string where = c.Owner() ? c.Owner()->Path() : std::string("?");
        if (convexOnly) {
            auto hull = std::make_unique<btConvexHullShape>();
            // false puts off the bounding box update, which is then done once after the last
            // point.
            for (Vec3 v : m.vertices) hull->addPoint(ToBt(v * scale), false);
            hull->recalcLocalAabb();
            return hull;
        }
        // The triangle shape refers to arrays it does not own, so without a slot to keep them it
        // cannot be built.
        if (!meshOwner) return nullptr;
        if (m.indices.size() % 3 != 0)
            LogWarning(where + ": MeshCollider.indices: " + std::to_string(m.indices.size()) +
                       " indices is not a whole number of triangles; the rest is ignored");
        meshOwner->meshVertices.clear();
        meshOwner->meshIndices.clear();
        for (Vec3 v : m.vertices) {
            Vec3 s = v * scale;
            meshOwner->meshVertices.insert(meshOwner->meshVertices.end(), {s.x, s.y, s.z});
        }
        const int count = int(m.vertices.size());
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            int a = m.indices[t], b = m.indices[t + 1], d = m.indices[t + 2];
            if (a < 0 || b < 0 || d < 0 || a >= count || b >= count || d >= count) {
                LogWarning(where + ": MeshCollider.indices[" + std::to_string(t) + "]: triangle refers to a vertex "
                           "outside 0.." + std::to_string(count - 1) + "; skipped");
                continue;
            }
            meshOwner->meshIndices.insert(meshOwner->meshIndices.end(), {a, b, d});
        }
        if (meshOwner->meshIndices.empty()) {
            LogWarning(where + ": MeshCollider: no usable triangles; the collider is left out");
            return nullptr;
        }
        // Bullet stores the pointers and does not copy the data. The two vectors must not change
        // or go away while a shape built on them is in use.
        meshOwner->meshArray = std::make_unique<btTriangleIndexVertexArray>(
            int(meshOwner->meshIndices.size() / 3), meshOwner->meshIndices.data(), int(3 * sizeof(int)), count,
            meshOwner->meshVertices.data(), int(3 * sizeof(float)));
        auto shape = std::make_unique<btBvhTriangleMeshShape>(meshOwner->meshArray.get(), true);
        shape->setMargin(0.01f);
        return shape;
    }
    }
    return nullptr;
}

// Distance from p to the surface of a shape, 0 inside it. For a compound, childIndex picks the
// piece; a bad index or a shape type not handled here gives 1e30, which reads as very far.
float DistanceToCollider(const btCollisionObject& object, int childIndex, const btVector3& p) {
    const btCollisionShape* shape = object.getCollisionShape();
    btTransform t = object.getWorldTransform();
    if (shape->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return 1e30f;
        t = t * compound->getChildTransform(childIndex);
        shape = compound->getChildShape(childIndex);
    }
    const btVector3 local = t.invXform(p);
    switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        const btVector3 he = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        // Each axis contributes only what lies beyond the box. With half extents of 1, the local
        // point (4, 5, 0) leaves (3, 4, 0), so the distance is 5.
        btVector3 out(std::max<btScalar>(std::abs(local.x()) - he.x(), 0),
                      std::max<btScalar>(std::abs(local.y()) - he.y(), 0),
                      std::max<btScalar>(std::abs(local.z()) - he.z(), 0));
        return float(out.length());
    }
    case SPHERE_SHAPE_PROXYTYPE:
        return std::max(0.0f, float(local.length() - static_cast<const btSphereShape*>(shape)->getRadius()));
    case CAPSULE_SHAPE_PROXYTYPE: {
        auto* cap = static_cast<const btCapsuleShape*>(shape);
        btScalar hh = cap->getHalfHeight();
        // The nearest point on the segment between the cap centres; the capsule's surface is one
        // radius away from it.
        btVector3 axis(0, btClamped(local.y(), -hh, hh), 0);
        return std::max(0.0f, float((local - axis).length() - cap->getRadius()));
    }
    default:
        return 1e30f;
    }
}

// ---------------------------------------------------------------------------------------------
PhysicsWorld::PhysicsWorld() {
    world.setGravity(btVector3(0, -9.81f, 0));
    // The callback replaces Bullet's group and mask test, so the 1 and -1 passed in InsertObject
    // do not decide which pairs form.
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Static colliders sleep and keep their boxes; we refresh the ones that move.
    world.setForceUpdateAllAabbs(false);
    queryObject.setCollisionShape(&querySphere);
}

PhysicsWorld::~PhysicsWorld() {
    for (PhysicsSlot* s : slots) {
        // Slots are deleted here directly, because FreeSlot would reorder the vector this loop
        // walks. The components outlive the slots and must lose their pointers to them.
        RemoveObject(*s);
        if (s->collider) s->collider->slot_ = nullptr;
        if (s->body) s->body->slot_ = nullptr;
        for (BodyPart& p : s->parts) p.collider->slot_ = nullptr;
        delete s;
    }
    slots.clear();
}

PhysicsSlot* PhysicsWorld::NewSlot(PhysicsSlot::Kind kind, Object* owner) {
    auto* s = new PhysicsSlot;
    s->kind = kind;
    s->owner = owner;
    // The slot knows its own place in slots, which lets FreeSlot remove it without a search.
    s->index = slots.size();
    slots.push_back(s);
    freshSlots.push_back(s);
    if (kind == PhysicsSlot::Kind::Body) bodySlots.push_back(s);
    return s;
}

// The last slot moves into the gap: with four slots, freeing index 1 puts slot 3 there and
// corrects its index. The order of slots therefore changes. Callers clear the slot_ pointers of
// the components themselves.
void PhysicsWorld::FreeSlot(PhysicsSlot* s) {
    RemoveObject(*s);
    PhysicsSlot* last = slots.back();
    slots[s->index] = last;
    last->index = s->index;
    slots.pop_back();
    std::erase(freshSlots, s);
    if (s->kind == PhysicsSlot::Kind::Body) std::erase(bodySlots, s);
    delete s;
    // Emptied (a scene is going): the broadphase forgets its history, so the next scene steps
    // exactly as it does on a fresh start whatever was played before it.
    if (slots.empty()) {
        broadphase.resetPool(&dispatcher);
        solver.reset();
    }
}

void PhysicsWorld::InsertObject(PhysicsSlot& s) {
    // A slot without an object or shape is skipped, and one already inserted is not added twice.
    if (s.inWorld || !s.object || !s.shape) return;
    if (btRigidBody* rb = s.Rigid()) world.addRigidBody(rb, 1, -1);
    else world.addCollisionObject(s.object.get(), 1, -1);
    s.inWorld = true;
    ++insertsSinceBalance;
}

void PhysicsWorld::RemoveObject(PhysicsSlot& s) {
    if (!s.inWorld) return;
    // Bodies and plain collision objects need their own removal calls, matching those used to
    // insert them.
    if (btRigidBody* rb = s.Rigid()) world.removeRigidBody(rb);
    else world.removeCollisionObject(s.object.get());
    s.inWorld = false;
}

btTransform PhysicsWorld::ObjectTransform(const Object& o) const {
    return btTransform(ToBt(o.Rotation()), ToBt(o.Position()));
}

// The centre offset is scaled and then rotated with the object: centre (0, 1, 0) at scale 2 lies 2
// units along the object's own up axis.
btTransform PhysicsWorld::ColliderTransform(const Collider& c, Vec3 scale) const {
    btTransform t = ObjectTransform(*c.Owner());
    t.setOrigin(t.getOrigin() + t.getBasis() * ToBt(c.center * scale));
    return t;
}

// ---------------------------------------------------------------------------------------------
void PhysicsWorld::AddCollider(Collider* c) {
    // The id is given once and survives Refresh and reactivation, so contact keys and part order
    // stay valid.
    if (c->id_ == 0) c->id_ = nextColliderId++;
    // Building waits for Flush, so a collider added before its body still ends up in that body.
    pendingColliders.push_back(c);
    structureDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider* c, bool dropContacts, bool notify) {
    // Done while the slot still exists. The collider may then be in the pending list, in a slot of
    // its own or in a body's parts, and is taken out of whichever holds it.
    if (dropContacts) DropContactsOf(c, notify);
    std::erase(pendingColliders, c);
    PhysicsSlot* s = c->slot_;
    c->slot_ = nullptr;
    if (!s) return;
    if (s->kind == PhysicsSlot::Kind::Collider) {
        FreeSlot(s);
        return;
    }
    std::erase_if(s->parts, [c](const BodyPart& p) { return p.collider == c; });
    // The body is rebuilt at the next Flush without this part; until then its Bullet shape still
    // contains it.
    s->dirty = true;
    if (s->body && std::find(dirtyBodies.begin(), dirtyBodies.end(), s->body) == dirtyBodies.end())
        dirtyBodies.push_back(s->body);
    structureDirty = true;
}

void PhysicsWorld::AddBody(Rigidbody* b) {
    PhysicsSlot* s = NewSlot(PhysicsSlot::Kind::Body, b->Owner());
    s->body = b;
    s->moving = true;
    b->slot_ = s;
    // Solid colliders already placed on their own now belong to this body.
    for (Collider* c : b->Owner()->GetAllInChildren<Collider>(true)) {
        // Triggers and movers keep their own slots even below a body.
        if (c->world_ != b->world_ || c->isTrigger || c->GetShape() == Collider::Shape::Mover) continue;
        // A collider below another, nearer active body belongs to that one.
        if (c->AttachedBody() != b) continue;
        if (c->slot_ && c->slot_->kind == PhysicsSlot::Kind::Body) {
            // Part of an outer body until now: leave it.
            PhysicsSlot* outer = c->slot_;
            std::erase_if(outer->parts, [c](const BodyPart& p) { return p.collider == c; });
            outer->dirty = true;
            dirtyBodies.push_back(outer->body);
            c->slot_ = nullptr;
        } else if (c->slot_) {
            // The collider's single object leaves the world now, and Flush adds the collider to
            // the body as a part.
            FreeSlot(c->slot_);
            c->slot_ = nullptr;
        }
        if (std::find(pendingColliders.begin(), pendingColliders.end(), c) == pendingColliders.end())
            pendingColliders.push_back(c);
    }
    dirtyBodies.push_back(b);
    structureDirty = true;
}

void PhysicsWorld::RemoveBody(Rigidbody* b) {
    PhysicsSlot* s = b->slot_;
    b->slot_ = nullptr;
    // dirtyBodies holds plain pointers and may list a body twice; erase removes every copy, so
    // Flush cannot reach a destroyed body.
    std::erase(dirtyBodies, b);
    if (!s) return;
    if (btRigidBody* rb = s->Rigid()) {
        // Saved so that the next body built for this component, after a reactivation, starts with
        // the same motion.
        b->pendingVelocity_ = FromBt(rb->getLinearVelocity());
        b->pendingAngular_ = FromBt(rb->getAngularVelocity());
    }
    // Its colliders stay registered and go back to standing on their own.
    for (BodyPart& p : s->parts) {
        p.collider->slot_ = nullptr;
        pendingColliders.push_back(p.collider);
    }
    s->parts.clear();
    FreeSlot(s);
    structureDirty = true;
}

// Turns queued colliders into slots or body parts, then rebuilds changed bodies. Colliders come
// first, so a body is built once with its parts rather than once for each. It returns at once when
// nothing has changed, so callers can run it before every access.
void PhysicsWorld::Flush() {
    if (!structureDirty) return;
    structureDirty = false;
    std::vector<Collider*> pending;
    // The list is swapped out first, so entries queued during the loop land in a fresh list and
    // wait for the next round.
    pending.swap(pendingColliders);
    for (Collider* c : pending) {
        // A collider queued twice already has its slot at the second entry and is skipped.
        if (c->slot_ || !c->Owner()) continue;
        Rigidbody* b = (c->isTrigger || c->GetShape() == Collider::Shape::Mover) ? nullptr : c->AttachedBody();
        // If the body has no slot, the collider stands alone for now; AddBody takes it over later.
        if (b && b->slot_) {
            PhysicsSlot* bs = b->slot_;
            BodyPart part;
            part.collider = c;
            bs->parts.push_back(part);
            bs->dirty = true;
            c->slot_ = bs;
            if (std::find(dirtyBodies.begin(), dirtyBodies.end(), b) == dirtyBodies.end()) dirtyBodies.push_back(b);
            continue;
        }
        PhysicsSlot* s = NewSlot(PhysicsSlot::Kind::Collider, c->Owner());
        s->collider = c;
        c->slot_ = s;
        BuildColliderSlot(*s);
    }
    std::vector<Rigidbody*> bodies;
    bodies.swap(dirtyBodies);
    for (Rigidbody* b : bodies)
        if (b->slot_ && b->slot_->dirty) BuildBodySlot(*b->slot_);
    // Keep the part order stable (creation order) so runs repeat exactly.
    if (!pendingColliders.empty() || !dirtyBodies.empty()) {
        structureDirty = true;
        Flush();
    }
}

void PhysicsWorld::BuildColliderSlot(PhysicsSlot& s) {
    Collider& c = *s.collider;
    // The object must be out of the world before its shape is replaced, and has to go in again
    // anyway: Bullet decides its pairs when it is inserted.
    RemoveObject(s);
    s.scale = WorldScale(*s.owner);
    // Recording the version here keeps the next SyncPoses from taking the current pose for a move.
    s.version = s.owner->PoseVersion();
    s.trigger = c.isTrigger;
    // moved_ lives on the collider, so one that code has moved stays a moving one even after
    // Refresh gives it a new slot.
    if (c.GetShape() == Collider::Shape::Mover || c.moved_) s.moving = true;
    s.shape = MakeShape(c, s.scale, &s, false);
    s.dirty = false;
    // The slot stays registered without an inserted object.
    if (!s.shape) return;
    if (!s.object) s.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *s.object;
    o.setCollisionShape(s.shape.get());
    o.setUserPointer(&s);
    o.setWorldTransform(ColliderTransform(c, s.scale));
    o.setInterpolationWorldTransform(o.getWorldTransform());
    // A rebuild can turn a static collider into a moving one or change its trigger state, so the
    // old flags are cleared first.
    int flags = o.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                          btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (s.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (s.moving) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        o.setCollisionFlags(flags);
        // Forced, because the ordinary setter does not leave the state that disables deactivation.
        // Moving colliders stay awake; static ones below are put to sleep, so the step does not
        // refresh their bounding boxes.
        o.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        o.setCollisionFlags(flags);
        o.forceActivationState(ISLAND_SLEEPING);
    }
    InsertObject(s);
}

// Builds a new Bullet body from the current parts. The collision shape, the offset and the
// velocities must fit together, so nothing of the old body is patched; its motion is read before
// it is destroyed.
void PhysicsWorld::BuildBodySlot(PhysicsSlot& s) {
    Rigidbody& b = *s.body;
    Object& owner = *s.owner;
    Vec3 v = b.pendingVelocity_, w = b.pendingAngular_;
    if (btRigidBody* old = s.Rigid()) {
        v = FromBt(old->getLinearVelocity());
        w = FromBt(old->getAngularVelocity());
    }
    RemoveObject(s);
    s.object.reset();
    s.childShapes.clear();
    s.shape.reset();
    s.scale = WorldScale(owner);
    s.version = owner.PoseVersion();
    s.offset = Vec3(0);
    s.compound = false;
    s.dirty = false;
    // Sorted by id, so child indices follow the order in which colliders were first added,
    // whatever order Flush met them in. PartCollider relies on parts and children matching.
    std::sort(s.parts.begin(), s.parts.end(),
              [](const BodyPart& a, const BodyPart& c) { return a.collider->id_ < c.collider->id_; });

    const btTransform bodyPose = ObjectTransform(owner);
    // One collider on the body's own object needs no compound: its shape is used directly and the
    // body's origin moves to the collider's centre through offset. A collider on a child object
    // may be turned against the body, so it takes the compound path, where the origin stays at the
    // object.
    if (s.parts.size() == 1 && s.parts[0].collider->Owner() == &owner) {
        s.shape = MakeShape(*s.parts[0].collider, s.scale, &s, true);
        s.offset = s.parts[0].collider->center * s.scale;
        s.parts[0].version = owner.PoseVersion();
    } else if (!s.parts.empty()) {
        auto compound = std::make_unique<btCompoundShape>(true, int(s.parts.size()));
        for (BodyPart& p : s.parts) {
            Object& po = *p.collider->Owner();
            auto child = MakeShape(*p.collider, WorldScale(po), &s, true);
            // The collider's pose seen from the body. Scale is already in the child shape.
            p.local = bodyPose.inverse() * ColliderTransform(*p.collider, WorldScale(po));
            p.version = po.PoseVersion();
            compound->addChildShape(p.local, child.get());
            s.childShapes.push_back(std::move(child));
        }
        s.shape = std::move(compound);
        s.compound = true;
    }
    // A body without colliders still needs a shape; with an empty one it falls and takes impulses
    // but touches nothing.
    if (!s.shape) s.shape = std::make_unique<btEmptyShape>();

    btTransform pose = bodyPose;
    pose.setOrigin(pose.getOrigin() + pose.getBasis() * ToBt(s.offset));
    // Mass and inertia are placeholders until ApplyBodyFields. No motion state is given, so poses
    // are read and written directly on the body.
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, s.shape.get(), btVector3(1, 1, 1));
    info.m_startWorldTransform = pose;
    info.m_friction = 0.6f;
    auto rb = std::make_unique<btRigidBody>(info);
    rb->setUserPointer(&s);
    s.object = std::move(rb);
    s.appliedMass = -1;  // force every field in
    s.appliedDrag = s.appliedAngularDrag = -1;
    // Set to the opposite of the fields, so the comparisons in ApplyBodyFields see a difference
    // and apply both.
    s.appliedKinematic = !b.isKinematic;
    s.appliedGravity = !b.useGravity;
    // Must run before InsertObject, because the pair filter and Bullet's insertion look at the
    // kinematic state.
    ApplyBodyFields(s, s.appliedDt > 0 ? s.appliedDt : 0.02f);
    btRigidBody* body = s.Rigid();
    body->setLinearVelocity(ToBt(v));
    body->setAngularVelocity(ToBt(w));
    InsertObject(s);
}

// Hands changed Rigidbody fields to Bullet by comparing them with the last applied values.
// Unchanged fields are left alone, which matters because applying mass or gravity wakes the body
// and would keep it from coming to rest.
void PhysicsWorld::ApplyBodyFields(PhysicsSlot& s, float dt) {
    Rigidbody& b = *s.body;
    btRigidBody* rb = s.Rigid();
    if (!rb) return;
    bool reinsert = false;
    if (b.isKinematic != s.appliedKinematic) {
        s.appliedKinematic = b.isKinematic;
        // The pair filter depends on the kinematic state and is asked when pairs form, so the body
        // has to be taken out and inserted again at the end.
        reinsert = s.inWorld;
        int flags = rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.isKinematic) {
            rb->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb->setMassProps(0, btVector3(0, 0, 0));
            rb->setLinearVelocity(btVector3(0, 0, 0));
            rb->setAngularVelocity(btVector3(0, 0, 0));
            rb->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            rb->setCollisionFlags(flags);
            rb->forceActivationState(ACTIVE_TAG);
            // The kinematic branch sets the mass to 0; this makes the check below put the real one
            // back.
            s.appliedMass = -1;
        }
    }
    if (!b.isKinematic && b.mass != s.appliedMass) {
        s.appliedMass = b.mass;
        float m = b.mass > 0 ? b.mass : kTinyMass;
        btVector3 inertia(0, 0, 0);
        // An empty shape has no extent to take inertia from, so each axis gets a tenth of the
        // mass: 0.2 for a mass of 2.
        if (s.shape->getShapeType() == EMPTY_SHAPE_PROXYTYPE) inertia = btVector3(1, 1, 1) * (0.1f * m);
        else s.shape->calculateLocalInertia(m, inertia);
        rb->setMassProps(m, inertia);
        rb->updateInertiaTensor();
        rb->activate(true);
    }
    if (b.useGravity != s.appliedGravity) {
        s.appliedGravity = b.useGravity;
        if (b.useGravity) {
            rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity(world.getGravity());
        } else {
            // Without this flag, addRigidBody would give the body the world's gravity again at the
            // next insertion.
            rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity(btVector3(0, 0, 0));
        }
        rb->activate(true);
    }
    // dt takes part because DampingFor depends on it: the same drag needs another Bullet value
    // when the step length changes.
    if (b.drag != s.appliedDrag || b.angularDrag != s.appliedAngularDrag || dt != s.appliedDt) {
        s.appliedDrag = b.drag;
        s.appliedAngularDrag = b.angularDrag;
        s.appliedDt = dt;
        rb->setDamping(DampingFor(b.drag, dt), DampingFor(b.angularDrag, dt));
    }
    if (reinsert) {
        RemoveObject(s);
        InsertObject(s);
    }
}

// ---------------------------------------------------------------------------------------------
void PhysicsWorld::SyncPoses() {
    // Waiting colliders and bodies must exist before poses are compared.
    Flush();
    for (size_t i = 0; i < slots.size(); ++i) {
        PhysicsSlot& s = *slots[i];
        Object& o = *s.owner;
        if (s.compound) {
            // Parts on child objects may move against the body.
            auto* compound = static_cast<btCompoundShape*>(s.shape.get());
            btTransform inv;
            bool haveInv = false;
            for (size_t p = 0; p < s.parts.size(); ++p) {
                BodyPart& part = s.parts[p];
                Object& po = *part.collider->Owner();
                // Parts on the body's own object cannot move against it. The others are checked by
                // pose version, so an unmoved part costs one comparison.
                if (&po == &o || po.PoseVersion() == part.version) continue;
                part.version = po.PoseVersion();
                if (!haveInv) inv = ObjectTransform(o).inverse(), haveInv = true;
                btTransform local = inv * ColliderTransform(*part.collider, WorldScale(po));
                // A changed pose need not be a change relative to the body, as when both moved
                // together; then the compound is left alone.
                if (!(local == part.local)) {
                    part.local = local;
                    compound->updateChildTransform(int(p), local, true);
                }
            }
        }
        const uint32_t v = o.PoseVersion();
        // Bodies moved by the simulation are skipped here too, since WriteBack stores the new
        // version after writing the pose.
        if (v == s.version) continue;
        s.version = v;
        // Scale is built into the shapes, so a new one needs a rebuild, which also takes the new
        // pose.
        if (!SameScale(WorldScale(o), s.scale)) {
            if (s.kind == PhysicsSlot::Kind::Collider) BuildColliderSlot(s);
            else BuildBodySlot(s);
            continue;
        }
        if (!s.object) continue;
        if (s.kind == PhysicsSlot::Kind::Collider) {
            // A pose change before the first sync after creation counts as placing the collider,
            // not as moving it, so level geometry set up by code stays static.
            if (!s.fresh && !s.moving) {
                // Code moves it: from now on it meets static triggers too.
                s.moving = true;
                s.collider->moved_ = true;
                BuildColliderSlot(s);
                continue;
            }
            btTransform t = ColliderTransform(*s.collider, s.scale);
            s.object->setWorldTransform(t);
            s.object->setInterpolationWorldTransform(t);
            // Bullet does not refresh the boxes of sleeping objects here, so a moved object must
            // update its own or pairs and queries would use the old place.
            if (s.inWorld) world.updateSingleAabb(s.object.get());
        } else {
            btRigidBody* rb = s.Rigid();
            btTransform t = ObjectTransform(o);
            t.setOrigin(t.getOrigin() + t.getBasis() * ToBt(s.offset));
            // The pose is set outright and the velocities are kept. Both transforms are written,
            // so no motion is derived from the jump.
            rb->setWorldTransform(t);
            rb->setInterpolationWorldTransform(t);
            rb->activate(true);
            if (s.inWorld) world.updateSingleAabb(rb);
        }
    }
    for (PhysicsSlot* s : freshSlots) s->fresh = false;
    freshSlots.clear();
}

void PhysicsWorld::WriteBack() {
    for (PhysicsSlot* s : bodySlots) {
        btRigidBody* rb = s->Rigid();
        // Kinematic bodies follow their objects, and a sleeping body has not moved, so neither is
        // written back.
        if (!rb || s->appliedKinematic || !rb->isActive()) continue;
        const btTransform& t = rb->getWorldTransform();
        Quat q = FromBt(t.getRotation());
        // Undoes the offset added in BuildBodySlot: body origin (0, 3, 0) with offset (0, 1, 0)
        // and no rotation puts the object at (0, 2, 0).
        Vec3 p = FromBt(t.getOrigin()) - q * s->offset;
        s->owner->SetPositionAndRotation(p, q);
        // Without this the next SyncPoses would take the written pose for a move by code and wake
        // the body again.
        s->version = s->owner->PoseVersion();
    }
}

void PhysicsWorld::Step(float dt) {
    Flush();
    // A tree grown one entry at a time (a scene load adds hundreds) ends lopsided, and Bullet's
    // incremental passes mend it slowly: after a burst of entries both trees are rebuilt
    // balanced, which every ray and sweep of the scene then profits from.
    if (insertsSinceBalance >= kBalanceAfterInserts) {
        broadphase.m_sets[0].optimizeTopDown();
        broadphase.m_sets[1].optimizeTopDown();
        insertsSinceBalance = 0;
    }
    // Fields go in before the poses, so this step already runs with the mass, drag and gravity
    // written since the last one.
    for (PhysicsSlot* s : bodySlots) ApplyBodyFields(*s, dt);
    SyncPoses();
    // Resting bodies keep their broadphase entries among the moving ones: an entry left alone
    // moves to the resting tree and back when its body wakes, and the tree allocates a node.
    for (PhysicsSlot* s : bodySlots)
        if (s->inWorld && !s->object->isActive()) world.updateSingleAabb(s->object.get());
    // With 0 substeps Bullet advances once by exactly dt and keeps no remainder.
    world.stepSimulation(dt, 0, dt);
    WriteBack();
    // WriteBack has moved objects, and triggers or movers on objects below them must follow before
    // overlaps are tested.
    SyncPoses();
    UpdateTriggers();
    // Callbacks run last, when the pair array is no longer being walked, so they may add, remove
    // or move colliders.
    Dispatch();
}

// ---------------------------------------------------------------------------------------------
namespace {

// Which colliders of one broadphase pair overlap (compound children count on their own).
struct PairProbe : btCollisionWorld::ContactResultCallback {
    struct Found {
        Collider* a;
        Collider* b;
    };
    // Holds at most 8 different collider pairs for one pair of objects; further ones are ignored.
    Found found[8];
    int count = 0;

    void Add(const btCollisionObject* o0, int index0, const btCollisionObject* o1, int index1) {
        PhysicsSlot* s0 = SlotOf(o0);
        PhysicsSlot* s1 = SlotOf(o1);
        if (!s0 || !s1 || count == 8) return;
        Collider* a = s0->PartCollider(index0);
        Collider* b = s1->PartCollider(index1);
        // Colliders on the same object do not report each other.
        if (!a || !b || a->Owner() == b->Owner()) return;
        // Trigger side first, so its object hears first.
        if (!a->isTrigger || (b->isTrigger && b->Owner()->Serial() < a->Owner()->Serial())) std::swap(a, b);
        // A mesh or a compound can report one collider pair through several contact points; it is
        // stored once.
        for (int i = 0; i < count; ++i)
            if (found[i].a == a && found[i].b == b) return;
        found[count++] = {a, b};
    }
    // The full contact test's answer, for pairs the yes/no test leaves open.
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet may also report points that are close but still apart, with a positive distance;
        // those do not count.
        if (cp.getDistance() <= kTouch) Add(w0->getCollisionObject(), index0, w1->getCollisionObject(), index1);
        return 0;
    }
};

// One convex piece of a collision object: a compound's child, or the whole shape (index -1).
struct Piece {
    const btConvexShape* shape;
    btTransform pose;
    int index;
};

// Decides whether the quick test may be used. One piece that is not convex, such as a triangle
// mesh, rules it out for the whole object.
bool AllConvex(const btCollisionObject& o) {
    const btCollisionShape* shape = o.getCollisionShape();
    if (!shape->isCompound()) return shape->isConvex();
    auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (!compound->getChildShape(i)->isConvex()) return false;
    return true;
}

template <class Fn>
void ForEachPiece(const btCollisionObject& o, Fn fn) {
    // Callers must have checked AllConvex, as the casts below are not checked.
    const btCollisionShape* shape = o.getCollisionShape();
    if (!shape->isCompound()) {
        fn(Piece{static_cast<const btConvexShape*>(shape), o.getWorldTransform(), -1});
        return;
    }
    auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        fn(Piece{static_cast<const btConvexShape*>(compound->getChildShape(i)),
                 o.getWorldTransform() * compound->getChildTransform(i), i});
}

// Two boxes by their separating axes: three face normals of each and the nine edge crossings.
bool BoxesOverlap(const btBoxShape& a, const btTransform& ta, const btBoxShape& b, const btTransform& tb) {
    const btVector3 ea = a.getHalfExtentsWithMargin(), eb = b.getHalfExtentsWithMargin();
    const btMatrix3x3& A = ta.getBasis();
    const btMatrix3x3& B = tb.getBasis();
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    const auto separates = [&](const btVector3& axis) {
        btScalar ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += ea[i] * btFabs(A.getColumn(i).dot(axis));
            rb += eb[i] * btFabs(B.getColumn(i).dot(axis));
        }
        // Separated when the centres lie further apart along the axis than both projected half
        // sizes together: for half sizes of 0.5, a gap of 1.2 separates and 1.0 still touches.
        return btFabs(d.dot(axis)) > ra + rb;
    };
    for (int i = 0; i < 3; ++i)
        if (separates(A.getColumn(i)) || separates(B.getColumn(i))) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const btVector3 axis = A.getColumn(i).cross(B.getColumn(j));
            // Nearly parallel edges give a cross product close to zero, which is no usable axis;
            // the face normals cover that case.
            if (axis.length2() > btScalar(1e-10) && separates(axis)) return false;
        }
    return true;
}

bool SphereBoxOverlap(const btSphereShape& sphere, const btVector3& centre, const btBoxShape& box, const btTransform& tb) {
    const btVector3 local = tb.invXform(centre);
    const btVector3 he = box.getHalfExtentsWithMargin();
    btVector3 closest = local;
    // Clamping gives the box point nearest to the sphere's centre. With half extents of 1, radius
    // 0.5 and the centre at (1.4, 0, 0), the squared distance is 0.16 against 0.25, so they
    // overlap. A centre inside the box gives 0.
    for (int i = 0; i < 3; ++i) closest[i] = btClamped(local[i], -he[i], he[i]);
    return (local - closest).length2() <= sphere.getRadius() * sphere.getRadius();
}

// Yes, no, or -1 when the convex test cannot tell (the full contact test then decides). The
// margins count as solid, as in the contact tests; box-box, sphere-box and sphere-sphere are
// exact as theirs are.
int PiecesOverlap(const Piece& p, const Piece& q) {
    const int tp = p.shape->getShapeType(), tq = q.shape->getShapeType();
    if (tp == BOX_SHAPE_PROXYTYPE && tq == BOX_SHAPE_PROXYTYPE)
        return BoxesOverlap(*static_cast<const btBoxShape*>(p.shape), p.pose, *static_cast<const btBoxShape*>(q.shape), q.pose);
    if (tp == SPHERE_SHAPE_PROXYTYPE && tq == BOX_SHAPE_PROXYTYPE)
        return SphereBoxOverlap(*static_cast<const btSphereShape*>(p.shape), p.pose.getOrigin(),
                                *static_cast<const btBoxShape*>(q.shape), q.pose);
    if (tp == BOX_SHAPE_PROXYTYPE && tq == SPHERE_SHAPE_PROXYTYPE)
        return SphereBoxOverlap(*static_cast<const btSphereShape*>(q.shape), q.pose.getOrigin(),
                                *static_cast<const btBoxShape*>(p.shape), p.pose);
    if (tp == SPHERE_SHAPE_PROXYTYPE && tq == SPHERE_SHAPE_PROXYTYPE) {
        const btScalar r = static_cast<const btSphereShape*>(p.shape)->getRadius() +
                           static_cast<const btSphereShape*>(q.shape)->getRadius();
        return (p.pose.getOrigin() - q.pose.getOrigin()).length2() <= r * r;
    }
    btGjkEpaSolver2::sResults result;
    const btVector3 guess = q.pose.getOrigin() - p.pose.getOrigin();
    // Without margins GJK measures the cores; the margins wrap them.
    if (btGjkEpaSolver2::Distance(p.shape, p.pose, q.shape, q.pose, guess, result))
        return result.distance <= p.shape->getMargin() + q.shape->getMargin() + kTouch;
    // Distance also fails when the cores themselves overlap, which is a clear yes. A failure for
    // another reason gives -1.
    return result.status == btGjkEpaSolver2::sResults::Penetrating ? 1 : -1;
}

}  // namespace

// Which colliders of a trigger pair overlap: a yes/no test per convex piece, much cheaper than
// contact points with their depths. Meshes, and pairs the test cannot tell, get the full test.
static void ProbePair(btCollisionWorld& world, btCollisionObject* o0, btCollisionObject* o1, PairProbe& probe) {
    if (!AllConvex(*o0) || !AllConvex(*o1)) {
        world.contactPairTest(o0, o1, probe);
        return;
    }
    bool undecided = false;
    ForEachPiece(*o0, [&](const Piece& p) {
        btVector3 pMin, pMax;
        p.shape->getAabb(p.pose, pMin, pMax);
        ForEachPiece(*o1, [&](const Piece& q) {
            btVector3 qMin, qMax;
            q.shape->getAabb(q.pose, qMin, qMax);
            // Pieces whose boxes do not meet are skipped. Once one pair is undecided, the rest is
            // pointless, since the full test covers the whole object pair.
            if (undecided || !TestAabbAgainstAabb2(pMin, pMax, qMin, qMax)) return;
            const int overlap = PiecesOverlap(p, q);
            if (overlap < 0) undecided = true;
            else if (overlap) probe.Add(o0, p.index, o1, q.index);
        });
    });
    if (undecided) {
        // Pairs found so far are discarded, because the full test finds them again.
        probe.count = 0;
        world.contactPairTest(o0, o1, probe);
    }
}

void PhysicsWorld::UpdateTriggers() {
    // Contacts confirmed in this pass get the new stamp; those still carrying an older one
    // afterwards have ended.
    ++step;
    btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* o0 = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        PhysicsSlot* s0 = SlotOf(o0);
        PhysicsSlot* s1 = SlotOf(o1);
        if (!s0 || !s1 || (!s0->trigger && !s1->trigger)) continue;
        PairProbe probe;
        ProbePair(world, o0, o1, probe);
        for (int k = 0; k < probe.count; ++k) {
            Collider* a = probe.found[k].a;
            Collider* b = probe.found[k].b;
            const uint64_t key = PairKey(a->id_, b->id_);
            // contacts stays sorted by key: the search gives either the existing entry or the
            // place to insert a new one.
            auto it = std::lower_bound(contacts.begin(), contacts.end(), key,
                                       [](const TriggerContact& c, uint64_t k) { return c.key < k; });
            if (it == contacts.end() || it->key != key) {
                // Starts unannounced; Dispatch sets the mark when it sends the enter callback.
                it = contacts.insert(it, TriggerContact{key, a, b, 0, false});
                events.push_back({key, true, a, b});
            }
            it->stamp = step;
        }
    }
    // A leave is queued only if the enter was delivered, so listeners do not hear of an end
    // without a beginning.
    for (const TriggerContact& c : contacts)
        if (c.stamp != step && c.announced) events.push_back({c.key, false, c.a, c.b});
    std::erase_if(contacts, [this](const TriggerContact& c) { return c.stamp != step; });
}

TriggerContact* PhysicsWorld::FindContact(uint64_t key) {
    auto it = std::lower_bound(contacts.begin(), contacts.end(), key,
                               [](const TriggerContact& c, uint64_t k) { return c.key < k; });
    // The pointer is good only until contacts is next changed.
    return it != contacts.end() && it->key == key ? &*it : nullptr;
}

void PhysicsWorld::Dispatch() {
    if (events.empty()) return;
    // Leaves before enters, each by key: the same run gives the same order.
    std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        if (x.enter != y.enter) return !x.enter;
        return x.key < y.key;
    });
    for (size_t i = 0; i < events.size(); ++i) {
        Event e = events[i];
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        // An earlier callback may have destroyed one of the two colliders.
        if (!a || !b) continue;
        if (e.enter) {
            TriggerContact* c = FindContact(e.key);
            if (!c || c->announced) continue;  // left again meanwhile
            // Set before the callback: if a listener deactivates one of the colliders during its
            // enter, DropContactsOf sees the contact as announced and sends the matching leave.
            c->announced = true;
        }
        Notify(a, b, e.enter);
    }
    events.clear();
}

void PhysicsWorld::DropContactsOf(Collider* c, bool notify) {
    if (contacts.empty()) return;
    // Pairs are collected first and notified after the erase, because a callback may change
    // contacts itself. The references show whether both colliders still exist when their turn
    // comes.
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> leaving;
    std::erase_if(contacts, [&](const TriggerContact& k) {
        if (k.a.get() != c && k.b.get() != c) return false;
        if (k.announced) leaving.emplace_back(k.a, k.b);
        return true;
    });
    if (!notify) return;
    for (auto& [a, b] : leaving)
        if (a && b) Notify(a.get(), b.get(), false);
}

static void NotifyObject(Object* o, Collider& other, bool enter) {
    if (!o) return;
    const auto& comps = o->Components();
    // Goes by index and reads the size each time, since a callback may add components and move the
    // storage an iterator points into.
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (!c->IsActive()) continue;
        if (enter) c->OnTriggerEntered(other);
        else c->OnTriggerLeft(other);
    }
}

void PhysicsWorld::Notify(Collider* a, Collider* b, bool enter) {
    // The first object's callbacks may destroy either collider; the second object is told only if
    // both are still there.
    Ref<Collider> ra(a), rb(b);
    NotifyObject(a->Owner(), *b, enter);
    if (ra && rb) NotifyObject(b->Owner(), *a, enter);
}

}  // namespace gh
