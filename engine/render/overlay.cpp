#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace gh {
namespace {

struct OverlayTextureEntry {
    int width = 0, height = 0, channels = 4;
    std::vector<unsigned char> pixels;  // kept so a new device can upload again
    uint32_t gpu = 0;
    render::Device* device = nullptr;
    bool dirty = true;
    bool live = false;
};

struct QueuedQuad {
    Vec2 topLeft{0}, size{0};
    Color color;
    uint32_t texture = 0;
    Vec4 uv{0, 0, 1, 1};
    int clip = -1;  // index into clips
};

struct Painter {
    int id = 0;
    int order = 0;
    std::function<void()> paint;
};

struct OverlayState {
    std::vector<OverlayTextureEntry> textures{1};  // id 0 is "no texture"
    std::vector<QueuedQuad> quads;
    std::vector<Vec4> clips;
    int currentClip = -1;
    std::vector<Painter> painters;  // sorted by order, then by when they were added
    // While painters run, adds wait here and removals only clear the callable's slot, so the
    // painter being called stays where it is.
    bool painting = false;
    std::vector<Painter> pendingAdds;
    bool pendingRemovals = false;
    int nextPainterId = 1;
};

OverlayState& State() {
    static OverlayState s;
    return s;
}

OverlayTextureEntry* Entry(uint32_t id) {
    auto& t = State().textures;
    return id > 0 && id < t.size() && t[id].live ? &t[id] : nullptr;
}

}  // namespace

OverlayTexture CreateOverlayTexture(int width, int height, int channels, const unsigned char* pixels) {
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 4)) {
        LogWarning("overlay: texture of " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                   std::to_string(channels) + " refused (sizes must be positive, channels 1 or 4)");
        return {};
    }
    auto& t = State().textures;
    uint32_t id = 0;
    for (uint32_t i = 1; i < t.size(); ++i)
        if (!t[i].live) {
            id = i;
            break;
        }
    if (!id) {
        id = uint32_t(t.size());
        t.emplace_back();
    }
    OverlayTextureEntry& e = t[id];
    e = {};
    e.width = width;
    e.height = height;
    e.channels = channels;
    e.pixels.assign(size_t(width) * size_t(height) * size_t(channels), 0);
    if (pixels) std::memcpy(e.pixels.data(), pixels, e.pixels.size());
    e.live = true;
    return {id, width, height};
}

void UpdateOverlayTexture(OverlayTexture tex, const unsigned char* pixels) {
    OverlayTextureEntry* e = Entry(tex.id);
    if (!e || !pixels) return;
    std::memcpy(e->pixels.data(), pixels, e->pixels.size());
    e->dirty = true;
}

void DestroyOverlayTexture(OverlayTexture tex) {
    OverlayTextureEntry* e = Entry(tex.id);
    if (!e) return;
    if (e->gpu && e->device && e->device->Ready()) e->device->DeleteTexture(e->gpu);
    *e = {};
}

void DrawOverlayQuad(Vec2 topLeft, Vec2 size, Color color, OverlayTexture tex, Vec4 uv) {
    auto& s = State();
    s.quads.push_back({topLeft, size, color, Entry(tex.id) ? tex.id : 0u, uv, s.currentClip});
}

void SetOverlayClip(Vec4 rect) {
    auto& s = State();
    s.clips.push_back(rect);
    s.currentClip = int(s.clips.size()) - 1;
}

void ClearOverlayClip() { State().currentClip = -1; }

Vec2 ScreenSize() {
    if (RenderSubsystem* r = RenderSubsystem::Current()) return r->ScreenSize();
    return {float(RenderOptions{}.width), float(RenderOptions{}.height)};
}

namespace {
void InsertPainter(OverlayState& s, Painter p) {
    auto at = std::upper_bound(s.painters.begin(), s.painters.end(), p.order,
                               [](int o, const Painter& q) { return o < q.order; });
    s.painters.insert(at, std::move(p));
}
}  // namespace

int AddOverlayPainter(int order, std::function<void()> paint) {
    auto& s = State();
    Painter p{s.nextPainterId++, order, std::move(paint)};
    if (s.painting) s.pendingAdds.push_back(std::move(p));
    else InsertPainter(s, std::move(p));
    return s.nextPainterId - 1;
}

void RemoveOverlayPainter(int id) {
    auto& s = State();
    auto& pending = s.pendingAdds;
    pending.erase(std::remove_if(pending.begin(), pending.end(), [id](const Painter& p) { return p.id == id; }),
                  pending.end());
    if (s.painting) {
        for (Painter& p : s.painters)
            if (p.id == id) p.id = 0, s.pendingRemovals = true;
        return;
    }
    auto& ps = s.painters;
    ps.erase(std::remove_if(ps.begin(), ps.end(), [id](const Painter& p) { return p.id == id; }), ps.end());
}

