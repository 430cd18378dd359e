/*
 * Swaps an intact pane for a broken one when a loose pickable body enters the trigger. OnStart
 * takes the panes from the first and second child, in that order, and hides the broken one.
 * OnTriggerEntered filters the hit, plays and notes the sound, then shows the broken pane for a
 * limited time. Once isBroken is set, later hits return at once.
 */
#include "game/world/windows_script.h"

#include "engine/core/log.h"
#include "engine/core/store.h"
#include "engine/physics/physics.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/ui/sound_captions.h"

namespace gh {

GH_REGISTER_TYPE(WindowsScript);

void WindowsScript::Describe(TypeBuilder<WindowsScript>& t) {
    t.Field("intactGlass", &WindowsScript::intactGlass)
        .Field("brokenGlass", &WindowsScript::brokenGlass)
        .Field("breakClip", &WindowsScript::breakClip)
        .Field("isBroken", &WindowsScript::isBroken);
}

void WindowsScript::OnStart() {
    intactGlass = Owner()->Child(0);
    brokenGlass = Owner()->Child(1);
    if (!intactGlass || !brokenGlass)
        LogWarning("WindowsScript on " + Owner()->Path() + ": needs two children (intact and broken pane)");
    if (brokenGlass) brokenGlass->SetActive(false);
}

void WindowsScript::OnTriggerEntered(Collider& other) {
    if (isBroken || !other.Owner()->CompareTag(names::kPickTag)) return;
    // Only a thrown or dropped object breaks the pane: a carried one has its gravity off.
    Rigidbody* body = other.AttachedBody();
    if (!body || !body->useGravity) return;

    if (intactGlass) intactGlass->SetActive(false);
    // The source goes on the window object and not on a pane, so hiding one pane and destroying
    // the other does not take the sound with it.
    breakSource = Owner()->Add<AudioSource>();
    breakSource->spatialBlend = 1.0f;  // heard from the window it was
    breakSource->minDistance = 2.0f;
    breakSource->maxDistance = 30.0f;
    // The volume is read once, at the break; a later change of the setting does not reach this
    // source.
    breakSource->SetVolume(Store().GetFloat(keys::kVolume));
    breakSource->SetClip(breakClip);
    breakSource->Play();
    NoteSound(HeardSound::WindowBreak, Owner()->Position());
    isBroken = true;
    if (brokenGlass) {
        brokenGlass->SetActive(true);
        // The broken pane goes after 8 seconds; the window object itself stays.
        Destroy(brokenGlass.get(), kBrokenGlassLifetime);
    }
}

}  // namespace gh
