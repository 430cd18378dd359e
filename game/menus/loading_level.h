// loading_level.h - LoadingLevel, the loading screen "Loading": one random hint, music at the
// stored music volume, a simulated progress bar filled in random steps at random intervals,
// a rewarded video at entry and one interstitial past 60 %, then the level named by
// StartMenuScript::levelToLoad.
// Depends on: engine/core, engine/ui (Image), engine/audio (AudioSource), game/ads, game/foundation.
#pragma once
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "game/foundation/shared_values.h"

namespace gh {

class AudioSource;
class Image;

class LoadingLevel : public Behaviour {
public:
    // Each step waits a random game time in this range, then adds a random amount in the next.
    static constexpr float kMinStepWait = 0.9f;
    static constexpr float kMaxStepWait = 2.9f;
    static constexpr float kMinStepFill = 0.15f;
    static constexpr float kMaxStepFill = 0.22f;
    // The bar counts as full from here on.
    static constexpr float kFullFill = 0.99f;
    // The interstitial is asked for once the bar has passed this.
    static constexpr float kCommercialFill = 0.6f;

    // --- fields, in declared order --------------------------------------------------------------
    int hintIndex = 0;
    bool commercialShown = false;
    Ref<Image> progressBar;       // its fill amount is the progress
    Ref<AudioSource> loadingMusic;  // the source on this object, taken at creation
    std::vector<ObjectRef> hints;   // hint panels, one of which is shown

    void ShowHint();
    void ShowCommercial();
    Routine LoadLevelRoutine();

    void OnCreate() override;
    uint8_t Steps() const override { return 0; }
    static void Describe(TypeBuilder<LoadingLevel>& t);

private:
    float Progress() const;
    void SetProgress(float fill);
    float progress_ = 0;  // the bar's value, also kept when a scene has no bar
};

}  // namespace gh