namespace render {

void BuildOverlayFrame(int screenHeight, OverlayFrame& frame) {
    auto& s = State();
    s.painting = true;
    for (size_t i = 0; i < s.painters.size(); ++i)
        if (s.painters[i].id != 0 && s.painters[i].paint) s.painters[i].paint();
    s.painting = false;
    if (s.pendingRemovals) {
        s.painters.erase(std::remove_if(s.painters.begin(), s.painters.end(), [](const Painter& p) { return p.id == 0; }),
                         s.painters.end());
        s.pendingRemovals = false;
    }
    for (Painter& p : s.pendingAdds) InsertPainter(s, std::move(p));
    s.pendingAdds.clear();
    s.currentClip = -1;

    frame.vertices.clear();
    frame.batches.clear();
    frame.quads = int(s.quads.size());
    int quadIndex = 0;
    for (const QueuedQuad& q : s.quads) {
        const OverlayTextureEntry* e = Entry(q.texture);
        float mode = e ? (e->channels == 1 ? 2.0f : 1.0f) : 0.0f;
        uint32_t tex = e ? q.texture : 0u;
        OverlayBatch* b = frame.batches.empty() ? nullptr : &frame.batches.back();
        // Flat quads join whatever batch is open; a new texture or clip starts a new one.
        bool fits = b && b->clip == (q.clip >= 0) && (tex == 0 || b->texture == 0 || b->texture == tex);
        int clipRect[4] = {0, 0, 0, 0};
        if (q.clip >= 0) {
            Vec4 c = s.clips[size_t(q.clip)];
            clipRect[0] = int(c.x);
            clipRect[1] = screenHeight - int(c.y + c.w);
            clipRect[2] = std::max(0, int(c.z));
            clipRect[3] = std::max(0, int(c.w));
            if (fits && std::memcmp(clipRect, b->clipRect, sizeof clipRect) != 0) fits = false;
        }
        if (!fits) {
            OverlayBatch nb;
            nb.firstQuad = quadIndex;
            nb.clip = q.clip >= 0;
            std::memcpy(nb.clipRect, clipRect, sizeof clipRect);
            frame.batches.push_back(nb);
            b = &frame.batches.back();
        }
        if (tex) b->texture = tex;
        b->quadCount++;
        float x0 = q.topLeft.x, y0 = q.topLeft.y, x1 = x0 + q.size.x, y1 = y0 + q.size.y;
        const Color& c = q.color;
        frame.vertices.push_back({x0, y0, q.uv.x, q.uv.y, c.r, c.g, c.b, c.a, mode});
        frame.vertices.push_back({x1, y0, q.uv.z, q.uv.y, c.r, c.g, c.b, c.a, mode});
        frame.vertices.push_back({x1, y1, q.uv.z, q.uv.w, c.r, c.g, c.b, c.a, mode});
        frame.vertices.push_back({x0, y1, q.uv.x, q.uv.w, c.r, c.g, c.b, c.a, mode});
        ++quadIndex;
    }
}

void ResolveOverlayTextures(OverlayFrame& frame, Device& device) {
    for (OverlayBatch& b : frame.batches) {
        OverlayTextureEntry* e = Entry(b.texture);
        if (!e) {
            b.texture = 0;
            continue;
        }
        if (!e->gpu || e->device != &device) {
            e->gpu = device.UploadTexture(e->width, e->height, e->channels, e->pixels.data(), false);
            e->device = &device;
            e->dirty = false;
        } else if (e->dirty) {
            device.UpdateTexture(e->gpu, e->width, e->height, e->channels, e->pixels.data());
            e->dirty = false;
        }
        b.texture = e->gpu;
    }
}

void ForgetOverlayGpu(Device* device) {
    for (auto& e : State().textures)
        if (e.device == device) e.gpu = 0, e.device = nullptr, e.dirty = true;
}

void ClearOverlayQueue() {
    auto& s = State();
    s.quads.clear();
    s.clips.clear();
    s.currentClip = -1;
}

}  // namespace render
// --- text for painters below the interface ---------------------------------------------------
namespace {
OverlayTextDrawer& TextDrawer() {
    static OverlayTextDrawer drawer;
    return drawer;
}
}  // namespace
void SetOverlayTextDrawer(OverlayTextDrawer drawer) { TextDrawer() = std::move(drawer); }
float DrawOverlayText(std::string_view utf8, Vec4 box, float pixelSize, Color color, int align, bool bold) {
    return TextDrawer() ? TextDrawer()(utf8, box, pixelSize, color, align, bold) : 0.0f;
}

// --- screen facts ----------------------------------------------------------------------------
namespace {
ScreenMetrics g_metrics;
struct AreaSource {
    int id = 0;
    ReservedAreaSource fn;
};
std::vector<AreaSource>& AreaSources() {
    static std::vector<AreaSource> sources;
    return sources;
}
int g_nextAreaSource = 1;
}  // namespace

void SetScreenMetrics(const ScreenMetrics& metrics) {
    g_metrics = metrics;
    // A page that knows nothing of its density passes 0: keep the desktop figure.
    if (!(g_metrics.dotsPerInch > 0)) g_metrics.dotsPerInch = 96.0f;
    g_metrics.safeInsets = glm::max(g_metrics.safeInsets, Vec4{0});
}
const ScreenMetrics& GetScreenMetrics() { return g_metrics; }

int AddReservedAreaSource(ReservedAreaSource source) {
    AreaSources().push_back({g_nextAreaSource, std::move(source)});
    return g_nextAreaSource++;
}
void RemoveReservedAreaSource(int id) {
    auto& s = AreaSources();
    s.erase(std::remove_if(s.begin(), s.end(), [id](const AreaSource& a) { return a.id == id; }), s.end());
}
void ReservedAreas(Vec2 screen, std::vector<Vec4>& out) {
    out.clear();
    for (const AreaSource& a : AreaSources())
        if (a.fn) a.fn(screen, out);
}

}  // namespace gh
