// render.h - the window and the drawing of the scene.
//
// Offers: RenderSubsystem (window with vsync, F11 fullscreen and resizing; SDL events pumped at the
//         start of each frame; headless mode that opens nothing yet answers screen size and camera
//         maths), the components Camera, MeshRenderer, Light and RenderSettings, MainCamera(),
//         RequestScreenshot() and per-frame draw statistics. 2-D overlay drawing is in overlay.h,
//         models (ModelRenderer, the model asset) in model.h.
// Depends on: engine/core (objects, registry, engine, assets, log). The backend (SDL2, OpenGL 3.3
//         core or OpenGL ES 3.0, stb_image) lives in this folder's source files and never leaks here.
//
// Screen conventions: pixel coordinates and normalised viewport rectangles have their origin at the
// top-left corner of the window, x to the right, y down (as the overlay and touch input use them).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/field_codec.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

// A normalised rectangle of the window: x, y of the top-left corner, width, height, all 0..1.
// Scene files write it as [x, y, w, h].
struct ViewportRect {
    float x = 0, y = 0, w = 1, h = 1;
    bool IsFull() const { return x <= 0 && y <= 0 && x + w >= 1 && y + h >= 1; }
};

template <>
struct FieldCodec<ViewportRect> : ScalarCodecBase<ViewportRect> {
    static bool Load(const Json& j, ViewportRect& v, LoadContext&, std::string& err) { return LoadFloats(j, &v.x, 4, 4, err); }
    static Json Save(ViewportRect v) { return Json::array({v.x, v.y, v.w, v.h}); }
};

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};  // unit length
};

// ---------------------------------------------------------------------------------------------
// Camera: draws the scene from its object's pose into its viewport. Active cameras draw in
// increasing depth; a higher-depth full-viewport camera (the hiding camera) covers the others,
// which are then not drawn at all. Scene fields: fieldOfView, near, far, depth, viewport,
// clearColor, clearDepthOnly, orthographic, orthographicSize, cullingMask, fog.
class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.05f;
    float farClip = 200.0f;
    float depth = 0.0f;  // draw order: lower first
    ViewportRect viewport;
    Color clearColor{0.02f, 0.02f, 0.025f, 1.0f};
    bool clearDepthOnly = false;  // keep what cameras below drew (picture-in-picture)
    bool orthographic = false;
    float orthographicSize = 10.0f;  // half the visible height in world units
    uint32_t cullingMask = kAllLayers;  // layers this camera draws
    bool fog = true;  // the scene's distance fog; off for a map seen from high above

    static void Describe(TypeBuilder<Camera>& t);
    void OnActivate() override;
    void OnDeactivate() override;
    ~Camera() override;

    // Ray from the camera through a window pixel (origin top-left).
    Ray ScreenPointToRay(Vec2 pixel) const;
    // Ray through a point of this camera's viewport, (0,0) top-left to (1,1) bottom-right.
    Ray ViewportPointToRay(Vec2 point) const;
    // Window pixel (x, y) of a world point and its distance in front of the camera (z; < 0 behind).
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // Viewport size in pixels and its width / height.
    Vec2 PixelSize() const;
    float Aspect() const;
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const;

    int registryIndex = -1;  // slot in the render lists
};

// ---------------------------------------------------------------------------------------------
// MeshRenderer: draws a mesh with a simple lit material. Renderers sharing mesh and texture are
// drawn together in one instanced call; scenery that nothing moves is merged per room and look
// into one mesh (RenderOptions::staticBatching).
class MeshRenderer : public Component {
public:
    // "box", "cylinder", "sphere", "capsule", "quad", "plane", or a content path of an OBJ file.
    std::string mesh = "box";
    Color color{1, 1, 1, 1};  // alpha below 1: see-through, drawn after the opaque scene
    std::string texture;  // content path of a PNG/JPG; "" for none; call Refresh() after changing
    Color emissive{0, 0, 0, 1};  // added after lighting, unaffected by fog darkness
    Vec2 tiling{1, 1};
    // Texture coordinates from the world position on the face's main axis (walls and floors tile
    // evenly whatever their scale).
    bool worldUV = false;
    // A box of the house whose light is baked: where its chart lies in the level's light map, in
    // texels (negative: not light-mapped; it then takes its light from the probes), and the
    // flickering lamp whose share the light map's alpha holds for it (-1: none).
    Vec2 lightmapChart{-1, -1};
    int lightmapFlicker = -1;
    // Shown in its own colours whatever light falls where it lies (a map's floor plan); never
    // merged with the scenery.
    bool unlit = false;

