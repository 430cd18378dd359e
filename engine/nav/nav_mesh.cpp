// nav_mesh.cpp - baking a navigation mesh with Recast, its disk cache, and the point/path queries.
#include <Recast.h>
#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/store.h"
#include "engine/nav/nav.h"
#include "engine/nav/nav_backend.h"

namespace gh {
namespace {

// --- hashing ------------------------------------------------------------------------------------

// Bump when the bake pipeline or the file layout changes, so old cache files stop matching.
constexpr uint32_t kBakeVersion = 1;

// Running 64-bit hash: the state left by one call is the start of the next, so the order of calls
// counts as much as their bytes. Checksum uses it for a cache file's contents and NavInputHash for
// the bake's input. Changing either constant changes the cache file names and checksums, so
// existing cache files stop matching.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    // Hashes the object's raw bytes, padding included, so pass plain numbers, not structs with
    // gaps between their fields.
    template <class T>
    void Value(const T& v) { Bytes(&v, sizeof v); }
};

uint64_t Checksum(const unsigned char* data, size_t n) {
    Fnv f;
    f.Bytes(data, n);
    return f.h;
}

// --- cache file ---------------------------------------------------------------------------------

struct CacheHeader {
    // The header goes to disk as its raw memory, in the machine's own byte order. The fields in
    // this order fill 32 bytes (4+4+8+8+4+4) with no padding; reordering or resizing one changes
    // the file layout and calls for a new kBakeVersion.
    char magic[4] = {'G', 'H', 'N', 'M'};
    uint32_t version = kBakeVersion;
    uint64_t inputHash = 0;
    uint64_t dataChecksum = 0;
    uint32_t dataSize = 0;
    int32_t polygons = 0;
};

std::string CacheFileName(const std::string& folder, uint64_t hash) {
    // "navmesh-" (8), sixteen hex digits and ".bin" (4) make 28 characters plus the terminator, so
    // 40 is enough. PruneCache finds cache files by the same "navmesh-" prefix; change both
    // together.
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(hash));
    return (std::filesystem::path(folder) / name).string();
}

// Reads a cache file; false with a reason when it is missing or does not fit.
bool ReadCache(const std::string& path, uint64_t hash, std::vector<unsigned char>& data, int& polygons,
               std::string& why) {
    std::ifstream in(path, std::ios::binary);
    // BakeNavMesh compares against this exact word to stay quiet on an ordinary first bake, so the
    // two strings must stay equal.
    if (!in) return why = "missing", false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    CacheHeader h;
    if (size < std::streamoff(sizeof h)) return why = "shorter than its header", false;
    in.read(reinterpret_cast<char*>(&h), sizeof h);
    if (std::memcmp(h.magic, "GHNM", 4) != 0) return why = "not a navigation mesh file", false;
    if (h.version != kBakeVersion) return why = "made by another version of the baker", false;
    if (h.inputHash != hash) return why = "baked from other geometry", false;
    // Comparing with the real file length before the resize means a damaged dataSize cannot ask
    // for more memory than the file holds. It must match exactly: extra bytes at the end are
    // refused as well.
    if (std::streamoff(sizeof h) + std::streamoff(h.dataSize) != size)
        return why = "size does not match its header (truncated?)", false;
    data.resize(h.dataSize);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(h.dataSize));
    if (!in) return why = "could not be read", false;
    if (Checksum(data.data(), data.size()) != h.dataChecksum) return why = "checksum mismatch (corrupt)", false;
    polygons = h.polygons;
    return true;
}

// Written like the settings file (a temporary file of its own, fsync, rename), so a reader never
// sees half a file and two games baking at once never share a temporary name.
bool WriteCache(const std::string& path, uint64_t hash, const unsigned char* data, int size, int polygons,
                std::string& why) {
    CacheHeader h;
    h.inputHash = hash;
    h.dataChecksum = Checksum(data, size_t(size));
    h.dataSize = uint32_t(size);
    h.polygons = polygons;
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    bytes.append(reinterpret_cast<const char*>(data), size_t(size));
    return WriteFileAtomically(path, bytes, &why);
}

