// ads_services.h - the two advertising services, simulated: they cannot be reached from here, so
// they answer as the game relies on them to, from a configuration a tester can change.
//
// Offers: AdNetwork (placements by string id, listener objects, banner with a position) and
//         AdMediation (an SDK key, interstitial, rewarded and banner ad units, global events);
//         ServicesSubsystem, which delivers their due callbacks at the start of each frame and
//         paints the full-screen test advertisement and the banners.
// Depends on: engine/core (engine, events, settings, assets, log, object.h for life tokens),
//         engine/render/overlay.h for drawing and engine/input/input.h for closing, when built.
//
// Every callback and event arrives on the main thread, from ServicesSubsystem::BeginFrame, never
// inside the operation that caused it. What the services answer (fill, named load errors, show
// outcome, readiness of mediation units, delays) is read from the JSON file named by the setting
// "ads.simulationFile" (default content/ads/simulation.json) and the "ads.*" overrides listed in
// content/ads/README.md. Headless runs count delays in frames, so runs are reproducible.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace gh {

// ---------------------------------------------------------------------------------------------
// Values of the advertising service. Logs print them by name (NameOf).

enum class AdCompletionState { SKIPPED, COMPLETED, UNKNOWN };
enum class AdInitError { INVALID_GAME_ID, NO_NETWORK, INTERNAL };
enum class AdLoadError { NO_FILL, NOT_INITIALIZED, UNKNOWN_PLACEMENT, NO_NETWORK, TIMED_OUT, INTERNAL };
enum class AdShowError { NOT_LOADED, NOT_INITIALIZED, ALREADY_SHOWING, PLAYBACK_FAILED, NO_NETWORK, INTERNAL };
// 0 to 6, in this order, as scene files give it.
enum class BannerPosition { TOP_LEFT, TOP_CENTER, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_CENTER, BOTTOM_RIGHT, CENTER };

const char* NameOf(AdCompletionState v);
const char* NameOf(AdInitError v);
const char* NameOf(AdLoadError v);
const char* NameOf(AdShowError v);
const char* NameOf(BannerPosition v);
// By name as NameOf prints it; false for an unknown name.
bool ParseName(std::string_view name, AdLoadError& out);
bool ParseName(std::string_view name, AdShowError& out);
bool ParseName(std::string_view name, AdInitError& out);

class AdInitListener {
public:
    virtual ~AdInitListener() = default;
    virtual void InitializationComplete() = 0;
    virtual void InitializationFailed(AdInitError error, const std::string& message) = 0;
};

class AdLoadListener {
public:
    virtual ~AdLoadListener() = default;
    virtual void AdLoaded(const std::string& placementId) = 0;
    virtual void AdFailedToLoad(const std::string& placementId, AdLoadError error, const std::string& message) = 0;
};

class AdShowListener {
public:
    virtual ~AdShowListener() = default;
    virtual void ShowFailed(const std::string& placementId, AdShowError error, const std::string& message) = 0;
    virtual void ShowStarted(const std::string& placementId) = 0;
    virtual void ShowClicked(const std::string& placementId) = 0;
    virtual void ShowCompleted(const std::string& placementId, AdCompletionState state) = 0;
};

// A listener pointer that goes quiet once its behaviour is destroyed: a listener that is also a
// Lived (every component) is tracked by its life token; other listeners must outlive the call.
template <class L>
class ListenerRef {
public:
    ListenerRef() = default;
    ListenerRef(std::nullptr_t) {}
    template <class T, class = std::enable_if_t<std::is_convertible_v<T*, L*>>>
    ListenerRef(T* p) : ptr_(p) {
        if constexpr (std::is_base_of_v<Lived, T>) {
            if (p) {
                life_ = static_cast<const Lived*>(p)->LifeToken();
                tracked_ = true;
            }
        }
    }
    L* get() const { return tracked_ && life_.expired() ? nullptr : ptr_; }

private:
    L* ptr_ = nullptr;
    std::weak_ptr<char> life_;
    bool tracked_ = false;
};

struct BannerLoadCallbacks {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> error;
};

