// ads_services.cpp - the simulated advertising services: a queue of answers due at a frame (or
// an unscaled time), the loads and shows each service keeps, and the full-screen test ad.
#include "engine/services/ads_services.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/services/ads_config.h"
#include "engine/services/ads_internal.h"

namespace gh {

// ---------------------------------------------------------------------------------------------
// Names

const char* NameOf(AdCompletionState v) {
    switch (v) {
        case AdCompletionState::SKIPPED: return "SKIPPED";
        case AdCompletionState::COMPLETED: return "COMPLETED";
        case AdCompletionState::UNKNOWN: return "UNKNOWN";
    }
    // Reached only by a value that has no case above, such as one cast from an integer. The result
    // is a string literal in each branch, so callers may keep the pointer.
    return "?";
}
const char* NameOf(AdInitError v) {
    switch (v) {
        case AdInitError::INVALID_GAME_ID: return "INVALID_GAME_ID";
        case AdInitError::NO_NETWORK: return "NO_NETWORK";
        case AdInitError::INTERNAL: return "INTERNAL";
    }
    return "?";
}
const char* NameOf(AdLoadError v) {
    switch (v) {
        case AdLoadError::NO_FILL: return "NO_FILL";
        case AdLoadError::NOT_INITIALIZED: return "NOT_INITIALIZED";
        case AdLoadError::UNKNOWN_PLACEMENT: return "UNKNOWN_PLACEMENT";
        case AdLoadError::NO_NETWORK: return "NO_NETWORK";
        case AdLoadError::TIMED_OUT: return "TIMED_OUT";
        case AdLoadError::INTERNAL: return "INTERNAL";
    }
    return "?";
}
const char* NameOf(AdShowError v) {
    switch (v) {
        case AdShowError::NOT_LOADED: return "NOT_LOADED";
        case AdShowError::NOT_INITIALIZED: return "NOT_INITIALIZED";
        case AdShowError::ALREADY_SHOWING: return "ALREADY_SHOWING";
        case AdShowError::PLAYBACK_FAILED: return "PLAYBACK_FAILED";
        case AdShowError::NO_NETWORK: return "NO_NETWORK";
        case AdShowError::INTERNAL: return "INTERNAL";
    }
    return "?";
}
const char* NameOf(BannerPosition v) {
    // Indexed by the numeric value of the enum, so the order here must follow the declaration of
    // BannerPosition. A new position needs its name in the same place and a higher bound in the
    // range check below, which turns anything outside 0 to 6 into "?".
    static const char* names[] = {"TOP_LEFT",     "TOP_CENTER",    "TOP_RIGHT", "BOTTOM_LEFT",
                                  "BOTTOM_CENTER", "BOTTOM_RIGHT", "CENTER"};
    int i = int(v);
    return i >= 0 && i < 7 ? names[i] : "?";
}

namespace {
// Looks a name up backwards by asking NameOf for each value from 0 to count - 1, so the spelling
// lives in one place. The match is exact, including case, and out keeps its old value when nothing
// matches. It relies on the enumerators being numbered from 0 without gaps.
template <class E>
bool ParseEnumName(std::string_view name, E& out, int count) {
    for (int i = 0; i < count; ++i)
        if (name == NameOf(E(i))) {
            out = E(i);
            return true;
        }
    return false;
}
}  // namespace

// The counts 6, 6 and 3 are the numbers of cases in the matching NameOf functions. An error added
// to an enum needs its count raised here, or its name in a setting would be reported as unknown.
bool ParseName(std::string_view name, AdLoadError& out) { return ParseEnumName(name, out, 6); }
bool ParseName(std::string_view name, AdShowError& out) { return ParseEnumName(name, out, 6); }
bool ParseName(std::string_view name, AdInitError& out) { return ParseEnumName(name, out, 3); }

// ---------------------------------------------------------------------------------------------
namespace ads {
namespace {

using Json = nlohmann::json;
using ads::ShowOutcome;

// LoadUnit sends this code and also compares against it to choose the message text.
constexpr int kNotInitializedCode = -1;
// ShowUnit sends this code when the screen is taken, and picks the message text by comparing with
// it.
constexpr int kAlreadyShowingCode = 409;

// One postponed callback. Later() fills in both due marks; a deterministic run looks at the frame
// only, a live one needs the frame and the time to have come. seq grows with each call to Later()
// and settles ties, so answers due together run in the order they were asked for.
struct Answer {
    int64_t dueFrame = 0;
    double dueSeconds = 0;
    uint64_t seq = 0;
    std::function<void()> run;
};

// A unit can be loaded and still not ready, because the two come from separate settings; showing
// asks for ready only. A show clears both flags, while loads and shows keep counting, since they
// pick the entry of the configured lists for the next attempt.
struct MediationUnit {
    bool loaded = false;
    bool ready = false;
    int loads = 0;
    int shows = 0;
};

// visible is what the game asked for and filled is what the simulated service answered. The two
// may be set in either order, and the banner is drawn only while both are true.
struct MediationBanner {
    BannerPosition position = BannerPosition::BOTTOM_LEFT;
    Color color{0, 0, 0, 1};
    bool filled = false;
    bool visible = false;
};

// What to call for the ad that is on screen. The outcome is settled when the show is accepted, not
// by how the player closes the ad, and is handed to closed at the end. clicked stays empty for
// mediation interstitials, so callers test it first.
struct FullScreenAd {
    std::function<void()> clicked;
    std::function<void(ShowOutcome)> closed;
    ShowOutcome outcome = ShowOutcome::Completed;
};

// The whole state of both services apart from the mediation event handlers, which live in the
// AdMediation object. There is one instance, reached through S(), and ResetAdServices replaces it
// in one assignment, so a field added here is reset without further work.
struct Sim {
    ServicesOptions options;
    SimConfig config;
    bool configLoaded = false;

