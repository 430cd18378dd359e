/*
 * Turns the WalkSpeed and Dizzy values on the clown's animator into visible motion, by one of two
 * paths. OnStart settles the references, the clip speeds and the rest pose. OnFrame then reads
 * both values and either hands them to PlayClips, when the renderer has a model, or swings the
 * limbs and moves the figure itself around that rest pose. PlayClips also looks at ClownsAI's
 * catchObject and isWaiting, and asks PushingADoor before it settles on a clip.
 */
#include "game/enemy/clown_walk_cycle.h"

#include <cmath>

#include "engine/core/time.h"
#include "game/enemy/clowns_ai.h"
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
        .Field("swayRate", &ClownWalkCycle::swayRate)
        .Field("model", &ClownWalkCycle::model)
        .Field("clown", &ClownWalkCycle::clown)
        .Field("walkClipSpeed", &ClownWalkCycle::walkClipSpeed)
        .Field("runClipSpeed", &ClownWalkCycle::runClipSpeed)
        .Field("runAbove", &ClownWalkCycle::runAbove)
        .Field("standBelow", &ClownWalkCycle::standBelow)
        .Field("crossFade", &ClownWalkCycle::crossFade)
        .Field("doorReach", &ClownWalkCycle::doorReach);
}

// The figure must be settled before the model, which is looked up on it. References already set
// are kept; only empty ones are searched for.
void ClownWalkCycle::OnStart() {
    if (!animator) animator = Owner()->GetInParents<Animator>();
    if (!figure) figure = Owner();
    if (!model) model = figure->Get<ModelRenderer>();
    if (!clown) clown = Owner()->GetInParents<ClownsAI>();
    if (model && model->model) {
        const auto& extras = model->model->extras;
        if (extras.is_object()) {
            // A speed declared by the model replaces the field's value, even one set in the scene;
            // a missing or non-numeric entry leaves the field alone.
            if (extras.contains("gh_walk_speed") && extras["gh_walk_speed"].is_number()) walkClipSpeed = extras["gh_walk_speed"].get<float>();
            if (extras.contains("gh_run_speed") && extras["gh_run_speed"].is_number()) runClipSpeed = extras["gh_run_speed"].get<float>();
        }
        // Gathered once, and only for a figure with a model, because PlayClips is the sole caller
        // of PushingADoor.
        for (Object* d : FindAllWithTag(names::kDoorTag)) doors_.push_back(d);
    }
    figureRest_ = figure->LocalPosition();
    // A limb left empty gets a zero rest pose, which is harmless because Swing skips it.
    auto rest = [](const ObjectRef& o) { return o ? o->LocalEulerDegrees() : Vec3{0}; };
    restLeftArm_ = rest(leftArm);
    restRightArm_ = rest(rightArm);
    restLeftLeg_ = rest(leftLeg);
    restRightLeg_ = rest(rightLeg);
}

// The angle is added to the stored rest pose, not to the current one, so the swing cannot drift
// from frame to frame.
void ClownWalkCycle::Swing(const ObjectRef& limb, Vec3 rest, float degrees) {
    if (Object* o = limb.get()) o->SetLocalEulerDegrees(rest + Vec3{degrees, 0, 0});
}

