// The player's interactions: the three view rays and their prompts, carrying and throwing,
// doors, padlocks, trigger volumes, food, traps and the objective actions.
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/foundation/names.h"
#include "game/player/first_person_controller.h"
#include "game/ui/in_game_ui_control.h"
#include "game/world/doors_control_script.h"
#include "game/world/hide_camera_script.h"
#include "game/world/padlock_script.h"

namespace gh {

namespace {

// Turns what the player looks at and walks into into prompts, carried things and objective
// progress. The three view rays store what they hit in heldObject, targetDoor and targetPadlock,
// and the buttons they show later call PickUp, ControlDoor and OpenLock, which act on those stored
// targets. Trigger volumes fill the counters and flags that EatFood, SetTrap and the objective
// actions depend on. isHolding, not a set heldObject, means that something is carried, because the
// pick ray already sets heldObject for a mere candidate. A level is won through WinGame, called
// here from the padlock, the "Home" volume and the deactivation action.
constexpr float kHoldFollowSpeed = 3.0f;   // metres per second towards the hold point
constexpr float kHoldTurnRate = 1.5f;      // rotation blend per second of running time
constexpr float kHoldSnapDistance = 3.0f;  // a carried object this far away snaps back
// PickUp uses this for both linear and angular drag. ThrowHeld replaces it with kThrownDrag for
// the linear part and 0 for the angular part.
constexpr float kHeldDrag = 10.0f;
constexpr float kThrownDrag = 0.05f;
constexpr float kThrowForward = 10.0f;
constexpr float kThrowLift = 5.0f;
constexpr float kKeyPickupDelay = 0.3f;
constexpr float kItemPickupDelay = 0.4f;

// Null is accepted, so callers can pass HUD objects that a scene leaves unassigned.
void SetShown(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}
// Prompts are shown by switching the widget's whole object, so this goes from the widget to its
// owner; an unset reference gives null, which SetShown ignores.
template <class W>
Object* OwnerOf(const Ref<W>& w) {
    return w ? w->Owner() : nullptr;
}
void SetText(const Ref<Text>& t, std::string value) {
    if (t) t->text = std::move(value);
}

}  // namespace

// =============================================================================================
// View rays
// =============================================================================================

void FirstPersonController::RefreshPickPrompt() {
    // The prompt and its listener both live on the HUD, so without one there is nothing to
    // refresh.
    if (!ui) return;
    RayHit hit;
    if (!Raycast(viewRay.origin, viewRay.direction, kPickRayLength, hit, kAllLayers, TriggerMode::Ignore)) {
        // A miss hides the button but keeps heldObject and the listener; the next pickable hit
        // overwrites the first and reuses the second.
        SetShown(OwnerOf(ui->pickButton), false);
        return;
    }
    viewHit = hit;
    Log(hit.object->Name());
    // Anything else under the crosshair, or any hit while carrying, leaves the prompt as it was.
    if (hit.object->CompareTag(names::kPickTag) && !isHolding) {
        // This is the candidate PickUp will take. The isHolding test above keeps a carried object
        // from being replaced by another one that passes under the crosshair.
        heldObject = hit.object;
        SetShown(OwnerOf(ui->pickButton), true);
        // The flag keeps repeated refreshes from adding a second listener, which would run PickUp
        // more than once for one click.
        if (!pickListenerAdded && ui->pickButton) {
            ui->pickButton->AddListener([self = Ref<FirstPersonController>(this)] {
                if (self) self->PickUp();
            });
            pickListenerAdded = true;
        }
    }
}

void FirstPersonController::RefreshDoorPrompt() {
    if (!ui) return;
    RayHit hit;
    DoorsControlScript* door = nullptr;
    // The ray sees the door layer alone, and the tag must match as well. A tagged object without a
    // DoorsControlScript leaves door null and is treated like a miss.
    if (Raycast(viewRay.origin, viewRay.direction, kDoorRayLength, hit, LayerMask({names::kDoorMainLayer}),
                TriggerMode::Global) &&
        hit.object->CompareTag(names::kDoorTag)) {
        viewHit = hit;
        door = hit.object->Get<DoorsControlScript>();
    }
    if (door) {
        // The listener reads targetDoor when it is clicked, so going straight from one door to
        // another needs no new listener.
        targetDoor = door;
        // A locked door hides the prompt even when it was shown for the door before, so the
        // button never acts on a door the player may not operate.
        SetShown(ui->doorButton, targetDoor->isUnlocked);
        if (!doorListenerAdded && doorButtonWidget) {
            doorButtonWidget->AddListener([self = Ref<FirstPersonController>(this)] {
                if (self) self->ControlDoor();
            });
            doorListenerAdded = true;
        }
    } else {
        // Looking away undoes everything together: target, prompt, listeners and flag. Clearing
        // the flag without the listeners would leave two of them after the next door.
        targetDoor = nullptr;
        SetShown(ui->doorButton, false);
        if (doorButtonWidget) doorButtonWidget->RemoveAllListeners();
        doorListenerAdded = false;
    }
}

// The key icons on the HUD serve as the key inventory: collecting a key activates its icon, and an
// active icon counts as holding it. Without a HUD no key is held.
bool FirstPersonController::HoldsKeyFor(const PadlockScript& padlock) const {
    if (!ui) return false;
    // The order is the meaning of requiredKey: 0 gold, 1 red, 2 green, 3 safe. A padlock with
    // requiredKey 2 therefore needs greenKeyIcon to be active, and a value outside 0 to 3 matches
    // no key.
    const ObjectRef* icons[] = {&ui->goldKeyIcon, &ui->redKeyIcon, &ui->greenKeyIcon, &ui->safeKeyIcon};
    for (int k = 0; k < 4; ++k)
        if (padlock.requiredKey == k && *icons[k] && (*icons[k])->ActiveSelf()) return true;
    return false;
}

void FirstPersonController::RefreshLockPrompt() {
    if (!ui) return;
    RayHit hit;
    PadlockScript* padlock = nullptr;
    if (Raycast(viewRay.origin, viewRay.direction, kLockRayLength, hit, LayerMask({names::kLockLayer}),
                TriggerMode::Global) &&
        hit.object->CompareTag(names::kLockTag)) {
        viewHit = hit;
        padlock = hit.object->Get<PadlockScript>();
    }
    if (padlock) {
        // The padlock becomes the target even when its key is missing; OpenLock repeats the key
        // test before acting.
        targetPadlock = padlock;
        // Only the matching key shows the prompt; moving on to a padlock whose key is not held
        // hides it again, so it cannot open that one.
        const bool keyHeld = HoldsKeyFor(*padlock);
        SetShown(ui->openLockButton, keyHeld);
        // The listener waits for the first padlock whose key is held, then stays until the ray
        // leaves padlocks altogether.
        if (keyHeld && !lockListenerAdded && lockButtonWidget) {
            lockButtonWidget->AddListener([self = Ref<FirstPersonController>(this)] {
                if (self) self->OpenLock();
            });
            lockListenerAdded = true;
        }
    } else {
        targetPadlock = nullptr;
        SetShown(ui->openLockButton, false);
        if (lockButtonWidget) lockButtonWidget->RemoveAllListeners();
        lockListenerAdded = false;
    }
}

// =============================================================================================
// Carrying and throwing
// =============================================================================================

void FirstPersonController::PickUp() {
    if (!heldObject || !holdPoint) return;
    // With no mass, no gravity and strong drag, physics hardly moves the object while
    // FollowHoldPoint places it. An object without a Rigidbody can still be carried.
    if (Rigidbody* body = heldObject->Get<Rigidbody>()) {
        body->angularDrag = kHeldDrag;
        body->drag = kHeldDrag;
        body->useGravity = false;
        body->mass = 0.0f;
    }
    isHolding = true;
    heldObject->SetPosition(holdPoint->Position());
    heldObject->SetLocalRotation(holdPoint->Rotation());
    // The object becomes a sibling of the hold point, not its child, so it does not simply inherit
    // the hold point's own movement; FollowHoldPoint closes the gap.
    heldObject->SetParent(holdPoint->Parent(), true);
    // Goes with RemoveAllListeners below: once the listener is gone, the flag must be false or the
    // next pick prompt would have a button that does nothing.
    pickListenerAdded = false;
    PlayOneShot(pickupClip);
    if (ui) {
        if (ui->pickButton) ui->pickButton->RemoveAllListeners();
        SetShown(OwnerOf(ui->pickButton), false);
        SetShown(OwnerOf(ui->dropButton), true);
    }
    SetShown(OwnerOf(throwPowerBar), false);
}

// Moves the carried object towards the hold point at a limited speed and turns it to match. It
// runs only while the owner's first child has exactly two children and both heldObject and
// holdPoint are set.
void FirstPersonController::FollowHoldPoint() {
    Object* first = Owner()->Child(0);
    if (!first || first->ChildCount() != 2 || !heldObject || !holdPoint) return;
    Object& held = *heldObject;
    const Vec3 target = holdPoint->Position();
    const Quat targetRot = holdPoint->Rotation();
    const Vec3 offset = target - held.Position();
    // The limit is on the squared distance, so it stands for about 0.00001 metres.
    const bool samePlace = glm::dot(offset, offset) < 9.99999944e-11f;
    // The absolute value is needed because a quaternion and its negative describe the same
    // rotation. A dot product of 0.999999 is a difference of roughly 0.16 degrees.
    const bool sameTurn = std::fabs(glm::dot(held.Rotation(), targetRot)) > 0.999999f;
    if (samePlace && sameTurn) return;

    const float step = kHoldFollowSpeed * GameTime().delta;
    const float distance = glm::length(offset);
    // At 60 frames a second a step is 3 / 60 = 0.05 metres, so a gap of 0.2 closes in about four
    // frames. Taking the target itself within the last step prevents overshoot and a division by
    // zero distance.
    held.SetPosition(distance <= step || distance == 0.0f ? target : held.Position() + offset / distance * step);
    // The blend follows total game time, not the frame's length: at 0.4 s it is 0.6, and from
    // about 0.67 s on it is clamped to 1, where the slerp gives the target rotation at once.
    const float t = Clamp01(kHoldTurnRate * float(GameTime().time));
    held.SetRotation(glm::slerp(held.Rotation(), targetRot, t));

    // Measured after the step: an object 4 metres behind moves to 3.95 and, still being at least 3
    // away, jumps to the hold point.
    if (glm::length(target - held.Position()) >= kHoldSnapDistance) held.SetPositionAndRotation(target, targetRot);
}

void FirstPersonController::DropButtonDown() {
    // A second press during a charge must not start another routine, since throwChargeRoutine can
    // hold and stop just one.
    if (isCharging) return;
    throwChargeRoutine = StartRoutine(ThrowCharge());
    SetShown(OwnerOf(throwPowerBar), true);
}

// The bar sweeps up and down one step a frame until the drop button is released. The restart
// of the sweep is a new pass of this loop: one routine handle serves the whole charge.
Routine FirstPersonController::ThrowCharge() {
    for (;;) {
        isCharging = true;
        float value = 0.0f;
        auto setBar = [&](float v) {
            // The clamped value stands in when there is no bar. With a bar, the value is read back
            // from it, so the slider's own limits decide what the sweep sees.
            value = Clamp(v, throwPowerBar ? throwPowerBar->MinValue() : 0.0f, kThrowPowerMax);
            if (throwPowerBar) {
                throwPowerBar->SetValue(v);
                value = throwPowerBar->Value();
            }
        };
        setBar(0.0f);
        bool rising = true;
        // Changing rising ends this loop and opens the falling one, which flips it back at zero.
        // Each waits a frame before moving the bar, so the sweep speed depends on the frame rate.
        while (value <= kThrowPowerMax && rising) {
            co_await NextFrame();
            setBar(value + kThrowPowerStep);
            if (value >= kThrowPowerMax) rising = false;
        }
        while (value >= 0.0f && !rising) {
            co_await NextFrame();
            setBar(value - kThrowPowerStep);
            if (value <= 0.0f) rising = true;
        }
        // No wait lies between this and the next pass setting it true again, so other code does
        // not see the charge as ended between sweeps.
        isCharging = false;
    }
}

void FirstPersonController::DropButtonUp() {
    // The sweep is stopped before the bar is read, and throwPower must be set before ThrowHeld
    // uses it. isCharging is reset by hand because the stopped routine cannot reach its own reset,
    // and DropButtonDown would refuse the next press.
    StopRoutine(throwChargeRoutine);
    throwChargeRoutine = {};
    isCharging = false;
    throwPower = throwPowerBar ? throwPowerBar->Value() : 0.0f;
    SetShown(OwnerOf(throwPowerBar), false);
    ThrowHeld();
}

void FirstPersonController::ThrowHeld() {
    // Only something carried is thrown (a stray release would fling an object lying elsewhere).
    if (!isHolding || !heldObject) return;
    // Weight comes back before the impulse, whose effect on speed depends on mass, and PickUp had
    // set that to 0. These are fixed values, not the ones the object had before it was picked up.
    Rigidbody* body = heldObject->Get<Rigidbody>();
    if (body) {
        body->useGravity = true;
        body->mass = 1.0f;
        body->drag = kThrownDrag;
        body->angularDrag = 0.0f;
    }
    isHolding = false;
    PlayOneShot(throwClip);
    heldObject->SetParent(nullptr, true);
    const Vec3 f = playerCamera ? playerCamera->Owner()->Forward() : Owner()->Forward();
    const float p = throwPower;
    // Sideways and forward parts are scaled by 10, while the lift adds 5 to the view's own slope.
    // Looking level along z with power 0.5 gives (0, 2.5, 5); power 0 gives no impulse, so the
    // object just drops.
    if (body) body->AddImpulse(Vec3(kThrowForward * f.x * p, (f.y + kThrowLift) * p, kThrowForward * f.z * p));
    pickListenerAdded = false;
    if (ui) SetShown(OwnerOf(ui->dropButton), false);
}

// =============================================================================================
// Doors and padlocks
// =============================================================================================

void FirstPersonController::ControlDoor() {
    // A locked door is not the player's to move, whatever prompt was on screen.
    if (targetDoor && !targetDoor->isUnlocked) return;
    if (targetDoor) {
        if (targetDoor->isOpen) targetDoor->CloseDoor();
        else targetDoor->OpenDoor();
    }
    // isOpen is read again after the door was told to move. A door that now reports closed uses
    // doorCloseClip if one is set; otherwise doorClip plays.
    PlayOneShot(targetDoor && !targetDoor->isOpen && doorCloseClip ? doorCloseClip : doorClip);
}

void FirstPersonController::OpenLock() {
    if (!targetPadlock) return;
    // Without its key a padlock stays shut, whatever prompt was on screen.
    if (!HoldsKeyFor(*targetPadlock)) return;
    PadlockScript& padlock = *targetPadlock;
    padlock.OpenLock();
    PlayOneShot(unlockClip);
    PlayOneShot(padlockFallClip);
    // An ordinary padlock ends here; the rest is for the one that finishes the level.
    if (!padlock.winsLevel) return;
    // The way out swings open by itself, onto the night outside.
    if (!isGameOver && padlock.door && !padlock.door->isOpen) {
        padlock.door->OpenDoor();
        PlayOneShot(doorClip);
    }
    // Needs no game-over test of its own, because WinGame returns at once for a caught player.
    WinGame();
}

// =============================================================================================
// Trigger volumes
// =============================================================================================

void FirstPersonController::OnTriggerEntered(Collider& other) {
    Object* o = other.Owner();
    const std::string& name = o->Name();
    // The HUD may be missing; flags and counters are still updated, and only the showing is
    // skipped.
    InGameUIControl* hud = ui.get();

    if (name == names::kBed) {
        if (hud) SetShown(hud->hideButton, true);
        hideSpot = o->Get<HideCameraScript>();
    }
    // The pointer to member lets one helper serve all four keys: the caller names the icon that
    // marks its key as held.
    auto collectKey = [&](ObjectRef InGameUIControl::*icon) {
        Destroy(o, kKeyPickupDelay);
        if (hud) SetShown(hud->*icon, true);
    };
    if (name == names::kGoldKey) collectKey(&InGameUIControl::goldKeyIcon);
    if (name == names::kRedKey) collectKey(&InGameUIControl::redKeyIcon);
    if (name == names::kGreenKey) collectKey(&InGameUIControl::greenKeyIcon);
    if (name == names::kSafeKey) collectKey(&InGameUIControl::safeKeyIcon);
    if (name == names::kItemForActivate) {
        // Entering again before the delayed Destroy takes effect just sets the same flag and icon
        // once more.
        hasActivateItem = true;
        Destroy(o, kItemPickupDelay);
        if (hud) SetShown(hud->itemIcon, true);
    }
    if (name == names::kItemForDisactivate) {
        hasDeactivateItem = true;
        Destroy(o, kItemPickupDelay);
        if (hud) SetShown(hud->itemIcon, true);
    }
    if (name == names::kLoot) {
        Destroy(o, kItemPickupDelay);
        hasLoot = true;
        if (hud) SetShown(hud->itemIcon, true);
    }
    // Tested on entry alone: a player who finds the item while already inside must leave and come
    // back to see the button. Once the action has been done, its flag keeps the button away.
    if (name == names::kActivateObj && !objectActivated && hasActivateItem && hud) SetShown(hud->activateButton, true);
    if (name == names::kDisActivateObj && !objectDeactivated && hasDeactivateItem && hud)
        SetShown(hud->deactivateButton, true);
    // Three conditions meet here: the "Home" volume, a level from IsHomeLevel, and the loot
    // already collected.
    if (name == names::kHome && IsHomeLevel(levelNumber) && hasLoot) WinGame();
    if (o->CompareTag(names::kDonutTag)) {
        ++donutCount;
        Destroy(o);
        if (hud) {
            SetShown(hud->eatButton, true);
            SetText(hud->donutCountText, std::to_string(donutCount));
        }
    }
    if (o->CompareTag(names::kTrapTag)) {
        ++trapCount;
        Destroy(o);
        if (hud) {
            SetShown(hud->setTrapButton, true);
            SetText(hud->trapCountText, std::to_string(trapCount));
        }
    }
}

void FirstPersonController::OnTriggerLeft(Collider& other) {
    const std::string& name = other.Owner()->Name();
    if (!ui) return;
    // Hidden without looking at the item flags, since the buttons may be used only inside their
    // volumes.
    if (name == names::kActivateObj) SetShown(ui->activateButton, false);
    if (name == names::kDisActivateObj) SetShown(ui->deactivateButton, false);
    // Leaving while hidden keeps the hiding place, so UnHide still works.
    if (name == names::kBed && !isHidden) {
        SetShown(ui->hideButton, false);
        hideSpot = nullptr;
    }
}

// Levels won by bringing the loot home. Level 5 returns true, level 7 false.
bool FirstPersonController::IsHomeLevel(int level) {
    for (int l : {4, 5, 6, 8, 9, 10, 14})
        if (l == level) return true;
    return false;
}

// =============================================================================================
// Inventory and objective actions
// =============================================================================================

void FirstPersonController::EatFood() {
    if (donutCount >= 1) {
        --donutCount;
        stamina += kDonutStamina;  // the next frame clamps it to the maximum
        PlayOneShot(eatClip);
    }
    // The count is refreshed even when there was nothing to eat, so a button left on screen by
    // mistake hides itself. At zero the text becomes empty instead of "0".
    if (!ui) return;
    SetText(ui->donutCountText, std::to_string(donutCount));
    if (donutCount <= 0) {
        SetShown(ui->eatButton, false);
        SetText(ui->donutCountText, "");
    }
}

void FirstPersonController::SetTrap() {
    if (trapCount < 1) return;
    --trapCount;
    // The trap appears at the hold point but with no rotation, so it does not tilt with the
    // player's view.
    if (trapTemplate && holdPoint) Instantiate(trapTemplate, holdPoint->Position(), QuatIdentity());
    else LogWarning("FirstPersonController on " + Owner()->Path() + ": no trapTemplate or holdPoint to set a trap");
    PlayOneShot(throwClip);
    if (!ui) return;
    SetText(ui->trapCountText, std::to_string(trapCount));
    if (trapCount <= 0) {
        SetShown(ui->setTrapButton, false);
        SetText(ui->trapCountText, "");
    }
}

void FirstPersonController::ActivateObject() {
    // Set before the sequence starts, so the volume does not offer the button again during the
    // wait. ActivationSequence calls WinGame when its wait is over.
    objectActivated = true;
    StartRoutine(ActivationSequence());
    if (ui) SetShown(ui->activateButton, false);
}

void FirstPersonController::DisActivateObject() {
    objectDeactivated = true;
    SetShown(deactivationTarget, false);
    if (ui) SetShown(ui->deactivateButton, false);
    // Levels 2, 11 and 13 are won on the spot, while level 15 plays its finale first and wins at
    // the end of it. On other levels the action only hides the target.
    if (levelNumber == 2 || levelNumber == 11 || levelNumber == 13) WinGame();
    else if (levelNumber == 15) StartRoutine(FinaleSequence());
}

}  // namespace gh
