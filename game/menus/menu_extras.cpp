// menu_extras.cpp - the menu's voice lines, scene buttons and the back key.
#include "game/menus/menu_extras.h"

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/input/input.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"

namespace gh {

// ---------------------------------------------------------------------------------------------
// StartMenuPhrases

void StartMenuPhrases::OnStart() {
    voiceSource = Owner()->Get<AudioSource>();
    InvokeRepeating("PlayVoiceMenu", kFirstPhraseDelay, kPhrasePeriod, [this] { PlayVoiceMenu(); });
}

void StartMenuPhrases::PlayVoiceMenu() {
    // Read for every line, so a moved music slider counts from the next line on.
    if (voiceSource) voiceSource->SetVolume(Store().GetFloat(keys::kMusicVolume) / kVoiceVolumeDivisor);
    if (phrases.empty()) return;
    // An index authored past the end starts the cycle over rather than reading beyond the list.
    if (phraseIndex < 0 || size_t(phraseIndex) >= phrases.size()) phraseIndex = 0;
    if (voiceSource && phrases[size_t(phraseIndex)]) voiceSource->PlayOneShot(phrases[size_t(phraseIndex)]);
    ++phraseIndex;
    if (size_t(phraseIndex) == phrases.size()) phraseIndex = 0;
}

void StartMenuPhrases::Describe(TypeBuilder<StartMenuPhrases>& t) {
    t.Field("phraseIndex", &StartMenuPhrases::phraseIndex)
        .Field("phrases", &StartMenuPhrases::phrases)
        .Field("voiceSource", &StartMenuPhrases::voiceSource)
        .Op("PlayVoiceMenu", &StartMenuPhrases::PlayVoiceMenu);
}

// ---------------------------------------------------------------------------------------------
// MenuButton

void MenuButton::ButtonClick() { Scenes().LoadScene(sceneName); }

void MenuButton::OnFrame() {
    // The device's back button, held.
    if (KeyHeld(names::kEscapeKey)) QuitApplication();
}

void MenuButton::Describe(TypeBuilder<MenuButton>& t) {
    t.Field("sceneName", &MenuButton::sceneName).Op("ButtonClick", &MenuButton::ButtonClick);
}

// ---------------------------------------------------------------------------------------------
// SceneExit

void SceneExit::OnFrame() {
    if (KeyPressed(names::kEscapeKey)) Scenes().LoadScene(names::kSchoolSceneMenu);
}

void SceneExit::Describe(TypeBuilder<SceneExit>&) {}

GH_REGISTER_TYPE(StartMenuPhrases);
GH_REGISTER_TYPE(MenuButton);
GH_REGISTER_TYPE(SceneExit);

}  // namespace gh
