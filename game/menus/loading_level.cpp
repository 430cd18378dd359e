// loading_level.cpp - the loading screen between the menu (or "continue") and a level.
#include "game/menus/loading_level.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/ui/ui.h"
#include "game/ads/advertise_script.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"

namespace gh {

namespace {
inline int& levelToLoad = shared::levelToLoad;  // StartMenuScript's

AdvertiseScript* AdManager() { return AdvertiseScript::instance.get(); }
}  // namespace

void LoadingLevel::OnCreate() {
    if (AdvertiseScript* ads = AdManager()) ads->ShowRewardedVideo();
    loadingMusic = Owner()->Get<AudioSource>();
    if (loadingMusic) loadingMusic->SetVolume(Store().GetFloat(keys::kMusicVolume));
    ShowHint();
    commercialShown = false;
    SetProgress(0.0f);
    StartRoutine(LoadLevelRoutine());
}

void LoadingLevel::ShowHint() {
    for (const ObjectRef& hint : hints)
        if (hint) hint->SetActive(false);
    // With no hint panels nothing is shown and loading goes on.
    if (hints.empty()) return;
    hintIndex = RandomInt(int(hints.size()));
    if (Object* hint = hints[size_t(hintIndex)]) hint->SetActive(true);
}

void LoadingLevel::ShowCommercial() {
    commercialShown = true;
    if (AdvertiseScript* ads = AdManager()) ads->ShowSimpleAd();
}

Routine LoadingLevel::LoadLevelRoutine() {
    // Simulated progress: the level loads in one go once the bar is full.
    while (Progress() < kFullFill) {
        co_await WaitSeconds(RandomRange(kMinStepWait, kMaxStepWait));
        SetProgress(Progress() + RandomRange(kMinStepFill, kMaxStepFill));
        if (!commercialShown && Progress() >= kCommercialFill && !AdvertiseScript::remoteAdsOff) ShowCommercial();
    }
    if (AdvertiseScript* ads = AdManager()) ads->HideBanner();
    Scenes().LoadScene(names::LevelSceneName(levelToLoad));
}

float LoadingLevel::Progress() const { return progressBar ? progressBar->fillAmount : progress_; }

void LoadingLevel::SetProgress(float fill) {
    // The bar's fill is clamped to 0..1, so a step past the end stops at full.
    progress_ = std::clamp(fill, 0.0f, 1.0f);
    if (progressBar) progressBar->fillAmount = progress_;
}

void LoadingLevel::Describe(TypeBuilder<LoadingLevel>& t) {
    t.Field("hintIndex", &LoadingLevel::hintIndex)
        .Field("commercialShown", &LoadingLevel::commercialShown)
        .Field("progressBar", &LoadingLevel::progressBar)
        .Field("loadingMusic", &LoadingLevel::loadingMusic)
        .Field("hints", &LoadingLevel::hints)
        .Op("ShowHint", &LoadingLevel::ShowHint)
        .Op("ShowCommercial", &LoadingLevel::ShowCommercial);
}

GH_REGISTER_TYPE(LoadingLevel);

}  // namespace gh