    // The services' own clock: BeginFrame alone advances frame and seconds, and skips that while
    // the engine is not focused. Due marks and the ad's age are measured against it.
    int64_t frame = 0;
    double seconds = 0;
    uint64_t seq = 0;
    std::vector<Answer> queue;
    std::vector<Answer> due;  // reused each frame

    // advertising service
    enum class Init { None, Pending, Done, Failed } init = Init::None;
    // How many loads and shows each placement has used, counted from 0. The number before the
    // increment is the index passed to Nth.
    std::map<std::string, int, std::less<>> loadCount, showCount;
    std::set<std::string, std::less<>> loaded;
    BannerPosition bannerPosition = BannerPosition::BOTTOM_LEFT;
    bool bannerLoaded = false;
    bool bannerVisible = false;
    std::string bannerPlacement;
    BannerShowCallbacks bannerCallbacks;

    // mediation service
    std::string sdkKey;
    bool mediationInitCalled = false;
    bool mediationInitDone = false;
    std::map<std::string, MediationUnit, std::less<>> interstitials, rewardeds;
    std::map<std::string, MediationBanner, std::less<>> mediationBanners;

    // the full-screen ad
    bool showPending = false;
    // view.up holds from OpenAd to CloseAd. showPending covers the frames before that, between an
    // accepted show and its answer; FullScreenBusy needs both to see the screen as taken.
    TestAdView view;
    FullScreenAd ad;
    int64_t adOpenedFrame = 0;
    double adOpenedSeconds = 0;

};

// Built on first use, so the services can be called before a ServicesSubsystem exists. Their
// answers then wait in the queue until BeginFrame runs.
Sim& S() {
    static Sim sim;
    return sim;
}

// Reads the configuration once. ResetAdServices clears the flag along with the rest of Sim, so a
// reset reads it again.
void EnsureConfig() {
    Sim& s = S();
    if (!s.configLoaded) {
        s.config = LoadSimConfig();
        s.configLoaded = true;
    }
}

const SimConfig& Config() {
    EnsureConfig();
    return S().config;
}

// --- event stream -------------------------------------------------------------------------------

void Emit(const char* service, const char* key, const char* name, Json fields = Json::object()) {
    // Tested before the line is put together, so a disabled stream costs no merging here.
    if (!Events().Enabled()) return;
    Json line = {{"service", service}, {key, name}};
    // Merged last, so a field named "service", "op" or "event" would replace the entry of that
    // name set above.
    line.update(fields);
    Events().Emit("ads", std::move(line));
}
// An op records what the game called, an event what the service answered or did. Both go out
// through Emit on the "ads" stream.
void Op(const char* service, const char* op, Json fields = Json::object()) { Emit(service, "op", op, std::move(fields)); }
void Event(const char* service, const char* event, Json fields = Json::object()) {
    Emit(service, "event", event, std::move(fields));
}

// --- answers --------------------------------------------------------------------------------------

int DelayFrames() {
    // The override wins over the configuration. The fraction is cut off and the result is at least
    // 1, so 2.7 gives 2 and 0 gives 1; the minimum keeps a delayed answer out of the frame that
    // asked for it.
    double frames = OverrideNumber("ads.answerDelayFrames").value_or(Config().answerDelayFrames);
    return std::max(1, int(frames));
}
double DelaySeconds() { return std::max(0.0, OverrideNumber("ads.answerDelaySeconds").value_or(Config().answerDelaySeconds)); }

// Answers come at a later poll, never inside the call: after the configured delay, or at the
// next frame for the immediate ones (banner shown/hidden).
void Later(bool delayed, std::function<void()> run) {
    Sim& s = S();
    Answer a;
    // With the clock at frame 100 and a delay of 3, a delayed answer is due at frame 103 and an
    // immediate one at 101. An immediate answer's time is already reached, so only the frame holds
    // it back.
    a.dueFrame = s.frame + (delayed ? DelayFrames() : 1);
    a.dueSeconds = s.seconds + (delayed ? DelaySeconds() : 0.0);
    a.seq = ++s.seq;
    a.run = std::move(run);
    s.queue.push_back(std::move(a));
}

void RunDueAnswers() {
    Sim& s = S();
    s.due.clear();
    const bool byFrame = s.options.deterministic;
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        // The frame test applies in both modes. A live run must also reach the due time: with
        // delays of 1 frame and 0.5 s at 60 frames a second, the answer waits about 30 frames.
        bool isDue = s.frame >= it->dueFrame && (byFrame || s.seconds >= it->dueSeconds);
        if (isDue) {
            s.due.push_back(std::move(*it));
            it = s.queue.erase(it);
        } else {
            ++it;
        }
    }
    // Orders the batch by its due mark, then by seq. A request made later with a shorter delay can
    // therefore be answered first, while two due at the same frame in a deterministic run keep
    // their call order.
    std::sort(s.due.begin(), s.due.end(), [byFrame](const Answer& a, const Answer& b) {
        if (byFrame ? a.dueFrame != b.dueFrame : a.dueSeconds != b.dueSeconds)
            return byFrame ? a.dueFrame < b.dueFrame : a.dueSeconds < b.dueSeconds;
        return a.seq < b.seq;
    });
    // Moved out first: an answer may schedule more, and those wait for a later frame.
    std::vector<Answer> run;
    // The batch is a local, so it also survives a callback that calls ResetAdServices and replaces
    // the Sim. Callbacks may call Later() freely, as the queue is no longer being walked.
    run.swap(s.due);
    for (Answer& a : run) a.run();
    run.clear();
    if (s.due.empty()) s.due.swap(run);  // keep the capacity
}

// --- what the configuration says, overrides first ------------------------------------------------

template <class T>
T Nth(const std::vector<T>& list, int n) {
    // The last entry repeats for all later attempts: with {false, true}, attempt 0 gives false and
    // attempts 1, 2 and 9 give true. An empty list gives the type's zero value, which for a fill
    // list means no fill.
    return list.empty() ? T{} : list[size_t(std::min<int>(n, int(list.size()) - 1))];
}

// Takes the outcome from the setting if it parses, otherwise the fallback. The setting is read at
// each show, so the warned set limits the log to one warning for each distinct bad text.
ShowOutcome OutcomeOverride(const char* key, ShowOutcome fallback) {
    if (auto text = OverrideString(key)) {
        ShowOutcome o{};
        if (ParseOutcome(*text, o)) return o;
        static std::set<std::string> warned;
        if (warned.insert(*text).second)
            LogWarning(std::string("ads: setting ") + key + ": expected completed, skipped, unknown or failed, got \"" +
                       *text + "\"");
    }
    return fallback;
}

// --- the full-screen ad ------------------------------------------------------------------------------

void SetCovered(bool covered) {
    // Without a current engine this does nothing, so the services also work on their own.
    if (Engine* e = Engine::Current()) e->SetCovered(covered);
}

// Negative settings count as 0. A countdown of 0 makes the ad closable the first time AdvanceAd
// sees it.
float AdSeconds() { return float(std::max(0.0, OverrideNumber("ads.adSeconds").value_or(Config().adSeconds))); }
float AutoCloseSeconds() {
    return float(std::max(0.0, OverrideNumber("ads.autoCloseSeconds").value_or(Config().autoCloseSeconds)));
}

void OpenAd(const char* service, const std::string& id, ShowOutcome outcome, FullScreenAd ad) {
    Sim& s = S();
    // From here view.up marks the screen as taken instead of showPending. Leaving the flag set
    // would make FullScreenBusy refuse later shows after this ad has closed.
    s.showPending = false;
    s.view = TestAdView{};
    s.view.up = true;
    s.view.service = service;
    s.view.id = id;
    s.view.countdown = AdSeconds();
    // Both marks are stored because AdvanceAd measures by frame or by seconds depending on the
    // mode. BeginFrame runs AdvanceAd before the answers that open ads, so the ad's age is first
    // updated on the following frame.
    s.adOpenedFrame = s.frame;
    s.adOpenedSeconds = s.seconds;
    s.ad = std::move(ad);
    s.ad.outcome = outcome;
    SetCovered(true);
    Event(service, "TestAdOpened", {{"id", id}, {"outcome", NameOf(outcome)}});
}

// Takes the ad down completely before it tells the owner. When closed runs, FullScreenBusy is
// already false, so a listener can ask for the next ad from inside its callback.
void CloseAd() {
    Sim& s = S();
    if (!s.view.up) return;
    // Moved to a local because the callback may start another show, and the stored ad must be
    // empty by then. The service and id are copied for the same reason: the view holding them is
    // cleared before the event is written.
    FullScreenAd ad = std::move(s.ad);
    s.ad = FullScreenAd{};
    std::string service = s.view.service;
    std::string id = s.view.id;
    s.view = TestAdView{};
    SetCovered(false);
    Event(service.c_str(), "TestAdClosed", {{"id", id}});
    if (ad.closed) ad.closed(ad.outcome);
}

void AdvanceAd() {
    Sim& s = S();
    if (!s.view.up) return;
    // Counted from the frame it opened, so headless runs do not drift with float sums.
    double elapsed = s.options.deterministic ? double(s.frame - s.adOpenedFrame) * s.options.frameSeconds
                                             : s.seconds - s.adOpenedSeconds;
    // The float copy is for the painter; the comparisons below use the double.
    s.view.elapsed = float(elapsed);
    // The small margin absorbs rounding in the step. A float step of 0.02 over 250 frames makes
    // about 4.9999999, which must count as 5. With a countdown of 5 and an auto-close of 30, a
    // live ad can be closed from 5 s and closes itself at 35 s.
    s.view.closable = elapsed + 1e-6 >= s.view.countdown;
    // Headless runs close at the close button; live ones wait for the player, but not for ever.
    if (s.view.closable && (s.options.deterministic || elapsed >= s.view.countdown + AutoCloseSeconds()))
        CloseAd();
}

// Both services ask this before a show, so they share one screen: a mediation ad blocks a network
// one and the reverse.
bool FullScreenBusy() { return S().showPending || S().view.up; }

MediationAdInfo InfoFor(const std::string& unit) {
    MediationAdInfo info;
    info.adUnitId = unit;
    info.revenue = 0.01;
    return info;
}

}  // namespace

// Visits the network banner first and then the mediation ones sorted by unit name, as the map
// keeps them, so banners at the same position are handled in a stable order. visit is a plain
// function pointer and cannot carry captures.
void ForEachVisibleBanner(void (*visit)(const BannerView& banner, bool network)) {
    Sim& s = S();
    if (s.bannerVisible && s.bannerLoaded) visit(BannerView{true, s.bannerPosition, {0.15f, 0.15f, 0.2f, 1.0f}}, true);
    for (auto& [unit, b] : s.mediationBanners)
        if (b.visible && b.filled) visit(BannerView{true, b.position, b.color}, false);
}

Vec4 BannerRect(BannerPosition position, Vec2 screen) {
    // Half the screen wide, at least 320, but not wider than the screen; the height is 8% and at
    // least 50. At 1280 by 720 that is 640 by 57.6, so BOTTOM_CENTER lies at x 320, y 662.4. A
    // screen 300 wide gets a banner of 300.
    float w = std::min(screen.x, std::max(320.0f, screen.x * 0.5f));
    float h = std::max(50.0f, screen.y * 0.08f);
    float x = 0, y = 0;
    switch (position) {
        case BannerPosition::TOP_LEFT: case BannerPosition::BOTTOM_LEFT: x = 0; break;
        case BannerPosition::TOP_CENTER: case BannerPosition::BOTTOM_CENTER: case BannerPosition::CENTER:
            x = (screen.x - w) * 0.5f; break;
        case BannerPosition::TOP_RIGHT: case BannerPosition::BOTTOM_RIGHT: x = screen.x - w; break;
    }
    switch (position) {
        case BannerPosition::TOP_LEFT: case BannerPosition::TOP_CENTER: case BannerPosition::TOP_RIGHT: y = 0; break;
        case BannerPosition::CENTER: y = (screen.y - h) * 0.5f; break;
        // The three bottom positions; y grows downwards.
        default: y = screen.y - h; break;
    }
    return {x, y, w, h};
}

}  // namespace ads

