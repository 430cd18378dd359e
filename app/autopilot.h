// autopilot.h - plays the running level to its win through the player's own input: the movement
// and look axes, and the on-screen buttons tapped only while they are shown and interactable.
//
// It reads the scene to plan (keys, padlocks and their doors, quest items, the loot, "Home", the
// objective volumes), walks the navigation mesh from goal to goal, opens doors and padlocks on
// the way, takes ghost mode when the offer is shown, and waits for the level-complete window.
// Where the mesh and the capsule disagree round stair ramps it hops knee-high ledges, steps off
// a hole's rim and keeps its head clear of the floor edge above; a goal whose way left does not
// shrink is set aside for a while. Clowns open and shut doors as they pass: a panel that holds
// it up is waited for while it swings, opened when shut, walked round when seen from behind on
// the way through its doorway, and shut when it stands across a way that does not go through it.
// Every decision goes to the debug log as "autopilot: ..." so the event stream tells the story.
// Depends on: engine/core, engine/input, engine/ui, engine/nav, engine/physics and the game's
// player, interface and world behaviours (read only; it never calls their operations).
#pragma once
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace gh {

class FirstPersonController;
class InGameUIControl;
class DoorsControlScript;
class PadlockScript;
class Button;

struct AutopilotOptions {
    // Quit once the level-complete window shows, or on giving up (the app's --autopilot).
    bool quitWhenDone = true;
};

class Autopilot : public Subsystem {
public:
    explicit Autopilot(AutopilotOptions options = {});
    ~Autopilot() override;
    const char* Name() const override { return "autopilot"; }

    void BeginFrame() override;
    void SceneLoaded() override;
    void SceneUnloading() override;

    // The level-complete window of the running level has shown.
    bool Completed() const { return phase_ == Phase::kDone; }
    // No plan reaches the win (logged with the reason).
    bool GaveUp() const { return phase_ == Phase::kGaveUp; }

    enum class GoalKind { kCollect, kPadlock, kObjective, kHome };
    struct Goal {
        GoalKind kind = GoalKind::kCollect;
        ObjectRef target;
        Ref<PadlockScript> padlock;
        std::string label;
        Vec3 point{0};     // where to stand, on the mesh
        float arrive = 0.35f;  // horizontal distance that counts as there
    };

private:
    enum class Phase { kIdle, kWaitStart, kSetup, kPlan, kWalk, kOpenDoor, kCloseDoor, kAct, kBackOff, kJump, kWaitWin, kDone, kGaveUp };

    // thinking
    void Step(float dt);
    void Setup();
    bool EnsureLookGain();
    void TakeGhostMode();
    void Plan();
    bool ReachableWithoutLockedDoor(Vec3 from, Vec3 to, Vec3* standAt, float* length);
    bool GoalDone(const Goal& g) const;
    // A new phase starts its own clock.
    void EnterPhase(Phase p) {
        phase_ = p;
        phaseTime_ = 0;
    }
    void Walk(float dt);
    void OpenDoorStep(float dt);
    void CloseDoorStep();
    void ActStep(float dt);
    void BackOffStep(float dt);
    void JumpStep(float dt);
    void WaitWinStep();
    void Fail(const std::string& why);
    void GiveUpGoal(const std::string& why);

    // input
    void Drive(Vec3 worldDirection);  // walks along a horizontal direction, whatever the view
    void Stand();
    void Aim(Vec3 worldPoint);        // turns the view towards a point, as a finger on the look control
    void AimHeading(float headingDegrees, float pitchDegrees);
    void PublishLook(float yawDegrees, float pitchDegrees);
    bool Tap(Button* b, const char* what);
    Button* BoundButton(const char* classDotOperation) const;

    // reading the scene
    Vec3 Feet() const;
    Object* CameraObject() const;
    bool KeyHeld(int key) const;
    DoorsControlScript* ClosedDoorAhead(Vec3 direction) const;
    bool PerchedOnRim(Vec3* away) const;
    Vec3 OverhangPush() const;
    bool LedgeAhead(Vec3 direction) const;
    bool RefreshPath();
    bool PlanDetour(Vec3 direction, float reach);
    void DetourRound(const DoorsControlScript& door);
    DoorsControlScript* DoorAgainst(Vec3 direction) const;
    static bool DoorSwinging(const DoorsControlScript& door);
    bool PathCrossesDoorway(const DoorsControlScript& door) const;
    bool OnSwingSide(const DoorsControlScript& door) const;
    const ObjectRef& ObjectiveButton() const;

    AutopilotOptions options_;
    Phase phase_ = Phase::kIdle;
    Ref<FirstPersonController> player_;
    Ref<InGameUIControl> ui_;
    int level_ = 0;
    double levelTime_ = 0;    // unscaled seconds since the scene loaded
    double phaseTime_ = 0;    // unscaled seconds in the current phase
    int setupStep_ = 0;
    bool ghostTried_ = false;
    bool waitingForAd_ = false;

    Goal goal_;
    bool haveGoal_ = false;
    std::vector<Vec3> path_;
    size_t corner_ = 0;
    double pathAge_ = 0;
    Vec3 lastProgressPos_{0};
    double lastProgressTime_ = 0;
    int stuckCount_ = 0;
    // Its own draws (the way it backs off): the game's random sequence stays the player's, so a
    // run it played is kept and played back like any other.
    std::mt19937 random_;
    float bestRemaining_ = 1e9f;  // shortest way left to the goal so far
    double headwayTime_ = 0;      // when it last shrank
    bool perched_ = false;
    double lastHopTime_ = -1e9;
    Vec3 backOffDir_{0};
    Vec3 jumpDir_{0};
    Ref<DoorsControlScript> door_;
    bool doorClicked_ = false;
    bool doorTurn_ = false;  // the last unsticking went to a door in the way
    double doorClickTime_ = 0;
    bool actClicked_ = false;
    bool reentering_ = false;
    Vec3 detour_[2]{};
    int detourLeft_ = 0;
    double detourStart_ = 0;

    struct Skipped {
        Object* target;
        double until;
    };
    std::vector<Skipped> skipped_;  // goals set aside for a while after being stuck on them
    struct DoorLine {
        Ref<DoorsControlScript> door;
        Vec3 a{0}, b{0};  // the doorway's closed-panel line on the floor
    };
    std::vector<DoorLine> doors_;
    std::string objectiveNote_;
};

}  // namespace gh
