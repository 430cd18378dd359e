// queries.cpp - ray casts, sphere casts and sphere overlaps against the world.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"

namespace gh {

namespace {

// The default for queries in Global mode. SetQueriesHitTriggers changes it, and HitTriggers reads
// it when a query starts, so a change takes effect from the next query.
bool g_queriesHitTriggers = true;

// Gives null for a null object or one without a user pointer; both filters below treat that as no
// hit.
PhysicsSlot* SlotOf(const btCollisionObject* o) { return o ? static_cast<PhysicsSlot*>(o->getUserPointer()) : nullptr; }

// A mode other than Collide or Global shuts triggers out, whatever the default says.
bool HitTriggers(TriggerMode mode) {
    return mode == TriggerMode::Collide || (mode == TriggerMode::Global && g_queriesHitTriggers);
}

// Cheap rejection on the slot; compound bodies check their part's layer per hit.
bool SlotPasses(const btBroadphaseProxy* proxy, uint32_t mask, bool triggers) {
    const PhysicsSlot* s = SlotOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!s || (s->trigger && !triggers)) return false;
    // A compound's parts may sit on different layers, so its owner's layer proves nothing here. It
    // passes whatever the mask, and PassingPart settles the matter once the child that was hit is
    // known.
    return s->compound || (s->owner->LayerBit() & mask) != 0;
}

// Turns a hit into the collider to report, or null when there is no slot, no collider for that
// child, or the collider's owner is on a layer outside the mask.
Collider* PassingPart(const btCollisionObject* o, int childIndex, uint32_t mask) {
    const PhysicsSlot* s = SlotOf(o);
    Collider* c = s ? s->PartCollider(childIndex) : nullptr;
    if (!c || !(c->Owner()->LayerBit() & mask)) return nullptr;
    return c;
}

// Keeps the nearest acceptable hit of a ray. Bullet first asks needsCollision per broadphase
// proxy, then hands hits to addSingleResult, whose return value is the fraction beyond which
// further hits no longer matter.
struct RayProbe : btCollisionWorld::RayResultCallback {
    btVector3 from;
    uint32_t mask = kAllLayers;
    bool triggers = true;
    Collider* collider = nullptr;
    btVector3 normal{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override { return SlotPasses(proxy, mask, triggers); }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // Hits can arrive in any order, so a farther or equal one is dropped; on a tie the first
        // one stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        // For a compound shape Bullet puts the child index in m_triangleIndex; without shape info
        // the child is -1.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PassingPart(r.m_collisionObject, child, mask);
        // Returning the old fraction leaves the ray at its former length, so a filtered collider
        // does not hide what lies behind it.
        if (!c) return m_closestHitFraction;
        // Rays that start inside a solid do not see it (the viewer's own capsule). Bullet reports
        // such starts at fraction 0 or not at all, so only those need the exact look.
        if (r.m_hitFraction < 1e-3f && DistanceToCollider(*r.m_collisionObject, child, from) <= 1e-5f)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        // A normal in the object's own space is turned by the object's rotation: (0, 1, 0) on an
        // object rolled 90 degrees about z becomes (-1, 0, 0).
        normal = normalInWorld ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// The sphere's counterpart of RayProbe, with the same filters and cut-off. Here from is the
// sphere's centre at the start of the sweep, and radius serves the test for starting overlaps.
struct SweepProbe : btCollisionWorld::ConvexResultCallback {
    btVector3 from;
    float radius = 0;
    uint32_t mask = kAllLayers;
    bool triggers = true;
    Collider* collider = nullptr;
    btVector3 normal{0, 0, 0}, point{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override { return SlotPasses(proxy, mask, triggers); }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        // The overlap test further down has a slack of 1e-4, so mere touching still counts as a
        // hit: at radius 0.5 a collider 0.5 away is kept, since 0.5 is not below 0.4999, while one
        // 0.3 away is skipped.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PassingPart(r.m_hitCollisionObject, child, mask);
        if (!c) return m_closestHitFraction;
        // Casts skip what the sphere already overlaps where it starts (reported at fraction 0).
        if (r.m_hitFraction < 1e-3f && DistanceToCollider(*r.m_hitCollisionObject, child, from) < radius - 1e-4f)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        normal = normalInWorld ? r.m_hitNormalLocal
                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

// Gathers colliders rather than a nearest hit. Bullet calls addSingleResult per contact point, so
// one collider can turn up several times in a single query.
struct OverlapProbe : btCollisionWorld::ContactResultCallback {
    uint32_t mask = kAllLayers;
    bool triggers = true;
    const btCollisionObject* self = nullptr;
    std::vector<Collider*>* out = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Keeps the query object out of its own results.
        return proxy->m_clientObject != self && SlotPasses(proxy, mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // A positive distance is a gap between the shapes, not an overlap. The return value
        // shortens nothing here, unlike in the two casts.
        if (cp.getDistance() > 0) return 0;
        // The query object may be on either side of the pair; the collider wanted is on the other
        // side, and the child index must come from that same side.
        bool first = w0->getCollisionObject() != self;
        Collider* c = PassingPart(first ? w0->getCollisionObject() : w1->getCollisionObject(), first ? index0 : index1,
                                  mask);
        // The search keeps the list free of duplicates when several contact points belong to one
        // collider.
        if (c && std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
        return 0;
    }
};

// Null when no physics subsystem is active. Flush runs first so that colliders still pending and
// bodies marked dirty are in place before the query looks at the world.
PhysicsWorld* QueryWorld() {
    PhysicsSubsystem* p = PhysicsSubsystem::Active();
    if (!p) return nullptr;
    PhysicsWorld& w = p->Backend();
    w.Flush();
    return &w;
}

// Normalises the direction and limits the length, both written back through the references.
// Callers must use the changed maxDistance afterwards, because hit fractions refer to the
// shortened segment.
bool PrepareCast(Vec3 direction, float& maxDistance, btVector3& dir) {
    float len = glm::length(direction);
    // Written as negated comparisons so that NaN fails as well as zero or negative values.
    if (!(len > 1e-8f) || !(maxDistance > 0)) return false;
    dir = ToBt(direction / len);
    // Keeps the end point finite: direction (0, 0, 5) with an infinite distance becomes (0, 0, 1)
    // and 100000.
    if (!std::isfinite(maxDistance) || maxDistance > 1e5f) maxDistance = 1e5f;
    return true;
}

}  // namespace

void SetQueriesHitTriggers(bool hit) { g_queriesHitTriggers = hit; }
bool QueriesHitTriggers() { return g_queriesHitTriggers; }

// On false, hit is left as the caller passed it.
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RayHit& hit, uint32_t layerMask, TriggerMode mode) {
    btVector3 dir;
    PhysicsWorld* w = QueryWorld();
    if (!w || !PrepareCast(direction, maxDistance, dir)) return false;
    RayProbe probe;
    probe.from = ToBt(origin);
    probe.mask = layerMask;
    probe.triggers = HitTriggers(mode);
    btVector3 to = probe.from + dir * maxDistance;
    w->world.rayTest(probe.from, to, probe);
    if (!probe.collider) return false;
    hit.collider = probe.collider;
    hit.object = probe.collider->Owner();
    // The fraction runs along the whole segment: 0.25 of a 40 unit ray is 10 units.
    hit.distance = float(probe.m_closestHitFraction) * maxDistance;
    hit.point = FromBt(probe.from + dir * hit.distance);
    hit.normal = FromBt(probe.normal.normalized());
    return true;
}

bool SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, RayHit& hit, uint32_t layerMask,
                TriggerMode mode) {
    btVector3 dir;
    PhysicsWorld* w = QueryWorld();
    if (!w || !PrepareCast(direction, maxDistance, dir) || !(radius > 0)) return false;
    SweepProbe probe;
    probe.from = ToBt(origin);
    probe.radius = radius;
    probe.mask = layerMask;
    probe.triggers = HitTriggers(mode);
    // The sphere is shared by the queries of this world and keeps the last radius, so it must be
    // resized before each sweep, and two queries must not run at the same time.
    w->querySphere.setUnscaledRadius(radius);
    btTransform a(btQuaternion::getIdentity(), probe.from);
    btTransform b(btQuaternion::getIdentity(), probe.from + dir * maxDistance);
    w->world.convexSweepTest(&w->querySphere, a, b, probe, 0);
    if (!probe.collider) return false;
    hit.collider = probe.collider;
    hit.object = probe.collider->Owner();
    // This is how far the sphere's centre travels. The point below is where the surfaces touch, so
    // it does not lie at origin plus distance along the ray.
    hit.distance = float(probe.m_closestHitFraction) * maxDistance;
    hit.point = FromBt(probe.point);
    hit.normal = FromBt(probe.normal.normalized());
    return true;
}

int OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask, TriggerMode mode) {
    // Cleared before the checks, so a refused query leaves an empty list and not the previous
    // answer.
    out.clear();
    PhysicsWorld* w = QueryWorld();
    if (!w || !(radius > 0)) return 0;
    w->querySphere.setUnscaledRadius(radius);
    w->queryObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapProbe probe;
    probe.mask = layerMask;
    probe.triggers = HitTriggers(mode);
    probe.self = &w->queryObject;
    probe.out = &out;
    w->world.contactTest(&w->queryObject, probe);
    // Creation order, so the same scene lists the same way.
    std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->Owner()->Serial() < b->Owner()->Serial(); });
    return int(out.size());
}

// Allocates a new list per call; the overload above can reuse the caller's storage.
std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t layerMask, TriggerMode mode) {
    std::vector<Collider*> out;
    OverlapSphere(center, radius, out, layerMask, mode);
    return out;
}

}  // namespace gh
