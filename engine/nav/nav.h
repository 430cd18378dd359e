// nav.h - the navigation mesh and the agents that walk on it.
//
// Offers: NavBakeSettings and BakeNavMesh (a mesh baked from world-space triangle soup, cached on
//         disk under a hash of its input), NavMesh (nearest point, corner paths), NavSubsystem (bakes
//         the scene's static walkable geometry when a scene has loaded and moves the agents each frame
//         in scaled time), NavAgent (the component that walks its object on the mesh), the helpers
//         SamplePosition and FindPath over the running mesh, and RegisterNavTypes().
// Depends on: engine/core (objects, subsystems, registry, log, time), engine/physics for the static
//         triangles of a scene (GatherStaticTriangles). Recast/Detour stay behind this header.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace gh {

template <class T>
class TypeBuilder;

// ---------------------------------------------------------------------------------------------
// Baking

// What the mesh is baked for, by default what walks the houses: as wide as the player's capsule
// (0.4 m; a clown is 0.38), as tall as a clown, climbing only the steps the player's mover takes,
// so that no clown path leads where the player could not follow. Lengths in metres, angles in
// degrees.
struct NavBakeSettings {
    float agentRadius = 0.4f;
    float agentHeight = 1.9f;
    float agentClimb = 0.3f;      // highest step walked up without a ramp
    float agentMaxSlope = 45.0f;  // steepest walkable ramp
    float cellSize = 0.1f;        // horizontal voxel size; a quarter of the radius keeps doorways open
    float cellHeight = 0.05f;     // vertical voxel size; fine enough for stair treads
    float regionMinArea = 0.5f;   // islands smaller than this (square metres) are dropped: table tops
    float regionMergeArea = 2.0f; // regions smaller than this merge into a neighbour
    float edgeMaxLength = 12.0f;
    float edgeMaxError = 0.13f;   // how far a simplified border may stray from the voxel outline
    int vertsPerPoly = 6;
    float detailSampleDistance = 0.6f;   // spacing of height samples on the detail mesh
    float detailSampleMaxError = 0.05f;  // how far the detail mesh may stray from the floor
};

// What a bake did, for logs and tools.
struct NavBakeReport {
    bool fromCache = false;
    double seconds = 0;      // bake or load time
    int polygons = 0;
    int triangles = 0;       // input triangles
    uint64_t inputHash = 0;  // of geometry and settings; names the cache file
    std::string cacheFile;   // "" without a cache folder
};

class NavMesh;

// What one bake may take: the walkable geometry's footprint in cells (about 200 x 200 m at the
// default cell size). Bigger input is refused with a message instead of taking gigabytes.
constexpr int64_t kMaxBakeCells = 4'000'000;
// A cache folder is kept within these; the oldest meshes are removed first.
constexpr size_t kNavCacheMaxFiles = 64;
constexpr uintmax_t kNavCacheMaxBytes = uintmax_t(64) << 20;
// Where runs of scene files from anywhere keep their meshes: $XDG_CACHE_HOME/grinhouse/navcache
// (or ~/.cache/...); "" when there is no such folder.
std::string UserNavCacheFolder();

// Hash of the input geometry and settings that decides whether a cached mesh still fits.
uint64_t NavInputHash(std::span<const Vec3> vertices, std::span<const int> indices, const NavBakeSettings& settings);

// Bakes a mesh from triangles (three indices each, world space, any winding). With a cache folder,
// loads "<folder>/navmesh-<hash>.bin" when it is there and sound, else bakes and writes it; a broken
// cache file is reported and rebuilt. `what` names the input in messages (a scene, a level source).
// Null with a message in error when there is nothing walkable or the input is broken.
std::unique_ptr<NavMesh> BakeNavMesh(std::span<const Vec3> vertices, std::span<const int> indices,
                                     const NavBakeSettings& settings, const std::string& cacheFolder,
                                     std::string_view what, NavBakeReport* report, std::string* error);

// A baked mesh with its own query object. Queries allocate nothing but their output vectors.
class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    int PolygonCount() const;
    const NavBakeSettings& Settings() const;
    // Lowest and highest corner of the walkable surface.
    Vec3 BoundsMin() const;
    Vec3 BoundsMax() const;

    // The nearest point of the mesh within maxDistance of p.
    bool SamplePosition(Vec3 p, float maxDistance, Vec3& onMesh) const;
    // Corners of the shortest path from a to b (both ends included). True when the path reaches b;
    // false when a or b is off the mesh (corners empty) or b cannot be reached (corners lead as near
    // as the mesh allows).
    bool FindPath(Vec3 a, Vec3 b, std::vector<Vec3>& corners) const;

    struct Backend;
    Backend& GetBackend() const { return *backend_; }

