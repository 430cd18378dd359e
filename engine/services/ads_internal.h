// ads_internal.h - private: the state the painter reads.
#pragma once
#include <map>
#include <string>

#include "engine/services/ads_services.h"

namespace gh::ads {

struct BannerView {
    bool visible = false;
    BannerPosition position = BannerPosition::BOTTOM_LEFT;
    Color background{0.15f, 0.15f, 0.2f, 1.0f};
};

// Banners to draw this frame: the advertising service's one and each visible mediation banner.
struct PaintState {
    BannerView networkBanner;
    std::map<std::string, BannerView> mediationBanners;
};
const PaintState& CurrentPaintState();

// Adds the painter of the test ad and the banners (-1 when the render module is not built).
int AddAdsPainter();
void RemoveAdsPainter(int id);

// Screen rectangles (x, y, width, height) of a banner at a position.
Vec4 BannerRect(BannerPosition position, Vec2 screen);

}  // namespace gh::ads
