// nav_crowd.cpp - agents on the Detour crowd: steering extras and the objects' poses.
#include "engine/nav/nav_crowd.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gh {
namespace {

// Closer than this to the stopping distance counts as there.
constexpr float kArriveSlack = 0.02f;
// An arrived agent sets off again only once the goal is this much farther, so it does not twitch.
constexpr float kLeaveSlack = 0.1f;
// A goal moved by less than this keeps its path and only slides the path's end.
constexpr float kSlideLimit = 1.0f;
// While the goal keeps sliding (a chase), search the whole path afresh this often.
constexpr float kSearchPeriod = 0.5f;
// Longest path the crowd keeps per agent (polygons).
constexpr int kMaxCorridor = 256;

bool IsPending(unsigned char s) {
    return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

float Dist(const float* a, const float* b) { return dtVdist(a, b); }

}  // namespace

NavCrowd::NavCrowd(NavMesh& mesh, int capacity) : mesh_(mesh.GetBackend()) {
    capacity_ = std::max(1, capacity);
    crowd_ = dtAllocCrowd();
    crowd_->init(capacity_, std::max(mesh_.settings.agentRadius, 0.5f), mesh_.mesh);
    slots_.resize(size_t(capacity_));
    straight_.resize(size_t(kMaxCorridor) * 3);
    pathScratch_.resize(size_t(kMaxCorridor));
}

NavCrowd::~NavCrowd() {
    for (Slot& s : slots_)
        if (s.agent) s.agent->slot_ = -1;
    dtFreeCrowd(crowd_);
}

void NavCrowd::FillParams(const NavAgent& a, dtCrowdAgentParams& p) const {
    std::memset(&p, 0, sizeof p);
    p.radius = std::max(0.01f, a.radius);
    p.height = std::max(0.01f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = std::max(0.0f, a.speed);
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    // No separation steering: it pushes away from every neighbour within the query range (4.5 m),
    // so a clown walking behind another slowed to about 1.3 m/s and one standing stunned shoved
    // passers-by metres aside. Avoidance alone steers round others without slowing a free walk.
    p.separationWeight = 0.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
}

void NavCrowd::Add(NavAgent& agent) {
    if (agent.slot_ >= 0) return;
    if (count_ == capacity_) Grow();
    dtCrowdAgentParams p;
    FillParams(agent, p);
    const Vec3 pos = agent.Owner()->Position();
    float ext[3];
    mesh_.SnapExtents(ext);
    // The crowd places agents with a small search box; find the floor under the object first.
    float at[3] = {pos.x, pos.y, pos.z};
    dtPolyRef ref = 0;
    mesh_.query->findNearestPoly(&pos.x, ext, &mesh_.filter, &ref, at);
    if (!ref) dtVcopy(at, &pos.x);
    const int idx = crowd_->addAgent(at, &p);
    if (idx < 0) return;
    slots_[size_t(idx)] = Slot{};
    slots_[size_t(idx)].agent = &agent;
    slots_[size_t(idx)].written = pos;
    agent.slot_ = idx;
    ++count_;
}

void NavCrowd::Remove(NavAgent& agent) {
    if (agent.slot_ < 0) return;
    crowd_->removeAgent(agent.slot_);
    slots_[size_t(agent.slot_)] = Slot{};
    agent.slot_ = -1;
    --count_;
}

// The crowd's size is fixed at creation: move everyone to a bigger one, keeping their goals.
void NavCrowd::Grow() {
    const int newCapacity = capacity_ * 2;
    dtCrowd* bigger = dtAllocCrowd();
    bigger->init(newCapacity, std::max(mesh_.settings.agentRadius, 0.5f), mesh_.mesh);
    std::vector<Slot> moved(static_cast<size_t>(newCapacity));
    for (int i = 0; i < capacity_; ++i) {
        Slot& s = slots_[size_t(i)];
        if (!s.agent) continue;
        const dtCrowdAgent* old = crowd_->getAgent(i);
        const int idx = bigger->addAgent(old->npos, &old->params);
        if (old->targetState == DT_CROWDAGENT_TARGET_VALID || IsPending(old->targetState))
            bigger->requestMoveTarget(idx, old->targetRef, old->targetPos);
        moved[size_t(idx)] = s;
        moved[size_t(idx)].remainingFresh = false;
        s.agent->slot_ = idx;
    }
    dtFreeCrowd(crowd_);
    crowd_ = bigger;
    capacity_ = newCapacity;
    slots_ = std::move(moved);
}

const dtCrowdAgent* NavCrowd::Agent(const NavAgent& a) const {
    return a.slot_ >= 0 ? crowd_->getAgent(a.slot_) : nullptr;
}
dtCrowdAgent* NavCrowd::Editable(const NavAgent& a) const {
    return a.slot_ >= 0 ? crowd_->getEditableAgent(a.slot_) : nullptr;
}

bool NavCrowd::OnMesh(const NavAgent& a) const {
    const dtCrowdAgent* ag = Agent(a);
    return ag && ag->state != DT_CROWDAGENT_STATE_INVALID;
}

float NavCrowd::CornerDistance(const dtCrowdAgent& ag, bool& exact) {
    float d = 0;
    const float* from = ag.npos;
    for (int i = 0; i < ag.ncorners; ++i) {
        d += Dist(from, &ag.cornerVerts[3 * i]);
        from = &ag.cornerVerts[3 * i];
    }
    exact = ag.ncorners == 0 || (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
    return d;
}

float NavCrowd::MeasurePath(const dtCrowdAgent& ag) const {
    int n = 0;
    mesh_.query->findStraightPath(ag.npos, ag.corridor.getTarget(), ag.corridor.getPath(), ag.corridor.getPathCount(),
                                  straight_.data(), nullptr, nullptr, &n, kMaxCorridor);
    float d = 0;
    const float* from = ag.npos;
    for (int i = 0; i < n; ++i) {
        d += Dist(from, &straight_[size_t(3 * i)]);
        from = &straight_[size_t(3 * i)];
    }
    return d;
}

bool NavCrowd::SamePoint(const float* a, const float* b, float tolerance) const {
    return dtVdistSqr(a, b) < tolerance * tolerance;
}

bool NavCrowd::SetDestination(NavAgent& a, Vec3 target) {
    dtCrowdAgent* ag = Editable(a);
    if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID) return false;
    float ext[3], q[3];
    mesh_.SnapExtents(ext);
    dtPolyRef ref = 0;
    mesh_.query->findNearestPoly(&target.x, ext, &mesh_.filter, &ref, q);
    if (!ref) return false;
    Slot& s = slots_[size_t(a.slot_)];

    // Game code re-sends its goal every frame: the same goal keeps the path as it is.
    const bool valid = ag->targetState == DT_CROWDAGENT_TARGET_VALID;
    if ((valid || IsPending(ag->targetState)) && ref == ag->targetRef && SamePoint(q, ag->targetPos, 1e-3f))
        return true;

    // A goal that moves a little (a chased player) slides the end of the path instead of a new search.
    if (valid && s.sinceSearch < kSearchPeriod && ag->corridor.getLastPoly() == ag->targetRef &&
        SamePoint(q, ag->targetPos, kSlideLimit) && ag->corridor.moveTargetPosition(q, mesh_.query, &mesh_.filter) &&
        ag->corridor.getLastPoly() == ref && dtVdist2DSqr(ag->corridor.getTarget(), q) < 1e-4f) {
        // The slide keeps the old height; put the end exactly on the goal.
        const int n = std::min(ag->corridor.getPathCount(), kMaxCorridor);
        std::copy_n(ag->corridor.getPath(), n, pathScratch_.begin());
        ag->corridor.setCorridor(q, pathScratch_.data(), n);
        ag->targetRef = ref;
        dtVcopy(ag->targetPos, q);
        s.remainingFresh = false;
        return true;
    }

    if (!crowd_->requestMoveTarget(a.slot_, ref, q)) return false;
    s.sinceSearch = 0;
    s.arrived = false;
    s.remaining = kUnknown;
    s.remainingFresh = false;
    ag->params.maxSpeed = a.stopped_ ? 0.0f : std::max(0.0f, a.speed);
    return true;
}

Vec3 NavCrowd::Destination(const NavAgent& a) const {
    const dtCrowdAgent* ag = Agent(a);
    if (!ag) return a.Owner()->Position();
    if (ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetState != DT_CROWDAGENT_TARGET_VELOCITY)
        return {ag->targetPos[0], ag->targetPos[1], ag->targetPos[2]};
    return {ag->npos[0], ag->npos[1], ag->npos[2]};
}

Vec3 NavCrowd::Velocity(const NavAgent& a) const {
    const dtCrowdAgent* ag = Agent(a);
    return ag ? Vec3{ag->vel[0], ag->vel[1], ag->vel[2]} : Vec3{0};
}

bool NavCrowd::PathPending(const NavAgent& a) const {
    const dtCrowdAgent* ag = Agent(a);
    return ag && IsPending(ag->targetState);
}

bool NavCrowd::HasPath(const NavAgent& a) const {
    const dtCrowdAgent* ag = Agent(a);
    if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID) return false;
    // A replan keeps walking the old path meanwhile.
    return ag->targetState == DT_CROWDAGENT_TARGET_VALID || (IsPending(ag->targetState) && ag->targetReplan);
}

NavPathStatus NavCrowd::PathStatus(const NavAgent& a) const {
    const dtCrowdAgent* ag = Agent(a);
    if (!HasPath(a)) return NavPathStatus::kInvalid;
    return ag->corridor.getLastPoly() == ag->targetRef ? NavPathStatus::kComplete : NavPathStatus::kPartial;
}

float NavCrowd::RemainingDistance(const NavAgent& a) const {
    const dtCrowdAgent* ag = Agent(a);
    if (!ag || ag->targetState != DT_CROWDAGENT_TARGET_VALID) return kUnknown;
    Slot& s = const_cast<Slot&>(slots_[size_t(a.slot_)]);
    if (!s.remainingFresh || !s.remainingExact) {
        s.remaining = MeasurePath(*ag);
        s.remainingExact = true;
        s.remainingFresh = true;
    }
    return s.remaining;
}

void NavCrowd::Place(int idx, NavAgent& agent, Vec3 p) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(idx);
    float ext[3], q[3];
    mesh_.SnapExtents(ext);
    dtPolyRef ref = 0;
    mesh_.query->findNearestPoly(&p.x, ext, &mesh_.filter, &ref, q);
    if (!ref) dtVcopy(q, &p.x);
    // The same reset the crowd makes for a new agent, keeping its slot.
    ag->corridor.reset(ref, q);
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0;
    ag->targetReplanTime = 0;
    ag->nneis = 0;
    ag->ncorners = 0;
    dtVset(ag->dvel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->vel, 0, 0, 0);
    dtVcopy(ag->npos, q);
    ag->desiredSpeed = 0;
    ag->state = ref ? DT_CROWDAGENT_STATE_WALKING : DT_CROWDAGENT_STATE_INVALID;
    ag->targetState = DT_CROWDAGENT_TARGET_NONE;
    ag->targetRef = 0;
    Slot& s = slots_[size_t(idx)];
    s.remaining = kUnknown;
    s.remainingFresh = false;
    s.arrived = false;
    s.written = {q[0], q[1], q[2]};
    if (ref) agent.Owner()->SetPosition(s.written);
}

