// clown_walk_cycle.h - how the clown figure moves. With a skinned model on the figure it picks the
// model's clips from the clown's state: idle or look_around standing, walk and run at the pace of
// the animator's "WalkSpeed" (played faster or slower so the shoes keep to the ground), dizzy
// while "Dizzy" is set, lunge at the catch and door_push while a door it walks into swings open.
// Without a model (the primitive figure) arms and legs swing at the pace of "WalkSpeed", the body
// bobs with each step, and while "Dizzy" is set the figure sways on its feet.
#pragma once
#include <string_view>
#include <vector>

#include "engine/core/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/render/model.h"

namespace gh {

class ClownsAI;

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

    // The skinned figure: its clips, and the speeds they were made for (the model's gh_walk_speed
    // and gh_run_speed when it declares them).
    Ref<ModelRenderer> model;     // on the figure when left empty; none: the primitive swing
    Ref<ClownsAI> clown;          // found above the figure when left empty
    float walkClipSpeed = 2.0f;   // m/s at which "walk" plays at its own rate
    float runClipSpeed = 5.0f;
    float runAbove = 3.5f;        // m/s at which the walk turns into a run
    float standBelow = 0.15f;     // m/s under which the clown stands
    float crossFade = 0.25f;      // seconds from one clip to the next
    float doorReach = 1.4f;       // metres within which a swinging door is being pushed

    static void Describe(TypeBuilder<ClownWalkCycle>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;

    float Phase() const { return phase_; }
    // The clip the figure's state asks for, and the rate it plays at (no model: "", 1).
    std::string_view ChosenClip() const { return chosen_; }

private:
    void Swing(const ObjectRef& limb, Vec3 rest, float degrees);
    void PlayClips(float speed, bool dizzy);
    bool PushingADoor() const;

    std::string_view chosen_;
    bool running_ = false;
    std::vector<ObjectRef> doors_;

    float phase_ = 0.0f;       // radians of the walk cycle
    float swayPhase_ = 0.0f;   // radians of the dizzy sway
    float swayAmount_ = 0.0f;  // 0..1, eases in and out so the sway never snaps
    Vec3 figureRest_{0};
    Vec3 restLeftArm_{0}, restRightArm_{0}, restLeftLeg_{0}, restRightLeg_{0};
};

}  // namespace gh
