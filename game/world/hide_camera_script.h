// hide_camera_script.h - the camera that replaces the player's view in a hiding place (a bed),
// turned left and right by the look input.
#pragma once
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class HideCameraScript : public Behaviour {
public:
    static constexpr float kSwipeDivisor = 20.0f;

    ObjectRef hideCamera;
    Quat lookRotation{1, 0, 0, 0};
    float sensitivity = 0.0f;

    static void Describe(TypeBuilder<HideCameraScript>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;

    void ActivateHideCamera();
    void DisActivateHideCamera();
};

}  // namespace gh
