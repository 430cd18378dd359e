// start_menu_script.cpp - the start menu.
#include "game/menus/start_menu_script.h"

#include <iterator>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/system/system.h"
#include "engine/ui/ui.h"
#include "game/ads/advertise_script.h"
#include "game/foundation/difficulty.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/replay/best_runs.h"
#include "game/replay/run_keeper.h"

namespace gh {

namespace {
constexpr int kSwipeScheme = 0;
constexpr int kJoystickScheme = 1;
// Levels are numbered from 1, so the level count is also the number of the last level and the
// highest progress value accepted below.
constexpr int kLastLevel = names::kLevelCount;

// Application settings holding the two store pages.
constexpr const char* kGameStorePageSetting = "store.gamePage";     // gameStorePageUrl
constexpr const char* kOtherGamesPageSetting = "store.makerPage";  // otherGamesPageUrl

// Null while no instance is held, so each caller tests the result before using it.
AdvertiseScript* AdManager() { return AdvertiseScript::instance.get(); }

// Takes null, so an unset panel or a child that was not found can be passed straight in.
void SetShown(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}
// Marks are found by position here, so the order of a button's children in the scene matters:
// child 0 is the open or selection mark, child 1 the sign of a control scheme.
Object* FirstChildOf(const Ref<Button>& button) { return button ? button->Owner()->Child(0) : nullptr; }
Object* SecondChildOf(const Ref<Button>& button) { return button ? button->Owner()->Child(1) : nullptr; }
void SetInteractable(const Ref<Button>& button, bool interactable) {
    if (button) button->interactable = interactable;
}
// Open or closed: interactable, with its first child (open mark, selection mark) shown or not.
void SetButtonState(const Ref<Button>& button, bool interactable, bool firstChildShown) {
    // The two flags are independent: an open level is true and true, a closed one false and false,
    // the current language false and true, and any other language true and false.
    SetInteractable(button, interactable);
    SetShown(FirstChildOf(button), firstChildShown);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and frame

void StartMenuScript::OnCreate() {
    // In play the in-game windows stop time; the menu always starts running and audible.
    GameTime().scale = 1.0f;
    SetListenerVolume(1.0f);
    // Taken before CheckStartSettings, which sets the volume of this source.
    menuMusic = Owner()->Get<AudioSource>();
    CheckStartSettings();
    UpdateLanguage();
    ChangeContr();
    // Level 1 stays as authored (open); every other level starts closed.
    for (size_t i = 1; i < levelButtons.size(); ++i) SetButtonState(levelButtons[i], false, false);
    // The options window is hidden now; its buttons get their real states when it opens.
    for (const Ref<Button>& b : languageButtons) SetButtonState(b, false, false);
    // Must follow the loop that closes the levels, or that loop would close the ones opened here.
    UnlockLevelButtons();
    // ChangeContr sets the sign only for a known scheme; this call also hides both signs when the
    // stored value is neither.
    SetActiveContrTypeSign();
    UpdateDifficulty();
    UpdateCaptions();
    ShowBestTimes();
    // Comes last because it has the final say on which level buttons can be tapped.
    UpdateWatchMode();
}

// The slider is polled, not listened to: its value goes to the store and the music in each frame.
// CheckStartSettings must therefore have moved the slider to the stored volume first, or the first
// frame would overwrite the setting with the slider's authored position. Without a slider the
// music keeps the volume set at creation.
void StartMenuScript::OnFrame() {
    if (!musicSlider) return;
    const float volume = musicSlider->Value();
    Store().SetFloat(keys::kMusicVolume, volume);
    if (menuMusic) menuMusic->SetVolume(volume);
}

// ---------------------------------------------------------------------------------------------
// Settings, language, scheme, progress

void StartMenuScript::CheckStartSettings() {
    // Zero means that the defaults have not been written yet. The flag is set in the same block,
    // so later starts keep the player's own settings.
    if (Store().GetInt(keys::kFirstTimeInGame) == 0) {
        Store().SetInt(keys::kFirstTimeInGame, keys::kFirstTimeDone);
        Store().SetFloat(keys::kSensitivity, keys::kFirstSensitivity);
        Store().SetInt(keys::kLanguage, keys::kFirstLanguage);
        Store().SetFloat(keys::kVolume, keys::kFirstVolume);
        Store().SetFloat(keys::kMusicVolume, keys::kFirstMusicVolume);
        if (menuMusic) menuMusic->SetVolume(1.0f);
    }
    // Read back after the defaults are stored, so the first run and later runs take the same path
    // to the source and the slider.
    const float musicVolume = Store().GetFloat(keys::kMusicVolume);
    if (menuMusic) menuMusic->SetVolume(musicVolume);
    if (musicSlider) musicSlider->SetValue(musicVolume);
    // Whatever was left visible in the scene, the menu starts with the general menu alone.
    SetShown(optionsWindow, false);
    SetShown(startGameWindow, false);
    SetShown(generalMenu, true);
}

// Clears every button before marking one, so the previous choice needs no tracking. With language
// 2 stored, button 2 ends up marked and not tappable, and the others tappable and unmarked.
void StartMenuScript::UpdateLanguage() {
    for (const Ref<Button>& b : languageButtons) SetButtonState(b, true, false);
    // The current language cannot be chosen again; a value off the list marks nothing.
    const int language = Store().GetInt(keys::kLanguage);
    if (language >= 0 && size_t(language) < languageButtons.size())
        SetButtonState(languageButtons[size_t(language)], false, true);
}

void StartMenuScript::UpdateDifficulty() {
    // Each chooser's children: its caption, then the four names; the chosen one is shown.
    const Difficulty chosen = ChosenDifficulty();
    for (const Ref<Button>& b : difficultyButtons) {
        if (!b) continue;
        // Child 0 is the caption, hence the shift by one: if the third difficulty is chosen, i is
        // 2 and child 3 is shown while the other names are hidden.
        for (size_t i = 0; i < std::size(kAllDifficulties); ++i)
            SetShown(b->Owner()->Child(int(i) + 1), kAllDifficulties[i] == chosen);
    }
}

// Brings the two scheme buttons in line with the store: the scheme in use cannot be tapped, the
// other can. Any value other than these two leaves both buttons as they were.
void StartMenuScript::ChangeContr() {
    const int scheme = Store().GetInt(keys::kContrType);
    if (scheme == kSwipeScheme) {
        SetInteractable(swipeButton, false);
        SetInteractable(joystickButton, true);
        SetActiveContrTypeSign();
    } else if (scheme == kJoystickScheme) {
        SetInteractable(swipeButton, true);
        SetInteractable(joystickButton, false);
        SetActiveContrTypeSign();
    }
}

void StartMenuScript::SetActiveContrTypeSign() {
    // Both signs go first, so at most one is shown afterwards.
    SetShown(SecondChildOf(swipeButton), false);
    SetShown(SecondChildOf(joystickButton), false);
    const int scheme = Store().GetInt(keys::kContrType);
    if (scheme == kSwipeScheme) SetShown(SecondChildOf(swipeButton), true);
    else if (scheme == kJoystickScheme) SetShown(SecondChildOf(joystickButton), true);
}

void StartMenuScript::UnlockLevelButtons() {
    // Winning level k opens level k + 1; having won the last level opens them all.
    const int completed = Store().GetInt(keys::kCompletedLevels);
    // With no level won, or a value beyond the last level, nothing is opened here and only level 1
    // stays open.
    if (completed < 1 || completed > kLastLevel) return;
    // Index i holds level i + 1, so the index equal to completed is the next level. If there were
    // 5 levels, completed 2 would open indexes 1 and 2, which are levels 2 and 3; completed 5 is
    // cut to 4, the index of level 5.
    const int lastOpened = completed < kLastLevel ? completed : kLastLevel - 1;
    for (int i = 1; i <= lastOpened && size_t(i) < levelButtons.size(); ++i)
        SetButtonState(levelButtons[size_t(i)], true, true);
}

void StartMenuScript::UpdateCaptions() {
    if (!captionsButton) return;
    const bool on = Store().GetInt(keys::kCaptions) != 0;
    Object* b = captionsButton->Owner();
    // The two states are found by name, so the children must keep the names "On" and "Off".
    SetShown(b->FindChild("On"), on);
    SetShown(b->FindChild("Off"), !on);
}

void StartMenuScript::ToggleCaptions() {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    // Any nonzero value counts as on and becomes 0. The store is written before UpdateCaptions,
    // which reads it again.
    Store().SetInt(keys::kCaptions, Store().GetInt(keys::kCaptions) != 0 ? 0 : 1);
    UpdateCaptions();
}

void StartMenuScript::ToggleWatchMode() {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    // Only a request: UpdateWatchMode turns the mode off again when no level has a kept run.
    watchMode = !watchMode;
    UpdateWatchMode();
}

// Watch mode ends only once the keeper has accepted the run. With no keeper, or when Watch returns
// false, the mode stays on and the menu is left as it is. levelToLoad is not touched here.
void StartMenuScript::WatchBestRun(int level) {
    RunKeeper* keeper = RunKeeper::Current();
    if (!keeper || !keeper->Watch(level)) return;
    watchMode = false;
}

void StartMenuScript::UpdateWatchMode() {
    bool anyRun = false;
    for (int level = 1; level <= int(levelButtons.size()); ++level) anyRun = anyRun || HasBestRun(level);
    // Settled before the mark and the houses are drawn, since both depend on the mode.
    if (!anyRun) watchMode = false;
    if (watchButton) {
        watchButton->interactable = anyRun;
        SetShown(watchButton->Owner()->FindChild("Mark"), watchMode);
    }
    // Watching, only the houses with a kept run can be tapped, and show an eye for the stopwatch.
    const int completed = Store().GetInt(keys::kCompletedLevels);
    // The same rule as in UnlockLevelButtons, with 0 for no further level; the two must change
    // together, or this method would undo what the other opened.
    const int lastOpened = completed >= 1 && completed <= kLastLevel ? (completed < kLastLevel ? completed : kLastLevel - 1) : 0;
    for (size_t i = 0; i < levelButtons.size(); ++i) {
        if (!levelButtons[i]) continue;
        const bool open = i == 0 || int(i) <= lastOpened;
        const bool run = watchMode && HasBestRun(int(i) + 1);
        // Outside watch mode this is just open. While watching, a house needs both: with completed
        // at 1, level 3 (i = 2) stays closed even if a run is kept for it.
        levelButtons[i]->interactable = open && (!watchMode || run);
        // A house with nothing to watch fades while watching.
        Object* openMark = levelButtons[i]->Owner()->FindChild("Open");
        // Full opacity is written back as well, so that leaving watch mode removes the fade.
        if (Image* mark = openMark ? openMark->Get<Image>() : nullptr) mark->color.a = watchMode && !run ? 0.35f : 1.0f;
        if (Object* best = levelButtons[i]->Owner()->FindChild("Open/Best")) {
            // Only the icon inside the row is swapped; whether the row itself is shown was decided
            // by ShowBestTimes.
            SetShown(best->FindChild("Icon"), !run);
            SetShown(best->FindChild("Watch"), run);
        }
    }
}

void StartMenuScript::ShowBestTimes() {
    // A won level's tile shows its best time under the house's name.
    for (size_t i = 0; i < levelButtons.size(); ++i) {
        if (!levelButtons[i]) continue;
        Object* best = levelButtons[i]->Owner()->FindChild("Open/Best");
        if (!best) continue;
        // Zero or less counts as no time: the text is emptied and the whole row hidden.
        const float seconds = BestTime(int(i) + 1);
        if (Object* value = best->FindChild("Value"))
            if (Text* t = value->Get<Text>()) t->text = seconds > 0.0f ? FormatRunTime(seconds) : std::string();
        SetShown(best, seconds > 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Panels

void StartMenuScript::OpenStartGameWindow() {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    SetShown(generalMenu, false);
    SetShown(startGameWindow, true);
    // The difficulty can also be changed in the options, so the choosers are refreshed each time
    // this panel opens.
    UpdateDifficulty();
}

// The way back from the level choice. The options window is not touched, as CloseOptionsWindow
// handles that one.
void StartMenuScript::OpenGeneralMenu() {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    if (AdvertiseScript* ads = AdManager()) ads->ShowBanner();
    SetShown(startGameWindow, false);
    SetShown(generalMenu, true);
    // The simple ad has a further condition that the banner lacks: remoteAdsOff must be false.
    if (AdvertiseScript* ads = AdManager(); ads && !AdvertiseScript::remoteAdsOff) ads->ShowSimpleAd();
}

void StartMenuScript::OpenOptionsWindow() {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    SetShown(optionsWindow, true);
    SetShown(generalMenu, false);
    SetShown(startGameWindow, false);
    // The banner is hidden while the options are open and requested again by CloseOptionsWindow.
    if (AdvertiseScript* ads = AdManager()) ads->HideBanner();
    // OnCreate left every language button disabled and unmarked; this gives them their real
    // states.
    UpdateLanguage();
    UpdateDifficulty();
    UpdateCaptions();
}

void StartMenuScript::CloseOptionsWindow() {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    SetShown(optionsWindow, false);
    SetShown(generalMenu, true);
    if (AdvertiseScript* ads = AdManager()) ads->ShowBanner();
    UpdateLanguage();
    if (AdvertiseScript* ads = AdManager(); ads && !AdvertiseScript::remoteAdsOff) ads->ShowSimpleAd();
}

// ---------------------------------------------------------------------------------------------
// Choices

void StartMenuScript::LoadLevel(int level) {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    // Tested before levelToLoad is written, so watching a run does not change the level handed to
    // the loading screen.
    if (watchMode) return WatchBestRun(level);  // the house's best run instead of a new one
    // Set before the scene change, because the loading screen takes its level from here.
    levelToLoad = level;
    Scenes().LoadScene(names::kLoading);
}

void StartMenuScript::SetLanguage(int language) {
    // Stored first: the buttons and the texts both read the language back from the store. The
    // general menu, hidden while the options are open, gets its texts in the new language when it
    // is shown again.
    Store().SetInt(keys::kLanguage, language);
    UpdateLanguage();
    // Texts translate on activation: hide and show the window so its texts read the new language.
    if (optionsWindow) {
        optionsWindow->SetActive(false);
        optionsWindow->SetActive(true);
    }
}

void StartMenuScript::SetDifficulty(int difficulty) {
    // Matching against the list drops numbers that name no difficulty, and the open test refuses a
    // closed one. Either way the stored choice stays and the choosers are redrawn from it.
    for (Difficulty d : kAllDifficulties)
        if (int(d) == difficulty && IsDifficultyOpen(d, Store().GetInt(keys::kCompletedLevels), AppSettings()))
            StoreDifficulty(d);
    UpdateDifficulty();
}

void StartMenuScript::NextDifficulty() {
    if (menuMusic) menuMusic->PlayOneShot(clickClip);
    // Easy, Normal, Hard, Nightmare and round again, passing over a closed Nightmare.
    const int completed = Store().GetInt(keys::kCompletedLevels);
    const size_t count = std::size(kAllDifficulties);
    size_t at = 0;
    while (at < count && kAllDifficulties[at] != ChosenDifficulty()) ++at;
    // Steps run from 1 to count, so the current difficulty is tried last. With four entries and
    // Hard at index 2, step 1 gives 3, Nightmare; if that is closed, step 2 gives (2 + 2) % 4 = 0,
    // Easy.
    for (size_t step = 1; step <= count; ++step) {
        const Difficulty next = kAllDifficulties[(at + step) % count];
        if (IsDifficultyOpen(next, completed, AppSettings())) {
            StoreDifficulty(next);
            break;
        }
    }
    UpdateDifficulty();
}

void StartMenuScript::ChooseSwContr() {
    // ChangeContr reads the scheme from the store, so it has to be written first; the same holds
    // for ChooseJoystContr.
    Store().SetInt(keys::kContrType, kSwipeScheme);
    ChangeContr();
}

void StartMenuScript::ChooseJoystContr() {
    Store().SetInt(keys::kContrType, kJoystickScheme);
    ChangeContr();
}

void StartMenuScript::VoteApp() { OpenUrl(AppSettings().GetString(kGameStorePageSetting)); }

void StartMenuScript::OtherApps() { OpenUrl(AppSettings().GetString(kOtherGamesPageSetting)); }

void StartMenuScript::FirstGameLink() {}

void StartMenuScript::QuitGame() { QuitApplication(); }

// Ties names to the members and operations. watchMode is not registered, so it starts as false
// with each new menu. levelToLoad is registered through the shared value that the class member
// refers to.
void StartMenuScript::Describe(TypeBuilder<StartMenuScript>& t) {
    t.Field("musicSlider", &StartMenuScript::musicSlider)
        .Field("startGameWindow", &StartMenuScript::startGameWindow)
        .Field("optionsWindow", &StartMenuScript::optionsWindow)
        .Field("generalMenu", &StartMenuScript::generalMenu)
        .Field("levelButtons", &StartMenuScript::levelButtons)
        .Field("languageButtons", &StartMenuScript::languageButtons)
        .Field("menuMusic", &StartMenuScript::menuMusic)
        .Field("joystickButton", &StartMenuScript::joystickButton)
        .Field("swipeButton", &StartMenuScript::swipeButton)
        .Field("clickClip", &StartMenuScript::clickClip)
        .Field("difficultyButtons", &StartMenuScript::difficultyButtons)
        .Field("captionsButton", &StartMenuScript::captionsButton)
        .Field("watchButton", &StartMenuScript::watchButton)
        .Op("OpenStartGameWindow", &StartMenuScript::OpenStartGameWindow)
        .Op("OpenGeneralMenu", &StartMenuScript::OpenGeneralMenu)
        .Op("OpenOptionsWindow", &StartMenuScript::OpenOptionsWindow)
        .Op("CloseOptionsWindow", &StartMenuScript::CloseOptionsWindow)
        .Op("LoadLevel", &StartMenuScript::LoadLevel)
        .Op("SetLanguage", &StartMenuScript::SetLanguage)
        .Op("SetDifficulty", &StartMenuScript::SetDifficulty)
        .Op("NextDifficulty", &StartMenuScript::NextDifficulty)
        .Op("ToggleCaptions", &StartMenuScript::ToggleCaptions)
        .Op("ToggleWatchMode", &StartMenuScript::ToggleWatchMode)
        .Op("WatchBestRun", &StartMenuScript::WatchBestRun)
        .Op("UpdateDifficulty", &StartMenuScript::UpdateDifficulty)
        .Op("ChooseSwContr", &StartMenuScript::ChooseSwContr)
        .Op("ChooseJoystContr", &StartMenuScript::ChooseJoystContr)
        .Op("VoteApp", &StartMenuScript::VoteApp)
        .Op("OtherApps", &StartMenuScript::OtherApps)
        .Op("FirstGameLink", &StartMenuScript::FirstGameLink)
        .Op("QuitGame", &StartMenuScript::QuitGame)
        .Op("CheckStartSettings", &StartMenuScript::CheckStartSettings)
        .Op("UpdateLanguage", &StartMenuScript::UpdateLanguage)
        .Op("ChangeContr", &StartMenuScript::ChangeContr)
        .Op("SetActiveContrTypeSign", &StartMenuScript::SetActiveContrTypeSign)
        .Op("UnlockLevelButtons", &StartMenuScript::UnlockLevelButtons)
        .StaticField("levelToLoad", &shared::levelToLoad);
}

GH_REGISTER_TYPE(StartMenuScript);

}  // namespace gh
