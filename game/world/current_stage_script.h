// current_stage_script.h - a stage trigger: records the stage (floor or zone) of the player and
// of each clown that walks into it.
#pragma once
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"

namespace gh {

class CurrentStageScript : public Behaviour {
public:
    int stage = 1;

    static void Describe(TypeBuilder<CurrentStageScript>& t);
    uint8_t Steps() const override { return 0; }
    void OnTriggerEntered(Collider& other) override;
};

}  // namespace gh
