/*
 * Cuts the number of draws by joining meshes that look alike, in two separate ways. For models,
 * the parts of a ModelRenderer are merged into one mesh per distinct surface, kept in
 * function-local caches and handed out by reference. For still scenery, StaticBatcher::Update
 * drops members that changed, places new renderers in slots, rejoins the touched batches in world
 * space and then rebuilds the depth meshes from them. Renderer and batcher are tied by
 * MeshRenderer::staticBatch, which holds either an index into batches_ or one of the two negative
 * marks below. Update works on CPU meshes, and GpuMeshOf uploads a result when it is asked for.
 */
#include "engine/render/static_batches.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "engine/render/lightmap_layout.h"
#include "engine/render/render_internal.h"

namespace gh::render {
namespace {

// Both marks must stay negative, because values from 0 up in staticBatch are slot indexes. Update
// considers only renderers carrying this one.
constexpr int kNotLookedAt = -1;
// Update passes over a renderer with this mark, so the tests for merging are not repeated for it
// every time.
constexpr int kNeverMerged = -2;

// Scenery is merged per storey of the built houses: few draws, and a storey out of view is culled
// whole.
constexpr float kStoreyHeight = 3.2f;

// Triangles a merged member may have on average for its batch to lay down depth first: a box
// wall has 12. Merged furniture is left out: many triangles a piece over few pixels would cost the
// submitting thread more than the shading saved.
constexpr size_t kOccluderTriangles = 24;

// Storey 0 covers heights from -0.2 up to just under 3.0: y = 2.9 gives 3.1 / 3.2, floored to 0,
// while y = 3.1 gives 3.3 / 3.2, floored to 1. The floor matters below ground, where y = -1 gives
// -0.25 and must become -1; a plain cast would round it to 0.
int StoreyOf(float y) { return int(std::floor((y + 0.2f) / kStoreyHeight)); }

bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Behaviours and rigid bodies move things (doors, pickups, thrown props); a renderer under one
// stays on its own.
bool CanMove(const Object* o) {
    // Walks from the object up to the root, since a moving ancestor carries its children along
    // even when they have no moving component themselves.
    for (; o; o = o->Parent())
        for (const auto& c : o->Components())
            if (dynamic_cast<const Behaviour*>(c.get()) || c->TypeName() == "Rigidbody") return true;
    return false;
}

// Compares the renderer with the snapshot Update stored when it joined. These values are baked
// into the joined vertices or decide which batch it belongs in, so a difference means the batch no
// longer shows it correctly. The pose is compared by version number, which spares a matrix
// comparison.
bool StillAsMerged(const StaticBatch::Member& m, const MeshRenderer& r) {
    const Object* o = r.Owner();
    return r.resolved && r.meshHandle == m.mesh && o->PoseVersion() == m.poseVersion && o->Layer() == m.layer &&
           SameColor(r.color, m.color) && SameColor(r.emissive, m.emissive) && r.tiling == m.tiling &&
           r.worldUV == m.worldUV && r.lightmapped == m.lightmapped && r.lightmapFlicker == m.flicker;
}

// Surfaces that may share a draw: everything but roughness and metalness alike.
bool SameSurface(const MaterialEntry& a, const MaterialEntry& b) {
    // params.z and params.w are the two values left out. They may differ within a group because
    // both merge functions write them into every vertex.
    return a.baseColor == b.baseColor && a.normal == b.normal && a.metallicRoughness == b.metallicRoughness &&
           a.params.x == b.params.x && a.params.y == b.params.y && a.doubleSided == b.doubleSided && a.blend == b.blend &&
           a.baseColorFactor == b.baseColorFactor && a.emissive == b.emissive;
}

// The parts of one model that share a draw, and the first material they were found with.
struct SurfaceGroup {
    // Stands for the whole group: GroupFor compares later parts with this material, and the merged
    // mesh is handed out with it.
    int material;
    MeshData mesh;
};

// Finds the group with an equal surface or opens a new one. The returned reference holds only
// until the next call, as emplace_back may move the vector's storage; the callers fetch it afresh
// for each part.
SurfaceGroup& GroupFor(std::vector<SurfaceGroup>& groups, int material, Resources& res) {
    const MaterialEntry& surface = res.MaterialAt(material);
    for (SurfaceGroup& c : groups)
        if (SameSurface(res.MaterialAt(c.material), surface)) return c;
    return groups.emplace_back(SurfaceGroup{material, {}});
}

// The parts a renderer draws, as they were resolved, in the frame of its node (or the model's).
uint64_t PartsKey(const ModelRenderer& r, const std::vector<ModelRenderer::Part>& parts) {
    uint64_t k = std::hash<const void*>()(r.model.get());
    // The mixing depends on order, so the same parts listed in another order give another key.
    // That suits the merge, whose vertices follow the order of the parts.
    auto mix = [&](uint64_t v) { k ^= v + 0x9e3779b97f4a7c15ull + (k << 6) + (k >> 2); };
    mix(std::hash<std::string_view>()(r.node));
    // Packs a part into 64 bits: node in the upper half, mesh from bit 12, primitive in the low 12
    // bits. Node 1, mesh 2, primitive 3 becomes 0x100002003. The fields stay apart while primitive
    // is below 4096 and mesh below 2^20.
    for (const ModelRenderer::Part& p : parts) mix(uint64_t(uint32_t(p.node)) << 32 | uint32_t(p.mesh) << 12 | uint32_t(p.primitive));
    return k;
}
uint64_t PartsKey(const ModelRenderer& r) { return PartsKey(r, r.Parts()); }

}  // namespace

namespace {

// Merges the parts; with a light-map layout each vertex also gets its place in the model's
// rectangle as a light-map coordinate of an atlas of atlasSize texels (the piece's own chart
// origin is added per instance).
std::vector<MergedPart> Merge(const ModelRenderer& r, const ModelHandles& h, Resources& res, const ModelCharts* charts, Vec2 atlasSize) {
    std::vector<MergedPart> out;
    const auto& parts = r.Parts();
    std::vector<SurfaceGroup> groups;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ModelRenderer::Part& part = parts[i];
        const int material = h.MaterialOf(r.model->meshes[size_t(part.mesh)].primitives[size_t(part.primitive)].material);
        // This is the part's own material, which may differ from the group's in params.z and
        // params.w; those are taken from here for each vertex.
        const MaterialEntry& surface = res.MaterialAt(material);
        SurfaceGroup* g = &GroupFor(groups, material, res);
        const MeshData& src = res.MeshAt(h.meshes[size_t(part.mesh)][size_t(part.primitive)]).data;
        const Mat4& m = r.PartMatrix(i);
        const glm::mat3 linear(m);
        // Normals need the inverse transpose to stay perpendicular to the surface under uneven
        // scale. The part matrix must therefore be invertible.
        const glm::mat3 normals = glm::transpose(glm::inverse(linear));
        const uint32_t base = uint32_t(g->mesh.vertices.size());
        auto put = [&](size_t v, Vec2 texel) {
            Vertex w = src.vertices[v];
            w.position = Vec3(m * Vec4(w.position, 1));
            w.normal = glm::normalize(normals * w.normal);
            g->mesh.vertices.push_back(w);
            // A source mesh may have fewer extras than vertices. Defaults fill the gap, so extras
            // and vertices stay the same length and share one index.
            VertexExtra e = v < src.extras.size() ? src.extras[v] : VertexExtra{};
            // A tangent lies along the surface, so it takes the plain linear part and not the
            // normal matrix; w is carried over unchanged.
            e.tangent = Vec4(linear * Vec3(e.tangent), e.tangent.w);
            // The skinning data is overwritten here, which is why MergedParts and LightmappedParts
            // turn skinned models away before calling Merge.
            e.joints = Vec4(0);
            e.weights = Vec4(2, surface.params.z, surface.params.w, 0);  // the shader's mark: surface per vertex
            if (charts) e.uv1 = LightmapUV(texel, atlasSize);
            g->mesh.extras.push_back(e);
        };
        if (charts) {
            // charts->parts runs parallel to r.Parts(), because ModelLightmapCharts feeds the
            // layout in that order.
            const ModelChartPart& laid = charts->parts[i];
            // The laid-out part has its own vertex list: source[k] names the original vertex and
            // texel[k] its place in the chart. Its indices count in that list, so the original
            // indices cannot be used here.
            for (size_t k = 0; k < laid.source.size(); ++k) put(laid.source[k], laid.texel[k]);
            for (uint32_t k : laid.indices) g->mesh.indices.push_back(base + k);
        } else {
            for (size_t v = 0; v < src.vertices.size(); ++v) put(v, Vec2(0));
            // Indices are shifted past the vertices already in the group: with 24 vertices
            // present, index 3 becomes 27.
            for (uint32_t k : src.indices) g->mesh.indices.push_back(base + k);
        }
    }
    for (SurfaceGroup& g : groups) {
        // Bounds must be computed before the mesh is moved into the resources on the next line.
        g.mesh.ComputeBounds();
        out.push_back({res.AddMesh(std::move(g.mesh)), g.material});
    }
    return out;
}

bool AnySkinned(const ModelRenderer& r) {
    for (const ModelRenderer::Part& p : r.Parts())
        if (p.skin >= 0) return true;
    return false;
}

}  // namespace

