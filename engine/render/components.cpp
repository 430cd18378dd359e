/*
 * Connects the scene's render components to the renderer and holds the tables of meshes, textures
 * and materials it draws from. Components put themselves on shared lists while active, and Camera
 * answers its questions through a CameraPose built on the spot. Resources hands out integer
 * handles, which are positions in its tables, and keeps the source data on the CPU side. GPU
 * copies are made when a handle is first asked for with a Device, and ForgetGpu drops them so that
 * they can be made again.
 */
#include <algorithm>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/render/baked_light.h"
#include "engine/render/lightmap_layout.h"
#include "engine/render/camera_math.h"
#include "engine/render/render_internal.h"

namespace gh {
namespace render {

// One set of lists for the whole program, built at the first call. They hold plain pointers to
// components, so a component has to leave its list before it dies.
ActiveLists& Lists() {
    static ActiveLists lists;
    return lists;
}

CameraPose PoseOf(const Camera& c) {
    CameraPose p;
    // Without an owner the pose stays at the origin with no rotation.
    if (Object* o = c.Owner()) {
        p.position = o->Position();
        p.rotation = o->Rotation();
    }
    p.fieldOfView = c.fieldOfView;
    p.nearClip = c.nearClip;
    p.farClip = c.farClip;
    p.orthographic = c.orthographic;
    p.orthographicSize = c.orthographicSize;
    Vec2 screen = ScreenSize();
    // The viewport is given in fractions of the screen: x = 0.5 on a 1280 pixel wide screen starts
    // at pixel 640.
    p.pixelOrigin = Vec2(c.viewport.x, c.viewport.y) * screen;
    // At least one pixel each way, so the aspect ratio and the pixel rays have something to divide
    // by.
    p.pixelSize = glm::max(Vec2(c.viewport.w, c.viewport.h) * screen, Vec2(1.0f));
    return p;
}

}  // namespace render

// --- Camera -------------------------------------------------------------------------------------

void Camera::Describe(TypeBuilder<Camera>& t) {
    // The quoted names are separate from the members: near and far stand for nearClip and farClip.
    // Renaming a member need not touch its quoted name.
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("near", &Camera::nearClip)
        .Field("far", &Camera::farClip)
        .Field("depth", &Camera::depth)
        .Field("viewport", &Camera::viewport)
        .Field("clearColor", &Camera::clearColor)
        .Field("clearDepthOnly", &Camera::clearDepthOnly)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("fog", &Camera::fog);
}
void Camera::OnActivate() { render::ListAdd(render::Lists().cameras, this); }
void Camera::OnDeactivate() { render::ListRemove(render::Lists().cameras, this); }
// Removes the camera even if it was not deactivated first, as the list would otherwise keep a
// dangling pointer. After a normal deactivation this is a second removal, which ListRemove has to
// accept.
Camera::~Camera() { render::ListRemove(render::Lists().cameras, this); }

// The pose is built anew per call, here and in the methods below, so a moved owner, a changed
// field or a resized screen counts at once. Code that needs many rays from one camera pays for
// that each time.
Ray Camera::ViewportPointToRay(Vec2 point) const {
    render::RaySegment r = render::ViewportRay(render::PoseOf(*this), point);
    return {r.origin, r.direction};
}
Ray Camera::ScreenPointToRay(Vec2 pixel) const {
    render::RaySegment r = render::PixelRay(render::PoseOf(*this), pixel);
    return {r.origin, r.direction};
}
Vec3 Camera::WorldToScreenPoint(Vec3 world) const { return render::WorldToPixel(render::PoseOf(*this), world); }
Vec2 Camera::PixelSize() const { return render::PoseOf(*this).pixelSize; }
float Camera::Aspect() const { return render::AspectOf(render::PoseOf(*this)); }
Mat4 Camera::ViewMatrix() const { return render::ViewMatrixOf(render::PoseOf(*this)); }
Mat4 Camera::ProjectionMatrix() const { return render::ProjectionMatrixOf(render::PoseOf(*this)); }

// Picks the camera with the highest depth among the active ones that fill the screen, or null if
// there is none.
Camera* MainCamera() {
    Camera* best = nullptr;
    for (Camera* c : render::Lists().cameras) {
        // Cameras that cover part of the screen cannot be the main one, however high their depth.
        if (!c->viewport.IsFull()) continue;
        // On equal depth the higher serial wins: of serials 4 and 9 it is 9, whichever comes first
        // in the list. Without both owners there is no serial to compare, and the earlier entry
        // stays.
        if (!best || c->depth > best->depth ||
            (c->depth == best->depth && c->Owner() && best->Owner() && c->Owner()->Serial() > best->Owner()->Serial()))
            best = c;
    }
    return best;
}

// --- MeshRenderer -------------------------------------------------------------------------------

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
    t.Field("mesh", &MeshRenderer::mesh)
        .Field("color", &MeshRenderer::color)
        .Field("texture", &MeshRenderer::texture)
        .Field("emissive", &MeshRenderer::emissive)
        .Field("tiling", &MeshRenderer::tiling)
        .Field("worldUV", &MeshRenderer::worldUV)
        .Field("lightmapChart", &MeshRenderer::lightmapChart)
        .Field("lightmapFlicker", &MeshRenderer::lightmapFlicker)
        .Field("unlit", &MeshRenderer::unlit);
}
void MeshRenderer::OnActivate() { render::ListAdd(render::Lists().renderers, this); }
void MeshRenderer::OnDeactivate() { render::ListRemove(render::Lists().renderers, this); }
// Guards the renderer list against a dangling pointer, as for Camera.
MeshRenderer::~MeshRenderer() { render::ListRemove(render::Lists().renderers, this); }

