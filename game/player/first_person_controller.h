// first_person_controller.h - the player: movement with stamina, look, the level's music, the
// three view rays and their prompts, carrying and throwing, doors, padlocks and keys, pickups,
// traps and food, hiding, game over and winning.
//
// Other behaviours read and write the public fields directly: clowns read ghostMode, isHidden,
// hasWon, isGameOver, write isChased and call GameOver(); the in-game interface calls
// UpdateSensitOptions(), sets ghostMode and reads levelNumber and donutCount.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/player/camera_bob.h"
#include "game/player/mouse_look.h"

namespace gh {

class InGameUIControl;
class MusicControl;
class DoorsControlScript;
class PadlockScript;
class HideCameraScript;
class Slider;
class Button;

using ClipRef = std::shared_ptr<AudioClip>;

class FirstPersonController : public Behaviour {
public:
    // --- movement constants -------------------------------------------------------------------
    static constexpr float kRunSpeed = 7.0f;
    static constexpr float kWalkSpeed = 4.2f;
    // --- ray lengths --------------------------------------------------------------------------
    static constexpr float kPickRayLength = 2.8f;
    static constexpr float kDoorRayLength = 2.5f;
    static constexpr float kLockRayLength = 2.5f;
    // --- throwing -----------------------------------------------------------------------------
    static constexpr float kThrowPowerMax = 2.3f;
    static constexpr float kThrowPowerStep = 0.07f;
    // --- food ---------------------------------------------------------------------------------
    static constexpr float kDonutStamina = 25.0f;
    // --- outcomes -----------------------------------------------------------------------------
    static constexpr float kGameOverWindowDelay = 3.5f;
    static constexpr float kLongWinDelay = 12.0f;
    static constexpr float kShortWinDelay = 5.0f;
    static constexpr float kObjectiveSequenceTime = 10.0f;

    // --- editor fields (Part of the scene) ----------------------------------------------------
    bool m_IsWalking = false;
    float m_WalkSpeed = kWalkSpeed;       // receives the current speed; nothing reads it
    float m_RunSpeed = kRunSpeed;         // not read
    float m_RunstepLenghten = 0.7f;
    float m_JumpSpeed = 5.0f;
    float m_StickToGroundForce = 10.0f;
    float m_GravityMultiplier = 2.0f;
    MouseLook m_MouseLook;
    bool m_UseHeadBob = true;
    HeadBobCurve m_HeadBob;
    LandingDip m_JumpBob;
    float m_StepInterval = 5.0f;
    std::vector<ClipRef> m_FootstepSounds;
    ClipRef m_JumpSound;
    ClipRef m_LandSound;

    ObjectRef holdPoint;
    ClipRef throwClip;
    ClipRef doorClip;
    ClipRef unlockClip;
    ClipRef eatClip;
    ClipRef caughtClip;
    // Sounds of the floor kinds other than wood, the rest of an action, and winning.
    std::vector<ClipRef> tileFootsteps, carpetFootsteps, stairFootsteps;
    ClipRef doorCloseClip, padlockFallClip, pickupClip, winClip;
    TemplateRef trapTemplate;
    ObjectRef activationObject;
    ObjectRef deactivationTarget;
    ObjectRef finaleObject;
    ObjectRef winMoment;  // shown as the level is won: the moonlight at the way out

    // --- run-time state, movement and look ------------------------------------------------------
    int levelNumber = 1;
    Ref<InGameUIControl> ui;
    Ref<MusicControl> music;
    Ref<Camera> playerCamera;
    Ref<AudioSource> playerAudio;
    Ref<CapsuleMover> mover;
    uint8_t collisionFlags = kCollidedNone;
    Vec2 moveInput{0};
    Vec3 moveDir{0};
    float speed = 3.0f;
    bool jumpRequested = false;
    bool isJumping = false;
    bool previouslyGrounded = false;
    float stepCycle = 0.0f;
    float nextStep = 0.0f;
    Vec3 restCameraPosition{0};
    float stamina = 100.0f;
    float maxStamina = 100.0f;
    float staminaRegenRate = 9.0f;
    float staminaDrainRate = 20.0f;
    bool isRunning = false;
    Ref<Slider> staminaBar;
    ObjectRef staminaPanel;
    Ref<Slider> sensitivitySlider;
    Ref<Slider> soundVolumeSlider;
    Ref<Slider> musicVolumeSlider;
    Vec3 screenCentre{0};
    Ray viewRay;
    bool isChased = false;
    bool ghostMode = false;
    bool isGameOver = false;