bool NavCrowd::Warp(NavAgent& a, Vec3 p) {
    if (a.slot_ < 0) return false;
    Place(a.slot_, a, p);
    return OnMesh(a);
}

void NavCrowd::ResetPath(NavAgent& a) {
    if (a.slot_ < 0) return;
    crowd_->resetMoveTarget(a.slot_);
    Slot& s = slots_[size_t(a.slot_)];
    s.remaining = kUnknown;
    s.remainingFresh = false;
    s.arrived = false;
}

void NavCrowd::Stop(NavAgent& a) {
    dtCrowdAgent* ag = Editable(a);
    if (!ag) return;
    ag->params.maxSpeed = 0;
    dtVset(ag->dvel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->vel, 0, 0, 0);
}

void NavCrowd::Update(float dt) {
    if (!(dt > 0) || count_ == 0) return;

    // --- steer: settings from the components, speed from stopping distance and braking ---
    for (int i = 0; i < capacity_; ++i) {
        Slot& s = slots_[size_t(i)];
        if (!s.agent) continue;
        NavAgent& a = *s.agent;
        // Someone else moved the object: the agent goes where the object now is.
        const Vec3 pos = a.Owner()->Position();
        if (glm::dot(pos - s.written, pos - s.written) > 1e-6f) Place(i, a, pos);

        dtCrowdAgent* ag = crowd_->getEditableAgent(i);
        dtCrowdAgentParams& p = ag->params;
        p.radius = std::max(0.01f, a.radius);
        p.height = std::max(0.01f, a.height);
        p.maxAcceleration = std::max(0.0f, a.acceleration);
        p.collisionQueryRange = p.radius * 12.0f;
        p.pathOptimizationRange = p.radius * 30.0f;
        float speed = std::max(0.0f, a.speed);
        if (a.stopped_ || s.arrived) {
            speed = 0;
        } else if (a.autoBraking && ag->targetState == DT_CROWDAGENT_TARGET_VALID && s.remaining != kUnknown) {
            // Slow down so that the acceleration brakes to a stop at the stopping distance.
            const float brake = p.maxAcceleration > 0 ? speed * speed / (2 * p.maxAcceleration) : 0;
            const float left = s.remaining - std::max(0.0f, a.stoppingDistance);
            if (left < brake) speed = std::min(speed, std::sqrt(2 * p.maxAcceleration * std::max(0.0f, left)));
        }
        p.maxSpeed = speed;
        s.sinceSearch += dt;
    }

    crowd_->update(dt, nullptr);

    // --- measure what is left, hold arrived agents, place and turn the objects ---
    for (int i = 0; i < capacity_; ++i) {
        Slot& s = slots_[size_t(i)];
        if (!s.agent) continue;
        NavAgent& a = *s.agent;
        dtCrowdAgent* ag = crowd_->getEditableAgent(i);
        if (ag->state == DT_CROWDAGENT_STATE_INVALID) continue;

        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            const float stop = std::max(0.0f, a.stoppingDistance);
            bool exact = false;
            float d = CornerDistance(*ag, exact);
            // Corners only reach four turns ahead; measure the whole path when braking may be near.
            if (!exact && a.acceleration > 0 && d - stop < a.speed * a.speed / (2 * a.acceleration) + 1.0f) {
                d = MeasurePath(*ag);
                exact = true;
            }
            s.remaining = d;
            s.remainingExact = exact;
            s.remainingFresh = true;
            if (exact && d <= stop + kArriveSlack) {
                s.arrived = true;
                dtVset(ag->dvel, 0, 0, 0);
                dtVset(ag->nvel, 0, 0, 0);
                dtVset(ag->vel, 0, 0, 0);
            } else if (s.arrived && d > stop + kLeaveSlack) {
                s.arrived = false;
            }
        } else {
            s.remaining = kUnknown;
            s.remainingFresh = false;
            s.arrived = false;
        }

        Object& o = *a.Owner();
        const Vec3 np{ag->npos[0], ag->npos[1], ag->npos[2]};
        if (np != s.written) {
            o.SetPosition(np);
            s.written = np;
        }
        const float vx = ag->vel[0], vz = ag->vel[2];
        if (vx * vx + vz * vz > 0.0025f && a.angularSpeed > 0) {
            const Vec3 f = o.Forward();
            const float current = std::atan2(f.x, f.z);
            float turn = std::atan2(vx, vz) - current;
            turn = std::remainder(turn, 2.0f * 3.14159265f);
            const float maxTurn = glm::radians(a.angularSpeed) * dt;
            turn = std::clamp(turn, -maxTurn, maxTurn);
            if (turn != 0) o.SetRotation(glm::angleAxis(current + turn, kUp));
        }
    }
}

}  // namespace gh