// Keeps a cache folder within its bound: the oldest meshes go first, never the one just written.
void PruneCache(const std::string& folder, const std::string& keep) {
    namespace fs = std::filesystem;
    struct Entry {
        fs::path path;
        fs::file_time_type time;
        uintmax_t size;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    uintmax_t total = 0;
    // If the folder cannot be opened, the error code form yields an empty loop, and the function
    // returns below with nothing to remove.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 is a starts-with test. Files with other names are neither counted
        // nor deleted.
        if (name.rfind("navmesh-", 0) != 0 || !e.is_regular_file(ec)) continue;
        Entry en{e.path(), e.last_write_time(ec), e.file_size(ec)};
        if (ec) continue;
        total += en.size;
        entries.push_back(en);
    }
    if (entries.size() <= kNavCacheMaxFiles && total <= kNavCacheMaxBytes) return;
    // The time is that of the last write. ReadCache does not touch it, so a mesh that is loaded
    // often still ages like the others.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    size_t count = entries.size();
    for (const Entry& e : entries) {
        // Both limits must hold before the loop stops. With two files too many and the bytes
        // within bounds, the two oldest go; if the bytes are still over, it carries on with the
        // next oldest.
        if (count <= kNavCacheMaxFiles && total <= kNavCacheMaxBytes) break;
        if (e.path == fs::path(keep)) continue;
        // A file that cannot be removed stays in both totals, so the loop makes up for it with a
        // newer one.
        if (fs::remove(e.path, ec)) {
            --count;
            total -= e.size;
        }
    }
}

// --- Recast ---------------------------------------------------------------------------------------

// Keeps Recast's error lines for the bake's message.
class BakeContext : public rcContext {
public:
    // Logging has to be on for Recast to call doLog at all; the timers are not used here.
    BakeContext() : rcContext(true) { enableTimer(false); }
    std::string errors;

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category != RC_LOG_ERROR) return;
        if (!errors.empty()) errors += "; ";
        errors.append(msg, size_t(len));
    }
};

