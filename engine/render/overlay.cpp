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
    uint32_t version = 0;  // counts the changes of its pixels, for the looks kept below
};

// What the part of a texture under a quad holds, every texel its filter can reach: nothing (the
// quad leaves the screen as it is and is not drawn), one colour throughout (drawn flat, without
// reading the texture), or a picture.
enum class RegionKind : uint8_t { Empty, Uniform, Mixed };
struct RegionLook {
    uint32_t texture = 0, version = 0;
    Vec4 uv{0};
    RegionKind kind = RegionKind::Mixed;
    Vec4 texel{1};  // the one colour, 0..1, when uniform
};
// Flat quads at least this big get batches of their own, drawn without a texture read; smaller
// ones join whatever batch is open.
constexpr float kFlatBatchPixels = 128.0f * 128.0f;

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
    std::vector<RegionLook> looks;  // the interface's few textured parts, looked at once each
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
    ++e->version;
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

namespace {

// The texels a quad's pixels can read: a linear filter at texel coordinate p reads floor(p - 0.5)
// and the one after, clamped to the edge; one texel more each side for rounding.
RegionLook LookAt(const OverlayTextureEntry& e, uint32_t id, Vec4 uv) {
    RegionLook look;
    look.texture = id;
    look.version = e.version;
    look.uv = uv;
    auto span = [](float a, float b, int size, int& lo, int& hi) {
        const float p0 = std::min(a, b) * float(size), p1 = std::max(a, b) * float(size);
        lo = std::clamp(int(std::floor(p0 - 0.5f)) - 1, 0, size - 1);
        hi = std::clamp(int(std::floor(p1 - 0.5f)) + 2, 0, size - 1);
    };
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    span(uv.x, uv.z, e.width, x0, x1);
    span(uv.y, uv.w, e.height, y0, y1);
    const int ch = e.channels;
    const unsigned char* first = &e.pixels[(size_t(y0) * size_t(e.width) + size_t(x0)) * size_t(ch)];
    bool uniform = true, empty = true;
    for (int y = y0; y <= y1 && (uniform || empty); ++y) {
        const unsigned char* p = &e.pixels[(size_t(y) * size_t(e.width) + size_t(x0)) * size_t(ch)];
        for (int x = x0; x <= x1; ++x, p += ch) {
            uniform &= std::memcmp(p, first, size_t(ch)) == 0;
            empty &= p[ch - 1] == 0;  // alpha, or the coverage itself
        }
    }
    look.kind = empty ? RegionKind::Empty : uniform ? RegionKind::Uniform : RegionKind::Mixed;
    if (ch == 4) look.texel = Vec4(first[0], first[1], first[2], first[3]) / 255.0f;
    else look.texel = Vec4(1, 1, 1, first[0] / 255.0f);
    return look;
}

const RegionLook& LookUp(OverlayState& s, const OverlayTextureEntry& e, uint32_t id, Vec4 uv) {
    for (const RegionLook& l : s.looks)
        if (l.texture == id && l.version == e.version && l.uv == uv) return l;
    // Animated parts (a radial fill's strips) would keep adding looks: start again now and then.
    if (s.looks.size() >= 512) s.looks.clear();
    s.looks.push_back(LookAt(e, id, uv));
    return s.looks.back();
}

}  // namespace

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
    bool flatBatch = false;  // the open batch holds a big flat quad: it stays without a texture
    for (const QueuedQuad& q : s.quads) {
        const OverlayTextureEntry* e = Entry(q.texture);
        float mode = e ? (e->channels == 1 ? 2.0f : 1.0f) : 0.0f;
        uint32_t tex = e ? q.texture : 0u;
        Color c = q.color;
        if (e) {
            const RegionLook& look = LookUp(s, *e, q.texture, q.uv);
            if (look.kind == RegionKind::Empty) continue;
            if (look.kind == RegionKind::Uniform) {
                const Vec4 t = e->channels == 1 ? Vec4(1, 1, 1, look.texel.a) : look.texel;
                c = Color{c.r * t.x, c.g * t.y, c.b * t.z, c.a * t.w};
                mode = 0.0f;
                tex = 0;
            }
        }
        const bool bigFlat = tex == 0 && q.size.x * q.size.y >= kFlatBatchPixels;
        OverlayBatch* b = frame.batches.empty() ? nullptr : &frame.batches.back();
        // Flat quads join whatever batch is open, but a big one only a batch without a texture;
        // a new texture or clip starts a new one.
        bool fits = b && b->clip == (q.clip >= 0) &&
                    (tex == 0 ? !bigFlat || b->texture == 0 : (b->texture == 0 && !flatBatch) || b->texture == tex);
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
            flatBatch = false;
            OverlayBatch nb;
            nb.firstQuad = quadIndex;
            nb.clip = q.clip >= 0;
            std::memcpy(nb.clipRect, clipRect, sizeof clipRect);
            frame.batches.push_back(nb);
            b = &frame.batches.back();
        }
        if (tex) b->texture = tex;
        flatBatch |= bigFlat;
        b->quadCount++;
        float x0 = q.topLeft.x, y0 = q.topLeft.y, x1 = x0 + q.size.x, y1 = y0 + q.size.y;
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