const std::vector<MergedPart>& MergedParts(const ModelRenderer& r, const ModelHandles& h, Resources& res) {
    static std::unordered_map<uint64_t, std::vector<MergedPart>> cache;
    const uint64_t key = PartsKey(r);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // The entry is created before the skin test, so a skinned model is remembered with an empty
    // list, which tells the caller that nothing was merged. References to unordered_map elements
    // survive later insertions, so the returned one stays valid as the cache grows.
    std::vector<MergedPart>& out = cache[key];
    if (!AnySkinned(r)) out = Merge(r, h, res, nullptr, Vec2(0));
    return out;
}

// Lays out the charts from the same part matrices that Merge applies, one input per part in the
// order of Parts(). partMeshes must have that length and order too.
static ModelCharts ModelLightmapCharts(const ModelRenderer& r, const std::vector<const MeshData*>& partMeshes, float texelsPerMetre) {
    std::vector<ModelChartInput> in;
    const auto& parts = r.Parts();
    for (size_t i = 0; i < parts.size(); ++i)
        in.push_back({parts[i].node, parts[i].mesh, parts[i].primitive, partMeshes[i], r.PartMatrix(i)});
    return LayoutModelCharts(in, texelsPerMetre);
}

const LightmappedModel& LightmappedParts(const ModelRenderer& r, const ModelHandles& h, Resources& res, float texelsPerMetre,
                                         Vec2 atlasSize) {
    static std::unordered_map<uint64_t, LightmappedModel> cache;
    uint64_t key = PartsKey(r);
    // Texel density and atlas size end up inside the merged light-map coordinates, so they belong
    // to the key: the same model in an atlas of another size gets meshes of its own.
    auto mix = [&](uint64_t v) { key ^= v + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2); };
    mix(std::hash<float>()(texelsPerMetre));
    mix(std::hash<float>()(atlasSize.x));
    mix(std::hash<float>()(atlasSize.y));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    LightmappedModel& out = cache[key];
    // A skinned model keeps the default entry just made, and later calls return it without testing
    // again.
    if (AnySkinned(r)) return out;
    std::vector<const MeshData*> meshes;
    for (const ModelRenderer::Part& p : r.Parts()) meshes.push_back(&res.MeshAt(h.meshes[size_t(p.mesh)][size_t(p.primitive)]).data);
    const ModelCharts charts = ModelLightmapCharts(r, meshes, texelsPerMetre);
    out.parts = Merge(r, h, res, &charts, atlasSize);
    out.size = charts.size;
    return out;
}

