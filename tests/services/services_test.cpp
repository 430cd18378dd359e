// The simulated advertising services: what they answer, when, and what they write down.
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/services/ads_config.h"
#include "engine/services/ads_services.h"

namespace gh {
namespace {

// Listens to everything the advertising service says, as "Callback id detail".
class Listener : public AdInitListener, public AdLoadListener, public AdShowListener {
public:
    // Kept in arrival order and compared whole by most tests, so an extra, missing or swapped
    // callback fails them.
    std::vector<std::string> calls;
    // Thread of the latest callback, overwritten by each Note.
    std::thread::id thread;

    void InitializationComplete() override { Note("InitializationComplete"); }
    // The message text is dropped here and in the other failure callbacks; only the name of the
    // error is recorded, so wording can change without touching these tests.
    void InitializationFailed(AdInitError e, const std::string&) override {
        Note(std::string("InitializationFailed ") + NameOf(e));
    }
    void AdLoaded(const std::string& id) override { Note("AdLoaded " + id); }
    void AdFailedToLoad(const std::string& id, AdLoadError e, const std::string&) override {
        Note("AdFailedToLoad " + id + " " + NameOf(e));
    }
    void ShowFailed(const std::string& id, AdShowError e, const std::string&) override {
        Note("ShowFailed " + id + " " + NameOf(e));
    }
    void ShowStarted(const std::string& id) override { Note("ShowStarted " + id); }
    void ShowClicked(const std::string& id) override { Note("ShowClicked " + id); }
    void ShowCompleted(const std::string& id, AdCompletionState s) override {
        Note("ShowCompleted " + id + " " + NameOf(s));
    }

private:
    // All overrides end here. Nothing locks the vector, so callbacks have to arrive on the thread
    // that runs the test, which the first test checks through the thread field.
    void Note(std::string s) {
        calls.push_back(std::move(s));
        thread = std::this_thread::get_id();
    }
};

// A listener whose life ends like a destroyed behaviour's.
class MortalListener : public Lived, public Listener {
public:
    // Ends the life while the object itself stays in scope, so a test can still read calls
    // afterwards and see that nothing arrived.
    void Die() { EndLife(); }
};

// Gives each test its own engine and services, with time moving only when the test calls Frames.
// Settings, the log listener and the advertising services are global, so SetUp and TearDown put
// them back around each test.
class Services : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        // Installed before the settings and services are set up, so warnings raised while they
        // start are collected too.
        SetLogListener([this](std::string_view text, bool warning) {
            if (warning) warnings.emplace_back(text);
        });
        // Overrides are global; without this reset a value such as ads.fill set by one test would
        // decide the answers in the next.
        AppSettings() = Settings{};
        SetContentRoot(GH_TEST_CONTENT_DIR);
        // The file has to be chosen before ResetAdServices and the subsystem below; the
        // default-file test repeats this order when it switches files.
        Set("ads.simulationFile", GH_TEST_FIXTURES_DIR "/mixed.json");
        engine = std::make_unique<Engine>(Headless());
        ResetAdServices();
        // The middle value is the length of a frame in seconds, so sixty calls of BeginFrame make
        // one second of ad time.
        services = std::make_unique<ServicesSubsystem>(ServicesOptions{true, 1.0f / 60.0f, false});
    }
    void TearDown() override {
        // Goes in reverse order of construction, and before the members are destroyed: listener is
        // declared after services and would otherwise die first.
        services.reset();
        engine.reset();
        AppSettings() = Settings{};
        // The log listener captures this, so it must be gone before the fixture is.
        SetLogListener(nullptr);
    }
    static EngineOptions Headless() {
        EngineOptions o;
        o.headless = true;
        o.prefsPath = "-";
        return o;
    }
    // ASSERT_TRUE needs a function returning void and leaves only this helper: after a rejected
    // override the test is marked failed but its body runs on.
    void Set(const char* key, const char* value) {
        std::string error;
        ASSERT_TRUE(AppSettings().Override(key, value, &error)) << error;
    }
    // Advances the services alone, one poll a frame; the engine is not stepped. Requests made
    // before the call fall due inside it.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) services->BeginFrame();
    }
    // Initialised and past its answer.
    void Initialize() {
        AdNetworkService().AdsInitialize("1234567", false, &listener);
        // Three frames is the answer delay of the fixture file; if that delay grows, this wait and
        // those in Load and the tests must grow with it.
        Frames(3);
        ASSERT_TRUE(AdNetworkService().AdsIsInitialized());
        // Drops InitializationComplete, so that a test which starts here sees only what it caused
        // itself.
        listener.calls.clear();
    }
    // Leaves earlier entries in listener.calls, so repeated loads add up; a test that wants only
    // later callbacks clears the list after loading.
    void Load(const std::string& id) {
        AdNetworkService().AdsLoad(id, &listener);
        Frames(3);
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<ServicesSubsystem> services;
    Listener listener;
    std::vector<std::string> warnings;
};