// --- Light --------------------------------------------------------------------------------------

void Light::Describe(TypeBuilder<Light>& t) {
    // The member type goes under the name lightType, so the two must not be confused when looking
    // up a field.
    t.Field("lightType", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("baked", &Light::baked)
        .Field("flickerSlot", &Light::flickerSlot)
        .Field("flickerSeed", &Light::flickerSeed);
}
// A light is on the list only between activation and deactivation, so switching its component off
// takes it out of the list.
void Light::OnActivate() { render::ListAdd(render::Lists().lights, this); }
void Light::OnDeactivate() { render::ListRemove(render::Lists().lights, this); }
Light::~Light() { render::ListRemove(render::Lists().lights, this); }

// --- RenderSettings -----------------------------------------------------------------------------

void RenderSettings::Describe(TypeBuilder<RenderSettings>& t) {
    t.Field("ambientColor", &RenderSettings::ambientColor)
        .Field("fogColor", &RenderSettings::fogColor)
        .Field("fogDensity", &RenderSettings::fogDensity)
        .Field("fogStart", &RenderSettings::fogStart)
        .Field("fogEnd", &RenderSettings::fogEnd);
}
// Adds to a list instead of replacing a current one, so several settings can be active together
// and the reader of the list has to choose.
void RenderSettings::OnActivate() { render::ListAdd(render::Lists().settings, this); }
void RenderSettings::OnDeactivate() { render::ListRemove(render::Lists().settings, this); }
RenderSettings::~RenderSettings() { render::ListRemove(render::Lists().settings, this); }

// --- BakedLighting ------------------------------------------------------------------------------
void BakedLighting::Describe(TypeBuilder<BakedLighting>& t) {
    t.Field("lightmap", &BakedLighting::lightmap)
        .Field("probes", &BakedLighting::probes)
        .Field("texelsPerMetre", &BakedLighting::texelsPerMetre)
        .Field("lightmapRange", &BakedLighting::lightmapRange);
}
void BakedLighting::OnActivate() {
    // The file is read at the first activation only. The set is created before reading, so a
    // failed read is not tried again, nor is the warning repeated, when the component is switched
    // off and on.
    if (!probeSet_) {
        probeSet_ = std::make_shared<ProbeSet>();
        std::string error;
        std::optional<std::string> text = ReadContentText(probes, &error);
        // Falls back to a message of its own when the reader fails without giving a reason.
        if (!text) LogWarning("render: BakedLighting.probes: " + (error.empty() ? probes + ": cannot read" : error));
        else if (!ParseProbes(*text, probes, *probeSet_, error)) LogWarning("render: BakedLighting.probes: " + error);
    }
    // Joins the list even when the probes failed to load; the other fields may still be of use.
    render::ListAdd(render::Lists().baked, this);
}
void BakedLighting::OnDeactivate() { render::ListRemove(render::Lists().baked, this); }
BakedLighting::~BakedLighting() { render::ListRemove(render::Lists().baked, this); }
// Before the first activation there is no set yet, so a shared empty one is returned and callers
// need no null check.
const ProbeSet& BakedLighting::Probes() const {
    static const ProbeSet kNone;
    return probeSet_ ? *probeSet_ : kNone;
}

namespace render {
std::shared_ptr<Model> LoadModelAsset(std::string_view path, std::string& error);
}

void RegisterRenderTypes() {
    RegisterAssetLoader<Model>(std::function<std::shared_ptr<Model>(std::string_view, std::string&)>(&render::LoadModelAsset));
    RegisterType<ModelRenderer>("ModelRenderer");
    RegisterType<Camera>("Camera");
    RegisterType<MeshRenderer>("MeshRenderer");
    RegisterType<Light>("Light");
    RegisterType<RenderSettings>("RenderSettings");
    RegisterType<BakedLighting>("BakedLighting");
}

// --- resources ----------------------------------------------------------------------------------

namespace render {

// A single table for the program, so a handle obtained in one place means the same thing
// everywhere else.
Resources& SharedResources() {
    static Resources r;
    return r;
}

// Gives the handle for a named mesh, loading it at the first request, or -1 on failure. A failure
// is remembered under the same key, so a broken file is read and reported once.
int Resources::Mesh(const std::string& name, std::string& error) {
    // Keyed by content folder too: tests and tools switch folders within one run.
    const std::string key = IsPrimitiveName(name) ? name : ContentRoot() + "|" + name;
    if (auto it = meshByName_.find(key); it != meshByName_.end()) return it->second;
    // The result -1 with an empty error tells the caller that the message was already given.
    if (failures_.count("mesh:" + key)) return error.clear(), -1;  // reported already
    std::optional<MeshData> data;
    if (IsPrimitiveName(name)) {
        data = MakePrimitive(name);
    } else {
        std::string readError;
        std::optional<std::string> text = ReadContentText(name, &readError);
        if (!text) error = readError.empty() ? name + ": cannot read" : readError;
        else data = ParseObj(*text, name, error);
    }
    if (!data) {
        failures_.insert("mesh:" + key);
        return -1;
    }
    // The second member starts empty, which GpuMeshAt takes as not uploaded yet. Handles stay
    // valid because entries are appended and not removed or reordered.
    meshes_.push_back({std::move(*data), {}});
    return meshByName_[key] = int(meshes_.size()) - 1;
}

// Has no name to look up, so each call adds an entry, even for equal data. The caller must keep
// the handle.
int Resources::AddMesh(MeshData data) {
    meshes_.push_back({std::move(data), {}});
    return int(meshes_.size()) - 1;
}

int Resources::Texture(const std::string& path, std::string& error) { return LoadTexture(path, error, false); }
// Differs from Texture in the plain flag alone, which later changes how the pixels are uploaded.
int Resources::LightmapTexture(const std::string& path, std::string& error) { return LoadTexture(path, error, true); }

int Resources::LightmappedBox(Vec3 size, float d, Vec2 chart, Vec2 atlas) {
    char key[160];
    // The printed numbers are the identity of the box. Sizes that agree to four decimals share one
    // mesh: 2.00001 and 2.00002 both print as 2.0000. Chart positions count to two decimals and
    // atlas sizes to whole numbers.
    std::snprintf(key, sizeof key, "lightmapped box %.4f %.4f %.4f|%.4f|%.2f %.2f|%.0f %.0f", size.x, size.y, size.z, d, chart.x,
                  chart.y, atlas.x, atlas.y);
    if (auto it = meshByName_.find(key); it != meshByName_.end()) return it->second;
    MeshData m = MakeLightmappedBox(size, d, chart, atlas);
    m.ComputeBounds();
    meshes_.push_back({std::move(m), {}});
    return meshByName_[key] = int(meshes_.size()) - 1;
}

int Resources::LoadTexture(const std::string& path, std::string& error, bool plain) {
    // The plain marker keeps the two kinds apart, so one file asked for both ways gets two
    // entries, each with its own upload.
    const std::string key = ContentRoot() + (plain ? "|plain|" : "|") + path;
    if (auto it = textureByPath_.find(key); it != textureByPath_.end()) return it->second;
    if (failures_.count("texture:" + key)) return error.clear(), -1;
    std::string readError;
    std::optional<std::vector<unsigned char>> bytes = ReadContentBytes(path, &readError);
    std::optional<Image> img;
    if (!bytes) error = readError.empty() ? path + ": cannot read" : readError;
    else img = DecodeImage(*bytes, path, error);
    if (!img) {
        failures_.insert("texture:" + key);
        return -1;
    }
    const int handle = AddTexture(std::move(*img));
    // Must be set before the first GpuTextureAt for this handle, since the flag is read at upload
    // and not looked at again.
    textures_[size_t(handle)].plain = plain;
    return textureByPath_[key] = handle;
}

// Takes the image by value and flips its rows in place, so the caller's copy keeps its order. The
// pixels must be four bytes each, without padding between rows.
int Resources::AddTexture(Image img) {
    // GL samples v = 0 at the first row given; the house's uv has v = 0 at the bottom.
    const size_t row = size_t(img.width) * 4;
    // Stops halfway, or the rows would be swapped back. With five rows, 0 trades with 4 and 1 with
    // 3, while row 2 stays.
    for (int y = 0; y < img.height / 2; ++y)
        std::swap_ranges(img.pixels.begin() + std::ptrdiff_t(size_t(y) * row),
                         img.pixels.begin() + std::ptrdiff_t(size_t(y + 1) * row),
                         img.pixels.begin() + std::ptrdiff_t(size_t(img.height - 1 - y) * row));
    textures_.push_back({std::move(img), 0});
    return int(textures_.size()) - 1;
}

// One material per texture handle, shared by repeated calls. A handle of -1 works too: it gets a
// material that GpuTextureAt later draws with the white texture.
int Resources::MaterialForTexture(int texture) {
    if (auto it = materialByTexture_.find(texture); it != materialByTexture_.end()) return it->second;
    MaterialEntry m;
    m.baseColor = texture;
    materials_.push_back(m);
    return materialByTexture_[texture] = int(materials_.size()) - 1;
}

// Adds a model's images, materials and meshes to the tables once and returns the resulting
// handles. The cache goes by the model's address, so two loaded copies of the same content get
// separate entries.
const ModelHandles& Resources::Handles(const std::shared_ptr<Model>& model) {
    if (auto it = models_.find(model.get()); it != models_.end()) return it->second;
    ModelHandles h;
    h.model = model;
    // Maps the model's image numbers to texture handles. Images without pixels stay at -1, so
    // materials that use them look as if they named no image.
    std::vector<int> images(model->images.size(), -1);
    for (size_t i = 0; i < model->images.size(); ++i)
        if (!model->images[i].pixels.empty()) images[i] = AddTexture(model->images[i]);
    auto image = [&](int i) { return i >= 0 ? images[size_t(i)] : -1; };
    for (const ModelMaterial& mm : model->materials) {
        MaterialEntry e;
        e.baseColor = image(mm.baseColorImage);
        e.normal = image(mm.normalImage);
        e.metallicRoughness = image(mm.metallicRoughnessImage);
        // The first value is the alpha cutoff, with 0 for materials that do not mask. The floor of
        // 0.001 keeps a masked material with cutoff 0 distinct from those.
        e.params = Vec4(mm.alpha == ModelMaterial::Alpha::Mask ? std::max(mm.alphaCutoff, 0.001f) : 0.0f, mm.normalScale, mm.roughness, mm.metallic);
        e.doubleSided = mm.doubleSided;
        e.blend = mm.alpha == ModelMaterial::Alpha::Blend;
        // The shader squares colours into linear light; the file's factors are linear already.
        e.baseColorFactor = Vec4(glm::sqrt(glm::max(Vec3(mm.baseColor), Vec3(0))), mm.baseColor.a);
        // Same treatment as the base colour: a factor of 0.25 is stored as 0.5, which the shader
        // squares back to 0.25. Negative values are raised to 0 first, as their root would be NaN.
        e.emissive = glm::sqrt(glm::max(mm.emissive, Vec3(0)));
        materials_.push_back(e);
        // Pushed in the model's order, so a material number from the model indexes this list
        // directly.
        h.materials.push_back(int(materials_.size()) - 1);
    }
    // An extra material with default values, added per model after its own.
    materials_.push_back(MaterialEntry{});
    h.plainMaterial = int(materials_.size()) - 1;
    for (const ModelMesh& mesh : model->meshes) {
        std::vector<int> prims;
        for (const ModelPrimitive& p : mesh.primitives) {
            // The geometry is copied into the table, so later drawing does not go back to the
            // model for it.
            meshes_.push_back({p.mesh, {}});
            prims.push_back(int(meshes_.size()) - 1);
        }
        // Keeps the model's nesting: meshes[m][p] is primitive p of mesh m, even where a mesh has
        // no primitives.
        h.meshes.push_back(std::move(prims));
    }
    return models_[model.get()] = std::move(h);
}

// The handle must be a valid one, as it is not checked. A missing base colour becomes the white
// texture, whereas a missing normal or metallic-roughness map is passed on as 0.
GpuMaterial Resources::GpuMaterialAt(int i, Device& device) {
    const MaterialEntry& e = materials_[size_t(i)];
    GpuMaterial g;
    g.baseColor = GpuTextureAt(e.baseColor, device);
    g.normal = e.normal >= 0 ? GpuTextureAt(e.normal, device) : 0;
    g.metallicRoughness = e.metallicRoughness >= 0 ? GpuTextureAt(e.metallicRoughness, device) : 0;
    g.params = e.params;
    g.doubleSided = e.doubleSided;
    return g;
}

const GpuMesh& Resources::GpuMeshAt(int i, Device& device) {
    MeshEntry& e = meshes_[size_t(i)];
    // A zero vao marks a mesh not yet uploaded, so the upload happens at the first use and again
    // after ForgetGpu.
    if (!e.gpu.vao) e.gpu = device.UploadMesh(e.data);
    return e.gpu;
}

uint32_t Resources::GpuTextureAt(int i, Device& device) {
    if (i < 0) return device.WhiteTexture();
    TextureEntry& e = textures_[size_t(i)];
    // The 4 matches the four bytes per pixel that AddTexture relies on. The last argument is false
    // for lightmap textures and true for the rest.
    if (!e.gpu) e.gpu = device.UploadTexture(e.image.width, e.image.height, 4, e.image.pixels.data(), !e.plain);
    return e.gpu;
}

// Handles and CPU data survive, so the next request uploads again. With a null device nothing is
// deleted and the GPU names are simply dropped.
void Resources::ForgetGpu(Device* device) {
    for (MeshEntry& m : meshes_) {
        // Runs for meshes that were not uploaded as well, so DeleteMesh also receives empty
        // entries.
        if (device) device->DeleteMesh(m.gpu);
        m.gpu = {};
    }
    for (TextureEntry& t : textures_) {
        if (device) device->DeleteTexture(t.gpu);
        t.gpu = 0;
    }
}

}  // namespace render
}  // namespace gh
