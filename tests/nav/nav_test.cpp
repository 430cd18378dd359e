/*
 * Drives agents through a three-room, two-storey test house and checks the baking and caching of
 * its navigation mesh. HouseWorld feeds the triangles to the navigation subsystem, bakes, and then
 * steps an engine, so its tests give goals to agents, run frames and measure where the objects end
 * up. BakeTest needs no engine: it calls the baker directly with a private cache folder and looks
 * at the report, the files and the logged warnings. Both fixtures collect warnings through the log
 * listener, which has to be cleared before they are destroyed. A last test loads agent fields by
 * name through the type registry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"
#include "tests/nav/house.h"

using namespace gh;

namespace {

namespace fs = std::filesystem;

constexpr Vec3 kRoomA{2.0f, 0.0f, 3.0f};
// In a straight line this is only about 3.5 m from kRoomA, so a long path proves that the route
// follows the floors and the stair.
constexpr Vec3 kUpstairs{3.0f, 3.0f, 1.5f};  // above room A: reached only through B, C and the stair

EngineOptions Headless() {
    EngineOptions o;
    o.prefsPath = "-";
    return o;
}

// A headless engine with the navigation subsystem baked on the three-room house.
struct HouseWorld : ::testing::Test {
    NavSubsystem nav;  // outlives the engine, whose shutdown it takes part in
    Engine engine{Headless()};
    test::Soup house = test::ThreeRoomHouse();
    std::vector<std::string> warnings;

    void SetUp() override {
        SetLogEcho(false);
        SetLogListener([this](std::string_view text, bool warning) {
            if (warning) warnings.emplace_back(text);
        });
        // Runs again for each test on this fixture, so registering must bear being repeated.
        RegisterNavTypes();
        engine.AddSubsystem(&nav);
        // Has to be set before SceneLoaded, which is expected to bake from it. The lambda reads
        // the house member at the time of the call, so it may only be called while the fixture
        // lives.
        nav.SetGeometrySource([this](std::vector<Vec3>& v, std::vector<int>& i) {
            v = house.vertices;
            i = house.indices;
        });
        nav.SceneLoaded();
        // A fatal failure here makes gtest skip the test body, so the tests can rely on a mesh.
        // The first warning is printed as the likely cause.
        ASSERT_NE(nav.Mesh(), nullptr) << (warnings.empty() ? "" : warnings.front());
    }
    // The listener captures this and writes to warnings. The engine is destroyed after that
    // vector, so anything logged during shutdown must no longer reach it.
    void TearDown() override { SetLogListener(nullptr); }

    // The position is set before the agent is added, so the component starts out at its spawn
    // point and not at the origin.
    NavAgent* Spawn(Vec3 at, const char* name = "Clown") {
        Object* o = CreateObject(name);
        o->SetPosition(at);
        return o->Add<NavAgent>();
    }
    void Run(float seconds) { engine.RunFor(seconds); }
};

TEST_F(HouseWorld, AgentCrossesTheRoomsAndClimbsToItsDestinationUpstairs) {
    NavAgent* agent = Spawn(kRoomA);
    agent->speed = 2.0f;
    agent->stoppingDistance = 0.5f;
    ASSERT_TRUE(agent->IsOnMesh());
    ASSERT_TRUE(agent->SetDestination(kUpstairs));
    // SetDestination only asks for a path; some frames must run before there is one to look at.
    Run(0.1f);
    ASSERT_TRUE(agent->HasPath());
    EXPECT_EQ(agent->PathStatus(), NavPathStatus::kComplete);

    // Remaining distance shrinks along the way; the object follows the agent and turns with it.
    float last = agent->RemainingDistance();
    EXPECT_GT(last, 20.0f);  // through both doorways and up the stair, not straight up
    float highest = 0;
    bool passedDoorB = false, passedDoorC = false, facedMotion = true;
    // Gives up after 30 simulated seconds, enough for 60 m at 2 m/s. Progress is compared once per
    // second and not per frame, so small hitches within a second do no harm.
    for (int second = 0; second < 30 && agent->RemainingDistance() > agent->stoppingDistance + 0.05f; ++second) {
        for (int f = 0; f < 60; ++f) {
            engine.RunFrame(1.0f / 60);
            const Vec3 p = agent->Owner()->Position();
            highest = std::max(highest, p.y);
            // At 2 m/s a frame covers about 0.033 m, so a crossing puts several frames inside this
            // 0.2 m band around the wall and cannot slip between two samples.
            if (std::fabs(p.x - 5) < 0.1f) passedDoorB |= p.z > 2.4f && p.z < 3.6f;
            if (std::fabs(p.x - 10) < 0.1f) passedDoorC |= p.z > 2.4f && p.z < 3.6f;
            const Vec3 v = agent->Velocity();
            // Facing is only judged at more than 1.5 of the 2 m/s, where the direction of motion
            // is clear. The vertical part is dropped because climbing must not count as turning; a
            // dot product of 0.7 allows about 45 degrees.
            if (glm::length(Vec3{v.x, 0, v.z}) > 1.5f)
                facedMotion &= glm::dot(agent->Owner()->Forward(), glm::normalize(Vec3{v.x, 0, v.z})) > 0.7f;
        }
        const float now = agent->RemainingDistance();
        EXPECT_LT(now, last) << "after " << second + 1 << " s";
        last = now;
    }
    // The loop can end 0.05 m short of the stopping distance with the agent still moving; this
    // second lets it brake to rest.
    Run(1.0f);
    const Vec3 end = agent->Owner()->Position();
    EXPECT_TRUE(passedDoorB);
    EXPECT_TRUE(passedDoorC);
    EXPECT_TRUE(facedMotion);
    EXPECT_NEAR(end.y, 3.0f, 0.1f);  // on the upper floor, not floating or sunk
    EXPECT_LE(glm::length(end - kUpstairs), agent->stoppingDistance + 0.1f);
    // With a stopping distance of 0.5 the two checks together accept a rest between 0.2 and 0.6 m
    // from the goal.
    EXPECT_GE(glm::length(end - kUpstairs), agent->stoppingDistance - 0.3f);  // braked at the distance, did not walk on
    EXPECT_LT(glm::length(agent->Velocity()), 0.01f);
    EXPECT_TRUE(agent->HasPath());  // arrived agents keep their path
}

TEST_F(HouseWorld, TimeScaleZeroFreezesAgents) {
    NavAgent* agent = Spawn(kRoomA);
    agent->SetDestination({12, 0, 3});
    Run(1.0f);
    const Vec3 moving = agent->Owner()->Position();
    ASSERT_GT(glm::length(moving - kRoomA), 1.0f);

    GameTime().scale = 0;
    Run(2.0f);
    // Compared exactly, not within a tolerance: two seconds of frames at scale zero may not move
    // the agent by even a rounding error.
    EXPECT_EQ(agent->Owner()->Position(), moving);

    GameTime().scale = 1;
    Run(0.5f);
    EXPECT_GT(glm::length(agent->Owner()->Position() - moving), 0.5f);
}

TEST_F(HouseWorld, SameSeedAndInputsGiveTheSameWalk) {
    // Both walks happen in the same world, one after the other, so state left behind by the first
    // would show up as a difference in the second.
    auto walk = [&] {
        NavAgent* a = Spawn(kRoomA, "A");
        NavAgent* b = Spawn({12, 0, 2}, "B");  // they meet in the doorways and step around each other
        a->SetDestination({13, 0, 3});
        b->SetDestination({1, 0, 3});
        Run(6.0f);
        std::vector<Vec3> out{a->Owner()->Position(), b->Owner()->Position()};
        Destroy(a->Owner());
        Destroy(b->Owner());
        // Frames must run after Destroy so that both agents are gone from the subsystem; one left
        // over would stand in the way of the next pair.
        Run(0.1f);
        return out;
    };
    const auto first = walk();
    EXPECT_EQ(first, walk());
    EXPECT_EQ(nav.AgentCount(), 0);
}

TEST_F(HouseWorld, AgentControls) {
    NavAgent* agent = Spawn(kRoomA);
    EXPECT_FALSE(agent->HasPath());
    // Without a path the distance is infinite and not zero, so comparing it with the stopping
    // distance cannot mistake an idle agent for one that has arrived.
    EXPECT_TRUE(std::isinf(agent->RemainingDistance()));
    EXPECT_FALSE(agent->SetDestination({50, 0, 50}));  // nowhere near the mesh

    ASSERT_TRUE(agent->SetDestination({8, 0.7f, 3}));  // snapped down onto the floor of room B
    EXPECT_NEAR(agent->Destination().y, 0.0f, 0.1f);
    // No frame has run since the request, so the path must still be pending.
    EXPECT_TRUE(agent->PathPending());
    Run(0.5f);
    EXPECT_FALSE(agent->PathPending());

    // Stopped: stands still and keeps the path; going on again reaches the goal.
    agent->SetStopped(true);
    // Taken with no frame between it and SetStopped, so the agent may not coast even a little
    // after being stopped.
    const Vec3 held = agent->Owner()->Position();
    Run(1.0f);
    EXPECT_EQ(agent->Owner()->Position(), held);
    EXPECT_TRUE(agent->HasPath());
    agent->SetStopped(false);
    Run(6.0f);
    EXPECT_LT(glm::length(agent->Owner()->Position() - Vec3{8, 0, 3}), 0.1f);

    agent->ResetPath();
    EXPECT_FALSE(agent->HasPath());
    EXPECT_TRUE(std::isinf(agent->RemainingDistance()));

    // Warp lands on the floor under the point; moving the object by hand does the same.
    EXPECT_TRUE(agent->Warp({3, 3.5f, 3}));
    // The point at y 3.5 is above both floors; the agent must land on the upper one at 3.0, half a
    // metre down, and not on the ground floor.
    EXPECT_NEAR(agent->Owner()->Position().y, 3.0f, 0.1f);
    agent->Owner()->SetPosition({12, 0.3f, 3});
    // The object was moved behind the agent's back, so a few frames are needed for the agent to
    // take over the new place and settle from y 0.3 to the floor.
    Run(0.1f);
    EXPECT_NEAR(agent->Owner()->Position().y, 0.0f, 0.1f);
    EXPECT_NEAR(agent->Owner()->Position().x, 12.0f, 0.05f);
}

TEST_F(HouseWorld, MovingGoalIsFollowedWithoutLosingThePath) {
    // A clown chasing the player re-sends a goal that moves a little every frame.
    NavAgent* agent = Spawn(kRoomA);
    agent->speed = 5.0f;
    agent->stoppingDistance = 3.2f;
    Vec3 goal{13, 0, 1};
    for (int f = 0; f < 240; ++f) {
        // The goal slides from z 1 to z 5 in 200 frames of 0.02 m, then rests for the last 40.
        goal.z = std::min(5.0f, goal.z + 0.02f);
        ASSERT_TRUE(agent->SetDestination(goal));
        engine.RunFrame(1.0f / 60);
        // The first eleven frames may pass without a path while it is being found; after that a
        // new goal must not drop the old path before its replacement is ready.
        if (f > 10) ASSERT_TRUE(agent->HasPath()) << "frame " << f;
    }
    Run(3.0f);
    const float d = agent->RemainingDistance();
    EXPECT_LE(d, 3.2f + 0.05f);
    // The lower bound catches an agent that runs on past its stopping distance of 3.2 m toward the
    // goal.
    EXPECT_GT(d, 2.5f);
}

TEST_F(HouseWorld, AgentsBeyondTheFirstCapacityAllWalk) {
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 80; ++i) {
        // Eight columns by ten rows, x 0.6 to 4.45 and z 0.6 to 5.1, all within room A. The
        // closest spacing is 0.5 m, more than the 0.4 m two agents of radius 0.2 need, so none
        // start overlapped.
        agents.push_back(Spawn({0.6f + 0.55f * (i % 8), 0, 0.6f + 0.5f * (i / 8 % 10)}));
        agents.back()->radius = 0.2f;
    }
    ASSERT_EQ(nav.AgentCount(), 80);
    for (NavAgent* a : agents) EXPECT_TRUE(a->SetDestination({12, 0, 3}));
    Run(1.0f);
    int moving = 0;
    // An agent already past x 5 counts even if it is standing at this moment.
    for (NavAgent* a : agents) moving += glm::length(a->Velocity()) > 0.1f || a->Owner()->Position().x > 5;
    // Up to nine may be at a standstill, since all 80 squeeze toward one 1.2 m doorway.
    EXPECT_GT(moving, 70);
}

// Two agents walking one behind the other through the rooms keep their speed, and one that stands
// (a stunned clown, speed 0) beside their way is passed with a side step: it pushes nobody metres
// aside, and nobody pushes it.
TEST_F(HouseWorld, WalkersInLineKeepTheirSpeedAndAStandingOneShovesNobody) {
    NavAgent* leader = Spawn({2.4f, 0, 3});
    NavAgent* follower = Spawn({1.2f, 0, 3});
    for (NavAgent* a : {leader, follower}) {
        a->speed = 2.0f;
        ASSERT_TRUE(a->SetDestination({12.5f, 0, 3}));
    }
    // Steps the world until the agent has passed x1 and returns the game time since it reached x0.
    // If that takes more than 600 frames it returns 1e9, which makes the speed worked out from it
    // practically zero and fails the check.
    auto timeBetween = [&](NavAgent* a, float x0, float x1) {
        double t0 = -1;
        for (int i = 0; i < 600; ++i) {
            const float x = a->Owner()->Position().x;
            if (t0 < 0 && x >= x0) t0 = GameTime().time;
            if (x >= x1) return GameTime().time - t0;
            Run(1.0f / 60.0f);
        }
        return 1e9;
    };
    // Starting at x 3.0 leaves the follower 1.8 m to gather speed. The 6 m include the first
    // doorway and must take less than about 3.16 s to average over 1.9 m/s.
    const double t = timeBetween(follower, 3.0f, 9.0f);
    EXPECT_GT(6.0 / t, 1.9) << "the follower's speed, m/s";

    Destroy(leader->Owner());
    Destroy(follower->Owner());
    Run(1.0f / 60.0f);
    // Stands 0.4 m beside the walker's straight line along z 3, close enough to need a side step.
    NavAgent* standing = Spawn({7.5f, 0, 2.6f});
    standing->speed = 0.0f;
    NavAgent* walker = Spawn({2.0f, 0, 3});
    walker->speed = 2.0f;
    ASSERT_TRUE(walker->SetDestination({12.5f, 0, 3}));
    float aside = 0.0f;
    for (int i = 0; i < 600 && walker->Owner()->Position().x < 12.0f; ++i) {
        aside = std::max(aside, std::fabs(walker->Owner()->Position().z - 3.0f));
        Run(1.0f / 60.0f);
    }
    // Tells a walker that got past from one that was still stuck when the 600 frames ran out.
    EXPECT_GT(walker->Owner()->Position().x, 12.0f);
    EXPECT_LT(aside, 0.7f) << "a side step past it, not a shove";
    EXPECT_LT(glm::distance(standing->Owner()->Position(), Vec3(7.5f, 0, 2.6f)), 0.3f);
}

TEST_F(HouseWorld, SampleAndFindPath) {
    Vec3 on;
    EXPECT_TRUE(SamplePosition({7, 0.8f, 3}, 1.0f, on));
    EXPECT_NEAR(on.y, 0.0f, 0.1f);
    // At y 1.5 the point is halfway between the ground floor and the upper floor at 3.0, so
    // neither is within 1 m.
    EXPECT_FALSE(SamplePosition({7, 1.5f, 3}, 1.0f, on));   // the floor is farther than asked
    EXPECT_FALSE(SamplePosition({7, 0, 30}, 5.0f, on));

    std::vector<Vec3> corners;
    ASSERT_TRUE(FindPath(kRoomA, kUpstairs, corners));
    // Start, end and at least two turns in between.
    ASSERT_GE(corners.size(), 4u);
    EXPECT_LT(glm::length(corners.front() - kRoomA), 0.1f);
    EXPECT_LT(glm::length(corners.back() - kUpstairs), 0.1f);
    bool throughDoor = false;
    for (size_t i = 1; i < corners.size(); ++i)  // the ground-floor leg crossing x = 5 does it in the doorway
        if (corners[i].y < 1 && (corners[i - 1].x - 5) * (corners[i].x - 5) < 0) {
            // The ends lie on opposite sides of x = 5, so the divisor cannot be zero. From (2, 3)
            // to (10, 3.4) in x and z, t is 3/8 and the crossing is at z 3.15, inside the doorway.
            const float t = (5 - corners[i - 1].x) / (corners[i].x - corners[i - 1].x);
            const float z = corners[i - 1].z + t * (corners[i].z - corners[i - 1].z);
            throughDoor = z > 2.4f && z < 3.6f;
        }
    EXPECT_TRUE(throughDoor);

    EXPECT_FALSE(FindPath({50, 0, 50}, kUpstairs, corners));
    // The vector still held the path found above; a failed search must clear it so that nobody
    // walks a stale route.
    EXPECT_TRUE(corners.empty());
}

// --- baking and the cache -------------------------------------------------------------------------

struct BakeTest : ::testing::Test {
    fs::path folder;
    std::vector<std::string> warnings;
    void SetUp() override {
        SetLogEcho(false);
        SetLogListener([this](std::string_view text, bool warning) {
            if (warning) warnings.emplace_back(text);
        });
        // The test's name and the process id keep tests that run at the same time out of each
        // other's cache. Whatever an earlier run left there is removed, so the first bake of a
        // test is always a miss.
        folder = fs::temp_directory_path() /
                 ("gh_nav_cache_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override {
        SetLogListener(nullptr);
        fs::remove_all(folder);
    }
    // Settings and name stay fixed, so within a test only the geometry decides whether the cache
    // is hit. The result is null when the input is refused, with the reason in err.
    std::unique_ptr<NavMesh> Bake(const test::Soup& s, NavBakeReport& r, std::string* err = nullptr) {
        return BakeNavMesh(s.vertices, s.indices, NavBakeSettings{}, folder.string(), "house", &r, err);
    }
};

TEST_F(BakeTest, CacheHitsOnTheSameInputAndMissesWhenTheGeometryChanges) {
    const test::Soup house = test::ThreeRoomHouse();
    NavBakeReport first, second, changed;
    ASSERT_TRUE(Bake(house, first));
    EXPECT_FALSE(first.fromCache);
    EXPECT_GT(first.polygons, 10);
    EXPECT_TRUE(fs::exists(first.cacheFile));
    EXPECT_NE(first.cacheFile.find("navmesh-"), std::string::npos);

    auto again = Bake(house, second);
    ASSERT_TRUE(again);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.cacheFile, first.cacheFile);
    EXPECT_EQ(again->PolygonCount(), first.polygons);
    std::vector<Vec3> corners;
    EXPECT_TRUE(again->FindPath(kRoomA, kUpstairs, corners));  // the loaded mesh works

    test::Soup moved = house;
    // Moving one corner of the ground floor by half a metre is enough: it must lead to a different
    // file name, so the mesh of the old geometry is not picked up.
    moved.vertices[0].x += 0.5f;
    ASSERT_TRUE(Bake(moved, changed));
    EXPECT_FALSE(changed.fromCache);
    EXPECT_NE(changed.cacheFile, first.cacheFile);

    // The settings are part of the hash too, otherwise a mesh baked for a thin agent would be
    // reused for a wide one.
    NavBakeSettings wider;
    wider.agentRadius = 0.5f;
    EXPECT_NE(NavInputHash(house.vertices, house.indices, wider),
              NavInputHash(house.vertices, house.indices, NavBakeSettings{}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(BakeTest, BrokenCacheFileIsReportedAndRebuilt) {
    const test::Soup house = test::ThreeRoomHouse();
    NavBakeReport r;
    ASSERT_TRUE(Bake(house, r));
    const auto size = fs::file_size(r.cacheFile);
    struct Damage {
        const char* name;
        std::function<void(const std::string&)> apply;
    };
    // Each round ends with a whole file again, so every kind of damage is applied to a good cache
    // and not on top of the previous one.
    const std::vector<Damage> damages = {
        {"truncated", [&](const std::string& f) { fs::resize_file(f, size / 2); }},
        {"flipped byte", [&](const std::string& f) {
             // Opening for both reading and writing keeps the contents; an output stream alone
             // would empty the file.
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             // Ten bytes before the end, so the length and the start of the file stay as they were
             // and only a check of the contents can notice.
             io.seekp(std::streamoff(size - 10));
             io.put('\x5a');
         }},
        {"garbage", [&](const std::string& f) { std::ofstream(f, std::ios::trunc) << "not a mesh"; }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        d.apply(r.cacheFile);
        warnings.clear();
        NavBakeReport again;
        ASSERT_TRUE(Bake(house, again));
        EXPECT_FALSE(again.fromCache);
        // Must be fatal, because the next line reads the first warning.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(r.cacheFile), std::string::npos) << warnings[0];
        EXPECT_EQ(fs::file_size(r.cacheFile), size);  // written again whole
        // A second bake shows that the rewritten file is accepted, not merely that it has the
        // right size.
        NavBakeReport hit;
        ASSERT_TRUE(Bake(house, hit));
        EXPECT_TRUE(hit.fromCache);
    }
}

TEST_F(BakeTest, BadInputIsRefusedWithAMessage) {
    const test::Soup house = test::ThreeRoomHouse(1);
    test::Soup walls;  // upright faces only: nothing to walk on
    walls.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}};
    walls.indices = {0, 1, 2, 0, 2, 3};
    struct Case {
        const char* name;
        test::Soup soup;
        const char* message;
    };
    // Each case holds its own copy of the house. The lines below damage them by position in this
    // list, so a case added or moved here needs those indices changed as well.
    std::vector<Case> cases = {
        {"empty", {}, "no static walkable geometry"},
        {"ragged indices", house, "not a whole number of triangles"},
        {"index out of range", house, "uses vertex 9999"},
        {"nan vertex", house, "is not a finite point"},
        {"only walls", walls, "no walkable surface"},
        {"a box 20 km away", house, "more than the bake's budget"},
        {"scaled 1e30", house, "more than the bake's budget"},
        {"a tower", house, "m tall"},
    };
    auto addTriangle = [](test::Soup& soup, Vec3 a, Vec3 b, Vec3 c) {
        int n = int(soup.vertices.size());
        soup.vertices.insert(soup.vertices.end(), {a, b, c});
        soup.indices.insert(soup.indices.end(), {n, n + 1, n + 2});
    };
    // One small triangle far away is enough to stretch the bounds to 20 km, although there is
    // hardly any more geometry.
    addTriangle(cases[5].soup, {20000, 0, 0}, {20001, 0, 0}, {20000, 0, 1});
    // The largest coordinate becomes 1.5e31, which still fits a float, so this input passes as
    // finite and has to be stopped by its size.
    for (Vec3& v : cases[6].soup.vertices) v *= 1e30f;
    addTriangle(cases[7].soup, {0, 0, 0}, {1, 900, 0}, {0, 900, 1});
    // One index less leaves a count that three does not divide.
    cases[1].soup.indices.pop_back();
    cases[2].soup.indices[7] = 9999;
    cases[3].soup.vertices[2].y = std::nanf("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NavBakeReport r;
        std::string err;
        EXPECT_FALSE(Bake(c.soup, r, &err));
        EXPECT_NE(err.find("house"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // Refused input must leave no cache file behind; whether the folder itself was created does
    // not matter.
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

}  // namespace

namespace {

TEST(NavAgentType, SceneFilesSetItsFieldsByName) {
    // Registered here as well, so the test does not depend on a HouseWorld test having run first.
    RegisterNavTypes();
    const TypeInfo* type = TypeRegistry::Get().Find("NavAgent");
    ASSERT_NE(type, nullptr);
    NavAgent agent;
    const Json values = {{"speed", 2.0},          {"angularSpeed", 90.0}, {"acceleration", 4.0},
                         {"stoppingDistance", 3.2}, {"radius", 0.35},      {"height", 1.8},
                         {"autoBraking", false}};
    for (const auto& [name, value] : values.items()) {
        const FieldInfo* f = type->FindField(name);
        ASSERT_NE(f, nullptr) << name;
        // A fresh context and message for each field, so a failure is reported against the field
        // that caused it.
        LoadContext ctx;
        std::string err;
        EXPECT_TRUE(f->load(agent, value, ctx, err)) << name << ": " << err;
    }
    EXPECT_FLOAT_EQ(agent.speed, 2.0f);
    EXPECT_FLOAT_EQ(agent.angularSpeed, 90.0f);
    EXPECT_FLOAT_EQ(agent.acceleration, 4.0f);
    EXPECT_FLOAT_EQ(agent.stoppingDistance, 3.2f);
    EXPECT_FLOAT_EQ(agent.radius, 0.35f);
    EXPECT_FLOAT_EQ(agent.height, 1.8f);
    EXPECT_FALSE(agent.autoBraking);
}

}  // namespace