using namespace ads;

// ---------------------------------------------------------------------------------------------
// AdNetwork

void AdNetwork::AdsInitialize(const std::string& gameId, bool testMode, ListenerRef<AdInitListener> listener) {
    Op("network", "AdsInitialize", {{"gameId", gameId}, {"testMode", testMode}});
    Sim& s = S();
    // A repeated call leaves Done in place, so AdsIsInitialized does not drop back to false while
    // the second answer is pending.
    if (s.init != Sim::Init::Done) s.init = Sim::Init::Pending;
    Later(true, [gameId, listener] {
        Sim& s = S();
        AdInitError error = Config().initError;
        std::string message = Config().initMessage;
        bool ok = OverrideBool("ads.initialize").value_or(Config().initialize);
        // Checked after the override, so an empty id gives INVALID_GAME_ID even when the setting
        // asks for success.
        if (gameId.empty()) {
            ok = false;
            error = AdInitError::INVALID_GAME_ID;
            message = "the game id is empty";
        }
        // Done is kept until ResetAdServices. A call after a successful one is answered with
        // InitializationComplete, whereas a Failed state can still turn into Done.
        if (s.init != Sim::Init::Done) s.init = ok ? Sim::Init::Done : Sim::Init::Failed;
        // Asked for when the answer runs, not when the request was made, and null means there is
        // nobody to tell. The event is written either way, and "delivered" records which case it
        // was. The other listener calls follow the same pattern.
        AdInitListener* l = listener.get();
        if (s.init == Sim::Init::Done) {
            Event("network", "InitializationComplete", {{"delivered", l != nullptr}});
            if (l) l->InitializationComplete();
        } else {
            Event("network", "InitializationFailed",
                  {{"error", NameOf(error)}, {"message", message}, {"delivered", l != nullptr}});
            if (l) l->InitializationFailed(error, message);
        }
    });
}