namespace {

// Merges parts that hang on one skin. Unlike Merge it leaves positions and normals untransformed,
// as the shared skin is what places them, and it keeps joints and weights.
const std::vector<MergedPart>& MergeSkinned(const ModelRenderer& r, const std::vector<ModelRenderer::Part>& parts,
                                            const ModelHandles& h, Resources& res) {
    // Kept apart from the cache in MergedParts, because PartsKey gives the same key for the same
    // parts and that cache holds an empty list for skinned ones.
    static std::unordered_map<uint64_t, std::vector<MergedPart>> cache;
    const uint64_t key = PartsKey(r, parts);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::vector<MergedPart>& out = cache[key];
    if (parts.empty()) return out;
    // One draw can follow only one skin, so an unskinned part or a second skin leaves the cached
    // result empty.
    for (const ModelRenderer::Part& p : parts)
        if (p.skin < 0 || p.skin != parts[0].skin) return out;
    std::vector<SurfaceGroup> groups;
    for (const ModelRenderer::Part& part : parts) {
        const int material = h.MaterialOf(r.model->meshes[size_t(part.mesh)].primitives[size_t(part.primitive)].material);
        const MaterialEntry& surface = res.MaterialAt(material);
        SurfaceGroup* g = &GroupFor(groups, material, res);
        const MeshData& src = res.MeshAt(h.meshes[size_t(part.mesh)][size_t(part.primitive)]).data;
        const uint32_t base = uint32_t(g->mesh.vertices.size());
        g->mesh.vertices.insert(g->mesh.vertices.end(), src.vertices.begin(), src.vertices.end());
        for (size_t v = 0; v < src.vertices.size(); ++v) {
            VertexExtra e = v < src.extras.size() ? src.extras[v] : VertexExtra{};
            // Joints and weights are in use here, so the two per-vertex surface values travel in
            // uv1 instead of in the weights as in Merge.
            e.uv1 = Vec2(surface.params.z, surface.params.w);
            g->mesh.extras.push_back(e);
        }
        for (uint32_t k : src.indices) g->mesh.indices.push_back(base + k);
    }
    for (SurfaceGroup& g : groups) {
        g.mesh.ComputeBounds();
        out.push_back({res.AddMesh(std::move(g.mesh)), g.material});
    }
    return out;
}

}  // namespace

