// ads_input.cpp - closing the test ad on the desktop: a tap or click on the close area, or the
// Escape (back) key once the countdown has run out; a tap elsewhere on the ad is a click.
#include "engine/services/ads_internal.h"

#if GH_SERVICES_INPUT
#include "engine/input/input.h"
#if GH_SERVICES_PAINT
#include "engine/render/overlay.h"
#endif
#endif

namespace gh {

void PollTestAdInput() {
#if GH_SERVICES_INPUT
    const TestAdView& ad = ShownTestAd();
    if (!ad.up) return;
    if (KeyPressed("escape") && CloseTestAd()) return;
#if GH_SERVICES_PAINT
    Vec2 screen = ScreenSize();
#else
    Vec2 screen{1280, 720};
#endif
    Vec4 close = TestAdCloseArea(screen);
    for (const TouchEvent& e : TouchEventsThisFrame()) {
        if (e.phase != TouchPhase::Began) continue;
        bool onClose = e.position.x >= close.x && e.position.x <= close.x + close.z && e.position.y >= close.y &&
                       e.position.y <= close.y + close.w;
        if (onClose ? CloseTestAd() : ClickTestAd()) return;
    }
#endif
}

}  // namespace gh
