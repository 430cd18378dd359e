// in_game_ui_control.h - InGameUIControl, the in-game interface of a level scene (on "Canvas").
//
// Offers: the options, help and tasks windows (each pauses play), restart, exit, continue to the
//         next level, the store link, the interstitial moments and their repeating timer, the
//         ghost-mode offer (a rewarded video, or at once with advertising removed), and the
//         scene-wired interface objects the player controller shows, hides and fills.
// Depends on: engine/core, engine/ui widgets, engine/services (the advertising services),
//         AdvertiseScript (game/ads), ControlChangeScript (game/menus), FirstPersonController.
#pragma once
#include <string>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/services/ads_services.h"

namespace gh {

class Button;
class Slider;
class Text;
class ControlChangeScript;
class FirstPersonController;

class InGameUIControl : public Behaviour, public AdLoadListener, public AdShowListener {
public:
    // Advertising-service placement of the ghost-mode video.
    static inline const std::string videoPlacement = "Android_rewardedVideo";
    // Mediation rewarded unit of this interface, a different unit from the ad manager's.
    static const std::string& mediationRewardedUnit();

    // --- fields, in declared order ------------------------------------------------------------
    int mediationRewardedAttempts = 0;  // failed mediation rewarded loads since the last success
    int rewardedLoadAttempts = 0;       // failed loads of videoPlacement since the last success
    Ref<Text> trapCountText;            // taken at start from the object named "TrapsText"
    ObjectRef setTrapButton;
    ObjectRef ghostButtonStartTasks;    // looked up by name at start
    ObjectRef ghostButtonSettings;      // looked up by name at start
    ObjectRef ghostButtonTasks;         // looked up by name at start
    Ref<Slider> sensitivitySlider;
    Ref<Slider> soundVolumeSlider;
    Ref<Slider> musicVolumeSlider;
    Ref<Slider> staminaBar;
    ObjectRef staminaPanel;
    Ref<Slider> throwPowerBar;
    TemplateRef spawnTemplate;          // instantiated at creation at spawnPoint
    ObjectRef spawnPoint;
    ObjectRef optionsWindow;
    ObjectRef tasksWindow;
    ObjectRef helpWindow;
    ObjectRef timedNotice;              // removed 6 s after the level starts
    ObjectRef hudElement1;
    ObjectRef hudElement2;
    ObjectRef hudElement3;
    ObjectRef gameOverWindow;
    ObjectRef levelCompleteWindow;
    ObjectRef itemIcon;
    ObjectRef eatButton;
    ObjectRef goldKeyIcon;
    ObjectRef redKeyIcon;
    ObjectRef greenKeyIcon;
    ObjectRef safeKeyIcon;
    ObjectRef openLockButton;           // carries a Button widget
    ObjectRef hideButton;
    ObjectRef unhideButton;
    ObjectRef doorButton;               // carries a Button widget
    Ref<Button> pickButton;
    Ref<Button> dropButton;
    ObjectRef activateButton;
    ObjectRef deactivateButton;
    ObjectRef hudElement4;
    ObjectRef hudElement5;
    ObjectRef hudElement6;
    ObjectRef hudElement7;
    Ref<Text> donutCountText;
    Ref<ControlChangeScript> controlChange;  // the one on this object, at start
    Ref<FirstPersonController> player;       // of the object tagged "Player", at start

    // --- operations bound to on-screen controls -------------------------------------------------
    void OpenOptionsWindow();
    void CloseOptionsWindow();
    void OpenHelpWindow();
    void CloseHelpWindow();
    void OpenCurrentTasksWindow();
    void CloseTasks();
    void RestartGame();
    void ExitToMenu();
    void ContinueGame();
    void WatchRewardVideo();
    void RateAppLink();

    // --- advertising moments --------------------------------------------------------------------
    void ShowCommercial();
    // The repeating timer's interstitial, skipped while the remote ads-off flag is set.
    void Show();
    void LoadRewardZeltaAd();
    void ShowRewardAd();
    void LoadMediationRewarded();
    void InitializeRewardedAds1();
    void OnMediationReward(const std::string& unit, const MediationReward& reward, const MediationAdInfo& info);
    void OnLevelSceneUnloaded(const SceneInfo& scene);

    // --- advertising-service listener -----------------------------------------------------------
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

    static void Describe(TypeBuilder<InGameUIControl>& t);

private:
    void Retry(int& attempts, const char* name, void (InGameUIControl::*load)());
    void HideGhostOffers(bool includeStartTasks);
    int unloadListener_ = 0;
};

}  // namespace gh
