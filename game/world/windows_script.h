// windows_script.h - a window pane that breaks when a thrown or dropped object flies into it.
#pragma once
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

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

}  // namespace gh
