// ads_internal.h - private: the state the painter reads.
#pragma once

#include "engine/services/ads_services.h"

namespace gh::ads {

struct BannerView {
    bool visible = false;
    BannerPosition position = BannerPosition::BOTTOM_LEFT;
    Color background{0.15f, 0.15f, 0.2f, 1.0f};
};

// Each banner to draw this frame: the advertising service's one, then every visible mediation one.
void ForEachVisibleBanner(void (*visit)(const BannerView& banner, bool network));

// Adds the painter of the test ad and the banners (-1 when the render module is not built).
int AddAdsPainter();
void RemoveAdsPainter(int id);

// Screen rectangles (x, y, width, height) of a banner at a position.
Vec4 BannerRect(BannerPosition position, Vec2 screen);

}  // namespace gh::ads
