// boot_sequence.cpp - the logo splash and the timed switch to the start menu.
#include "game/menus/boot_sequence.h"

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "game/foundation/names.h"

namespace gh {

void Logo::OnStart() { StartRoutine(LoadMenuAfterFrames()); }

Routine Logo::LoadMenuAfterFrames() {
    // The application's frame count decides, not the clock and not this routine's own age:
    // entered again later, the splash leaves in its first frame.
    while (GameTime().frame < kSplashFrames) co_await NextFrame();
    Scenes().LoadScene(names::kMainMenu);
}

void Logo::Describe(TypeBuilder<Logo>&) {}

void StartMenuLoad::OnCreate() { Invoke("LoadMainMenu", kMenuDelay, [this] { LoadMainMenu(); }); }

void StartMenuLoad::LoadMainMenu() { Scenes().LoadScene(names::kMainMenu); }

void StartMenuLoad::Describe(TypeBuilder<StartMenuLoad>& t) { t.Op("LoadMainMenu", &StartMenuLoad::LoadMainMenu); }

GH_REGISTER_TYPE(Logo);
GH_REGISTER_TYPE(StartMenuLoad);

}  // namespace gh
