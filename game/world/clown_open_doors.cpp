/*
 * Opens a door when an enemy collider enters the trigger and closes it when one leaves, with a
 * clip for either change. OnStart looks for the door below this object if the scene set none, and
 * both trigger methods return at once without one. They read the door's isOpen before calling it,
 * because OpenDoor and CloseDoor overwrite that flag.
 */
#include "game/world/clown_open_doors.h"

#include "engine/core/log.h"
#include "engine/core/store.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/world/doors_control_script.h"
#include "game/ui/sound_captions.h"

namespace gh {

GH_REGISTER_TYPE(ClownOpenDoors);

void ClownOpenDoors::Describe(TypeBuilder<ClownOpenDoors>& t) {
    t.Field("door", &ClownOpenDoors::door)
        .Field("burstClip", &ClownOpenDoors::burstClip)
        .Field("shutClip", &ClownOpenDoors::shutClip);
}

void ClownOpenDoors::OnStart() {
    if (!door) door = Owner()->GetInChildren<DoorsControlScript>(true);
    if (!door) LogWarning("ClownOpenDoors on " + Owner()->Path() + ": no DoorsControlScript on it or below it");
}

// The tag compared is the entering collider's own (the clown's collider carries "Enemy").
void ClownOpenDoors::OnTriggerEntered(Collider& other) {
    if (!door || !other.Owner()->CompareTag(names::kEnemyTag)) return;
    // A clown entering while the door is already open adds no burst clip and no noted sound,
    // though OpenDoor still runs.
    if (AudioSource* sound = Owner()->Get<AudioSource>(); sound && !door->isOpen) sound->PlayOneShot(burstClip, Store().GetFloat(keys::kVolume));
    if (!door->isOpen) NoteSound(HeardSound::DoorOpenedByClown, door->Owner()->Position());
    door->OpenDoor();
}

void ClownOpenDoors::OnTriggerLeft(Collider& other) {
    if (!door || !other.Owner()->CompareTag(names::kEnemyTag)) return;
    // If something else has shut the door meanwhile, leaving makes no sound.
    if (AudioSource* sound = Owner()->Get<AudioSource>(); sound && door->isOpen) sound->PlayOneShot(shutClip, Store().GetFloat(keys::kVolume));
    door->CloseDoor();
}

}  // namespace gh
