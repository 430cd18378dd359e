// ui_font.cpp - the bundled font baked into atlases with stb_truetype, and text layout.
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/ui/ui_internal.h"

namespace gh {
namespace {

// What the ten languages need: Latin with its supplements, Cyrillic, and common punctuation.
struct CodeRange {
    uint32_t first;
    int count;
};
// The order fixes the slot numbers: GetAtlas lays out its glyph records and GlyphSlot counts
// through them in this same order. Latin-1 starts at slot 95, Cyrillic at 95 + 224 = 319, and the
// ranges add up to 630 slots. They must not overlap, since GlyphSlot stops at the first match.
constexpr CodeRange kRanges[] = {
    {0x20, 95},     // ASCII
    {0xA0, 224},    // Latin-1 supplement and Latin Extended-A
    {0x400, 256},   // Cyrillic
    {0x2010, 53},   // dashes, quotes, bullet, ellipsis
    {0x20AC, 1},    // euro
    {0x2116, 1},    // numero
};
constexpr int kRangeCount = int(sizeof kRanges / sizeof kRanges[0]);
// Sizes baked; a text uses the smallest at or above its size (the largest above that), scaled.
constexpr int kBakeSizes[] = {16, 24, 32, 48, 64};

// One weight of the font. info keeps a pointer into the bytes of ttf, so ttf must stay unchanged
// for as long as info is used.
struct Face {
    std::string path;
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    bool tried = false;
    bool ok = false;
};

// One weight baked at one size. chars is indexed by GlyphSlot, and its numbers are in pixels at
// bakePx too, so LayoutText multiplies them by its own scale. descent is negative for a font that
// reaches below the baseline.
struct Atlas {
    int bakePx = 0;
    int width = 0;
    int height = 0;
    std::vector<stbtt_packedchar> chars;
    OverlayTexture texture;
    float ascent = 0, descent = 0, lineGap = 0;  // pixels at bakePx
};

// The first index is 0 for regular and 1 for bold, the second follows kBakeSizes. codepoints and
// lines are scratch space that LayoutText clears and refills, kept here so that their storage is
// reused; their contents mean nothing after the next call.
struct Fonts {
    Face faces[2];
    std::unique_ptr<Atlas> atlases[2][std::size(kBakeSizes)];
    std::vector<uint32_t> codepoints;
    std::vector<std::pair<int, int>> lines;  // [first, end) into codepoints
};

Fonts& F() {
    static Fonts f;
    return f;
}

// Reads a weight on first use and remembers the outcome either way, so a font that fails is
// neither read nor logged a second time.
Face* LoadFace(bool bold) {
    Face& face = F().faces[bold ? 1 : 0];
    if (face.tried) return face.ok ? &face : nullptr;
    // Set before the work starts, so that both failure returns below count as tried.
    face.tried = true;
    face.path = bold ? "fonts/DejaVuSans-Bold.ttf" : "fonts/DejaVuSans.ttf";
    std::string err;
    auto bytes = ReadContentBytes(face.path, &err);
    if (!bytes) {
        LogWarning("ui: cannot read font " + face.path + ": " + err + "; texts in it are not drawn");
        return nullptr;
    }
    // The bytes move to their final home before stbtt_InitFont, because info will point into them.
    face.ttf = std::move(*bytes);
    const int offset = stbtt_GetFontOffsetForIndex(face.ttf.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face.info, face.ttf.data(), offset)) {
        LogWarning("ui: " + face.path + " is not a TrueType font; texts in it are not drawn");
        return nullptr;
    }
    face.ok = true;
    return &face;
}

// Maps a code point to its index in Atlas::chars, or -1 when no range covers it. For 0x410 the
// first two ranges add 95 + 224 = 319, and 0x410 - 0x400 = 16 gives slot 335.
int GlyphSlot(uint32_t cp) {
    int base = 0;
    for (const CodeRange& r : kRanges) {
        if (cp >= r.first && cp < r.first + uint32_t(r.count)) return base + int(cp - r.first);
        base += r.count;
    }
    return -1;
}

// Finds or bakes the atlas for a size. 20 px picks the 24 px bake; 100 px is above them all, so
// the initial choice of the last entry, 64, stands and is scaled up. Returns null when the face
// cannot be loaded or its glyphs do not fit.
Atlas* GetAtlas(bool bold, float pixelSize) {
    int which = int(std::size(kBakeSizes)) - 1;
    for (int i = 0; i < int(std::size(kBakeSizes)); ++i)
        if (float(kBakeSizes[i]) >= pixelSize) {
            which = i;
            break;
        }
    auto& slot = F().atlases[bold ? 1 : 0][which];
    if (slot) return slot.get();
    Face* face = LoadFace(bold);
    if (!face) return nullptr;

    auto atlas = std::make_unique<Atlas>();
    atlas->bakePx = kBakeSizes[which];
    int total = 0;
    for (const CodeRange& r : kRanges) total += r.count;
    atlas->chars.resize(size_t(total));
    stbtt_pack_range ranges[kRangeCount];
    int base = 0;
    for (int i = 0; i < kRangeCount; ++i) {
        ranges[i] = {};
        ranges[i].font_size = float(atlas->bakePx);
        ranges[i].first_unicode_codepoint_in_range = int(kRanges[i].first);
        ranges[i].num_chars = kRanges[i].count;
        // Each range writes its records straight into its own stretch of chars, so chars is sized
        // beforehand and must not be resized until packing is done.
        ranges[i].chardata_for_range = atlas->chars.data() + base;
        base += kRanges[i].count;
    }
    // Grow the page until every glyph fits.
    std::vector<unsigned char> pixels;
    bool packed = false;
    // The shorter side doubles each time, width first on a tie: 256x256, 512x256, 512x512 and so
    // on up to 4096x4096. The step also runs after a successful pack, which is why the size is
    // recorded inside the body.
    for (int w = 256, h = 256; w <= 4096 && !packed; (w <= h ? w : h) *= 2) {
        pixels.assign(size_t(w) * size_t(h), 0);
        stbtt_pack_context pc;
        // A stride of 0 means rows of w bytes with no gap, and the padding of 1 keeps neighbouring
        // glyphs a pixel apart.
        if (!stbtt_PackBegin(&pc, pixels.data(), w, h, 0, 1, nullptr)) break;
        stbtt_PackSetOversampling(&pc, 1, 1);
        packed = stbtt_PackFontRanges(&pc, face->ttf.data(), 0, ranges, kRangeCount) != 0;
        stbtt_PackEnd(&pc);
        atlas->width = w;
        atlas->height = h;
    }
    if (!packed) {
        LogWarning("ui: glyphs of " + face->path + " at " + std::to_string(atlas->bakePx) + " px do not fit a page");
        return nullptr;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &gap);
    // This scale makes ascent minus descent come to bakePx, the same measure that font_size uses
    // for the glyphs above, so metrics and glyphs agree.
    const float s = stbtt_ScaleForPixelHeight(&face->info, float(atlas->bakePx));
    atlas->ascent = float(ascent) * s;
    atlas->descent = float(descent) * s;
    atlas->lineGap = float(gap) * s;
    atlas->texture = CreateOverlayTexture(atlas->width, atlas->height, 1, pixels.data());
    // Only a finished atlas enters the cache; the early returns above leave the slot empty.
    slot = std::move(atlas);
    return slot.get();
}

}  // namespace

