// overlay.h - 2-D drawing on top of the 3-D scene, for the interface module.
//
// Offers: overlay textures (RGBA or one-channel coverage for font atlases), screen-space quads in
//         pixels (origin top-left) drawn after the scene in call order and batched by texture,
//         an optional clip rectangle, the screen size, and painters run every rendered frame.
//         and the screen facts the interface lays out by: safe-area insets, dots per inch, and
//         areas kept clear (a shown banner).
// Depends on: engine/core/math.h. Headless: textures stay in memory, quads are counted, not drawn.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace gh {

struct OverlayTexture {
    uint32_t id = 0;
    int width = 0;
    int height = 0;
};

// channels: 1 = coverage (alpha only, for font atlases), 4 = RGBA. Pixels are copied.
OverlayTexture CreateOverlayTexture(int width, int height, int channels, const unsigned char* pixels);
// Replaces all pixels (same size and channels as at creation).
void UpdateOverlayTexture(OverlayTexture tex, const unsigned char* pixels);
void DestroyOverlayTexture(OverlayTexture tex);

// Screen pixels, origin top-left. Quads are drawn after the 3-D scene, in call order, each frame.
// With no texture the quad is a flat colour; uv is (u0, v0, u1, v1), v0 at the top.
void DrawOverlayQuad(Vec2 topLeft, Vec2 size, Color color, OverlayTexture tex = {}, Vec4 uv = {0, 0, 1, 1});
// Scissor for the quads that follow: (x, y, width, height) in screen pixels, origin top-left.
void SetOverlayClip(Vec4 rect);
void ClearOverlayClip();
// Drawable size in pixels (the headless size when there is no window).
Vec2 ScreenSize();

// Painters run every rendered frame in the order they were added, after the 3-D scene.
// Lower order paints first; equal orders keep the order they were added in.
int AddOverlayPainter(int order, std::function<void()> paint);
void RemoveOverlayPainter(int id);

// Text for painters below the interface module (the test ads): the interface module installs
// the drawer; without one, text is not drawn. align: 0..8 as upper/middle/lower x left/centre/right.
// Returns the pixel size used (shrunk to fit the box on one or more lines), 0 when not drawn.
using OverlayTextDrawer = std::function<float(std::string_view utf8, Vec4 box, float pixelSize, Color color, int align, bool bold)>;
void SetOverlayTextDrawer(OverlayTextDrawer drawer);
float DrawOverlayText(std::string_view utf8, Vec4 box, float pixelSize, Color color, int align = 4, bool bold = false);

// Screen facts. The platform (a phone's page, a window) passes what it knows; the defaults are
// a desktop monitor with no notch. Insets are (left, top, right, bottom) in drawable pixels.
struct ScreenMetrics {
    float dotsPerInch = 96.0f;
    Vec4 safeInsets{0};
};
void SetScreenMetrics(const ScreenMetrics& metrics);
const ScreenMetrics& GetScreenMetrics();
inline float PixelsPerMillimetre() { return GetScreenMetrics().dotsPerInch / 25.4f; }

// Areas (x, y, width, height in pixels) that something drawn on top owns while it shows, such as
// a banner; the interface keeps its controls out of them. A source adds its areas, for a screen
// of the given size, to the list.
using ReservedAreaSource = std::function<void(Vec2 screen, std::vector<Vec4>& out)>;
int AddReservedAreaSource(ReservedAreaSource source);
void RemoveReservedAreaSource(int id);
void ReservedAreas(Vec2 screen, std::vector<Vec4>& out);

}  // namespace gh
