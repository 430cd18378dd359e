// advertise_script.cpp - the ad manager over the two advertising services.
#include "game/ads/advertise_script.h"
#include "game/ads/mediation_handlers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "game/foundation/keys.h"

namespace gh {

// Banner positions in scene files: 0 to 6 or the position's name.
template <>
struct FieldCodec<BannerPosition> : ScalarCodecBase<BannerPosition> {
    // The range test runs on the 64-bit value before the cast, so 7, -1 or a huge number is
    // refused instead of wrapping into a valid position. Names must match exactly. On failure v
    // keeps its old value and err quotes what was found; a fraction such as 2.5 ends there too.
    static bool Load(const Json& j, BannerPosition& v, LoadContext&, std::string& err) {
        constexpr int kCount = int(BannerPosition::CENTER) + 1;
        if (j.is_number_integer()) {
            const int64_t i = j.get<int64_t>();
            if (i >= 0 && i < kCount) return v = BannerPosition(i), true;
        } else if (j.is_string()) {
            for (int i = 0; i < kCount; ++i)
                if (j.get<std::string>() == NameOf(BannerPosition(i))) return v = BannerPosition(i), true;
        }
        err = "expected a banner position 0 to 6 or its name (TOP_LEFT ... CENTER), found " + j.dump();
        return false;
    }
    // Written back as the number even if the scene gave a name; Load accepts both forms.
    static Json Save(BannerPosition v) { return int(v); }
};

namespace {
// Most the back-off grows to: 2^6 = 64 s.
constexpr int kMaxBackoffPower = 6;
// Transparent background of the mediation banner.
constexpr Color kMediationBannerColor{1, 1, 1, 0};
}  // namespace

// ldexp(1, n) is 2 to the power n: 1 attempt gives 2 s, 3 give 8 s, and 6 or more stay at 64 s.
// Zero or a negative count clamps to 0 and gives 1 s.
float AdRetryDelay(int attempts) {
    return std::ldexp(1.0f, std::clamp(attempts, 0, kMaxBackoffPower));
}

bool AdsRemoved() { return Store().GetInt(keys::kAdsRemoved) != 0; }

std::string AdvertiseScript::remoteSwitchUrl() { return AppSettings().GetString("remoteSwitchUrl"); }
std::string AdvertiseScript::mediationSdkKey() { return AppSettings().GetString("ads.mediationSdkKey"); }
std::string AdvertiseScript::mediationRewardedUnit() { return AppSettings().GetString("ads.rewardedUnitId"); }
std::string AdvertiseScript::mediationInterstitialUnit() { return AppSettings().GetString("ads.interstitialUnitId"); }
std::string AdvertiseScript::mediationBannerUnit() { return AppSettings().GetString("ads.bannerUnitId"); }

// ---------------------------------------------------------------------------------------------
// Creation and start

void AdvertiseScript::OnCreate() {
    // Started before the duplicate check, so a second manager has a routine too. StopAllRoutines
    // below ends it, and the guard held inside the routine cancels a request still under way.
    StartRoutine(RemoteSwitchRoutine());
    if (instance && instance.get() != this) {
        // A second ad manager (its scene loaded again) goes at once; its request goes with it.
        // The engine cannot remove a single component, so it is switched off for good instead.
        duplicate_ = true;
        StopAllRoutines();
        CancelInvoke();
        SetEnabled(false);
        return;
    }
    instance = this;
}

void AdvertiseScript::OnStart() {
    // A duplicate must not get past this point: it would load every placement a second time and
    // register a second set of mediation handlers, so each failure would be retried twice.
    if (duplicate_) return;
    KeepAcrossLoads(Owner()->Root());

    AdNetwork& network = AdNetworkService();
    AdMediation& mediation = AdMediationService();
    const std::string id = gameId.empty() ? AppSettings().GetString("ads.gameId") : gameId;
    // This object is also the init listener, but the loads below do not wait for
    // InitializationComplete, which only logs. A load reported as failed is repeated through
    // AdFailedToLoad.
    network.AdsInitialize(id, AppSettings().GetBool("ads.testMode", false), this);
    LoadZeltaInterAd();
    LoadZeltaRewardAd();
    // Set before LoadZeltaBanner, because OnBannerLoaded shows the banner as soon as it arrives.
    network.BannerSetPosition(_bannerPosition);

    mediation.SdkInitialized.Add(this, "SdkInitialized", [] {});
    mediation.MediationSetSdkKey(mediationSdkKey());
    mediation.MediationInitialize();

    // The mediation banner is created before the network banner is requested: OnBannerError falls
    // back on it, so it has to exist by the time that answer comes.
    InitializeBannerAds();
    InitializeInterstitialAds();
    InitializeRewardedAds();
    LoadZeltaBanner();
}

// Only the registered manager clears the reference. A duplicate being destroyed leaves it alone,
// or the surviving manager could no longer be reached.
void AdvertiseScript::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Operations for other behaviours

void AdvertiseScript::ShowBanner() {
    if (AdsRemoved()) return;
    // The network banner is preferred once loaded; until then, or after its load failed, the
    // mediation banner stands in.
    if (AdNetworkService().BannerIsLoaded()) ShowZeltaBannerAd();
    else AdMediationService().MediationShowBanner(mediationBannerUnit());
}

void AdvertiseScript::HideBanner() {
    // Works with advertising removed too: a banner shown before must still go.
    if (AdNetworkService().BannerIsLoaded()) AdNetworkService().BannerHide(false);
    else AdMediationService().MediationHideBanner(mediationBannerUnit());
}

void AdvertiseScript::ShowSimpleAd() {
    if (AdsRemoved()) return;
    ShowAd();
}

// The request passes down a chain, each step taken when the one before fails: the network's
// rewarded video, then the mediation rewarded video if ready, otherwise the network interstitial,
// and last the mediation interstitial if ready. ShowFailed makes the moves between them.
void AdvertiseScript::ShowRewardedVideo() {
    if (AdsRemoved()) return;
    ShowRewardAd();
}

// ---------------------------------------------------------------------------------------------
// Internal operations

void AdvertiseScript::ShowAd() {
    Log("Showing Ad: " + interstitialPlacement);
    // The outcome comes back to this object as listener, in ShowFailed or ShowCompleted.
    // AdsRemoved is not tested here, so a new caller has to test it first, as ShowSimpleAd does.
    AdNetworkService().AdsShow(interstitialPlacement, this);
}

void AdvertiseScript::ShowRewardAd() { AdNetworkService().AdsShow(rewardedPlacement, this); }

// Last step of the chain. If nothing is ready, no ad appears and no load is requested here, since
// the handlers from InitializeInterstitialAds already keep loads going.
void AdvertiseScript::ShowMorvaneInter() {
    AdMediation& mediation = AdMediationService();
    if (mediation.MediationIsInterstitialReady(mediationInterstitialUnit()))
        mediation.MediationShowInterstitial(mediationInterstitialUnit());
}

// Serves as the first load, the retry after a failure and the reload after a show. The answer
// arrives in AdLoaded or AdFailedToLoad.
void AdvertiseScript::LoadZeltaInterAd() {
    Log("Loading Ad: " + interstitialPlacement);
    AdNetworkService().AdsLoad(interstitialPlacement, this);
}

void AdvertiseScript::LoadZeltaRewardAd() {
    Log("Loading Ad: " + rewardedPlacement);
    AdNetworkService().AdsLoad(rewardedPlacement, this);
}

void AdvertiseScript::LoadZeltaBanner() {
    // The callbacks check the life token: the services may answer after this manager is gone.
    Ref<AdvertiseScript> self(this);
    AdNetworkService().BannerLoad(bannerPlacement,
                                  {[self] {
                                       if (self) self->OnBannerLoaded();
                                   },
                                   [self](const std::string& message) {
                                       if (self) self->OnBannerError(message);
                                   }});
}

void AdvertiseScript::ShowZeltaBannerAd() { AdNetworkService().BannerShow(bannerPlacement, {[] {}, [] {}, [] {}}); }

void AdvertiseScript::InitializeBannerAds() {
    AdMediation& mediation = AdMediationService();
    // The corner is fixed here; the scene's _bannerPosition applies to the network banner only.
    mediation.MediationCreateBanner(mediationBannerUnit(), BannerPosition::BOTTOM_LEFT);
    mediation.MediationSetBannerColor(mediationBannerUnit(), kMediationBannerColor);
}

// The handlers are added before the first load so that its answer is not missed. Unlike the
// rewarded ones they do not compare the unit, so a second interstitial unit would share this
// counter and trigger these loads as well.
void AdvertiseScript::InitializeInterstitialAds() {
    AdMediation& m = AdMediationService();
    m.InterstitialLoaded.Add(this, "InterstitialLoaded", [this](const std::string&) { mediationInterstitialAttempts = 0; });
    m.InterstitialLoadFailed.Add(this, "InterstitialLoadFailed", [this](const std::string&, const int&) {
        Retry(mediationInterstitialAttempts, "LoadMediationInterstitial", &AdvertiseScript::LoadMediationInterstitial);
    });
    m.InterstitialDisplayFailed.Add(this, "InterstitialDisplayFailed",
                                    [this](const std::string&, const int&) { LoadMediationInterstitial(); });
    // An interstitial serves for one showing, so closing it, like failing to display it, requests
    // the next one straight away without any back-off.
    m.InterstitialHidden.Add(this, "InterstitialHidden", [this](const std::string&) { LoadMediationInterstitial(); });
    LoadMediationInterstitial();
}

void AdvertiseScript::InitializeRewardedAds() {
    AddMediationRewardedHandlers(this);
    LoadMediationRewarded();
}

void AdvertiseScript::LoadMediationInterstitial() { AdMediationService().MediationLoadInterstitial(mediationInterstitialUnit()); }

// AddMediationRewardedHandlers uses this method, mediationRewardedUnit, mediationRewardedAttempts
// and OnMediationReward by name on its owner type, so they must stay accessible under these names.
void AdvertiseScript::LoadMediationRewarded() { AdMediationService().MediationLoadRewarded(mediationRewardedUnit()); }

// The counter is passed by reference, so the field itself grows. The name identifies the pending
// call, so each loader needs its own, or one loader's wait would swallow another's retry. For
// example, a first failure waits 2 s; a second during that wait only raises the count to 2; a
// third after it waits 8 s.
void AdvertiseScript::Retry(int& attempts, const char* name, void (AdvertiseScript::*load)()) {
    RetryLoad(this, attempts, name, load);
}

// ---------------------------------------------------------------------------------------------
// Banner callbacks and the mediation reward

void AdvertiseScript::OnBannerLoaded() {
    // OnStart requests the banner without looking at AdsRemoved, and the setting may change while
    // the load runs, so this test is what keeps the banner off the screen.
    if (!AdsRemoved()) ShowZeltaBannerAd();
    Log("Banner loaded");
}

void AdvertiseScript::OnBannerError(const std::string& message) {
    Log("Banner Error: " + message);
    if (!AdsRemoved()) AdMediationService().MediationShowBanner(mediationBannerUnit());
}

// The name passed to Remove must equal the one AddMediationRewardedHandlers gave to Add. Rewards
// for other units leave the handler in place.
void AdvertiseScript::OnMediationReward(const std::string& unit, const MediationReward&, const MediationAdInfo&) {
    // The video that ShowRewardedVideo falls back on carries no reward: the handler just leaves.
    if (unit == mediationRewardedUnit()) AdMediationService().RewardedReceivedReward.Remove(this, "OnMediationReward");
}

// ---------------------------------------------------------------------------------------------
// Advertising-service callbacks

void AdvertiseScript::InitializationComplete() { Log("Zelta Ads initialization complete."); }

void AdvertiseScript::InitializationFailed(AdInitError error, const std::string& message) {
    Log(std::string("Zelta Ads Initialization Failed: ") + NameOf(error) + " - " + message);
}

// Resetting the counter makes the next failure start again from a 2 s wait. The other placement's
// back-off is not touched.
void AdvertiseScript::AdLoaded(const std::string& placementId) {
    if (placementId == interstitialPlacement) interstitialLoadAttempts = 0;
    if (placementId == rewardedPlacement) rewardedLoadAttempts = 0;
}

void AdvertiseScript::AdFailedToLoad(const std::string& placementId, AdLoadError error, const std::string& message) {
    Log("Error loading Ad Unit: " + placementId + " - " + NameOf(error) + " - " + message);
    // Each placement backs off on its own counter; an unknown placement is only logged. Banner
    // failures do not come here, as LoadZeltaBanner supplies its own callbacks.
    if (placementId == interstitialPlacement)
        Retry(interstitialLoadAttempts, "LoadZeltaInterAd", &AdvertiseScript::LoadZeltaInterAd);
    else if (placementId == rewardedPlacement)
        Retry(rewardedLoadAttempts, "LoadZeltaRewardAd", &AdvertiseScript::LoadZeltaRewardAd);
}

// The fallbacks cannot loop: a failed rewarded video may lead to the interstitial, but a failed
// interstitial leads only to the mediation service, whose display failures do not return here.
void AdvertiseScript::ShowFailed(const std::string& placementId, AdShowError error, const std::string& message) {
    Log("Error showing Ad Unit " + placementId + ": " + NameOf(error) + " - " + message);
    if (placementId == interstitialPlacement) {
        ShowMorvaneInter();
    } else if (placementId == rewardedPlacement) {
        AdMediation& mediation = AdMediationService();
        if (mediation.MediationIsRewardedReady(mediationRewardedUnit())) mediation.MediationShowRewarded(mediationRewardedUnit());
        else ShowAd();
    }
}

void AdvertiseScript::ShowCompleted(const std::string& placementId, AdCompletionState state) {
    if (placementId == rewardedPlacement && state == AdCompletionState::COMPLETED) {
        Log("Zelta Ads Rewarded Ad Completed");
        LoadZeltaRewardAd();
    } else {
        LoadZeltaInterAd();
    }
}

void AdvertiseScript::Describe(TypeBuilder<AdvertiseScript>& t) {
    // The FieldCodec specialisation for BannerPosition must stay above this use, or the generic
    // codec would be instantiated first. The flag remoteAdsOff is registered through the shared
    // variable that the class's own reference is bound to.
    t.Field("gameId", &AdvertiseScript::gameId)
        .Field("_bannerPosition", &AdvertiseScript::_bannerPosition)
        .Field("mediationInterstitialAttempts", &AdvertiseScript::mediationInterstitialAttempts)
        .Field("mediationRewardedAttempts", &AdvertiseScript::mediationRewardedAttempts)
        .Field("interstitialLoadAttempts", &AdvertiseScript::interstitialLoadAttempts)
        .Field("rewardedLoadAttempts", &AdvertiseScript::rewardedLoadAttempts)
        .Op("ShowBanner", &AdvertiseScript::ShowBanner)
        .Op("HideBanner", &AdvertiseScript::HideBanner)
        .Op("ShowSimpleAd", &AdvertiseScript::ShowSimpleAd)
        .Op("ShowRewardedVideo", &AdvertiseScript::ShowRewardedVideo)
        .StaticField("remoteAdsOff", &shared::remoteAdsOff);
}

GH_REGISTER_TYPE(AdvertiseScript);

}  // namespace gh
