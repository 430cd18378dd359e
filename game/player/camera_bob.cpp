/*
 * Computes two camera movements, a stride sway and a landing dip, without moving the camera
 * itself. Setup must record the rest position before DoHeadBob, which returns a position around it
 * and advances the phases. DoBobCycle changes an offset over several frames, to be read through
 * Offset. The codecs load and save only the tuning values, not the running state.
 */
#include "game/player/camera_bob.h"

#include <cmath>

#include "engine/core/time.h"
#include "game/player/nested_fields.h"

namespace gh {

namespace {
constexpr float kTwoPi = 6.28318531f;
}

void HeadBobCurve::Setup(Object* camera, float bobBaseInterval) {
    // Replaces zero or less, since DoHeadBob divides by it.
    interval_ = bobBaseInterval > 0 ? bobBaseInterval : 1.0f;
    origin_ = camera ? camera->LocalPosition() : Vec3(0);
    phaseX_ = 0.0f;
    phaseY_ = 0.0f;
}

// One side-to-side sway per interval of stride, and verticalToHorizontalRatio dips in that time.
Vec3 HeadBobCurve::DoHeadBob(float speed, float dt) {
    const float x = origin_.x + std::sin(phaseX_ * kTwoPi) * horizontalRange;
    // Half a sine made positive gives one dip per phase cycle, never above the rest height, and
    // meets itself without a jump when the phase wraps.
    const float y = origin_.y - std::fabs(std::sin(phaseY_ * kTwoPi * 0.5f)) * verticalRange;
    // At speed 5, dt 0.02 and interval 5 this is 0.02 of a sway; with ratio 2 the vertical phase
    // moves 0.04.
    const float advance = speed * dt / interval_;
    phaseX_ = Repeat(phaseX_ + advance, 1.0f);
    phaseY_ = Repeat(phaseY_ + advance * verticalToHorizontalRatio, 1.0f);
    return {x, y, origin_.z};
}

Routine LandingDip::DoBobCycle() {
    // Down over one duration, back up over the next, one frame at a time.
    float t = 0.0f;
    // A zero duration skips both loops, so t / bobDuration never divides by zero.
    while (t < bobDuration) {
        offset_ = Lerp(0.0f, bobAmount, t / bobDuration);
        t += GameTime().delta;
        co_await NextFrame();
    }
    t = 0.0f;
    while (t < bobDuration) {
        offset_ = Lerp(bobAmount, 0.0f, t / bobDuration);
        t += GameTime().delta;
        co_await NextFrame();
    }
    // The last step of the loop stops short of zero, so the rest value is set exactly.
    offset_ = 0.0f;
}

bool FieldCodec<HeadBobCurve>::Load(const Json& j, HeadBobCurve& v, LoadContext& ctx, std::string& err) {
    return nested::Load(j,
                        {{"horizontalRange", &v.horizontalRange},
                         {"verticalRange", &v.verticalRange},
                         {"verticalToHorizontalRatio", &v.verticalToHorizontalRatio}},
                        ctx, err);
}
Json FieldCodec<HeadBobCurve>::Save(const HeadBobCurve& c) {
    auto& v = const_cast<HeadBobCurve&>(c);
    return nested::Save({{"horizontalRange", &v.horizontalRange},
                         {"verticalRange", &v.verticalRange},
                         {"verticalToHorizontalRatio", &v.verticalToHorizontalRatio}});
}

bool FieldCodec<LandingDip>::Load(const Json& j, LandingDip& v, LoadContext& ctx, std::string& err) {
    return nested::Load(j, {{"bobDuration", &v.bobDuration}, {"bobAmount", &v.bobAmount}}, ctx, err);
}
Json FieldCodec<LandingDip>::Save(const LandingDip& c) {
    auto& v = const_cast<LandingDip&>(c);
    return nested::Save({{"bobDuration", &v.bobDuration}, {"bobAmount", &v.bobAmount}});
}

}  // namespace gh