const std::vector<MergedPart>& MergedSkinnedParts(const ModelRenderer& r, const ModelHandles& h, Resources& res) {
    return MergeSkinned(r, r.Parts(), h, res);
}

// Chooses between the full and the coarse merged figure by its size on screen. An empty result
// means the full parts could not be merged.
const std::vector<MergedPart>& FigureParts(const ModelRenderer& r, const ModelHandles& h, Resources& res, const CameraPose& eye,
                                           const Mat4& world) {
    const std::vector<MergedPart>& full = MergeSkinned(r, r.Parts(), h, res);
    if (full.empty() || r.CoarseParts().empty()) return full;
    // Part 0 exists here: full is not empty, and MergeSkinned returns an empty list when there are
    // no parts.
    const Mat4 frame = world * r.PartMatrix(0);
    // The full body's widest bounds (the costume's: the face lies inside them), in rest pose.
    Vec3 centre(0);
    float radius = 0;
    for (const MergedPart& mp : full) {
        const MeshData& md = res.MeshAt(mp.mesh).data;
        if (md.boundsRadius > radius) radius = md.boundsRadius, centre = md.boundsCentre;
    }
    // The longest axis of the frame gives the largest scale, so uneven scaling does not make the
    // sphere too small: axes of 1, 2 and 1 count as 2.
    const float scale = std::max({glm::length(Vec3(frame[0])), glm::length(Vec3(frame[1])), glm::length(Vec3(frame[2]))});
    // The size passed is a diameter in world units: a radius of 0.9 at scale 2 gives 3.6. At
    // exactly the threshold the full figure is kept.
    if (PixelsAcross(eye, Vec3(frame * Vec4(centre, 1)), 2.0f * radius * scale) >= kCoarseFigurePixels) return full;
    // full remains valid across this call, since inserting into the cache does not move existing
    // entries.
    const std::vector<MergedPart>& coarse = MergeSkinned(r, r.CoarseParts(), h, res);
    return coarse.empty() ? full : coarse;
}

