#include "game/world/padlock_script.h"

#include "engine/core/animator.h"

#include "engine/core/log.h"
#include "game/foundation/names.h"
#include "game/world/doors_control_script.h"

namespace gh {

GH_REGISTER_TYPE(PadlockScript);

void PadlockScript::Describe(TypeBuilder<PadlockScript>& t) {
    t.Field("door", &PadlockScript::door)
        .Field("body", &PadlockScript::body)
        .Field("requiredKey", &PadlockScript::requiredKey)
        .Field("winsLevel", &PadlockScript::winsLevel)
        .Op("OpenLock", &PadlockScript::OpenLock);
}

void PadlockScript::OnStart() {
    if (!door) door = Owner()->GetInParents<DoorsControlScript>();
    if (!body) body = Owner()->Get<Rigidbody>();
    if (!door) LogWarning("PadlockScript on " + Owner()->Path() + ": no DoorsControlScript on it or above it");
}

void PadlockScript::OpenLock() {
    // A padlock opens once; a second call would re-schedule its destruction and re-parent nothing.
    if (opened_) return;
    opened_ = true;
    if (door) door->isUnlocked = true;
    Owner()->SetParent(nullptr, true);
    if (body) body->isKinematic = false;
    Destroy(Owner(), kDestroyDelay);
    Owner()->SetTag(std::string(names::kUntagged));
    // The lock's look: an Animator pose on the shackle swings it open as the lock drops.
    if (Animator* a = Owner()->Get<Animator>()) a->SetBool("Open", true);
}

}  // namespace gh