// Owner for a Recast object, with its matching free function as a template argument. BakeTileData
// returns early at many points, and the destructor releases whatever had been allocated by then.
// Each pointer must have just one RcPtr, since the destructor frees it without asking who else
// holds it.
template <class T, void (*Free)(T*)>
struct RcPtr {
    T* p = nullptr;
    ~RcPtr() { if (p) Free(p); }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

// Detour tile data of a solo mesh, or null with a message.
unsigned char* BakeTileData(std::span<const Vec3> vertices, std::span<const int> indices, const NavBakeSettings& s,
                            int& dataSize, int& polygons, std::string& error) {
    BakeContext ctx;
    // Recast reads the vertices as one flat run of floats, so Vec3 must be exactly three packed
    // floats. The span must not be empty; BakeNavMesh checks that, and the range of the indices,
    // before calling.
    const float* verts = &vertices[0].x;
    const int nv = int(vertices.size());
    const int nt = int(indices.size() / 3);

    rcConfig cfg;
    // Fields not set below stay zero, among them the tile and border sizes, which a mesh baked as
    // a single piece does not need.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Metres become whole cells, rounded to the strict side: height and radius up, climb down.
    // With cells 0.25 high and 0.2 wide, an agent 1.8 tall needs 8 cells (7.2), climbs 1 cell for
    // a step of 0.4 (1.6), and with radius 0.5 keeps 3 cells (2.5) from walls.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = int(std::floor(s.agentClimb / s.cellHeight));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / s.cellSize));
    cfg.maxEdgeLen = int(s.edgeMaxLength / s.cellSize);
    cfg.maxSimplificationError = s.edgeMaxError / s.cellSize;
    // Areas are given in square metres and Recast counts cells: 2 square metres at a cell size of
    // 0.25 is 2 / 0.0625 = 32 cells.
    cfg.minRegionArea = int(s.regionMinArea / (s.cellSize * s.cellSize));
    cfg.mergeRegionArea = int(s.regionMergeArea / (s.cellSize * s.cellSize));
    cfg.maxVertsPerPoly = s.vertsPerPoly;
    // A spacing under nine tenths of a cell becomes 0, which turns the extra height sampling off.
    // With 0.2 m cells, 0.1 gives 0 while 0.5 is kept.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f * s.cellSize ? 0 : s.detailSampleDistance;
    cfg.detailSampleMaxError = s.detailSampleMaxError;
    rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
    // A cell of margin all round: flat or thin input would otherwise give an empty grid.
    for (int k : {0, 2}) {
        cfg.bmin[k] -= cfg.cs;
        cfg.bmax[k] += cfg.cs;
    }
    // The budget is checked before Recast sees the grid: far-flung or huge geometry would overflow
    // its sizes or take gigabytes.
    const double cellsX = (double(cfg.bmax[0]) - cfg.bmin[0]) / cfg.cs + 1;
    const double cellsZ = (double(cfg.bmax[2]) - cfg.bmin[2]) / cfg.cs + 1;
    const double layers = (double(cfg.bmax[1]) - cfg.bmin[1]) / cfg.ch + 1;
    // Written as a negated "fits" so that a NaN is refused too; a plain "greater than" would let
    // it through.
    if (!(cellsX * cellsZ <= double(kMaxBakeCells))) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the walkable geometry spans %.0f x %.0f m, more than the bake's budget of %.0f million cells "
                      "(about %.0f x %.0f m); is something placed far away or scaled up?",
                      double(cfg.bmax[0]) - cfg.bmin[0], double(cfg.bmax[2]) - cfg.bmin[2], double(kMaxBakeCells) / 1e6,
                      std::sqrt(double(kMaxBakeCells)) * cfg.cs, std::sqrt(double(kMaxBakeCells)) * cfg.cs);
        return error = text, nullptr;
    }
    // Recast clamps span heights to this limit, so taller geometry would be squashed into the top
    // layer instead of failing.
    if (!(layers <= double(RC_SPAN_MAX_HEIGHT))) {
        char text[160];
        std::snprintf(text, sizeof text, "the geometry is %.0f m tall; the bake handles at most %.0f m",
                      double(cfg.bmax[1]) - cfg.bmin[1], double(RC_SPAN_MAX_HEIGHT) * cfg.ch);
        return error = text, nullptr;
    }
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    RcPtr<rcHeightfield, rcFreeHeightField> solid{rcAllocHeightfield()};
    if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return error = "out of memory for the height field", nullptr;

    // Walkable by the slope of each face whichever way it is wound; undersides of floors
    // are dropped later because no agent fits between them and the top face.
    std::vector<unsigned char> areas(size_t(nt), RC_NULL_AREA);
    const float minNormalY = std::cos(s.agentMaxSlope / 180.0f * 3.14159265f);
    for (int t = 0; t < nt; ++t) {
        const Vec3& a = vertices[size_t(indices[3 * t])];
        const Vec3& b = vertices[size_t(indices[3 * t + 1])];
        const Vec3& c = vertices[size_t(indices[3 * t + 2])];
        const Vec3 n = glm::cross(b - a, c - a);
        const float len = glm::length(n);
        // The normal's vertical share is the cosine of the slope. For a limit of 45 degrees
        // minNormalY is about 0.707: a face at 30 degrees (0.866) is walkable, one at 60 (0.5) is
        // not. Triangles without area have length 0 and stay unwalkable, which also avoids the
        // division by zero.
        if (len > 0 && std::fabs(n.y) / len > minNormalY) areas[size_t(t)] = RC_WALKABLE_AREA;
    }
    if (std::find(areas.begin(), areas.end(), RC_WALKABLE_AREA) == areas.end())
        return error = "no walkable surface: every face is steeper than the agent can walk", nullptr;
    if (!rcRasterizeTriangles(&ctx, verts, nv, indices.data(), areas.data(), nt, *solid, cfg.walkableClimb))
        return error = "rasterising failed: " + ctx.errors, nullptr;

    // This filter makes low steps such as kerbs walkable and would undo the ledge filter's work if
    // it ran after it, so it comes first. The last filter drops spans with too little headroom for
    // the agent.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf{rcAllocCompactHeightfield()};
    if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return error = "compacting the height field failed: " + ctx.errors, nullptr;
    // Pulls the walkable area back from walls and edges by the agent's radius, so that paths can
    // treat the agent as a point. It must come before the regions, which are built from what
    // remains.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
        return error = "eroding the walkable area failed: " + ctx.errors, nullptr;
    // The regions grow along the distance field, so it has to be built first. The border is 0
    // because there are no neighbouring tiles to join.
    if (!rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return error = "building regions failed: " + ctx.errors, nullptr;

    RcPtr<rcContourSet, rcFreeContourSet> cset{rcAllocContourSet()};
    if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return error = "building contours failed: " + ctx.errors, nullptr;
    RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh{rcAllocPolyMesh()};
    if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        return error = "building polygons failed: " + ctx.errors, nullptr;
    RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh{rcAllocPolyMeshDetail()};
    if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return error = "building the detail mesh failed: " + ctx.errors, nullptr;
    // Faces may pass the slope test and still leave nothing here, for example a walkway narrower
    // than the agent that erosion removed whole.
    if (pmesh->npolys == 0) return error = "no walkable surface for an agent of this size", nullptr;
    // Polygons hold 16-bit vertex indices, with 0xffff kept for "none". Detour would refuse such a
    // mesh too, but with a less telling message.
    if (pmesh->nverts >= 0xffff) return error = "too many vertices for one mesh", nullptr;

    // Recast leaves the polygon flags at zero, and Detour's query filter passes only polygons that
    // share a flag with it. Without this loop no query would find a polygon.
    for (int i = 0; i < pmesh->npolys; ++i)
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->flags[i] = kNavWalkFlag;

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof params);
    // These pointers borrow from pmesh and dmesh, which must live until dtCreateNavMeshData has
    // packed everything into its own block.
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // Unlike the values in cfg, these three are in metres, not cells.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* data = nullptr;
    // The block comes from Detour's allocator and passes to the caller, who must hand it to
    // MakeBackend or release it with dtFree.
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return error = "packing the mesh for Detour failed", nullptr;
    polygons = pmesh->npolys;
    return data;
}

