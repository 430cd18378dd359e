// ads_paint.cpp - draws the full-screen test ad and the banners with the overlay, on top of
// everything else, in the game's colours: a card that says plainly it is a test ad, where it was
// asked for, how long until it may close, and the close button once it may.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/services/ads_internal.h"

#if GH_SERVICES_PAINT
#include "engine/render/overlay.h"
#endif

namespace gh::ads {

#if GH_SERVICES_PAINT
namespace {

constexpr int kPainterOrder = 1 << 24;  // above every interface painter
int g_reservedSource = 0;

// The menu's palette.
constexpr Color kBackdrop{0.03f, 0.01f, 0.015f, 0.96f};
constexpr Color kCard{0.16f, 0.03f, 0.04f, 1};
constexpr Color kEdge{0.72f, 0.06f, 0.08f, 1};
constexpr Color kBone{0.93f, 0.89f, 0.8f, 1};
constexpr Color kMuted{0.7f, 0.64f, 0.56f, 1};

void Frame(Vec4 r, float t, Color c) {
    DrawOverlayQuad({r.x, r.y}, {r.z, t}, c);
    DrawOverlayQuad({r.x, r.y + r.w - t}, {r.z, t}, c);
    DrawOverlayQuad({r.x, r.y + t}, {t, r.w - 2 * t}, c);
    DrawOverlayQuad({r.x + r.z - t, r.y + t}, {t, r.w - 2 * t}, c);
}

void DrawBanner(const BannerView& b, bool network) {
    Vec4 r = BannerRect(b.position, ScreenSize());
    if (b.background.a > 0) DrawOverlayQuad({r.x, r.y}, {r.z, r.w}, b.background);
    const float edge = std::max(2.0f, std::round(r.w * 0.05f));
    DrawOverlayQuad({r.x + edge, r.y + edge}, {r.z - 2 * edge, r.w - 2 * edge}, kCard);
    Frame(r, edge, kEdge);
    const std::string_view label = network ? "Test banner \xC2\xB7 network" : "Test banner \xC2\xB7 mediation";
    DrawOverlayText(label, {r.x + r.w * 0.3f, r.y, r.z - r.w * 0.6f, r.w}, r.w * 0.42f, kBone, 4, true);
}

void Paint() {
    ForEachVisibleBanner([](const BannerView& banner, bool network) { DrawBanner(banner, network); });

    const TestAdView& ad = ShownTestAd();
    if (!ad.up) return;
    const Vec2 screen = ScreenSize();
    const bool network = ad.service == "network";
    DrawOverlayQuad({0, 0}, screen, kBackdrop);

    // The card: centred, at most 4:3 of the height, with room around it for the close button.
    const float h = screen.y * 0.72f, w = std::min(screen.x * 0.8f, h * 1.6f);
    const Vec4 card{(screen.x - w) * 0.5f, (screen.y - h) * 0.5f, w, h};
    const float edge = std::max(2.0f, std::round(h * 0.012f));
    DrawOverlayQuad({card.x, card.y}, {card.z, card.w}, kCard);
    // A stripe in the service's colour tells the two services apart at a glance.
    const Color stripe = network ? Color{0.85f, 0.4f, 0.1f, 1} : Color{0.15f, 0.45f, 0.85f, 1};
    DrawOverlayQuad({card.x, card.y}, {card.z, h * 0.2f}, kEdge);
    DrawOverlayQuad({card.x, card.y + h * 0.2f}, {card.z, edge * 2}, stripe);
    Frame(card, edge, kEdge);

    const float pad = h * 0.06f;
    DrawOverlayText("TEST AD", {card.x + pad, card.y, card.z - 2 * pad, h * 0.2f}, h * 0.12f, kBone, 4, true);
    DrawOverlayText(ad.id, {card.x + pad, card.y + h * 0.28f, card.z - 2 * pad, h * 0.16f}, h * 0.1f, kBone, 4, true);
    DrawOverlayText(network ? "advertising service" : "mediation service",
                    {card.x + pad, card.y + h * 0.44f, card.z - 2 * pad, h * 0.1f}, h * 0.065f, kMuted, 4, false);

    // Countdown: seconds in words and a bar that empties; then the close button.
    const float left = ad.countdown > 0 ? std::max(0.0f, ad.countdown - ad.elapsed) : 0.0f;
    const Vec4 status{card.x + pad, card.y + h * 0.6f, card.z - 2 * pad, h * 0.14f};
    if (!ad.closable) {
        const std::string words = "Close in " + std::to_string(int(std::ceil(left))) + " s";
        DrawOverlayText(words, status, h * 0.08f, kBone, 4, false);
    } else {
        DrawOverlayText("You may close the ad", status, h * 0.08f, kBone, 4, false);
    }
    const float frac = ad.countdown > 0 ? left / ad.countdown : 0.0f;
    const Vec4 track{card.x + pad, card.y + h * 0.82f, card.z - 2 * pad, std::max(6.0f, h * 0.03f)};
    DrawOverlayQuad({track.x, track.y}, {track.z, track.w}, Color{0.05f, 0.01f, 0.02f, 1});
    DrawOverlayQuad({track.x, track.y}, {track.z * frac, track.w}, kBone);

    if (ad.closable) {
        const Vec4 c = TestAdCloseArea(screen);
        DrawOverlayQuad({c.x, c.y}, {c.z, c.w}, kEdge);
        Frame(c, std::max(2.0f, c.z * 0.05f), kBone);
        // The cross as two bars would need rotation; a bold "X" reads the same.
        DrawOverlayText("X", c, c.w * 0.6f, kBone, 4, true);
    }
}

}  // namespace

int AddAdsPainter() {
    // While a banner shows, the interface keeps its controls out of its strip.
    if (!g_reservedSource)
        g_reservedSource = AddReservedAreaSource([](Vec2 screen, std::vector<Vec4>& out) {
            static std::vector<Vec4>* target = nullptr;
            static Vec2 size{0};
            target = &out;
            size = screen;
            ForEachVisibleBanner([](const BannerView& b, bool) { target->push_back(BannerRect(b.position, size)); });
        });
    return AddOverlayPainter(kPainterOrder, &Paint);
}
void RemoveAdsPainter(int id) {
    RemoveOverlayPainter(id);
    if (g_reservedSource) RemoveReservedAreaSource(g_reservedSource);
    g_reservedSource = 0;
}
#else
int AddAdsPainter() { return -1; }
void RemoveAdsPainter(int) {}
#endif

}  // namespace gh::ads