bool AdNetwork::AdsIsInitialized() const { return S().init == Sim::Init::Done; }

void AdNetwork::AdsLoad(const std::string& placementId, ListenerRef<AdLoadListener> listener) {
    Op("network", "AdsLoad", {{"placementId", placementId}});
    Later(true, [placementId, listener] {
        Sim& s = S();
        const PlacementSim& p = Config().Placement(placementId);
        bool fill = false;
        AdLoadError error = p.loadError;
        std::string message = p.loadMessage;
        // The state is tested when the answer runs. A load requested right after AdsInitialize
        // with the same delays therefore succeeds or fails on the new state, because the
        // initialisation answer has the lower seq and runs first.
        if (s.init != Sim::Init::Done) {
            error = AdLoadError::NOT_INITIALIZED;
            message = "the service is not initialised";
        } else if (placementId.empty()) {
            error = AdLoadError::UNKNOWN_PLACEMENT;
            message = "the placement id is empty";
        } else {
            // Counted only for requests that pass the checks above, so a load refused before
            // initialisation does not use up an entry of the fill list. The count also advances
            // when the override decides.
            int n = s.loadCount[placementId]++;
            fill = OverrideBool("ads.fill").value_or(Nth(p.fill, n));
            if (auto name = OverrideString("ads.loadError")) {
                AdLoadError e{};
                if (ParseName(*name, e)) error = e;
                else LogWarning("ads: setting ads.loadError: unknown error name \"" + *name + "\"");
            }
        }
        AdLoadListener* l = listener.get();
        if (fill) {
            // Recorded before the listener hears of it, so AdLoaded may call AdsShow at once and
            // find the placement loaded.
            s.loaded.insert(placementId);
            Event("network", "AdLoaded", {{"placementId", placementId}, {"delivered", l != nullptr}});
            if (l) l->AdLoaded(placementId);
        } else {
            Event("network", "AdFailedToLoad",
                  {{"placementId", placementId}, {"error", NameOf(error)}, {"message", message},
                   {"delivered", l != nullptr}});
            if (l) l->AdFailedToLoad(placementId, error, message);
        }
    });
}

bool AdNetwork::AdsIsLoaded(const std::string& placementId) const { return S().loaded.count(placementId) > 0; }

