/*
 * Moves the player and plays the sounds of that movement, split between two ticks. OnFrame handles
 * stamina, the view ray, the prompts, look and landing; OnFixedStep turns input into velocity,
 * moves the capsule, then advances footsteps and head bob. They share state: OnFrame latches
 * jumpRequested for the next grounded step to use up, and moveDir.y carries vertical speed from
 * step to step while OnFrame resets it on landing or leaving the ground. OnStart has to find the
 * widgets, camera and audio first, because the option methods copy values between sliders, the
 * store and those objects.
 */
#include "game/player/first_person_controller.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/foundation/difficulty.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/foundation/player_settings.h"
#include "game/player/music_control.h"
#include "game/ui/in_game_ui_control.h"
#include "game/world/doors_control_script.h"
#include "game/world/hide_camera_script.h"
#include "game/world/padlock_script.h"

namespace gh {

GH_REGISTER_TYPE(FirstPersonController);

namespace {

constexpr float kPushFactor = 0.1f;          // share of the mover's velocity given to a pushed body
constexpr float kLandStepDelay = 0.5f;       // stride progress after landing before the next footstep

void SetShown(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}
// Turns an empty reference into a null object, which SetShown ignores, so the two can be chained
// on a widget that may be absent.
template <class W>
Object* OwnerOf(const Ref<W>& w) {
    return w ? w->Owner() : nullptr;
}
}  // namespace

// The strings are the names that fields and operations are registered under, independent of the
// C++ identifiers. Keep a string, odd spelling included, when renaming its member, or lookups by
// the old name stop matching.
void FirstPersonController::Describe(TypeBuilder<FirstPersonController>& t) {
    t.Field("m_IsWalking", &FirstPersonController::m_IsWalking)
        .Field("m_WalkSpeed", &FirstPersonController::m_WalkSpeed)
        .Field("m_RunSpeed", &FirstPersonController::m_RunSpeed)
        .Field("m_RunstepLenghten", &FirstPersonController::m_RunstepLenghten)
        .Field("m_JumpSpeed", &FirstPersonController::m_JumpSpeed)
        .Field("m_StickToGroundForce", &FirstPersonController::m_StickToGroundForce)
        .Field("m_GravityMultiplier", &FirstPersonController::m_GravityMultiplier)
        .Field("m_MouseLook", &FirstPersonController::m_MouseLook)
        .Field("m_UseHeadBob", &FirstPersonController::m_UseHeadBob)
        .Field("m_HeadBob", &FirstPersonController::m_HeadBob)
        .Field("m_JumpBob", &FirstPersonController::m_JumpBob)
        .Field("m_StepInterval", &FirstPersonController::m_StepInterval)
        .Field("m_FootstepSounds", &FirstPersonController::m_FootstepSounds)
        .Field("m_JumpSound", &FirstPersonController::m_JumpSound)
        .Field("m_LandSound", &FirstPersonController::m_LandSound)
        .Field("holdPoint", &FirstPersonController::holdPoint)
        .Field("throwClip", &FirstPersonController::throwClip)
        .Field("doorClip", &FirstPersonController::doorClip)
        .Field("unlockClip", &FirstPersonController::unlockClip)
        .Field("eatClip", &FirstPersonController::eatClip)
        .Field("caughtClip", &FirstPersonController::caughtClip)
        .Field("tileFootsteps", &FirstPersonController::tileFootsteps)
        .Field("carpetFootsteps", &FirstPersonController::carpetFootsteps)
        .Field("stairFootsteps", &FirstPersonController::stairFootsteps)
        .Field("doorCloseClip", &FirstPersonController::doorCloseClip)
        .Field("padlockFallClip", &FirstPersonController::padlockFallClip)
        .Field("pickupClip", &FirstPersonController::pickupClip)
        .Field("winClip", &FirstPersonController::winClip)
        .Field("trapTemplate", &FirstPersonController::trapTemplate)
        .Field("activationObject", &FirstPersonController::activationObject)
        .Field("deactivationTarget", &FirstPersonController::deactivationTarget)
        .Field("finaleObject", &FirstPersonController::finaleObject)
        .Field("winMoment", &FirstPersonController::winMoment)
        // run-time state, readable by probes and settable by test scenes
        .Field("levelNumber", &FirstPersonController::levelNumber)
        .Field("speed", &FirstPersonController::speed)
        .Field("stamina", &FirstPersonController::stamina)
        .Field("maxStamina", &FirstPersonController::maxStamina)
        .Field("staminaRegenRate", &FirstPersonController::staminaRegenRate)
        .Field("staminaDrainRate", &FirstPersonController::staminaDrainRate)
        .Field("isRunning", &FirstPersonController::isRunning)
        .Field("isJumping", &FirstPersonController::isJumping)
        .Field("isChased", &FirstPersonController::isChased)
        .Field("ghostMode", &FirstPersonController::ghostMode)
        .Field("isGameOver", &FirstPersonController::isGameOver)
        .Field("isHidden", &FirstPersonController::isHidden)
        .Field("hasWon", &FirstPersonController::hasWon)
        .Field("heldObject", &FirstPersonController::heldObject)
        .Field("isHolding", &FirstPersonController::isHolding)
        .Field("isCharging", &FirstPersonController::isCharging)
        .Field("throwPower", &FirstPersonController::throwPower)
        .Field("donutCount", &FirstPersonController::donutCount)
        .Field("trapCount", &FirstPersonController::trapCount)
        .Field("hasActivateItem", &FirstPersonController::hasActivateItem)
        .Field("hasDeactivateItem", &FirstPersonController::hasDeactivateItem)
        .Field("hasLoot", &FirstPersonController::hasLoot)
        .Field("objectActivated", &FirstPersonController::objectActivated)
        .Field("objectDeactivated", &FirstPersonController::objectDeactivated)
        .Op("RunButtonDown", &FirstPersonController::RunButtonDown)
        .Op("RunButtonUp", &FirstPersonController::RunButtonUp)
        .Op("DropButtonDown", &FirstPersonController::DropButtonDown)
        .Op("DropButtonUp", &FirstPersonController::DropButtonUp)
        .Op("SetTrap", &FirstPersonController::SetTrap)
        .Op("EatFood", &FirstPersonController::EatFood)
        .Op("Hide", &FirstPersonController::Hide)
        .Op("UnHide", &FirstPersonController::UnHide)
        .Op("ActivateObject", &FirstPersonController::ActivateObject)
        .Op("DisActivateObject", &FirstPersonController::DisActivateObject)
        .Op("PickUp", &FirstPersonController::PickUp)
        .Op("ControlDoor", &FirstPersonController::ControlDoor)
        .Op("OpenLock", &FirstPersonController::OpenLock)
        .Op("CheckStartSettings", &FirstPersonController::CheckStartSettings)
        .Op("UpdateSensitOptions", &FirstPersonController::UpdateSensitOptions)
        .Op("GameOver", &FirstPersonController::GameOver)
        .Op("WinGame", &FirstPersonController::WinGame);
}

// The whole name has to be a number: "12" gives 12, while "12b", " 12", "" and a value too large
// for int give 0. A scene named "0" cannot be told apart from a failed parse.
int FirstPersonController::ParseLevelNumber(const std::string& sceneName) {
    int value = 0;
    auto [end, ec] = std::from_chars(sceneName.data(), sceneName.data() + sceneName.size(), value);
    if (ec != std::errc() || end != sceneName.data() + sceneName.size()) return 0;
    return value;
}

// =============================================================================================
// Start-up
// =============================================================================================

void FirstPersonController::OnStart() {
    // Values given to these fields before start-up are overwritten here, as are stamina, its drain
    // rate and the item flags further down. Widgets or components that are not found leave empty
    // references, which later code tests before use.
    ghostMode = false;
    isChased = false;
    donutCount = 0;
    trapCount = 0;

    levelNumber = ParseLevelNumber(Scenes().ActiveName());
    runStartTime = GameTime().time;
    if (levelNumber == 0)
        LogWarning("FirstPersonController: scene name \"" + Scenes().ActiveName() + "\" is not a level number");

    Object* canvas = FindObject(names::kCanvas);
    ui = canvas ? canvas->Get<InGameUIControl>() : nullptr;
    if (!ui) LogWarning("FirstPersonController on " + Owner()->Path() + ": no object \"Canvas\" with InGameUIControl");
    if (ui) {
        staminaBar = ui->staminaBar;
        staminaPanel = ui->staminaPanel;
        sensitivitySlider = ui->sensitivitySlider;
        soundVolumeSlider = ui->soundVolumeSlider;
        musicVolumeSlider = ui->musicVolumeSlider;
        throwPowerBar = ui->throwPowerBar;
    }
    if (throwPowerBar) throwPowerBar->SetMaxValue(kThrowPowerMax);
    music = Owner()->GetInChildren<MusicControl>();
    if (!music) LogWarning("FirstPersonController on " + Owner()->Path() + ": no MusicControl on the player or below it");
    if (ui && ui->doorButton) doorButtonWidget = ui->doorButton->Get<Button>();
    SetShown(staminaPanel, false);
    SetUpControlSettings();
    CheckStartSettings();
    // OnFrame feeds this bar the fraction stamina / maxStamina, so its full mark is 1 whatever
    // maxStamina is.
    if (staminaBar) staminaBar->SetMaxValue(1.0f);
    stamina = maxStamina;
    staminaDrainRate = ChosenDifficultySet().staminaDrain;
    if (ui && ui->openLockButton) lockButtonWidget = ui->openLockButton->Get<Button>();
    levelNumber = ParseLevelNumber(Scenes().ActiveName());

    isGameOver = false;
    objectActivated = objectDeactivated = false;
    hasActivateItem = hasDeactivateItem = hasLoot = false;
    SetShown(activationObject, false);
    if (ui) SetShown(OwnerOf(ui->dropButton), false);
    isHolding = false;

    mover = Owner()->Get<CapsuleMover>();
    if (!mover) LogWarning("FirstPersonController on " + Owner()->Path() + ": no CapsuleMover on the player");
    // The player's own camera; the engine's main camera when the rig has none.
    Camera* cam = Owner()->GetInChildren<Camera>();
    playerCamera = cam ? cam : MainCamera();
    if (!playerCamera) LogWarning("FirstPersonController on " + Owner()->Path() + ": no camera");
    // Taken before head bob first moves the camera; BobCamera returns to this height when the
    // player stands still or is in the air.
    if (playerCamera) restCameraPosition = playerCamera->Owner()->LocalPosition();
    m_HeadBob.Setup(OwnerOf(playerCamera), m_StepInterval);
    isJumping = false;
    stepCycle = 0.0f;
    nextStep = 0.0f;
    playerAudio = Owner()->Get<AudioSource>();
    // Look input is added to stored target rotations, not to the current ones. Without this
    // capture the first TurnView would swing the player away from the facing set in the scene.
    if (playerCamera) m_MouseLook.CaptureTargets(*Owner(), *playerCamera->Owner());
    // The order matters: this fills the volume sliders from the store, and UpdateSensitOptions
    // then writes slider values back to the store. Swapped, the saved volumes would be replaced by
    // whatever the sliders held at start-up. CheckStartSettings has already done the same for
    // sensitivity.
    ApplyStoredVolumes();
    UpdateSensitOptions();
}

void FirstPersonController::CheckStartSettings() {
    if (sensitivitySlider) sensitivitySlider->SetMaxValue(keys::kSensitivityMax);
    if (soundVolumeSlider) soundVolumeSlider->SetMaxValue(1.0f);
    if (musicVolumeSlider) musicVolumeSlider->SetMaxValue(1.0f);
    if (sensitivitySlider) {
        sensitivitySlider->SetValue(5.0f);
        sensitivitySlider->SetValue(Store().GetFloat(keys::kSensitivity));
    }
}

// Copies from the store to the sliders and audio sources, the opposite direction to
// UpdateSensitOptions.
void FirstPersonController::ApplyStoredVolumes() {
    const float volume = Store().GetFloat(keys::kVolume);
    const float musicVolume = Store().GetFloat(keys::kMusicVolume);
    if (playerAudio) playerAudio->SetVolume(volume);
    if (soundVolumeSlider) soundVolumeSlider->SetValue(volume);
    if (musicVolumeSlider) musicVolumeSlider->SetValue(musicVolume);
    if (music && music->audioSource) music->audioSource->SetVolume(musicVolume);
}

// Copies the sliders to the store, then applies the result. The volumes are read back from the
// store instead of the sliders, so a stored volume still reaches the audio sources when its slider
// is missing.
void FirstPersonController::UpdateSensitOptions() {
    if (sensitivitySlider) {
        const float s = sensitivitySlider->Value();
        Store().SetFloat(keys::kSensitivity, s);
        lookSensitivity_ = s;
    }
    ApplyControlOptions();
    if (soundVolumeSlider) Store().SetFloat(keys::kVolume, soundVolumeSlider->Value());
    if (musicVolumeSlider) Store().SetFloat(keys::kMusicVolume, musicVolumeSlider->Value());
    if (music && music->audioSource) music->audioSource->SetVolume(Store().GetFloat(keys::kMusicVolume));
    if (playerAudio) playerAudio->SetVolume(Store().GetFloat(keys::kVolume));
}

void FirstPersonController::ApplyControlOptions() {
    PersistentStore& store = Store();
    const float sx = Clamp(store.GetFloat(keys::kLookScaleX), keys::kLookScaleMin, keys::kLookScaleMax);
    const float sy = Clamp(store.GetFloat(keys::kLookScaleY), keys::kLookScaleMin, keys::kLookScaleMax);
    // A negative value means no slider value has been applied yet, and the look component keeps
    // its own sensitivities. The products start from lookSensitivity_, not from the previous
    // result, so repeated calls do not compound. Before the stored scales, a slider value of 5
    // gives 5 sideways and 3 vertically.
    if (lookSensitivity_ >= 0.0f) {
        m_MouseLook.XSensitivity = lookSensitivity_ * sx;
        m_MouseLook.YSensitivity = lookSensitivity_ * 0.6f * sy;
    }
    m_MouseLook.invertY = store.GetInt(keys::kInvertLookY) != 0;
    if (playerCamera)
        playerCamera->fieldOfView = Clamp(store.GetFloat(keys::kFieldOfView), keys::kFieldOfViewMin, keys::kFieldOfViewMax);
}

// =============================================================================================
// Per frame
// =============================================================================================

void FirstPersonController::OnFrame() {
    const float dt = GameTime().delta;

    Vec2 screen{1280, 720};
    if (RenderSubsystem* r = RenderSubsystem::Current()) screen = r->ScreenSize();
    // Whole pixels: an odd width such as 1367 gives 683. The 1280 by 720 default stands in when
    // there is no renderer.
    screenCentre = Vec3(float(int(screen.x) / 2), float(int(screen.y) / 2), 0.0f);

    if (music) {
        if (isChased) music->PlayCatchSound();
        else music->PlayMusicSound();
    }

    // Taken before TurnView, so the ray follows the view as it stood at the end of the previous
    // frame's look.
    if (playerCamera) viewRay = playerCamera->ScreenPointToRay(Vec2(screenCentre));
    RefreshPickPrompt();
    RefreshDoorPrompt();
    RefreshLockPrompt();

    if (staminaBar) staminaBar->SetValue(stamina / maxStamina);
    // Regeneration also runs while the player is running, so the real cost is drain minus
    // regeneration: at 20 and 9 a second the net loss is 11, and a full 100 lasts about 9 seconds.
    // Once empty, a drain above the regeneration puts each running frame below 0 again, so holding
    // the button gives walking speed until it is released.
    stamina += dt * staminaRegenRate;
    // Written as a negated comparison so that a NaN also becomes 0.
    if (!(stamina > 0.0f)) stamina = 0.0f;
    if (stamina < maxStamina) {
        SetShown(staminaPanel, true);
    } else {
        stamina = maxStamina;
        SetShown(staminaPanel, false);
    }
    // After the clamp, so a running frame can end below 0 (and the physics step then walks).
    if (isRunning) stamina -= dt * staminaDrainRate;

    TurnView();

    // No jump out of a bed either: the jump button goes with the movement stick.
    if (!jumpRequested && !isHidden) jumpRequested = VirtualInput::GetButtonDown(names::kJump);

    const bool grounded = mover && mover->IsGrounded();
    // Landing edge. previouslyGrounded starts false, so the first grounded frame after start-up
    // also counts as a landing, with its dip and sound.
    if (!previouslyGrounded && grounded) {
        StartRoutine(m_JumpBob.DoBobCycle());
        PlayLandClip();
        moveDir.y = 0.0f;
        isJumping = false;
    }
    // Leaving the ground without a jump, as when stepping off a ledge. The last grounded step left
    // moveDir.y at -m_StickToGroundForce; without this reset the fall would begin at that speed,
    // 10 by default. Jumps are excluded so their upward speed survives.
    if (!grounded && !isJumping && previouslyGrounded) moveDir.y = 0.0f;
    // Must follow both edge tests above, which compare against last frame's value.
    previouslyGrounded = grounded;

    FollowHoldPoint();
}

// Yaw goes to the body and pitch to the camera in one call, so without a camera the body does not
// turn either.
void FirstPersonController::TurnView() {
    if (playerCamera) m_MouseLook.ApplyLookInput(*Owner(), *playerCamera->Owner());
}

// =============================================================================================
// Physics step
// =============================================================================================

void FirstPersonController::OnFixedStep() {
    // Horizontal velocity is rebuilt from input on every step, while moveDir.y persists so that
    // gravity can add up. After game over the speed of 0 cancels horizontal movement, but the step
    // still runs and the player keeps falling to the ground.
    if (!mover) return;
    const float fdt = GameTime().fixedDelta;

    if (isGameOver) {
        speed = 0.0f;
    } else {
        // Stamina of exactly 0 still allows running; the drain in OnFrame is what takes it below.
        speed = (isRunning && stamina >= 0.0f) ? kRunSpeed : kWalkSpeed;
        ReadMoveInput();
    }
    m_WalkSpeed = speed;

    Object& self = *Owner();
    Vec3 desired = self.Forward() * moveInput.y + self.Right() * moveInput.x;

    Vec3 groundNormal{0};
    RayHit ground;
    // Sweeps a sphere of the capsule's radius half its height down. A miss leaves the normal at
    // zero, and the length test below then skips the projection, since normalising a zero vector
    // would give NaN.
    if (SphereCast(self.Position(), mover->radius, -kUp, mover->height * 0.5f, ground, kAllLayers, TriggerMode::Ignore))
        groundNormal = ground.normal;
    if (glm::dot(groundNormal, groundNormal) >= std::numeric_limits<float>::epsilon()) {
        const Vec3 n = glm::normalize(groundNormal);
        // Removes the part of the movement that points into or out of the slope. With normal (0,
        // 0.8, 0.6) and desired (0, 0, 1) the result is (0, -0.48, 0.64), or (0, -0.6, 0.8) once
        // normalised. Only x and z are used below, so walking at 4.2 advances 3.36 horizontally on
        // that slope.
        desired -= n * glm::dot(desired, n);
    }
    // Normalising drops the stick's tilt: a light push on level ground moves as fast as a full
    // one. The threshold avoids dividing by zero when there is no input.
    const float len = glm::length(desired);
    desired = len > 0.00001f ? desired / len : Vec3(0);

    moveDir.x = desired.x * speed;
    moveDir.z = desired.z * speed;

    if (mover->IsGrounded()) {
        // A constant downward speed keeps the capsule in contact when the ground drops away on
        // slopes and steps. A jump replaces it, so the jump test has to come after.
        moveDir.y = -m_StickToGroundForce;
        // A request stays set until a grounded step uses it, so a press between two steps is not
        // lost, and one made in mid-air jumps on the next grounded step.
        if (jumpRequested) {
            moveDir.y = m_JumpSpeed;
            PlayJumpClip();
            jumpRequested = false;
            isJumping = true;
        }
    } else {
        moveDir += PhysicsGravity() * m_GravityMultiplier * fdt;
    }

    // Move takes a distance, so velocity is multiplied by the step time here; gravity above was
    // multiplied by it once already, to become a change of speed.
    collisionFlags = mover->Move(moveDir * fdt);

    // Both calls read the mover's velocity, so they come after Move.
    AdvanceStepCycle(speed);
    BobCamera(speed);
}

void FirstPersonController::ReadMoveInput() {
    // In a bed the touch controls take the movement stick away; keys and the gamepad's stick must
    // not walk a hidden player out of it either (look still turns the hiding camera).
    if (isHidden) {
        // Cleared instead of left alone, because OnFixedStep would otherwise go on using the last
        // input.
        moveInput = Vec2(0.0f);
        return;
    }
    const float x = VirtualInput::GetAxis(names::kHorizontal);
    // Holding the run button walks straight ahead.
    const float y = isRunning ? 1.0f : VirtualInput::GetAxis(names::kVertical);
    moveInput = Vec2(x, y);
    // Limits diagonals to unit length: running with full sideways input gives (1, 1), which
    // becomes about (0.71, 0.71).
    if (glm::dot(moveInput, moveInput) > 1.0f) moveInput = glm::normalize(moveInput);
}

// The cycle grows by actual speed plus a share of the chosen speed. Walking at 4.2 with the
// default 0.7 share adds 4.2 + 2.94 = 7.14 a second, so an interval of 5 gives a step about every
// 0.7 seconds; running at 7 adds 11.9, about every 0.42. It needs both velocity and input, so
// pushing against a wall without moving is silent.
void FirstPersonController::AdvanceStepCycle(float currentSpeed) {
    const float stride = m_IsWalking ? 1.0f : m_RunstepLenghten;
    const Vec3 v = mover->Velocity();
    if (glm::dot(v, v) > 0.0f && (moveInput.x != 0.0f || moveInput.y != 0.0f))
        stepCycle += (glm::length(v) + currentSpeed * stride) * GameTime().fixedDelta;
    // The next threshold counts from the current cycle, so any overshoot is dropped. It moves on
    // in the air too, where PlayStepClip stays silent.
    if (stepCycle > nextStep) {
        nextStep = stepCycle + m_StepInterval;
        PlayStepClip();
    }
}

// While moving on the ground the whole local position comes from the bob curve, less the landing
// dip. Otherwise height returns to the rest position, still less the dip, and x and z stay where
// the bob left them.
void FirstPersonController::BobCamera(float currentSpeed) {
    if (!m_UseHeadBob || !playerCamera) return;
    Object* cam = playerCamera->Owner();
    const float stride = m_IsWalking ? 1.0f : m_RunstepLenghten;
    const float velocity = glm::length(mover->Velocity());
    if (velocity > 0.0f && mover->IsGrounded()) {
        Vec3 p = m_HeadBob.DoHeadBob(velocity + currentSpeed * stride, GameTime().fixedDelta);
        p.y -= m_JumpBob.Offset();
        cam->SetLocalPosition(p);
    } else {
        Vec3 p = cam->LocalPosition();
        p.y = restCameraPosition.y - m_JumpBob.Offset();
        cam->SetLocalPosition(p);
    }
}

void FirstPersonController::OnColliderTouched(const TouchHit& hit) { PushBody(hit); }

// Pushes loose bodies the capsule runs into. The first test compares the contact normal with the
// steepest walkable slope: at a limit of 45 degrees the threshold is about 0.71, so a floor (y =
// 1) is skipped and a wall (y = 0) passes. Kinematic bodies are left alone.
void FirstPersonController::PushBody(const TouchHit& hit) {
    if (!mover) return;
    // What the player stands on is not pushed: a touch from below, on ground it could walk on.
    if (hit.normal.y >= std::cos(glm::radians(mover->slopeLimit))) return;
    Rigidbody* body = hit.collider ? hit.collider->AttachedBody() : nullptr;
    if (!body || body->isKinematic) return;
    // The carried object rides along with its carrier; a push would fling its near-zero mass.
    if (isHolding && heldObject && body->Owner() == heldObject.get()) return;
    // The move the player means to make: once the body blocks the player, the mover's own
    // velocity is about zero and would never get the body going.
    const Vec3 intended(moveDir.x, 0.0f, moveDir.z);
    // At running speed 7 the impulse is 0.7. The vertical part was left out above so that the
    // stick-to-ground speed does not press bodies downwards.
    body->AddImpulseAtPoint(intended * kPushFactor, hit.point);
}

// =============================================================================================
// Sound
// =============================================================================================

void FirstPersonController::PlayOneShot(const ClipRef& clip) {
    if (playerAudio && clip) playerAudio->PlayOneShot(clip);
}

// The floor under the player picks the step sounds: stairs, tiles, carpet, else wooden boards.
std::vector<ClipRef>& FirstPersonController::FootstepsUnderfoot() {
    RayHit hit;
    // No floor within 2 units counts as wood.
    if (!Raycast(Owner()->Position(), Vec3(0, -1, 0), 2.0f, hit, kAllLayers, TriggerMode::Ignore)) return m_FootstepSounds;
    const MeshRenderer* look = hit.object->Get<MeshRenderer>();
    const std::string_view texture = look ? std::string_view(look->texture) : std::string_view();
    // The order decides overlaps: the object name "Stairs" beats its texture, and "tiles" beats
    // "carpet". A floor without a renderer has an empty texture name and can match only as stairs.
    std::vector<ClipRef>* kind = hit.object->Name() == "Stairs"              ? &stairFootsteps
                                 : texture.find("tiles") != texture.npos  ? &tileFootsteps
                                 : texture.find("carpet") != texture.npos ? &carpetFootsteps
                                                                          : &m_FootstepSounds;
    // The list is returned by reference because PlayStepClip reorders it. The wooden list may
    // itself be empty, which the caller checks.
    return kind->empty() ? m_FootstepSounds : *kind;
}

void FirstPersonController::PlayStepClip() {
    if (!mover || !mover->IsGrounded()) return;
    std::vector<ClipRef>& steps = FootstepsUnderfoot();
    const int count = int(steps.size());
    if (count == 0) return;
    // One clip can only repeat itself.
    if (count == 1) {
        PlayOneShot(steps[0]);
        return;
    }
    // Index 0 holds the clip played last and is left out of the draw, so no clip plays twice
    // running. From A, B, C a draw of 2 plays C and leaves C, B, A. The index must stay below
    // count.
    const int n = RandomRange(1, count);
    ClipRef clip = steps[size_t(n)];
    // A one-shot, without taking the source's clip: that would cut a landing sound short.
    PlayOneShot(clip);
    steps[size_t(n)] = steps[0];
    steps[0] = clip;
}

// Takes over the source's own clip, unlike the footsteps, which are layered as one-shots.
void FirstPersonController::PlayJumpClip() {
    if (!playerAudio) return;
    playerAudio->SetClip(m_JumpSound);
    if (m_JumpSound) playerAudio->Play();
}

void FirstPersonController::PlayLandClip() {
    if (playerAudio) {
        playerAudio->SetClip(m_LandSound);
        if (m_LandSound) playerAudio->Play();
    }
    // Runs even without an audio source, since it sets the stride. It replaces a threshold that
    // may be a full interval away, so the first step follows soon after landing: at a walk, 0.5 /
    // 7.14 is about 0.07 seconds.
    nextStep = stepCycle + kLandStepDelay;
}

// =============================================================================================
// Run button
// =============================================================================================

void FirstPersonController::RunButtonDown() { isRunning = true; }
// Running ends with the button, not with stamina: while the flag is set, OnFrame keeps draining
// and ReadMoveInput keeps walking the player forward.
void FirstPersonController::RunButtonUp() { isRunning = false; }

}  // namespace gh