    // --- run-time state, interactions --------------------------------------------------------------
    RayHit viewHit;
    ObjectRef heldObject;
    bool isHolding = false;
    bool pickListenerAdded = false;
    Ref<Slider> throwPowerBar;
    bool isCharging = false;
    RoutineHandle throwChargeRoutine;
    float throwPower = 1.0f;
    Ref<DoorsControlScript> targetDoor;
    Ref<Button> doorButtonWidget;
    bool doorListenerAdded = false;
    Ref<PadlockScript> targetPadlock;
    Ref<Button> lockButtonWidget;
    bool lockListenerAdded = false;
    int donutCount = 0;
    int trapCount = 0;
    bool hasActivateItem = false;
    bool hasDeactivateItem = false;
    bool hasLoot = false;
    bool objectActivated = false;
    bool objectDeactivated = false;
    Ref<HideCameraScript> hideSpot;

    // --- run-time state, outcomes --------------------------------------------------------------------
    bool isHidden = false;
    bool hasWon = false;
    double runStartTime = 0;  // game time when the level started; a win is timed from it

    static void Describe(TypeBuilder<FirstPersonController>& t);
    uint8_t Steps() const override { return kStepFixed | kStepFrame; }
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnTriggerEntered(Collider& other) override;
    void OnTriggerLeft(Collider& other) override;
    void OnColliderTouched(const TouchHit& hit) override;

    // --- operations bound to on-screen controls ---------------------------------------------------
    void RunButtonDown();
    void RunButtonUp();
    void DropButtonDown();
    void DropButtonUp();
    void SetTrap();
    void EatFood();
    void Hide();
    void UnHide();
    void ActivateObject();
    void DisActivateObject();
    // --- added as click listeners at run time -----------------------------------------------------
    void PickUp();
    void ControlDoor();
    void OpenLock();
    // --- called by other behaviours ---------------------------------------------------------------
    void CheckStartSettings();
    void UpdateSensitOptions();
    // The options' look scales, inversion and field of view from the store, applied at once.
    void ApplyControlOptions();
    void GameOver();
    void WinGame();

    // The scene name as a level number (0 when it is not a number).
    static int ParseLevelNumber(const std::string& sceneName);
    // Levels won by reaching "Home" with the loot.
    static bool IsHomeLevel(int level);
    // The key icon the padlock asks for is shown.
    bool HoldsKeyFor(const PadlockScript& padlock) const;

private:
    float lookSensitivity_ = -1.0f;  // the sensitivity slider's value last applied; -1 before
    // thinking
    void TurnView();
    void RefreshPickPrompt();
    void RefreshDoorPrompt();
    void RefreshLockPrompt();
    void FollowHoldPoint();
    void ThrowHeld();
    // physics
    void ReadMoveInput();
    void AdvanceStepCycle(float speed);
    void BobCamera(float speed);
    void PushBody(const TouchHit& hit);
    // sound
    void PlayStepClip();
    void PlayJumpClip();
    void PlayLandClip();
    void PlayOneShot(const ClipRef& clip);
    std::vector<ClipRef>& FootstepsUnderfoot();
    void ApplyStoredVolumes();
    // timed routines
    Routine ThrowCharge();
    Routine GameOverSequence();
    Routine LongWinDelay();
    Routine ShortWinDelay();
    Routine ActivationSequence();
    Routine FinaleSequence();

    void SetHudElements(bool show, bool withFifth, bool withSeventh);
};

}  // namespace gh
