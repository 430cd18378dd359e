// Navigation: our layer beside the bare Recast/Detour calls doing the same work.
// Pairs are named ".../ours" and ".../bare"; the ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <Recast.h>
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshBuilder.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/nav/nav.h"
#include "engine/nav/nav_backend.h"
#include "tests/nav/house.h"

using namespace gh;

namespace {

// --- bake -------------------------------------------------------------------------------------------

void BakeOurs(benchmark::State& state) {
    const test::Soup house = test::ThreeRoomHouse();
    int polygons = 0;
    for (auto _ : state) {
        NavBakeReport r;
        auto mesh = BakeNavMesh(house.vertices, house.indices, NavBakeSettings{}, "", "bench", &r, nullptr);
        polygons = r.polygons;
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["polygons"] = polygons;
}

// The same pipeline and settings, straight on Recast and Detour.
void BakeBare(benchmark::State& state) {
    const test::Soup house = test::ThreeRoomHouse();
    const NavBakeSettings s;
    // Recast wants a flat float array, so this points at the first vertex's x and relies on Vec3
    // being three packed floats and on the house having at least one vertex.
    const float* verts = &house.vertices[0].x;
    const int nv = int(house.vertices.size()), nt = int(house.indices.size() / 3);
    for (auto _ : state) {
        rcContext ctx(false);
        rcConfig cfg;
        // Everything not set below stays zero, so a Recast setting added later has to be filled in
        // here by hand.
        std::memset(&cfg, 0, sizeof cfg);
        cfg.cs = s.cellSize;
        cfg.ch = s.cellHeight;
        cfg.walkableSlopeAngle = s.agentMaxSlope;
        // Recast counts these in cells, not metres. Height and radius round up so the agent is
        // never taken for smaller than it is, and climb rounds down so it is never given a higher
        // step. With 0.2 m cells, a height of 1.9 m is 9.5 cells and becomes 10, while a climb of
        // 0.5 m is 2.5 cells and becomes 2.
        cfg.walkableHeight = int(std::ceil(s.agentHeight / s.cellHeight));
        cfg.walkableClimb = int(std::floor(s.agentClimb / s.cellHeight));
        cfg.walkableRadius = int(std::ceil(s.agentRadius / s.cellSize));
        cfg.maxEdgeLen = int(s.edgeMaxLength / s.cellSize);
        cfg.maxSimplificationError = s.edgeMaxError / s.cellSize;
        // Areas are divided by the area of one cell, not by its side: 1 square metre at 0.25 m
        // cells is 16 cells.
        cfg.minRegionArea = int(s.regionMinArea / (s.cellSize * s.cellSize));
        cfg.mergeRegionArea = int(s.regionMergeArea / (s.cellSize * s.cellSize));
        cfg.maxVertsPerPoly = s.vertsPerPoly;
        cfg.detailSampleDist = s.detailSampleDistance;
        cfg.detailSampleMaxError = s.detailSampleMaxError;
        rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcHeightfield* solid = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        // Either winding walks, as in our baker (the test house is not wound consistently).
        std::vector<unsigned char> areas(size_t(nt), RC_NULL_AREA);
        // The y of a unit normal is the cosine of the slope, so the steepest allowed slope gives
        // the smallest allowed y. At 45 degrees that is about 0.707; flat ground has 1 and a wall
        // has 0.
        const float minY = std::cos(s.agentMaxSlope / 180.0f * 3.14159265f);
        for (int t = 0; t < nt; ++t) {
            const Vec3& a = house.vertices[size_t(house.indices[size_t(3 * t)])];
            const Vec3 n = glm::cross(house.vertices[size_t(house.indices[size_t(3 * t + 1)])] - a,
                                      house.vertices[size_t(house.indices[size_t(3 * t + 2)])] - a);
            // A triangle without area has a normal of length zero; testing that first avoids a
            // division by zero and leaves it unwalkable. The fabs makes a floor wound face down,
            // with y at -1, count the same as one at 1.
            if (glm::length(n) > 0 && std::fabs(n.y) / glm::length(n) > minY) areas[size_t(t)] = RC_WALKABLE_AREA;
        }
        rcRasterizeTriangles(&ctx, verts, nv, house.indices.data(), areas.data(), nt, *solid, cfg.walkableClimb);
        // This filter can make spans walkable again, so it runs before the ledge and headroom
        // filters; after them it could bring back spans they had ruled out.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
        rcFreeHeightField(solid);
        // Shrinking the walkable area by the agent's radius lets a path be planned for a point
        // while the body keeps clear of the walls. It has to come before the regions are built,
        // since they cover only what is left.
        rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
        // rcBuildRegions grows its regions from this distance field, so the two calls cannot
        // change places.
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        // The detail mesh samples heights from the compact heightfield, which is why chf is kept
        // until the end while the solid one is freed early.
        rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
        // Recast leaves the flags at zero, and a Detour query filter passes only polygons that
        // share a bit with its include flags, so without this the mesh could not be walked on.
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;
        dtNavMeshCreateParams p;
        std::memset(&p, 0, sizeof p);
        p.verts = pmesh->verts;
        p.vertCount = pmesh->nverts;
        p.polys = pmesh->polys;
        p.polyAreas = pmesh->areas;
        p.polyFlags = pmesh->flags;
        p.polyCount = pmesh->npolys;
        p.nvp = pmesh->nvp;
        p.detailMeshes = dmesh->meshes;
        p.detailVerts = dmesh->verts;
        p.detailVertsCount = dmesh->nverts;
        p.detailTris = dmesh->tris;
        p.detailTriCount = dmesh->ntris;
        // Detour takes these three in metres, so they come from the settings and not from the cell
        // counts in cfg.
        p.walkableHeight = s.agentHeight;
        p.walkableRadius = s.agentRadius;
        p.walkableClimb = s.agentClimb;
        rcVcopy(p.bmin, pmesh->bmin);
        rcVcopy(p.bmax, pmesh->bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        dtCreateNavMeshData(&p, &data, &size);
        dtNavMesh* mesh = dtAllocNavMesh();
        // DT_TILE_FREE_DATA hands the data block to the mesh, which frees it in dtFreeNavMesh;
        // freeing it here as well would be a double free.
        mesh->init(data, size, DT_TILE_FREE_DATA);
        dtNavMeshQuery* query = dtAllocNavMeshQuery();
        query->init(mesh, kNavQueryNodes);
        benchmark::DoNotOptimize(query);
        // The query points into the mesh, so it goes first.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        rcFreePolyMeshDetail(dmesh);
        rcFreePolyMesh(pmesh);
        rcFreeContourSet(cset);
        rcFreeCompactHeightfield(chf);
    }
}

// --- agents -------------------------------------------------------------------------------------------

// A larger two-storey house for crowds: a 4 x 4 grid of 8 m rooms with doorways, and the three-room
// house's stair block in one corner.
test::Soup GridHouse() {
    test::Soup s;
    s.Box({0, -0.2f, 0}, {32, 0, 32});
    // Each of the five wall lines in either direction is cut into four 8 m stretches, and each
    // stretch is two boxes with a 1.2 m doorway between them. For i = 1, j = 0 the wall stands at
    // x 7.9 to 8.1 and is open from z 3.4 to 4.6. The outer walls get the same openings.
    for (int i = 0; i <= 4; ++i) {
        const float c = 8.0f * i;
        for (int j = 0; j < 4; ++j) {
            const float a = 8.0f * j;
            s.Box({c - 0.1f, 0, a}, {c + 0.1f, 2.8f, a + 3.4f});
            s.Box({c - 0.1f, 0, a + 4.6f}, {c + 0.1f, 2.8f, a + 8});
            s.Box({a, 0, c - 0.1f}, {a + 3.4f, 2.8f, c + 0.1f});
            s.Box({a + 4.6f, 0, c - 0.1f}, {a + 8, 2.8f, c + 0.1f});
        }
    }
    // Twelve steps of 0.25 m reach 3.0 m, the top of the upper floor, and twelve treads of 0.3 m
    // end at z = 4.6, where the first upper slab begins. The two slabs leave the space above the
    // stairs open, so changing the steps means changing the slabs too.
    for (int i = 0; i < 12; ++i) s.Box({1.0f, 0, 1.0f + 0.3f * i}, {2.3f, 0.25f * (i + 1), 1.0f + 0.3f * (i + 1)});
    s.Box({0, 2.8f, 4.6f}, {32, 3.0f, 32});
    s.Box({2.3f, 2.8f, 0}, {32, 3.0f, 4.6f});
    return s;
}

// Where agent i starts and the two goals it walks between (opposite rooms, across the doorways).
Vec3 StartOf(int i) { return {4.0f + 8.0f * (i % 4) + 0.6f * (i / 16 % 4) - 1, 0, 4.0f + 8.0f * (i / 4 % 4) + 0.6f * (i / 64) - 1}; }
Vec3 GoalOf(int i, int leg) {
    const Vec3 s = StartOf(i);
    // Even legs lead to the start mirrored through the middle of the house at (16, 16), odd legs
    // lead home. Agent 0 starts at (3, 3), so leg 0 takes it to (29, 29) and leg 1 back to (3, 3).
    return leg % 2 ? s : Vec3{32 - s.x, 0, 32 - s.z};
}

struct Crowd {
    std::unique_ptr<NavMesh> mesh;
    Crowd() {
        SetLogEcho(false);
        const test::Soup house = GridHouse();
        mesh = BakeNavMesh(house.vertices, house.indices, NavBakeSettings{}, "", "bench", nullptr, nullptr);
    }
};
Crowd& Shared() {
    // Baked on the first call and kept until the program ends, so the runs with 10 and 200 agents
    // walk on one mesh and the bake stays out of the timed loop.
    static Crowd c;
    return c;
}

constexpr float kDt = 1.0f / 60;

void AgentsOurs(benchmark::State& state) {
    const int n = int(state.range(0));
    NavSubsystem nav;
    // The engine is declared after nav and so is destroyed before it. The lambda fills in the
    // options within the declaration itself.
    Engine engine([] {
        EngineOptions o;
        o.prefsPath = "-";
        return o;
    }());
    // Our own copy of the mesh: the subsystem owns what it walks on.
    const test::Soup house = GridHouse();
    nav.SetMesh(BakeNavMesh(house.vertices, house.indices, NavBakeSettings{}, "", "bench", nullptr, nullptr));
    std::vector<NavAgent*> agents;
    std::vector<int> legs(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        Object* o = CreateObject("Clown");
        o->SetPosition(StartOf(i));
        agents.push_back(o->Add<NavAgent>());
        agents.back()->SetDestination(GoalOf(i, 0));
    }
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const Vec3 d = agents[size_t(i)]->Owner()->Position() - GoalOf(i, legs[size_t(i)]);
            // Arrival is judged on the ground plane alone, as a squared distance: 0.6 m and 0.7 m
            // off give 0.85, which is within the 1 m circle. The leg is advanced first, so the new
            // destination is the other end of the walk.
            if (d.x * d.x + d.z * d.z < 1.0f) agents[size_t(i)]->SetDestination(GoalOf(i, ++legs[size_t(i)]));
        }
        // The subsystem is stepped directly and not through an engine frame, so the time holds
        // navigation and the arrival checks, which the bare side makes too.
        nav.Frame(kDt);
    }
    state.counters["agents"] = n;
}

void AgentsBare(benchmark::State& state) {
    const int n = int(state.range(0));
    NavMesh::Backend& be = Shared().mesh->GetBackend();
    dtCrowd* crowd = dtAllocCrowd();
    // The crowd's size is fixed here: 10 agents get 64 slots and 200 get 200, so addAgent does not
    // run out. The 0.5 is the largest agent radius allowed and must not fall below the 0.38 set
    // below.
    crowd->init(std::max(64, n), 0.5f, be.mesh);
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof p);
    p.radius = 0.38f;
    p.height = 1.9f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 3.5f;
    // Both ranges scale with the radius: 0.38 m gives 4.56 m for neighbours and 11.4 m for
    // shortening the path.
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    float ext[3];
    be.SnapExtents(ext);
    // A crowd target is a polygon and a point on it, so the goal is first snapped to the mesh. If
    // no polygon lies within the extents, ref stays 0 and the crowd refuses the request.
    auto request = [&](int idx, Vec3 goal) {
        dtPolyRef ref = 0;
        float q[3];
        be.query->findNearestPoly(&goal.x, ext, &be.filter, &ref, q);
        crowd->requestMoveTarget(idx, ref, q);
    };
    std::vector<int> legs(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const Vec3 s = StartOf(i);
        // A new crowd fills its slots from 0 upward, so agent i gets index i; the request below
        // and the loop rely on that.
        crowd->addAgent(&s.x, &p);
        request(i, GoalOf(i, 0));
    }
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const float* at = crowd->getAgent(i)->npos;
            const Vec3 g = GoalOf(i, legs[size_t(i)]);
            if ((at[0] - g.x) * (at[0] - g.x) + (at[2] - g.z) * (at[2] - g.z) < 1.0f)
                request(i, GoalOf(i, ++legs[size_t(i)]));
        }
        crowd->update(kDt, nullptr);
    }
    // Only the crowd is freed; its mesh and query belong to the shared NavMesh.
    dtFreeCrowd(crowd);
    state.counters["agents"] = n;
}

BENCHMARK(BakeOurs)->Name("bake_two_storey_house/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BakeBare)->Name("bake_two_storey_house/bare")->Unit(benchmark::kMillisecond);
// The library appends the argument, giving agent_update/ours/10. Both halves of a pair need the
// same arguments and the same time unit, or their ratio is missing or wrong.
BENCHMARK(AgentsOurs)->Name("agent_update/ours")->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(AgentsBare)->Name("agent_update/bare")->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

// Prints each pair's ratio (ours over bare) after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        // The base class prints the usual table; without this call the times would be gathered but
        // not shown.
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const auto& [name, t] : times) {
            const auto at = name.find("/ours");
            if (at == std::string::npos) continue;
            std::string bare = name;
            // The 5 is the length of "/ours". Replacing it in place keeps what follows, so
            // agent_update/ours/200 looks up agent_update/bare/200.
            bare.replace(at, 5, "/bare");
            // A run filtered out on the command line has no partner here and prints no ratio; the
            // test against zero guards the division.
            if (auto it = times.find(bare); it != times.end() && it->second > 0)
                std::printf("ratio %-34s %.3f\n", name.c_str(), t / it->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The reporter lives in main because its times are needed after the runs have ended.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
