// ads_paint.cpp - draws the full-screen test ad and the banners with the overlay, on top of
// everything else. Coloured boxes only: a test ad needs no art.
#include "engine/services/ads_internal.h"

#if GH_SERVICES_PAINT
#include "engine/render/overlay.h"
#endif

namespace gh::ads {

#if GH_SERVICES_PAINT
namespace {

constexpr int kPainterOrder = 1 << 24;  // above every interface painter

void DrawBanner(const BannerView& b, Color content) {
    Vec4 r = BannerRect(b.position, ScreenSize());
    if (b.background.a > 0) DrawOverlayQuad({r.x, r.y}, {r.z, r.w}, b.background);
    // Inner box: the "advertisement" itself, and a stripe so it reads as a test banner.
    DrawOverlayQuad({r.x + 4, r.y + 4}, {r.z - 8, r.w - 8}, content);
    DrawOverlayQuad({r.x + 4, r.y + r.w * 0.5f - 2}, {r.z - 8, 4}, Color{1, 1, 1, 0.8f});
}

void Paint() {
    ForEachVisibleBanner([](const BannerView& banner, bool network) {
        DrawBanner(banner, network ? Color{0.95f, 0.55f, 0.1f, 1} : Color{0.2f, 0.6f, 0.95f, 1});
    });

    const TestAdView& ad = ShownTestAd();
    if (!ad.up) return;
    Vec2 screen = ScreenSize();
    bool network = ad.service == "network";
    DrawOverlayQuad({0, 0}, screen, Color{0.05f, 0.05f, 0.08f, 1});
    Vec2 inset = screen * 0.1f;
    DrawOverlayQuad(inset, screen - inset * 2.0f,
                    network ? Color{0.85f, 0.4f, 0.1f, 1} : Color{0.15f, 0.45f, 0.85f, 1});
    // Countdown: a bar that empties, then the close button.
    float left = ad.countdown > 0 ? std::max(0.0f, 1.0f - ad.elapsed / ad.countdown) : 0.0f;
    float barHeight = std::max(6.0f, screen.y * 0.015f);
    DrawOverlayQuad({0, screen.y - barHeight}, {screen.x * left, barHeight}, Color{1, 1, 1, 0.9f});
    if (ad.closable) {
        Vec4 c = TestAdCloseArea(screen);
        DrawOverlayQuad({c.x, c.y}, {c.z, c.w}, Color{0.9f, 0.9f, 0.9f, 1});
        float t = c.z * 0.15f;
        DrawOverlayQuad({c.x + t, c.y + c.w * 0.5f - t * 0.5f}, {c.z - 2 * t, t}, Color{0.1f, 0.1f, 0.1f, 1});
    }
}

}  // namespace

int AddAdsPainter() { return AddOverlayPainter(kPainterOrder, &Paint); }
void RemoveAdsPainter(int id) { RemoveOverlayPainter(id); }
#else
int AddAdsPainter() { return -1; }
void RemoveAdsPainter(int) {}
#endif

}  // namespace gh::ads
