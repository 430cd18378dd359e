// control_change_script.h - ControlChangeScript: applies the stored touch-control scheme in a
// level (sits on "Canvas" beside InGameUIControl), switches it from the in-game options and
// publishes the active scheme in controlType for the look input.
// Depends on: engine/core, engine/ui (Button), game/foundation.
#pragma once
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "game/foundation/shared_values.h"

namespace gh {

class Button;

class ControlChangeScript : public Behaviour {
public:
    // The active scheme for the whole run: 0 swipe, 1 joystick.
    static inline int& controlType = shared::controlType;

    // Seconds the control sets stay as they are, then hidden, after a switch.
    static constexpr float kSwitchStepSeconds = 1.1f;

    // --- scene fields, in declared order ----------------------------------------------------------
    Ref<Button> joystickButton;  // its second child is its selection sign
    Ref<Button> swipeButton;     // its second child is its selection sign
    ObjectRef swipeControls;
    ObjectRef joystickControls;

    void ChooseSwContr();
    void ChooseJoystContr();
    void ChangeContr();
    void SetActiveContrTypeSign();
    Routine SwitchControlsRoutine();

    void OnStart() override;
    void OnDestroy() override;
    uint8_t Steps() const override { return 0; }

    static void Describe(TypeBuilder<ControlChangeScript>& t);

private:
    int joystickListener_ = 0;
    int swipeListener_ = 0;
};

}  // namespace gh
