#include <algorithm>
#include <cmath>
#include <tuple>

#include <SDL2/SDL.h>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/render/baked_light.h"
#include "engine/render/camera_math.h"
#include "engine/render/gl_api.h"
#include "engine/render/occlusion.h"
#include "engine/render/platform_events.h"
#include "engine/render/render_internal.h"
#include "engine/render/static_batches.h"

namespace gh {
namespace render {
CameraPose PoseOf(const Camera& c);
}

namespace {

RenderSubsystem* gCurrent = nullptr;

struct Hook {
    int id;
    std::function<void(const SDL_Event&)> call;
};
std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}
int gNextHook = 1;

Vec3 Linear(Color c) { return Vec3(c.r * c.r, c.g * c.g, c.b * c.b); }

void* GetProc(const char* name) { return SDL_GL_GetProcAddress(name); }

constexpr uint64_t kTransparentBit = uint64_t(1) << 63;
constexpr uint64_t kSkinnedBit = uint64_t(1) << 62;
constexpr uint64_t kStaticBit = uint64_t(1) << 61;

// Pixels across the occlusion picture: a wall a few centimetres thick is still a pixel or more
// at the far end of a room, and the picture takes well under a millisecond.
constexpr int kOcclusionWidth = 160;
// A software rasteriser's threads start on what has been sent only at a flush: every so many
// triangles they are given what is there, and shade it while the rest is still being sent.
constexpr int kFlushTriangles = 4000;

// Merged scenery first, nearest box first (the rooms around the eye fill the depth buffer early,
// so the depth test skips what lies behind their walls); then opaque items by mesh and material,
// near ones first within a batch, skinned ones after the rest, each alone; see-through items
// after them, far to near, so they blend over what is behind.
struct DrawItem {
    uint64_t key;
    uint32_t skin;  // 0, or the number of the palette a skinned item is drawn with (never batched)
    float distance;
    int source;
    bool operator<(const DrawItem& o) const {
        bool ta = key & kTransparentBit, tb = o.key & kTransparentBit;
        if (ta != tb) return tb;
        if (!ta) {
            // Skinned items by owner first: its parts share one palette, sent once.
            bool sa = key & kSkinnedBit, sb = o.key & kSkinnedBit;
            if (sa != sb) return sb;
            bool ma = key & kStaticBit, mb = o.key & kStaticBit;
            if (ma != mb) return ma;
            if (ma && distance != o.distance) return distance < o.distance;
            if (skin != o.skin) return skin < o.skin;
            if (key != o.key) return key < o.key;
            if (distance != o.distance) return distance < o.distance;
        } else {
            if (distance != o.distance) return distance > o.distance;
            if (key != o.key) return key < o.key;
        }
        return source < o.source;
    }
};

// What one draw item draws: mesh, material, instance values and, when skinned, its palette.
struct DrawSource {
    int mesh = -1;
    int batch = -1;  // a slot of the merged scenery instead of a mesh
    int material = -1;
    const std::vector<Mat4>* palette = nullptr;
    render::InstanceData instance;
};

}  // namespace

int AddPlatformEventHook(std::function<void(const SDL_Event&)> hook) {
    Hooks().push_back({gNextHook, std::move(hook)});
    return gNextHook++;
}

void RemovePlatformEventHook(int id) {
    auto& h = Hooks();
    h.erase(std::remove_if(h.begin(), h.end(), [id](const Hook& k) { return k.id == id; }), h.end());
}

struct RenderSubsystem::Backend {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool videoInit = false;
    bool fullscreen = false;
    render::Device device;
    render::StaticBatcher batcher;
    // Per-frame scratch, kept to avoid allocating every frame.
    std::vector<Camera*> cameras;
    std::vector<DrawItem> items;
    std::vector<DrawSource> sources;
    std::vector<render::InstanceData> instances;
    std::vector<std::pair<float, Light*>> lightOrder;
    render::OcclusionPicture occlusion;
    // The light map of the scene's BakedLighting, looked up when that changes.
    const BakedLighting* bakedFor = nullptr;
    uint64_t bakedSerial = 0;
    int lightmapHandle = -1;
    bool shaderErrorTold = false;  // a shader built late that failed, warned about once
    render::OverlayFrame overlay;
    render::Image shot;
};

