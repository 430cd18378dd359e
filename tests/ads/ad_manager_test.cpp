// The ad manager over the simulated services: start order, load retries with back-off, removed
// advertising, show outcomes and their fallbacks, banners, and the one-instance rule.
#include <array>
#include <cmath>
#include <map>

#include "engine/core/scene.h"
#include "game/ui/in_game_ui_control.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

using Json = nlohmann::json;

// Fixture for tests that read the manager's behaviour from log lines, their times and the state of
// the simulated services. Its settings make service answers and ad lengths short and known, so the
// run times in the tests can be worked out.
class AdManagerTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // A one-frame answer adds 1/60 s to the gap between a failed load and its retry, which the
        // back-off test allows for.
        Set("ads.answerDelayFrames", "1");
        Set("ads.adSeconds", "0.5");
    }
    // Counts mediation shows by what the service raises once an ad closes.
    void CountMediationShows() {
        // The handlers append on the hidden events, so a test must run past the ad's half second
        // before it looks at the list.
        mediationShown.clear();
        AdMediation& m = AdMediationService();
        m.InterstitialHidden.Add([this](const std::string& unit) { mediationShown.push_back(unit); });
        m.RewardedHidden.Add([this](const std::string& unit, const MediationAdInfo&) { mediationShown.push_back(unit); });
    }
    // Wraps one settings object per placement in the layout UseSimulation takes. A "fill" value
    // may be a single bool or a list that is used up one load at a time.
    static Json Placements(Json interstitial, Json rewarded) {
        return {{"network", {{"placements", {{"Interstitial_Android", interstitial}, {"Rewarded_Android", rewarded}}}}}};
    }
    std::vector<std::string> mediationShown;
};

TEST_F(AdManagerTest, StartsBothServicesLoadsInOrderShowsTheBannerAndSurvivesSceneLoads) {
    AdvertiseScript* ads = MakeAdManager();
    engine().RunFor(0.5f);
    EXPECT_EQ(AdvertiseScript::instance.get(), ads);
    int inter = IndexOf("Loading Ad: Interstitial_Android");
    int rewarded = IndexOf("Loading Ad: Rewarded_Android");
    // ASSERT, because with a missing interstitial line the order check below would prove nothing.
    ASSERT_GE(inter, 0);
    EXPECT_GT(rewarded, inter);
    EXPECT_TRUE(Logged("Zelta Ads initialization complete."));
    EXPECT_TRUE(Logged("Banner loaded"));
    EXPECT_TRUE(AdNetworkService().BannerIsVisible()) << "the banner shows as soon as it has loaded";
    EXPECT_EQ(AdNetworkService().BannerGetPosition(), BannerPosition::BOTTOM_LEFT);
    EXPECT_TRUE(AdMediationService().MediationIsInitialized());

    // The new scene holds nothing but "Other", so finding "Ads" afterwards shows that the
    // manager's object outlived the load.
    const std::string scene = ::testing::TempDir() + "/gh_ads_other_scene.json";
    std::ofstream(scene) << R"({"objects": [{"name": "Other"}]})";
    ASSERT_TRUE(Scenes().LoadSceneFile(scene, {"Other", 2}));
    EXPECT_EQ(AdvertiseScript::instance.get(), ads) << "kept across scene loads";
    EXPECT_TRUE(FindObject("Ads"));
}

TEST_F(AdManagerTest, FailedLoadsBackOffUpTo64SecondsAndOneSuccessResetsTheDelay) {
    // Eight failures, one fill, then a failure again after the placement has been shown.
    Json fills = Json::array();
    // Loads 1 to 9 use the eight failures and the first fill; loads 10 and 11, made after the
    // show, use the last two entries.
    for (int i = 0; i < 8; ++i) fills.push_back(false);
    fills.push_back(true);
    fills.push_back(false);
    fills.push_back(true);
    UseSimulation(Placements({{"fill", fills}}, {{"fill", true}}));
    AdvertiseScript* ads = MakeAdManager();
    // The eight waits add up to 2 + 4 + 8 + 16 + 32 + 3 * 64 = 254 s, plus a frame per answer, so
    // 260 s reaches the ninth load.
    engine().RunFor(260.0f);
    std::vector<double> loads = TimesOf("Loading Ad: Interstitial_Android");
    ASSERT_EQ(loads.size(), 9u);
    EXPECT_EQ(ads->interstitialLoadAttempts, 0) << "the ninth load filled";
    const double expected[] = {2, 4, 8, 16, 32, 64, 64, 64};
    const double answer = 1.0 / 60;  // the service answers one frame later
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(loads[i + 1] - loads[i], expected[i] + answer, 0.05) << "retry " << i + 1;
    EXPECT_TRUE(Logged("Error loading Ad Unit: Interstitial_Android - NO_FILL - no test advertisement for this placement"))
        << "the default simulation message";

    // A show uses up the filled ad and leads to another load. The ad lasts 0.5 s and the retry
    // waits 2 s, so after 1 s exactly one new failure is counted; 3 s more cover the retry that
    // fills.
    ads->ShowSimpleAd();
    engine().RunFor(1.0f);  // shown, completed, loaded again: that load fails
    EXPECT_EQ(ads->interstitialLoadAttempts, 1);
    engine().RunFor(3.0f);
    loads = TimesOf("Loading Ad: Interstitial_Android");
    ASSERT_EQ(loads.size(), 11u);
    EXPECT_NEAR(loads[10] - loads[9], 2 + answer, 0.05) << "back to 2 s after a success";
    EXPECT_EQ(ads->interstitialLoadAttempts, 0);
}

