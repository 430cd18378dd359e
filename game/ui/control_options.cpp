/*
 * Keeps the controls window, the stored settings and a running level in step. A slider or switch
 * writes to the store first, then ApplyToPlay tells the scene, and Refresh carries the store back
 * into the widgets. Key binding turns on listening_: ListenForKey sets the waiting action, OnFrame
 * hands the next key press to BindKey, and -1 means no action waits. ShowPage and ShowKeysTab keep
 * the keys page out of reach while no keyboard is present.
 */
#include "game/ui/control_options.h"

#include "engine/core/store.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/foundation/player_settings.h"
#include "game/player/first_person_controller.h"
#include "game/ui/bound_keys_text.h"
#include "game/ui/touch_layout.h"

namespace gh {

GH_REGISTER_TYPE(ControlOptions);

namespace {

// Acts only on a change, so ShowKeysTab can call it each frame without setting the same state
// again. A null object is passed over.
void SetShown(Object* o, bool shown) {
    if (o && o->ActiveSelf() != shown) o->SetActive(shown);
}
void ShowSign(const Ref<Button>& b, bool on) {
    if (b)
        if (Object* sign = b->Owner()->FindChild("Sign")) SetShown(sign, on);
}

}  // namespace

void ControlOptions::Describe(TypeBuilder<ControlOptions>& t) {
    t.Field("lookXSlider", &ControlOptions::lookXSlider)
        .Field("lookYSlider", &ControlOptions::lookYSlider)
        .Field("fieldOfViewSlider", &ControlOptions::fieldOfViewSlider)
        .Field("invertLookButton", &ControlOptions::invertLookButton)
        .Field("reduceFlashesButton", &ControlOptions::reduceFlashesButton)
        .Field("vibrationButton", &ControlOptions::vibrationButton)
        .Field("leftHandedButton", &ControlOptions::leftHandedButton)
        .Field("keyButtons", &ControlOptions::keyButtons)
        .Field("pressKeyNote", &ControlOptions::pressKeyNote)
        .Field("keyTakenNote", &ControlOptions::keyTakenNote)
        .Field("pages", &ControlOptions::pages)
        .Field("tabs", &ControlOptions::tabs)
        .Field("window", &ControlOptions::window)
        .Op("ToggleInvertLook", &ControlOptions::ToggleInvertLook)
        .Op("ToggleReduceFlashes", &ControlOptions::ToggleReduceFlashes)
        .Op("ToggleVibration", &ControlOptions::ToggleVibration)
        .Op("ToggleLeftHanded", &ControlOptions::ToggleLeftHanded)
        .Op("ListenForKey", &ControlOptions::ListenForKey)
        .Op("ResetKeys", &ControlOptions::ResetKeys)
        .Op("ShowPage", &ControlOptions::ShowPage)
        .Op("EditTouchLayout", &ControlOptions::EditTouchLayout);
}

void ControlOptions::OnStart() {
    SetUpControlSettings();
    auto listen = [this](Ref<Slider>& slider, std::string_view key, float lo, float hi) {
        if (!slider) return;
        // The limits go in before the listener is added, so a value they push into range cannot be
        // written to the store from here.
        slider->SetMinValue(lo);
        slider->SetMaxValue(hi);
        // The capture copies the string_view, not its characters, so a key passed here must name
        // text that lives as long as the slider's listener.
        slider->AddListener([this, key](float v) {
            if (refreshing_) return;
            Store().SetFloat(key, v);
            ApplyToPlay();
        });
    };
    listen(lookXSlider, keys::kLookScaleX, keys::kLookScaleMin, keys::kLookScaleMax);
    listen(lookYSlider, keys::kLookScaleY, keys::kLookScaleMin, keys::kLookScaleMax);
    listen(fieldOfViewSlider, keys::kFieldOfView, keys::kFieldOfViewMin, keys::kFieldOfViewMax);
    // OnActivate skips its refresh until this is set, so no slider is filled before its limits and
    // listener are in place.
    started_ = true;
    Refresh();
    ShowPage(page_);
    ShowKeysTab();
}

void ControlOptions::OnActivate() {
    // A wait left over from the last time the window was open ends here; otherwise the first key
    // pressed after reopening would be bound.
    listening_ = -1;
    SetShown(keyTakenNote.get(), false);
    if (started_) {
        Refresh();
        ShowKeysTab();
    }
}

// The store as the window shows it.
void ControlOptions::Refresh() {
    PersistentStore& store = Store();
    refreshing_ = true;
    if (lookXSlider) lookXSlider->SetValue(store.GetFloat(keys::kLookScaleX));
    if (lookYSlider) lookYSlider->SetValue(store.GetFloat(keys::kLookScaleY));
    if (fieldOfViewSlider) fieldOfViewSlider->SetValue(store.GetFloat(keys::kFieldOfView));
    refreshing_ = false;
    ShowSign(invertLookButton, store.GetInt(keys::kInvertLookY) != 0);
    ShowSign(reduceFlashesButton, store.GetInt(keys::kReduceFlashes) != 0);
    ShowSign(vibrationButton, store.GetInt(keys::kVibration) != 0);
    ShowSign(leftHandedButton, store.GetInt(keys::kLeftHanded) != 0);
    // The keys by the names the help window gives them, in the player's language.
    shownLanguage_ = store.GetInt(keys::kLanguage);
    // OnFrame compares these two records with the current state. If they were not updated here, it
    // would refresh on each frame after a change.
    shownBindings_ = KeyBindingsVersion();
    // The shorter list sets the end: with 8 buttons and 6 actions, buttons 6 and 7 are left as
    // they are.
    for (size_t a = 0; a < keyButtons.size() && a < KeyActions().size(); ++a) {
        if (!keyButtons[a]) continue;
        if (Object* k = keyButtons[a]->Owner()->FindChild("Key"))
            if (Text* t = k->Get<Text>()) t->text = int(a) == listening_ ? "..." : KeyLabel(BoundKey(a), shownLanguage_);
    }
    SetShown(pressKeyNote.get(), listening_ >= 0);
}

// A level's player and touch controls follow at once; the start menu only stores.
void ControlOptions::ApplyToPlay() {
    if (Object* p = FindWithTag(names::kPlayer))
        if (auto* player = p->Get<FirstPersonController>()) player->ApplyControlOptions();
    if (auto* layout = FindFirst<TouchLayout>()) layout->Apply();
    ApplyReduceFlashes();
}

void ControlOptions::Toggle(std::string_view key) {
    // Any nonzero value counts as on, so 1 becomes 0 and 0 becomes 1. The store is written before
    // ApplyToPlay because that call is given neither key nor value.
    Store().SetInt(key, Store().GetInt(key) != 0 ? 0 : 1);
    ApplyToPlay();
    Refresh();
}
void ControlOptions::ToggleInvertLook() { Toggle(keys::kInvertLookY); }
void ControlOptions::ToggleReduceFlashes() { Toggle(keys::kReduceFlashes); }
void ControlOptions::ToggleVibration() {
    Toggle(keys::kVibration);
    // Read after the toggle, so it buzzes on switching on and stays still on switching off.
    if (Store().GetInt(keys::kVibration) != 0) Vibrate(0.5f, 0.15f);  // so the player feels what it does
}
void ControlOptions::ToggleLeftHanded() { Toggle(keys::kLeftHanded); }

void ControlOptions::ListenForKey(int action) {
    // An index outside KeyActions() is dropped, leaving an earlier wait untouched. A valid one
    // replaces it, so a second key button moves the wait to its own action.
    if (action < 0 || size_t(action) >= KeyActions().size()) return;
    listening_ = action;
    SetShown(keyTakenNote.get(), false);
    Refresh();
}

void ControlOptions::ResetKeys() {
    listening_ = -1;
    ResetKeyBindings();
    SetShown(keyTakenNote.get(), false);
    Refresh();
}

void ControlOptions::OnFrame() {
    ShowKeysTab();  // a keyboard plugged into a tablet shows the keys at its first press
    // A language chosen or a key bound elsewhere while the window is open.
    if (Store().GetInt(keys::kLanguage) != shownLanguage_ || KeyBindingsVersion() != shownBindings_) Refresh();
    if (listening_ < 0) return;
    const std::string& key = DeviceKeyPressed();
    if (key.empty()) return;
    // The click that started listening is the mouse, never a key; any key that cannot be bound
    // (Escape, Return...) gives up waiting.
    size_t takenBy = 0;
    const BindResult r = BindKey(size_t(listening_), key, &takenBy);
    SetShown(keyTakenNote.get(), r == BindResult::Taken);
    // One key press ends the wait whatever BindKey answered. This comes before Refresh so that the
    // button shows a key name again instead of the dots.
    listening_ = -1;
    Refresh();
}

// The page that holds the key buttons, or -1.
int ControlOptions::KeysPage() const {
    if (keyButtons.empty() || !keyButtons[0]) return -1;
    // Climbs from the first key button through its parents until it meets a page, so the button
    // may sit at any depth. The other key buttons are not looked at.
    for (size_t i = 0; i < pages.size(); ++i)
        for (const Object* o = keyButtons[0]->Owner(); o; o = o->Parent())
            if (o == pages[i].get()) return int(i);
    return -1;
}

void ControlOptions::ShowKeysTab() {
    const int keys = KeysPage();
    if (keys < 0 || size_t(keys) >= tabs.size() || !tabs[size_t(keys)]) return;
    const bool shown = KeyboardPresent();
    SetShown(tabs[size_t(keys)]->Owner(), shown);
    // If the keyboard goes away while the keys page is open, the window falls back to the first
    // page.
    if (!shown && page_ == keys) ShowPage(0);
}

void ControlOptions::ShowPage(int page) {
    if (pages.empty()) return;
    // An index out of range means the first page: with 3 pages, -1 and 3 both become 0.
    if (page < 0 || size_t(page) >= pages.size()) page = 0;
    if (page == KeysPage() && !KeyboardPresent()) page = 0;
    page_ = page;
    listening_ = -1;
    for (size_t i = 0; i < pages.size(); ++i) SetShown(pages[i].get(), int(i) == page);
    // Tabs and pages pair up by index, so their order in the scene must match.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]) tabs[i]->interactable = int(i) != page;
    SetShown(keyTakenNote.get(), false);
    Refresh();
}

void ControlOptions::EditTouchLayout() {
    auto* layout = FindFirst<TouchLayout>();
    if (!layout) return;
    // The options stay paused under the editor and come back when it is done.
    layout->StartEditing(window.get());
}

}  // namespace gh
