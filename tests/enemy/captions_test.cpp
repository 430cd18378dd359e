// Sound captions in the test house: a clown walking up to the player is captioned with an arrow
// to the side it comes from, as the player looks; far steps, and captions switched off, are not.
#include "tests/enemy/clown_fixture.h"

#include "engine/core/assets.h"
#include "engine/ui/ui.h"
#include "game/ui/sound_captions.h"

namespace gh::test {
namespace {

class CaptionsTest : public HouseTest {
protected:
    void SetUp() override {
        HouseTest::SetUp();
        // The level's real interface, with its caption strip.
        auto text = ReadContentText("templates/canvas.json");
        ASSERT_TRUE(text);
        auto t = std::make_shared<Template>();
        t->tree = Json::parse(*text);
        t->source = "templates/canvas.json";
        t->name = "canvas";
        ASSERT_TRUE(Instantiate(t));
        Frames(1);
        strip = FindFirst<SoundCaptions>();
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(strip->rows.size(), size_t(HeardSound::Count));
        Store().SetInt("Captions", 1);
    }
    // The player stands looking along a yaw; the clown walks from `from` to the player's feet.
    void WalkUp(float playerYaw, Vec3 from) {
        const Vec3 feet{2.0f, 0, 4.0f};
        PlacePlayer(feet);
        player->Owner()->SetRotation(EulerDegrees(0, playerYaw, 0));
        player->m_MouseLook.m_CharacterTargetRot = EulerDegrees(0, playerYaw, 0);
        player->ghostMode = true;  // it walks up without a chase or a catch
        StandClown(clown, from, 0);
        clown->agent->SetDestination(feet);
    }
    // The arrow the row shows, by its name.
    static std::string ArrowShown(Object* row) {
        std::string shown;
        for (Object* a : row->FindChild("Arrow")->Children())
            if (a->ActiveSelf()) shown += a->Name();
        return shown;
    }

    SoundCaptions* strip = nullptr;
};

TEST_F(CaptionsTest, ApproachingStepsPointToTheSideTheClownComesFrom) {
    // The clown comes along the house's x axis, from x 6.5 towards the player at x 2.
    struct Case {
        float yaw;  // where the player looks: 0 is +z, 90 is +x
        const char* side;
    } cases[] = {{0, "Right"}, {180, "Left"}, {270, "Behind"}, {90, "Ahead"}};
    for (const Case& c : cases) {
        WalkUp(c.yaw, {6.5f, 0, 4.0f});
        ASSERT_TRUE(RunUntil([&] { return strip->ShownRow(HeardSound::ClownSteps) != nullptr; }, 3)) << c.side;
        Object* row = strip->ShownRow(HeardSound::ClownSteps);
        EXPECT_EQ(ArrowShown(row), c.side) << "looking at yaw " << c.yaw;
        EXPECT_EQ(row->FindChild("Text")->Get<Text>()->text, "Clown footsteps");
        // Gone a while after the clown stops.
        clown->agent->ResetPath();
        EXPECT_TRUE(RunUntil([&] { return strip->ShownRow(HeardSound::ClownSteps) == nullptr; }, strip->showSeconds + 2))
            << c.side;
    }
}

TEST_F(CaptionsTest, FarStepsAndSwitchedOffCaptionsShowNothing) {
    WalkUp(0, {13.0f, 0, 4.0f});
    clown->agent->SetDestination({13.0f, 0, 1.5f});  // pacing at the far end, 11 m off
    Seconds(3);
    EXPECT_EQ(strip->ShownRow(HeardSound::ClownSteps), nullptr);

    Store().SetInt("Captions", 0);
    WalkUp(0, {6.5f, 0, 4.0f});
    Seconds(2);
    EXPECT_EQ(strip->ShownRow(HeardSound::ClownSteps), nullptr);
    // Turned on in the middle of the walk: the next step is captioned at once.
    Store().SetInt("Captions", 1);
    EXPECT_TRUE(RunUntil([&] { return strip->ShownRow(HeardSound::ClownSteps) != nullptr; }, 2));
}

// Seen: the chase is captioned from where the clown stands, whatever it sounds like.
TEST_F(CaptionsTest, TheChaseStartIsCaptionedWithItsSide) {
    PlacePlayer({2.0f, 0, 2.0f});
    player->Owner()->SetRotation(EulerDegrees(0, 270, 0));
    player->m_MouseLook.m_CharacterTargetRot = EulerDegrees(0, 270, 0);
    StandClown(clown, {7.0f, 0, 2.0f}, 270);  // facing the player, who looks away
    ASSERT_TRUE(RunUntil([&] { return clown->isChasing; }, 2));
    Object* row = strip->ShownRow(HeardSound::ChaseStart);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ArrowShown(row), "Behind");
}

TEST(CaptionSides, QuartersOfTheFloorPlane) {
    const Vec3 at{0}, forward{0, 0, 1}, right{1, 0, 0};
    struct Case {
        Vec3 where;
        SoundSide side;
    } cases[] = {
        {{0, 0, 5}, SoundSide::Ahead},   {{5, 0, 0}, SoundSide::Right},  {{0, 0, -5}, SoundSide::Behind},
        {{-5, 0, 0}, SoundSide::Left},   {{3, 0, 4}, SoundSide::Ahead},  {{4, 0, 3}, SoundSide::Right},
        {{-4, 0, -3}, SoundSide::Left},  {{1, 9, -3}, SoundSide::Behind},  // height does not count
        {{0, 0, 0}, SoundSide::Ahead},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(SideOf(at, forward, right, c.where)), int(c.side))
            << c.where.x << " " << c.where.y << " " << c.where.z;
}

}  // namespace
}  // namespace gh::test
