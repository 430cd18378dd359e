// ui_internal.h - what the ui module's source files share: the laid-out node list and the font.
#pragma once
#include <string_view>
#include <vector>

#include "engine/ui/ui.h"

namespace gh {

// ui_widgets.cpp: while the subsystem routes fingers, keys and the pointer, button calls are the
// devices' doing, not a script's.
void SetRoutingUiInput(bool routing);

// One interface object of an active root, in draw order.
struct UiNode {
    Object* object = nullptr;
    UiBox rect;
    Vec2 unit{1};  // screen pixels per reference unit here (root scale times parents' scales)
    int depth = 0; // 0 for a root
    UiRect* layout = nullptr;
    Image* image = nullptr;
    Text* text = nullptr;
    UiControl* control = nullptr;
    int parent = -1;
};

struct UiLayout {
    // Lays out every active root into nodes (reused storage; no allocation once warm).
    static void Build(std::vector<UiNode>& nodes);
    // The topmost touch-taking node under p: its control (or null when it only blocks).
    static bool HitTest(const std::vector<UiNode>& nodes, Vec2 p, UiControl*& control);
    static void Place(UiRect& r, const UiBox& box) { r.laidOut_ = box; }
};

std::vector<UiNode>& UiNodes();

// The box of the screen that a rect asking for it may use: the safe area, and with
// avoidReserved also clear of the reserved areas (a banner).
UiBox UiSafeBox(bool avoidReserved);

// --- text (ui_font.cpp) ------------------------------------------------------------------------
struct GlyphQuad {
    Vec2 min{0};
    Vec2 size{0};
    Vec4 uv{0};
};
struct TextLayoutResult {
    OverlayTexture atlas;
    int lines = 0;
    bool ok = false;
    Vec2 extent{0};          // widest line and the height of all lines, in pixels
    bool brokeWord = false;  // a word wider than the box had to break inside itself
};
// Lays out UTF-8 text in a box of `box` pixels at pixelSize; quads are relative to the box's
// top-left. Missing glyphs show as '?'. False when the font cannot be read (reported once).
TextLayoutResult LayoutText(std::string_view utf8, bool bold, float pixelSize, TextAlign align, bool wrap, Vec2 box,
                            std::vector<GlyphQuad>& out);
// Decodes one code point; malformed bytes read as U+FFFD and advance by one.
uint32_t NextCodepoint(std::string_view s, size_t& i);
// Bakes the atlas a text of this size draws from now, so it is not baked mid-level, and
// makes room to lay out that many bytes of text.
void PrepareGlyphAtlas(bool bold, float pixelSize, size_t textBytes);
// Makes the text's layout storage now, with room to spare (ui_paint.cpp).
void PrepareTextCache(Text& text);
// Lets go of font atlases (the overlay's textures go with the window).
void ReleaseFonts();

}  // namespace gh