// No device is at hand, so GPU handles are dropped without being deleted. To release those meshes,
// call ForgetGpu with the device beforehand.
StaticBatcher::~StaticBatcher() { Dissolve(nullptr); }

// Undoes the merging: living members get the mark that lets a later Update take them in again.
void StaticBatcher::Dissolve(Device* device) {
    for (StaticBatch& b : batches_)
        for (StaticBatch::Member& m : b.members)
            if (MeshRenderer* r = m.renderer.get()) r->staticBatch = kNotLookedAt;
    // Must come before the lists are cleared, because it finds the GPU handles by walking them.
    ForgetGpu(device);
    batches_.clear();
    depth_.clear();
    merged_ = 0;
}

// Finds the batch with these properties or claims a slot for it. Tiling, world UV and mesh are not
// part of the match because Join bakes them into the vertices, so members may differ in them. A
// new slot may move batches_, so references into it must be taken after the call.
int StaticBatcher::SlotFor(int storey, int layer, int material, Color color, Color emissive, bool lightmapped, int flicker) {
    int free = -1;
    for (size_t i = 0; i < batches_.size(); ++i) {
        const StaticBatch& b = batches_[i];
        if (!b.used) {
            // Only remembers the first free slot; the search goes on, since a matching batch may
            // sit further along.
            if (free < 0) free = int(i);
            continue;
        }
        if (b.storey == storey && b.layer == layer && b.material == material && SameColor(b.color, color) &&
            SameColor(b.emissive, emissive) && b.lightmapped == lightmapped && b.flicker == flicker)
            return int(i);
    }
    if (free < 0) {
        free = int(batches_.size());
        batches_.emplace_back();
    }
    StaticBatch& b = batches_[size_t(free)];
    b.used = true;
    b.storey = storey;
    b.layer = layer;
    b.material = material;
    b.color = color;
    b.emissive = emissive;
    b.lightmapped = lightmapped;
    b.flicker = flicker;
    b.members.clear();
    return free;
}

void StaticBatcher::Update(const std::vector<MeshRenderer*>& renderers, Resources& res, bool enabled, Device* device) {
    if (!enabled) {
        if (!batches_.empty()) Dissolve(device);
        return;
    }
    // Members that went away, switched off or changed leave their batch.
    for (StaticBatch& b : batches_) {
        if (!b.used) continue;
        // The test also writes the renderer's new mark, so staticBatch is settled by the time the
        // member is erased. A destroyed renderer has nothing to mark.
        auto gone = [&](StaticBatch::Member& m) {
            MeshRenderer* r = m.renderer.get();
            if (!r) return true;  // destroyed
            if (r->registryIndex < 0) {
                r->staticBatch = kNotLookedAt;  // switched off: looked at again when back
                return true;
            }
            if (!StillAsMerged(m, *r)) {
                // A member that changed is not merged again on the next pass, which would rebuild
                // a whole batch at every change.
                r->staticBatch = kNeverMerged;
                return true;
            }
            return false;
        };
        const size_t before = b.members.size();
        b.members.erase(std::remove_if(b.members.begin(), b.members.end(), gone), b.members.end());
        if (b.members.size() != before) b.rebuild = true;
    }
    // Renderers not looked at yet join the batch of their storey and look.
    for (MeshRenderer* r : renderers) {
        // Its mesh and texture are found when a camera first draws it; merged from the next frame.
        if (r->staticBatch != kNotLookedAt || !r->resolved) continue;
        Object* o = r->Owner();
        // A negative material handle means there is no material to ask about blending, so colour
        // alpha alone decides.
        const bool opaque = r->color.a >= 0.999f && (r->materialHandle < 0 || !res.MaterialAt(r->materialHandle).blend);
        if (r->meshHandle < 0 || !opaque || CanMove(o) || r->unlit) {
            r->staticBatch = kNeverMerged;
            continue;
        }
        const MeshData& md = res.MeshAt(r->meshHandle).data;
        // Flicker matters only for light-mapped renderers. The others share -1, so a leftover
        // flicker value does not split their batches.
        const int flicker = r->lightmapped ? r->lightmapFlicker : -1;
        // The storey comes from the centre of the bounds in world space, not from the object's
        // origin: a wall centred at 1.6 falls in storey 0 wherever its pivot lies.
        const int slot = SlotFor(StoreyOf((o->WorldMatrix() * Vec4(md.boundsCentre, 1)).y), o->Layer(), r->materialHandle, r->color,
                                 r->emissive, r->lightmapped, flicker);
        StaticBatch& b = batches_[size_t(slot)];
        // This snapshot is what StillAsMerged checks on later updates. Its order must follow the
        // fields of Member.
        b.members.push_back(
            {r, o->PoseVersion(), o->Layer(), r->meshHandle, r->color, r->emissive, r->tiling, r->worldUV, r->lightmapped, r->lightmapFlicker});
        b.rebuild = true;
        r->staticBatch = slot;
    }
    merged_ = 0;
    for (StaticBatch& b : batches_) {
        if (!b.used) continue;
        // Batches that lost their last member are joined as well; that marks the depth meshes
        // stale, so the departed geometry leaves them too.
        if (b.rebuild) Join(b, res), depthStale_ = true;
        if (b.members.empty()) {
            if (device) device->DeleteMesh(b.gpu);
            // The slot is reset in place and not erased, because other renderers hold indexes into
            // batches_ that erasing would shift. SlotFor hands it out again.
            b = StaticBatch{};
        }
        merged_ += int(b.members.size());
    }
    if (depthStale_) JoinDepth(res, device);
}

