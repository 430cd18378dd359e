// clown_open_doors.h - a doorway sensor: opens its door while a clown passes through.
#pragma once
#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"

namespace gh {

class DoorsControlScript;

// Opens its door while a collider tagged "Enemy" is inside the doorway, closes it when one leaves.
class ClownOpenDoors : public Behaviour {
public:
    Ref<DoorsControlScript> door;
    std::shared_ptr<AudioClip> burstClip;  // a clown flinging the door open
    std::shared_ptr<AudioClip> shutClip;   // and the door falling shut behind it

    static void Describe(TypeBuilder<ClownOpenDoors>& t);
    uint8_t Steps() const override { return 0; }
    void OnStart() override;
    void OnTriggerEntered(Collider& other) override;
    void OnTriggerLeft(Collider& other) override;
};

}  // namespace gh
