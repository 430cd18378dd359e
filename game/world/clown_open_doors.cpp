#include "game/world/clown_open_doors.h"

#include "engine/core/log.h"
#include "game/foundation/names.h"
#include "game/world/doors_control_script.h"

namespace gh {

GH_REGISTER_TYPE(ClownOpenDoors);

void ClownOpenDoors::Describe(TypeBuilder<ClownOpenDoors>& t) { t.Field("door", &ClownOpenDoors::door); }

void ClownOpenDoors::OnStart() {
    if (!door) door = Owner()->GetInChildren<DoorsControlScript>(true);
    if (!door) LogWarning("ClownOpenDoors on " + Owner()->Path() + ": no DoorsControlScript on it or below it");
}

// The tag compared is the entering collider's own (the clown's collider carries "Enemy").
void ClownOpenDoors::OnTriggerEntered(Collider& other) {
    if (door && other.Owner()->CompareTag(names::kEnemyTag)) door->OpenDoor();
}

void ClownOpenDoors::OnTriggerLeft(Collider& other) {
    if (door && other.Owner()->CompareTag(names::kEnemyTag)) door->CloseDoor();
}

}  // namespace gh