// Rebuilds the depth meshes from nothing out of the joined batches, so it has to run after the
// Join calls in Update.
void StaticBatcher::JoinDepth(Resources& res, Device* device) {
    depthStale_ = false;
    for (DepthBatch& d : depth_)
        if (device) device->DeleteMesh(d.gpu);
    depth_.clear();
    for (const StaticBatch& b : batches_) {
        // Compares index counts, three to a triangle, to avoid a division: ten members may have up
        // to 720 indices together, and ten box walls use 360.
        if (!b.used || b.mesh.vertices.empty() || b.mesh.indices.size() > b.members.size() * 3 * kOccluderTriangles) continue;
        const MaterialEntry& mat = res.MaterialAt(b.material);
        if (mat.params.x > 0) continue;
        DepthBatch* d = nullptr;
        // Material and colour do not separate depth batches, so several batches of one storey and
        // layer can fall into one; sidedness still has to match.
        for (DepthBatch& c : depth_)
            if (c.storey == b.storey && c.layer == b.layer && c.doubleSided == mat.doubleSided) d = &c;
        if (!d) {
            d = &depth_.emplace_back();
            d->storey = b.storey, d->layer = b.layer, d->doubleSided = mat.doubleSided;
            // Starts the box from the first batch, so that the min and max below do not take in
            // the box's initial values.
            d->boxMin = b.boxMin, d->boxMax = b.boxMax;
        }
        const uint32_t base = uint32_t(d->mesh.vertices.size());
        // The vertices are already in world space, so they are copied as they are and only the
        // indices need shifting.
        d->mesh.vertices.insert(d->mesh.vertices.end(), b.mesh.vertices.begin(), b.mesh.vertices.end());
        for (uint32_t i : b.mesh.indices) d->mesh.indices.push_back(base + i);
        d->boxMin = glm::min(d->boxMin, b.boxMin);
        d->boxMax = glm::max(d->boxMax, b.boxMax);
    }
    for (DepthBatch& d : depth_) d.mesh.ComputeBounds();
}

