/*
 * Switches a child camera on and off for a hiding place and turns it by the horizontal look axis.
 * OnStart takes the first child, remembers its rotation and hides it; OnFrame adds the frame's
 * turn to lookRotation and writes the result to the camera. Sensitivity defaults to 0, so look
 * input has no effect until ActivateHideCamera loads the stored value, unless the field was set
 * beforehand.
 */
#include "game/world/hide_camera_script.h"

#include "engine/core/log.h"
#include "engine/core/store.h"
#include "engine/input/input.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/foundation/shared_values.h"

namespace gh {

GH_REGISTER_TYPE(HideCameraScript);

void HideCameraScript::Describe(TypeBuilder<HideCameraScript>& t) {
    t.Field("hideCamera", &HideCameraScript::hideCamera)
        .Field("lookRotation", &HideCameraScript::lookRotation)
        .Field("sensitivity", &HideCameraScript::sensitivity)
        .Op("ActivateHideCamera", &HideCameraScript::ActivateHideCamera)
        .Op("DisActivateHideCamera", &HideCameraScript::DisActivateHideCamera);
}

void HideCameraScript::OnStart() {
    // Whatever the hideCamera field held before is replaced by the first child.
    hideCamera = Owner()->Child(0);
    if (!hideCamera) {
        LogWarning("HideCameraScript on " + Owner()->Path() + ": no first child to use as the hiding camera");
        return;
    }
    lookRotation = hideCamera->LocalRotation();
    hideCamera->SetActive(false);
}

// The input is read every frame, shown or not, so look input after the first hide turns it too.
void HideCameraScript::OnFrame() {
    if (!hideCamera) return;
    float turn = 0.0f;
    // With an axis value of 5 and a sensitivity of 2, this path turns 10 degrees and the joystick
    // path 5 * 2 / 20 = 0.5.
    if (shared::controlType != 0)
        turn = VirtualInput::GetAxis(names::kHorizontal1) * sensitivity;
    else
        turn = JoystickKit::GetAxis(names::kHorizontal1) * sensitivity / kSwipeDivisor;
    lookRotation = lookRotation * AngleAxisDegrees(turn, kUp);
    hideCamera->SetLocalRotation(lookRotation);
}

void HideCameraScript::ActivateHideCamera() {
    if (hideCamera) hideCamera->SetActive(true);
    // The options' horizontal look scale applies here too; a store without it scales by 1.
    const float scaleX = Store().GetFloat(keys::kLookScaleX);
    // Read at each activation, so a changed option takes effect at the next hide. A scale of zero
    // or less counts as 1 instead of being clamped up to the minimum.
    sensitivity = Store().GetFloat(keys::kSensitivity) * (scaleX > 0.0f ? Clamp(scaleX, keys::kLookScaleMin, keys::kLookScaleMax) : 1.0f);
}

void HideCameraScript::DisActivateHideCamera() {
    // lookRotation is not reset, so the next hide resumes from the accumulated turn and not from
    // the scene's pose.
    if (hideCamera) hideCamera->SetActive(false);
}

}  // namespace gh