RenderSubsystem::RenderSubsystem(RenderOptions options) : options_(std::move(options)), backend_(std::make_unique<Backend>()) {
    gCurrent = this;
#ifdef __EMSCRIPTEN__
    options_.gles = true;  // WebGL2 is OpenGL ES 3.0
#endif
    if (options_.headless) return;
    Backend& b = *backend_;
    auto fail = [&](std::string why) {
        startError_ = why;
        LogWarning("render: " + why + "; running without a window");
        if (b.context) SDL_GL_DeleteContext(b.context), b.context = nullptr;
        if (b.window) SDL_DestroyWindow(b.window), b.window = nullptr;
        if (b.videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO), b.videoInit = false;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) { fail(std::string("cannot start SDL video: ") + SDL_GetError()); return; }
    b.videoInit = true;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    b.fullscreen = options_.fullscreen;
    // Desktop GL 3.3 core first unless ES is asked for; ES 3.0 is the fallback (and the browser's).
    bool tryEs[2] = {options_.gles, true};
    int attempts = options_.gles ? 1 : 2;
    std::string lastError;
    for (int a = 0; a < attempts && !b.context; ++a) {
        bool es = tryEs[a];
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        if (b.window) SDL_DestroyWindow(b.window);
        b.window = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                                    options_.height, flags);
        if (!b.window) {
            lastError = std::string("cannot open a window: ") + SDL_GetError();
            continue;
        }
        b.context = SDL_GL_CreateContext(b.window);
        if (!b.context) {
            lastError = std::string("cannot make an OpenGL context: ") + SDL_GetError();
            continue;
        }
        options_.gles = es;
    }
    if (!b.context) { fail(lastError); return; }
    SDL_GL_MakeCurrent(b.window, b.context);
    if (options_.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!options_.vsync) SDL_GL_SetSwapInterval(0);
    std::string error;
    if (!b.device.Init(&GetProc, options_.gles, error)) { fail(error); return; }
    Log("render: " + b.device.Description() + " via " + SDL_GetCurrentVideoDriver());
}

RenderSubsystem::~RenderSubsystem() {
    Shutdown();
    if (gCurrent == this) gCurrent = nullptr;
}

RenderSubsystem* RenderSubsystem::Current() { return gCurrent; }

void RenderSubsystem::Shutdown() {
    Backend& b = *backend_;
    if (b.device.Ready() && stats_.frames > 0)
        Log("render: " + std::to_string(stats_.frames) + " frames drawn, scene at " + std::to_string(stats_.sceneWidth) + "x" +
            std::to_string(stats_.sceneHeight));
    if (b.device.Ready()) {
        b.batcher.ForgetGpu(&b.device);
        render::SharedResources().ForgetGpu(&b.device);
        render::ForgetOverlayGpu(&b.device);
        b.device.Shutdown();
    }
    if (b.context) SDL_GL_DeleteContext(b.context), b.context = nullptr;
    if (b.window) SDL_DestroyWindow(b.window), b.window = nullptr;
    if (b.videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO), b.videoInit = false;
}

std::pair<int, int> RenderSubsystem::SceneTargetSize(int screenW, int screenH, float scale) {
    if (!(scale >= 0.5f && scale <= 1.0f)) scale = scale < 0.5f ? 0.5f : 1.0f;  // NaN lands on 1
    return {std::max(1, int(std::lround(screenW * scale))), std::max(1, int(std::lround(screenH * scale)))};
}

bool RenderSubsystem::HasWindow() const { return backend_->window && backend_->device.Ready(); }
bool RenderSubsystem::Headless() const { return !HasWindow(); }

std::string RenderSubsystem::DeviceName() const { return HasWindow() ? backend_->device.Description() : "headless"; }

Vec2 RenderSubsystem::ScreenSize() const {
    if (HasWindow()) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(backend_->window, &w, &h);
        return {float(std::max(w, 1)), float(std::max(h, 1))};
    }
    return {float(options_.width), float(options_.height)};
}

void RenderSubsystem::SetHeadlessSize(int width, int height) {
    options_.width = std::max(1, width);
    options_.height = std::max(1, height);
}

void RenderSubsystem::SetFullscreen(bool fullscreen) {
    Backend& b = *backend_;
    if (!b.window) return;
    if (SDL_SetWindowFullscreen(b.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) b.fullscreen = fullscreen;
}

bool RenderSubsystem::RequestScreenshot(std::string path) {
    if (!HasWindow()) {
        LogWarning("render: screenshot " + path + " refused: nothing is drawn without a window");
        return false;
    }
    if (!screenshotPath_.empty()) return false;
    screenshotPath_ = std::move(path);
    return true;
}

bool RequestScreenshot(std::string path) {
    RenderSubsystem* r = RenderSubsystem::Current();
    return r && r->RequestScreenshot(std::move(path));
}

void RenderSubsystem::BeginFrame() {
    Backend& b = *backend_;
    if (!b.videoInit) return;
    Engine* engine = Engine::Current();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            if (engine) engine->RequestQuit();
        } else if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && engine) engine->SetFocused(false);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && engine) engine->SetFocused(true);
            if (e.window.event == SDL_WINDOWEVENT_CLOSE && engine) engine->RequestQuit();
        } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
            SetFullscreen(!b.fullscreen);
        }
        for (size_t i = 0; i < Hooks().size(); ++i) Hooks()[i].call(e);
    }
}