    static void Describe(TypeBuilder<MeshRenderer>& t);
    void OnActivate() override;
    void OnDeactivate() override;
    ~MeshRenderer() override;

    int registryIndex = -1;
    // Resolved on first draw; reset when mesh or texture names change via Refresh().
    void Refresh() { resolved = false; }
    bool resolved = false;
    int meshHandle = -1;
    int textureHandle = -1;
    int materialHandle = -1;
    int staticBatch = -1;  // slot of the merged mesh it is drawn in; -1 not looked at, -2 drawn alone
    bool lightmapped = false;  // resolved to its light-mapped box
};

// ---------------------------------------------------------------------------------------------
// Light: point, spot (along the object's forward) or directional (along the forward as well).
class Light : public Component {
public:
    // "point", "spot", "directional" (scene field "lightType": "type" names the component).
    std::string type = "point";
    Color color{1.0f, 0.8f, 0.55f, 1};  // warm bulb
    float intensity = 1.5f;
    float range = 8.0f;       // point and spot: light reaches zero here
    float spotAngle = 45.0f;  // spot: full cone angle, degrees
    // In the level's light map and probes: drawn from them, not lit again per pixel (while the
    // scene's BakedLighting is there).
    bool baked = false;
    // A flickering lamp: its slot in the light map's flicker share (0-7) and the seed of its
    // pattern; -1 keeps the lamp steady.
    int flickerSlot = -1;
    int flickerSeed = 0;

    static void Describe(TypeBuilder<Light>& t);
    void OnActivate() override;
    void OnDeactivate() override;
    ~Light() override;

    int registryIndex = -1;
};

// The scene's look: ambient light and distance fog.
// Colours are as an artist picks them (gamma encoded); lighting works on their linear values, so
// an ambient of 0.15 is dim indeed.
struct RenderLook {
    Color ambientColor{0.15f, 0.14f, 0.17f, 1};
    Color fogColor{0.02f, 0.02f, 0.025f, 1};
    float fogDensity = 0.0f;  // exponential-squared fog per metre; 0 for none
    float fogStart = 5.0f;    // linear fog from here ...
    float fogEnd = 22.0f;     // ... to full fog here; end <= start for none
};

// A scene object's override of the subsystem's look, applied while it is active.
class RenderSettings : public Component {
public:
    Color ambientColor = RenderLook{}.ambientColor;
    Color fogColor = RenderLook{}.fogColor;
    float fogDensity = RenderLook{}.fogDensity;
    float fogStart = RenderLook{}.fogStart;
    float fogEnd = RenderLook{}.fogEnd;

    static void Describe(TypeBuilder<RenderSettings>& t);
    void OnActivate() override;
    void OnDeactivate() override;
    ~RenderSettings() override;
    RenderLook Look() const { return {ambientColor, fogColor, fogDensity, fogStart, fogEnd}; }

    int registryIndex = -1;
};

// The level's baked light: the light map of the house's boxes and the probes that light what
// moves. Loaded when it becomes active; a file that cannot be read is reported and the scene is
// drawn with its lamps per pixel instead.
struct ProbeSet;
class BakedLighting : public Component {
public:
    std::string lightmap;  // content path of the light map (PNG)
    std::string probes;    // content path of the probes (JSON)
    float texelsPerMetre = 5.0f;
    float lightmapRange = 4.0f;  // irradiance stored as white

    static void Describe(TypeBuilder<BakedLighting>& t);
    void OnActivate() override;
    void OnDeactivate() override;
    ~BakedLighting() override;
    const ProbeSet& Probes() const;

    int registryIndex = -1;

private:
    std::shared_ptr<ProbeSet> probeSet_;
};