// Decides the result during the call, unlike AdsLoad, and only reports it later. Either one
// failure answer is queued, or showPending is set and an answer that opens the ad is queued.
void AdNetwork::AdsShow(const std::string& placementId, ListenerRef<AdShowListener> listener) {
    Op("network", "AdsShow", {{"placementId", placementId}});
    Sim& s = S();
    const PlacementSim& p = Config().Placement(placementId);
    std::optional<AdShowError> error;
    std::string message;
    ShowOutcome outcome = ShowOutcome::Completed;
    // The order matters: these three refusals come before the placement is erased, so a show
    // refused because another ad is up leaves it loaded for a later try.
    if (s.init != Sim::Init::Done) {
        error = AdShowError::NOT_INITIALIZED;
        message = "the service is not initialised";
    } else if (!s.loaded.count(placementId)) {
        error = AdShowError::NOT_LOADED;
        message = "placement " + placementId + " is not loaded";
    } else if (FullScreenBusy()) {
        error = AdShowError::ALREADY_SHOWING;
        message = "another advertisement is showing";
    } else {
        s.loaded.erase(placementId);  // a show uses the placement up, whatever its outcome
        // The override replaces the configured outcome, but the count moves on regardless. With a
        // list of completed, failed, the first show completes and the second and later ones fail.
        outcome = OutcomeOverride("ads.show", Nth(p.show, s.showCount[placementId]++));
        if (outcome == ShowOutcome::Failed) {
            error = p.showError;
            if (auto name = OverrideString("ads.showError")) {
                AdShowError e{};
                if (ParseName(*name, e)) error = e;
                else LogWarning("ads: setting ads.showError: unknown error name \"" + *name + "\"");
            }
            message = p.showMessage;
        }
    }
    if (error) {
        Later(true, [placementId, listener, e = *error, message] {
            AdShowListener* l = listener.get();
            Event("network", "ShowFailed",
                  {{"placementId", placementId}, {"error", NameOf(e)}, {"message", message}, {"delivered", l != nullptr}});
            if (l) l->ShowFailed(placementId, e, message);
        });
        return;
    }
    // Set during the call, not in the answer, so a second show made in the frames before the ad
    // opens is refused as ALREADY_SHOWING.
    s.showPending = true;
    Later(true, [placementId, listener, outcome] {
        FullScreenAd ad;
        // Runs once for each click, so one ad can report several. The callback captures the id and
        // listener by value because AdsShow has long returned by then.
        ad.clicked = [placementId, listener] {
            AdShowListener* l = listener.get();
            Event("network", "ShowClicked", {{"placementId", placementId}, {"delivered", l != nullptr}});
            if (l) l->ShowClicked(placementId);
        };
        ad.closed = [placementId, listener](ShowOutcome o) {
            // Anything other than Completed and Skipped is reported as UNKNOWN. Failed does not
            // arrive here, since AdsShow turns it into ShowFailed before an ad is opened.
            AdCompletionState state = o == ShowOutcome::Completed ? AdCompletionState::COMPLETED
                                      : o == ShowOutcome::Skipped ? AdCompletionState::SKIPPED
                                                                  : AdCompletionState::UNKNOWN;
            AdShowListener* l = listener.get();
            Event("network", "ShowCompleted",
                  {{"placementId", placementId}, {"state", NameOf(state)}, {"delivered", l != nullptr}});
            if (l) l->ShowCompleted(placementId, state);
        };
        // Opened before ShowStarted is sent, so the ad is already up and the engine covered when
        // the listener runs.
        OpenAd("network", placementId, outcome, std::move(ad));
        AdShowListener* l = listener.get();
        Event("network", "ShowStarted", {{"placementId", placementId}, {"delivered", l != nullptr}});
        if (l) l->ShowStarted(placementId);
    });
}

void AdNetwork::BannerSetPosition(BannerPosition position) {
    Op("network", "BannerSetPosition", {{"position", NameOf(position)}});
    // Takes effect without an answer: a banner that is showing is drawn at the new place the next
    // time it is painted.
    S().bannerPosition = position;
}

BannerPosition AdNetwork::BannerGetPosition() const { return S().bannerPosition; }

void AdNetwork::BannerLoad(const std::string& placementId, BannerLoadCallbacks callbacks) {
    Op("network", "BannerLoad", {{"placementId", placementId}});
    Later(true, [placementId, callbacks] {
        Sim& s = S();
        std::string message;
        // Assigned inside the last condition below, so it stays false when either earlier check
        // fails, and the fill setting is then not read.
        bool ok = false;
        if (s.init != Sim::Init::Done) message = "the service is not initialised";
        else if (placementId.empty()) message = "the placement id is empty";
        else if (!(ok = OverrideBool("ads.bannerFill").value_or(Config().bannerFill))) message = Config().bannerError;
        if (ok) {
            // The network service has a single banner, so a successful load replaces the placement
            // name. A failed one leaves an earlier banner loaded.
            s.bannerLoaded = true;
            s.bannerPlacement = placementId;
            Event("network", "BannerLoaded", {{"placementId", placementId}});
            if (callbacks.loaded) callbacks.loaded();
        } else {
            Event("network", "BannerError", {{"placementId", placementId}, {"message", message}});
            if (callbacks.error) callbacks.error(message);
        }
    });
}

void AdNetwork::BannerShow(const std::string& placementId, BannerShowCallbacks callbacks) {
    Sim& s = S();
    Op("network", "BannerShow", {{"placementId", placementId}, {"loaded", s.bannerLoaded}});
    if (!s.bannerLoaded) return;  // nothing to show; the caller falls back on its own
    // Replaced even if the banner is already up: shown is not sent again, but the next hide
    // reports to the newest caller. The shown answer reads the stored callbacks when it runs, so
    // it too uses the newest set.
    s.bannerCallbacks = std::move(callbacks);
    if (s.bannerVisible) return;
    s.bannerVisible = true;
    Later(false, [placementId] {
        Sim& s = S();
        Event("network", "BannerShown", {{"placementId", placementId}});
        if (s.bannerCallbacks.shown) s.bannerCallbacks.shown();
    });
}

