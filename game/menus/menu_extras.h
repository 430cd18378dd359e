// menu_extras.h - small behaviours of the menu scenes: StartMenuPhrases (the menu's voice lines
// one after another at a fixed rhythm), MenuButton (loads its scene on click, quits while the
// back key is held) and SceneExit (back to "SchoolSceneMenu" when the back key is pressed).
// Depends on: engine/core, engine/audio (AudioSource, AudioClip), engine/input (keys), game/foundation.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class AudioClip;
class AudioSource;

class StartMenuPhrases : public Behaviour {
public:
    // The first line after this many game seconds, then one every period.
    static constexpr float kFirstPhraseDelay = 3.0f;
    static constexpr float kPhrasePeriod = 9.0f;
    // Voice lines play at the music volume divided by this.
    static constexpr float kVoiceVolumeDivisor = 2.5f;

    // --- fields, in declared order --------------------------------------------------------------
    int phraseIndex = 0;
    std::vector<std::shared_ptr<AudioClip>> phrases;
    Ref<AudioSource> voiceSource;  // the source on this object, taken at start

    void PlayVoiceMenu();

    void OnStart() override;
    uint8_t Steps() const override { return 0; }
    static void Describe(TypeBuilder<StartMenuPhrases>& t);
};

class MenuButton : public Behaviour {
public:
    std::string sceneName;  // the scene ButtonClick loads

    void ButtonClick();

    void OnFrame() override;
    uint8_t Steps() const override { return kStepFrame; }
    static void Describe(TypeBuilder<MenuButton>& t);
};

class SceneExit : public Behaviour {
public:
    void OnFrame() override;
    uint8_t Steps() const override { return kStepFrame; }
    static void Describe(TypeBuilder<SceneExit>& t);
};

}  // namespace gh
