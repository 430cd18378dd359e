#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/ads_services.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"
#include "game/foundation/shared_values.h"
#include "game/player/first_person_controller.h"
#include "game/ui/in_game_ui_control.h"
#include "game/world/doors_control_script.h"
#include "game/world/padlock_script.h"

namespace gh {

namespace {

// --- walking --------------------------------------------------------------------------------
constexpr float kCornerReached = 0.35f;     // a path corner this close (horizontally) is passed
constexpr double kRepathSeconds = 1.0;      // paths are searched again this often while walking
constexpr float kMeshSearch = 2.0f;         // how far a point may lie from the mesh
constexpr float kDoorLookAhead = 1.8f;      // a closed door this close along the way is opened
constexpr float kDoorSwingClear = 1.15f;    // stand this far from a door that swings towards us
constexpr float kLockStandOff = 1.3f;       // stand this far in front of a padlock to aim at it
constexpr float kDoorLineMargin = 0.2f;     // doorway lines reach past the panel into the frame
constexpr float kDoorDetourReach = 1.2f;    // an open panel this close along the way is walked round
constexpr float kDoorDetourPast = 0.7f;     // passing this far beyond the panel's free end
constexpr float kDoorAgainstReach = 0.4f;   // a panel this close in front of a stuck capsule holds it
constexpr float kDoorwayLookAhead = 3.0f;   // how far along the path a doorway counts as on the way
// --- looking ----------------------------------------------------------------------------------
constexpr float kMaxTurnPerFrame = 8.0f;    // degrees; a brisk swipe
// --- patience -------------------------------------------------------------------------------
constexpr double kStuckWindow = 2.0;        // seconds over which we must make progress...
constexpr float kStuckDistance = 0.3f;      // ...of at least this many metres
constexpr double kBackOffSeconds = 0.8;
constexpr double kJumpSeconds = 0.7;         // driving on through the air
constexpr double kHeadwaySeconds = 15.0;    // the way left must shrink within this...
constexpr float kHeadwayDistance = 0.5f;    // ...by at least this many metres
constexpr double kHopInterval = 1.0;        // seconds between hops over ledges seen ahead
constexpr int kStuckBeforeSkip = 4;         // stuck this often on one goal: set it aside
constexpr double kSkipSeconds = 20.0;
constexpr double kDoorPatience = 6.0;       // a door that will not open within this is a blockage
constexpr double kActPatience = 4.0;        // seconds to get a prompt at the goal
constexpr int kReentriesBeforeSkip = 3;
constexpr double kPlanPatience = 30.0;      // seconds without any reachable goal before giving up

float HeadingOf(Vec3 v) { return std::atan2(v.x, v.z) * 57.29578f; }
float ElevationOf(Vec3 v) {
    float len = glm::length(v);
    return len > 1e-6f ? std::asin(Clamp(v.y / len, -1.0f, 1.0f)) * 57.29578f : 0.0f;
}
float WrapDegrees(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}
Vec3 Flat(Vec3 v) { return Vec3(v.x, 0.0f, v.z); }
float FlatDistance(Vec3 a, Vec3 b) { return glm::length(Flat(a - b)); }
Vec3 FlatNormal(Vec3 v) {
    Vec3 f = Flat(v);
    float len = glm::length(f);
    return len > 1e-5f ? f / len : Vec3(0.0f);
}

// Do the floor segments p1-p2 and q1-q2 cross (in x/z)?
bool SegmentsCross(Vec3 p1, Vec3 p2, Vec3 q1, Vec3 q2) {
    auto cross = [](float ax, float az, float bx, float bz) { return ax * bz - az * bx; };
    float rx = p2.x - p1.x, rz = p2.z - p1.z, sx = q2.x - q1.x, sz = q2.z - q1.z;
    float denom = cross(rx, rz, sx, sz);
    if (std::fabs(denom) < 1e-8f) return false;
    float qpx = q1.x - p1.x, qpz = q1.z - p1.z;
    float t = cross(qpx, qpz, sx, sz) / denom, u = cross(qpx, qpz, rx, rz) / denom;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

Object* FindLiveByName(std::string_view name) {
    Object* found = nullptr;
    ForEachObject([&](Object& o) {
        if (!found && !o.IsDestroyed() && o.ActiveInHierarchy() && o.Name() == name) found = &o;
    });
    return found;
}

bool Shown(const ObjectRef& o) { return o && o->ActiveInHierarchy(); }

const char* KeyName(int key) {
    switch (key) {
        case PadlockScript::kGoldKey: return names::kGoldKey.data();
        case PadlockScript::kRedKey: return names::kRedKey.data();
        case PadlockScript::kGreenKey: return names::kGreenKey.data();
        default: return names::kSafeKey.data();
    }
}

std::string Where(Vec3 p) {
    char s[64];
    std::snprintf(s, sizeof s, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    return s;
}

bool IsDeactivationLevel(int level) { return level == 2 || level == 11 || level == 13 || level == 15; }

}  // namespace

Autopilot::Autopilot(AutopilotOptions options) : options_(options) { path_.reserve(64); }
Autopilot::~Autopilot() = default;

void Autopilot::SceneUnloading() {
    Stand();
    phase_ = Phase::kIdle;
    player_ = nullptr;
    ui_ = nullptr;
    doors_.clear();
    skipped_.clear();
}

void Autopilot::SceneLoaded() {
    levelTime_ = 0;
    phaseTime_ = 0;
    setupStep_ = 0;
    ghostTried_ = false;
    haveGoal_ = false;
    stuckCount_ = 0;
    level_ = FirstPersonController::ParseLevelNumber(Scenes().ActiveName());
    random_.seed(uint32_t(Engine::Current() ? Engine::Current()->Options().seed : 1) + uint32_t(level_));
    phase_ = Phase::kWaitStart;
}

void Autopilot::BeginFrame() {
    if (phase_ == Phase::kIdle || phase_ == Phase::kDone || phase_ == Phase::kGaveUp) return;
    // Under a full-screen advertisement the game stands still, and so do we: its seconds are no
    // time spent walking, or every goal would look stuck and be set aside. It closes by itself.
    if (ShownTestAd().up) {
        if (!waitingForAd_) Log("autopilot: waiting for the advertisement to close");
        waitingForAd_ = true;
        Stand();
        return;
    }
    waitingForAd_ = false;
    float dt = GameTime().unscaledDelta;
    levelTime_ += dt;
    phaseTime_ += dt;
    Step(dt);
}

// =============================================================================================
// Thinking
// =============================================================================================

void Autopilot::Step(float dt) {
    if (phase_ == Phase::kWaitStart) {
        // The player takes its interface when it starts, in the scene's first frame.
        Object* p = FindWithTag(names::kPlayerTag);
        FirstPersonController* fpc = p ? p->Get<FirstPersonController>() : nullptr;
        if (!fpc || !fpc->ui || !fpc->mover) {
            if (levelTime_ > 5.0) Fail("no started player (tag \"Player\" with FirstPersonController) in the scene");
            return;
        }
        player_ = fpc;
        ui_ = fpc->ui.get();
        EnterPhase(Phase::kSetup);
        return;
    }
    if (!player_ || !ui_) return Fail("the player or its interface went away");
    if (player_->isGameOver && phase_ != Phase::kWaitWin) return Fail("caught by a clown");
    if (player_->hasWon && phase_ != Phase::kWaitWin) {
        Log("autopilot: level " + std::to_string(level_) + " won, waiting for the level-complete window");
        Stand();
        EnterPhase(Phase::kWaitWin);
    }
    switch (phase_) {
        case Phase::kSetup: return Setup();
        case Phase::kPlan: return Plan();
        case Phase::kWalk: return Walk(dt);
        case Phase::kOpenDoor: return OpenDoorStep(dt);
        case Phase::kCloseDoor: return CloseDoorStep();
        case Phase::kAct: return ActStep(dt);
        case Phase::kBackOff: return BackOffStep(dt);
        case Phase::kJump: return JumpStep(dt);
        case Phase::kWaitWin: return WaitWinStep();
        default: return;
    }
}

void Autopilot::Fail(const std::string& why) {
    Stand();
    Log("autopilot: giving up on level " + std::to_string(level_) + ": " + why);
    phase_ = Phase::kGaveUp;
    if (options_.quitWhenDone) QuitApplication();
}

void Autopilot::Setup() {
    Stand();
    // The offer is on the start notice, which the options window (for the look gain) closes.
    TakeGhostMode();
    if (!EnsureLookGain()) return;
    if (phase_ != Phase::kSetup) return;  // failed

    // Doors are closed when the level starts: their panels now mark the doorway lines that a
    // locked door keeps us from crossing.
    doors_.clear();
    ForEachObject([&](Object& o) {
        if (o.IsDestroyed()) return;
        DoorsControlScript* d = o.Get<DoorsControlScript>();
        if (!d) return;
        BoxCollider* box = o.Get<BoxCollider>();
        Vec3 c = box ? box->center : Vec3(0.45f, 1.0f, 0.0f);
        float half = (box ? box->size.x : 0.9f) * 0.5f + kDoorLineMargin;
        DoorLine line;
        line.door = d;
        line.a = o.TransformPoint(Vec3(c.x - half, 0.0f, c.z));
        line.b = o.TransformPoint(Vec3(c.x + half, 0.0f, c.z));
        doors_.push_back(line);
    });

    bool winningLock = false;
    ForEachObject([&](Object& o) {
        if (PadlockScript* p = o.Get<PadlockScript>(); p && p->winsLevel) winningLock = true;
    });
    if (winningLock) objectiveNote_ = "open the winning padlock";
    else if (FirstPersonController::IsHomeLevel(level_) && FindLiveByName(names::kHome)) objectiveNote_ = "bring the loot home";
    else if (IsDeactivationLevel(level_) && FindLiveByName(names::kDisActivateObj)) objectiveNote_ = "deactivate the objective";
    else if (FindLiveByName(names::kActivateObj)) objectiveNote_ = "activate the objective";
    else return Fail("level " + std::to_string(level_) + " has no winning padlock, home, or objective to play for");
    Log("autopilot: level " + std::to_string(level_) + ": " + objectiveNote_ + " (" + std::to_string(doors_.size()) +
        " doors)");
    EnterPhase(Phase::kPlan);
}

// On a new installation the stored look sensitivity is 0 until the start menu's first run: with
// no gain the view cannot turn, so the autopilot sets the first-run value through the in-game
// options slider, as a player would.
bool Autopilot::EnsureLookGain() {
    if (player_->m_MouseLook.XSensitivity > 0.05f) return true;
    Button* open = BoundButton("InGameUIControl.OpenOptionsWindow");
    Button* close = BoundButton("InGameUIControl.CloseOptionsWindow");
    Slider* slider = ui_->sensitivitySlider.get();
    if (setupStep_ == 0) {
        Log("autopilot: look sensitivity is 0; raising it in the options window");
        if (!open || !Tap(open, "the options button")) {
            Fail("look sensitivity is 0 and no options button is shown to raise it");
            return false;
        }
        setupStep_ = 1;
        return false;
    }
    if (setupStep_ == 1) {
        if (!slider || !AcceptsInput(*slider)) {
            Fail("look sensitivity is 0 and the sensitivity slider cannot be moved");
            return false;
        }
        slider->SetValue(keys::kFirstSensitivity);  // a drag of the slider to the first-run value
        setupStep_ = 2;
        return false;
    }
    if (!close || !Tap(close, "the options window's close button")) {
        Fail("the options window cannot be closed");
        return false;
    }
    setupStep_ = 0;
    return player_->m_MouseLook.XSensitivity > 0.05f;
}

void Autopilot::TakeGhostMode() {
    if (player_->ghostMode || ghostTried_) return;
    ghostTried_ = true;
    for (std::string_view name :
         {names::kGhostModeButtonStartTasks, names::kGhostModeButtonSettings, names::kGhostModeButtonTasks}) {
        Object* o = FindLiveByName(name);
        Button* b = o ? o->Get<Button>() : nullptr;
        if (b && AcceptsInput(*b)) {
            Log("autopilot: taking ghost mode (" + std::string(name) + ")");
            Tap(b, "the ghost-mode offer");
            return;
        }
    }
    Log("autopilot: no ghost-mode offer shown; playing without it");
}

bool Autopilot::KeyHeld(int key) const {
    switch (key) {
        case PadlockScript::kGoldKey: return Shown(ui_->goldKeyIcon);
        case PadlockScript::kRedKey: return Shown(ui_->redKeyIcon);
        case PadlockScript::kGreenKey: return Shown(ui_->greenKeyIcon);
        case PadlockScript::kSafeKey: return Shown(ui_->safeKeyIcon);
        default: return false;
    }
}

bool Autopilot::ReachableWithoutLockedDoor(Vec3 from, Vec3 to, Vec3* standAt, float* length) {
    Vec3 a, b;
    if (!SamplePosition(from, kMeshSearch, a) || !SamplePosition(to, kMeshSearch, b)) return false;
    if (!FindPath(a, b, path_) || path_.size() < 1) return false;
    float len = 0;
    for (size_t i = 1; i < path_.size(); ++i) {
        len += glm::length(path_[i] - path_[i - 1]);
        for (const DoorLine& d : doors_) {
            if (!d.door || d.door->isUnlocked) continue;
            if (std::fabs(path_[i].y - d.a.y) > 1.5f && std::fabs(path_[i - 1].y - d.a.y) > 1.5f) continue;
            if (SegmentsCross(path_[i - 1], path_[i], d.a, d.b)) return false;
        }
    }
    if (standAt) *standAt = b;
    if (length) *length = len;
    return true;
}

bool Autopilot::GoalDone(const Goal& g) const {
    switch (g.kind) {
        case GoalKind::kCollect: {
            const std::string& n = g.label;
            if (n == names::kGoldKey) return KeyHeld(PadlockScript::kGoldKey);
            if (n == names::kRedKey) return KeyHeld(PadlockScript::kRedKey);
            if (n == names::kGreenKey) return KeyHeld(PadlockScript::kGreenKey);
            if (n == names::kSafeKey) return KeyHeld(PadlockScript::kSafeKey);
            if (n == names::kLoot) return player_->hasLoot;
            if (n == names::kItemForActivate) return player_->hasActivateItem;
            if (n == names::kItemForDisactivate) return player_->hasDeactivateItem;
            return !g.target;
        }
        case GoalKind::kPadlock: return !g.padlock || g.padlock->IsOpened();
        case GoalKind::kObjective:
            return g.label == names::kActivateObj ? player_->objectActivated : player_->objectDeactivated;
        case GoalKind::kHome: return player_->hasWon;
    }
    return false;
}

// Keys first (only those a closed padlock asks for), then the padlocks whose key is held, then
// the quest item, then the objective; the nearest reachable goal of the first class that has one.
void Autopilot::Plan() {
    Stand();
    if (player_->objectActivated) {
        // The activation sequence wins by itself after its wait.
        Log("autopilot: objective activated, waiting for the win");
        EnterPhase(Phase::kWaitWin);
        return;
    }
    struct Candidate {
        Goal goal;
        int rank;
    };
    std::vector<Candidate> candidates;
    auto add = [&](GoalKind kind, Object* target, std::string label, int rank, float arrive) {
        Candidate c;
        c.goal.kind = kind;
        c.goal.target = target;
        c.goal.label = std::move(label);
        c.goal.arrive = arrive;
        c.goal.point = target ? target->Position() : Vec3(0);
        c.rank = rank;
        candidates.push_back(std::move(c));
    };

    std::vector<PadlockScript*> padlocks;
    ForEachObject([&](Object& o) {
        if (o.IsDestroyed() || !o.ActiveInHierarchy()) return;
        if (PadlockScript* p = o.Get<PadlockScript>(); p && !p->IsOpened()) padlocks.push_back(p);
    });
    for (int k = PadlockScript::kGoldKey; k <= PadlockScript::kSafeKey; ++k) {
        if (KeyHeld(k)) continue;
        bool wanted = std::any_of(padlocks.begin(), padlocks.end(), [&](PadlockScript* p) { return p->requiredKey == k; });
        if (Object* key = wanted ? FindLiveByName(KeyName(k)) : nullptr) add(GoalKind::kCollect, key, KeyName(k), 0, 0.3f);
    }
    for (PadlockScript* p : padlocks) {
        if (!KeyHeld(p->requiredKey)) continue;
        Candidate c;
        c.goal.kind = GoalKind::kPadlock;
        c.goal.target = p->Owner();
        c.goal.padlock = p;
        c.goal.label = std::string(p->winsLevel ? "the winning padlock" : "the padlock") + " (" +
                       KeyName(p->requiredKey) + ") on " + (p->door ? p->door->Owner()->Path() : p->Owner()->Path());
        c.goal.arrive = 0.3f;
        c.rank = p->winsLevel ? 3 : 1;
        candidates.push_back(std::move(c));
    }
    if (objectiveNote_ == "bring the loot home") {
        if (!player_->hasLoot) {
            if (Object* loot = FindLiveByName(names::kLoot)) add(GoalKind::kCollect, loot, std::string(names::kLoot), 2, 0.3f);
        } else if (Object* home = FindLiveByName(names::kHome)) {
            add(GoalKind::kHome, home, std::string(names::kHome), 3, 0.6f);
        }
    } else if (objectiveNote_ == "deactivate the objective" || objectiveNote_ == "activate the objective") {
        bool activate = objectiveNote_ == "activate the objective";
        bool hasItem = activate ? player_->hasActivateItem : player_->hasDeactivateItem;
        std::string_view itemName = activate ? names::kItemForActivate : names::kItemForDisactivate;
        std::string_view objName = activate ? names::kActivateObj : names::kDisActivateObj;
        if (!hasItem) {
            if (Object* item = FindLiveByName(itemName)) add(GoalKind::kCollect, item, std::string(itemName), 2, 0.3f);
        } else if (Object* obj = FindLiveByName(objName)) {
            add(GoalKind::kObjective, obj, std::string(objName), 3, 0.5f);
        }
    }

    // Where to stand for each, and how far away it is on the mesh.
    const Vec3 feet = Feet();
    const Candidate* best = nullptr;
    float bestLength = 0;
    bool anySkipped = false;
    for (Candidate& c : candidates) {
        Object* t = c.goal.target.get();
        bool skipped = std::any_of(skipped_.begin(), skipped_.end(),
                                   [&](const Skipped& s) { return s.target == t && s.until > levelTime_; });
        if (skipped) {
            anySkipped = true;
            continue;
        }
        float length = 0;
        Vec3 stand;
        bool ok = false;
        if (c.goal.kind == GoalKind::kPadlock) {
            // The lock ray sees only padlocks, so either side of the door will do.
            Vec3 normal = c.goal.padlock->door ? FlatNormal(c.goal.padlock->door->Owner()->Forward()) : Vec3(0, 0, 1);
            Vec3 pos = t->Position();
            float bestSide = 1e9f;
            for (float side : {1.0f, -1.0f}) {
                float len = 0;
                Vec3 s;
                if (ReachableWithoutLockedDoor(feet, pos + normal * (side * kLockStandOff), &s, &len) && len < bestSide) {
                    bestSide = len;
                    stand = s;
                    ok = true;
                }
            }
            length = bestSide;
        } else {
            ok = ReachableWithoutLockedDoor(feet, c.goal.point, &stand, &length);
        }
        if (!ok) continue;
        c.goal.point = stand;
        if (!best || c.rank < best->rank || (c.rank == best->rank && length < bestLength)) {
            best = &c;
            bestLength = length;
        }
    }
    if (!best) {
        if (anySkipped && phaseTime_ > 2.0) skipped_.clear();
        if (phaseTime_ > kPlanPatience) {
            std::string what;
            for (const Candidate& c : candidates) what += (what.empty() ? "" : ", ") + c.goal.label;
            Fail(candidates.empty() ? "nothing left to do, and the level is not won"
                                    : "no goal can be reached (" + what + ")");
        }
        return;
    }
    goal_ = best->goal;
    haveGoal_ = true;
    Log("autopilot: going to " + goal_.label + " (" + std::to_string(int(std::lround(bestLength))) + " m)");
    path_.clear();
    pathAge_ = 1e9;
    lastProgressPos_ = feet;
    lastProgressTime_ = levelTime_;
    bestRemaining_ = 1e9f;
    headwayTime_ = levelTime_;
    reentering_ = false;
    detourLeft_ = 0;
    doorTurn_ = false;
    EnterPhase(Phase::kWalk);
}

void Autopilot::GiveUpGoal(const std::string& why) {
    Log("autopilot: setting " + goal_.label + " aside: " + why);
    skipped_.push_back({goal_.target.get(), levelTime_ + kSkipSeconds});
    stuckCount_ = 0;
    haveGoal_ = false;
    EnterPhase(Phase::kPlan);
}

bool Autopilot::RefreshPath() {
    pathAge_ = 0;
    corner_ = 0;
    Vec3 a, b;
    if (!SamplePosition(Feet(), kMeshSearch, a) || !SamplePosition(goal_.point, kMeshSearch, b)) return false;
    FindPath(a, b, path_);
    // The first corner is where we stand.
    if (path_.size() > 1) corner_ = 1;
    return !path_.empty();
}

void Autopilot::Walk(float dt) {
    if (GoalDone(goal_)) {
        Log("autopilot: reached " + goal_.label);
        stuckCount_ = 0;
        EnterPhase(Phase::kPlan);
        return;
    }
    pathAge_ += dt;
    if (path_.empty() || pathAge_ > kRepathSeconds) {
        if (!RefreshPath()) {
            Vec3 f = Feet(), onMesh;
            if (!SamplePosition(f, kMeshSearch, onMesh)) {
                char where[96];
                std::snprintf(where, sizeof where, "(%.2f, %.2f, %.2f)", f.x, f.y, f.z);
                return Fail(std::string("the player's feet are off the navigation mesh at ") + where +
                            " (fell through the floor?)");
            }
            return GiveUpGoal("no path from here");
        }
        // Moving is not enough: going to and fro between two corners never gets nearer.
        float remaining = 0;
        for (size_t i = 1; i < path_.size(); ++i) remaining += glm::length(path_[i] - path_[i - 1]);
        if (remaining < bestRemaining_ - kHeadwayDistance) {
            bestRemaining_ = remaining;
            headwayTime_ = levelTime_;
        } else if (levelTime_ - headwayTime_ > kHeadwaySeconds) {
            return GiveUpGoal("no nearer to it in " + std::to_string(int(kHeadwaySeconds)) + " s, at " + Where(Feet()));
        }
    }
    const Vec3 feet = Feet();
    // An objective's prompt shows as soon as we stand in its volume with the item.
    if (goal_.kind == GoalKind::kObjective && Shown(ObjectiveButton())) {
        Stand();
        EnterPhase(Phase::kAct);
        actClicked_ = false;
        return;
    }
    while (corner_ + 1 < path_.size() && FlatDistance(feet, path_[corner_]) < kCornerReached) ++corner_;
    const Vec3 target = path_[std::min(corner_, path_.size() - 1)];
    const bool lastCorner = corner_ + 1 >= path_.size();
    if (lastCorner && FlatDistance(feet, goal_.point) < goal_.arrive) {
        Stand();
        EnterPhase(Phase::kAct);
        actClicked_ = false;
        return;
    }
    Vec3 dir = FlatNormal(target - feet);
    if (glm::length(dir) < 0.5f) dir = FlatNormal(goal_.point - feet);

    // The mesh knows no doors: an open panel standing across the way is walked round its free end.
    if (detourLeft_ == 0 && PlanDetour(dir, FlatDistance(target, feet))) Log("autopilot: walking round an open door");
    if (detourLeft_ > 0) {
        const Vec3 via = detour_[2 - detourLeft_];
        if (FlatDistance(feet, via) < kCornerReached || phaseTime_ - detourStart_ > 3.0) {
            --detourLeft_;
            path_.clear();
        } else {
            dir = FlatNormal(via - feet);
        }
    }

    DoorsControlScript* ahead = ClosedDoorAhead(dir);
    // The door of the padlock we are going to is locked by design: walk up to it.
    if (ahead && goal_.kind == GoalKind::kPadlock && goal_.padlock && goal_.padlock->door.get() == ahead) ahead = nullptr;
    if (DoorsControlScript* d = ahead) {
        door_ = d;
        doorClicked_ = false;
        Stand();
        Log("autopilot: opening " + d->Owner()->Path());
        EnterPhase(Phase::kOpenDoor);
        return;
    }
    // The capsule does not slide off a rim it rests on (a stair hole's edge beside the ramp the
    // path goes down): with nothing under the middle of the feet, step away from what holds us.
    Vec3 away;
    if (target.y < feet.y - 0.2f && PerchedOnRim(&away)) {
        if (!perched_) Log("autopilot: perched on a ledge on the way to " + goal_.label + ", stepping off");
        perched_ = true;
        dir = FlatNormal(away + dir * 0.3f);
    } else {
        perched_ = false;
        // The mesh keeps a walker a little narrower than the capsule off the floor above a
        // stair's open side: keep the head clear of that edge while climbing under it.
        if (Vec3 clear = OverhangPush(); glm::length(clear) > 0.0f) {
            Vec3 steered = FlatNormal(dir + clear);
            if (glm::length(steered) > 0.5f) dir = steered;
        }
    }
    // The mesh climbs 0.4 m where the capsule steps only 0.3: a path onto a stair ramp's side or
    // from the ramp's top over the floor's edge meets a knee-high ledge. Hop it rather than push.
    if (detourLeft_ == 0 && levelTime_ - lastHopTime_ > kHopInterval && LedgeAhead(dir)) {
        Log("autopilot: hopping a ledge at " + Where(feet) + " on the way to " + goal_.label);
        lastHopTime_ = levelTime_;
        jumpDir_ = dir;
        VirtualInput::PressButton(names::kJump);
        EnterPhase(Phase::kJump);
        return;
    }
    Drive(dir);
    AimHeading(HeadingOf(dir), 0.0f);

    // Progress: if we have not moved for a while something is in the way.
    if (FlatDistance(feet, lastProgressPos_) > kStuckDistance) {
        lastProgressPos_ = feet;
        lastProgressTime_ = levelTime_;
    } else if (levelTime_ - lastProgressTime_ > kStuckWindow) {
        // Clowns open and shut doors as they pass, so a panel may stand across a way the mesh
        // (which knows no doors) still sends us along: wait for a swinging one, open a shut one,
        // walk round the free end of an open one. Turn about with the hop and the step back, which
        // free us where furniture and a panel together leave no way round.
        DoorsControlScript* d = DoorAgainst(dir);
        if (d && DoorSwinging(*d)) {
            Log("autopilot: " + d->Owner()->Path() + " is swinging in the way; waiting");
            lastProgressPos_ = feet;
            lastProgressTime_ = levelTime_;
            Stand();
            return;
        }
        // Passing through its doorway on the side an open panel swings to, it is only ever
        // in the way with furniture near its free end: the hop and the step back deal with that.
        if (d && d->isOpen && OnSwingSide(*d) && PathCrossesDoorway(*d)) d = nullptr;
        doorTurn_ = d && !doorTurn_;
        if (doorTurn_) {
            lastProgressPos_ = feet;
            lastProgressTime_ = levelTime_;
            if (!d->isOpen) {
                path_.clear();
                door_ = d;
                doorClicked_ = false;
                Stand();
                Log("autopilot: " + d->Owner()->Path() + " shut in the way; opening it");
                EnterPhase(Phase::kOpenDoor);
                return;
            }
            // Seen from behind on the way through its doorway, an open panel is walked round;
            // across a way that does not go through it (a panel swung against a stair's foot)
            // it is shut, as a player would.
            if (PathCrossesDoorway(*d)) {
                Log("autopilot: " + d->Owner()->Path() + " stands open across the way at " + Where(feet) + "; walking round it");
                DetourRound(*d);
                path_.clear();
                return;
            }
            door_ = d;
            doorClicked_ = false;
            Stand();
            Log("autopilot: " + d->Owner()->Path() + " stands open in the way at " + Where(feet) + "; shutting it");
            path_.clear();
            EnterPhase(Phase::kCloseDoor);
            return;
        }
        if (++stuckCount_ >= kStuckBeforeSkip) return GiveUpGoal("stuck on the way");
        if (stuckCount_ % 2 == 1) {
            // A ledge the mesh climbs but the capsule does not (a stair's side, a sill): hop it.
            Log("autopilot: stuck at " + Where(feet) + " on the way to " + goal_.label + ", jumping");
            jumpDir_ = dir;
            VirtualInput::PressButton(names::kJump);
            lastProgressPos_ = feet;
            lastProgressTime_ = levelTime_;
            EnterPhase(Phase::kJump);
            return;
        }
        Log("autopilot: stuck at " + Where(feet) + " on the way to " + goal_.label + ", backing off");
        float angle = -60.0f + 120.0f * float(double(random_()) / double(std::mt19937::max()));
        Vec3 back = -dir;
        float c = std::cos(angle * 0.0174533f), s = std::sin(angle * 0.0174533f);
        backOffDir_ = Vec3(back.x * c + back.z * s, 0.0f, -back.x * s + back.z * c);
        EnterPhase(Phase::kBackOff);
    }
}

void Autopilot::JumpStep(float dt) {
    Drive(jumpDir_);
    if (phaseTime_ > 0.1) VirtualInput::ReleaseButton(names::kJump);
    if (phaseTime_ < kJumpSeconds) return;
    path_.clear();
    EnterPhase(Phase::kWalk);
}

void Autopilot::BackOffStep(float dt) {
    Drive(backOffDir_);
    if (phaseTime_ < kBackOffSeconds) return;
    Stand();
    path_.clear();
    detourLeft_ = 0;
    lastProgressPos_ = Feet();
    lastProgressTime_ = levelTime_;
    EnterPhase(Phase::kWalk);
}

bool Autopilot::PlanDetour(Vec3 dir, float reach) {
    RayHit hit;
    const Vec3 from = Feet() + Vec3(0.0f, 0.5f, 0.0f);
    if (!Raycast(from, dir, std::min(reach, kDoorDetourReach), hit, LayerMask({names::kDoorMainLayer}), TriggerMode::Ignore))
        return false;
    DoorsControlScript* d = hit.object->GetInParents<DoorsControlScript>();
    if (!d || !d->isOpen) return false;
    DetourRound(*d);
    return true;
}

DoorsControlScript* Autopilot::DoorAgainst(Vec3 dir) const {
    const CapsuleMover* m = player_->mover.get();
    if (!m || glm::length(dir) < 0.5f) return nullptr;
    RayHit hit;
    // As wide as the capsule: a panel's edge catches its shoulder where a thin ray passes by.
    const float r = m->radius * 0.9f;
    for (float h : {0.5f, 1.2f}) {
        if (SphereCast(Feet() + Vec3(0.0f, h, 0.0f), r, dir, kDoorAgainstReach, hit, LayerMask({names::kDoorMainLayer}),
                       TriggerMode::Ignore))
            if (DoorsControlScript* d = hit.object->GetInParents<DoorsControlScript>()) return d;
    }
    return nullptr;
}

bool Autopilot::DoorSwinging(const DoorsControlScript& d) {
    const Animator* anim = d.animator.get();
    if (!anim) return false;
    const float blend = anim->Blend(names::kOpenDoorParam);
    return d.isOpen ? blend < 0.95f : blend > 0.05f;
}

// Round the panel's free end, with the capsule's width to spare: first to the end on our side
// when the panel stands between us and where the path goes on, then past it on that side.
void Autopilot::DetourRound(const DoorsControlScript& d) {
    const Object& o = *d.Owner();
    const BoxCollider* box = o.Get<BoxCollider>();
    const Vec3 c = box ? box->center : Vec3(0.45f, 1.0f, 0.0f);
    const float half = (box ? box->size.x : 0.9f) * 0.5f;
    const Vec3 hinge = o.TransformPoint(Vec3(c.x - half, 0.0f, c.z));
    const Vec3 end = o.TransformPoint(Vec3(c.x + half, 0.0f, c.z));
    const Vec3 along = FlatNormal(end - hinge);
    Vec3 across(-along.z, 0.0f, along.x);
    const CapsuleMover* m = player_->mover.get();
    const float clear = (m ? m->radius : 0.2f) + 0.15f;
    // Where the path goes on: its first corner plainly off the panel's line (a corner next to
    // the free end tells no side), else the goal.
    Vec3 towards = goal_.point;
    for (size_t i = corner_; i < path_.size(); ++i)
        if (std::fabs(glm::dot(Flat(path_[i] - hinge), across)) > clear) {
            towards = path_[i];
            break;
        }
    if (glm::dot(Flat(towards - hinge), across) < 0.0f) across = -across;
    const Vec3 past = end + along * std::max(kDoorDetourPast, clear + 0.2f);
    detour_[0] = past - across * clear;
    detour_[1] = past + across * clear;
    detourLeft_ = glm::dot(Flat(Feet() - hinge), across) < 0.0f ? 2 : 1;
    detourStart_ = phaseTime_;
}

bool Autopilot::PerchedOnRim(Vec3* away) const {
    const CapsuleMover* m = player_->mover.get();
    if (!m || !m->IsGrounded()) return false;
    const Vec3 feet = Feet(), up(0.0f, 0.1f, 0.0f), down(0.0f, -1.0f, 0.0f);
    RayHit hit;
    if (Raycast(feet + up, down, 0.3f, hit, kAllLayers, TriggerMode::Ignore) && hit.object != player_->Owner())
        return false;
    Vec3 support(0.0f);
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 0.7853982f;
        const Vec3 d(std::sin(a), 0.0f, std::cos(a));
        if (Raycast(feet + d * (m->radius * 0.9f) + up, down, 0.3f, hit, kAllLayers, TriggerMode::Ignore) &&
            hit.object != player_->Owner())
            support += d;
    }
    if (glm::length(support) < 1e-3f) return false;
    *away = -FlatNormal(support);
    return true;
}

Vec3 Autopilot::OverhangPush() const {
    const CapsuleMover* m = player_->mover.get();
    if (!m) return Vec3(0.0f);
    const Vec3 feet = Feet();
    const Vec3 head = feet + Vec3(0.0f, m->height + 0.1f, 0.0f), waist = feet + Vec3(0.0f, m->height * 0.5f, 0.0f);
    const float reach = m->radius + 0.2f;
    RayHit hit;
    Vec3 push(0.0f);
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 0.7853982f;
        const Vec3 d(std::sin(a), 0.0f, std::cos(a));
        // Something just over the head on this side, and nothing at the waist: an edge above, not a wall.
        if (Raycast(head, d, reach, hit, kAllLayers, TriggerMode::Ignore) && hit.object != player_->Owner() &&
            !Raycast(waist, d, reach, hit, kAllLayers, TriggerMode::Ignore))
            push -= d;
    }
    return glm::length(push) > 1e-3f ? glm::normalize(push) : Vec3(0.0f);
}

bool Autopilot::LedgeAhead(Vec3 dir) const {
    const CapsuleMover* m = player_->mover.get();
    if (!m || !m->IsGrounded() || glm::length(dir) < 0.5f) return false;
    const Vec3 feet = Feet();
    const float reach = m->radius + 0.25f;
    RayHit hit;
    // A standing face (not a ramp's slope) of level geometry just above the step height...
    if (!Raycast(feet + Vec3(0.0f, 0.15f, 0.0f), dir, reach, hit, kAllLayers, TriggerMode::Ignore)) return false;
    if (hit.object == player_->Owner() || std::fabs(hit.normal.y) > 0.3f || hit.object->GetInParents<Rigidbody>())
        return false;
    // ...that ends below the knee, where a jump clears it.
    return !Raycast(feet + Vec3(0.0f, 0.55f, 0.0f), dir, reach, hit, kAllLayers, TriggerMode::Ignore);
}

DoorsControlScript* Autopilot::ClosedDoorAhead(Vec3 direction) const {
    Object* cam = CameraObject();
    if (!cam || glm::length(direction) < 0.5f) return nullptr;
    RayHit hit;
    if (!Raycast(cam->Position(), direction, kDoorLookAhead, hit, LayerMask({names::kDoorMainLayer}), TriggerMode::Ignore))
        return nullptr;
    if (!hit.object->CompareTag(names::kDoorTag)) return nullptr;
    DoorsControlScript* d = hit.object->GetInParents<DoorsControlScript>();
    return d && !d->isOpen ? d : nullptr;
}

void Autopilot::OpenDoorStep(float dt) {
    DoorsControlScript* d = door_.get();
    if (!d) {
        phase_ = Phase::kWalk;
        return;
    }
    Object& o = *d->Owner();
    if (d->isOpen) {
        Stand();
        // Go on once the panel has swung out of the way.
        Animator* anim = d->animator.get();
        if (!anim || anim->Blend(names::kOpenDoorParam) > 0.95f || phaseTime_ - doorClickTime_ > 2.0) {
            path_.clear();
            lastProgressPos_ = Feet();
            lastProgressTime_ = levelTime_;
            EnterPhase(Phase::kWalk);
        }
        return;
    }
    if (!d->isUnlocked) {
        // Locked: the planner will send us to its padlock once we hold the key, or another way.
        return GiveUpGoal(o.Path() + " is locked");
    }
    if (phaseTime_ > kDoorPatience) {
        Log("autopilot: " + o.Path() + " does not open; trying another way");
        ++stuckCount_;
        backOffDir_ = -FlatNormal(o.Position() - Feet());
        EnterPhase(Phase::kBackOff);
        return;
    }
    BoxCollider* box = o.Get<BoxCollider>();
    Vec3 centre = o.TransformPoint(box ? box->center : Vec3(0.45f, 1.0f, 0.0f));
    // The panel swings towards the door's forward side: keep clear of its sweep.
    Vec3 normal = FlatNormal(o.Forward());
    float side = glm::dot(Flat(Feet() - o.Position()), normal);
    if (side > 0.0f && side < kDoorSwingClear) Drive(normal);
    else Stand();
    Aim(centre);
    if (side > 0.0f && side < kDoorSwingClear) return;
    bool prompt = Shown(ui_->doorButton) && player_->targetDoor.get() == d;
    if (prompt && (!doorClicked_ || phaseTime_ - doorClickTime_ > 1.5)) {
        if (Tap(ui_->doorButton->Get<Button>(), "the door button")) {
            doorClicked_ = true;
            doorClickTime_ = phaseTime_;
        }
    }
}

bool Autopilot::PathCrossesDoorway(const DoorsControlScript& door) const {
    const auto line = std::find_if(doors_.begin(), doors_.end(), [&](const DoorLine& l) { return l.door.get() == &door; });
    if (line == doors_.end()) return true;
    Vec3 from = Feet();
    float length = 0;
    for (size_t i = corner_; i < path_.size() && length < kDoorwayLookAhead; ++i) {
        if (std::fabs(path_[i].y - line->a.y) < 1.5f && SegmentsCross(from, path_[i], line->a, line->b)) return true;
        length += FlatDistance(from, path_[i]);
        from = path_[i];
    }
    return false;
}

// The side of the doorway the open panel stands on, found from where its free end is now.
bool Autopilot::OnSwingSide(const DoorsControlScript& door) const {
    const auto line = std::find_if(doors_.begin(), doors_.end(), [&](const DoorLine& l) { return l.door.get() == &door; });
    if (line == doors_.end()) return true;
    const Object& o = *door.Owner();
    const BoxCollider* box = o.Get<BoxCollider>();
    const Vec3 c = box ? box->center : Vec3(0.45f, 1.0f, 0.0f);
    const Vec3 end = o.TransformPoint(Vec3(c.x + (box ? box->size.x : 0.9f) * 0.5f, 0.0f, c.z));
    auto side = [&](Vec3 p) {
        return (line->b.x - line->a.x) * (p.z - line->a.z) - (line->b.z - line->a.z) * (p.x - line->a.x);
    };
    return side(end) * side(Feet()) >= 0.0f;
}

void Autopilot::CloseDoorStep() {
    DoorsControlScript* d = door_.get();
    if (!d || !d->isOpen) {
        Stand();
        if (!d || !DoorSwinging(*d) || phaseTime_ - doorClickTime_ > 2.0) {
            path_.clear();
            lastProgressPos_ = Feet();
            lastProgressTime_ = levelTime_;
            EnterPhase(Phase::kWalk);
        }
        return;
    }
    Object& o = *d->Owner();
    if (phaseTime_ > kDoorPatience) {
        Log("autopilot: " + o.Path() + " does not shut; trying another way");
        backOffDir_ = -FlatNormal(o.Position() - Feet());
        EnterPhase(Phase::kBackOff);
        return;
    }
    const BoxCollider* box = o.Get<BoxCollider>();
    const Vec3 c = box ? box->center : Vec3(0.45f, 1.0f, 0.0f);
    const float half = (box ? box->size.x : 0.9f) * 0.5f;
    const Vec3 hinge = o.TransformPoint(Vec3(c.x - half, 0.0f, c.z));
    const CapsuleMover* m = player_->mover.get();
    // Out of the panel's sweep first: it swings shut through the ring round its hinge.
    const float sweep = 2.0f * half + (m ? m->radius : 0.2f) + 0.15f;
    const Vec3 out = Flat(Feet() - hinge);
    // At the middle, and every other second at the free end: from its line beyond the end the
    // face is seen edge-on, the end is not.
    Aim(o.TransformPoint(Vec3(int(phaseTime_) % 2 ? c.x + half : c.x, c.y, c.z)));
    if (glm::length(out) < sweep) {
        Drive(FlatNormal(out));
        return;
    }
    Stand();
    bool prompt = Shown(ui_->doorButton) && player_->targetDoor.get() == d;
    if (prompt && (!doorClicked_ || phaseTime_ - doorClickTime_ > 1.5)) {
        if (Tap(ui_->doorButton->Get<Button>(), "the door button")) {
            doorClicked_ = true;
            doorClickTime_ = phaseTime_;
        }
    }
}

void Autopilot::ActStep(float dt) {
    if (GoalDone(goal_)) {
        Log("autopilot: done with " + goal_.label);
        stuckCount_ = 0;
        EnterPhase(Phase::kPlan);
        return;
    }
    switch (goal_.kind) {
        case GoalKind::kPadlock: {
            PadlockScript* p = goal_.padlock.get();
            if (!p) break;
            Stand();
            Aim(p->Owner()->Position());
            if (Shown(ui_->openLockButton) && player_->targetPadlock.get() == p && !actClicked_) {
                if (Tap(ui_->openLockButton->Get<Button>(), "the padlock button")) actClicked_ = true;
            }
            if (phaseTime_ > kActPatience) GiveUpGoal("its button did not show");
            return;
        }
        case GoalKind::kObjective: {
            const ObjectRef& button = ObjectiveButton();
            Stand();
            Aim(goal_.target ? goal_.target->Position() + Vec3(0, 1.0f, 0) : Feet());
            if (Shown(button) && !actClicked_) {
                if (Tap(button->Get<Button>(), "the objective button")) actClicked_ = true;
                return;
            }
            if (phaseTime_ > 1.0) {
                // The prompt shows on entering the volume with the item: walk out and in again.
                if (++stuckCount_ > kReentriesBeforeSkip) return GiveUpGoal("its button did not show");
                Log("autopilot: no prompt at " + goal_.label + "; stepping out and in again");
                backOffDir_ = -FlatNormal(goal_.target ? goal_.target->Position() - Feet() : Vec3(0, 0, 1));
                if (glm::length(backOffDir_) < 0.5f) backOffDir_ = Vec3(1, 0, 0);
                phase_ = Phase::kBackOff;
                phaseTime_ = -1.0;  // a longer walk out: the volume is two metres across
            }
            return;
        }
        case GoalKind::kCollect:
        case GoalKind::kHome: {
            // The trigger should have fired on the way; step right onto the spot.
            if (goal_.target) {
                Vec3 to = FlatNormal(goal_.target->Position() - Feet());
                if (FlatDistance(goal_.target->Position(), Feet()) > 0.1f) Drive(to);
                else Stand();
            }
            if (phaseTime_ > kActPatience) GiveUpGoal("walking onto it did nothing");
            return;
        }
    }
}

void Autopilot::WaitWinStep() {
    Stand();
    if (Shown(ui_->levelCompleteWindow)) {
        Log("autopilot: level " + std::to_string(level_) + " complete");
        phase_ = Phase::kDone;
        if (options_.quitWhenDone) QuitApplication();
        return;
    }
    if (!player_->hasWon && !player_->objectActivated && !player_->objectDeactivated && phaseTime_ > 1.0) {
        EnterPhase(Phase::kPlan);
    }
}

// =============================================================================================
// Input, as a player gives it
// =============================================================================================

void Autopilot::Drive(Vec3 dir) {
    Object& body = *player_->Owner();
    Vec3 f = FlatNormal(body.Forward()), r = FlatNormal(body.Right());
    VirtualInput::SetAxis(names::kHorizontal, glm::dot(dir, r));
    VirtualInput::SetAxis(names::kVertical, glm::dot(dir, f));
}

void Autopilot::Stand() {
    VirtualInput::SetAxis(names::kHorizontal, 0.0f);
    VirtualInput::SetAxis(names::kVertical, 0.0f);
    VirtualInput::SetAxis(names::kHorizontal1, 0.0f);
    VirtualInput::SetAxis(names::kVertical1, 0.0f);
    JoystickKit::SetAxis(names::kHorizontal1, 0.0f);
    JoystickKit::SetAxis(names::kVertical1, 0.0f);
}

void Autopilot::Aim(Vec3 point) {
    Object* cam = CameraObject();
    if (!cam) return;
    Vec3 to = point - cam->Position();
    AimHeading(HeadingOf(to), ElevationOf(to));
}

void Autopilot::AimHeading(float heading, float pitch) {
    Object* cam = CameraObject();
    if (!cam) return;
    float yaw = WrapDegrees(heading - HeadingOf(player_->Owner()->Forward()));
    float up = pitch - ElevationOf(cam->Forward());
    PublishLook(yaw, up);
}

// Turning by degrees this frame: under the joystick scheme the look stick's deflection times the
// gain, under the swipe scheme a touchpad delta twenty times the degrees over the gain.
void Autopilot::PublishLook(float yaw, float pitch) {
    yaw = Clamp(yaw, -kMaxTurnPerFrame, kMaxTurnPerFrame);
    pitch = Clamp(pitch, -kMaxTurnPerFrame, kMaxTurnPerFrame);
    const MouseLook& look = player_->m_MouseLook;
    float xs = std::max(look.XSensitivity, 1e-3f), ys = std::max(look.YSensitivity, 1e-3f);
    if (shared::controlType != 0) {
        VirtualInput::SetAxis(names::kHorizontal1, Clamp(yaw / xs, -1.0f, 1.0f));
        VirtualInput::SetAxis(names::kVertical1, Clamp(pitch / ys, -1.0f, 1.0f));
        JoystickKit::SetAxis(names::kHorizontal1, 0.0f);
        JoystickKit::SetAxis(names::kVertical1, 0.0f);
    } else {
        JoystickKit::SetAxis(names::kHorizontal1, yaw * MouseLook::kSwipeDivisor / xs);
        JoystickKit::SetAxis(names::kVertical1, pitch * MouseLook::kSwipeDivisor / ys);
        VirtualInput::SetAxis(names::kHorizontal1, 0.0f);
        VirtualInput::SetAxis(names::kVertical1, 0.0f);
    }
}

bool Autopilot::Tap(Button* b, const char* what) {
    if (!b || !AcceptsInput(*b)) return false;
    // A tap: finger down, up and the click, as the interface routes one.
    bool ok = b->PressDown() && b->PressUp() && b->Click();
    if (!ok) Log(std::string("autopilot: ") + what + " did not take the tap");
    return ok;
}

Button* Autopilot::BoundButton(const char* op) const {
    Button* found = nullptr;
    ForEachObject([&](Object& o) {
        if (found || o.IsDestroyed()) return;
        Button* b = o.Get<Button>();
        if (!b || !AcceptsInput(*b)) return;
        for (const UiCall& c : b->onClick)
            if (c.method == op) found = b;
    });
    return found;
}

// =============================================================================================
// Reading the scene
// =============================================================================================

const ObjectRef& Autopilot::ObjectiveButton() const {
    return goal_.label == names::kActivateObj ? ui_->activateButton : ui_->deactivateButton;
}

Vec3 Autopilot::Feet() const {
    Object& body = *player_->Owner();
    const CapsuleMover* m = player_->mover.get();
    float down = m ? m->height * 0.5f - m->center.y : 0.9f;
    return body.Position() - Vec3(0.0f, down, 0.0f);
}

Object* Autopilot::CameraObject() const {
    if (player_->playerCamera) return player_->playerCamera->Owner();
    return player_->Owner()->Child(0);
}

}  // namespace gh