void AdNetwork::BannerHide(bool destroy) {
    Sim& s = S();
    Op("network", "BannerHide", {{"destroy", destroy}});
    bool wasVisible = s.bannerVisible;
    s.bannerVisible = false;
    // A destroyed banner needs BannerLoad before it can be shown again; one that was only hidden
    // can be shown straight away.
    if (destroy) s.bannerLoaded = false;
    if (!wasVisible) return;
    // Copied now, so that a BannerShow made before the answer runs cannot redirect hidden to its
    // own callbacks. Hiding a banner that was not visible has already returned and sends nothing.
    BannerShowCallbacks callbacks = s.bannerCallbacks;
    Later(false, [callbacks] {
        Event("network", "BannerHidden");
        if (callbacks.hidden) callbacks.hidden();
    });
}

bool AdNetwork::BannerIsLoaded() const { return S().bannerLoaded; }
bool AdNetwork::BannerIsVisible() const { return S().bannerLoaded && S().bannerVisible; }

// ---------------------------------------------------------------------------------------------
// AdMediation

namespace {

// Loads of both unit kinds go the same way; only the events differ.
void LoadUnit(const std::string& unit, bool rewarded) {
    Later(true, [unit, rewarded] {
        Sim& s = S();
        AdMediation& m = AdMediationService();
        // Creates the unit's record on its first load. Interstitials and rewarded units have
        // separate maps, so the same unit name in both keeps separate flags and counts.
        MediationUnit& u = (rewarded ? s.rewardeds : s.interstitials)[unit];
        const UnitSim& c = Config().Unit(unit);
        int code = c.loadErrorCode;
        bool fill = false;
        // Tests that initialisation was called, not that it was answered, so a load is not refused
        // merely because SdkInitialized is still to come.
        if (!s.mediationInitCalled) {
            code = kNotInitializedCode;
        } else {
            int n = u.loads++;
            fill = OverrideBool("ads.mediationFill").value_or(Nth(c.fill, n));
            // Overwrites the earlier state: a load without fill also takes away an ad that was
            // ready. The flags are set before any event is raised, so a handler can show the unit
            // at once.
            u.loaded = fill;
            // Both lists use the same attempt number. Fill true with ready false raises the loaded
            // event, yet a show of that unit does nothing.
            u.ready = fill && OverrideBool("ads.mediationReady").value_or(Nth(c.ready, n));
        }
        const char* kind = rewarded ? "Rewarded" : "Interstitial";
        if (fill) {
            Event("mediation", rewarded ? "RewardedLoaded" : "InterstitialLoaded", {{"unit", unit}, {"ready", u.ready}});
            if (rewarded) m.RewardedLoaded.Raise(unit, InfoFor(unit));
            else m.InterstitialLoaded.Raise(unit);
        } else {
            std::string message = code == kNotInitializedCode ? "the mediation service is not initialised"
                                                              : std::string("no fill for ") + kind + " unit " + unit;
            Event("mediation", rewarded ? "RewardedLoadFailed" : "InterstitialLoadFailed",
                  {{"unit", unit}, {"code", code}, {"message", message}});
            if (rewarded) m.RewardedLoadFailed.Raise(unit, MediationErrorInfo{code, message});
            else m.InterstitialLoadFailed.Raise(unit, code);
        }
    });
}

void ShowUnit(const std::string& unit, bool rewarded) {
    Sim& s = S();
    auto& units = rewarded ? s.rewardeds : s.interstitials;
    auto it = units.find(unit);
    bool ready = it != units.end() && it->second.ready;
    Op("mediation", rewarded ? "MediationShowRewarded" : "MediationShowInterstitial", {{"unit", unit}, {"ready", ready}});
    if (!ready) return;  // the service does nothing for a unit that is not ready
    MediationUnit& u = it->second;
    // Used up before the check for a busy screen, so a show refused there still needs a new load.
    // AdsShow differs: it keeps the placement in that case.
    u.ready = false;
    u.loaded = false;
    const UnitSim& c = Config().Unit(unit);
    ShowOutcome outcome = OutcomeOverride("ads.mediationShow", Nth(c.show, u.shows++));
    int code = c.displayErrorCode;
    // A busy screen overrides the configured outcome and error code. The show has been counted by
    // then, so the next one takes the following list entry.
    if (FullScreenBusy()) {
        outcome = ShowOutcome::Failed;
        code = kAlreadyShowingCode;
    }
    if (outcome == ShowOutcome::Failed) {
        Later(true, [unit, rewarded, code] {
            AdMediation& m = AdMediationService();
            std::string message = code == kAlreadyShowingCode ? "another advertisement is showing"
                                                              : "the test advertisement could not be played";
            Event("mediation", rewarded ? "RewardedDisplayFailed" : "InterstitialDisplayFailed",
                  {{"unit", unit}, {"code", code}, {"message", message}});
            if (rewarded) m.RewardedDisplayFailed.Raise(unit, MediationErrorInfo{code, message}, InfoFor(unit));
            else m.InterstitialDisplayFailed.Raise(unit, code);
        });
        return;
    }
    // Reserves the screen until the answer below calls OpenAd, as in AdsShow.
    s.showPending = true;
    Later(true, [unit, rewarded, outcome] {
        AdMediation& m = AdMediationService();
        FullScreenAd ad;
        if (rewarded) {
            ad.clicked = [unit] {
                Event("mediation", "RewardedClicked", {{"unit", unit}});
                AdMediationService().RewardedClicked.Raise(unit, InfoFor(unit));
            };
            ad.closed = [unit](ShowOutcome o) {
                AdMediation& m = AdMediationService();
                // Only a completed ad earns the reward, and it is raised before RewardedHidden, so
                // a handler of the hidden event can already know whether one came. Skipped and
                // unknown outcomes raise the hidden event alone.
                if (o == ShowOutcome::Completed) {
                    MediationReward reward;
                    Event("mediation", "RewardedReceivedReward",
                          {{"unit", unit}, {"reward", reward.label}, {"amount", reward.amount}});
                    m.RewardedReceivedReward.Raise(unit, reward, InfoFor(unit));
                }
                Event("mediation", "RewardedHidden", {{"unit", unit}});
                m.RewardedHidden.Raise(unit, InfoFor(unit));
            };
        } else {
            ad.closed = [unit](ShowOutcome) {
                Event("mediation", "InterstitialHidden", {{"unit", unit}});
                AdMediationService().InterstitialHidden.Raise(unit);
            };
        }
        OpenAd("mediation", unit, outcome, std::move(ad));
        // Interstitials raise nothing when they open; their handlers hear of a successful show
        // through InterstitialHidden.
        if (rewarded) {
            Event("mediation", "RewardedDisplayed", {{"unit", unit}});
            m.RewardedDisplayed.Raise(unit, InfoFor(unit));
            Event("mediation", "RewardedRevenuePaid", {{"unit", unit}, {"revenue", InfoFor(unit).revenue}});
            m.RewardedRevenuePaid.Raise(unit, InfoFor(unit));
        }
    });
}

}  // namespace

