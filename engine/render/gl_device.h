// gl_device.h - the OpenGL side of drawing: shaders, buffers, textures, instanced batches and the
// overlay. Knows nothing of scene objects; the render subsystem feeds it plain data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image_io.h"
#include "engine/render/mesh_data.h"

namespace gh::render {

inline constexpr int kMaxLights = 8;
// With a baked house, what is left to light per pixel: the nearest two of the lamps that are not
// in the bake (a clown's glow, the objective's light) and the flickering lamps on moving things.
inline constexpr int kMaxDynamicLights = 2;
inline constexpr int kFlickerSlots = 8;

// How an instance takes its light (InstanceData::light1.w).
enum class LightSource { Scene = 0, Probe = 1, Lightmap = 2 };

// One mesh renderer in a batch: model matrix, colour, emissive, (tiling.x, tiling.y, worldUV, 0)
// and its light: Probe: light0 = (colour, lean.x), light1 = (lean.y, lean.z, 0, 1); Lightmap:
// light1 = (0, 0, flicker slot or -1, 2); Scene: the scene's ambient and lamps (all zero).
struct InstanceData {
    Mat4 model{1};
    Vec4 color{1};
    Vec4 emissive{0};
    Vec4 uvParams{1, 1, 0, 0};
    Vec4 light0{0};
    Vec4 light1{0};
};

struct LightData {
    Vec4 positionType{0};   // xyz, w: 0 point, 1 spot, 2 directional
    Vec4 colorRange{0};     // linear rgb × intensity, range
    Vec4 directionCone{0};  // travel direction, cos of the half cone
};

struct SceneUniforms {
    Mat4 viewProjection{1};
    Vec3 cameraPosition{0};
    Vec3 ambient{0};     // linear
    Vec3 fogColor{0};    // linear
    Vec3 fog{0};         // density, start, end
    // The fog's distance: the depth plane (forward, -forward . eye) and, for a perspective view,
    // the window pixel's ray slope per unit of depth (scale xy, offset zw; zero for a flat view,
    // whose fog goes by depth alone).
    Vec4 fogPlane{0};
    Vec4 fogRay{0};
    // Scale on the linear colour before it is stored: the mood pass gives the scene headroom above
    // white (0.5 keeps up to twice white for its shoulder to roll off); 1 when drawn straight out.
    float outputScale = 1.0f;
    int lightCount = 0;
    LightData lights[kMaxLights];
    // The baked house: the light map's GL texture (0: none), the irradiance stored as white, and
    // each flicker slot's colour times its brightness now.
    uint32_t lightmap = 0;
    float lightmapRange = 4.0f;
    Vec4 flicker[kFlickerSlots];
};

struct OverlayVertex {
    float x, y, u, v;
    float r, g, b, a;
    float mode;  // 0 flat colour, 1 RGBA texture, 2 coverage texture
};

struct OverlayBatch {
    uint32_t texture = 0;  // GL texture, 0 for flat quads only
    int firstQuad = 0;
    int quadCount = 0;
    bool clip = false;
    int clipRect[4] = {0, 0, 0, 0};  // GL scissor: x, y from the bottom, w, h
};

struct GpuMesh {
    uint32_t vao = 0, vbo = 0, ibo = 0, extraVbo = 0;
    int indexCount = 0;
};

// How a batch's surface is shaded. Textures are GL ids; 0 takes the white texture (for the normal
// map: none). params: alpha cutoff (0 for none), normal scale, roughness, metalness.
struct GpuMaterial {
    uint32_t baseColor = 0;
    uint32_t normal = 0;
    uint32_t metallicRoughness = 0;
    Vec4 params{0, 1, 1, 0};
    bool doubleSided = false;
};

class Device {
public:
    // With a current context. gles picks the ES 3.0 shader header.
    bool Init(void* (*getProc)(const char*), bool gles, std::string& error);
    void Shutdown();
    bool Ready() const { return ready_; }
    std::string Description() const { return description_; }
    // The pixels are shaded by the processor's own threads (no graphics chip).
    bool SoftwareRasteriser() const { return softwareRasteriser_; }

