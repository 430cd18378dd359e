// The clown in the two-storey test house: patrol and pauses, sight, the chase window, the catch
// and what prevents it, stuns, the watchdog, and several clowns sharing the player's isChased.
#include "tests/enemy/clown_fixture.h"

#include "engine/core/assets.h"
#include "engine/render/model.h"
#include "game/world/trap_script.h"

namespace gh::test {
namespace {

constexpr Vec3 kUpstairsCorner{1.5f, 3.0f, 1.5f};  // far from every ground-floor sight line

TEST_F(HouseTest, LoadsWithEverythingFound) {
    EXPECT_NE(clown->agent.get(), nullptr);
    EXPECT_NE(clown->animator.get(), nullptr);
    EXPECT_NE(clown->footstepSource.get(), nullptr);
    EXPECT_EQ(clown->player.get(), player);
    EXPECT_EQ(clown->playerNode.get(), player->Owner());
    EXPECT_FLOAT_EQ(clown->catchDistance, 3.05f);
    EXPECT_TRUE(clown->agent->IsOnMesh());
    for (Object* o : {clown->higherStageMarker.get(), clown->lowerStageMarker.get(), clown->catchObject.get()})
        EXPECT_FALSE(o->ActiveSelf()) << o->Name();
}

// Walks to point 0 at 2 m/s with footsteps, pauses 1.1-5.2 s, picks a point, goes on.
TEST_F(HouseTest, PatrolsWithPausesAtEachPoint) {
    PlacePlayer(kUpstairsCorner);
    Object* first = clown->patrolPoints[0].get();
    ASSERT_TRUE(RunUntil([&] { return Speed(clown) > 1.0f; }, 3));
    EXPECT_FLOAT_EQ(clown->agent->speed, ClownsAI::kPatrolSpeed);
    Frames(30);
    EXPECT_NEAR(clown->animator->GetFloat("WalkSpeed"), Speed(clown), 0.3f);
    EXPECT_TRUE(clown->footstepSource->IsPlaying());
    // Left foot, right foot.
    EXPECT_TRUE(clown->footstepSource->clip == clown->footstepClip ||
                clown->footstepSource->clip == clown->otherFootstepClip);

    ASSERT_TRUE(RunUntil([&] { return clown->isWaiting; }, 20)) << "never reached its first point";
    const double pauseStart = Now();
    EXPECT_LT(glm::distance(first->Position(), clown->Owner()->Position()), ClownsAI::kArrivalRadius);
    EXPECT_FLOAT_EQ(clown->animator->GetFloat("WalkSpeed"), 0.0f);
    EXPECT_FLOAT_EQ(clown->footstepSource->volume, 0.5f);  // the stored "Volume"

    ASSERT_TRUE(RunUntil([&] { return !clown->isWaiting; }, 6));
    const double pause = Now() - pauseStart;
    EXPECT_GE(pause, ClownsAI::kPauseMin - kFrame);
    EXPECT_LE(pause, ClownsAI::kPauseMax + 2 * kFrame);
    EXPECT_GE(clown->patrolIndex, 0);
    EXPECT_LT(clown->patrolIndex, 3);
}

// One point: walks there and stays; every pause ends on the same point, and each watchdog finds
// it standing and logs.
TEST_F(HouseTest, SinglePatrolPointPausesForeverAndTheWatchdogLogs) {
    PlacePlayer(kUpstairsCorner);
    clown->patrolPoints.resize(1);
    ASSERT_TRUE(RunUntil([&] { return clown->isWaiting; }, 20));
    const Vec3 spot = clown->patrolPoints[0]->Position();
    int pauses = 1;
    bool wasWaiting = true;
    for (int i = 0; i < int(30 / kFrame); ++i) {
        Frames(1);
        if (clown->isWaiting && !wasWaiting) ++pauses;
        wasWaiting = clown->isWaiting;
        ASSERT_EQ(clown->patrolIndex, 0);
        ASSERT_LT(glm::distance(spot, clown->Owner()->Position()), 0.6f);
    }
    EXPECT_GE(pauses, 6);  // at most 5.2 s each
    const auto logged = TimesOf("Check Freeze work Stay");
    ASSERT_GE(logged.size(), 2u);
    EXPECT_FALSE(clown->isWaiting && Speed(clown) > 0.5f);
}

// Same seed, same scene, same (no) input: the same patrol, frame for frame.
TEST_F(HouseTest, PatrolReplaysExactlyWithTheSameSeed) {
    auto run = [&] {
        SeedRandom(7);
        LoadHouse();
        PlacePlayer(kUpstairsCorner);
        std::vector<int> indices;
        for (int i = 0; i < int(25 / kFrame); ++i) {
            Frames(1);
            if (indices.empty() || indices.back() != clown->patrolIndex) indices.push_back(clown->patrolIndex);
        }
        return std::make_pair(indices, clown->Owner()->Position());
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
}

// A point held 0.6 m above the floor keeps the 3-D distance at 0.51 or more: never reached.
TEST_F(HouseTest, PointAboveReachIsNeverArrivedAt) {
    PlacePlayer(kUpstairsCorner);
    clown->patrolPoints.resize(1);
    Object* point = clown->patrolPoints[0].get();
    point->SetPosition(point->Position() + Vec3{0, 0.6f, 0});
    EXPECT_FALSE(RunUntil([&] { return clown->isWaiting; }, 15));
    EXPECT_LT(glm::distance(point->Position(), clown->Owner()->Position()), 0.75f);  // walked up to it
}

TEST(ClownSight, ViewAngleAndMask) {
    struct Case {
        Vec3 offset, forward;
        float degrees;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 1}, 0},
        {{5, 0, 0}, {0, 0, 1}, 90},
        {{0, 0, -5}, {0, 0, 1}, 180},
        {{std::sin(glm::radians(161.0f)), 0, std::cos(glm::radians(161.0f))}, {0, 0, 1}, 161},
        {{0, 0, 0}, {0, 0, 1}, 0},  // the degenerate pair
    };
    for (const Case& c : cases) EXPECT_NEAR(ClownsAI::ViewAngle(c.offset, c.forward), c.degrees, 1e-3f);

