// clown_walk_cycle.h - the clown figure's procedural walk: arms and legs swing at the pace of the
// animator's "WalkSpeed", the body bobs with each step, and while "Dizzy" is set the figure sways
// on its feet (the slump itself is an Animator pose on the torso).
#pragma once
#include "engine/core/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class ClownWalkCycle : public Behaviour {
public:
    Ref<Animator> animator;       // the clown's; found above the figure when left empty
    ObjectRef figure;             // bobs and sways; its own object when left empty
    ObjectRef leftArm;            // pivots at the shoulders and hips, swinging about local X
    ObjectRef rightArm;
    ObjectRef leftLeg;
    ObjectRef rightLeg;
    float strideLength = 1.1f;    // metres covered by one full cycle (two steps) of big shoes
    float legSwing = 28.0f;       // degrees at full stride
    float armSwing = 34.0f;
    float fullStrideSpeed = 2.0f; // m/s at which the swing is full; slower walks swing less
    float bobHeight = 0.05f;      // metres the body rises on each step
    float swayDegrees = 14.0f;    // dizzy sway to each side
    float swayRate = 2.6f;        // dizzy sways per second

    static void Describe(TypeBuilder<ClownWalkCycle>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;

    float Phase() const { return phase_; }

private:
    void Swing(const ObjectRef& limb, Vec3 rest, float degrees);

    float phase_ = 0.0f;       // radians of the walk cycle
    float swayPhase_ = 0.0f;   // radians of the dizzy sway
    float swayAmount_ = 0.0f;  // 0..1, eases in and out so the sway never snaps
    Vec3 figureRest_{0};
    Vec3 restLeftArm_{0}, restRightArm_{0}, restLeftLeg_{0}, restRightLeg_{0};
};

}  // namespace gh
