// trap_script.h - a trap the player has set: snaps shut when a clown walks in, then goes away.
#pragma once
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class TrapScript : public Behaviour {
public:
    static constexpr float kDestroyDelay = 4.0f;

    ObjectRef openModel;    // armed look, shown while the trap is set
    ObjectRef closedModel;  // snapped look

    static void Describe(TypeBuilder<TrapScript>& t);
    uint8_t Steps() const override { return 0; }

    void CloseTrap();
};

}  // namespace gh