void ClownWalkCycle::OnFrame() {
    if (!animator || !figure) return;
    const float dt = GameTime().delta;
    // Clamped because a negative speed would run the phase backwards and make the stride factor
    // negative.
    const float speed = std::max(0.0f, animator->GetFloat(names::kWalkSpeedParam));
    const bool dizzy = animator->GetBool(names::kDizzyParam);
    if (model && model->model) {
        PlayClips(speed, dizzy);
        return;
    }

    // The cycle advances by distance walked, so the shoes keep pace with the ground.
    if (strideLength > 0) phase_ = std::fmod(phase_ + kTwoPi * speed * dt / strideLength, kTwoPi);
    // At fullStrideSpeed 2, a walk of 1 m/s gives 0.5, so a legSwing of 28 peaks at 14 degrees. At
    // speed 0 the factor is 0 and the limbs return to rest wherever the phase stopped.
    const float stride = fullStrideSpeed > 0 ? std::min(1.0f, speed / fullStrideSpeed) : 1.0f;
    const float s = std::sin(phase_);
    Swing(leftLeg, restLeftLeg_, legSwing * stride * s);
    Swing(rightLeg, restRightLeg_, -legSwing * stride * s);
    // Arms go against the legs on their side.
    Swing(leftArm, restLeftArm_, -armSwing * stride * s);
    Swing(rightArm, restRightArm_, armSwing * stride * s);

    // At 2 per second the sway takes half a second to build up or die away. It keeps fading after
    // Dizzy is cleared.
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

namespace gh {

// A door counts while its animator is told to open and its blend for that parameter is still at
// most 0.85; one that has opened further no longer needs pushing.
bool ClownWalkCycle::PushingADoor() const {
    const Vec3 at = Owner()->Position();
    Vec3 forward = Owner()->Forward();
    forward.y = 0;
    for (const ObjectRef& d : doors_) {
        Object* door = d.get();
        if (!door || !door->ActiveInHierarchy()) continue;
        Animator* a = door->Get<Animator>();
        if (!a || !a->GetBool(names::kOpenDoorParam) || a->Blend(names::kOpenDoorParam) > 0.85f) continue;
        // The leaf's middle: half a doorway from the hinge, along the closed door.
        Vec3 toDoor = door->Position() + door->Right() * 0.5f - at;
        // Height is dropped here and from the forward vector, so distance and facing are judged on
        // the ground plane alone.
        toDoor.y = 0;
        const float dist = glm::length(toDoor);
        // Closer than 0.3 m the direction says little, so facing is not asked, which also avoids
        // dividing by a length near zero. Farther out, a dot product above 0.3 means the door lies
        // within about 72 degrees of straight ahead.
        if (dist < doorReach && (dist < 0.3f || glm::dot(toDoor / dist, glm::normalize(forward)) > 0.3f)) return true;
    }
    return false;
}

// The cases run in order of priority: a catch beats dizziness, which beats a door, which beats
// plain standing or moving. The doors are searched only for a clown that is moving and neither
// catching nor dizzy.
void ClownWalkCycle::PlayClips(float speed, bool dizzy) {
    ModelRenderer& m = *model;
    const bool caught = clown && clown->catchObject && clown->catchObject->ActiveSelf();
    // A little way either side of the threshold, so a clown at the edge does not flicker.
    if (speed > runAbove + 0.3f) running_ = true;
    // With runAbove 3.5 the run starts above 3.8 and ends below 3.2; in between running_ keeps its
    // last value. It is updated before the cases, so it stays current while another clip shows.
    if (speed < runAbove - 0.3f) running_ = false;
    bool loopClip = true;
    float rate = 1.0f;
    if (caught) {
        chosen_ = "lunge", loopClip = false;
    } else if (dizzy) {
        chosen_ = "dizzy";
    } else if (speed >= standBelow && PushingADoor()) {
        chosen_ = "door_push", loopClip = false;
    } else if (speed < standBelow) {
        chosen_ = clown && clown->isWaiting ? "look_around" : "idle";
    } else if (running_) {
        chosen_ = "run", rate = runClipSpeed > 0 ? speed / runClipSpeed : 1.0f;
    } else {
        // With walkClipSpeed 2, a speed of 3 gives rate 1.5. A speed of 3.5 asks for 1.75 and is
        // held to 1.6 below.
        chosen_ = "walk", rate = walkClipSpeed > 0 ? speed / walkClipSpeed : 1.0f;
    }
    // Far from the clip's own pace the stride would look wrong either way; cap the stretch.
    m.speed = std::clamp(rate, 0.5f, 1.6f);
    m.Play(chosen_, crossFade, loopClip);
}

}  // namespace gh