// The wildcard unit denies a fill to both mediation units, so their attempt counters climb side by
// side.
TEST_F(AdManagerTest, MediationLoadFailuresRetryWithTheSameBackOff) {
    UseSimulation({{"mediation", {{"units", {{"*", {{"fill", false}}}}}}}});
    AdvertiseScript* ads = MakeAdManager();
    // Failures fall at about 0, 2 and 6 s, so 6.5 s sees three. The fourth is due at 6 + 8 = 14 s:
    // 13.5 s is still too early and 14.5 s is past it.
    engine().RunFor(2.0f + 4.0f + 0.5f);
    EXPECT_EQ(ads->mediationInterstitialAttempts, 3) << "failed at start, after 2 s and after 4 more";
    EXPECT_EQ(ads->mediationRewardedAttempts, 3);
    engine().RunFor(7.0f);
    EXPECT_EQ(ads->mediationInterstitialAttempts, 3) << "the next try waits 8 s";
    engine().RunFor(1.0f);
    EXPECT_EQ(ads->mediationInterstitialAttempts, 4);
}

// Removing advertising gates showing, not loading: the services still start and fill, while the
// three show calls leave nothing on screen.
TEST_F(AdManagerTest, WithAdsRemovedNothingIsShownButEverythingLoadsAndHideBannerStillWorks) {
    Store().SetInt("AdsRemoved", 1);
    AdvertiseScript* ads = MakeAdManager();
    engine().RunFor(0.5f);
    EXPECT_TRUE(Logged("Loading Ad: Interstitial_Android"));
    EXPECT_TRUE(Logged("Loading Ad: Rewarded_Android"));
    EXPECT_TRUE(AdNetworkService().AdsIsInitialized());
    EXPECT_TRUE(AdMediationService().MediationIsInitialized());
    EXPECT_TRUE(AdNetworkService().BannerIsLoaded());
    EXPECT_FALSE(AdNetworkService().BannerIsVisible()) << "a banner that loads stays hidden";

    ads->ShowBanner();
    ads->ShowSimpleAd();
    ads->ShowRewardedVideo();
    // Shorter than the 0.5 s ad, so one shown by mistake would still be up when the checks run.
    engine().RunFor(0.2f);
    EXPECT_FALSE(AdNetworkService().BannerIsVisible());
    EXPECT_FALSE(ShownTestAd().up);
    EXPECT_FALSE(Logged("Showing Ad: Interstitial_Android"));

    // A banner shown before advertising was removed is still hidden by HideBanner.
    Store().SetInt("AdsRemoved", 0);
    ads->ShowBanner();
    engine().RunFor(0.1f);
    // Without a visible banner the hide below would pass for no reason, so the test stops here if
    // it is missing.
    ASSERT_TRUE(AdNetworkService().BannerIsVisible());
    Store().SetInt("AdsRemoved", 5);
    ads->HideBanner();
    engine().RunFor(0.1f);
    EXPECT_FALSE(AdNetworkService().BannerIsVisible());
}

// One show outcome with its expected results. The load counts are totals that include the load
// made at start, so 1 means no reload and 2 means one reload.
struct RewardedCase {
    const char* show;      // outcome of the rewarded placement's show
    bool mediationReady;
    int rewardedLoads;     // "Loading Ad: Rewarded_Android" lines after the show
    int interstitialLoads; // "Loading Ad: Interstitial_Android" lines after the show
    bool completedLog;
    bool interstitialShown;  // "Showing Ad: Interstitial_Android"
    int mediationShows;
};

