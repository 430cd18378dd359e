// start_menu_script.h - StartMenuScript, the start menu of "MainMenu": first-run settings, the
// three panels (general menu, level choice, options), level unlocking by progress, music volume,
// interface language, touch-control scheme, store links, quitting, and the advertising placed
// when panels change. levelToLoad hands the chosen level to the loading screen.
// Depends on: engine/core, engine/ui (Button, Slider), engine/audio (AudioSource),
//             engine/system (store pages), game/ads (AdvertiseScript), game/foundation.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "game/foundation/shared_values.h"

namespace gh {

class AudioSource;
class AudioClip;
class Button;
class Slider;

class StartMenuScript : public Behaviour {
public:
    // The level the loading screen loads next; lives for the whole run.
    static inline int& levelToLoad = shared::levelToLoad;

    // --- scene fields, in declared order ------------------------------------------------------
    Ref<Slider> musicSlider;          // its value is the "MusicVolume" setting
    ObjectRef startGameWindow;        // level choice
    ObjectRef optionsWindow;
    ObjectRef generalMenu;
    std::vector<Ref<Button>> levelButtons;     // button i loads level i + 1; first child: open mark
    std::vector<Ref<Button>> languageButtons;  // button i sets language i; first child: selection mark
    std::vector<Ref<Button>> difficultyButtons;  // choosers; children: caption, then the four names
    Ref<AudioSource> menuMusic;       // the source on this object, taken at creation
    Ref<Button> joystickButton;       // second child: selection sign
    Ref<Button> swipeButton;          // second child: selection sign
    std::shared_ptr<AudioClip> clickClip;  // a tick under every menu button
    Ref<Button> captionsButton;       // children: caption, "On", "Off"; the setting's state is shown
    Ref<Button> watchButton;          // level choice: turns watching on; child "Mark" shows it is on
    bool watchMode = false;           // a tap on a house watches its best run instead of playing it

    // --- operations bound to the menu's buttons -------------------------------------------------
    void OpenStartGameWindow();
    void OpenGeneralMenu();
    void OpenOptionsWindow();
    void CloseOptionsWindow();
    void LoadLevel(int level);
    void SetLanguage(int language);
    void SetDifficulty(int difficulty);  // steps from Normal, as stored; a closed one is refused
    void NextDifficulty();               // the next open difficulty, round again after the last
    void ToggleCaptions();               // sound captions on or off
    void ToggleWatchMode();              // the level choice's houses play, or show their best runs
    void WatchBestRun(int level);
    void ChooseSwContr();
    void ChooseJoystContr();
    void VoteApp();
    void OtherApps();
    void FirstGameLink();
    void QuitGame();

    // --- used inside the class ------------------------------------------------------------------
    void CheckStartSettings();
    void UpdateLanguage();
    void UpdateDifficulty();  // each chooser shows the chosen difficulty's name
    void ChangeContr();
    void SetActiveContrTypeSign();
    void UnlockLevelButtons();
    void UpdateCaptions();  // the captions switch shows ON or OFF
    void ShowBestTimes();
    void UpdateWatchMode();  // the switch's mark, and which houses can be tapped  // each won level's tile: its "Open/Best" row with the time

    void OnCreate() override;
    void OnFrame() override;
    uint8_t Steps() const override { return kStepFrame; }

    static void Describe(TypeBuilder<StartMenuScript>& t);
};

}  // namespace gh
