// clowns_ai.h - the clown: patrols between points, looks for the player with one ray a frame,
// chases them for a fixed window, catches them within reach, is stunned by thrown objects and
// traps, restarts itself when it stalls, and shows a minimap marker while on another stage.
//
// Reads the player's ghostMode, isHidden, hasWon and isGameOver, writes its isChased and calls
// GameOver(); snaps set traps shut; compares its stage (written by stage triggers) with
// MinMapCamScript::playerStage.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "game/foundation/difficulty.h"

namespace gh {

class FirstPersonController;

class ClownsAI : public Behaviour {
public:
    // --- constants ----------------------------------------------------------------------------
    static constexpr float kFootstepSpeed = 0.21f;       // m/s, strictly above starts the clip
    static constexpr float kArrivalRadius = 0.51f;       // m, full 3-D distance, strictly below
    static constexpr float kPauseMin = 1.1f;             // s, pause at a patrol point
    static constexpr float kPauseMax = 5.2f;
    static constexpr float kPatrolSpeed = 2.0f;          // m/s walking
    static constexpr float kChaseSpeed = 5.0f;           // m/s running
    static constexpr float kEyeHeight = 1.0f;            // m above the clown's position
    static constexpr float kFieldOfView = 161.0f;        // degrees, strictly below
    static constexpr float kChaseWindow = 13.5f;         // s
    static constexpr float kCatchStoppingDistance = 3.2f;
    static constexpr float kCatchDistance = 3.05f;
    static constexpr float kThrownStunSpeed = 2.8f;      // m/s, strictly above stuns
    static constexpr float kThrownStunMin = 3.0f;        // s
    static constexpr float kThrownStunMax = 5.0f;
    static constexpr float kTrapStunMin = 5.0f;          // s
    static constexpr float kTrapStunMax = 7.0f;
    static constexpr float kWatchdogDelay = 8.0f;        // s
    static constexpr float kStallSpeed = 0.1f;           // m/s, strictly below is stalled

    // --- fields, in the order the level authors see them ---------------------------------------
    int stage = 1;
    ObjectRef markerAnchor;
    ObjectRef higherStageMarker;
    ObjectRef lowerStageMarker;
    ObjectRef catchObject;
    std::vector<ObjectRef> patrolPoints;
    int patrolIndex = 0;
    bool isPursuing = false;
    bool isWaiting = false;
    bool isDizzy = false;
    bool isChasing = false;
    float sightDistance = 30.0f;
    float catchDistance = kCatchDistance;
    Ref<AudioSource> footstepSource;
    Ref<NavAgent> agent;
    ObjectRef playerNode;
    Ref<Animator> animator;
    Ref<FirstPersonController> player;
    std::shared_ptr<AudioClip> footstepClip;
    std::shared_ptr<AudioClip> otherFootstepClip;  // the other foot: steps alternate when set
    std::shared_ptr<AudioClip> trapSnapClip;       // a set trap closing on the clown
    bool nextStepIsOther = false;
    // The chosen difficulty's numbers, read at start; the constants above are Normal's.
    DifficultySet numbers;

    static void Describe(TypeBuilder<ClownsAI>& t);
    uint8_t Steps() const override { return kStepFrame | kStepLate; }
    void OnStart() override;
    void OnFrame() override;
    void OnLateFrame() override;
    void OnTriggerEntered(Collider& other) override;

    // Degrees between the clown's forward and the offset to the player; 0 for a degenerate pair.
    static float ViewAngle(Vec3 offset, Vec3 forward);
    // Every layer but the three the sight ray looks through.
    static uint32_t SightMask();

private:
    // thinking, in frame order
    void PlayFootsteps();
    void Patrol();
    void LookAndChase();
    void PlaceStageMarkers();
    // helpers
    Object* CurrentPatrolPoint() const;
    void SetWalkSpeedFromAgent();
    // timed routines
    Routine WaitAtPatrolPoint();
    Routine ChaseTimer();
    Routine DizzySpell(float dizzyTime);
    Routine FreezeCheck();

    uint32_t sightMask_ = 0;
};

}  // namespace gh