    RuntimeOptions options;
    options.engine.prefsPath = "-";
    options.engine.contentRoot = GH_TEST_CONTENT_DIR;
    Runtime runtime(options);
    const uint32_t mask = ClownsAI::SightMask();
    for (const char* seeThrough : {"DoorLayer", "PlayerLayer", "FloorColidersLayer"})
        EXPECT_EQ(mask & (1u << LayerFromName(seeThrough)), 0u) << seeThrough;
    EXPECT_EQ(__builtin_popcount(mask), 29);
    runtime.engine().Shutdown();
}

// Facing away (angle >= 161) the player is not seen even close by; turned round it is, and the
// DoorLayer curtain between them does not block the ray while a wall-layer one does.
TEST_F(HouseTest, SeesInsideTheFieldOfViewAndThroughDoorLayer) {
    PlacePlayer({2.0f, 0, 4.0f});
    StandClown(clown, {6.5f, 0, 4.0f}, 90);  // facing east, the player behind it
    Frames(20);
    EXPECT_FALSE(clown->isChasing);
    EXPECT_GE(ClownsAI::ViewAngle(player->Owner()->Position() - clown->Owner()->Position(), clown->Owner()->Forward()),
              161.0f);

    Object* curtain = Find("BeadCurtain");  // on DoorLayer, between them at x 4
    curtain->SetLayer(0);
    StandClown(clown, {6.5f, 0, 4.0f}, 270);  // facing the player
    Frames(5);
    EXPECT_FALSE(clown->isChasing) << "a wall-layer panel should block the view";

    curtain->SetLayer(LayerFromName("DoorLayer"));
    Frames(1);
    EXPECT_TRUE(clown->isChasing);
    EXPECT_TRUE(player->isChased);
    EXPECT_TRUE(clown->isPursuing);
    EXPECT_FALSE(clown->isWaiting);
    EXPECT_FLOAT_EQ(clown->agent->speed, ClownsAI::kChaseSpeed);
}

// The window lasts 13.5 s; a player who hides meanwhile is run to but not caught, and after the
// window the clown walks its patrol again.
TEST_F(HouseTest, ChaseWindowAndHiddenPlayer) {
    PlacePlayer({2.0f, 0, 2.0f});
    StandClown(clown, {6.5f, 0, 2.0f}, 270);
    ASSERT_TRUE(RunUntil([&] { return clown->isChasing; }, 1));
    const double start = Now();
    player->isHidden = true;
    ASSERT_TRUE(RunUntil([&] { return !player->isChased; }, 15));
    EXPECT_NEAR(Now() - start, ClownsAI::kChaseWindow, 2 * kFrame);
    EXPECT_FALSE(clown->isChasing);
    EXPECT_FALSE(player->isGameOver);
    EXPECT_LT(glm::distance(clown->Owner()->Position(), player->Owner()->Position()), 3.05f) << "ran up to the bed";
    EXPECT_FLOAT_EQ(clown->agent->stoppingDistance, 0.0f);  // never in catch range of a visible player

    Frames(2);
    EXPECT_FALSE(clown->isPursuing);
    EXPECT_FLOAT_EQ(clown->agent->speed, ClownsAI::kPatrolSpeed);
    EXPECT_FALSE(clown->isChasing) << "a hidden player starts no new chase";
}

// The window ends with the clown standing in the hidden player's spot: its sight ray aims down
// through the floor and hits nothing, yet it goes back to its patrol instead of camping there.
TEST_F(HouseTest, ChaseEndingOnAHiddenPlayerGoesBackToPatrol) {
    Find("GroundFloor")->SetLayer(LayerFromName("FloorColidersLayer"));  // as the level builder lays floors
    PlacePlayer({2.0f, 0, 5.0f});
    StandClown(clown, {6.5f, 0, 5.0f}, 270);
    clown->patrolIndex = 2;  // across the doorway in room B
    clown->isWaiting = false;
    ASSERT_TRUE(RunUntil([&] { return clown->isChasing; }, 1));
    player->isHidden = true;
    ASSERT_TRUE(RunUntil([&] { return !clown->isChasing; }, 15));
    // Inside the player, as a clown that ran all the way to a bed on the floor ends up.
    clown->agent->Warp(player->Owner()->Position() - Vec3{0, 0.95f, 0});
    Frames(1);
    EXPECT_FALSE(clown->isPursuing);
    EXPECT_FLOAT_EQ(clown->agent->speed, ClownsAI::kPatrolSpeed);
    Seconds(3);
    EXPECT_GT(glm::distance(clown->Owner()->Position(), player->Owner()->Position()), 3.0f) << "left the player's spot";
    const Vec3 point = clown->patrolPoints[size_t(clown->patrolIndex)]->Position();
    EXPECT_LT(glm::distance(clown->agent->Destination(), point), 0.3f);
    EXPECT_FALSE(player->isGameOver);
}

// Within 3.05 m of a visible player: stopping distance 3.2, the catch object, GameOver once.
TEST_F(HouseTest, CatchesVisiblePlayerOnce) {
    PlacePlayer({2.0f, 0, 2.0f});
    StandClown(clown, {7.0f, 0, 2.0f}, 270);
    ASSERT_TRUE(RunUntil([&] { return player->isGameOver; }, 5));
    EXPECT_LT(glm::distance(clown->Owner()->Position(), player->Owner()->Position()), 3.05f);
    EXPECT_TRUE(clown->catchObject->ActiveSelf());
    EXPECT_FLOAT_EQ(clown->agent->stoppingDistance, ClownsAI::kCatchStoppingDistance);

    // Already in game over: the catch is not repeated.
    clown->catchObject->SetActive(false);
    Frames(60);
    EXPECT_FALSE(clown->catchObject->ActiveSelf());
    EXPECT_TRUE(clown->isChasing);
}

// Hidden, won, in game over or in ghost mode, close up and in view: no catch.
TEST_F(HouseTest, NoCatchWhenHiddenWonOverOrGhost) {
    struct Case {
        const char* name;
        bool hidden, won, over, ghost;
        bool chases;  // a chase window starts
    } cases[] = {
        {"hidden", true, false, false, false, false},
        {"won", false, true, false, false, true},
        {"game over", false, false, true, false, true},
        {"ghost", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadHouse();
        PlacePlayer({2.0f, 0, 2.0f});
        StandClown(clown, {4.0f, 0, 2.0f}, 270);
        player->isHidden = c.hidden;
        player->hasWon = c.won;
        player->isGameOver = c.over;
        player->ghostMode = c.ghost;
        Frames(90);
        EXPECT_EQ(clown->isChasing, c.chases);
        EXPECT_EQ(player->isChased, c.chases);
        EXPECT_FALSE(clown->catchObject->ActiveSelf());
        EXPECT_EQ(player->isGameOver, c.over);
        // Won or over: still close enough to stop short, as a catch would.
        EXPECT_FLOAT_EQ(clown->agent->stoppingDistance, c.chases ? ClownsAI::kCatchStoppingDistance : 0.0f);
    }
}

// Ghost mode during a pursuit: the clown runs on to its last pursuit goal and stays there with
// its patrol suspended; a stun and its watchdog send it back to its patrol point.
TEST_F(HouseTest, GhostModeFreezesPursuitUntilAStunAndItsWatchdog) {
    PlacePlayer({9.5f, 0, 2.0f});
    StandClown(clown, {13.0f, 0, 2.0f}, 270);
    clown->catchDistance = 0;
    ASSERT_TRUE(RunUntil([&] { return clown->isChasing; }, 1));
    player->ghostMode = true;
    PlacePlayer({9.5f, 0, 6.5f});
    Seconds(16);
    EXPECT_FALSE(clown->isChasing);
    EXPECT_TRUE(clown->isPursuing);
    EXPECT_FALSE(player->isGameOver);
    EXPECT_LT(Speed(clown), 0.1f);
    const Vec3 stuckAt = clown->Owner()->Position();

    Object* ball = CreateObject("Ball");
    ball->SetTag("Pick");
    auto* body = ball->Add<Rigidbody>();
    auto* collider = ball->Add<SphereCollider>();
    body->SetVelocity({4, 0, 0});
    clown->OnTriggerEntered(*collider);
    ASSERT_TRUE(clown->isDizzy);
    ASSERT_TRUE(RunUntil([&] { return !clown->isDizzy; }, 6));
    EXPECT_EQ(Count("Check Freeze work Stay"), 0);
    Seconds(ClownsAI::kWatchdogDelay + 0.1f);
    EXPECT_EQ(Count("Check Freeze work Stay"), 1);
    Seconds(2);
    EXPECT_GT(glm::distance(clown->Owner()->Position(), stuckAt), 1.0f) << "sent back towards its patrol point";
    EXPECT_LT(glm::distance(clown->agent->Destination(), clown->patrolPoints[size_t(clown->patrolIndex)]->Position()),
              0.3f);
}

// A thrown "Pick" object faster than 2.8 m/s stuns for 3-5 s; exactly 2.8, a held one (no
// gravity) or one hitting an already stunned clown does nothing.
TEST_F(HouseTest, ThrownObjectsStunAboveTheThreshold) {
    PlacePlayer(kUpstairsCorner);
    Object* ball = CreateObject("Ball");
    ball->SetTag("Pick");
    auto* body = ball->Add<Rigidbody>();
    auto* collider = ball->Add<SphereCollider>();
    Frames(1);

    struct Case {
        float speed;
        bool gravity;
        bool stuns;
    } cases[] = {{2.8f, true, false}, {2.81f, true, true}, {6.0f, false, false}, {6.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        body->useGravity = c.gravity;
        body->SetVelocity({c.speed, 0, 0});
        clown->OnTriggerEntered(*collider);
        ASSERT_EQ(clown->isDizzy, c.stuns);
        if (!c.stuns) continue;
        EXPECT_TRUE(clown->animator->GetBool("Dizzy"));
        EXPECT_FLOAT_EQ(clown->agent->speed, 0.0f);
        const double start = Now();
        Frames(1);
        clown->OnTriggerEntered(*collider);  // ignored while stunned
        ASSERT_TRUE(RunUntil([&] { return !clown->isDizzy; }, 6));
        EXPECT_GE(Now() - start, ClownsAI::kThrownStunMin - kFrame);
        EXPECT_LE(Now() - start, ClownsAI::kThrownStunMax + kFrame);
        EXPECT_FALSE(clown->animator->GetBool("Dizzy"));
    }
}

// A ball really thrown at the clown through the physics world.
TEST_F(HouseTest, BallThrownThroughPhysicsStuns) {
    PlacePlayer(kUpstairsCorner);
    StandClown(clown, {6.0f, 0, 1.2f}, 270);
    Object* ball = CreateObject("Ball");
    ball->SetTag("Pick");
    ball->SetPosition({3.0f, 1.2f, 1.2f});
    ball->Add<SphereCollider>()->radius = 0.12f;
    auto* body = ball->Add<Rigidbody>();
    Frames(1);
    body->SetVelocity({7.0f, 1.0f, 0});
    EXPECT_TRUE(RunUntil([&] { return clown->isDizzy; }, 1.5f));
}

// A set trap snaps shut, stuns for 5-7 s and goes 4 s later; a second clown walking in within
// those 4 s is stunned too.
TEST_F(HouseTest, TrapStunsClosesAndIsRemoved) {
    PlacePlayer(kUpstairsCorner);
    Object* trap = Find("SetTrap");
    ASSERT_NE(trap, nullptr);
    auto* script = trap->Get<TrapScript>();
    ClownsAI* second = Find("Clown2")->Get<ClownsAI>();
    Find("Clown2")->SetActive(true);
    Frames(1);
    StandClown(second, {12.0f, 0, 4.0f}, 0);

    StandClown(clown, trap->Position(), 0);
    ASSERT_TRUE(RunUntil([&] { return clown->isDizzy; }, 0.5f));
    const double snapped = Now();
    EXPECT_TRUE(script->closedModel->ActiveSelf());
    EXPECT_FALSE(script->openModel->ActiveSelf());

    StandClown(second, trap->Position() + Vec3{0.2f, 0, 0}, 0);
    ASSERT_TRUE(RunUntil([&] { return second->isDizzy; }, 0.5f));
    EXPECT_EQ(trap->Tag(), "activeTrap");

    ObjectRef trapRef(trap);
    ASSERT_TRUE(RunUntil([&] { return !trapRef; }, 5));
    EXPECT_NEAR(Now() - snapped, TrapScript::kDestroyDelay, 0.1);
    ASSERT_TRUE(RunUntil([&] { return !clown->isDizzy; }, 4));
    EXPECT_GE(Now() - snapped, ClownsAI::kTrapStunMin - kFrame);
    EXPECT_LE(Now() - snapped, ClownsAI::kTrapStunMax + kFrame);
}

// isChased is one flag for every clown: the first window to end clears it while the second clown
// still chases.
TEST_F(HouseTest, ClownsShareIsChasedAndTheLastWriteWins) {
    Object* secondObject = Find("Clown2");
    secondObject->SetActive(true);
    ClownsAI* second = secondObject->Get<ClownsAI>();
    second->SetEnabled(false);
    PlacePlayer({2.0f, 0, 2.0f});
    StandClown(clown, {7.0f, 0, 2.0f}, 270);
    ASSERT_TRUE(RunUntil([&] { return clown->isChasing; }, 1));
    const double first = Now();
    clown->catchDistance = 0;  // this is about the flag, not the catch
    Seconds(5);

    second->SetEnabled(true);
    Frames(1);
    StandClown(second, {7.0f, 0, 3.0f}, 270);
    second->catchDistance = 0;
    ASSERT_TRUE(RunUntil([&] { return second->isChasing; }, 1));
    player->isHidden = true;  // no more windows

    ASSERT_TRUE(RunUntil([&] { return !clown->isChasing; }, 10));
    EXPECT_NEAR(Now() - first, ClownsAI::kChaseWindow, 2 * kFrame);
    EXPECT_FALSE(player->isChased);
    EXPECT_TRUE(second->isChasing);
    ASSERT_TRUE(RunUntil([&] { return !second->isChasing; }, 6));
    EXPECT_FALSE(player->isChased);
}

// The walk cycle follows "WalkSpeed", and the stun slumps the figure through the animator pose.
TEST_F(HouseTest, FigurePlaysTheClipsOfTheClownsState) {
    PlacePlayer(kUpstairsCorner);
    Object* figureObject = clown->Owner()->FindChild("Figure");
    ASSERT_NE(figureObject, nullptr);
    ModelRenderer* figure = figureObject->Get<ModelRenderer>();
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(RunUntil([&] { return figure->Playing() == "walk"; }, 2)) << figure->Playing();

    Object* ball = CreateObject("Ball");
    ball->SetTag("Pick");
    auto* body = ball->Add<Rigidbody>();
    body->SetVelocity({5, 0, 0});
    clown->OnTriggerEntered(*ball->Add<SphereCollider>());
    Frames(2);
    EXPECT_EQ(figure->Playing(), "dizzy");
    ASSERT_TRUE(RunUntil([&] { return !clown->isDizzy; }, 6));
    EXPECT_TRUE(RunUntil([&] { return figure->Playing() != "dizzy"; }, 1)) << figure->Playing();
}


// Baked for the player's capsule and step, every built level still lets each clown walk to every
// one of its patrol points: the path found from where it stands ends within arrival reach.
TEST(BuiltLevelClowns, ReachEveryPatrolPoint) {
    if (!ResolveContentPath("scenes/levels/15.json")) GTEST_SKIP() << "the levels are not built yet";
    SetLogEcho(false);
    RuntimeOptions options;
    options.engine.prefsPath = "-";
    Runtime runtime(options);
    std::string err;
    ASSERT_TRUE(LoadBuildList(&err)) << err;
    int points = 0;
    for (int level = 1; level <= 15; ++level) {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneNow(std::to_string(level), &report)) << report.Text();
        runtime.engine().RunFrame(kFrame);
        std::vector<ClownsAI*> clowns;
        ForEachObject([&](Object& o) {
            if (auto* c = o.Get<ClownsAI>()) clowns.push_back(c);
        });
        EXPECT_FALSE(clowns.empty()) << "level " << level;
        for (ClownsAI* c : clowns)
            for (const ObjectRef& point : c->patrolPoints) {
                std::vector<Vec3> corners;
                const bool found = FindPath(c->Owner()->Position(), point->Position(), corners);
                EXPECT_TRUE(found && !corners.empty() &&
                            glm::distance(corners.back(), point->Position()) < ClownsAI::kArrivalRadius)
                    << "level " << level << ": " << c->Owner()->Name() << " to " << point->Name();
                ++points;
            }
    }
    EXPECT_GT(points, 30);
}

}  // namespace
}  // namespace gh::test
