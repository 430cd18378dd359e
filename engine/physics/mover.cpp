// mover.cpp - the capsule mover: collide-and-slide over Bullet convex sweeps.
//
// A move is three sweeps phases: up (jump part, plus the step height when grounded), across
// (sliding along walls, up walkable slopes), and down (the step height back plus the fall part).
// A step that ends higher without walkable ground under it is undone and the move retried flat,
// so steep slopes cannot be climbed in stair steps.
#include <cmath>

#include "engine/core/time.h"
#include "engine/physics/physics_world.h"

namespace gh {

namespace {

constexpr int kMaxSlides = 4;

PhysicsSlot* SlotOf(const btCollisionObject* o) { return o ? static_cast<PhysicsSlot*>(o->getUserPointer()) : nullptr; }

bool IsSelfOrBelow(const Object* o, const Object* self) {
    for (; o; o = o->Parent())
        if (o == self) return true;
    return false;
}

struct MoverSweep : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* self = nullptr;
    const Object* selfOwner = nullptr;
    btVector3 dir{0, 0, 0};
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    const btCollisionObject* object = nullptr;
    int child = -1;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self) return false;
        const PhysicsSlot* s = SlotOf(o);
        // Carried things sit below the mover's object: they never block it.
        return s && !s->trigger && !IsSelfOrBelow(s->owner, selfOwner);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Grazing or moving away from the surface: not a block.
        if (n.dot(dir) >= -1e-4f) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = n.normalized();
        point = r.m_hitPointLocal;
        object = r.m_hitCollisionObject;
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

enum class Phase { Up, Across, Down };

struct MoveRun {
    PhysicsWorld* w = nullptr;
    const btConvexShape* shape = nullptr;
    const btCollisionObject* self = nullptr;
    const Object* owner = nullptr;
    float skin = 0.02f;
    float cosLimit = 0.7f;
    float halfSegment = 0.5f;  // capsule centre to the centre of a cap
    btVector3 moveDir{0, 0, 0};
    uint8_t flags = 0;
    bool landedWalkable = false;
    std::vector<TouchHit>* touches = nullptr;

    void Touch(const MoverSweep& hit, const btVector3& centre, float moveLength) {
        const PhysicsSlot* s = SlotOf(hit.object);
        Collider* c = s ? s->PartCollider(hit.child) : nullptr;
        float dy = float(hit.point.y() - centre.y());
        if (dy > halfSegment) flags |= kCollidedAbove;
        else if (dy < -halfSegment) flags |= kCollidedBelow;
        else flags |= kCollidedSides;
        if (!c) return;
        for (TouchHit& t : *touches)
            if (t.collider == c) return;
        TouchHit t;
        t.collider = c;
        t.object = c->Owner();
        t.point = FromBt(hit.point);
        t.normal = FromBt(hit.normal);
        t.moveDirection = FromBt(moveDir);
        t.moveLength = moveLength;
        touches->push_back(t);
    }

    // Sweeps p along motion, sliding up to kMaxSlides times; returns the distance covered.
    void Slide(btVector3& p, btVector3 motion, Phase phase) {
        btVector3 prevNormal(0, 0, 0);
        const float total = float(motion.length());
        for (int i = 0; i < kMaxSlides; ++i) {
            btScalar len = motion.length();
            if (len < 1e-6f) return;
            btVector3 dir = motion / len;
            MoverSweep sweep;
            sweep.self = self;
            sweep.selfOwner = owner;
            sweep.dir = dir;
            btTransform a(btQuaternion::getIdentity(), p), b(btQuaternion::getIdentity(), p + motion);
            w->world.convexSweepTest(shape, a, b, sweep, 0);
            if (!sweep.object) {
                p += motion;
                return;
            }
            btScalar f = sweep.m_closestHitFraction;
            btScalar moved = std::max<btScalar>(0, f * len - skin);
            p += dir * moved;
            Touch(sweep, p, total);
            btVector3 n = sweep.normal;
            const bool walkable = n.y() >= cosLimit;
            motion = dir * (len * (1 - f));
            if (phase == Phase::Down && walkable) {
                landedWalkable = true;
                return;
            }
            if (phase == Phase::Up) return;  // a ceiling ends the rise
            if (phase == Phase::Across && !walkable) {
                // Walls and steep slopes block like walls: no climbing along them.
                n.setY(0);
                if (n.length2() < 1e-8f) return;
                n.normalize();
            }
            motion -= n * motion.dot(n);
            if (phase == Phase::Across && !walkable) motion.setY(std::min<btScalar>(motion.y(), 0));
            if (i > 0 && motion.dot(prevNormal) < 0) {
                // In a crease between two surfaces: follow their common line.
                btVector3 crease = n.cross(prevNormal);
                if (crease.length2() < 1e-8f) return;
                crease.normalize();
                motion = crease * motion.dot(crease);
            }
            prevNormal = n;
        }
    }