// A completed video reloads the rewarded placement; a skipped or unknown one loads an interstitial
// again without showing it. A failed show falls back first on mediation, then on an interstitial,
// whose own reload brings that count to 2.
TEST_F(AdManagerTest, RewardedVideoOutcomes) {
    const RewardedCase cases[] = {
        {"completed", true, 2, 1, true, false, 0},
        {"skipped", true, 1, 2, false, false, 0},
        {"unknown", true, 1, 2, false, false, 0},
        {"failed", true, 1, 1, false, false, 1},    // the mediation rewarded unit takes over
        {"failed", false, 1, 2, false, true, 0},    // nothing ready: an interstitial instead
    };
    for (const RewardedCase& c : cases) {
        SCOPED_TRACE(std::string(c.show) + (c.mediationReady ? " ready" : " not ready"));
        // The expected counts are absolute, so a case must not see the log of the one before. The
        // first TearDown pairs with the framework's own SetUp, and the last SetUp with its final
        // TearDown.
        TearDown();
        SetUp();
        UseSimulation({{"network", {{"placements", {{"Rewarded_Android", {{"show", c.show}}}}}}}});
        Set("ads.mediationReady", c.mediationReady ? "true" : "false");
        // Hooked up before the manager exists, so no mediation show can go uncounted.
        CountMediationShows();
        AdvertiseScript* ads = MakeAdManager();
        engine().RunFor(0.3f);
        ads->ShowRewardedVideo();
        engine().RunFor(2.0f);
        EXPECT_EQ(Count("Loading Ad: Rewarded_Android"), c.rewardedLoads);
        EXPECT_EQ(Count("Loading Ad: Interstitial_Android"), c.interstitialLoads);
        EXPECT_EQ(Logged("Zelta Ads Rewarded Ad Completed"), c.completedLog);
        EXPECT_EQ(Logged("Showing Ad: Interstitial_Android"), c.interstitialShown);
        EXPECT_EQ(int(mediationShown.size()), c.mediationShows);
        if (std::string(c.show) == "failed")
            EXPECT_TRUE(Logged("Error showing Ad Unit Rewarded_Android: PLAYBACK_FAILED - the test video could not be played"));
    }
}

// Covers both sides of the fallback: a ready mediation interstitial replaces the failed one, and
// without it nothing is shown.
TEST_F(AdManagerTest, InterstitialShowFailureFallsBackOnAReadyMediationInterstitialOnly) {
    for (bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "ready" : "not ready");
        TearDown();
        SetUp();
        UseSimulation({{"network", {{"placements", {{"Interstitial_Android", {{"show", "failed"}}}}}}}});
        Set("ads.mediationReady", ready ? "true" : "false");
        CountMediationShows();
        AdvertiseScript* ads = MakeAdManager();
        engine().RunFor(0.3f);
        ads->ShowSimpleAd();
        engine().RunFor(2.0f);
        EXPECT_TRUE(Logged("Showing Ad: Interstitial_Android"));
        // Comparing the whole list checks the unit and the number of shows together; a rewarded
        // unit or a second show would fail.
        EXPECT_EQ(mediationShown, ready ? std::vector<std::string>{AdvertiseScript::mediationInterstitialUnit()}
                                        : std::vector<std::string>{});
    }
}

// After the network banner fails to load, HideBanner and ShowBanner have to act on the mediation
// banner that took its place.
TEST_F(AdManagerTest, BannerErrorHandsTheBannerToMediation) {
    UseSimulation({{"network", {{"banner", {{"fill", false}, {"error", "no banner today"}}}}}});
    AdvertiseScript* ads = MakeAdManager();
    engine().RunFor(0.3f);
    EXPECT_TRUE(Logged("Banner Error: no banner today"));
    const std::string unit = AdvertiseScript::mediationBannerUnit();
    EXPECT_TRUE(AdMediationService().MediationIsBannerVisible(unit));
    ads->HideBanner();
    // Checked without running a frame, so the mediation banner has to change within the call
    // itself.
    EXPECT_FALSE(AdMediationService().MediationIsBannerVisible(unit));
    ads->ShowBanner();
    EXPECT_TRUE(AdMediationService().MediationIsBannerVisible(unit));
}

// The second manager is disabled while the first stays the instance. The load count is taken
// before it is made, so a load of its own would show as a difference.
TEST_F(AdManagerTest, ASecondAdManagerRemovesItselfAndInitialisesNothing) {
    AdvertiseScript* first = MakeAdManager("Ads");
    engine().RunFor(0.3f);
    const int loads = Count("Loading Ad: Interstitial_Android");
    AdvertiseScript* second = MakeAdManager("Ads again");
    engine().RunFor(0.3f);
    EXPECT_EQ(AdvertiseScript::instance.get(), first);
    EXPECT_FALSE(second->Enabled());
    EXPECT_TRUE(FindObject("Ads again")) << "its object stays";
    EXPECT_EQ(Count("Loading Ad: Interstitial_Android"), loads);
}