// Takes ownership of data (allocated with dtAlloc).
std::unique_ptr<NavMesh::Backend> MakeBackend(unsigned char* data, int size, int polygons, const NavBakeSettings& s,
                                              std::string& error) {
    auto b = std::make_unique<NavMesh::Backend>();
    b->settings = s;
    b->polygons = polygons;
    b->mesh = dtAllocNavMesh();
    // The mesh owns data only once its tile is in.
    if (!b->mesh || dtStatusFailed(b->mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return error = "Detour refused the mesh data", nullptr;
    }
    b->query = dtAllocNavMeshQuery();
    if (!b->query || dtStatusFailed(b->query->init(b->mesh, kNavQueryNodes)))
        return error = "Detour could not make a query for the mesh", nullptr;
    // The whole mesh is one tile, at index 0. The cast to const selects the public getTile.
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(b->mesh)->getTile(0);
    if (tile && tile->header) {
        rcVcopy(b->bmin, tile->header->bmin);
        rcVcopy(b->bmax, tile->header->bmax);
    }
    return b;
}

// Start of each failure message: "navmesh" alone, or "navmesh of cellar" when the caller passed
// "cellar".
std::string Where(std::string_view what) { return what.empty() ? std::string("navmesh") : "navmesh of " + std::string(what); }

}  // namespace

std::string UserNavCacheFolder() {
    namespace fs = std::filesystem;
    fs::path base;
    // A variable that is set but empty counts as unset and falls through to the next choice. The
    // function only composes the path and creates no folder; BakeNavMesh takes an empty result as
    // "no cache".
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".cache";
    else return std::string();  // nowhere private to keep them: meshes stay in memory
    return (base / "grinhouse" / "navcache").string();
}

// --- NavMesh ------------------------------------------------------------------------------------

