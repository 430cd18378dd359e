// mouse_look.h - the player's look state: yaw on the body, pitch on the camera, from one of the
// two virtual-input layers depending on the touch-control scheme.
#pragma once
#include "engine/core/field_codec.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace gh {

class MouseLook {
public:
    float XSensitivity = 25.0f;
    float YSensitivity = 16.0f;
    bool clampVerticalRotation = true;
    float MinimumX = -90.0f;
    float MaximumX = 90.0f;
    bool smooth = false;
    float smoothTime = 5.0f;
    bool invertY = false;  // the options' "invert look": pushing up looks down
    Quat m_CharacterTargetRot{1, 0, 0, 0};
    Quat m_CameraTargetRot{1, 0, 0, 0};

    // The swipe scheme's deltas are much larger than stick deflections.
    static constexpr float kSwipeDivisor = 20.0f;

    void CaptureTargets(Object& body, Object& camera);
    void ApplyLookInput(Object& body, Object& camera);
    Quat ClampPitch(Quat q) const;
};

template <>
struct FieldCodec<MouseLook> {
    static bool Load(const Json& j, MouseLook& v, LoadContext& ctx, std::string& err);
    static Json Save(const MouseLook& v);
    static Object* Referenced(const MouseLook&, int) { return nullptr; }
};

}  // namespace gh
