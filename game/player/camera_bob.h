// camera_bob.h - the two camera-bob helpers of the player: a head bob that sways the camera with
// the stride, and a landing dip played once when the player lands.
#pragma once
#include "engine/core/field_codec.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace gh {

// Head bob: a sine sway, sideways at the stride rate and vertical at twice it (one dip a step).
class HeadBobCurve {
public:
    float horizontalRange = 0.1f;   // metres of side sway
    float verticalRange = 0.1f;     // metres of vertical bob
    float verticalToHorizontalRatio = 2.0f;  // vertical cycles per horizontal cycle

    void Setup(Object* camera, float bobBaseInterval);
    // The camera's local position for this step, advancing the phase by speed * dt / interval.
    Vec3 DoHeadBob(float speed, float dt);
    float Phase() const { return phaseX_; }

private:
    Vec3 origin_{0};
    float interval_ = 1.0f;
    float phaseX_ = 0.0f;
    float phaseY_ = 0.0f;
};

// Landing dip: the offset goes down to bobAmount and back over two bobDuration halves.
class LandingDip {
public:
    float bobDuration = 0.2f;
    float bobAmount = 0.1f;

    float Offset() const { return offset_; }
    // The timed routine of one dip (start it on the player behaviour).
    Routine DoBobCycle();

private:
    float offset_ = 0.0f;
};

template <>
struct FieldCodec<HeadBobCurve> {
    static bool Load(const Json& j, HeadBobCurve& v, LoadContext& ctx, std::string& err);
    static Json Save(const HeadBobCurve& v);
    static Object* Referenced(const HeadBobCurve&, int) { return nullptr; }
};
template <>
struct FieldCodec<LandingDip> {
    static bool Load(const Json& j, LandingDip& v, LoadContext& ctx, std::string& err);
    static Json Save(const LandingDip& v);
    static Object* Referenced(const LandingDip&, int) { return nullptr; }
};

}  // namespace gh
