#include "game/world/trap_script.h"

namespace gh {

GH_REGISTER_TYPE(TrapScript);

void TrapScript::Describe(TypeBuilder<TrapScript>& t) {
    t.Field("openModel", &TrapScript::openModel)
        .Field("closedModel", &TrapScript::closedModel)
        .Op("CloseTrap", &TrapScript::CloseTrap);
}

// A second clown within the 4 s repeats the steps; the first scheduled destruction wins.
void TrapScript::CloseTrap() {
    if (openModel) openModel->SetActive(false);
    if (closedModel) closedModel->SetActive(true);
    Destroy(Owner(), kDestroyDelay);
}

}  // namespace gh
