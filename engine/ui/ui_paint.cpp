// ui_paint.cpp - the quads of images (with their fills) and texts, and sprite loading.
#include <stb_image.h>

#include <algorithm>
#include <cmath>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/ui/ui_internal.h"

namespace gh {

struct Text::Cache {
    std::string text;
    float pixelSize = 0;
    bool bold = false;
    bool wrap = false;
    TextAlign align = TextAlign::MiddleCenter;
    Vec2 box{-1};
    float minFontSize = 0;
    std::vector<GlyphQuad> glyphs;
    TextLayoutResult result;
};
Text::Text() = default;
Text::~Text() = default;
float Text::MinReadablePixels() { return kMinMillimetres * PixelsPerMillimetre(); }
UiTexture::~UiTexture() {
    if (uploaded) DestroyOverlayTexture(overlay);
}

namespace {

Color Multiply(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The part [a, b] x [c, d] (fractions of the rect, y down) with its matching uv.
void AddPart(std::vector<UiQuad>& out, const UiBox& r, Vec4 uv, Vec2 f0, Vec2 f1, Color color, OverlayTexture tex,
             const Component* src) {
    if (f1.x <= f0.x || f1.y <= f0.y) return;
    UiQuad q;
    q.position = r.min + f0 * r.size;
    q.size = (f1 - f0) * r.size;
    q.color = color;
    q.texture = tex;
    q.uv = Vec4{Lerp(uv.x, uv.z, f0.x), Lerp(uv.y, uv.w, f0.y), Lerp(uv.x, uv.z, f1.x), Lerp(uv.y, uv.w, f1.y)};
    q.source = src;
    out.push_back(q);
}

// A clockwise wedge from the origin side: whole quarters as quads, the quarter the edge falls
// in as thin strips whose ends follow the edge (only axis-aligned quads reach the overlay).
void AddRadial(std::vector<UiQuad>& out, const UiBox& r, Vec4 uv, float amount, int origin, Color color,
               OverlayTexture tex, const Component* src) {
    const float turn = amount * 4.0f;  // in quarters
    for (int k = 0; k < 4; ++k) {
        const float part = std::clamp(turn - float(k), 0.0f, 1.0f);
        if (part <= 0) break;
        const int quarter = (origin + k) % 4;  // 0 top-right, 1 bottom-right, 2 bottom-left, 3 top-left
        // (u along the sweep, v from the centre out along the start side) to rect fractions.
        auto toRect = [quarter](float u, float v) {
            switch (quarter) {
                case 0: return Vec2{0.5f + u * 0.5f, 0.5f - v * 0.5f};
                case 1: return Vec2{0.5f + v * 0.5f, 0.5f + u * 0.5f};
                case 2: return Vec2{0.5f - u * 0.5f, 0.5f + v * 0.5f};
                default: return Vec2{0.5f - v * 0.5f, 0.5f - u * 0.5f};
            }
        };
        auto addUv = [&](float u0, float u1, float v0, float v1) {
            const Vec2 a = toRect(u0, v0), b = toRect(u1, v1);
            AddPart(out, r, uv, glm::min(a, b), glm::max(a, b), color, tex, src);
        };
        if (part >= 1.0f) {
            addUv(0, 1, 0, 1);
            continue;
        }
        // Edge at angle phi from the start side: a point (u, v) is inside when v >= u * cot(phi).
        const float phi = part * 1.5707964f;
        const float cot = std::cos(phi) / std::max(1e-6f, std::sin(phi));
        const float extent = (quarter % 2 == 0 ? r.size.x : r.size.y) * 0.5f;
        const int strips = std::clamp(int(extent / 2.0f), 1, 32);
        for (int s = 0; s < strips; ++s) {
            const float u0 = float(s) / float(strips), u1 = float(s + 1) / float(strips);
            const float vMin = 0.5f * (u0 + u1) * cot;
            if (vMin < 1.0f) addUv(u0, u1, vMin, 1.0f);
        }
    }
}

// Nine parts: corners keep their size, edges stretch along, the middle both ways. Margins that
// would not fit the rect shrink together so the two sides meet.
void AddSliced(std::vector<UiQuad>& out, const UiNode& n, const UiTexture& t, Color color, OverlayTexture tex) {
    const Image& img = *n.image;
    const Vec4 b = glm::max(img.border, Vec4{0});
    const Vec2 texSize{float(t.width), float(t.height)};
    Vec2 lo = Vec2{b.x, b.y} * img.borderScale * n.unit, hi = Vec2{b.z, b.w} * img.borderScale * n.unit;
    for (int axis = 0; axis < 2; ++axis) {
        const float need = lo[axis] + hi[axis], have = n.rect.size[axis];
        if (need > have && need > 0) lo[axis] *= have / need, hi[axis] *= have / need;
    }
    const float xs[4] = {0, lo.x, n.rect.size.x - hi.x, n.rect.size.x};
    const float ys[4] = {0, lo.y, n.rect.size.y - hi.y, n.rect.size.y};
    const float us[4] = {0, b.x / texSize.x, 1 - b.z / texSize.x, 1};
    const float vs[4] = {0, b.y / texSize.y, 1 - b.w / texSize.y, 1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
            UiQuad q;
            q.position = n.rect.min + Vec2{xs[i], ys[j]};
            q.size = Vec2{xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            q.color = color;
            q.texture = tex;
            q.uv = Vec4{us[i], vs[j], us[i + 1], vs[j + 1]};
            q.source = &img;
            out.push_back(q);
        }
}

void AddImage(std::vector<UiQuad>& out, const UiNode& n) {
    Image& img = *n.image;
    Color color = img.color;
    if (auto* sel = dynamic_cast<Selectable*>(n.control); sel && sel->Owner() == img.Owner())
        color = Multiply(color, sel->CurrentTint());
    if (color.a <= 0) return;
    OverlayTexture tex;
    if (UiTexture* t = img.sprite.get()) {
        if (!t->uploaded) {
            t->overlay = CreateOverlayTexture(t->width, t->height, 4, t->rgba.data());
            t->uploaded = true;
        }
        tex = t->overlay;
    }
    Vec4 uv{0, 0, 1, 1};
    if (UiTexture* t = img.sprite.get(); t && img.cover && t->width > 0 && t->height > 0 && n.rect.size.x > 0 && n.rect.size.y > 0) {
        // The middle of the sprite in the rect's shape.
        const float rect = n.rect.size.x / n.rect.size.y, sprite = float(t->width) / float(t->height);
        if (rect > sprite) uv.y = 0.5f * (1 - sprite / rect), uv.w = 1 - uv.y;
        else uv.x = 0.5f * (1 - rect / sprite), uv.z = 1 - uv.x;
    }
    if (UiTexture* t = img.sprite.get(); t && t->width > 0 && t->height > 0 && img.border != Vec4{0}) {
        AddSliced(out, n, *t, color, tex);
        return;
    }
    const float f = Clamp01(img.fillAmount);
    switch (img.fillMethod) {
        case FillMethod::None: AddPart(out, n.rect, uv, Vec2{0}, Vec2{1}, color, tex, &img); break;
        case FillMethod::Horizontal:
            if (img.fillOrigin == 1) AddPart(out, n.rect, uv, Vec2{1 - f, 0}, Vec2{1}, color, tex, &img);
            else AddPart(out, n.rect, uv, Vec2{0}, Vec2{f, 1}, color, tex, &img);
            break;
        case FillMethod::Vertical:
            if (img.fillOrigin == 1) AddPart(out, n.rect, uv, Vec2{0}, Vec2{1, f}, color, tex, &img);
            else AddPart(out, n.rect, uv, Vec2{0, 1 - f}, Vec2{1}, color, tex, &img);
            break;
        case FillMethod::Radial: AddRadial(out, n.rect, uv, f, std::clamp(img.fillOrigin, 0, 3), color, tex, &img); break;
    }
}

}  // namespace

struct UiPainter {
    // Room for the text twice over: counters grow and translations change it after load.
    static void Prepare(Text& t) {
        if (!t.cache_) t.cache_ = std::make_unique<Text::Cache>();
        const size_t room = std::max<size_t>(32, 2 * t.text.size());
        t.cache_->text.reserve(room);
        t.cache_->glyphs.reserve(room);
    }
    static void AddText(std::vector<UiQuad>& out, const UiNode& n) {
        Text& t = *n.text;
        if (!t.cache_) t.cache_ = std::make_unique<Text::Cache>();
        Text::Cache& c = *t.cache_;
        // Never drawn below what reads on this screen, whatever size the scene asked for.
        const float px = std::max(t.fontSize * n.unit.y, t.text.empty() ? 0.0f : Text::MinReadablePixels());
        // Laid out again only when what it depends on changes.
        if (c.text != t.text || c.pixelSize != px || c.bold != t.bold || c.wrap != t.wrap || c.align != t.alignment ||
            c.box != n.rect.size || c.minFontSize != t.minFontSize) {
            c.text = t.text;
            c.pixelSize = px;
            c.bold = t.bold;
            c.wrap = t.wrap;
            c.align = t.alignment;
            c.box = n.rect.size;
            c.minFontSize = t.minFontSize;
            // The line box's gap below the last descender may hang a little past the rect.
            float size = px;
            auto fits = [&](const TextLayoutResult& r) {
                return r.ok && !r.brokeWord && r.extent.x <= c.box.x + 0.5f && r.extent.y <= c.box.y + 0.12f * size;
            };
            c.result = LayoutText(c.text, c.bold, size, c.align, c.wrap, c.box, c.glyphs);
            // Shrink in small steps to the largest size that fits, never below what reads.
            const float floor = std::max(t.minFontSize * n.unit.y, Text::MinReadablePixels());
            while (t.minFontSize > 0 && !fits(c.result) && size > floor) {
                size = std::max(floor, size * 0.93f);
                c.result = LayoutText(c.text, c.bold, size, c.align, c.wrap, c.box, c.glyphs);
            }
            t.lines_ = c.result.lines;
            t.overflowing_ = !fits(c.result) && !c.text.empty();
            t.drawnPx_ = size;
        }
        {
            Vec2 lo{1e9f}, hi{-1e9f};
            for (const GlyphQuad& g : c.glyphs) lo = glm::min(lo, g.min), hi = glm::max(hi, g.min + g.size);
            t.ink_ = c.glyphs.empty() ? UiBox{n.rect.min, Vec2{0}} : UiBox{n.rect.min + lo, hi - lo};
        }
        if (!c.result.ok || t.color.a <= 0) return;
        for (const GlyphQuad& g : c.glyphs) {
            UiQuad q;
            q.position = n.rect.min + g.min;
            q.size = g.size;
            q.color = t.color;
            q.texture = c.result.atlas;
            q.uv = g.uv;
            q.source = &t;
            out.push_back(q);
        }
    }
};

void PaintNodes(const std::vector<UiNode>& nodes, std::vector<UiQuad>& out) {
    out.clear();
    for (const UiNode& n : nodes) {
        if (n.image) AddImage(out, n);
        if (n.text) UiPainter::AddText(out, n);
    }
}

std::shared_ptr<UiTexture> LoadUiTexture(std::string_view path, std::string& error) {
    auto bytes = ReadContentBytes(path, &error);
    if (!bytes) return nullptr;
    int w = 0, h = 0, channels = 0;
    unsigned char* px = stbi_load_from_memory(bytes->data(), int(bytes->size()), &w, &h, &channels, 4);
    if (!px) {
        error = std::string(path) + ": not a readable image (" + stbi_failure_reason() + ")";
        return nullptr;
    }
    auto t = std::make_shared<UiTexture>();
    t->width = w;
    t->height = h;
    t->rgba.assign(px, px + size_t(w) * size_t(h) * 4);
    stbi_image_free(px);
    return t;
}

void PrepareTextCache(Text& text) { UiPainter::Prepare(text); }

}  // namespace gh
