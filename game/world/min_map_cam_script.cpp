#include "game/world/min_map_cam_script.h"

#include "engine/core/log.h"
#include "game/foundation/names.h"

namespace gh {

GH_REGISTER_TYPE(MinMapCamScript);

void MinMapCamScript::Describe(TypeBuilder<MinMapCamScript>& t) {
    t.Field("player", &MinMapCamScript::player)
        .Field("height", &MinMapCamScript::height)
        .StaticField("playerStage", &shared::playerStage);
}

// A level starts on its first stage, whatever floor the last one ended on; stage triggers the
// player starts inside set it again on the first physics step.
void MinMapCamScript::OnCreate() { playerStage = 1; }

// By name, not by tag: the minimap follows the object called "Player".
void MinMapCamScript::OnStart() { player = FindObject(names::kPlayer); }

// Only the position follows; the look-down orientation is the scene's.
void MinMapCamScript::OnLateFrame() {
    if (!player) {
        if (!warnedMissing_) LogWarning("MinMapCamScript on " + Owner()->Path() + ": no object named \"Player\" to follow");
        warnedMissing_ = true;
        return;
    }
    Owner()->SetPosition(player->Position() + kUp * height);
    // The floor plan under the markers is the player's storey's.
    if (!plans_) plans_ = FindObject("MinimapPlans");
    if (plans_ && shownStage_ != playerStage) {
        shownStage_ = playerStage;
        const std::string mine = "MinimapPlan_" + std::to_string(playerStage);
        for (Object* plan : plans_->Children()) plan->SetActive(plan->Name() == mine);
    }
}

}  // namespace gh