void AdMediation::MediationSetSdkKey(const std::string& sdkKey) {
    // Records the length alone, which keeps the key itself out of the event stream.
    Op("mediation", "MediationSetSdkKey", {{"keyLength", sdkKey.size()}});
    S().sdkKey = sdkKey;
}

void AdMediation::MediationInitialize(const std::vector<std::string>& adUnitIds) {
    Op("mediation", "MediationInitialize", {{"adUnits", adUnitIds}});
    Sim& s = S();
    if (s.sdkKey.empty()) LogWarning("ads: mediation service initialised before its SDK key was set");
    // Set during the call and used by the load and banner answers. mediationInitDone follows with
    // the delayed answer and is what MediationIsInitialized reports.
    s.mediationInitCalled = true;
    Later(true, [] {
        S().mediationInitDone = true;
        Event("mediation", "SdkInitialized");
        AdMediationService().SdkInitialized.Raise();
    });
}

bool AdMediation::MediationIsInitialized() const { return S().mediationInitDone; }

void AdMediation::MediationCreateBanner(const std::string& unit, BannerPosition position) {
    Op("mediation", "MediationCreateBanner", {{"unit", unit}, {"position", NameOf(position)}});
    // Creating a unit again reuses its entry: the position is replaced and the banner hidden, but
    // the colour stays, and so does the old fill until the new answer arrives.
    MediationBanner& b = S().mediationBanners[unit];
    b.position = position;
    b.visible = false;
    Later(true, [unit] {
        // Looked up again by name, so the answer does not hold a reference into a map that could
        // have changed since the call.
        auto& banners = S().mediationBanners;
        auto it = banners.find(unit);
        if (it == banners.end()) return;
        it->second.filled = S().mediationInitCalled && OverrideBool("ads.mediationBannerFill").value_or(Config().mediationBannerFill);
        Event("mediation", "BannerFilled", {{"unit", unit}, {"filled", it->second.filled}});
    });
}

void AdMediation::MediationSetBannerColor(const std::string& unit, Color color) {
    Op("mediation", "MediationSetBannerColor", {{"unit", unit}, {"color", {color.r, color.g, color.b, color.a}}});
    auto& banners = S().mediationBanners;
    // Ignored for a unit that was not created, so the colour must be set after
    // MediationCreateBanner.
    if (auto it = banners.find(unit); it != banners.end()) it->second.color = color;
}

void AdMediation::MediationShowBanner(const std::string& unit) {
    auto& banners = S().mediationBanners;
    auto it = banners.find(unit);
    Op("mediation", "MediationShowBanner", {{"unit", unit}, {"created", it != banners.end()}});
    // May come before the fill answer; the banner then appears once filled becomes true, with no
    // second call.
    if (it != banners.end()) it->second.visible = true;
}

void AdMediation::MediationHideBanner(const std::string& unit) {
    Op("mediation", "MediationHideBanner", {{"unit", unit}});
    auto& banners = S().mediationBanners;
    if (auto it = banners.find(unit); it != banners.end()) it->second.visible = false;
}

bool AdMediation::MediationIsBannerVisible(const std::string& unit) const {
    auto& banners = S().mediationBanners;
    auto it = banners.find(unit);
    return it != banners.end() && it->second.visible && it->second.filled;
}

void AdMediation::MediationLoadInterstitial(const std::string& unit) {
    Op("mediation", "MediationLoadInterstitial", {{"unit", unit}});
    LoadUnit(unit, false);
}

void AdMediation::MediationLoadRewarded(const std::string& unit) {
    Op("mediation", "MediationLoadRewarded", {{"unit", unit}});
    LoadUnit(unit, true);
}

bool AdMediation::MediationIsInterstitialReady(const std::string& unit) const {
    auto it = S().interstitials.find(unit);
    return it != S().interstitials.end() && it->second.ready;
}

bool AdMediation::MediationIsRewardedReady(const std::string& unit) const {
    auto it = S().rewardeds.find(unit);
    return it != S().rewardeds.end() && it->second.ready;
}

// The two further strings are accepted and ignored; only the unit decides what is shown.
void AdMediation::MediationShowInterstitial(const std::string& unit, const std::string&, const std::string&) {
    ShowUnit(unit, false);
}

