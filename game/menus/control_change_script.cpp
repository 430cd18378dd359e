// control_change_script.cpp - the in-level control-scheme switch.
#include "game/menus/control_change_script.h"

#include "engine/core/store.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"

namespace gh {

namespace {
// Zero is also what a key never written reads, so a fresh store starts with swipe.
constexpr int kSwipeScheme = 0;
constexpr int kJoystickScheme = 1;

// The selection sign is a button's second child.
Object* SignOf(const Ref<Button>& button) {
    // Child indices start at 0, so 1 is the second child. A missing button gives null, which
    // SetShown ignores.
    return button ? button->Owner()->Child(1) : nullptr;
}
void SetInteractable(const Ref<Button>& button, bool interactable) {
    if (button) button->interactable = interactable;
}
void SetShown(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}
// The look input follows the scheme at once; the mouse and the right stick follow it too.
void PublishScheme(int scheme) {
    // controlType is a reference to shared::controlType, so this writes the run-wide value. It is
    // set together with the input's scheme to keep the two equal.
    ControlChangeScript::controlType = scheme;
    SetLookScheme(scheme);
}
}  // namespace

void ControlChangeScript::OnStart() {
    // The returned ids are kept for OnDestroy, where 0 means that no listener was added.
    if (joystickButton) joystickListener_ = joystickButton->AddListener([this] { ChooseJoystContr(); });
    if (swipeButton) swipeListener_ = swipeButton->AddListener([this] { ChooseSwContr(); });
    SetActiveContrTypeSign();
    // Applies the stored scheme on entry by the same path as a switch, so the control sets also go
    // through the timed hide and show here.
    ChangeContr();
}

void ControlChangeScript::OnDestroy() {
    // The buttons may outlive this behaviour for a moment when the scene is torn down.
    if (joystickButton && joystickListener_) joystickButton->RemoveListener(joystickListener_);
    if (swipeButton && swipeListener_) swipeButton->RemoveListener(swipeListener_);
}

void ControlChangeScript::ChooseSwContr() {
    // Stored before ChangeContr runs, because ChangeContr and the routine it starts take the
    // scheme from the store, not from an argument.
    Store().SetInt(keys::kContrType, kSwipeScheme);
    ChangeContr();
    PublishScheme(kSwipeScheme);
}

void ControlChangeScript::ChooseJoystContr() {
    Store().SetInt(keys::kContrType, kJoystickScheme);
    ChangeContr();
    PublishScheme(kJoystickScheme);
}

// The active scheme's button is made non-interactable, which leaves just the other one to choose.
// A stored value other than 0 or 1 leaves the buttons and the published scheme as they were, yet
// the routine still starts.
void ControlChangeScript::ChangeContr() {
    const int scheme = Store().GetInt(keys::kContrType);
    if (scheme == kSwipeScheme) {
        SetInteractable(swipeButton, false);
        SetInteractable(joystickButton, true);
        SetActiveContrTypeSign();
        PublishScheme(kSwipeScheme);
    } else if (scheme == kJoystickScheme) {
        SetInteractable(swipeButton, true);
        SetInteractable(joystickButton, false);
        SetActiveContrTypeSign();
        PublishScheme(kJoystickScheme);
    }
    // Earlier switches keep running; each reads the stored scheme at its end, so the last wins.
    StartRoutine(SwitchControlsRoutine());
}

void ControlChangeScript::SetActiveContrTypeSign() {
    // Both signs go off first, so at most one is on afterwards, and none for an unknown scheme.
    SetShown(SignOf(swipeButton), false);
    SetShown(SignOf(joystickButton), false);
    const int scheme = Store().GetInt(keys::kContrType);
    if (scheme == kSwipeScheme) SetShown(SignOf(swipeButton), true);
    else if (scheme == kJoystickScheme) SetShown(SignOf(joystickButton), true);
}

// Hides both sets after 1.1 s and shows one after 2.2 s. With a second switch at 1.5 s, the first
// run shows the newly stored scheme at 2.2 s, the second hides it at 2.6 s and shows it again at
// 3.7 s.
Routine ControlChangeScript::SwitchControlsRoutine() {
    co_await WaitSeconds(kSwitchStepSeconds);
    SetShown(swipeControls, false);
    SetShown(joystickControls, false);
    co_await WaitSeconds(kSwitchStepSeconds);
    // Read after the waits, not at the start, so that an overlapping older run cannot bring back
    // the scheme the player has left.
    const int scheme = Store().GetInt(keys::kContrType);
    if (scheme == kSwipeScheme) {
        SetShown(swipeControls, true);
        SetShown(joystickControls, false);
    } else if (scheme == kJoystickScheme) {
        SetShown(swipeControls, false);
        SetShown(joystickControls, true);
    }
}

void ControlChangeScript::Describe(TypeBuilder<ControlChangeScript>& t) {
    t.Field("joystickButton", &ControlChangeScript::joystickButton)
        .Field("swipeButton", &ControlChangeScript::swipeButton)
        .Field("swipeControls", &ControlChangeScript::swipeControls)
        .Field("joystickControls", &ControlChangeScript::joystickControls)
        .Op("ChooseSwContr", &ControlChangeScript::ChooseSwContr)
        .Op("ChooseJoystContr", &ControlChangeScript::ChooseJoystContr)
        .Op("ChangeContr", &ControlChangeScript::ChangeContr)
        .Op("SetActiveContrTypeSign", &ControlChangeScript::SetActiveContrTypeSign)
        .StaticField("controlType", &shared::controlType);
}

GH_REGISTER_TYPE(ControlChangeScript);

}  // namespace gh
