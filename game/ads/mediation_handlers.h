// mediation_handlers.h - the mediation rewarded-video handlers, and the load retry with back-off,
// that the ad manager and the in-game interface both wire, each for its own rewarded unit.
#pragma once
#include <string>

#include "engine/services/ads_services.h"
#include "game/ads/advertise_script.h"

namespace gh {

// Counts a failed load and repeats it after the back-off delay (2, 4, 8 ... 64 s). One retry
// waits at a time: a failure while one is pending only counts.
template <class Owner>
void RetryLoad(Owner* owner, int& attempts, const char* name, void (Owner::*load)()) {
    ++attempts;
    if (owner->IsInvoking(name)) return;
    owner->Invoke(name, AdRetryDelay(attempts), [owner, load] { (owner->*load)(); });
}

// A success resets the back-off, a failure retries, a hidden or failed video loads the next one,
// and the reward goes to the owner. The ad manager and the in-game interface each have a unit of
// their own and both hear every unit's events: each reacts to its own unit only, or every
// failure would make both retry and the loads would double every round.
// Handlers go quiet once their owner is destroyed.
template <class Owner>
void AddMediationRewardedHandlers(Owner* owner) {
    AdMediation& m = AdMediationService();
    auto mine = [owner](const std::string& unit) { return unit == owner->mediationRewardedUnit(); };
    m.RewardedLoaded.Add(owner, "RewardedLoaded", [owner, mine](const std::string& unit, const MediationAdInfo&) {
        if (mine(unit)) owner->mediationRewardedAttempts = 0;
    });
    m.RewardedLoadFailed.Add(owner, "RewardedLoadFailed", [owner, mine](const std::string& unit, const MediationErrorInfo&) {
        if (mine(unit))
            RetryLoad(owner, owner->mediationRewardedAttempts, "LoadMediationRewarded", &Owner::LoadMediationRewarded);
    });
    m.RewardedDisplayed.Add(owner, "RewardedDisplayed", [](const std::string&, const MediationAdInfo&) {});
    m.RewardedClicked.Add(owner, "RewardedClicked", [](const std::string&, const MediationAdInfo&) {});
    m.RewardedRevenuePaid.Add(owner, "RewardedRevenuePaid", [](const std::string&, const MediationAdInfo&) {});
    m.RewardedHidden.Add(owner, "RewardedHidden", [owner, mine](const std::string& unit, const MediationAdInfo&) {
        if (mine(unit)) owner->LoadMediationRewarded();
    });
    m.RewardedDisplayFailed.Add(owner, "RewardedDisplayFailed",
                                [owner, mine](const std::string& unit, const MediationErrorInfo&, const MediationAdInfo&) {
                                    if (mine(unit)) owner->LoadMediationRewarded();
                                });
    m.RewardedReceivedReward.Add(owner, "OnMediationReward",
                                 [owner](const std::string& unit, const MediationReward& reward,
                                         const MediationAdInfo& info) { owner->OnMediationReward(unit, reward, info); });
}

}  // namespace gh
