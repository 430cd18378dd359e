// mediation_handlers.h - the mediation rewarded-video handlers, and the load retry with back-off,
// that the ad manager and the in-game interface both wire, each for its own rewarded unit.
#pragma once
#include <string>

#include "engine/services/ads_services.h"
#include "game/ads/advertise_script.h"

namespace gh {

// Counts a failed load and repeats it after the back-off delay (2, 4, 8 ... 64 s).
template <class Owner>
void RetryLoad(Owner* owner, int& attempts, const char* name, void (Owner::*load)()) {
    ++attempts;
    owner->Invoke(name, AdRetryDelay(attempts), [owner, load] { (owner->*load)(); });
}

// A success resets the back-off, a failure retries, a hidden or failed video loads the next one,
// and the reward goes to the owner. Handlers go quiet once their owner is destroyed.
template <class Owner>
void AddMediationRewardedHandlers(Owner* owner) {
    AdMediation& m = AdMediationService();
    m.RewardedLoaded.Add(owner, "RewardedLoaded",
                         [owner](const std::string&, const MediationAdInfo&) { owner->mediationRewardedAttempts = 0; });
    m.RewardedLoadFailed.Add(owner, "RewardedLoadFailed", [owner](const std::string&, const MediationErrorInfo&) {
        RetryLoad(owner, owner->mediationRewardedAttempts, "LoadMediationRewarded", &Owner::LoadMediationRewarded);
    });
    m.RewardedDisplayed.Add(owner, "RewardedDisplayed", [](const std::string&, const MediationAdInfo&) {});
    m.RewardedClicked.Add(owner, "RewardedClicked", [](const std::string&, const MediationAdInfo&) {});
    m.RewardedRevenuePaid.Add(owner, "RewardedRevenuePaid", [](const std::string&, const MediationAdInfo&) {});
    m.RewardedHidden.Add(owner, "RewardedHidden",
                         [owner](const std::string&, const MediationAdInfo&) { owner->LoadMediationRewarded(); });
    m.RewardedDisplayFailed.Add(owner, "RewardedDisplayFailed",
                                [owner](const std::string&, const MediationErrorInfo&, const MediationAdInfo&) {
                                    owner->LoadMediationRewarded();
                                });
    m.RewardedReceivedReward.Add(owner, "OnMediationReward",
                                 [owner](const std::string& unit, const MediationReward& reward,
                                         const MediationAdInfo& info) { owner->OnMediationReward(unit, reward, info); });
}

}  // namespace gh
