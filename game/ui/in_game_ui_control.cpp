// in_game_ui_control.cpp - the in-game interface: windows and pause, level flow, advertising
// moments and the ghost-mode offer.
#include "engine/system/system.h"
#include "game/ui/in_game_ui_control.h"
#include "game/ads/mediation_handlers.h"

#include <string>

#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/ads/advertise_script.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/foundation/shared_values.h"
#include "game/menus/control_change_script.h"
#include "game/player/first_person_controller.h"

namespace gh {

namespace {
// The repeating interstitial: first after two minutes of play, then every five.
constexpr float kFirstCommercialDelay = 120.0f;
// Counted from the first showing: with the 120 second delay the calls fall at 120, 420 and 720
// seconds of game time.
constexpr float kCommercialPeriod = 300.0f;
// The start-of-level notice stays this long.
constexpr float kTimedNoticeLifetime = 6.0f;
// Levels count from 1, so the number of levels is also the number of the last one.
constexpr int kLastLevel = names::kLevelCount;

// A reference, not a copy: assigning to it in ContinueGame changes the shared value itself.
inline int& levelToLoad = shared::levelToLoad;  // StartMenuScript's: the level "Loading" loads next

void SetShown(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}

// A plain switch with no count of open windows: the last call decides whether time runs.
void SetPlaying(bool playing) { GameTime().scale = playing ? 1.0f : 0.0f; }

// May be null when no ad manager exists, so callers test the result before using it.
AdvertiseScript* AdManager() { return AdvertiseScript::instance.get(); }

// An object by name: an active one anywhere, else one (possibly hidden) below the given root.
Object* FindByName(std::string_view name, const Object* under) {
    // An active object wins wherever it is in the scene; the slower walk below runs only when
    // there is none.
    if (Object* o = FindObject(name)) return o;
    Object* found = nullptr;
    ForEachObject([&](Object& o) {
        // The walk is not stopped at a match, so the test of found keeps the first one and passes
        // over the rest.
        if (found || o.Name() != name || o.IsDestroyed()) return;
        // Starts at the object itself, so the root counts as being under itself. With a null root
        // nothing matches, as p is never null inside the loop.
        for (const Object* p = &o; p; p = p->Parent())
            if (p == under) {
                found = &o;
                return;
            }
    });
    return found;
}

// The system browser opens the page (engine/system: no shell; the event stream records it).
void OpenUrl(const std::string& url) {
    Log("Open URL: " + url);
    // The gh:: qualifier is needed: without it the name would be looked up in this unnamed
    // namespace first and the function would call itself.
    gh::OpenUrl(url);
}
}  // namespace

const std::string& InGameUIControl::mediationRewardedUnit() {
    // A unit of its own; without a setting it is derived from the ad manager's so that the two
    // stay different, as the ad manager reacts to this unit's events as to its own.
    static const std::string unit = [] {
        // Runs once, at the first call; a setting changed later is not seen until the program
        // starts again.
        std::string u = AppSettings().GetString("ads.inGameRewardedUnitId");
        // With no unit of its own and an ads.rewardedUnitId of "abc", the result is "abc-ingame".
        return u.empty() ? AppSettings().GetString("ads.rewardedUnitId") + "-ingame" : u;
    }();
    return unit;
}

// ---------------------------------------------------------------------------------------------
// Creation and start

void InGameUIControl::OnCreate() {
    if (spawnTemplate) {
        // Without a spawn point the copy goes to the world origin, unrotated: the quaternion's
        // first number is w, so 1, 0, 0, 0 is the identity.
        Vec3 position = spawnPoint ? spawnPoint->Position() : Vec3(0);
        Quat rotation = spawnPoint ? spawnPoint->Rotation() : Quat(1, 0, 0, 0);
        if (!Instantiate(spawnTemplate, position, rotation))
            LogWarning("InGameUIControl on " + Owner()->Path() + ": spawnTemplate '" + spawnTemplate->name +
                       "' could not be instantiated");
    }
}

// The order matters in places. The player is found first because the donut counter reads it. The
// lookups by name come before the windows are hidden, because a hidden object is found only below
// this one, while an active one is found anywhere.
void InGameUIControl::OnStart() {
    // 1. partners
    Object* playerObject = FindWithTag(names::kPlayerTag);
    // Stays null when the tag or the component is missing; the level then runs with a warning, and
    // later uses of player test it.
    player = playerObject ? playerObject->Get<FirstPersonController>() : nullptr;
    if (!player) LogWarning("InGameUIControl on " + Owner()->Path() + ": no object tagged \"Player\" with a FirstPersonController");
    controlChange = Owner()->Get<ControlChangeScript>();

    // 2. no banner during play
    if (AdvertiseScript* ads = AdManager()) ads->HideBanner();

    // 3. the ghost-mode video
    LoadRewardZeltaAd();
    // Sets up the second source of the ghost-mode reward: ShowFailed turns to this mediation unit
    // when the placement loaded above cannot be shown.
    InitializeRewardedAds1();

    // 4. trap counter
    Object* trapsText = FindByName(names::kTrapsText, Owner());
    trapCountText = trapsText ? trapsText->Get<Text>() : nullptr;
    SetShown(setTrapButton, false);

    // 5. ghost-mode offers (a missing one stays empty)
    ghostButtonStartTasks = FindByName(names::kGhostModeButtonStartTasks, Owner());
    // These offers may sit in a window that is closed at the start, which is why FindByName also
    // searches hidden objects below this one.
    ghostButtonSettings = FindByName(names::kGhostModeButtonSettings, Owner());
    ghostButtonTasks = FindByName(names::kGhostModeButtonTasks, Owner());

    // 6. the repeating interstitial, in game time
    InvokeRepeating("Show", kFirstCommercialDelay, kCommercialPeriod, [this] { Show(); });

    // 7. everything that waits for its moment starts hidden
    for (Object* o : {optionsWindow.get(), tasksWindow.get(), helpWindow.get(), unhideButton.get(), hideButton.get(),
                      eatButton.get(), gameOverWindow.get(), levelCompleteWindow.get(), doorButton.get(), itemIcon.get(),
                      goldKeyIcon.get(), redKeyIcon.get(), greenKeyIcon.get(), safeKeyIcon.get(), openLockButton.get(),
                      pickButton ? pickButton->Owner() : nullptr, activateButton.get(), deactivateButton.get()})
        SetShown(o, false);

    // 8. donut counter
    if (donutCountText && player) donutCountText->text = std::to_string(player->donutCount);

    // 9. the start-of-level notice goes after a while
    if (timedNotice) Destroy(timedNotice, kTimedNoticeLifetime);
}

void InGameUIControl::OnDestroy() {
    // The level is ending: the scene-unloaded notice comes only after this object is gone, so the
    // reward handler leaves now. The other handlers go quiet with this object's life token.
    AdMediationService().RewardedReceivedReward.Remove(this, "OnMediationReward");
    // An id of 0 means no listener was added. Clearing it afterwards keeps a second call from
    // removing the same id again.
    if (unloadListener_) Scenes().RemoveUnloadListener(unloadListener_);
    unloadListener_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Windows

void InGameUIControl::OpenOptionsWindow() {
    // The banner belongs to the options window alone: OnStart and CloseOptionsWindow hide it, and
    // the help and tasks windows do not touch it.
    if (AdvertiseScript* ads = AdManager()) ads->ShowBanner();
    SetShown(optionsWindow, true);
    if (player) player->UpdateSensitOptions();
    if (controlChange) {
        controlChange->SetActiveContrTypeSign();
        controlChange->ChangeContr();
    }
    // Stops game time, and with it the countdown to the repeating interstitial.
    SetPlaying(false);
}

void InGameUIControl::CloseOptionsWindow() {
    SetShown(optionsWindow, false);
    if (AdvertiseScript* ads = AdManager()) ads->HideBanner();
    if (player) player->UpdateSensitOptions();
    // Time runs again before the interstitial is asked for, so play resumes whether or not an ad
    // appears.
    SetPlaying(true);
    // The remoteAdsOff test stands at each call of ShowCommercial, which does not make it itself.
    // A new caller has to test it too.
    if (!AdvertiseScript::remoteAdsOff) ShowCommercial();
}

void InGameUIControl::OpenHelpWindow() {
    SetShown(helpWindow, true);
    SetPlaying(false);
}

void InGameUIControl::CloseHelpWindow() {
    SetShown(helpWindow, false);
    SetPlaying(true);
    if (!AdvertiseScript::remoteAdsOff) ShowCommercial();
}

void InGameUIControl::OpenCurrentTasksWindow() {
    SetShown(tasksWindow, true);
    // Pauses as the other windows do, so CloseTasks must be the way out: hiding the window by
    // itself would leave time stopped.
    SetPlaying(false);
}

void InGameUIControl::CloseTasks() {
    SetShown(tasksWindow, false);
    SetPlaying(true);
    if (!AdvertiseScript::remoteAdsOff) ShowCommercial();
}

// ---------------------------------------------------------------------------------------------
// Level flow

void InGameUIControl::RestartGame() {
    // The scale may still be 0 from an open window, and OnStart does not set it, so it is put back
    // before the scene loads.
    SetPlaying(true);
    if (!AdvertiseScript::remoteAdsOff) ShowCommercial();
    Scenes().LoadScene(Scenes().ActiveIndex());
}

void InGameUIControl::ExitToMenu() {
    SetPlaying(true);
    if (!AdvertiseScript::remoteAdsOff) ShowCommercial();
    Scenes().LoadScene(names::kMainMenu);
}

void InGameUIControl::ContinueGame() {
    SetPlaying(true);
    // Asked for before either scene load, and not subject to remoteAdsOff as the interstitials
    // are.
    if (AdvertiseScript* ads = AdManager()) ads->ShowRewardedVideo();
    // Without a player the level number is unknown; it is taken as the last, which leads to the
    // main menu instead of to a level that may not exist.
    const int level = player ? player->levelNumber : kLastLevel;
    if (level == kLastLevel) {
        Scenes().LoadScene(names::kMainMenu);
        return;
    }
    // Set before the loading scene is requested, since that scene takes its target from here.
    // After level 2, if it is not the last, the value is 3.
    levelToLoad = level + 1;
    Scenes().LoadScene(names::kLoading);
}

void InGameUIControl::RateAppLink() { OpenUrl(AppSettings().GetString("store.gamePage")); }

// ---------------------------------------------------------------------------------------------
// Advertising moments

void InGameUIControl::ShowCommercial() {
    if (AdvertiseScript* ads = AdManager()) ads->ShowSimpleAd();
}

void InGameUIControl::Show() {
    // Tested at each firing of the timer, so a switch to remoteAdsOff in the middle of a level
    // takes effect at the next one.
    if (!AdvertiseScript::remoteAdsOff) ShowCommercial();
}

void InGameUIControl::LoadRewardZeltaAd() {
    Log("Loading Ad: " + videoPlacement);
    // Passing this object as the listener brings the outcome back to AdLoaded or AdFailedToLoad.
    AdNetworkService().AdsLoad(videoPlacement, this);
}

// The outcome arrives in ShowCompleted or ShowFailed; nothing is granted at this point.
void InGameUIControl::ShowRewardAd() { AdNetworkService().AdsShow(videoPlacement, this); }

void InGameUIControl::LoadMediationRewarded() { AdMediationService().MediationLoadRewarded(mediationRewardedUnit()); }

void InGameUIControl::InitializeRewardedAds1() {
    // Handlers added with this object as owner go quiet once it is destroyed.
    AddMediationRewardedHandlers(this);
    // Comes after the handlers are added, so that an answer that arrives at once still finds them.
    LoadMediationRewarded();
    // The listener holds a Ref and tests it instead of capturing this, so a scene unloaded after
    // this object has gone does nothing.
    Ref<InGameUIControl> self(this);
    unloadListener_ = Scenes().AddUnloadListener([self](const SceneInfo& scene) {
        if (self) self->OnLevelSceneUnloaded(scene);
    });
}

void InGameUIControl::Retry(int& attempts, const char* name, void (InGameUIControl::*load)()) {
    // The counter goes on by reference, so the count survives from one try to the next. The name
    // and the method pointer must stand for the same load.
    RetryLoad(this, attempts, name, load);
}

void InGameUIControl::OnLevelSceneUnloaded(const SceneInfo& scene) {
    // Unloading the startup scene leaves the handler in place. Removal goes by owner and name, so
    // the string must match the one the handler was added under.
    if (scene.buildIndex != names::kStartupSceneIndex)
        AdMediationService().RewardedReceivedReward.Remove(this, "OnMediationReward");
}

// ---------------------------------------------------------------------------------------------
// Ghost mode

void InGameUIControl::HideGhostOffers(bool includeStartTasks) {
    // A completed placement video passes false and leaves this offer as it is; the other two ways
    // to ghost mode pass true.
    if (includeStartTasks) SetShown(ghostButtonStartTasks, false);
    SetShown(ghostButtonSettings, false);
    SetShown(ghostButtonTasks, false);
}

void InGameUIControl::WatchRewardVideo() {
    // With ads removed there is no video to watch, so the press itself grants ghost mode and takes
    // the offers away.
    if (AdsRemoved()) {
        if (player) player->ghostMode = true;
        HideGhostOffers(true);
        return;
    }
    // Already in ghost mode: another video would earn nothing. Without a player the video is still
    // shown.
    if (player && player->ghostMode) return;
    ShowRewardAd();
}

void InGameUIControl::OnMediationReward(const std::string& unit, const MediationReward&, const MediationAdInfo&) {
    // The service reports rewards for other units too, such as the ad manager's; without this test
    // one of those would switch on ghost mode here.
    if (unit != mediationRewardedUnit()) return;
    if (player) player->ghostMode = true;
    HideGhostOffers(true);
}

// ---------------------------------------------------------------------------------------------
// Advertising-service callbacks (of this object's own loads and shows)

void InGameUIControl::AdLoaded(const std::string&) {
    Log("Ad Loaded: " + videoPlacement);
    // A success clears the count, so a later failure starts again from the first try instead of
    // carrying on from old ones.
    rewardedLoadAttempts = 0;
}

void InGameUIControl::AdFailedToLoad(const std::string& placementId, AdLoadError, const std::string&) {
    // Failures of other placements are ignored, as a retry here would load the wrong video.
    if (placementId == videoPlacement)
        Retry(rewardedLoadAttempts, "LoadRewardZeltaAd", &InGameUIControl::LoadRewardZeltaAd);
}

void InGameUIControl::ShowFailed(const std::string& placementId, AdShowError, const std::string&) {
    AdMediation& mediation = AdMediationService();
    // The fallback is used only if its video is already loaded. If it is not, the press ends
    // without a video and ghost mode stays as it was. A reward from the fallback comes through
    // OnMediationReward.
    if (placementId == videoPlacement && mediation.MediationIsRewardedReady(mediationRewardedUnit()))
        mediation.MediationShowRewarded(mediationRewardedUnit());
}

void InGameUIControl::ShowCompleted(const std::string& placementId, AdCompletionState state) {
    // Only a video watched to its end earns the reward; any other end state leaves ghost mode and
    // the offers unchanged.
    if (placementId != videoPlacement || state != AdCompletionState::COMPLETED) return;
    Log("Zelta Ads Rewarded Ad Completed");
    if (player) player->ghostMode = true;
    HideGhostOffers(false);  // the start-tasks offer keeps its state
    // Asks for the next video straight away, so that one can be ready when it is wanted.
    LoadRewardZeltaAd();
}

// The strings are the registered names and stand apart from the members: a member can be renamed
// freely while its string stays, but a changed string breaks whatever refers to it by name.
void InGameUIControl::Describe(TypeBuilder<InGameUIControl>& t) {
    using C = InGameUIControl;
    t.Field("mediationRewardedAttempts", &C::mediationRewardedAttempts)
        .Field("rewardedLoadAttempts", &C::rewardedLoadAttempts)
        .Field("trapCountText", &C::trapCountText)
        .Field("setTrapButton", &C::setTrapButton)
        .Field("ghostButtonStartTasks", &C::ghostButtonStartTasks)
        .Field("ghostButtonSettings", &C::ghostButtonSettings)
        .Field("ghostButtonTasks", &C::ghostButtonTasks)
        .Field("sensitivitySlider", &C::sensitivitySlider)
        .Field("soundVolumeSlider", &C::soundVolumeSlider)
        .Field("musicVolumeSlider", &C::musicVolumeSlider)
        .Field("staminaBar", &C::staminaBar)
        .Field("staminaPanel", &C::staminaPanel)
        .Field("throwPowerBar", &C::throwPowerBar)
        .Field("spawnTemplate", &C::spawnTemplate)
        .Field("spawnPoint", &C::spawnPoint)
        .Field("optionsWindow", &C::optionsWindow)
        .Field("tasksWindow", &C::tasksWindow)
        .Field("helpWindow", &C::helpWindow)
        .Field("timedNotice", &C::timedNotice)
        .Field("hudElement1", &C::hudElement1)
        .Field("hudElement2", &C::hudElement2)
        .Field("hudElement3", &C::hudElement3)
        .Field("gameOverWindow", &C::gameOverWindow)
        .Field("levelCompleteWindow", &C::levelCompleteWindow)
        .Field("itemIcon", &C::itemIcon)
        .Field("eatButton", &C::eatButton)
        .Field("goldKeyIcon", &C::goldKeyIcon)
        .Field("redKeyIcon", &C::redKeyIcon)
        .Field("greenKeyIcon", &C::greenKeyIcon)
        .Field("safeKeyIcon", &C::safeKeyIcon)
        .Field("openLockButton", &C::openLockButton)
        .Field("hideButton", &C::hideButton)
        .Field("unhideButton", &C::unhideButton)
        .Field("doorButton", &C::doorButton)
        .Field("pickButton", &C::pickButton)
        .Field("dropButton", &C::dropButton)
        .Field("activateButton", &C::activateButton)
        .Field("deactivateButton", &C::deactivateButton)
        .Field("hudElement4", &C::hudElement4)
        .Field("hudElement5", &C::hudElement5)
        .Field("hudElement6", &C::hudElement6)
        .Field("hudElement7", &C::hudElement7)
        .Field("donutCountText", &C::donutCountText)
        .Field("controlChange", &C::controlChange)
        .Field("player", &C::player)
        .Op("OpenOptionsWindow", &C::OpenOptionsWindow)
        .Op("CloseOptionsWindow", &C::CloseOptionsWindow)
        .Op("OpenHelpWindow", &C::OpenHelpWindow)
        .Op("CloseHelpWindow", &C::CloseHelpWindow)
        .Op("OpenCurrentTasksWindow", &C::OpenCurrentTasksWindow)
        .Op("CloseTasks", &C::CloseTasks)
        .Op("RestartGame", &C::RestartGame)
        .Op("ExitToMenu", &C::ExitToMenu)
        .Op("ContinueGame", &C::ContinueGame)
        .Op("WatchRewardVideo", &C::WatchRewardVideo)
        .Op("RateAppLink", &C::RateAppLink)
        .Op("Show", &C::Show);
}

GH_REGISTER_TYPE(InGameUIControl);

}  // namespace gh
