// advertise_script.h - AdvertiseScript, the ad manager: one for the whole run, kept across scene
// loads, reached through AdvertiseScript::instance.
//
// Offers: ShowBanner, HideBanner, ShowSimpleAd (interstitial), ShowRewardedVideo, the remote
//         ads-off flag remoteAdsOff (set by RemoteSwitchRoutine), and the load retries with back-off.
// Depends on: engine/core, engine/services (the two advertising services), engine/net (the remote
//         switch request), game/foundation.
#pragma once
#include <string>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/services/ads_services.h"
#include "game/foundation/shared_values.h"

namespace gh {

// Back-off of failed advertising loads: 2 to the power min(6, attempts) seconds.
float AdRetryDelay(int attempts);

class AdvertiseScript : public Behaviour, public AdInitListener, public AdLoadListener, public AdShowListener {
public:
    // --- class values -------------------------------------------------------------------------
    static inline Ref<AdvertiseScript> instance;
    static inline bool& remoteAdsOff = shared::remoteAdsOff;
    static inline const std::string interstitialPlacement = "Interstitial_Android";
    static inline const std::string rewardedPlacement = "Rewarded_Android";
    static inline const std::string bannerPlacement = "Banner_Android";
    // Application settings, read at each use.
    static std::string remoteSwitchUrl();
    static std::string mediationSdkKey();
    static std::string mediationRewardedUnit();
    static std::string mediationInterstitialUnit();
    static std::string mediationBannerUnit();

    // --- fields, in declared order ------------------------------------------------------------
    std::string gameId;                                     // scene value; empty: from "ads.gameId"
    BannerPosition _bannerPosition = BannerPosition::BOTTOM_LEFT;
    int mediationInterstitialAttempts = 0;
    int mediationRewardedAttempts = 0;
    int interstitialLoadAttempts = 0;
    int rewardedLoadAttempts = 0;

    // --- operations for other behaviours ----------------------------------------------------------
    void ShowBanner();
    void HideBanner();
    void ShowSimpleAd();
    void ShowRewardedVideo();

    // --- internal operations ------------------------------------------------------------------
    void ShowAd();
    void ShowRewardAd();
    void ShowMorvaneInter();
    void LoadZeltaInterAd();
    void LoadZeltaRewardAd();
    void LoadZeltaBanner();
    void ShowZeltaBannerAd();
    void InitializeBannerAds();
    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void LoadMediationInterstitial();
    void LoadMediationRewarded();
    void OnBannerLoaded();
    void OnBannerError(const std::string& message);
    void OnMediationReward(const std::string& unit, const MediationReward& reward, const MediationAdInfo& info);
    Routine RemoteSwitchRoutine();

    // --- advertising-service listener -----------------------------------------------------------
    void InitializationComplete() override;
    void InitializationFailed(AdInitError error, const std::string& message) override;
    void AdLoaded(const std::string& placementId) override;
    void AdFailedToLoad(const std::string& placementId, AdLoadError error, const std::string& message) override;
    void ShowFailed(const std::string& placementId, AdShowError error, const std::string& message) override;
    void ShowStarted(const std::string& placementId) override {}
    void ShowClicked(const std::string& placementId) override {}
    void ShowCompleted(const std::string& placementId, AdCompletionState state) override;

    // --- engine callbacks -----------------------------------------------------------------------
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;
    uint8_t Steps() const override { return 0; }

    static void Describe(TypeBuilder<AdvertiseScript>& t);

private:
    void Retry(int& attempts, const char* name, void (AdvertiseScript::*load)());
    bool duplicate_ = false;
};

// Ads removed: the persisted "AdsRemoved" is not 0 (read at each use).
bool AdsRemoved();

}  // namespace gh