using Calls = std::vector<std::string>;

// Both requests are made in the same frame and fall due at the same poll, in call order. That is
// why a load asked for before initialisation is answered still succeeds: initialisation completes
// first, then the load is decided.
TEST_F(Services, AnswersComeOnlyFromTheFramePollAfterTheDelay) {
    AdNetworkService().AdsInitialize("1234567", false, &listener);
    AdNetworkService().AdsLoad("Interstitial_Android", &listener);
    EXPECT_TRUE(listener.calls.empty()) << "nothing is answered inside the call";
    Frames(2);
    EXPECT_TRUE(listener.calls.empty()) << "three frames of delay in the fixture";
    Frames(1);
    EXPECT_EQ(listener.calls, (Calls{"InitializationComplete", "AdLoaded Interstitial_Android"}));
    EXPECT_EQ(listener.thread, std::this_thread::get_id());
}

// Covers two separate causes: an empty id gives INVALID_GAME_ID, the ads.initialize override gives
// INTERNAL with a good id. The override is picked up without a reset, and the load queued behind
// the failed attempt finds the service uninitialised.
TEST_F(Services, InitializationFailsOnEmptyGameIdOrWhenConfigured) {
    AdNetworkService().AdsInitialize("", false, &listener);
    Frames(3);
    Set("ads.initialize", "false");
    AdNetworkService().AdsInitialize("1234567", false, &listener);
    AdNetworkService().AdsLoad("Interstitial_Android", &listener);
    Frames(3);
    EXPECT_EQ(listener.calls, (Calls{"InitializationFailed INVALID_GAME_ID", "InitializationFailed INTERNAL",
                                     "AdFailedToLoad Interstitial_Android NOT_INITIALIZED"}));
    EXPECT_FALSE(AdNetworkService().AdsIsInitialized());
}

