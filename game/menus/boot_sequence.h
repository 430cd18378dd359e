// boot_sequence.h - the way from application start to "MainMenu": Logo holds the splash until
// the application has rendered 180 frames; StartMenuLoad switches to the menu 2.8 s of game
// time after it is created. Either may sit in the start-up scene.
// Depends on: engine/core, game/foundation.
#pragma once
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class Logo : public Behaviour {
public:
    // Frames the application renders before the splash gives way to the menu.
    static constexpr int kSplashFrames = 180;

    Routine LoadMenuAfterFrames();

    void OnStart() override;
    uint8_t Steps() const override { return 0; }
    static void Describe(TypeBuilder<Logo>& t);
};

class StartMenuLoad : public Behaviour {
public:
    // Game seconds from creation to the menu.
    static constexpr float kMenuDelay = 2.8f;

    void LoadMainMenu();

    void OnCreate() override;
    uint8_t Steps() const override { return 0; }
    static void Describe(TypeBuilder<StartMenuLoad>& t);
};

}  // namespace gh
