#include "game/world/trap_script.h"

#include "engine/core/store.h"
#include "engine/input/input.h"
#include "game/foundation/keys.h"

namespace gh {

GH_REGISTER_TYPE(TrapScript);

void TrapScript::Describe(TypeBuilder<TrapScript>& t) {
    t.Field("openModel", &TrapScript::openModel)
        .Field("closedModel", &TrapScript::closedModel)
        .Op("CloseTrap", &TrapScript::CloseTrap);
}

// A second clown within the 4 s repeats the steps; the first scheduled destruction wins.
void TrapScript::CloseTrap() {
    // The snap is felt in the hand too; a second clown in the same trap buzzes again.
    if (Store().GetInt(keys::kVibration) != 0) Vibrate(0.45f, 0.2f);
    if (openModel) openModel->SetActive(false);
    if (closedModel) closedModel->SetActive(true);
    Destroy(Owner(), kDestroyDelay);
}

}  // namespace gh
