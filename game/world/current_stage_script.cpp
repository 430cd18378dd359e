/*
 * Copies this trigger's stage number to whatever enters it: onto the ClownsAI for an enemy
 * collider, into the shared playerStage for a player collider. It keeps no record of who is
 * inside, and a collider with neither tag has no effect.
 */
#include "game/world/current_stage_script.h"

#include "engine/core/log.h"
#include "game/enemy/clowns_ai.h"
#include "game/foundation/names.h"
#include "game/world/min_map_cam_script.h"

namespace gh {

GH_REGISTER_TYPE(CurrentStageScript);

void CurrentStageScript::Describe(TypeBuilder<CurrentStageScript>& t) { t.Field("stage", &CurrentStageScript::stage); }

// Leaving changes nothing: the last trigger entered decides.
void CurrentStageScript::OnTriggerEntered(Collider& other) {
    Object* entering = other.Owner();
    if (entering->CompareTag(names::kEnemyTag)) {
        // The tagged collider may sit on a child of the clown, hence the search upward.
        if (ClownsAI* clown = entering->GetInParents<ClownsAI>()) clown->stage = stage;
        else LogWarning("CurrentStageScript on " + Owner()->Path() + ": \"Enemy\" collider " + entering->Path() +
                        " has no ClownsAI on it or above it");
    }
    if (entering->CompareTag(names::kPlayerTag)) MinMapCamScript::playerStage = stage;
}

}  // namespace gh