void AdMediation::MediationShowRewarded(const std::string& unit, const std::string&, const std::string&) {
    ShowUnit(unit, true);
}

AdNetwork& AdNetworkService() {
    static AdNetwork network;
    return network;
}

// Holds the mediation event handlers, which therefore outlive a replacement of Sim and are cleared
// one by one in ResetAdServices.
AdMediation& AdMediationService() {
    static AdMediation mediation;
    return mediation;
}

// ---------------------------------------------------------------------------------------------
// The test ad's input and the subsystem

const TestAdView& ShownTestAd() { return S().view; }

bool CloseTestAd() {
    // Returns false during the countdown, so PollTestAdInput carries on with the remaining touches
    // instead of stopping at an early tap.
    if (!S().view.up || !S().view.closable) return false;
    CloseAd();
    return true;
}

bool ClickTestAd() {
    if (!S().view.up) return false;
    // True means an ad was up to take the click, even if it has no click callback. The ad stays
    // open.
    if (S().ad.clicked) S().ad.clicked();
    return true;
}

Vec4 TestAdCloseArea(Vec2 screen) {
    // A tenth of the shorter screen side, at least 48, with a margin of a quarter of its size to
    // the top and right. At 1280 by 720 this is a 72 square at x 1190, y 18. Painter and input
    // both use it, so the drawn button and the touched area agree.
    float side = std::max(48.0f, std::min(screen.x, screen.y) * 0.1f);
    return {screen.x - side * 1.25f, side * 0.25f, side, side};
}

ServicesOptions ServicesOptionsFromEngine() {
    ServicesOptions o;
    // Without an engine the defaults of ServicesOptions stand. A headless engine selects the
    // deterministic mode with its fixed step.
    if (Engine* e = Engine::Current()) {
        o.deterministic = e->Options().headless;
        o.frameSeconds = e->Options().frameDt;
    }
    return o;
}

namespace {
// Used only when a live subsystem runs without an engine and has to measure its own frame time.
std::chrono::steady_clock::time_point g_lastTick;
bool g_haveLastTick = false;
}  // namespace

void PollTestAdInput();  // ads_input.cpp

ServicesSubsystem::ServicesSubsystem(ServicesOptions options) {
    S().options = options;
    EnsureConfig();
    // Makes the first self-timed frame last 0 s, so time spent since an earlier subsystem is not
    // counted.
    g_haveLastTick = false;
    if (options.paint) painter_ = AddAdsPainter();
}

ServicesSubsystem::~ServicesSubsystem() { Shutdown(); }

void ServicesSubsystem::BeginFrame() {
    if (shutDown_) return;
    Engine* engine = Engine::Current();
    // Returns before the clock moves, so the countdown, the auto-close and the pending answers all
    // stand still until focus comes back.
    if (engine && !engine->Focused()) return;  // the app is away; so is the advertisement
    Sim& s = S();
    float dt = s.options.frameSeconds;
    if (!s.options.deterministic) {
        if (engine) {
            // Unscaled, so slowing or pausing the game's time does not hold up the ad or the
            // answers.
            dt = GameTime().unscaledDelta;
        } else {
            auto now = std::chrono::steady_clock::now();
            // Capped at a quarter of a second: after a stall of 3 s the countdown moves on by 0.25
            // and the ad does not run out unseen.
            dt = g_haveLastTick ? std::min(0.25f, std::chrono::duration<float>(now - g_lastTick).count()) : 0.0f;
            g_lastTick = now;
            g_haveLastTick = true;
        }
    }
    // The order below is deliberate to keep: the clock moves first, then input acts on the
    // closable flag from the previous frame, then the ad ages and may close, and last the answers
    // run, which may open a new ad.
    ++s.frame;
    s.seconds += dt;
    if (!s.options.deterministic) PollTestAdInput();
    AdvanceAd();
    RunDueAnswers();
}

void ServicesSubsystem::Shutdown() {
    // The destructor calls this too, so a second call must do nothing.
    if (shutDown_) return;
    shutDown_ = true;
    if (painter_ >= 0) RemoveAdsPainter(painter_);
    painter_ = -1;
    Sim& s = S();
    // Pending answers are dropped without being run, so their listeners hear nothing. An open ad
    // is likewise removed without its closed callback or event; only the engine's covered state is
    // released.
    s.queue.clear();
    if (s.view.up) {
        s.view = TestAdView{};
        s.ad = FullScreenAd{};
        SetCovered(false);
    }
    s.showPending = false;
}

void ResetAdServices() {
    Sim& s = S();
    // Kept across the reset, because the running subsystem set them in its constructor and will
    // not set them again.
    ServicesOptions options = s.options;
    // Has to look at the view before it is replaced, or the engine would stay covered by an ad
    // that no longer exists.
    if (s.view.up) SetCovered(false);
    s = Sim{};
    s.options = options;
    EnsureConfig();
    AdMediation& m = AdMediationService();
    // Each mediation event needs its own line here, since the handlers are not part of Sim. An
    // event added to AdMediation must be added too, or its old handlers would survive the reset.
    m.SdkInitialized.Clear();
    m.InterstitialLoaded.Clear();
    m.InterstitialLoadFailed.Clear();
    m.InterstitialDisplayFailed.Clear();
    m.InterstitialHidden.Clear();
    m.RewardedLoaded.Clear();
    m.RewardedLoadFailed.Clear();
    m.RewardedDisplayed.Clear();
    m.RewardedDisplayFailed.Clear();
    m.RewardedClicked.Clear();
    m.RewardedRevenuePaid.Clear();
    m.RewardedHidden.Clear();
    m.RewardedReceivedReward.Clear();
}

}  // namespace gh