    btVector3 Attempt(const btVector3& start, const btVector3& across, float vertical, float step) {
        btVector3 p = start;
        const btVector3 up(0, 1, 0);
        float rise = step + std::max(0.0f, vertical);
        if (rise > 0) Slide(p, up * rise, Phase::Up);
        float lifted = float(p.y() - start.y());
        if (vertical > 0 && lifted < rise - 1e-4f) flags |= kCollidedAbove;
        Slide(p, across, Phase::Across);
        float fall = std::min(lifted, step) + std::max(0.0f, -vertical);
        if (fall > 0) Slide(p, -up * fall, Phase::Down);
        return p;
    }
};

}  // namespace

uint8_t CapsuleMover::Move(Vec3 displacement) {
    Object* o = Owner();
    if (!o) return kCollidedNone;
    const Time& clock = GameTime();
    float dt = clock.inFixedStep ? clock.fixedDelta : float(clock.time - lastMoveTime_);
    if (!clock.inFixedStep && (lastMoveTime_ < 0 || dt <= 0)) dt = clock.delta;
    lastMoveTime_ = clock.time;

    PhysicsWorld* w = world_ ? &world_->Backend() : nullptr;
    if (w) w->Flush();
    PhysicsSlot* s = slot_;
    if (!w || !s || !s->object || !s->shape) {
        // Not in a physics world: move freely.
        o->Translate(displacement);
        velocity_ = dt > 0 ? displacement / dt : Vec3(0);
        flags_ = kCollidedNone;
        grounded_ = false;
        return flags_;
    }

    auto* capsule = static_cast<const btCapsuleShape*>(s->shape.get());
    MoveRun run;
    run.w = w;
    run.shape = capsule;
    run.self = s->object.get();
    run.owner = o;
    run.skin = std::max(1e-4f, skinWidth);
    run.cosLimit = std::cos(glm::radians(Clamp(slopeLimit, 0.0f, 90.0f)));
    run.halfSegment = float(capsule->getHalfHeight());
    float len = glm::length(displacement);
    run.moveDir = len > 1e-8f ? ToBt(displacement / len) : btVector3(0, 0, 0);
    touches_.clear();
    run.touches = &touches_;

    const btVector3 start = w->ColliderTransform(*this, s->scale).getOrigin();
    const btVector3 across(displacement.x, 0, displacement.z);
    const float vertical = displacement.y;
    const bool stepping = grounded_ && stepOffset > 0 && vertical <= 0 && across.length2() > 1e-12f;

    btVector3 end = run.Attempt(start, across, vertical, stepping ? stepOffset : 0);
    if (stepping && end.y() > start.y() + 1e-3f && !run.landedWalkable) {
        // The step put us higher without ground we may stand on: do the move flat.
        run.flags = 0;
        run.landedWalkable = false;
        touches_.clear();
        end = run.Attempt(start, across, vertical, 0);
    }

    Vec3 moved = FromBt(end - start);
    o->SetPosition(o->Position() + moved);
    btTransform t = w->ColliderTransform(*this, s->scale);
    s->object->setWorldTransform(t);
    s->object->setInterpolationWorldTransform(t);
    if (s->inWorld) w->world.updateSingleAabb(s->object.get());
    s->version = o->PoseVersion();

    flags_ = run.flags;
    grounded_ = (flags_ & kCollidedBelow) != 0;
    velocity_ = dt > 0 ? moved / dt : Vec3(0);

    // Callbacks last: they may move things or push bodies.
    Ref<CapsuleMover> self(this);
    for (size_t i = 0; i < touches_.size() && self; ++i) {
        TouchHit hit = touches_[i];
        const auto& comps = o->Components();
        for (size_t k = 0; k < comps.size(); ++k)
            if (comps[k]->IsActive()) comps[k]->OnColliderTouched(hit);
    }
    return flags_;
}

}  // namespace gh
