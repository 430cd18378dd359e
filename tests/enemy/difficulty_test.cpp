// Difficulty levels measured on the test house: how far the clown sees, how long it chases, how
// fast it walks and runs, for each stored choice.
#include <algorithm>

#include "clown_fixture.h"
#include "engine/core/settings.h"
#include "game/foundation/difficulty.h"
#include "game/foundation/keys.h"

namespace gh::test {
namespace {

class DifficultyTest : public HouseTest {
protected:
    // Stores the choice and loads the house again, so every behaviour starts under it.
    void Play(Difficulty d, int completedLevels) {
        Store().SetInt(keys::kDifficulty, int(d));
        Store().SetInt(keys::kCompletedLevels, completedLevels);
        LoadHouse();
    }
    // Stands the clown at the west end facing out through the west wall (made see-through) at a
    // player floating `distance` metres away; true when a chase starts.
    bool SeesAt(float distance) {
        Find("GroundWestWall")->SetLayer(LayerFromName("DoorLayer"));
        StandClown(clown, {1.0f, 0, 4.0f}, 270);
        for (int i = 0; i < 5; ++i) {
            PlacePlayer({1.0f - distance, 0, 4.0f});
            Frames(1);
            if (clown->isChasing) return true;
        }
        return false;
    }
};

TEST(DifficultySets, NormalIsTheGameAsBuiltAndTheSetsGrowHarder) {
    Settings settings;
    std::string error;
    ASSERT_TRUE(settings.LoadFile(std::string(GH_TEST_CONTENT_DIR) + "/settings.json", &error)) << error;
    DifficultySet sets[4];
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ReadDifficultySet(settings, kAllDifficulties[i], &sets[i], &error)) << error;
    const DifficultySet& normal = sets[1];
    EXPECT_FLOAT_EQ(normal.walkSpeed, ClownsAI::kPatrolSpeed);
    EXPECT_FLOAT_EQ(normal.runSpeed, ClownsAI::kChaseSpeed);
    EXPECT_FLOAT_EQ(normal.sightAngle, ClownsAI::kFieldOfView);
    EXPECT_FLOAT_EQ(normal.chaseTime, ClownsAI::kChaseWindow);
    EXPECT_FLOAT_EQ(normal.catchReach, ClownsAI::kCatchDistance);
    EXPECT_FLOAT_EQ(normal.catchStoppingDistance, ClownsAI::kCatchStoppingDistance);
    EXPECT_FLOAT_EQ(normal.thrownStunMin, ClownsAI::kThrownStunMin);
    EXPECT_FLOAT_EQ(normal.trapStunMax, ClownsAI::kTrapStunMax);
    EXPECT_FLOAT_EQ(normal.sightDistance, 30.0f);
    EXPECT_FLOAT_EQ(normal.staminaDrain, 20.0f);
    for (int i = 1; i < 4; ++i) {
        EXPECT_GT(sets[i].sightDistance, sets[i - 1].sightDistance);
        EXPECT_GT(sets[i].runSpeed, sets[i - 1].runSpeed);
        EXPECT_GT(sets[i].chaseTime, sets[i - 1].chaseTime);
        EXPECT_LT(sets[i].trapStunMin, sets[i - 1].trapStunMin);
    }
}

TEST(DifficultySets, BrokenSetsAreRefusedNamingTheKey) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({})", "\"difficulty.hard\" is missing"},
        {R"({"difficulty":{"hard":{"walkSpeed":"fast"}}})", "\"difficulty.hard.walkSpeed\" is missing or not a number"},
        {R"({"difficulty":{"hard":{"walkSpeed":-2}}})", "\"difficulty.hard.walkSpeed\" is -2, outside"},
    };
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + "/difficulty_settings.json";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(c.json, f);
        std::fclose(f);
        Settings settings;
        std::string error;
        ASSERT_TRUE(settings.LoadFile(path, &error)) << error;
        DifficultySet set;
        set.walkSpeed = 99;
        EXPECT_FALSE(ReadDifficultySet(settings, Difficulty::Hard, &set, &error)) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FLOAT_EQ(set.walkSpeed, 99) << "a refused set leaves the numbers alone";
    }
}

// Each choice, played on the house: sight ends at its distance, a chase lasts its time, the clown
// runs and walks at its speeds. A Nightmare chosen before all levels are won plays Normal.
TEST_F(DifficultyTest, TheClownPlaysTheChosenNumbers) {
    struct Case {
        Difficulty stored;
        int completedLevels;
        Difficulty played;
    };
    const Case cases[] = {
        {Difficulty::Easy, 0, Difficulty::Easy},
        {Difficulty::Normal, 0, Difficulty::Normal},
        {Difficulty::Hard, 2, Difficulty::Hard},
        {Difficulty::Nightmare, 15, Difficulty::Nightmare},
        {Difficulty::Nightmare, 14, Difficulty::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(DifficultyName(c.stored)) + " with " + std::to_string(c.completedLevels) + " won");
        DifficultySet want;
        std::string error;
        ASSERT_TRUE(ReadDifficultySet(AppSettings(), c.played, &want, &error)) << error;

        Play(c.stored, c.completedLevels);
        EXPECT_TRUE(SeesAt(want.sightDistance * 0.9f));
        Play(c.stored, c.completedLevels);
        EXPECT_FALSE(SeesAt(want.sightDistance * 1.1f));

        // A chase down the length of the house, seen and run through the open doorway.
        Play(c.stored, c.completedLevels);
        ForEachObject([](Object& o) {
            if (o.Path().starts_with("GroundDoorway/")) o.SetLayer(LayerFromName("DoorLayer"));
        });
        PlacePlayer({1.0f, 0, 4.0f});
        StandClown(clown, {12.5f, 0, 4.0f}, 270);
        ASSERT_TRUE(RunUntil([&] { return clown->isChasing; }, 1));
        const double start = Now();
        float fastest = 0;
        ASSERT_TRUE(RunUntil(
            [&] {
                fastest = std::max(fastest, Speed(clown));
                return glm::distance(clown->Owner()->Position(), player->Owner()->Position()) < 4.5f;
            },
            5));
        EXPECT_NEAR(fastest, want.runSpeed, 0.05f * want.runSpeed);
        player->isHidden = true;
        ASSERT_TRUE(RunUntil([&] { return !player->isChased; }, 30));
        EXPECT_NEAR(Now() - start, want.chaseTime, 2 * kFrame);

        float walking = 0;
        for (int i = 0; i < 240; ++i) {
            Frames(1);
            walking = std::max(walking, Speed(clown));
        }
        EXPECT_NEAR(walking, want.walkSpeed, 0.05f * want.walkSpeed);
        EXPECT_FLOAT_EQ(player->staminaDrainRate, want.staminaDrain);
    }
}

}  // namespace
}  // namespace gh::test