    GpuMesh UploadMesh(const MeshData& mesh);
    void DeleteMesh(GpuMesh& mesh);
    // Scene textures repeat and use mipmaps; overlay textures clamp and stay sharp.
    uint32_t UploadTexture(int width, int height, int channels, const unsigned char* pixels, bool sceneTexture);
    void UpdateTexture(uint32_t id, int width, int height, int channels, const unsigned char* pixels);
    void DeleteTexture(uint32_t id);
    uint32_t WhiteTexture() const { return white_; }

    // Viewport in GL pixels (origin bottom-left).
    void BeginCamera(int x, int y, int w, int h, Vec4 clearColor, bool depthOnly, const SceneUniforms& u);
    void UploadInstances(const InstanceData* data, int count);
    // See-through drawing: blend by alpha, test depth but do not write it.
    void SetBlending(bool on);
    // Draws count instances starting at first in the uploaded instances. One draw call.
    void DrawInstanced(const GpuMesh& mesh, uint32_t texture, int first, int count);
    // Depth only, for merged scenery (instances whose model matrix is the identity; others and
    // cut-outs are skipped) before the camera's shaded draws: batches are drawn nearest first,
    // but within one the far walls may come before the near ones, and with the depth laid down
    // first each pixel is shaded once. EndDepth turns colour writes back on.
    void DrawDepth(const GpuMesh& mesh, const GpuMaterial& material, int first, int count);
    void EndDepth();
    // The same with a full material; skinned batches go through the skinning program with the
    // joint palette given (count <= kMaxPaletteJoints).
    void DrawInstanced(const GpuMesh& mesh, const GpuMaterial& material, int first, int count);
    void DrawSkinned(const GpuMesh& mesh, const GpuMaterial& material, int instance, const Mat4* palette, int joints);
    static constexpr int kMaxPaletteJoints = 64;

    // Draws the overlay batches over the whole drawable. One draw call per batch.
    void DrawOverlay(int screenW, int screenH, const std::vector<OverlayVertex>& vertices,
                     const std::vector<OverlayBatch>& batches);
    // The scene's offscreen target, w x h (the window times the render scale): bound for drawing,
    // made or resized as needed. False (window left bound) when the driver will not make it.
    bool BeginSceneTarget(int w, int h);
    // The mood pass: the scene target stretched over the window's screenW x screenH with the tone
    // curve, vignette and a grain whose pattern follows frame. Leaves the window bound.
    void FinishSceneTarget(int screenW, int screenH, float inputScale, uint32_t frame);
    // The same look drawn by the scene shaders themselves, straight into the window's
    // screenW x screenH (no target, no pass); off, they store their colour times outputScale.
    void SetMoodInScene(bool on, int screenW, int screenH, uint32_t frame);
    // With the look in the scene: the camera's clear colour (linear, alpha) where nothing of the
    // scene was drawn in its viewport, after the opaque surfaces, before the see-through ones.
    void DrawBackdrop(Vec4 linearColor);

    // The finished frame's pixels, rows top to bottom.
    void ReadFrame(int w, int h, Image& out);