TEST_F(Services, LoadsFillOrFailWithTheNamedError) {
    Initialize();
    struct Case {
        const char* setting;
        const char* value;
        std::string placement;
        std::string expected;
    };
    // Row order matters, because an override stays in force for the rows after it. The first three
    // rows see the fixture file alone. TIMED_OUT needs ads.fill to be false still, from the row
    // before. The last row sets fill to true with the load error still set, which shows that the
    // error counts only for a failing load and that the override beats the placement's own
    // NO_FILL. The empty id leaves two spaces in its expected text.
    const std::vector<Case> cases = {
        {nullptr, nullptr, "Rewarded_Android", "AdLoaded Rewarded_Android"},
        {nullptr, nullptr, "Empty_Shelf", "AdFailedToLoad Empty_Shelf NO_FILL"},
        {nullptr, nullptr, "", "AdFailedToLoad  UNKNOWN_PLACEMENT"},
        {"ads.fill", "false", "Rewarded_Android", "AdFailedToLoad Rewarded_Android NO_FILL"},
        {"ads.loadError", "TIMED_OUT", "Rewarded_Android", "AdFailedToLoad Rewarded_Android TIMED_OUT"},
        {"ads.fill", "true", "Empty_Shelf", "AdLoaded Empty_Shelf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A null setting means the row adds no override.
        if (c.setting) Set(c.setting, c.value);
        listener.calls.clear();
        Load(c.placement);
        EXPECT_EQ(listener.calls, Calls{c.expected});
    }
}

// The fixture gives this placement a list of outcomes, and each load takes the next one. Loads one
// and two fail, the third fills, and the fourth fills again because the last outcome repeats once
// the list is used up.
TEST_F(Services, FillListsFailThenFillForGood) {
    Initialize();
    for (int i = 0; i < 4; ++i) Load("Retry_Me");
    EXPECT_EQ(listener.calls, (Calls{"AdFailedToLoad Retry_Me NO_FILL", "AdFailedToLoad Retry_Me NO_FILL",
                                     "AdLoaded Retry_Me", "AdLoaded Retry_Me"}));
}

TEST_F(Services, ShowsCoverTheGameAndEndInTheirState) {
    Initialize();
    struct Case {
        std::string placement;
        std::string state;
    };
    // The rows differ only in the end state configured for the placement. Each pass runs its ad to
    // the end, because a second show would be refused while one is up.
    for (const Case& c : std::vector<Case>{{"Rewarded_Android", "COMPLETED"}, {"Skipper", "SKIPPED"}, {"Odd", "UNKNOWN"}}) {
        SCOPED_TRACE(c.placement);
        Load(c.placement);
        // Cleared after the load, so AdLoaded does not appear in the comparisons below.
        listener.calls.clear();
        AdNetworkService().AdsShow(c.placement, &listener);
        // Checked before any frame has passed: the placement is spent by the call itself, not when
        // the ad appears three frames later.
        EXPECT_FALSE(AdNetworkService().AdsIsLoaded(c.placement)) << "a show uses the placement up";
        Frames(3);
        EXPECT_EQ(listener.calls, Calls{"ShowStarted " + c.placement});
        EXPECT_TRUE(ShownTestAd().up);
        EXPECT_TRUE(engine->Covered());
        EXPECT_FALSE(CloseTestAd()) << "no close button during the countdown";
        // At 59 frames the ad has run for about 0.98 of its one second and must still be up; the
        // next frame completes the countdown. Splitting the wait as 59 and 1 pins the exact frame.
        Frames(59);  // one second of countdown in the fixture, at 60 frames a second
        EXPECT_TRUE(ShownTestAd().up);
        Frames(1);
        EXPECT_FALSE(ShownTestAd().up) << "headless runs close the ad at the close button";
        EXPECT_FALSE(engine->Covered());
        EXPECT_EQ(listener.calls, (Calls{"ShowStarted " + c.placement, "ShowCompleted " + c.placement + " " + c.state}));
    }
}

// Four shows are requested in one frame and answered in call order. The failed Breaker does not
// hold the screen, so Rewarded_Android may start, while Interstitial_Android is refused because of
// that accepted show.
TEST_F(Services, ShowFailures) {
    Initialize();
    Load("Breaker");
    Load("Rewarded_Android");
    Load("Interstitial_Android");
    listener.calls.clear();
    AdNetworkService().AdsShow("Breaker", &listener);           // configured to fail
    AdNetworkService().AdsShow("Never_Loaded", &listener);      // not loaded
    AdNetworkService().AdsShow("Rewarded_Android", &listener);  // shows
    AdNetworkService().AdsShow("Interstitial_Android", &listener);  // one ad at a time
    Frames(3);
    EXPECT_EQ(listener.calls, (Calls{"ShowFailed Breaker PLAYBACK_FAILED", "ShowFailed Never_Loaded NOT_LOADED",
                                     "ShowStarted Rewarded_Android", "ShowFailed Interstitial_Android ALREADY_SHOWING"}));
    // Runs the rewarded ad through its countdown, so the next two answers cannot be
    // ALREADY_SHOWING.
    Frames(60);
    listener.calls.clear();
    AdNetworkService().AdsShow("Rewarded_Android", &listener);  // used up by the last show
    Set("ads.show", "failed");
    Set("ads.showError", "NO_NETWORK");
    // Loaded at the top and refused without being shown, so it reports the configured NO_NETWORK
    // and not NOT_LOADED, unlike the spent placement before it.
    AdNetworkService().AdsShow("Interstitial_Android", &listener);
    Frames(3);
    EXPECT_EQ(listener.calls, (Calls{"ShowFailed Rewarded_Android NOT_LOADED", "ShowFailed Interstitial_Android NO_NETWORK"}));
    EXPECT_FALSE(engine->Covered());
}

TEST_F(Services, ClicksReachTheListenerWhileTheAdIsUp) {
    Initialize();
    Load("Rewarded_Android");
    AdNetworkService().AdsShow("Rewarded_Android", &listener);
    // The show is requested but still waits for its delay, so there is no ad to click yet.
    EXPECT_FALSE(ClickTestAd());
    Frames(3);
    EXPECT_TRUE(ClickTestAd());
    // Read without another frame: a click is passed on inside ClickTestAd and does not wait for
    // the answer delay.
    EXPECT_EQ(listener.calls.back(), "ShowClicked Rewarded_Android");
}

TEST_F(Services, ListenersThatDiedHearNothing) {
    Initialize();
    MortalListener mortal;
    AdNetworkService().AdsLoad("Rewarded_Android", &mortal);
    // Dies between the request and its answer, the moment when the service still holds a pointer
    // to the listener. The load itself must go on; only the callback is dropped.
    mortal.Die();
    Frames(3);
    EXPECT_TRUE(mortal.calls.empty());
    EXPECT_TRUE(AdNetworkService().AdsIsLoaded("Rewarded_Android")) << "the service still loaded it";
}

TEST_F(Services, BannerLoadsShowsAndHidesKeepingItLoaded) {
    Initialize();
    // The callbacks capture this local by reference, so every answer has to be delivered by Frames
    // before the test returns.
    std::vector<std::string> calls;
    AdNetworkService().BannerSetPosition(BannerPosition::TOP_CENTER);
    AdNetworkService().BannerShow("Banner_Android", {});  // not loaded yet: nothing
    EXPECT_FALSE(AdNetworkService().BannerIsVisible());
    AdNetworkService().BannerLoad("Banner_Android", {[&] { calls.push_back("loaded"); },
                                                     [&](const std::string& m) { calls.push_back("error " + m); }});
    Frames(3);
    ASSERT_TRUE(AdNetworkService().BannerIsLoaded());
    // The callbacks are given in the order shown, hidden and a third one left empty. Visibility
    // changes at once, without a frame in between.
    AdNetworkService().BannerShow("Banner_Android", {[&] { calls.push_back("shown"); },
                                                     [&] { calls.push_back("hidden"); }, {}});
    EXPECT_TRUE(AdNetworkService().BannerIsVisible());
    Frames(1);
    AdNetworkService().BannerHide(false);
    Frames(1);
    EXPECT_FALSE(AdNetworkService().BannerIsVisible());
    // Hiding with false leaves the banner loaded, so it could be shown again without another load.
    EXPECT_TRUE(AdNetworkService().BannerIsLoaded());
    EXPECT_EQ(calls, (Calls{"loaded", "shown", "hidden"}));
    EXPECT_EQ(AdNetworkService().BannerGetPosition(), BannerPosition::TOP_CENTER);

    calls.clear();
    // Starts the second half from fresh services, which is why Initialize runs again; otherwise
    // the banner loaded above would spoil the last check.
    ResetAdServices();
    Initialize();
    // Overrides the fill for banners, so the placement that loaded above now takes the error
    // callback.
    Set("ads.bannerFill", "false");
    AdNetworkService().BannerLoad("Banner_Android", {[&] { calls.push_back("loaded"); },
                                                     [&](const std::string& m) { calls.push_back("error " + m); }});
    Frames(3);
    EXPECT_EQ(calls, Calls{"error no test banner for this placement"});
    EXPECT_FALSE(AdNetworkService().BannerIsLoaded());
}

// ---------------------------------------------------------------------------------------------
// Mediation

class Mediation : public Services {
protected:
    // The base set-up runs first because it resets the services; handlers are then added to the
    // service the test will use. They must be in place before MediationInitialize and the frames
    // that follow.
    void SetUp() override {
        Services::SetUp();
        AdMediation& m = AdMediationService();
        m.InterstitialLoaded.Add([this](const std::string& u) { events.push_back("InterstitialLoaded " + u); });
        m.InterstitialLoadFailed.Add(
            [this](const std::string& u, const int& c) { events.push_back("InterstitialLoadFailed " + u + " " + std::to_string(c)); });
        m.InterstitialDisplayFailed.Add([this](const std::string& u, const int& c) {
            events.push_back("InterstitialDisplayFailed " + u + " " + std::to_string(c));
        });
        m.InterstitialHidden.Add([this](const std::string& u) { events.push_back("InterstitialHidden " + u); });
        // Builds handlers for the events that share this signature. The returned lambda keeps the
        // name as a bare pointer, which is fine for string literals because they live as long as
        // the program; do not pass it the text of a temporary string.
        auto info = [this](const char* name) {
            return [this, name](const std::string& u, const MediationAdInfo&) { events.push_back(std::string(name) + " " + u); };
        };
        m.RewardedLoaded.Add(info("RewardedLoaded"));
        m.RewardedDisplayed.Add(info("RewardedDisplayed"));
        m.RewardedRevenuePaid.Add(info("RewardedRevenuePaid"));
        m.RewardedHidden.Add(info("RewardedHidden"));
        // Only the code is recorded from the error, as in the display failure below.
        m.RewardedLoadFailed.Add([this](const std::string& u, const MediationErrorInfo& e) {
            events.push_back("RewardedLoadFailed " + u + " " + std::to_string(e.code));
        });
        m.RewardedDisplayFailed.Add([this](const std::string& u, const MediationErrorInfo& e, const MediationAdInfo&) {
            events.push_back("RewardedDisplayFailed " + u + " " + std::to_string(e.code));
        });
        m.RewardedReceivedReward.Add([this](const std::string& u, const MediationReward&, const MediationAdInfo&) {
            events.push_back("RewardedReceivedReward " + u);
        });
        m.MediationSetSdkKey(std::string(86, 'k'));
        // The key is set before this call, and the three frames after it let the answer arrive, so
        // each test starts initialised.
        m.MediationInitialize();
        Frames(3);
    }
    // Mediation reports through these handlers and not through listener, so its tests compare this
    // list. An event without a handler above leaves no trace here.
    std::vector<std::string> events;
};

// Being loaded and being ready are separate: unit bb reports InterstitialLoaded but is configured
// as not ready, while cc fails with code 204. Before the frames pass even aa is not ready.
TEST_F(Mediation, LoadsReportReadinessPerUnit) {
    AdMediation& m = AdMediationService();
    EXPECT_TRUE(m.MediationIsInitialized());
    m.MediationLoadInterstitial("00000000000000aa");
    m.MediationLoadInterstitial("00000000000000bb");
    m.MediationLoadRewarded("00000000000000cc");
    EXPECT_FALSE(m.MediationIsInterstitialReady("00000000000000aa"));
    Frames(3);
    EXPECT_EQ(events, (Calls{"InterstitialLoaded 00000000000000aa", "InterstitialLoaded 00000000000000bb",
                             "RewardedLoadFailed 00000000000000cc 204"}));
    EXPECT_TRUE(m.MediationIsInterstitialReady("00000000000000aa"));
    EXPECT_FALSE(m.MediationIsInterstitialReady("00000000000000bb")) << "loaded but configured not ready";
    EXPECT_FALSE(m.MediationIsRewardedReady("00000000000000aa")) << "readiness is per kind of unit";
    EXPECT_FALSE(m.MediationIsRewardedReady("00000000000000cc"));

    events.clear();
    m.MediationShowInterstitial("00000000000000bb");  // not ready: nothing at all
    // A show that was accepted would need 3 frames to start and 60 to finish, 63 in all, so 100
    // silent frames prove that nothing was queued.
    Frames(100);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(engine->Covered());
}

TEST_F(Mediation, RewardedOutcomes) {
    AdMediation& m = AdMediationService();
    struct Case {
        std::string unit;
        Calls expected;
    };
    // Three endings: aa is watched through and pays the reward, dd is displayed and hidden without
    // one though revenue is still reported, and ee never appears, so it gives its failure code and
    // neither Displayed nor Hidden.
    const std::vector<Case> cases = {
        {"00000000000000aa",
         {"RewardedDisplayed 00000000000000aa", "RewardedRevenuePaid 00000000000000aa",
          "RewardedReceivedReward 00000000000000aa", "RewardedHidden 00000000000000aa"}},
        {"00000000000000dd",
         {"RewardedDisplayed 00000000000000dd", "RewardedRevenuePaid 00000000000000dd", "RewardedHidden 00000000000000dd"}},
        {"00000000000000ee", {"RewardedDisplayFailed 00000000000000ee 77"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        m.MediationLoadRewarded(c.unit);
        Frames(3);
        ASSERT_TRUE(m.MediationIsRewardedReady(c.unit));
        // Removes the RewardedLoaded entry, leaving only what the show causes.
        events.clear();
        m.MediationShowRewarded(c.unit);
        EXPECT_FALSE(m.MediationIsRewardedReady(c.unit)) << "a shown unit must be loaded again";
        // Three frames for the answer and sixty for the countdown, after which the headless ad
        // closes itself.
        Frames(3 + 60);
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(engine->Covered());
    }
}

TEST_F(Mediation, InterstitialIsHiddenAfterItsAd) {
    AdMediation& m = AdMediationService();
    m.MediationLoadInterstitial("00000000000000aa");
    Frames(3);
    events.clear();
    m.MediationShowInterstitial("00000000000000aa");
    Frames(3);
    EXPECT_TRUE(engine->Covered());
    EXPECT_EQ(ShownTestAd().service, "mediation");
    Frames(60);
    // The set-up has no handler for an interstitial being displayed, so hiding is the only event
    // recorded for a successful show.
    EXPECT_EQ(events, Calls{"InterstitialHidden 00000000000000aa"});
    // The unit filled a moment ago; the override alone turns the next load into a failure, with
    // the same code 204 as a unit without fill.
    Set("ads.mediationFill", "false");
    m.MediationLoadInterstitial("00000000000000aa");
    Frames(3);
    EXPECT_EQ(events.back(), "InterstitialLoadFailed 00000000000000aa 204");
}

TEST_F(Mediation, AHandlerCanRemoveItselfByOwnerAndName) {
    AdMediation& m = AdMediationService();
    int rewards = 0;
    // Only its address is used, as the identity that Remove looks for together with the name.
    int owner = 0;
    m.RewardedReceivedReward.Add(&owner, "OnMediationReward",
                                 [&](const std::string&, const MediationReward&, const MediationAdInfo&) {
                                     ++rewards;
                                     // Removes the handler while its own event is being raised, so
                                     // the event must cope with its list changing during the
                                     // calls.
                                     EXPECT_TRUE(m.RewardedReceivedReward.Remove(&owner, "OnMediationReward"));
                                 });
    // The first round brings rewards to 1 and removes the handler; the second still raises the
    // event but leaves rewards at 1, while the set-up's handler counts both. Each round loads
    // again because a show spends the unit.
    for (int i = 0; i < 2; ++i) {
        m.MediationLoadRewarded("00000000000000aa");
        Frames(3);
        m.MediationShowRewarded("00000000000000aa");
        Frames(63);
    }
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "RewardedReceivedReward 00000000000000aa"), 2)
        << "the other handler keeps hearing";
    // Already removed, so there is nothing left to match and the answer is false.
    EXPECT_FALSE(m.RewardedReceivedReward.Remove(&owner, "OnMediationReward"));
}

TEST_F(Mediation, HandlersOfADeadOwnerAreDropped) {
    AdMediation& m = AdMediationService();
    MortalListener owner;
    int calls = 0;
    m.RewardedLoaded.Add(&owner, "OnLoaded", [&](const std::string&, const MediationAdInfo&) { ++calls; });
    // One handler from the set-up and the one added here.
    EXPECT_EQ(m.RewardedLoaded.Count(), 2);
    owner.Die();
    // The count falls as soon as the owner's life ends, before the event is raised again. This
    // owner is Lived, so its end can be noticed, unlike the plain int in the test before.
    EXPECT_EQ(m.RewardedLoaded.Count(), 1);
    m.MediationLoadRewarded("00000000000000aa");
    Frames(3);
    EXPECT_EQ(calls, 0);
}

TEST_F(Mediation, BannersAreHiddenUntilShown) {
    AdMediation& m = AdMediationService();
    const std::string unit = "00000000000000ff";
    m.MediationCreateBanner(unit, BannerPosition::BOTTOM_LEFT);
    m.MediationSetBannerColor(unit, Color{1, 1, 1, 0});
    // Waits out the answer delay first, so the banner is not merely hidden because it is still
    // loading.
    Frames(3);
    EXPECT_FALSE(m.MediationIsBannerVisible(unit));
    m.MediationShowBanner(unit);
    // Showing and hiding take effect inside the call; no frame is needed.
    EXPECT_TRUE(m.MediationIsBannerVisible(unit));
    m.MediationHideBanner(unit);
    EXPECT_FALSE(m.MediationIsBannerVisible(unit));
}

// ---------------------------------------------------------------------------------------------

TEST_F(Services, EveryCallAndCallbackGoesToTheEventStream) {
    std::string path = ::testing::TempDir() + "ads_events.jsonl";
    // Opened before the first request, so that the calls are in the stream as well as their
    // answers.
    ASSERT_TRUE(Events().Open(path));
    AdNetworkService().AdsInitialize("1234567", false, &listener);
    AdNetworkService().AdsLoad("Empty_Shelf", &listener);
    AdMediationService().MediationLoadRewarded("00000000000000aa");
    Frames(3);
    // Closed before reading, so the file is complete when the lines are parsed.
    Events().Close();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j.value("kind", "") != "ads") continue;
        // A call into a service is written with "op", a callback out of it with "event"; the
        // prefix keeps the two apart in the expected list.
        std::string what = j.contains("op") ? "op " + j["op"].get<std::string>() : "event " + j["event"].get<std::string>();
        lines.push_back(j["service"].get<std::string>() + " " + what);
        if (j.value("event", "") == "AdFailedToLoad") {
            EXPECT_EQ(j["placementId"], "Empty_Shelf");
            EXPECT_EQ(j["error"], "NO_FILL");
            EXPECT_EQ(j["message"], "shelf is empty");
        }
    }
    // All three calls come first because their answers wait three frames; the answers then follow
    // in the same order. The unit used here does fill in the mediation tests, so its failure comes
    // from the missing initialisation.
    EXPECT_EQ(lines, (Calls{"network op AdsInitialize", "network op AdsLoad", "mediation op MediationLoadRewarded",
                            "network event InitializationComplete", "network event AdFailedToLoad",
                            "mediation event RewardedLoadFailed"}))
        << "a load before MediationInitialize fails";
}