// Rebuilds the joined mesh from the current members, with positions in world space so that one
// draw can cover objects with different matrices. It leaves gpuStale set, and the next GpuMeshOf
// uploads the result.
void StaticBatcher::Join(StaticBatch& b, Resources& res) {
    b.rebuild = false;
    b.gpuStale = true;
    MeshData& out = b.mesh;
    out.vertices.clear();
    out.extras.clear();
    out.indices.clear();
    bool extras = false;
    // One member with extras is enough to give the whole batch extras, since vertices and extras
    // are matched by index.
    for (const StaticBatch::Member& m : b.members) extras |= !res.MeshAt(m.mesh).data.extras.empty();
    for (const StaticBatch::Member& m : b.members) {
        const MeshData& src = res.MeshAt(m.mesh).data;
        const Mat4& world = m.renderer->Owner()->WorldMatrix();
        const glm::mat3 linear(world);
        const glm::mat3 normals = glm::transpose(glm::inverse(linear));
        const uint32_t base = uint32_t(out.vertices.size());
        for (const Vertex& v : src.vertices) {
            Vertex w;
            w.position = Vec3(world * Vec4(v.position, 1));
            w.normal = glm::normalize(normals * v.normal);
            Vec2 uv = v.uv;
            if (m.worldUV) {
                // The same projection on the face's main axis as the shader's world-UV path.
                const Vec3 a = glm::abs(w.normal);
                const Vec3& p = w.position;
                // The largest component of the world normal picks the plane; on a tie y goes
                // first, then x. A floor point at (2, 3, 5) with normal (0, 1, 0) gets (2, 5).
                uv = (a.y >= a.x && a.y >= a.z) ? Vec2(p.x, p.z) : (a.x >= a.z ? Vec2(p.z, p.y) : Vec2(p.x, p.y));
            }
            // Tiling is baked in here: the floor point above with a tiling of 2 both ways ends at
            // (4, 10).
            w.uv = uv * m.tiling;
            out.vertices.push_back(w);
        }
        if (extras) {
            if (src.extras.empty()) {
                // Pads with default extras for a member that has none, so the next member's extras
                // start level with its vertices.
                out.extras.resize(out.vertices.size());
            } else {
                for (const VertexExtra& e : src.extras) {
                    VertexExtra w = e;
                    w.tangent = Vec4(linear * Vec3(e.tangent), e.tangent.w);
                    out.extras.push_back(w);
                }
            }
        }
        for (uint32_t i : src.indices) out.indices.push_back(base + i);
    }
    b.boxMin = Vec3(0);
    b.boxMax = Vec3(0);
    if (!out.vertices.empty()) {
        // Starts from a real vertex; growing the zero box instead would stretch it to the world
        // origin.
        b.boxMin = b.boxMax = out.vertices[0].position;
        for (const Vertex& v : out.vertices) {
            b.boxMin = glm::min(b.boxMin, v.position);
            b.boxMax = glm::max(b.boxMax, v.position);
        }
    }
    out.ComputeBounds();
}

namespace {
// A merged mesh's copy on the device, uploaded again when the mesh has changed since.
const GpuMesh& Uploaded(const MeshData& mesh, GpuMesh& gpu, bool& stale, Device& device) {
    // A zero vao means there is no copy on the device yet. Uploading only on request means a batch
    // rebuilt several times between requests is uploaded once.
    if (stale || !gpu.vao) {
        device.DeleteMesh(gpu);
        gpu = device.UploadMesh(mesh);
        stale = false;
    }
    return gpu;
}
}  // namespace

const GpuMesh& StaticBatcher::GpuMeshOf(StaticBatch& b, Device& device) { return Uploaded(b.mesh, b.gpu, b.gpuStale, device); }

const GpuMesh& StaticBatcher::GpuMeshOf(DepthBatch& d, Device& device) { return Uploaded(d.mesh, d.gpu, d.gpuStale, device); }

// Drops the GPU copies but keeps the CPU meshes, so batches need no rejoining and the next
// GpuMeshOf uploads them again. With a null device the handles are cleared without a delete call.
void StaticBatcher::ForgetGpu(Device* device) {
    for (StaticBatch& b : batches_) {
        if (device) device->DeleteMesh(b.gpu);
        b.gpu = {};
        b.gpuStale = true;
    }
    for (DepthBatch& d : depth_) {
        if (device) device->DeleteMesh(d.gpu);
        d.gpu = {};
        d.gpuStale = true;
    }
}

}  // namespace gh::render