private:
    friend std::unique_ptr<NavMesh> BakeNavMesh(std::span<const Vec3>, std::span<const int>, const NavBakeSettings&,
                                                const std::string&, std::string_view, NavBakeReport*, std::string*);
    explicit NavMesh(std::unique_ptr<Backend> backend);
    std::unique_ptr<Backend> backend_;
};

// ---------------------------------------------------------------------------------------------
// Agents

enum class NavPathStatus : uint8_t {
    kComplete,  // the path reaches the destination
    kPartial,   // the destination cannot be reached; the path ends as near as the mesh allows
    kInvalid,   // no path (none asked for, or the search failed)
};

class NavCrowd;
class NavSubsystem;

// Walks its object on the navigation mesh: the object's position is the agent's position on the
// mesh (its Y follows the floor) and it turns to face where it goes.
class NavAgent : public Component {
public:
    // --- scene values -----------------------------------------------------------------------------
    float speed = 3.5f;             // top speed, m/s
    float angularSpeed = 360.0f;    // turn rate, degrees/s
    float acceleration = 8.0f;      // m/s^2, for starting and braking
    float stoppingDistance = 0.0f;  // stands still once this close to the destination (along the path)
    float radius = 0.38f;
    float height = 1.9f;
    bool autoBraking = true;        // slow down so as to stop at the stopping distance, not overshoot it

    // --- steering -------------------------------------------------------------------------------
    // False when the point is not near the mesh or the agent is not on it.
    bool SetDestination(Vec3 target);
    // The destination as placed on the mesh; the agent's position while it has none.
    Vec3 Destination() const;
    Vec3 Velocity() const;
    // Along the path; infinity while no path is known (none asked for, or still being searched).
    float RemainingDistance() const;
    bool HasPath() const;
    bool PathPending() const;
    NavPathStatus PathStatus() const;
    // A stopped agent stands where it is and keeps its path for when it goes on.
    bool IsStopped() const { return stopped_; }
    void SetStopped(bool stopped);
    // Moves the agent (and its object) to the nearest mesh point of p, dropping its path.
    bool Warp(Vec3 p);
    void ResetPath();
    // On the mesh (false before the mesh exists or when the object stands off it).
    bool IsOnMesh() const;

    static void Describe(TypeBuilder<NavAgent>& t);

    // --- engine hooks ---------------------------------------------------------------------------
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    friend class NavSubsystem;
    friend class NavCrowd;
    NavCrowd* Crowd() const;
    NavSubsystem* system_ = nullptr;  // attached to while active
    int slot_ = -1;                   // in its crowd; -1 while there is no mesh
    bool stopped_ = false;
};

// ---------------------------------------------------------------------------------------------
// The subsystem

struct NavOptions {
    NavBakeSettings bake;
    std::string cacheFolder;  // "" keeps meshes in memory only
    int initialAgentCapacity = 64;  // grows as agents come
};

class NavSubsystem : public Subsystem {
public:
    explicit NavSubsystem(NavOptions options = {});
    ~NavSubsystem() override;
    // The subsystem the agents and the free helpers use: the last one created that still lives.
    static NavSubsystem* Active();

    const char* Name() const override { return "nav"; }
    void SceneUnloading() override;
    void SceneLoaded() override;
    // dt is scaled game time: 0 while the game is paused, and then nothing moves.
    void Frame(float dt) override;
    void Shutdown() override;

    // Where a loaded scene's walkable triangles come from; the physics world's static colliders by default.
    using GeometrySource = std::function<void(std::vector<Vec3>& vertices, std::vector<int>& indices)>;
    void SetGeometrySource(GeometrySource source) { geometry_ = std::move(source); }
    // Bakes (or loads from the cache) from these triangles now and puts every agent on the new mesh.
    bool Build(std::span<const Vec3> vertices, std::span<const int> indices, std::string_view what);
    // Takes a ready mesh (a tool baked it already).
    void SetMesh(std::unique_ptr<NavMesh> mesh);
    void ClearMesh();

    const NavMesh* Mesh() const { return mesh_.get(); }
    const NavBakeReport& LastBake() const { return lastBake_; }
    const NavOptions& Options() const { return options_; }
    int AgentCount() const;

private:
    friend class NavAgent;
    void Attach(NavAgent& agent);
    void Detach(NavAgent& agent);

    NavOptions options_;
    GeometrySource geometry_;
    std::unique_ptr<NavMesh> mesh_;
    std::unique_ptr<NavCrowd> crowd_;
    std::vector<NavAgent*> agents_;  // attached, with or without a mesh
    NavBakeReport lastBake_;
    NavSubsystem* previous_ = nullptr;  // the one active before this
};

// Over the active subsystem's mesh; false without one.
bool SamplePosition(Vec3 p, float maxDistance, Vec3& onMesh);
bool FindPath(Vec3 a, Vec3 b, std::vector<Vec3>& corners);

// Registers NavAgent for scene files.
void RegisterNavTypes();

}  // namespace gh
