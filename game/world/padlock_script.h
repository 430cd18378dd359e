// padlock_script.h - a padlock hanging on its door; opening it unlocks the door and drops it.
#pragma once
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"

namespace gh {

class DoorsControlScript;

class PadlockScript : public Behaviour {
public:
    enum Key : int { kGoldKey = 0, kRedKey = 1, kGreenKey = 2, kSafeKey = 3 };
    static constexpr float kDestroyDelay = 4.7f;

    Ref<DoorsControlScript> door;
    Ref<Rigidbody> body;
    int requiredKey = kGoldKey;
    bool winsLevel = false;

    static void Describe(TypeBuilder<PadlockScript>& t);
    uint8_t Steps() const override { return 0; }
    void OnStart() override;

    void OpenLock();
    bool IsOpened() const { return opened_; }

private:
    bool opened_ = false;
};

}  // namespace gh
