/*
 * Holds a door's state and keeps isOpen in step with the animator's parameter, since OpenDoor and
 * CloseDoor write the same value to both. The lock flag is merely stored here for other code to
 * read and set.
 */
#include "game/world/doors_control_script.h"

#include "game/foundation/names.h"

namespace gh {

GH_REGISTER_TYPE(DoorsControlScript);

void DoorsControlScript::Describe(TypeBuilder<DoorsControlScript>& t) {
    t.Field("isOpen", &DoorsControlScript::isOpen)
        .Field("isUnlocked", &DoorsControlScript::isUnlocked)
        .Field("animator", &DoorsControlScript::animator)
        .Op("OpenDoor", &DoorsControlScript::OpenDoor)
        .Op("CloseDoor", &DoorsControlScript::CloseDoor);
}

void DoorsControlScript::OnStart() {
    if (!animator) animator = Owner()->Get<Animator>();
}

// Neither direction looks at isUnlocked: the lock only gates the player's button.
void DoorsControlScript::OpenDoor() {
    // The animator is optional: without one isOpen still changes, so code reading the flag sees
    // the door as open.
    if (animator) animator->SetBool(names::kOpenDoorParam, true);
    isOpen = true;
}

void DoorsControlScript::CloseDoor() {
    if (animator) animator->SetBool(names::kOpenDoorParam, false);
    isOpen = false;
}

}  // namespace gh