TEST_F(Services, DefaultSimulationFileReadsCleanly) {
    Set("ads.simulationFile", "");
    // Matches the three-frame waits in Initialize and Load, which are written for the fixture
    // file.
    Set("ads.answerDelayFrames", "3");
    ResetAdServices();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    Initialize();
    Load("Interstitial_Android");
    EXPECT_EQ(listener.calls, Calls{"AdLoaded Interstitial_Android"});
}

TEST(AdsConfig, ProblemsNameTheFileAndTheKey) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // Each text holds exactly one mistake, because the loop demands exactly one problem. The
    // expected text gives the file, then the path of keys down to the bad value, such as
    // network.placements.A.loadError.
    const std::vector<Case> cases = {
        {"{ \"adSeconds\": 5,, }", "sim.json: [json.exception.parse_error.101] parse error at line 1"},
        {"[1, 2]", "sim.json: expected a JSON object at the top"},
        {"{\"adSecond\": 5}", "sim.json: adSecond: unknown key"},
        {"{\"answerDelayFrames\": 0}", "sim.json: answerDelayFrames: expected a number from 1 to"},
        {"{\"network\": {\"placements\": {\"*\": {\"fill\": \"yes\"}}}}", "sim.json: network.placements.*.fill: expected true"},
        {"{\"network\": {\"placements\": {\"A\": {\"loadError\": \"NOPE\"}}}}",
         "sim.json: network.placements.A.loadError: unknown error name \"NOPE\""},
        {"{\"mediation\": {\"units\": {\"u\": {\"show\": [\"completed\", \"later\"]}}}}",
         "sim.json: mediation.units.u.show: expected \"completed\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        ads::SimConfig config = ads::ParseSimConfig(c.text, "sim.json", problems);
        // Stops the test on a wrong count, which also guards the access to problems[0] below.
        ASSERT_EQ(problems.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the message may vary.
        EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
        EXPECT_EQ(config.answerDelayFrames, 6) << "broken values keep their defaults";
    }
}

TEST(AdsConfig, NamedEntriesStartFromTheDefault) {
    std::vector<std::string> problems;
    ads::SimConfig c = ads::ParseSimConfig(
        R"({"network": {"placements": {"*": {"show": "skipped"}, "A": {"fill": false}}}})", "sim.json", problems);
    EXPECT_TRUE(problems.empty());
    // A takes its show from the "*" entry and replaces only fill. B is not named, so it gets "*"
    // as it stands, with fill left at its built-in true. A single value in the file becomes a list
    // of one.
    EXPECT_EQ(c.Placement("A").show, std::vector<ads::ShowOutcome>{ads::ShowOutcome::Skipped});
    EXPECT_EQ(c.Placement("A").fill, std::vector<bool>{false});
    EXPECT_EQ(c.Placement("B").fill, std::vector<bool>{true});
}

}  // namespace
}  // namespace gh