NavMesh::NavMesh(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
// Defined here because unique_ptr needs the complete Backend type to delete it.
NavMesh::~NavMesh() = default;

int NavMesh::PolygonCount() const { return backend_->polygons; }
const NavBakeSettings& NavMesh::Settings() const { return backend_->settings; }
Vec3 NavMesh::BoundsMin() const { return {backend_->bmin[0], backend_->bmin[1], backend_->bmin[2]}; }
Vec3 NavMesh::BoundsMax() const { return {backend_->bmax[0], backend_->bmax[1], backend_->bmax[2]}; }

// Detour searches a box, so the result is checked again against a true radius. With maxDistance 1,
// a nearest point 0.8 away in both x and z lies in the box but is 1.13 away, and is refused. On
// false, onMesh is left as it was.
bool NavMesh::SamplePosition(Vec3 p, float maxDistance, Vec3& onMesh) const {
    if (!(maxDistance > 0)) return false;
    const float ext[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    // Finding no polygon is not an error to Detour: it reports success with a ref of 0, hence the
    // second test.
    if (dtStatusFailed(backend_->query->findNearestPoly(&p.x, ext, &backend_->filter, &ref, nearest)) || !ref)
        return false;
    const Vec3 q{nearest[0], nearest[1], nearest[2]};
    if (glm::length(q - p) > maxDistance) return false;
    onMesh = q;
    return true;
}

// Finds the polygons from a to b, then pulls a straight line through them to get the corners,
// start point included. False has two forms: corners empty when there is no path at all, or filled
// with a partial path that stops short of b. Callers who accept partial paths must look at
// corners, not only at the result.
bool NavMesh::FindPath(Vec3 a, Vec3 b, std::vector<Vec3>& corners) const {
    corners.clear();
    const Backend& be = *backend_;
    float ext[3];
    be.SnapExtents(ext);
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    be.query->findNearestPoly(&a.x, ext, &be.filter, &startRef, start);
    be.query->findNearestPoly(&b.x, ext, &be.filter, &endRef, end);
    if (!startRef || !endRef) return false;

    constexpr int kMaxPolys = 1024;
    std::vector<dtPolyRef> polys(kMaxPolys);
    int npolys = 0;
    const dtStatus st = be.query->findPath(startRef, endRef, start, end, &be.filter, polys.data(), &npolys, kMaxPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    // Two ways to fall short: Detour sets the partial flag when its search did not reach the goal,
    // and a path longer than kMaxPolys is cut at the buffer's end, which shows in its last polygon
    // not being endRef.
    const bool complete = !dtStatusDetail(st, DT_PARTIAL_RESULT) && polys[size_t(npolys - 1)] == endRef;
    // A partial path ends at the point of its last polygon nearest the goal.
    if (!complete) be.query->closestPointOnPoly(polys[size_t(npolys - 1)], end, end, nullptr);

    std::vector<float> straight(size_t(kMaxPolys) * 3);
    int nstraight = 0;
    be.query->findStraightPath(start, end, polys.data(), npolys, straight.data(), nullptr, nullptr, &nstraight,
                               kMaxPolys);
    corners.reserve(size_t(nstraight));
    for (int i = 0; i < nstraight; ++i)
        corners.push_back({straight[size_t(3 * i)], straight[size_t(3 * i + 1)], straight[size_t(3 * i + 2)]});
    return complete;
}

// --- baking ---------------------------------------------------------------------------------------

uint64_t NavInputHash(std::span<const Vec3> vertices, std::span<const int> indices, const NavBakeSettings& s) {
    Fnv f;
    f.Value(kBakeVersion);
    // Settings are hashed one by one, so padding in the struct cannot disturb the result. A new
    // setting that affects the bake must be added here, or a mesh baked with its old value would
    // be loaded from the cache.
    for (float v : {s.agentRadius, s.agentHeight, s.agentClimb, s.agentMaxSlope, s.cellSize, s.cellHeight,
                    s.regionMinArea, s.regionMergeArea, s.edgeMaxLength, s.edgeMaxError, s.detailSampleDistance,
                    s.detailSampleMaxError})
        f.Value(v);
    f.Value(s.vertsPerPoly);
    // The counts mark where the vertices end and the indices begin, so different splits of the
    // same bytes do not feed the hash the same input.
    f.Value(uint64_t(vertices.size()));
    f.Bytes(vertices.data(), vertices.size_bytes());
    f.Value(uint64_t(indices.size()));
    f.Bytes(indices.data(), indices.size_bytes());
    return f.h;
}

// Checks the input, tries the cache, and otherwise bakes and stores the result. Trouble with the
// cache is only logged and never fails the call; bad input, a failed bake or a mesh Detour refuses
// returns null with error set. The report is filled either way, on failure with what was known by
// then.
std::unique_ptr<NavMesh> BakeNavMesh(std::span<const Vec3> vertices, std::span<const int> indices,
                                     const NavBakeSettings& settings, const std::string& cacheFolder,
                                     std::string_view what, NavBakeReport* report, std::string* error) {
    const auto t0 = std::chrono::steady_clock::now();
    NavBakeReport rep;
    std::string err;
    auto fail = [&](std::string message) -> std::unique_ptr<NavMesh> {
        if (error) *error = Where(what) + ": " + message;
        if (report) *report = rep;
        return nullptr;
    };

    // --- check the input ---
    rep.triangles = int(indices.size() / 3);
    if (indices.size() % 3 != 0)
        return fail(std::to_string(indices.size()) + " indices is not a whole number of triangles");
    if (indices.empty() || vertices.empty()) return fail("no static walkable geometry to bake from");
    // One NaN or infinite coordinate would spoil the bounds, and with them the grid size for the
    // whole bake.
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y) || !std::isfinite(vertices[i].z))
            return fail("vertex " + std::to_string(i) + " is not a finite point");
    // BakeTileData and Recast index the vertices without checking, so a bad index has to be caught
    // here.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || size_t(indices[i]) >= vertices.size())
            return fail("triangle " + std::to_string(i / 3) + " uses vertex " + std::to_string(indices[i]) +
                        " but there are " + std::to_string(vertices.size()) + " vertices");
    const NavBakeSettings& s = settings;
    // The cell sizes are divisors in BakeTileData. The form !(x > 0) refuses NaN as well as zero
    // and negatives.
    if (!(s.cellSize > 0) || !(s.cellHeight > 0) || !(s.agentHeight > 0) || s.agentRadius < 0 || s.agentClimb < 0 ||
        s.vertsPerPoly < 3 || s.vertsPerPoly > DT_VERTS_PER_POLYGON)
        return fail("bake settings out of range (cell sizes and height must be positive, 3 to 6 corners a polygon)");

    rep.inputHash = NavInputHash(vertices, indices, settings);

    // --- the cache ---
    if (!cacheFolder.empty()) {
        rep.cacheFile = CacheFileName(cacheFolder, rep.inputHash);
        std::vector<unsigned char> bytes;
        int polygons = 0;
        std::string why;
        if (ReadCache(rep.cacheFile, rep.inputHash, bytes, polygons, why)) {
            // The mesh releases its data with dtFree, so the bytes must be in memory from dtAlloc;
            // the vector's own buffer could not be handed over.
            auto* data = static_cast<unsigned char*>(dtAlloc(int(bytes.size()), DT_ALLOC_PERM));
            std::memcpy(data, bytes.data(), bytes.size());
            // On failure MakeBackend has already freed the data when the mesh refused it, and the
            // code falls through to a fresh bake with err as the logged reason.
            if (auto be = MakeBackend(data, int(bytes.size()), polygons, settings, err)) {
                rep.fromCache = true;
                rep.polygons = polygons;
                rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (report) *report = rep;
                return std::unique_ptr<NavMesh>(new NavMesh(std::move(be)));
            }
            why = err;
        }
        if (why != "missing") LogWarning(rep.cacheFile + ": cached navigation mesh ignored (" + why + "); baking again");
    }

    // --- bake ---
    int size = 0, polygons = 0;
    unsigned char* data = BakeTileData(vertices, indices, settings, size, polygons, err);
    if (!data) return fail(err);
    // Store the bytes before MakeBackend: it takes data over, may free it, and Detour writes links
    // into the block once the tile is in. Old files are pruned only after a successful write, so a
    // failed one costs no cached mesh.
    if (!rep.cacheFile.empty()) {
        std::string why;
        if (!WriteCache(rep.cacheFile, rep.inputHash, data, size, polygons, why))
            LogWarning(rep.cacheFile + ": navigation mesh not cached (" + why + ")");
        else
            PruneCache(cacheFolder, rep.cacheFile);
    }
    auto be = MakeBackend(data, size, polygons, settings, err);
    if (!be) return fail(err);
    rep.polygons = polygons;
    // Covers the whole call, with the checks, hashing and cache work, not just the Recast steps.
    rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (report) *report = rep;
    return std::unique_ptr<NavMesh>(new NavMesh(std::move(be)));
}

}  // namespace gh
