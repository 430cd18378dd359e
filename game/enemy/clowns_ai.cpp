#include "game/enemy/clowns_ai.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/store.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/player/first_person_controller.h"
#include "game/world/min_map_cam_script.h"
#include "game/world/trap_script.h"
#include "game/ui/sound_captions.h"

namespace gh {

GH_REGISTER_TYPE(ClownsAI);

void ClownsAI::Describe(TypeBuilder<ClownsAI>& t) {
    t.Field("stage", &ClownsAI::stage)
        .Field("markerAnchor", &ClownsAI::markerAnchor)
        .Field("higherStageMarker", &ClownsAI::higherStageMarker)
        .Field("lowerStageMarker", &ClownsAI::lowerStageMarker)
        .Field("catchObject", &ClownsAI::catchObject)
        .Field("patrolPoints", &ClownsAI::patrolPoints)
        .Field("patrolIndex", &ClownsAI::patrolIndex)
        .Field("isPursuing", &ClownsAI::isPursuing)
        .Field("isWaiting", &ClownsAI::isWaiting)
        .Field("isDizzy", &ClownsAI::isDizzy)
        .Field("isChasing", &ClownsAI::isChasing)
        .Field("sightDistance", &ClownsAI::sightDistance)
        .Field("catchDistance", &ClownsAI::catchDistance)
        .Field("footstepSource", &ClownsAI::footstepSource)
        .Field("agent", &ClownsAI::agent)
        .Field("playerNode", &ClownsAI::playerNode)
        .Field("animator", &ClownsAI::animator)
        .Field("player", &ClownsAI::player)
        .Field("footstepClip", &ClownsAI::footstepClip)
        .Field("otherFootstepClip", &ClownsAI::otherFootstepClip)
        .Field("trapSnapClip", &ClownsAI::trapSnapClip);
}

float ClownsAI::ViewAngle(Vec3 offset, Vec3 forward) {
    const double lengths = double(glm::length(offset)) * double(glm::length(forward));
    if (lengths < 1e-15) return 0.0f;
    const double c = std::clamp(double(glm::dot(offset, forward)) / lengths, -1.0, 1.0);
    return float(std::acos(c) * 180.0 / 3.14159265358979323846);
}

uint32_t ClownsAI::SightMask() {
    return ~LayerMask({names::kDoorLayer, names::kPlayerLayer, names::kFloorColidersLayer});
}

// =============================================================================================
// Start
// =============================================================================================

void ClownsAI::OnStart() {
    if (higherStageMarker) higherStageMarker->SetActive(false);
    if (lowerStageMarker) lowerStageMarker->SetActive(false);
    if (catchObject) catchObject->SetActive(false);

    playerNode = FindWithTag(names::kPlayerTag);
    player = playerNode ? playerNode->Get<FirstPersonController>() : nullptr;

    footstepSource = Owner()->Get<AudioSource>();
    agent = Owner()->Get<NavAgent>();
    animator = Owner()->Get<Animator>();

    patrolIndex = 0;
    numbers = ChosenDifficultySet();
    catchDistance = numbers.catchReach;
    sightDistance = numbers.sightDistance;
    sightMask_ = SightMask();

    // A clown without these is a scene error; it then stands where it is (or walks blind) rather
    // than failing, and says once what it lacks.
    const std::string where = "ClownsAI on " + Owner()->Path() + ": ";
    if (!player) LogWarning(where + "no object tagged \"Player\" with a FirstPersonController; it will never see anyone");
    if (!agent) LogWarning(where + "no NavAgent on the clown; it cannot move");
    if (!animator) LogWarning(where + "no Animator on the clown");
    if (!footstepSource) LogWarning(where + "no AudioSource on the clown for its footsteps");
    if (patrolPoints.empty()) LogWarning(where + "no patrol points");
}

// =============================================================================================
// Thinking: footsteps, patrol, then sight and chase, every frame
// =============================================================================================

void ClownsAI::OnFrame() {
    PlayFootsteps();
    Patrol();
    LookAndChase();
}

// The clip plays to its end and starts again on a later frame while the clown keeps moving.
void ClownsAI::PlayFootsteps() {
    if (!agent || !footstepSource || !footstepClip) return;
    if (glm::length(agent->Velocity()) > kFootstepSpeed && !footstepSource->IsPlaying()) {
        footstepSource->SetClip(nextStepIsOther && otherFootstepClip ? otherFootstepClip : footstepClip);
        nextStepIsOther = !nextStepIsOther;
        footstepSource->pitch = isChasing ? 1.3f : 1.0f;  // running: shorter, quicker strides
        footstepSource->Play();
        NoteSound(HeardSound::ClownSteps, Owner()->Position());
    }
}

// The destination is re-sent every frame while walking; the speed is the sight step's.
void ClownsAI::Patrol() {
    if (isPursuing || isDizzy) return;
    if (patrolPoints.empty()) return;
    Object* point = CurrentPatrolPoint();
    if (!point || !agent) return;
    if (!isWaiting) {
        agent->SetDestination(point->Position());
        SetWalkSpeedFromAgent();
    }
    if (glm::distance(point->Position(), Owner()->Position()) < kArrivalRadius && !isWaiting) {
        if (animator) animator->SetFloat(names::kWalkSpeedParam, 0.0f);
        StartRoutine(WaitAtPatrolPoint());  // sets isWaiting at once, so the arrival fires once
    }
}

void ClownsAI::LookAndChase() {
    if (!playerNode || !player || !agent) return;
    const Vec3 self = Owner()->Position();
    const Vec3 playerPosition = playerNode->Position();
    const Vec3 toPlayer = playerPosition - self;
    const float viewAngle = ViewAngle(toPlayer, Owner()->Forward());

    // The ray aims from the eye at the player. Sent along the feet-to-player offset instead, it
    // would run parallel to that line a metre higher and pass over the head of a standing player
    // (whose position is the middle of the capsule), so no clown would ever see anyone.
    // Trigger volumes (stage triggers, doorway sensors, other clowns' touch volumes) are invisible,
    // so the ray looks through them as it looks through the three excluded layers.
    const Vec3 eye = self + kUp * kEyeHeight;
    RayHit hit;
    if (!Raycast(eye, playerPosition - eye, sightDistance, hit, sightMask_, TriggerMode::Ignore)) return;
    if (player->ghostMode) return;

    if (hit.object == playerNode.get() && viewAngle < numbers.sightAngle && !isDizzy && !isChasing && !player->isHidden &&
        !player->ghostMode) {
        StartRoutine(ChaseTimer());  // sets isChasing at once
    } else if (!isChasing && !isDizzy) {
        // How patrol resumes after a chase.
        agent->speed = numbers.walkSpeed;
        isPursuing = false;
    }

    if (!isChasing || isDizzy) return;

    if (!player->isHidden) {
        const float d = glm::distance(self, playerPosition);
        if (d < catchDistance && !player->ghostMode) {
            agent->stoppingDistance = numbers.catchStoppingDistance;  // never reset
            if (!player->isGameOver && !player->hasWon) {
                if (catchObject) catchObject->SetActive(true);
                player->GameOver();  // sets isGameOver at once, so this happens once
            }
        }
    }

    // Pursue: a hidden player is still run to, but not caught.
    isPursuing = true;
    isWaiting = false;
    agent->SetDestination(playerPosition);
    agent->speed = numbers.runSpeed;
    SetWalkSpeedFromAgent();
}

// =============================================================================================
// Touch: thrown objects and set traps entering the clown's trigger volume
// =============================================================================================

void ClownsAI::OnTriggerEntered(Collider& other) {
    Object* entering = other.Owner();
    if (entering->CompareTag(names::kPickTag)) {
        // Held objects float without gravity; only thrown or dropped ones count.
        Rigidbody* body = other.AttachedBody();
        if (body && body->useGravity && !isDizzy && body->Speed() > kThrownStunSpeed)
            StartRoutine(DizzySpell(RandomRange(numbers.thrownStunMin, numbers.thrownStunMax)));
    }
    if (entering->CompareTag(names::kActiveTrapTag) && !isDizzy) {
        if (footstepSource && trapSnapClip) footstepSource->PlayOneShot(trapSnapClip);
        NoteSound(HeardSound::TrapSnap, entering->Position());
        if (TrapScript* trap = entering->Get<TrapScript>()) trap->CloseTrap();
        else LogWarning("ClownsAI on " + Owner()->Path() + ": \"activeTrap\" " + entering->Path() + " has no TrapScript");
        StartRoutine(DizzySpell(RandomRange(numbers.trapStunMin, numbers.trapStunMax)));
    }
}

// =============================================================================================
// Late frame: minimap markers for a clown on another stage
// =============================================================================================

void ClownsAI::OnLateFrame() { PlaceStageMarkers(); }

void ClownsAI::PlaceStageMarkers() {
    const int p = MinMapCamScript::playerStage;
    const Vec3 anchor = markerAnchor ? markerAnchor->Position() : Owner()->Position();
    if (Object* higher = higherStageMarker.get()) {
        if (p < stage) {
            higher->SetActive(true);
            higher->SetPosition(anchor);
        } else {
            higher->SetActive(false);
        }
    }
    if (Object* lower = lowerStageMarker.get()) {
        if (p > stage) {
            lower->SetActive(true);
            lower->SetPosition(anchor);
        } else {
            lower->SetActive(false);
        }
    }
}

// =============================================================================================
// Helpers
// =============================================================================================

Object* ClownsAI::CurrentPatrolPoint() const {
    if (patrolIndex < 0 || patrolIndex >= int(patrolPoints.size())) return nullptr;
    return patrolPoints[size_t(patrolIndex)].get();
}

void ClownsAI::SetWalkSpeedFromAgent() {
    if (animator && agent) animator->SetFloat(names::kWalkSpeedParam, glm::length(agent->Velocity()));
}

// =============================================================================================
// Timed routines
// =============================================================================================

Routine ClownsAI::WaitAtPatrolPoint() {
    isWaiting = true;
    if (footstepSource) footstepSource->SetVolume(Store().GetFloat(keys::kVolume));
    co_await WaitSeconds(RandomRange(kPauseMin, kPauseMax));
    // It may pick the same point again; then the next frame starts a new pause.
    patrolIndex = RandomInt(int(patrolPoints.size()));
    isWaiting = false;
    StartRoutine(FreezeCheck());
}

Routine ClownsAI::ChaseTimer() {
    if (!player || player->ghostMode || player->isHidden) co_return;
    if (!isChasing) NoteSound(HeardSound::ChaseStart, Owner()->Position());
    isChasing = true;
    player->isChased = true;
    co_await WaitSeconds(numbers.chaseTime);
    // One flag for all clowns: the last write wins, even over another clown's running window.
    if (player) player->isChased = false;
    isChasing = false;
    // A player who hid is not waited for. The sight step would send the clown back to its patrol
    // on the next hit, but standing in the player's spot its ray aims down through the floor and
    // hits nothing, so it would camp there for good.
    if (player && player->isHidden && !player->ghostMode) {
        isPursuing = false;
        if (agent && !isDizzy) agent->speed = numbers.walkSpeed;
    }
}

Routine ClownsAI::DizzySpell(float dizzyTime) {
    if (agent) agent->speed = 0.0f;
    isDizzy = true;
    if (animator) animator->SetBool(names::kDizzyParam, true);
    co_await WaitSeconds(dizzyTime);
    if (animator) animator->SetBool(names::kDizzyParam, false);
    isDizzy = false;
    StartRoutine(FreezeCheck());
}

// Consults no flag: whatever holds the clown still, it is sent back to its current point.
Routine ClownsAI::FreezeCheck() {
    co_await WaitSeconds(kWatchdogDelay);
    if (!agent || glm::length(agent->Velocity()) >= kStallSpeed) co_return;
    Log("Check Freeze work Stay");
    // Without patrol points there is nowhere to send it; it only gets its walking speed back.
    if (Object* point = CurrentPatrolPoint()) agent->SetDestination(point->Position());
    agent->speed = numbers.walkSpeed;
    SetWalkSpeedFromAgent();
}

}  // namespace gh
