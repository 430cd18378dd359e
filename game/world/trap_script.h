// trap_script.h - a trap the player has set: snaps shut when a clown walks in, then goes away.
// Also the window that breaks under thrown objects and the random thinning of pickups.
#pragma once
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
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

class WindowsScript : public Behaviour {
public:
    static constexpr float kBrokenGlassLifetime = 8.0f;

    ObjectRef intactGlass;
    ObjectRef brokenGlass;
    Ref<AudioSource> breakSource;
    std::shared_ptr<AudioClip> breakClip;
    bool isBroken = false;

    static void Describe(TypeBuilder<WindowsScript>& t);
    uint8_t Steps() const override { return 0; }
    void OnStart() override;
    void OnTriggerEntered(Collider& other) override;
};

class FoodTrapsSpawn : public Behaviour {
public:
    std::vector<ObjectRef> foodItems;
    std::vector<ObjectRef> trapItems;

    static void Describe(TypeBuilder<FoodTrapsSpawn>& t);
    uint8_t Steps() const override { return 0; }
    void OnStart() override;

    // Deactivates up to half of the list (rounded up), by independent draws.
    static void ThinOut(std::vector<ObjectRef>& items);
};

}  // namespace gh