// ---------------------------------------------------------------------------------------------
struct RenderOptions {
    bool headless = true;
    int width = 1280;  // window size, or the screen size answered when headless
    int height = 720;
    bool vsync = true;
    bool fullscreen = false;
    bool gles = false;  // ask for OpenGL ES 3.0 instead of 3.3 core (what the browser build gets)
    bool finishFrames = false;  // wait for the GPU at the end of each frame (honest benchmark timing)
    // The mood (tone curve, vignette, film grain) between the scene and the interface: given by
    // the scene shaders at full scale, by a full-screen pass over the scaled-down target below it.
    // Off (or the application setting render.mood false) draws the scene straight to the window
    // without it, as the stored reference frames expect.
    bool moodPass = true;
    // The scene's resolution as a share of the window's (0.5-1; the interface stays sharp), with
    // the mood pass only. 0 follows the application setting render.scale.
    float renderScale = 0.0f;
    // Scenery merged into few meshes per room (also the application setting render.batching);
    // off draws every renderer on its own, as before, for comparison.
    bool staticBatching = true;
    // Without a window nothing is drawn, so the occlusion picture is left out (it was most of a
    // headless level run's time); what counts draw calls as a drawn frame would sets this.
    bool occlusionHeadless = false;
    std::string title = "Grinhouse";
};

struct RenderStats {
    int drawCalls = 0;       // scene (depth pass included), overlay and mood pass draw calls of the last frame
    int depthDrawCalls = 0;  // the merged scenery's depth laid down before the scene is shaded
    int backdropDrawCalls = 0;  // clear colours given the look where nothing was drawn (mood in the scene)
    int sceneDrawCalls = 0;  // instanced scene batches
    int skinnedDrawCalls = 0;  // of which skinned (one figure's kind of surface each; a part each unmerged)
    int staticDrawCalls = 0;   // of which merged scenery
    int mergedRenderers = 0;   // mesh renderers in merged scenery (drawn or not)
    int overlayDrawCalls = 0;
    int triangles = 0;         // scene triangles sent to be shaded (summed over cameras; the depth pass not counted)
    int skinnedTriangles = 0;  // of which skinned: every vertex is posed by its joints
    int instances = 0;       // mesh renderers drawn (summed over cameras)
    int hiddenItems = 0;     // in a camera's view but wholly behind the house's still boxes: not drawn
    int overlayQuads = 0;
    int cameras = 0;
    int lights = 0;
    int sceneWidth = 0, sceneHeight = 0;  // pixels the scene was drawn at (the render scale's target)
    int64_t frames = 0;
};

class RenderSubsystem : public Subsystem {
public:
    explicit RenderSubsystem(RenderOptions options = {});
    ~RenderSubsystem() override;
    // The subsystem made last (one at a time); null when none.
    static RenderSubsystem* Current();

    const char* Name() const override { return "render"; }
    void BeginFrame() override;
    void Render() override;
    void Shutdown() override;

    // False when a window was asked for but could not be made (then it runs as headless).
    bool HasWindow() const;
    bool Headless() const;
    const std::string& StartError() const { return startError_; }
    // Drawable size in pixels.
    Vec2 ScreenSize() const;
    // Size of the scene's offscreen target for a drawable of screen pixels at the given scale
    // (clamped to 0.5-1; anything unreadable counts as 1).
    static std::pair<int, int> SceneTargetSize(int screenW, int screenH, float scale);
    // Headless only: changes the answered screen size.
    void SetHeadlessSize(int width, int height);
    void SetFullscreen(bool fullscreen);

    RenderLook& Look() { return look_; }
    const RenderStats& Stats() const { return stats_; }
    // "OpenGL 4.5 (Core Profile) ..." or "headless".
    std::string DeviceName() const;

    // Writes a PNG of the next frame drawn; false when it cannot (headless, or another is pending).
    bool RequestScreenshot(std::string path);

    struct Backend;

private:
    RenderOptions options_;
    std::unique_ptr<Backend> backend_;
    RenderLook look_;
    RenderStats stats_;
    std::string startError_;
    std::string screenshotPath_;
};

// Highest-depth active camera with a full viewport; null when there is none.
Camera* MainCamera();
// Shorthand for RenderSubsystem::Current()->RequestScreenshot (false without a subsystem).
bool RequestScreenshot(std::string path);

void RegisterRenderTypes();

}  // namespace gh
