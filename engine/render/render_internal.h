// render_internal.h - state shared by the render module's source files: the lists of active
// components, the mesh and texture caches, and the overlay queue.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/gl_device.h"
#include "engine/render/image_io.h"
#include "engine/render/mesh_data.h"
#include "engine/render/model.h"
#include "engine/render/overlay.h"
#include "engine/render/render.h"

namespace gh::render {

// Active (enabled, in an active hierarchy) components, kept by their OnActivate/OnDeactivate.
struct ActiveLists {
    std::vector<Camera*> cameras;
    std::vector<MeshRenderer*> renderers;
    std::vector<Light*> lights;
    std::vector<RenderSettings*> settings;
    std::vector<ModelRenderer*> models;
    std::vector<BakedLighting*> baked;
};
ActiveLists& Lists();

template <class T>
void ListAdd(std::vector<T*>& list, T* c) {
    if (c->registryIndex >= 0) return;
    c->registryIndex = int(list.size());
    list.push_back(c);
}
template <class T>
void ListRemove(std::vector<T*>& list, T* c) {
    int i = c->registryIndex;
    if (i < 0 || size_t(i) >= list.size() || list[size_t(i)] != c) return;
    list[size_t(i)] = list.back();
    list[size_t(i)]->registryIndex = i;
    list.pop_back();
    c->registryIndex = -1;
}

// Meshes and textures by name, loaded once; failures are remembered so they warn only once.
struct MeshEntry {
    MeshData data;
    GpuMesh gpu;
};
struct TextureEntry {
    Image image;  // rows bottom to top, as GL samples them
    uint32_t gpu = 0;
    bool plain = false;  // a light map: no mipmaps (they would bleed between charts), clamped
};
// A surface: textures by handle (-1 for none) and the shading values of GpuMaterial::params.
struct MaterialEntry {
    int baseColor = -1, normal = -1, metallicRoughness = -1;
    Vec4 params{0, 1, 1, 0};
    bool doubleSided = false;
    bool blend = false;     // drawn with the see-through items
    Vec4 baseColorFactor{1};  // multiplied into the instance colour
    Vec3 emissive{0};
};
// A model's meshes and materials as handles of the shared tables.
struct ModelHandles {
    std::shared_ptr<Model> model;  // kept so the address stays this model's
    std::vector<std::vector<int>> meshes;  // [mesh][primitive] -> mesh handle
    std::vector<int> materials;            // material -> material handle
    int plainMaterial = -1;                // for primitives without one
    int MaterialOf(int material) const { return material >= 0 ? materials[size_t(material)] : plainMaterial; }
};
class Resources {
public:
    // -1 when the mesh or texture cannot be had, with a message the first time only.
    int Mesh(const std::string& name, std::string& error);
    int Texture(const std::string& path, std::string& error);
    // A mesh made here (merged parts); kept for the run like the loaded ones.
    int AddMesh(MeshData data);
    int LightmapTexture(const std::string& path, std::string& error);
    // The unit box with second texture coordinates into its chart of a light map.
    int LightmappedBox(Vec3 size, float texelsPerMetre, Vec2 chart, Vec2 atlasSize);
    // The material of a plain mesh renderer with this texture (-1: none).
    int MaterialForTexture(int texture);
    // Meshes, images and materials of a model, registered on first use.
    const ModelHandles& Handles(const std::shared_ptr<Model>& model);
    MaterialEntry& MaterialAt(int i) { return materials_[size_t(i)]; }
    GpuMaterial GpuMaterialAt(int i, Device& device);
    MeshEntry& MeshAt(int i) { return meshes_[size_t(i)]; }
    TextureEntry& TextureAt(int i) { return textures_[size_t(i)]; }
    // GPU copies are made on first use with a device and dropped with it.
    const GpuMesh& GpuMeshAt(int i, Device& device);
    uint32_t GpuTextureAt(int i, Device& device);
    void ForgetGpu(Device* device);

private:
    std::vector<MeshEntry> meshes_;
    std::vector<TextureEntry> textures_;
    std::vector<MaterialEntry> materials_;
    std::unordered_map<int, int> materialByTexture_;
    std::unordered_map<const Model*, ModelHandles> models_;
    std::unordered_map<std::string, int> meshByName_, textureByPath_;
    int AddTexture(Image image);  // rows top to bottom; flipped for GL here
    int LoadTexture(const std::string& path, std::string& error, bool plain);
    std::unordered_set<std::string> failures_;
};
Resources& SharedResources();

// The overlay's queue for the frame being built.
struct OverlayFrame {
    std::vector<OverlayVertex> vertices;
    std::vector<OverlayBatch> batches;  // texture holds the overlay texture id until drawn
    int quads = 0;
};
// Runs the painters, then turns the queued quads into batches (screenHeight for the scissor).
void BuildOverlayFrame(int screenHeight, OverlayFrame& frame);
// Swaps the overlay texture ids in the batches for GL textures, uploading what changed.
void ResolveOverlayTextures(OverlayFrame& frame, Device& device);
void ForgetOverlayGpu(Device* device);
void ClearOverlayQueue();

}  // namespace gh::render
