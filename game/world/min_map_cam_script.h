// min_map_cam_script.h - the minimap camera: stays above the player, and keeps playerStage, the
// stage the player last entered, which the clowns compare with their own to mark other floors.
#pragma once
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "game/foundation/shared_values.h"

namespace gh {

class MinMapCamScript : public Behaviour {
public:
    static constexpr float kDefaultHeight = 110.0f;

    // One value for all clowns and triggers; every level (and restart) starts on stage 1.
    static inline int& playerStage = shared::playerStage;

    ObjectRef player;
    float height = kDefaultHeight;

    static void Describe(TypeBuilder<MinMapCamScript>& t);
    uint8_t Steps() const override { return kStepLate; }
    void OnCreate() override;
    void OnStart() override;
    void OnLateFrame() override;

private:
    bool warnedMissing_ = false;
    ObjectRef plans_;      // the level's floor plans, one per storey ("MinimapPlan_<stage>")
    int shownStage_ = -1;
};

}  // namespace gh