// Raises the reward event by hand, with no ad shown, and watches the number of handlers. Another
// unit's reward must leave the manager's handler in place; its own must remove it.
TEST_F(AdManagerTest, OwnMediationRewardRemovesItsHandlerAndGrantsNothing) {
    MakeAdManager();
    engine().RunFor(0.2f);
    auto& event = AdMediationService().RewardedReceivedReward;
    // Compared with a starting count because the manager need not be the event's sole subscriber.
    const int before = event.Count();
    event.Raise("some-other-unit", MediationReward{}, MediationAdInfo{});
    EXPECT_EQ(event.Count(), before);
    // The handler takes itself off while the event is being raised, so Raise has to cope with its
    // list shrinking during the call.
    event.Raise(AdvertiseScript::mediationRewardedUnit(), MediationReward{}, MediationAdInfo{});
    EXPECT_EQ(event.Count(), before - 1);
}

// Both rewarded units of a level (the ad manager's and the in-game interface's) without fill:
// each keeps its own back-off, so loads settle at one per 64 s instead of doubling every round.
TEST_F(AdManagerTest, RewardedRetriesOfBothUnitsStayBoundedWithoutFill) {
    Set("ads.mediationFill", "false");
    // The reset comes before the handler is added and the manager is made, so both meet the
    // services as the reset leaves them.
    ResetAdServices();
    constexpr int kWindows = 10;  // of 100 s
    std::map<std::string, std::array<int, kWindows>> loads;
    int window = 0;
    // window is captured by reference, so a failure is booked under the 100 s span running at that
    // moment. A unit's first failure creates its array with zero counts.
    AdMediationService().RewardedLoadFailed.Add(
        [&](const std::string& unit, const MediationErrorInfo&) { ++loads[unit][size_t(window)]; });
    MakeAdManager();
    engine().RunFor(0.2f);
    CreateObject("Canvas")->Add<InGameUIControl>();
    const std::string units[] = {AdvertiseScript::mediationRewardedUnit(), InGameUIControl::mediationRewardedUnit()};
    // Failures during the 0.2 s run above were booked under window 0 as well, since window already
    // held 0.
    for (window = 0; window < kWindows; ++window) {
        engine().RunFor(100.0f);
        // Stops at the first runaway window: doubling loads would take the test down with them.
        int total = 0;
        for (auto& [unit, counts] : loads) total += counts[size_t(window)];
        // Two units at up to 7 failures each give the limit of 14; ASSERT leaves the test before
        // the next 100 s are simulated.
        ASSERT_LE(total, 2 * 7) << "window " << window << ": " << total << " rewarded loads";
    }
    // Has to come before the loop below, where loads[unit] would add an empty entry for a missing
    // unit and hide its absence from this count.
    ASSERT_EQ(loads.size(), 2u) << "only the two rewarded units load";
    for (const std::string& unit : units) {
        const auto& counts = loads[unit];
        // Failures fall at about 0, 2, 6, 14, 30 and 62 s and the next at 126 s, so six are
        // expected and the limit leaves room for one more.
        EXPECT_LE(counts[0], 7) << unit << ": the first 100 s back off 2, 4 ... 64 s";
        for (int w = 1; w < kWindows; ++w) {
            // With 64 s between retries, a 100 s window holds one or two: window 1 has those at
            // about 126 and 190 s, window 2 the one at 254 s. A count of 0 would mean that the
            // retries had stopped.
            EXPECT_GE(counts[size_t(w)], 1) << unit << " window " << w << ": retries go on";
            EXPECT_LE(counts[size_t(w)], 2) << unit << " window " << w << ": one retry per 64 s";
        }
    }
}

// The argument is the number of failures so far: 1 gives 2 s, 6 gives 64 s, and the cap holds from
// there. Zero failures give 1 s, the start of the doubling. Powers of two are exact in a float, so
// plain equality works.
TEST(AdRetryDelay, DoublesFromTwoAndStopsAt64) {
    const float expected[] = {1, 2, 4, 8, 16, 32, 64, 64, 64};
    for (int n = 0; n < 9; ++n) EXPECT_EQ(AdRetryDelay(n), expected[n]) << n;
    // Two to the power of 1000 is beyond a float's range, so this checks that the cap still holds
    // for a very long run of failures.
    EXPECT_EQ(AdRetryDelay(1000), 64.0f);
}

}  // namespace
}  // namespace gh