    // True draws every surface through the one program that does everything (each texture
    // fetched, every lamp looped over), as all surfaces were drawn before the kinds of draw were
    // told apart: the same picture, to compare.
    void SetFullShader(bool on) { fullShader_ = on; }
    // The first scene shader a kind of draw met later could not build (its draws are left
    // out), empty while every one built.
    const std::string& ShaderError() const { return lateError_; }

private:
    // What a scene draw needs of the shader; each combination is compiled on first use.
    enum Variant : uint32_t {
        kSkinned = 1u << 0,
        kWorldSpace = 1u << 1,  // every instance's model matrix is the identity (merged scenery)
        kLitByMap = 1u << 2,
        kLitByProbe = 1u << 3,
        kLamps = 1u << 4,
        kBaseMap = 1u << 5,
        kNormalMap = 1u << 6,
        kSurfaceMap = 1u << 7,
        kCutout = 1u << 8,
        kFogExp = 1u << 9,
        kFogLinear = 1u << 10,
        kMood = 1u << 11,  // ends with the look, straight into the window
        kFlatLamps = 1u << 12,  // the camera's lamps (two point lamps at most) come flat from the vertices
        kVariantCount = 1u << 13,
    };
    // An uploaded instance's traits: its LightSource in the low bits, and the identity mark.
    static constexpr uint8_t kTraitSource = 3, kTraitIdentity = 4;
    uint8_t TraitsOf(int instance) const {
        return instance >= 0 && size_t(instance) < instanceTraits_.size() ? instanceTraits_[size_t(instance)] : 0;
    }
    // Uniform locations of one scene program, and what it was last sent this camera.
    struct SceneProgram {
        uint32_t variant = 0;
        uint32_t id = 0;
        bool failed = false;
        int viewProjection = -1, cameraPosition = -1, ambient = -1, fogColor = -1, fog = -1;
        int fogPlane = -1, fogRay = -1, toneK = -1, vignette = -1, grainShift = -1;
        int outputScale = -1;
        int lightCount = -1, lightPosition = -1, lightColor = -1, lightDirection = -1;
        int texture = -1, normalMap = -1, metallicRoughness = -1, material = -1, joints = -1;
        int lightmap = -1, lightmapRange = -1, flicker = -1;
        uint64_t camera = 0;                 // the camera whose uniforms it holds
        const Mat4* lastPalette = nullptr;  // palette last sent to it this camera
    };
    bool BuildSceneProgram(uint32_t variant, SceneProgram& p, std::string& error);
    // The program of a variant, built when first asked for and given this camera's uniforms;
    // null when it would not build (reported once).
    SceneProgram* UseScene(uint32_t variant);
    uint32_t VariantOf(const GpuMaterial& m, uint8_t traits) const;
    void SetSceneUniforms(const SceneProgram& p, const SceneUniforms& u);
    void ApplyMaterial(const SceneProgram& p, const GpuMaterial& m);
    void PointInstanceAttributes(int first);
    // mood: the program ends with the look (its functions go into both shaders).
    bool BuildProgram(const char* vs, const char* fs, uint32_t& program, std::string& error, const char* defines = "", bool mood = false);
    void EnsureOverlayCapacity(size_t quads);
    void DeleteSceneTarget();

    bool ready_ = false;
    bool gles_ = false;
    bool softwareRasteriser_ = false;
    std::string description_;
    std::vector<SceneProgram> scenePrograms_;
    std::vector<int> programSlot_;  // variant -> index in scenePrograms_, -1 until built
    std::string lateError_;
    SceneUniforms camera_;
    uint64_t cameraSerial_ = 0;
    bool fullShader_ = false;
    bool lampsOnLightmap_ = false;  // a lamp this camera that the light map does not already hold
    bool flatLamps_ = false;        // this camera's lamps can go to the pixels flat
    // Per uploaded instance: how it is lit and whether its model matrix is the identity; a draw
    // whose instances differ is split into runs of one kind.
    std::vector<uint8_t> instanceTraits_;
    uint32_t usedProgram_ = 0;
    bool cullingOff_ = false;
    uint32_t overlayProgram_ = 0;
    uint32_t overlayFlatProgram_ = 0;  // batches of flat quads only: no texture read a pixel
    uint32_t instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;
    uint32_t overlayVao_ = 0, overlayVbo_ = 0, overlayIbo_ = 0;
    size_t overlayQuadCapacity_ = 0;
    uint32_t white_ = 0;
    uint32_t boundVao_ = 0;
    int uScreen_ = -1, uOverlayTexture_ = -1, uFlatScreen_ = -1;
    // Mood pass: program, its uniforms, an attribute-less VAO for the full-screen triangle, and
    // the scene target (colour texture, depth buffer).
    struct MoodProgram {
        uint32_t id = 0;
        int scene = -1, toneK = -1, vignette = -1, grainShift = -1;
    };
    uint32_t depthProgram_ = 0;
    int uDepthViewProjection_ = -1;
    bool depthOnly_ = false;
    MoodProgram moodScaled_, moodExact_;  // the scene stretched to the window, or pixel for pixel
    MoodProgram backdrop_;                 // its scene uniform is the backdrop's colour
    bool moodInScene_ = false;
    int moodW_ = 1, moodH_ = 1;
    uint32_t moodFrame_ = 0;
    uint32_t emptyVao_ = 0;
    uint32_t targetFbo_ = 0, targetColor_ = 0, targetDepth_ = 0;
    int targetW_ = 0, targetH_ = 0;
    bool targetBroken_ = false;
};

}  // namespace gh::render
