// control_options.h - ControlOptions: the controls window of the options, in the start menu and
// in a level. Look scales, invert look and field of view; reduce flashes, vibration and the
// left-handed touch layout; the desktop's key bindings. Every change is stored and applied at
// once (the player's look and camera in a level, the renderer's flash setting, the input's keys).
// Depends on: engine/core, engine/input, engine/ui, game/foundation/player_settings.h,
//         game/ui/bound_keys_text.h (the keys' names),
//         FirstPersonController and TouchLayout when they are in the scene.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class Button;
class Slider;
class Text;

class ControlOptions : public Behaviour {
public:
    // --- scene fields -----------------------------------------------------------------------------
    Ref<Slider> lookXSlider;     // LookScaleX
    Ref<Slider> lookYSlider;     // LookScaleY
    Ref<Slider> fieldOfViewSlider;
    // Switches: a button whose child named "Sign" shows while the setting is on.
    Ref<Button> invertLookButton;
    Ref<Button> reduceFlashesButton;
    Ref<Button> vibrationButton;
    Ref<Button> leftHandedButton;
    // One per desktop action, in the order of KeyActions(); a child Text named "Key" shows its key.
    std::vector<Ref<Button>> keyButtons;
    ObjectRef pressKeyNote;  // shown while a key button waits for a key
    ObjectRef keyTakenNote;  // shown after a key another action has was refused
    // The window's pages and the tabs that show them (a tab is not interactable on its own page).
    // The keys page and its tab show only where a keyboard is the input (not on a phone).
    std::vector<ObjectRef> pages;
    std::vector<Ref<Button>> tabs;
    ObjectRef window;        // the options window this sits in (hidden while the layout is edited)

    // --- operations bound to the window's buttons -------------------------------------------------
    void ToggleInvertLook();
    void ToggleReduceFlashes();
    void ToggleVibration();
    void ToggleLeftHanded();
    void ListenForKey(int action);  // the next key pressed goes to the action
    void ResetKeys();
    void ShowPage(int page);
    void EditTouchLayout();         // a level's touch controls, dragged where the player wants them

    // The action waiting for a key, or -1.
    int ListeningAction() const { return listening_; }

    void OnStart() override;
    void OnActivate() override;
    void OnFrame() override;
    uint8_t Steps() const override { return kStepFrame; }
    static void Describe(TypeBuilder<ControlOptions>& t);

private:
    void Refresh();
    void ShowKeysTab();
    int KeysPage() const;
    void Toggle(std::string_view key);
    void ApplyToPlay();
    int listening_ = -1;
    int page_ = 0;
    bool started_ = false;
    bool refreshing_ = false;  // sliders set from the store do not write it back
    int shownLanguage_ = -1;   // the language and bindings the key buttons name
    uint32_t shownBindings_ = 0;
};

}  // namespace gh
