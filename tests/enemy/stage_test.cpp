// Stage triggers, the minimap camera and the clowns' above/below markers.
#include "tests/enemy/clown_fixture.h"

#include "game/world/current_stage_script.h"

namespace gh::test {
namespace {

TEST_F(HouseTest, MarkersShowTheClownAboveOrBelowThePlayer) {
    struct Case {
        int playerStage, clownStage;
        bool higher, lower;
    } cases[] = {{1, 2, true, false}, {2, 1, false, true}, {2, 2, false, false}, {3, 1, false, true}};
    Frames(2);  // the clown's body enters the stage trigger it stands in first
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.playerStage << ", clown " << c.clownStage);
        MinMapCamScript::playerStage = c.playerStage;
        clown->stage = c.clownStage;
        Frames(1);
        EXPECT_EQ(clown->higherStageMarker->ActiveSelf(), c.higher);
        EXPECT_EQ(clown->lowerStageMarker->ActiveSelf(), c.lower);
        Object* shown = c.higher ? clown->higherStageMarker.get() : c.lower ? clown->lowerStageMarker.get() : nullptr;
        if (shown) EXPECT_LT(glm::distance(shown->Position(), clown->markerAnchor->Position()), 1e-4f);
    }
}

// The player walking upstairs enters stage 2; leaving the trigger keeps it; a clown walking up
// takes stage 2 as well; the minimap camera stays 110 m above the player.
TEST_F(HouseTest, StageTriggersRecordPlayerAndClowns) {
    EXPECT_EQ(MinMapCamScript::playerStage, 1);
    PlacePlayer({4.0f, 3.0f, 2.0f});
    Frames(3);
    EXPECT_EQ(MinMapCamScript::playerStage, 2);
    PlacePlayer({4.0f, 8.0f, 2.0f});  // out of every trigger (falling from above)
    Frames(2);
    EXPECT_EQ(MinMapCamScript::playerStage, 2);

    Object* camera = Find("MinimapCamera");
    const Vec3 expected = player->Owner()->Position() + Vec3{0, 110, 0};
    EXPECT_LT(glm::distance(camera->Position(), expected), 0.5f);  // the player fell a little since
    EXPECT_LT(glm::distance(camera->Forward(), Vec3{0, -1, 0}), 1e-3f) << "looks straight down";

    PlacePlayer({2.0f, 3.0f, 6.0f});
    EXPECT_EQ(clown->stage, 1);
    clown->patrolPoints = {ObjectRef(Find("PatrolUp"))};
    ASSERT_TRUE(RunUntil([&] { return clown->stage == 2; }, 30)) << "never walked up the steps";
    EXPECT_GT(clown->Owner()->Position().y, 0.5f);
}

// A player and a clown entering the same trigger update both values independently.
TEST_F(HouseTest, OneTriggerUpdatesPlayerAndClownIndependently) {
    auto* trigger = Find("StageUpper")->Get<CurrentStageScript>();
    Collider* body = clown->Owner()->FindChild("Body")->Get<Collider>();
    Collider* mover = player->Owner()->Get<Collider>();
    trigger->OnTriggerEntered(*body);
    EXPECT_EQ(clown->stage, 2);
    EXPECT_EQ(MinMapCamScript::playerStage, 1);
    trigger->OnTriggerEntered(*mover);
    EXPECT_EQ(MinMapCamScript::playerStage, 2);
    // The clown's own touch volume is not tagged "Enemy": it does not count.
    clown->stage = 1;
    trigger->OnTriggerEntered(*clown->Owner()->Get<SphereCollider>());
    EXPECT_EQ(clown->stage, 1);
}

// The stage does not carry over: after a reload (or the next level) the player is on stage 1
// again and a stage-1 clown shows no marker.
TEST_F(HouseTest, EveryLoadStartsOnTheFirstStage) {
    PlacePlayer({4.0f, 3.0f, 2.0f});
    Frames(3);
    ASSERT_EQ(MinMapCamScript::playerStage, 2);
    LoadHouse();
    EXPECT_EQ(MinMapCamScript::playerStage, 1);
    EXPECT_EQ(clown->stage, 1);
    EXPECT_FALSE(clown->lowerStageMarker->ActiveSelf());
    EXPECT_FALSE(clown->higherStageMarker->ActiveSelf());
}

}  // namespace
}  // namespace gh::test
