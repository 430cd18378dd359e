// doors_control_script.h - a door that swings open and shut through its animator's "OpenDoor".
#pragma once
#include "engine/core/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class DoorsControlScript : public Behaviour {
public:
    bool isOpen = false;
    bool isUnlocked = true;  // scenes set false on padlocked doors; only the padlock sets it true
    Ref<Animator> animator;

    static void Describe(TypeBuilder<DoorsControlScript>& t);
    uint8_t Steps() const override { return 0; }
    void OnStart() override;

    void OpenDoor();
    void CloseDoor();
};

}  // namespace gh
