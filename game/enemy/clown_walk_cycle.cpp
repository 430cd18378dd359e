#include "game/enemy/clown_walk_cycle.h"

#include <cmath>

#include "engine/core/time.h"
#include "game/foundation/names.h"

namespace gh {

GH_REGISTER_TYPE(ClownWalkCycle);

namespace {
constexpr float kTwoPi = 6.28318530718f;
constexpr float kSwayEase = 2.0f;  // per second, in and out
}  // namespace

void ClownWalkCycle::Describe(TypeBuilder<ClownWalkCycle>& t) {
    t.Field("animator", &ClownWalkCycle::animator)
        .Field("figure", &ClownWalkCycle::figure)
        .Field("leftArm", &ClownWalkCycle::leftArm)
        .Field("rightArm", &ClownWalkCycle::rightArm)
        .Field("leftLeg", &ClownWalkCycle::leftLeg)
        .Field("rightLeg", &ClownWalkCycle::rightLeg)
        .Field("strideLength", &ClownWalkCycle::strideLength)
        .Field("legSwing", &ClownWalkCycle::legSwing)
        .Field("armSwing", &ClownWalkCycle::armSwing)
        .Field("fullStrideSpeed", &ClownWalkCycle::fullStrideSpeed)
        .Field("bobHeight", &ClownWalkCycle::bobHeight)
        .Field("swayDegrees", &ClownWalkCycle::swayDegrees)
        .Field("swayRate", &ClownWalkCycle::swayRate);
}

void ClownWalkCycle::OnStart() {
    if (!animator) animator = Owner()->GetInParents<Animator>();
    if (!figure) figure = Owner();
    figureRest_ = figure->LocalPosition();
    auto rest = [](const ObjectRef& o) { return o ? o->LocalEulerDegrees() : Vec3{0}; };
    restLeftArm_ = rest(leftArm);
    restRightArm_ = rest(rightArm);
    restLeftLeg_ = rest(leftLeg);
    restRightLeg_ = rest(rightLeg);
}

void ClownWalkCycle::Swing(const ObjectRef& limb, Vec3 rest, float degrees) {
    if (Object* o = limb.get()) o->SetLocalEulerDegrees(rest + Vec3{degrees, 0, 0});
}

void ClownWalkCycle::OnFrame() {
    if (!animator || !figure) return;
    const float dt = GameTime().delta;
    const float speed = std::max(0.0f, animator->GetFloat(names::kWalkSpeedParam));
    const bool dizzy = animator->GetBool(names::kDizzyParam);

    // The cycle advances by distance walked, so the shoes keep pace with the ground.
    if (strideLength > 0) phase_ = std::fmod(phase_ + kTwoPi * speed * dt / strideLength, kTwoPi);
    const float stride = fullStrideSpeed > 0 ? std::min(1.0f, speed / fullStrideSpeed) : 1.0f;
    const float s = std::sin(phase_);
    Swing(leftLeg, restLeftLeg_, legSwing * stride * s);
    Swing(rightLeg, restRightLeg_, -legSwing * stride * s);
    // Arms go against the legs on their side.
    Swing(leftArm, restLeftArm_, -armSwing * stride * s);
    Swing(rightArm, restRightArm_, armSwing * stride * s);

    swayAmount_ = std::clamp(swayAmount_ + (dizzy ? kSwayEase : -kSwayEase) * dt, 0.0f, 1.0f);
    swayPhase_ = std::fmod(swayPhase_ + kTwoPi * swayRate * dt, kTwoPi);
    const float sway = swayDegrees * swayAmount_ * std::sin(swayPhase_);
    const float wobble = 0.5f * swayDegrees * swayAmount_ * std::sin(0.5f * swayPhase_ + 1.0f);
    // Two bobs per cycle, one for each shoe.
    const float bob = bobHeight * stride * std::fabs(s);
    figure->SetLocalPosition(figureRest_ + Vec3{0, bob, 0});
    figure->SetLocalEulerDegrees(Vec3{wobble, 0, sway});
}

}  // namespace gh
