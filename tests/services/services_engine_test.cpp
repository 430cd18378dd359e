// The services inside a running engine: the test ad covers the game and is painted on top.
#include <gtest/gtest.h>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/render/overlay.h"
#include "engine/render/render.h"
#include "engine/services/ads_services.h"

namespace gh {
namespace {

// Measures whether the game is advancing: it asks for the frame step only, so its count stands
// still whenever the engine holds back that step.
struct FrameCounter : Behaviour {
    int frames = 0;
    uint8_t Steps() const override { return kStepFrame; }
    void OnFrame() override { ++frames; }
};

// Writes start, completion and failure into one list, so a test can compare order and number of
// calls at once. Clicks are ignored, and a failure keeps the id but not its reason.
struct Shows : AdShowListener {
    std::vector<std::string> calls;
    void ShowFailed(const std::string& id, AdShowError, const std::string&) override { calls.push_back("failed " + id); }
    void ShowStarted(const std::string& id) override { calls.push_back("started " + id); }
    void ShowClicked(const std::string&) override {}
    void ShowCompleted(const std::string& id, AdCompletionState s) override {
        calls.push_back("completed " + id + " " + NameOf(s));
    }
};

TEST(ServicesInEngine, TestAdStopsTheGameAndIsPaintedUntilItCloses) {
    SetLogEcho(false);
    // The settings are global to the process, so they are reset here and again at the end to keep
    // the overrides below out of other tests.
    AppSettings() = Settings{};
    SetContentRoot(GH_TEST_CONTENT_DIR);
    std::string error;
    // The overrides come before the services are reset and built. Answers then take 2 frames and
    // an ad lasts half a second, which the run times below rely on.
    ASSERT_TRUE(AppSettings().Override("ads.answerDelayFrames", "2", &error));
    ASSERT_TRUE(AppSettings().Override("ads.adSeconds", "0.5", &error));
    EngineOptions options;
    options.headless = true;
    options.prefsPath = "-";
    Engine engine(options);
    RenderSubsystem render;
    ResetAdServices();
    ServicesSubsystem services;  // options from the engine: headless, 1/60 s frames, painted
    engine.AddSubsystem(&render);
    engine.AddSubsystem(&services);
    FrameCounter* counter = CreateObject("Counter")->Add<FrameCounter>();

    AdNetwork& net = AdNetworkService();
    Shows shows;
    net.AdsInitialize("1234567", false, nullptr);
    net.AdsLoad("Interstitial_Android", nullptr);
    // A tenth of a second is about 6 frames at 1/60 s, well past the 2 frame answer delay.
    engine.RunFor(0.1f);
    ASSERT_TRUE(net.AdsIsLoaded("Interstitial_Android"));
    int quadsBefore = render.Stats().overlayQuads;

    net.AdsShow("Interstitial_Android", &shows);
    engine.RunFor(2.0f / 60);
    ASSERT_TRUE(engine.Covered());
    EXPECT_GT(render.Stats().overlayQuads, quadsBefore) << "the test ad is painted";
    // Taken once the ad already covers the game, so frames counted before it opened do not matter.
    int framesAtCover = counter->frames;
    // With the 2 frames already run, about 0.43 s have passed since the show, still short of the
    // 0.5 s ad. The further 0.2 s brings it to about 0.63 s, past its end.
    engine.RunFor(0.4f);
    EXPECT_TRUE(engine.Covered());
    EXPECT_EQ(counter->frames, framesAtCover) << "the game stands still under the ad";
    engine.RunFor(0.2f);
    EXPECT_FALSE(engine.Covered());
    EXPECT_GT(counter->frames, framesAtCover);
    // Comparing the whole list also proves that each callback came once and that no failure was
    // reported.
    EXPECT_EQ(shows.calls, (std::vector<std::string>{"started Interstitial_Android",
                                                     "completed Interstitial_Android COMPLETED"}));

    // A shown banner is a strip on top as well.
    net.BannerLoad("Banner_Android", {});
    engine.RunFor(0.1f);
    // Counted anew after the ad has closed and before the banner shows, so the increase can come
    // only from the banner.
    int quadsWithout = render.Stats().overlayQuads;
    net.BannerShow("Banner_Android", {});
    engine.RunFor(1.0f / 60);
    EXPECT_GT(render.Stats().overlayQuads, quadsWithout);
    // The subsystems are declared after the engine and so are destroyed before it; shutting down
    // here ends its work while they still exist.
    engine.Shutdown();
    AppSettings() = Settings{};
}

TEST(ServicesInEngine, TestAdCardSaysWhatItIsAndTheBannerReservesItsStrip) {
    SetLogEcho(false);
    AppSettings() = Settings{};
    SetContentRoot(GH_TEST_CONTENT_DIR);
    std::string error;
    ASSERT_TRUE(AppSettings().Override("ads.answerDelayFrames", "1", &error));
    ASSERT_TRUE(AppSettings().Override("ads.adSeconds", "3", &error));
    EngineOptions options;
    options.headless = true;
    options.prefsPath = "-";
    Engine engine(options);
    RenderSubsystem render;
    ResetAdServices();
    ServicesSubsystem services;
    engine.AddSubsystem(&render);
    engine.AddSubsystem(&services);
    // The interface module draws text for the card; here a recorder stands in for it.
    std::vector<std::string> texts;
    // The drawer captures the local list by reference, so it has to be taken out again before this
    // test returns.
    SetOverlayTextDrawer([&](std::string_view t, Vec4, float px, Color, int, bool) {
        texts.emplace_back(t);
        return px;
    });
    // Matches only at the start of a text, since the countdown's ending changes: "Close in " fits
    // whatever number follows.
    auto saw = [&](const std::string& prefix) {
        for (const std::string& t : texts)
            if (t.rfind(prefix, 0) == 0) return true;
        return false;
    };

    AdNetwork& net = AdNetworkService();
    net.AdsInitialize("1234567", false, nullptr);
    net.AdsLoad("Rewarded_Android", nullptr);
    engine.RunFor(0.1f);
    net.AdsShow("Rewarded_Android", nullptr);
    engine.RunFor(3.0f / 60);
    EXPECT_TRUE(saw("TEST AD"));
    EXPECT_TRUE(saw("Rewarded_Android")) << "the placement it was asked for";
    EXPECT_TRUE(saw("Close in ")) << "a countdown while it may not close";
    EXPECT_FALSE(saw("X"));
    texts.clear();
    while (engine.Covered() && !ShownTestAd().closable) engine.RunFor(1.0f / 60);
    // The loop above stops when the ad may be closed or has already gone; the button is looked for
    // only in the first case. The list is cleared and one more frame run, so the text seen was
    // painted in the closable state.
    if (engine.Covered()) {
        texts.clear();
        engine.RunFor(1.0f / 60);
        EXPECT_TRUE(saw("X")) << "the close button once it may close";
    }
    // Longer than the whole 3 s ad, so it is over before the reserved areas are read.
    engine.RunFor(4.0f);

    std::vector<Vec4> areas;
    ReservedAreas(ScreenSize(), areas);
    EXPECT_TRUE(areas.empty());
    net.BannerLoad("Banner_Android", {});
    engine.RunFor(0.1f);
    net.BannerShow("Banner_Android", {});
    texts.clear();
    engine.RunFor(1.0f / 60);
    EXPECT_TRUE(saw("Test banner"));
    // The same vector is passed each time without being cleared, so the empty result after hiding
    // also shows that the call replaces the old contents.
    ReservedAreas(ScreenSize(), areas);
    ASSERT_EQ(areas.size(), 1u);
    // Screen y grows downwards, so a value past half the height puts the strip in the lower half.
    EXPECT_GT(areas[0].y, ScreenSize().y * 0.5f) << "bottom-left, where the ad manager puts it";
    net.BannerHide();
    engine.RunFor(1.0f / 60);
    ReservedAreas(ScreenSize(), areas);
    EXPECT_TRUE(areas.empty()) << "a hidden banner gives its strip back";
    SetOverlayTextDrawer(nullptr);
    engine.Shutdown();
    AppSettings() = Settings{};
}

}  // namespace
}  // namespace gh