struct BannerShowCallbacks {
    std::function<void()> shown;
    std::function<void()> hidden;
    std::function<void()> clicked;
};

// ---------------------------------------------------------------------------------------------
// The advertising service: placements named by string, answered through listeners.
class AdNetwork {
public:
    // Later InitializationComplete() or InitializationFailed(error, message).
    void AdsInitialize(const std::string& gameId, bool testMode, ListenerRef<AdInitListener> listener);
    bool AdsIsInitialized() const;
    // Later AdLoaded(placementId) or AdFailedToLoad(placementId, error, message).
    void AdsLoad(const std::string& placementId, ListenerRef<AdLoadListener> listener);
    // ShowStarted, then ShowCompleted(placementId, state) when the ad closes; or ShowFailed.
    // A placement is used up by a show and must be loaded again.
    void AdsShow(const std::string& placementId, ListenerRef<AdShowListener> listener);
    bool AdsIsLoaded(const std::string& placementId) const;

    void BannerSetPosition(BannerPosition position);
    BannerPosition BannerGetPosition() const;
    // Later one of the two callbacks.
    void BannerLoad(const std::string& placementId, BannerLoadCallbacks callbacks);
    // Visible (when loaded) until hidden; shown/hidden/clicked callbacks follow.
    void BannerShow(const std::string& placementId, BannerShowCallbacks callbacks);
    // Hidden; kept loaded unless destroy.
    void BannerHide(bool destroy = false);
    bool BannerIsLoaded() const;
    bool BannerIsVisible() const;
};

// ---------------------------------------------------------------------------------------------
// The mediation service's event data.
struct MediationAdInfo {
    std::string adUnitId;
    std::string networkName = "simulated";
    std::string placement;
    double revenue = 0;
};

struct MediationErrorInfo {
    int code = 0;
    std::string message;
};

struct MediationReward {
    std::string label = "reward";
    int amount = 1;
};

// A global event: every handler gets every raise, for every unit. A handler added with an owner
// and a name can be removed again by both; a Lived owner's handler goes when its owner does.
template <class... Args>
class AdEvent {
public:
    using Handler = std::function<void(const Args&...)>;

    template <class Owner>
    void Add(Owner* owner, std::string name, Handler handler) {
        Entry e{static_cast<const void*>(owner), std::move(name), std::move(handler), {}, false, false};
        if constexpr (std::is_base_of_v<Lived, Owner>) {
            if (owner) {
                e.life = static_cast<const Lived*>(owner)->LifeToken();
                e.tracked = true;
            }
        }
        entries_.push_back(std::move(e));
    }
    void Add(Handler handler) { entries_.push_back({nullptr, {}, std::move(handler), {}, false, false}); }
    // False if no such handler was there.
    bool Remove(const void* owner, std::string_view name) {
        for (auto& e : entries_)
            if (!e.removed && e.owner == owner && e.name == name) {
                e.removed = true;
                Compact();
                return true;
            }
        return false;
    }
    // Handlers that would still be called.
    int Count() const {
        int n = 0;
        for (auto& e : entries_) n += e.removed || (e.tracked && e.life.expired()) ? 0 : 1;
        return n;
    }
    void Clear() {
        for (auto& e : entries_) e.removed = true;
        Compact();
    }
    // Handlers added while raising wait for the next raise; removed ones are skipped at once.
    void Raise(const Args&... args) {
        ++raising_;
        size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            if (entries_[i].tracked && entries_[i].life.expired()) entries_[i].removed = true;
            if (entries_[i].removed || !entries_[i].handler) continue;
            Handler h = entries_[i].handler;  // the handler may remove itself
            h(args...);
        }
        --raising_;
        Compact();
    }

private:
    struct Entry {
        const void* owner;
        std::string name;
        Handler handler;
        std::weak_ptr<char> life;
        bool tracked;
        bool removed;
    };
    void Compact() {
        if (raising_ > 0) return;
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    }
    std::vector<Entry> entries_;
    int raising_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The mediation service: ad units and global events.
