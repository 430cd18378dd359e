// static_batches.h - the house's scenery merged into few meshes.
//
// Mesh renderers that nothing can move (no behaviour and no rigid body on their object or above
// it, opaque) are joined per storey and per look (layer, material, colour, emissive) into one
// mesh in world space each, with the tiling and world-projected texture coordinates worked in,
// so the walls of one wallpaper on a storey are one draw call culled by one box, drawn nearest
// first. A member that moves, changes its look or leaves its batch for good; one that
// is switched off leaves until it is on again. Either way its batch is joined again from the rest.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/camera_math.h"
#include "engine/render/gl_device.h"
#include "engine/render/lightmap_layout.h"
#include "engine/render/mesh_data.h"
#include "engine/render/model.h"
#include "engine/render/render.h"

namespace gh::render {

class Resources;
struct ModelHandles;

// A still model's parts joined into one mesh per kind of surface (same textures, cut-off, sides
// and tint; roughness and metalness go per vertex), so a piece of furniture is one or two
// instanced draws instead of one per part. (mesh, material) handles; empty when the renderer has
// skinned parts. Made once per model and set of parts drawn.
struct MergedPart {
    int mesh = -1;
    int material = -1;
};
const std::vector<MergedPart>& MergedParts(const ModelRenderer& r, const ModelHandles& h, Resources& res);
// The same for a piece of furniture in the level's light map: its vertices carry their place in
// the model's light-map rectangle as second texture coordinates of an atlas of atlasSize texels;
// the piece's own chart origin is added per instance. Empty when the renderer has skinned parts.
struct LightmappedModel {
    std::vector<MergedPart> parts;
    Vec2 size{0};  // the rectangle the layout needs, texels (the builder wrote the one it baked)
};
const LightmappedModel& LightmappedParts(const ModelRenderer& r, const ModelHandles& h, Resources& res, float texelsPerMetre,
                                         Vec2 atlasSize);

// A figure's skinned parts joined the same way, left in the frame its joints move them in, so a
// clown is one skinned draw per kind of surface instead of one per part. Its joints and weights
// stay; the second uv set, which a figure never reads (it takes its light from the probes), holds
// each part's roughness and metalness, read when the instance's uvParams.w is 1. Empty unless
// every part is skinned through the same skin.
const std::vector<MergedPart>& MergedSkinnedParts(const ModelRenderer& r, const ModelHandles& h, Resources& res);
// The figure as one camera draws it: its coarse body (merged the same way) where the full body's
// bounds span fewer than kCoarseFigurePixels of the camera's view, else the full body. `world` is
// the matrix the renderer is drawn with.
inline constexpr float kCoarseFigurePixels = 60.0f;
const std::vector<MergedPart>& FigureParts(const ModelRenderer& r, const ModelHandles& h, Resources& res, const CameraPose& eye,
                                           const Mat4& world);

struct StaticBatch {
    // What the members were when merged: a change to any of it takes the member out.
    struct Member {
        Ref<MeshRenderer> renderer;
        uint32_t poseVersion = 0;
        int layer = 0;
        int mesh = -1;
        Color color, emissive;
        Vec2 tiling{1, 1};
        bool worldUV = false;
        bool lightmapped = false;
        int flicker = -1;
    };
    bool used = false;
    int storey = 0;  // where the members' middles lie: 3.2 m a storey, as the houses are built
    int layer = 0;
    int material = -1;
    Color color, emissive;
    bool lightmapped = false;  // its members read the light map (their charts are in the mesh)
    int flicker = -1;          // the flickering lamp whose share they hold
    std::vector<Member> members;
    MeshData mesh;  // world space
    Vec3 boxMin{0}, boxMax{0};
    GpuMesh gpu;
    bool rebuild = false;   // members changed since the mesh was joined
    bool gpuStale = false;  // the mesh changed since it was uploaded
};

// The depth of a storey's merged walls, floors and ceilings on one layer, every surface of them in
// one mesh, laid down before anything is shaded: one draw call where each batch took one. Cut-outs
// (their depth depends on their texture) and merged furniture stay out.
struct DepthBatch {
    int storey = 0;
    int layer = 0;
    bool doubleSided = false;
    MeshData mesh;  // world space
    Vec3 boxMin{0}, boxMax{0};
    GpuMesh gpu;
    bool gpuStale = true;
};

class StaticBatcher {
public:
    StaticBatcher() = default;
    StaticBatcher(const StaticBatcher&) = delete;
    StaticBatcher& operator=(const StaticBatcher&) = delete;
    ~StaticBatcher();

    // Brings the batches up to date with the active renderers (each is looked at once, when a
    // camera has found its mesh and texture, then only checked). Off dissolves every batch: all renderers are then drawn one by one again.
    // device: the one the batches' meshes were uploaded to, null when none is.
    void Update(const std::vector<MeshRenderer*>& renderers, Resources& res, bool enabled, Device* device);
    // Batches by slot; unused slots have used == false.
    std::vector<StaticBatch>& Batches() { return batches_; }
    // The batch's mesh on the GPU, uploaded (again) when it changed.
    const GpuMesh& GpuMeshOf(StaticBatch& batch, Device& device);
    // The batches' depth by storey, layer and sidedness, joined again whenever a batch changes.
    std::vector<DepthBatch>& DepthBatches() { return depth_; }
    const GpuMesh& GpuMeshOf(DepthBatch& batch, Device& device);
    void ForgetGpu(Device* device);
    int MergedRenderers() const { return merged_; }

private:
    void Dissolve(Device* device);
    int SlotFor(int storey, int layer, int material, Color color, Color emissive, bool lightmapped, int flicker);
    void Join(StaticBatch& batch, Resources& res);
    void JoinDepth(Resources& res, Device* device);

    std::vector<StaticBatch> batches_;
    std::vector<DepthBatch> depth_;
    bool depthStale_ = false;
    int merged_ = 0;
};

}  // namespace gh::render
