// nav_agent.cpp - NavAgent, NavSubsystem and the helpers over the running mesh.
#include "engine/core/engine.h"
#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"
#include "engine/nav/nav_crowd.h"

#ifdef GH_NAV_WITH_PHYSICS
#include "engine/physics/physics.h"
#endif

namespace gh {
namespace {
// Connects agent components to a navigation mesh and the crowd that moves them. Agents attach to
// the active subsystem when activated and wait in its agents_ list; SceneLoaded gathers triangles,
// Build bakes them, and SetMesh makes a new crowd and adds the waiting agents to it. Frame then
// advances that crowd, while the NavAgent methods forward to it through Crowd() and fall back to a
// neutral answer when there is none. The crowd is built over the mesh, so it is dropped before the
// mesh is replaced.
NavSubsystem* g_active = nullptr;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}  // namespace

// --- NavAgent --------------------------------------------------------------------------------------

void NavAgent::Describe(TypeBuilder<NavAgent>& t) {
    t.Field("speed", &NavAgent::speed)
        .Field("angularSpeed", &NavAgent::angularSpeed)
        .Field("acceleration", &NavAgent::acceleration)
        .Field("stoppingDistance", &NavAgent::stoppingDistance)
        .Field("radius", &NavAgent::radius)
        .Field("height", &NavAgent::height)
        .Field("autoBraking", &NavAgent::autoBraking)
        .Op("ResetPath", &NavAgent::ResetPath);
}

// Null while the agent is detached, has no slot or the subsystem has no mesh. Callers must test
// for it, as this can change whenever a mesh is set or cleared.
NavCrowd* NavAgent::Crowd() const { return system_ && slot_ >= 0 ? system_->crowd_.get() : nullptr; }

void NavAgent::OnActivate() {
    // Without an active subsystem the agent stays unattached; SceneLoaded picks it up later.
    if (NavSubsystem* s = NavSubsystem::Active()) s->Attach(*this);
}
void NavAgent::OnDeactivate() {
    if (system_) system_->Detach(*this);
}
void NavAgent::OnDestroy() {
    // Does nothing if OnDeactivate came first, because Detach clears system_.
    if (system_) system_->Detach(*this);
}

bool NavAgent::SetDestination(Vec3 target) {
    NavCrowd* c = Crowd();
    return c && c->SetDestination(*this, target);
}
Vec3 NavAgent::Destination() const {
    NavCrowd* c = Crowd();
    return c ? c->Destination(*this) : Owner()->Position();
}
Vec3 NavAgent::Velocity() const {
    NavCrowd* c = Crowd();
    return c ? c->Velocity(*this) : Vec3{0};
}
float NavAgent::RemainingDistance() const {
    NavCrowd* c = Crowd();
    return c ? c->RemainingDistance(*this) : kInfinity;
}
bool NavAgent::HasPath() const {
    NavCrowd* c = Crowd();
    return c && c->HasPath(*this);
}
bool NavAgent::PathPending() const {
    NavCrowd* c = Crowd();
    return c && c->PathPending(*this);
}
NavPathStatus NavAgent::PathStatus() const {
    NavCrowd* c = Crowd();
    return c ? c->PathStatus(*this) : NavPathStatus::kInvalid;
}
void NavAgent::SetStopped(bool stopped) {
    // Recorded even without a crowd, so an agent can be stopped before the mesh exists. Going on
    // only clears the flag; only stopping calls the crowd.
    stopped_ = stopped;
    if (NavCrowd* c = Crowd(); c && stopped) c->Stop(*this);
}
bool NavAgent::Warp(Vec3 p) {
    NavCrowd* c = Crowd();
    return c && c->Warp(*this, p);
}
void NavAgent::ResetPath() {
    if (NavCrowd* c = Crowd()) c->ResetPath(*this);
}
bool NavAgent::IsOnMesh() const {
    NavCrowd* c = Crowd();
    return c && c->OnMesh(*this);
}

// --- NavSubsystem -----------------------------------------------------------------------------------

NavSubsystem::NavSubsystem(NavOptions options) : options_(std::move(options)) {
#ifdef GH_NAV_WITH_PHYSICS
    geometry_ = [](std::vector<Vec3>& v, std::vector<int>& i) { GatherStaticTriangles(v, i); };
#endif
    // Remembers the subsystem that was active, so that the destructor can hand the role back.
    previous_ = g_active;
    g_active = this;
}

NavSubsystem::~NavSubsystem() {
    crowd_.reset();
    // Agents may outlive the subsystem; with system_ null their later calls and their OnDeactivate
    // do not reach it.
    for (NavAgent* a : agents_) a->system_ = nullptr;
    agents_.clear();
    if (g_active == this) g_active = previous_;
}

NavSubsystem* NavSubsystem::Active() { return g_active; }

// Counts agents in the crowd, not those attached: 0 while there is no mesh, even if agents are
// waiting.
int NavSubsystem::AgentCount() const { return crowd_ ? crowd_->Count() : 0; }

void NavSubsystem::Attach(NavAgent& agent) {
    if (agent.system_ == this) return;
    // An agent belongs to one subsystem at a time, so it leaves the old list and crowd before
    // joining here.
    if (agent.system_) agent.system_->Detach(agent);
    agent.system_ = this;
    agents_.push_back(&agent);
    // Without a mesh the agent just waits in agents_ until SetMesh adds it.
    if (crowd_) crowd_->Add(agent);
}

void NavSubsystem::Detach(NavAgent& agent) {
    if (agent.system_ != this) return;
    if (crowd_) crowd_->Remove(agent);
    agents_.erase(std::remove(agents_.begin(), agents_.end(), &agent), agents_.end());
    agent.system_ = nullptr;
}

void NavSubsystem::SetMesh(std::unique_ptr<NavMesh> mesh) {
    // The old crowd was built over the old mesh and must go before that mesh is freed by the
    // assignment below.
    crowd_.reset();
    mesh_ = std::move(mesh);
    if (!mesh_) return;
    // Room for all attached agents from the start: with a capacity option of 64, 10 agents give 64
    // and 80 agents give 80.
    crowd_ = std::make_unique<NavCrowd>(*mesh_, std::max(options_.initialAgentCapacity, int(agents_.size())));
    for (NavAgent* a : agents_) crowd_->Add(*a);
}

void NavSubsystem::ClearMesh() { SetMesh(nullptr); }

bool NavSubsystem::Build(std::span<const Vec3> vertices, std::span<const int> indices, std::string_view what) {
    std::string error;
    NavBakeReport report;
    auto mesh = BakeNavMesh(vertices, indices, options_.bake, options_.cacheFolder, what, &report, &error);
    // Stored before the check, so LastBake() describes a failed bake as well.
    lastBake_ = report;
    if (!mesh) {
        LogWarning(error);
        // A failed build also drops the previous mesh, so agents do not go on walking on outdated
        // geometry.
        ClearMesh();
        return false;
    }
    // Headless runs must replay byte for byte: the time taken is left out of their log.
    bool timed = !Engine::Current() || !Engine::Current()->Options().headless;
    char line[256];
    // A string_view need not end in a zero byte, hence the explicit length. Text beyond 255
    // characters is cut off.
    std::snprintf(line, sizeof line, "navmesh%s%.*s: %s %d polygons from %d triangles", what.empty() ? "" : " of ",
                  int(what.size()), what.data(), report.fromCache ? "loaded" : "baked", report.polygons,
                  report.triangles);
    std::string text = line;
    // Rounds to whole milliseconds: 0.0126 s is logged as 13 ms.
    if (timed) text += " in " + std::to_string(int(report.seconds * 1000.0 + 0.5)) + " ms";
    Log(text);
    SetMesh(std::move(mesh));
    return true;
}

// Agents stay attached and lose only their crowd; they leave the list when they are deactivated or
// destroyed.
void NavSubsystem::SceneUnloading() { ClearMesh(); }

void NavSubsystem::SceneLoaded() {
    // Agents whose objects came up before this subsystem existed join now.
    ForEachObject([this](Object& o) {
        // Inactive objects are skipped; their agents attach through OnActivate when they come up.
        // Agents that already have a subsystem are left with it.
        if (!o.ActiveInHierarchy()) return;
        for (auto& c : o.Components())
            if (auto* a = dynamic_cast<NavAgent*>(c.get()); a && a->Enabled() && !a->system_) Attach(*a);
    });
    // Happens in builds without GH_NAV_WITH_PHYSICS unless SetGeometrySource was called.
    if (!geometry_) {
        LogWarning("navmesh: no source of static geometry; agents stand still");
        ClearMesh();
        return;
    }
    std::vector<Vec3> vertices;
    std::vector<int> indices;
    geometry_(vertices, indices);
    // A scene with no static geometry at all (a menu) has nothing to walk on, and that is fine.
    if (indices.empty()) {
        ClearMesh();
        return;
    }
    const std::string& scene = Scenes().ActiveName();
    Build(vertices, indices, scene.empty() ? std::string_view("scene") : std::string_view(scene));
}

void NavSubsystem::Frame(float dt) {
    if (crowd_) crowd_->Update(dt);
}

// The world goes after this; agents must not call back into a subsystem that has shut down.
void NavSubsystem::Shutdown() {
    // Drops the crowd while the agents are still attached; after that they are cut loose, so a
    // later OnDeactivate finds no system_ and returns.
    ClearMesh();
    for (NavAgent* a : agents_) a->system_ = nullptr;
    agents_.clear();
}

// --- helpers -------------------------------------------------------------------------------------------

bool SamplePosition(Vec3 p, float maxDistance, Vec3& onMesh) {
    // Without a subsystem or mesh, onMesh is left untouched.
    const NavSubsystem* s = NavSubsystem::Active();
    return s && s->Mesh() && s->Mesh()->SamplePosition(p, maxDistance, onMesh);
}

bool FindPath(Vec3 a, Vec3 b, std::vector<Vec3>& corners) {
    // Cleared first, so that a caller reusing its vector does not keep old corners when there is
    // no mesh.
    corners.clear();
    const NavSubsystem* s = NavSubsystem::Active();
    return s && s->Mesh() && s->Mesh()->FindPath(a, b, corners);
}

void RegisterNavTypes() { RegisterType<NavAgent>("NavAgent"); }

}  // namespace gh