class AdMediation {
public:
    void MediationSetSdkKey(const std::string& sdkKey);
    // SdkInitialized later. The unit list is optional; the game passes none.
    void MediationInitialize(const std::vector<std::string>& adUnitIds = {});
    bool MediationIsInitialized() const;

    // Created and filled by the service, hidden until shown.
    void MediationCreateBanner(const std::string& unit, BannerPosition position);
    void MediationSetBannerColor(const std::string& unit, Color color);
    void MediationShowBanner(const std::string& unit);
    void MediationHideBanner(const std::string& unit);
    bool MediationIsBannerVisible(const std::string& unit) const;

    // A loaded or a load-failed event later.
    void MediationLoadInterstitial(const std::string& unit);
    void MediationLoadRewarded(const std::string& unit);
    bool MediationIsInterstitialReady(const std::string& unit) const;
    bool MediationIsRewardedReady(const std::string& unit) const;
    // Shows when ready, otherwise does nothing.
    void MediationShowInterstitial(const std::string& unit, const std::string& placement = "",
                                   const std::string& customData = "");
    void MediationShowRewarded(const std::string& unit, const std::string& placement = "",
                               const std::string& customData = "");

    AdEvent<> SdkInitialized;
    AdEvent<std::string> InterstitialLoaded;
    AdEvent<std::string, int> InterstitialLoadFailed;
    AdEvent<std::string, int> InterstitialDisplayFailed;
    AdEvent<std::string> InterstitialHidden;
    AdEvent<std::string, MediationAdInfo> RewardedLoaded;
    AdEvent<std::string, MediationErrorInfo> RewardedLoadFailed;
    AdEvent<std::string, MediationAdInfo> RewardedDisplayed;
    AdEvent<std::string, MediationErrorInfo, MediationAdInfo> RewardedDisplayFailed;
    AdEvent<std::string, MediationAdInfo> RewardedClicked;
    AdEvent<std::string, MediationAdInfo> RewardedRevenuePaid;
    AdEvent<std::string, MediationAdInfo> RewardedHidden;
    AdEvent<std::string, MediationReward, MediationAdInfo> RewardedReceivedReward;
};

// The services of the run.
AdNetwork& AdNetworkService();
AdMediation& AdMediationService();

// ---------------------------------------------------------------------------------------------
// The full-screen test advertisement that a show puts up.
struct TestAdView {
    bool up = false;
    std::string service;  // "network" or "mediation"
    std::string id;       // placement or unit
    float elapsed = 0;    // unscaled seconds since it appeared
    float countdown = 0;  // seconds of the countdown, then the close button
    bool closable = false;
};
const TestAdView& ShownTestAd();
// The close button: tap/click inside the close area or the Escape key. False before the countdown ends.
bool CloseTestAd();
// A tap on the ad itself (outside the close area) counts as a click.
bool ClickTestAd();
// Where the close area sits on a screen of this size (top-right corner), for input hit tests.
Vec4 TestAdCloseArea(Vec2 screen);

struct ServicesOptions {
    bool deterministic = true;          // count frames; close ads by themselves
    float frameSeconds = 1.0f / 60.0f;  // unscaled seconds a deterministic frame counts for
    bool paint = true;                  // add an overlay painter (when the render module is built)
};
// Deterministic and frame time from the running engine (headless), deterministic with none.
ServicesOptions ServicesOptionsFromEngine();

// Delivers due callbacks and events, advances the test ad, and reads its close input; add it
// after the input subsystem so this frame's taps and keys are there.
class ServicesSubsystem : public Subsystem {
public:
    explicit ServicesSubsystem(ServicesOptions options = ServicesOptionsFromEngine());
    ~ServicesSubsystem() override;
    ServicesSubsystem(const ServicesSubsystem&) = delete;
    ServicesSubsystem& operator=(const ServicesSubsystem&) = delete;

    const char* Name() const override { return "services"; }
    void BeginFrame() override;
    void Shutdown() override;

private:
    int painter_ = -1;
    bool shutDown_ = false;
};

// Forgets every load, show, banner, handler and pending answer, and reads the simulation file
// again (a new run; tests).
void ResetAdServices();

}  // namespace gh
