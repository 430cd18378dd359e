/*
 * Turns look input into rotation, with yaw on the body and pitch on the camera. Both are
 * accumulated in target rotations kept between frames, so CaptureTargets has to run before the
 * first ApplyLookInput. The codec at the end loads and saves the tuning values; inversion and the
 * targets are not part of it.
 */
#include "game/player/mouse_look.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "game/foundation/names.h"
#include "game/foundation/shared_values.h"
#include "game/player/nested_fields.h"

namespace gh {

// Call again after other code turns the body or camera, or the next look input pulls them back to
// the old targets.
void MouseLook::CaptureTargets(Object& body, Object& camera) {
    m_CharacterTargetRot = body.LocalRotation();
    m_CameraTargetRot = camera.LocalRotation();
}

void MouseLook::ApplyLookInput(Object& body, Object& camera) {
    // Degrees for this frame, not scaled by frame time: swipes are already per-frame deltas.
    float yaw = 0.0f;
    float pitch = 0.0f;
    if (shared::controlType != 0) {
        yaw = VirtualInput::GetAxis(names::kHorizontal1) * XSensitivity;
        pitch = VirtualInput::GetAxis(names::kVertical1) * YSensitivity;
    } else {
        yaw = JoystickKit::GetAxis(names::kHorizontal1) * XSensitivity / kSwipeDivisor;
        pitch = JoystickKit::GetAxis(names::kVertical1) * YSensitivity / kSwipeDivisor;
    }

    if (invertY) pitch = -pitch;
    m_CharacterTargetRot = m_CharacterTargetRot * AngleAxisDegrees(yaw, kUp);
    m_CameraTargetRot = m_CameraTargetRot * AngleAxisDegrees(-pitch, kRight);
    if (clampVerticalRotation) m_CameraTargetRot = ClampPitch(m_CameraTargetRot);

    // smoothTime acts as a rate, not a duration: 5 with a 0.02 second frame covers a tenth of the
    // remaining turn. The clamp prevents overshoot on long frames.
    if (smooth) {
        const float t = Clamp01(smoothTime * GameTime().delta);
        body.SetLocalRotation(glm::slerp(body.LocalRotation(), m_CharacterTargetRot, t));
        camera.SetLocalRotation(glm::slerp(camera.LocalRotation(), m_CameraTargetRot, t));
    } else {
        body.SetLocalRotation(m_CharacterTargetRot);
        camera.SetLocalRotation(m_CameraTargetRot);
    }
}

// For a turn about x alone, x / w is the tangent of half the angle. With MaximumX at 90, a pitch
// of 100 gives tan 50, about 1.19; that reads back as 100, is clamped to 90 and becomes tan 45 =
// 1.
Quat MouseLook::ClampPitch(Quat q) const {
    constexpr float kRadToDegTwice = 114.59156f;   // 2 * 180 / pi
    constexpr float kHalfDegToRad = 0.0087266f;    // 0.5 * pi / 180
    // A half turn (w = 0) has no finite pitch; treat it as straight up or down.
    if (std::fabs(q.w) < 1e-7f) {
        const float limit = q.x >= 0 ? MaximumX : MinimumX;
        return Quat(1.0f, std::tan(kHalfDegToRad * limit), 0.0f, 0.0f);
    }
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1.0f;
    float angle = kRadToDegTwice * std::atan(q.x);
    angle = Clamp(angle, MinimumX, MaximumX);
    q.x = std::tan(kHalfDegToRad * angle);
    // (x, y, z, 1) and its normalised form are the same rotation; keep targets unit length.
    return glm::normalize(q);
}

bool FieldCodec<MouseLook>::Load(const Json& j, MouseLook& v, LoadContext& ctx, std::string& err) {
    return nested::Load(j,
                        {{"XSensitivity", &v.XSensitivity},
                         {"YSensitivity", &v.YSensitivity},
                         {"clampVerticalRotation", &v.clampVerticalRotation},
                         {"MinimumX", &v.MinimumX},
                         {"MaximumX", &v.MaximumX},
                         {"smooth", &v.smooth},
                         {"smoothTime", &v.smoothTime}},
                        ctx, err);
}

Json FieldCodec<MouseLook>::Save(const MouseLook& c) {
    // The cast allows the same list of mutable pointers as in Load. Keep the keys of both lists
    // equal, or a saved value will not load back.
    auto& v = const_cast<MouseLook&>(c);
    return nested::Save({{"XSensitivity", &v.XSensitivity},
                         {"YSensitivity", &v.YSensitivity},
                         {"clampVerticalRotation", &v.clampVerticalRotation},
                         {"MinimumX", &v.MinimumX},
                         {"MaximumX", &v.MaximumX},
                         {"smooth", &v.smooth},
                         {"smoothTime", &v.smoothTime}});
}

}  // namespace gh