// The caller must pass i below s.size(). The lead byte gives the number of continuation bytes and
// the top bits, then each continuation adds six bits: E2 82 AC starts as 2, becomes 0x82, then
// 0x20AC, and i moves on by 3.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) return ++i, c;
    if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
    else return ++i, 0xFFFD;
    // i + extra is the index of the last byte needed, so this check keeps the loop below inside
    // the string.
    if (i + size_t(extra) >= s.size()) return ++i, 0xFFFD;  // cut short
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + size_t(k));
        // Only the lead byte is skipped, so the byte that broke the sequence is decoded in its own
        // right next time.
        if ((b & 0xC0) != 0x80) return ++i, 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += size_t(extra) + 1;
    return cp;
}

// Works in three passes: decode into code points, split them into line ranges, then align each
// line and emit its quads. ok stays false for a size of zero or less, or when there is no atlas.
// Empty text is still ok, with one line and no quads.
TextLayoutResult LayoutText(std::string_view utf8, bool bold, float pixelSize, TextAlign align, bool wrap, Vec2 box,
                            std::vector<GlyphQuad>& out) {
    out.clear();
    TextLayoutResult result;
    if (pixelSize <= 0) return result;
    Atlas* atlas = GetAtlas(bold, pixelSize);
    if (!atlas) return result;
    // An atlas exists only if its face was loaded, so info is ready for use here.
    Face& face = F().faces[bold ? 1 : 0];
    result.atlas = atlas->texture;
    result.ok = true;
    const float scale = pixelSize / float(atlas->bakePx);

    // Code points, with anything the font or the atlas lacks shown as '?'.
    auto& cps = F().codepoints;
    cps.clear();
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = NextCodepoint(utf8, i);
        if (cp == '\r') continue;
        if (cp == '\t') cp = ' ';
        if (cp != '\n' && (GlyphSlot(cp) < 0 || (cp != ' ' && !stbtt_FindGlyphIndex(&face.info, int(cp))))) cp = '?';
        cps.push_back(cp);
    }
    auto advance = [&](uint32_t cp) {
        const int slot = GlyphSlot(cp);
        return slot < 0 ? 0.0f : atlas->chars[size_t(slot)].xadvance * scale;
    };

    // Greedy wrap at spaces; a word wider than the box breaks where it must.
    auto& lines = F().lines;
    lines.clear();
    int start = 0;
    float width = 0;
    int lastSpace = -1;
    for (int i = 0; i < int(cps.size()); ++i) {
        const uint32_t cp = cps[size_t(i)];
        if (cp == '\n') {
            lines.push_back({start, i});
            start = i + 1, width = 0, lastSpace = -1;
            continue;
        }
        const float a = advance(cp);
        // A space never forces a break, so it may hang past the edge. Requiring i > start leaves
        // at least one character on each wrapped line, so even a box narrower than a glyph makes
        // progress.
        if (wrap && cp != ' ' && width + a > box.x && i > start) {
            if (lastSpace >= start) {
                // The space at the break belongs to neither line. With equal advances and room for
                // four, "ab cd" overflows at 'd': the first line is [0, 2) and the next starts at
                // 3.
                lines.push_back({start, lastSpace});
                start = lastSpace + 1;
            } else {
                lines.push_back({start, i});
                start = i;
                result.brokeWord = true;
            }
            lastSpace = -1;
            width = 0;
            // Measures again what was carried over to the new line. After a break inside a word
            // start equals i, so nothing is added; the current character is added below in both
            // cases.
            for (int k = start; k < i; ++k) width += advance(cps[size_t(k)]);
        }
        if (cp == ' ') lastSpace = i;
        width += a;
    }
    // Pushed even when empty, so there is at least one line, and text ending in a newline gets a
    // blank last one.
    lines.push_back({start, int(cps.size())});

    const float lineHeight = (atlas->ascent - atlas->descent + atlas->lineGap) * scale;
    // There is a gap between lines but none after the last.
    const float total = float(lines.size()) * lineHeight - atlas->lineGap * scale;
    // The alignment value is read as a cell of a 3 by 3 grid, row by row: 5 gives column 2 and row
    // 1, which is right and middle.
    const int col = int(align) % 3, row = int(align) / 3;
    float y = row == 0 ? 0.0f : row == 1 ? (box.y - total) * 0.5f : box.y - total;
    for (const auto& [first, end] : lines) {
        float w = 0;
        int last = end;
        while (last > first && cps[size_t(last - 1)] == ' ') --last;  // trailing spaces do not count
        for (int k = first; k < last; ++k) w += advance(cps[size_t(k)]);
        result.extent.x = std::max(result.extent.x, w);
        float x = col == 0 ? 0.0f : col == 1 ? (box.x - w) * 0.5f : box.x - w;
        // The baseline and the line's start are rounded to whole pixels; after that x moves on by
        // fractional advances.
        const float baseline = std::round(y + atlas->ascent * scale);
        x = std::round(x);
        for (int k = first; k < last; ++k) {
            const int slot = GlyphSlot(cps[size_t(k)]);
            if (slot < 0) continue;
            const stbtt_packedchar& g = atlas->chars[size_t(slot)];
            // A glyph without pixels, such as a space, gets no quad but still moves x.
            if (g.x1 > g.x0 && g.y1 > g.y0) {
                GlyphQuad q;
                q.min = Vec2{x + g.xoff * scale, baseline + g.yoff * scale};
                q.size = Vec2{(g.xoff2 - g.xoff) * scale, (g.yoff2 - g.yoff) * scale};
                q.uv = Vec4{float(g.x0) / float(atlas->width), float(g.y0) / float(atlas->height),
                            float(g.x1) / float(atlas->width), float(g.y1) / float(atlas->height)};
                out.push_back(q);
            }
            x += g.xadvance * scale;
        }
        y += lineHeight;
    }
    result.lines = int(lines.size());
    result.extent.y = total;
    return result;
}

void PrepareGlyphAtlas(bool bold, float pixelSize, size_t textBytes) {
    if (pixelSize > 0) GetAtlas(bold, pixelSize);
    F().codepoints.reserve(textBytes);
    // Each code point takes at least one byte, and each line but the last uses up at least one
    // code point, so these sizes are enough for any text of that length.
    F().lines.reserve(textBytes + 1);
}

// The loaded faces stay, so a later GetAtlas bakes again without reading the file. Atlas handles
// from earlier layouts are stale after this.
void ReleaseFonts() {
    for (auto& face : F().atlases)
        for (auto& a : face)
            if (a) {
                DestroyOverlayTexture(a->texture);
                a.reset();
            }
}

}  // namespace gh