void RenderSubsystem::Render() {
    Backend& b = *backend_;
    const bool draw = HasWindow();
    render::ActiveLists& lists = render::Lists();
    render::Resources& res = render::SharedResources();
    RenderStats stats;
    stats.frames = stats_.frames + 1;

    // The latest active RenderSettings in the scene sets the look.
    RenderLook look = look_;
    for (RenderSettings* s : lists.settings) look = s->Look();

    Vec2 screen = ScreenSize();
    const int sw = int(screen.x), sh = int(screen.y);

    // A baked house draws its boxes from the light map and lights what moves from the probes;
    // without one (or when its files did not load) every lamp lights every pixel as before.
    // render.baked false leaves the bake aside and lights every pixel with the lamps, as houses
    // were drawn before it (to compare the two).
    const BakedLighting* baked =
        lists.baked.empty() || !AppSettings().GetBool("render.baked", true) ? nullptr : lists.baked.back();
    const uint64_t bakedSerial = baked && baked->Owner() ? baked->Owner()->Serial() : 0;
    if (baked != b.bakedFor || bakedSerial != b.bakedSerial) {
        b.bakedFor = baked;
        b.bakedSerial = bakedSerial;
        b.lightmapHandle = -1;
        if (baked && draw && !baked->Probes().Empty()) {
            std::string err;
            b.lightmapHandle = res.LightmapTexture(baked->lightmap, err);
            if (b.lightmapHandle < 0 && !err.empty()) LogWarning("render: BakedLighting.lightmap: " + err);
        }
    }
    const bool bakedMode = b.lightmapHandle >= 0;
    const Vec2 atlas = bakedMode ? Vec2(float(res.TextureAt(b.lightmapHandle).image.width), float(res.TextureAt(b.lightmapHandle).image.height))
                                 : Vec2(0);
    // Read only when a lamp flickers: settings are looked up by name.
    bool anyFlicker = false;
    for (const Light* l : lists.lights) anyFlicker |= l->flickerSlot >= 0;
    const bool calmLamps = anyFlicker && AppSettings().GetBool("render.reduceFlashes", false);
    const double now = GameTime().time;
    auto brightness = [&](const Light* l) { return l->flickerSlot >= 0 ? LampFlicker(l->flickerSeed, now, calmLamps) : 1.0f; };

    b.cameras.assign(lists.cameras.begin(), lists.cameras.end());
    std::sort(b.cameras.begin(), b.cameras.end(), [](const Camera* x, const Camera* y) {
        if (x->depth != y->depth) return x->depth < y->depth;
        uint64_t sx = x->Owner() ? x->Owner()->Serial() : 0, sy = y->Owner() ? y->Owner()->Serial() : 0;
        return sx < sy;
    });

    // With the mood on, the scene shaders give every pixel its look themselves when the scene is
    // drawn at the window's size; below it the scene goes to an offscreen target at the render
    // scale and the mood pass stretches it over the window (render.moodPass asks for that way at
    // full size too, to compare). The cameras' viewports are shares of the target, the interface
    // is drawn at the window's size.
    int tw = sw, th = sh;
    bool intoTarget = false, moodInScene = false;
    if (draw && options_.moodPass && AppSettings().GetBool("render.mood", true)) {
        float scale = options_.renderScale > 0 ? options_.renderScale : float(AppSettings().GetNumber("render.scale", 1.0));
        std::tie(tw, th) = SceneTargetSize(sw, sh, scale);
        if (tw != sw || th != sh || AppSettings().GetBool("render.moodPass", false)) intoTarget = b.device.BeginSceneTarget(tw, th);
        if (!intoTarget) tw = sw, th = sh, moodInScene = true;
    }
    if (draw) b.device.SetMoodInScene(moodInScene, sw, sh, uint32_t(stats.frames));
    const Vec2 target{float(tw), float(th)};
    const bool batching = options_.staticBatching && AppSettings().GetBool("render.batching", true);
    const bool flushing = draw && b.device.SoftwareRasteriser() && AppSettings().GetBool("render.partialFlush", true);
    int unflushedTriangles = 0;  // sent since the last flush
    const bool coarseFigures = AppSettings().GetBool("render.coarseFigures", true);
    if (draw) b.device.SetFullShader(!AppSettings().GetBool("render.shaderVariants", true));
    // What lies wholly behind the merged walls, floors and ceilings is left out (see occlusion.h).
    const bool occluding = batching && (draw || options_.occlusionHeadless) && AppSettings().GetBool("render.occlusion", true);
    b.batcher.Update(lists.renderers, res, batching, draw ? &b.device : nullptr);
    // The merged walls' depth laid down before anything is shaded. Off by default: the houses are
    // drawn nearest first, so what it would save is little, and on the software rasteriser its
    // own pass cost more than that (no heading of levels 1, 14 and 15 drew faster with it).
    const bool depthFirst = AppSettings().GetBool("render.depthPass", false);
    stats.mergedRenderers = b.batcher.MergedRenderers();
    stats.sceneWidth = tw;
    stats.sceneHeight = th;
    // Twice white survives the 8-bit target for the tone curve's shoulder.
    const float outputScale = intoTarget ? 0.5f : 1.0f;

    if (draw) {
        render::gl::Viewport(0, 0, tw, th);
        render::gl::ClearColor(0, 0, 0, 1);
        render::gl::DepthMask(GL_TRUE);
        render::gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Cameras under the topmost full-screen camera that clears would only be painted over
    // (the player's view while a hiding camera is on).
    size_t firstCamera = 0;
    for (size_t i = 0; i < b.cameras.size(); ++i)
        if (b.cameras[i]->viewport.IsFull() && !b.cameras[i]->clearDepthOnly) firstCamera = i;

    for (size_t ci = firstCamera; ci < b.cameras.size(); ++ci) {
        Camera* cam = b.cameras[ci];
        render::CameraPose pose = render::PoseOf(*cam);
        const Mat4 projection = render::ProjectionMatrixOf(pose);
        Mat4 viewProj = projection * render::ViewMatrixOf(pose);
        render::Frustum frustum = render::FrustumOf(viewProj);
        ++stats.cameras;

        // Lights: directional first, then those whose reach comes nearest the camera.
        b.lightOrder.clear();
        for (Light* l : lists.lights) {
            if (bakedMode && l->baked && l->flickerSlot < 0) continue;  // in the light map and probes
            float score = -1e30f;
            if (l->type != "directional") {
                Vec3 lp = l->Owner()->Position();
                if (!frustum.SphereVisible(lp, l->range)) continue;
                score = glm::length(lp - pose.position) - l->range;
            }
            b.lightOrder.push_back({score, l});
        }
        size_t nLights = std::min<size_t>(b.lightOrder.size(), bakedMode ? render::kMaxDynamicLights : render::kMaxLights);
        std::partial_sort(b.lightOrder.begin(), b.lightOrder.begin() + std::ptrdiff_t(nLights), b.lightOrder.end(),
                          [](const auto& x, const auto& y) { return x.first < y.first; });
        render::SceneUniforms u;
        u.viewProjection = viewProj;
        u.cameraPosition = pose.position;
        u.ambient = Linear(look.ambientColor);
        u.fogColor = Linear(look.fogColor);
        u.fog = cam->fog ? Vec3(look.fogDensity, look.fogStart, look.fogEnd) : Vec3(0);  // density 0, end <= start: none
        const Vec3 forward = pose.rotation * Vec3(0, 0, 1);
        u.fogPlane = Vec4(forward, -glm::dot(forward, pose.position));
        u.outputScale = outputScale;
        u.lightCount = int(nLights);
        for (size_t i = 0; i < nLights; ++i) {
            Light* l = b.lightOrder[i].second;
            Object* o = l->Owner();
            float type = l->type == "spot" ? 1.0f : l->type == "directional" ? 2.0f : 0.0f;
            if (bakedMode && l->baked) type += 4.0f;  // a flickering lamp: the light map has its share
            Vec3 dir = glm::normalize(o->Forward());
            u.lights[i].positionType = Vec4(o->Position(), type);
            u.lights[i].colorRange = Vec4(Linear(l->color) * (l->intensity * brightness(l)), l->range);
            u.lights[i].directionCone = Vec4(dir, std::cos(glm::radians(std::clamp(l->spotAngle, 1.0f, 179.0f)) * 0.5f));
        }
        stats.lights = std::max(stats.lights, u.lightCount);
        if (bakedMode) {
            u.lightmap = draw ? res.GpuTextureAt(b.lightmapHandle, b.device) : 0;
            u.lightmapRange = baked->lightmapRange;
            // The light map's alpha holds a flickering lamp's light as luminance; its colour and
            // this moment's brightness come from here.
            for (Light* l : lists.lights) {
                if (l->flickerSlot < 0 || l->flickerSlot >= render::kFlickerSlots) continue;
                const Vec3 c = Linear(l->color) * l->intensity;
                const float lum = std::max(0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z, 1e-4f);
                u.flicker[l->flickerSlot] = Vec4(c / lum * brightness(l), 0);
            }
        }
        auto probeLight = [&](Vec3 at, Vec4& light0, Vec4& light1) {
            if (!bakedMode) return;
            const ProbeLight p = baked->Probes().Sample(at);
            light0 = Vec4(p.color, p.lean.x);
            light1 = Vec4(p.lean.y, p.lean.z, 0, float(render::LightSource::Probe));
        };

        // The still boxes of the merged scenery, drawn coarsely from a perspective camera.
        const bool occlusion = occluding && !pose.orthographic;
        if (occlusion) {
            const Vec2 view(std::max(cam->viewport.w * target.x, 1.0f), std::max(cam->viewport.h * target.y, 1.0f));
            const int w = std::min(kOcclusionWidth, int(view.x));
            b.occlusion.Begin(viewProj, pose.position, pose.nearClip, w, std::max(1, int(std::lround(float(w) * view.y / view.x))));
            for (const render::StaticBatch& sb : b.batcher.Batches()) {
                if (!sb.used || !(cam->cullingMask & (1u << sb.layer)) || !frustum.BoxVisible(sb.boxMin, sb.boxMax)) continue;
                for (const render::StaticBatch::Member& m : sb.members) {
                    const MeshRenderer* r = m.renderer.get();
                    if (!r || r->mesh != "box" || r->materialHandle < 0 || res.MaterialAt(r->materialHandle).params.x > 0) continue;
                    const Mat4& w = r->Owner()->WorldMatrix();
                    const float reach = 0.5f * (glm::length(Vec3(w[0])) + glm::length(Vec3(w[1])) + glm::length(Vec3(w[2])));
                    if (frustum.SphereVisible(Vec3(w[3]), reach)) b.occlusion.AddBox(w);
                }
            }
            b.occlusion.Finish();
        }

        // Visible renderers and model parts, grouped by mesh and material.
        b.items.clear();
        b.sources.clear();
        auto add = [&](int mesh, int material, const Mat4& m, Vec4 color, Vec4 emissive, Vec4 uvParams, Vec4 light0, Vec4 light1,
                       const std::vector<Mat4>* palette, uint32_t paletteNumber, float boundsGrowth) {
            const render::MeshData& md = res.MeshAt(mesh).data;
            float scale = std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
            const Vec3 middle(m * Vec4(md.boundsCentre, 1));
            const float radius = (md.boundsRadius + boundsGrowth) * scale;
            if (!frustum.SphereVisible(middle, radius)) return;
            if (occlusion && b.occlusion.SphereHidden(middle, radius)) {
                ++stats.hiddenItems;
                return;
            }
            const render::MaterialEntry& mat = res.MaterialAt(material);
            color *= mat.baseColorFactor;
            emissive += Vec4(mat.emissive, 0);
            uint64_t key = (uint64_t(uint32_t(mesh)) << 32) | uint32_t(material);
            if (color.a < 0.999f || mat.blend) key |= kTransparentBit;
            uint32_t skin = 0;
            if (palette) key |= kSkinnedBit, skin = paletteNumber;
            Vec3 centre(m[3]);
            b.items.push_back({key, skin, glm::dot(centre - pose.position, centre - pose.position), int(b.sources.size())});
            DrawSource& src = b.sources.emplace_back();
            src.mesh = mesh;
            src.material = material;
            src.palette = palette;
            src.instance.model = m;
            src.instance.color = color;
            src.instance.emissive = emissive;
            src.instance.uvParams = uvParams;
            src.instance.light0 = light0;
            src.instance.light1 = light1;
        };
        for (size_t i = 0; i < lists.renderers.size(); ++i) {
            MeshRenderer* r = lists.renderers[i];
            Object* o = r->Owner();
            if (r->staticBatch >= 0) continue;  // drawn with its merged scenery below
            if (!(cam->cullingMask & o->LayerBit())) continue;
            if (!r->resolved) {
                r->resolved = true;
                std::string err;
                r->meshHandle = res.Mesh(r->mesh, err);
                if (r->meshHandle < 0 && !err.empty()) LogWarning("render: " + o->Path() + ": MeshRenderer.mesh: " + err);
                r->textureHandle = -1;
                if (!r->texture.empty()) {
                    r->textureHandle = res.Texture(r->texture, err);
                    if (r->textureHandle < 0 && !err.empty()) LogWarning("render: " + o->Path() + ": MeshRenderer.texture: " + err);
                }
                r->materialHandle = res.MaterialForTexture(r->textureHandle);
                r->lightmapped = false;
                if (bakedMode && r->lightmapChart.x >= 0 && r->lightmapChart.y >= 0 && r->mesh == "box") {
                    const Mat4 w = o->WorldMatrix();
                    const Vec3 size(glm::length(Vec3(w[0])), glm::length(Vec3(w[1])), glm::length(Vec3(w[2])));
                    r->meshHandle = res.LightmappedBox(size, baked->texelsPerMetre, r->lightmapChart, atlas);
                    r->lightmapped = true;
                }
            }
            if (r->meshHandle < 0) continue;
            Vec4 light0(0), light1(0);
            if (r->unlit) {
                // A white probe light straight on: the surface's own colours.
                light0 = Vec4(1, 1, 1, 0);
                light1 = Vec4(0, 0, 0, float(render::LightSource::Probe));
            } else if (r->lightmapped && bakedMode) {
                light1 = Vec4(0, 0, float(r->lightmapFlicker), float(render::LightSource::Lightmap));
            } else {
                probeLight(o->Position(), light0, light1);
            }
            add(r->meshHandle, r->materialHandle, o->WorldMatrix(), Vec4(r->color.r, r->color.g, r->color.b, r->color.a),
                Vec4(r->emissive.r, r->emissive.g, r->emissive.b, 0), Vec4(r->tiling.x, r->tiling.y, r->worldUV ? 1.0f : 0.0f, 0),
                light0, light1, nullptr, 0, 0.0f);
        }
        int mergedDrawn = 0, batchesDrawn = 0;
        auto& batches = b.batcher.Batches();
        for (size_t slot = 0; slot < batches.size(); ++slot) {
            const render::StaticBatch& sb = batches[slot];
            if (!sb.used || !(cam->cullingMask & (1u << sb.layer)) || !frustum.BoxVisible(sb.boxMin, sb.boxMax)) continue;
            if (occlusion && b.occlusion.BoxHidden(sb.boxMin, sb.boxMax)) {
                ++stats.hiddenItems;
                continue;
            }
            const render::MaterialEntry& mat = res.MaterialAt(sb.material);
            const Vec3 nearest = glm::clamp(pose.position, sb.boxMin, sb.boxMax);
            b.items.push_back({kStaticBit | uint64_t(slot), 0, glm::dot(nearest - pose.position, nearest - pose.position),
                               int(b.sources.size())});
            DrawSource& src = b.sources.emplace_back();
            src.batch = int(slot);
            src.material = sb.material;
            src.instance.model = Mat4(1);
            src.instance.color = Vec4(sb.color.r, sb.color.g, sb.color.b, sb.color.a) * mat.baseColorFactor;
            src.instance.emissive = Vec4(sb.emissive.r, sb.emissive.g, sb.emissive.b, 0) + Vec4(mat.emissive, 0);
            src.instance.uvParams = Vec4(1, 1, 0, 0);  // tiling and world projection are in the mesh
            // Light-mapped scenery is merged with its own kind, one flickering lamp's share a batch.
            if (sb.lightmapped && bakedMode)
                src.instance.light1 = Vec4(0, 0, float(sb.flicker), float(render::LightSource::Lightmap));
            else
                probeLight((sb.boxMin + sb.boxMax) * 0.5f, src.instance.light0, src.instance.light1);
            mergedDrawn += int(sb.members.size());
            ++batchesDrawn;
        }
        uint32_t palettes = 0;
        for (ModelRenderer* r : lists.models) {
            Object* o = r->Owner();
            if (!(cam->cullingMask & o->LayerBit())) continue;
            if (!r->Resolve()) continue;
            const render::ModelHandles& h = res.Handles(r->model);
            const Mat4 world = r->scale == 1.0f ? o->WorldMatrix() : o->WorldMatrix() * glm::scale(Mat4(1), Vec3(r->scale));
            const Vec4 color(r->color.r, r->color.g, r->color.b, r->color.a);
            const Vec4 emissive(r->emissive.r, r->emissive.g, r->emissive.b, 0);
            Vec4 light0(0), light1(0);
            // Baked furniture reads its own rectangle of the light map: the chart's origin goes
            // with the instance, the rest is in the merged mesh.
            if (bakedMode && r->lightmapChart.x >= 0 && r->lightmapChart.y >= 0 && !r->Animated() && r->scale == 1.0f) {
                const auto& lit = render::LightmappedParts(*r, h, res, baked->texelsPerMetre, atlas);
                // A model laid out otherwise than when baked (changed since) would read others' texels.
                if (lit.size != r->lightmapSize) {
                    LogWarning("render: " + o->Path() + ": ModelRenderer.lightmapSize: baked for " + std::to_string(int(r->lightmapSize.x)) + "x" +
                               std::to_string(int(r->lightmapSize.y)) + " texels, " + r->model->path + " needs " +
                               std::to_string(int(lit.size.x)) + "x" + std::to_string(int(lit.size.y)) + "; lit from the probes");
                    r->lightmapChart = {-1, -1};
                } else {
                    const Vec4 at(r->lightmapChart.x / atlas.x, -r->lightmapChart.y / atlas.y, float(r->lightmapFlicker),
                                  float(render::LightSource::Lightmap));
                    for (const render::MergedPart& mp : lit.parts)
                        add(mp.mesh, mp.material, world, color, emissive, Vec4(1, 1, 0, 0), light0, at, nullptr, 0, 0.0f);
                    if (!lit.parts.empty()) continue;
                }
            }
            probeLight(o->Position() + Vec3(0, 1.0f, 0), light0, light1);
            const auto& parts = r->Parts();
            const uint32_t firstPalette = palettes + 1;
            palettes += uint32_t(r->model->skins.size());
            if (batching) {
                // A figure: its parts in one skinned draw per kind of surface, posed by one palette;
                // its coarse body where it is small in this view (the minimap, far down a corridor).
                const auto& figure = coarseFigures ? render::FigureParts(*r, h, res, pose, world)
                                                   : render::MergedSkinnedParts(*r, h, res);
                for (const render::MergedPart& mp : figure)
                    add(mp.mesh, mp.material, world * r->PartMatrix(0), color, emissive, Vec4(1, 1, 0, 1), light0, light1,
                        &r->Palette(parts[0].skin), firstPalette + uint32_t(parts[0].skin), 0.5f);
                if (!figure.empty()) continue;
            }
            if (batching && !r->Animated()) {
                const auto& merged = render::MergedParts(*r, h, res);
                for (const render::MergedPart& mp : merged)
                    add(mp.mesh, mp.material, world, color, emissive, Vec4(1, 1, 0, 0), light0, light1, nullptr, 0, 0.0f);
                if (!merged.empty()) continue;
            }
            for (size_t p = 0; p < parts.size(); ++p) {
                const ModelRenderer::Part& part = parts[p];
                const int material = h.MaterialOf(r->model->meshes[size_t(part.mesh)].primitives[size_t(part.primitive)].material);
                const bool skinned = part.skin >= 0;
                // Skinned shapes move away from their rest bounds; half a metre covers a lunge.
                add(h.meshes[size_t(part.mesh)][size_t(part.primitive)], material, world * r->PartMatrix(p), color, emissive,
                    Vec4(1, 1, 0, 0), light0, light1, skinned ? &r->Palette(part.skin) : nullptr, firstPalette + uint32_t(std::max(part.skin, 0)),
                    skinned ? 0.5f : 0.0f);
            }
        }
        std::sort(b.items.begin(), b.items.end());
        b.instances.resize(b.items.size());
        for (size_t k = 0; k < b.items.size(); ++k) b.instances[k] = b.sources[size_t(b.items[k].source)].instance;
        stats.instances += int(b.items.size()) - batchesDrawn + mergedDrawn;

        if (draw) {
            ViewportRect v = cam->viewport;
            int px = int(std::lround(v.x * target.x)), pw = int(std::lround(v.w * target.x));
            int ph = int(std::lround(v.h * target.y)), py = th - int(std::lround(v.y * target.y)) - ph;
            // The clear colour is stored like the surfaces' colours, scaled for the headroom (with
            // the look in the scene, the backdrop gives it the look later).
            Color cc = cam->clearColor;
            const float k = std::sqrt(outputScale);
            // A perspective view's window pixel to its ray's slope, for the fog's distance.
            if (!pose.orthographic) {
                const float sx = 1.0f / projection[0][0], sy = 1.0f / projection[1][1];
                u.fogRay = Vec4(2.0f * sx / float(std::max(pw, 1)), 2.0f * sy / float(std::max(ph, 1)),
                                -sx * (2.0f * float(px) / float(std::max(pw, 1)) + 1.0f), -sy * (2.0f * float(py) / float(std::max(ph, 1)) + 1.0f));
            }
            b.device.BeginCamera(px, py, std::max(pw, 1), std::max(ph, 1), Vec4(cc.r * k, cc.g * k, cc.b * k, cc.a),
                                 cam->clearDepthOnly, u);
            b.device.UploadInstances(b.instances.data(), int(b.instances.size()));
        }
        // With render.depthPass, the merged walls' and floors' depth first (they come first in the
        // order): what lies behind them is then never shaded, nor are their own far walls under
        // their near ones.
        // A storey's layer at a time, whatever its surfaces; the first merged item's instance serves
        // them all (merged scenery is in the house's space).
        if (depthFirst && !b.items.empty() && (b.items[0].key & (kStaticBit | kTransparentBit)) == kStaticBit) {
            for (render::DepthBatch& db : b.batcher.DepthBatches()) {
                if (!(cam->cullingMask & (1u << db.layer)) || !frustum.BoxVisible(db.boxMin, db.boxMax)) continue;
                if (occlusion && b.occlusion.BoxHidden(db.boxMin, db.boxMax)) continue;
                ++stats.depthDrawCalls;
                if (!draw) continue;
                render::GpuMaterial sides;
                sides.doubleSided = db.doubleSided;
                b.device.DrawDepth(b.batcher.GpuMeshOf(db, b.device), sides, 0, 1);
            }
        }
        bool blending = false;
        // With the look in the scene, the clear colour where the opaque surfaces left it, before
        // the see-through ones blend over it.
        bool backdropDue = moodInScene && !cam->clearDepthOnly;
        auto drawBackdrop = [&] {
            if (!backdropDue) return;
            const Color cc = cam->clearColor;
            b.device.DrawBackdrop(Vec4(cc.r * cc.r, cc.g * cc.g, cc.b * cc.b, cc.a));
            ++stats.backdropDrawCalls;
            backdropDue = false;
        };
        for (size_t k = 0; k < b.items.size();) {
            size_t end = k + 1;
            while (end < b.items.size() && b.items[end].key == b.items[k].key && b.items[end].skin == b.items[k].skin) ++end;
            if (draw && !blending && (b.items[k].key & kTransparentBit)) {
                drawBackdrop();
                b.device.SetBlending(true);
                blending = true;
            }
            const DrawSource& src = b.sources[size_t(b.items[k].source)];
            if (draw) {
                const render::GpuMesh& gm = src.batch >= 0 ? b.batcher.GpuMeshOf(b.batcher.Batches()[size_t(src.batch)], b.device)
                                                           : res.GpuMeshAt(src.mesh, b.device);
                const render::GpuMaterial mat = res.GpuMaterialAt(src.material, b.device);
                if (src.palette) b.device.DrawSkinned(gm, mat, int(k), src.palette->data(), int(src.palette->size()));
                else b.device.DrawInstanced(gm, mat, int(k), int(end - k));
            }
            const render::MeshData& drawn = src.batch >= 0 ? b.batcher.Batches()[size_t(src.batch)].mesh : res.MeshAt(src.mesh).data;
            const int triangles = int(drawn.indices.size() / 3) * int(end - k);
            stats.triangles += triangles;
            if (flushing && (unflushedTriangles += triangles) >= kFlushTriangles) {
                render::gl::Flush();
                unflushedTriangles = 0;
            }
            if (src.palette) ++stats.skinnedDrawCalls, stats.skinnedTriangles += triangles;
            if (src.batch >= 0) ++stats.staticDrawCalls;
            ++stats.sceneDrawCalls;
            k = end;
        }
        if (blending) b.device.SetBlending(false);
        drawBackdrop();
    }

    if (intoTarget) b.device.FinishSceneTarget(sw, sh, outputScale, uint32_t(stats.frames));
    if (draw && !b.shaderErrorTold && !b.device.ShaderError().empty()) {
        LogWarning("render: " + b.device.ShaderError() + "; those surfaces are not drawn");
        b.shaderErrorTold = true;
    }

    // The overlay: painters, then every quad queued this frame, over the scene.
    render::BuildOverlayFrame(sh, b.overlay);
    stats.overlayQuads = b.overlay.quads;
    stats.overlayDrawCalls = int(b.overlay.batches.size());
    if (draw) {
        render::ResolveOverlayTextures(b.overlay, b.device);
        b.device.DrawOverlay(sw, sh, b.overlay.vertices, b.overlay.batches);
    }
    render::ClearOverlayQueue();
    stats.drawCalls = stats.sceneDrawCalls + stats.depthDrawCalls + stats.overlayDrawCalls + stats.backdropDrawCalls + (intoTarget ? 1 : 0);
    stats_ = stats;

    if (!draw) return;
    if (!screenshotPath_.empty()) {
        b.device.ReadFrame(sw, sh, b.shot);
        std::string err;
        if (render::WritePng(screenshotPath_, b.shot, err)) Log("render: screenshot written to " + screenshotPath_);
        else LogWarning("render: " + err);
        screenshotPath_.clear();
    }
    SDL_GL_SwapWindow(b.window);
    if (options_.finishFrames) render::gl::Finish();
}

}  // namespace gh
