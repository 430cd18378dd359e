// The level builder's furniture: the kit as read from the models, where pieces may and may not
// stand, rooms that stay walkable, and the same house from the same seed.
#include <gtest/gtest.h>

#include <cmath>

#include "build.h"
#include "furnish.h"
#include "level.h"

namespace {

using namespace levelc;

const std::string kContent = GH_TEST_CONTENT_DIR;

struct Built {
    std::optional<Level> level;
    std::vector<std::string> errors;
};

Built Build(const std::string& text) {
    Built b;
    b.level = Parse(text, "t.level", b.errors);
    if (b.level) BuildScene(*b.level, kContent, b.errors);
    return b;
}

// A 3 x 4 m hall with a door east into a 4 x 4 m den; the den has a window on its north wall, a
// gold key in its middle and stairs along its east wall up to the loft. Line 15 is the case's.
const char* kBase =
    "level 1\n"
    "room hall 0 0 3 4\n"
    "room den 3 0 4 4\n"
    "storey 1\n"
    "room loft 3 0 4 4\n"
    "storey 0\n"
    "door hall den\n"
    "window den north\n"
    "stairs den 3 0.5 3 1 north\n"
    "player hall 1 1\n"
    "clown hall 1 3.5 patrol hall 1 3.5\n"
    "key gold den 2 2\n"
    "objective activate hall 1 3\n"
    "item activate hall 2 1\n";

TEST(LevelcKit, ReadsExtrasAndCollisionBoxesMirroredIntoTheGamesAxes) {
    KitPiece sofa;
    std::string err;
    ASSERT_TRUE(ReadKitPiece(kContent + "/models/sofa.glb", sofa, err)) << err;
    EXPECT_EQ(sofa.kind, "furniture");
    EXPECT_EQ(sofa.placement, "wall");
    EXPECT_NEAR(sofa.width, 2.04f, 0.01f);
    ASSERT_EQ(sofa.boxes.size(), 2u);
    EXPECT_NEAR(sofa.boxes[0].cz, -0.32f, 0.01f);  // the back is behind the origin
    KitPiece cobweb;
    ASSERT_TRUE(ReadKitPiece(kContent + "/models/cobweb.glb", cobweb, err)) << err;
    ASSERT_EQ(cobweb.boxes.size(), 1u);
    EXPECT_NEAR(cobweb.boxes[0].cx, -0.2f, 0.01f);  // glTF's +x is the game's -x
    auto kit = LoadKit(kContent);
    EXPECT_GE(kit.size(), 30u);
    EXPECT_FALSE(kit.count("prop_ball"));  // throwables are props, not furniture
    EXPECT_FALSE(ReadKitPiece(kContent + "/levels/1.level", sofa, err));
}

// Explicit pieces in the den: where they go and why they may not.
TEST(LevelcFurniture, ExplicitPiecesKeepClearOfDoorwaysWindowsStairsAndThings) {
    struct Case {
        const char* statement;
        const char* error;  // "" places it
    } cases[] = {
        {"furniture wardrobe den wall south", ""},
        {"furniture toy_box den wall north at 2", ""},          // low: under the window is fine
        {"furniture painting den wall west at 3.3", ""},        // hung over nothing
        {"furniture wardrobe den wall north", "a window"},      // tall, in front of the window
        {"furniture wardrobe den wall west", "doorway"},         // the door from the hall
        {"furniture sofa den wall east", "stairs"},              // on the ramp
        {"furniture old_trunk den 1.9 2.2", "gold key"},        // over the key
        {"furniture armchair den corner north east", "stairs"},
        {"furniture armchair den corner south east", "stairs"},
        {"furniture armchair den corner north west", ""},
        {"furniture desk loft wall east", "stairwell"},  // storey 1: over the hole
        {"furniture sofa den 8 1", "outside room"},
        {"furniture unicorn den middle", "no furniture model \"unicorn\""},
        {"furniture sofa den wall east at 9", "beyond the wall"},
        {"furniture sofa den corner north south", "two walls that meet"},
    };
    for (auto& c : cases) {
        Built b = Build(std::string(kBase) + c.statement + "\n");
        std::string all;
        for (auto& e : b.errors) all += e + "\n";
        if (!*c.error) {
            EXPECT_TRUE(b.errors.empty()) << c.statement << "\n" << all;
            ASSERT_TRUE(b.level) << c.statement;
            EXPECT_EQ(b.level->placed.size(), 1u) << c.statement;
        } else {
            ASSERT_EQ(b.errors.size(), 1u) << c.statement << "\n" << all;
            EXPECT_EQ(b.errors[0].rfind("t.level:15: ", 0), 0u) << b.errors[0];
            EXPECT_NE(b.errors[0].find(c.error), std::string::npos) << c.statement << "\n" << all;
        }
    }
}

bool Overlap(const PlacedFurniture& p, float x0, float z0, float x1, float z1) {
    return p.x0 < x1 && x0 < p.x1 && p.z0 < z1 && z0 < p.z1;
}

TEST(LevelcFurniture, RoomKindsFurnishInsideTheWallsAndClearOfTheWay) {
    for (const char* kind : {"bedroom", "kitchen", "living-room", "study", "attic", "cellar", "circus-ring", "chapel"}) {
        std::string text = kBase;
        text.replace(text.find("room den 3 0 4 4"), 16, std::string("room den 3 0 4 4 kind ") + kind);
        Built b = Build(text);
        ASSERT_TRUE(b.errors.empty()) << kind << ": " << b.errors[0];
        int inDen = 0;
        for (auto& p : b.level->placed) {
            EXPECT_TRUE(p.automatic);
            EXPECT_EQ(p.room, "den");
            inDen += p.stance != "ceiling";
            SCOPED_TRACE(std::string(kind) + " " + p.model);
            // Inside the walls' faces, off the ramp, out of the doorway and off the key.
            EXPECT_GE(p.x0, 3.14f);
            EXPECT_LE(p.x1, 6.86f);
            EXPECT_GE(p.z0, 0.14f);
            EXPECT_LE(p.z1, 3.86f);
            if (p.stance == "ceiling") continue;
            EXPECT_FALSE(Overlap(p, 5.7f, 0.2f, 7.0f, 3.8f)) << "on the stairs";
            if (p.stance == "flat") continue;  // a rug may lie in a doorway and under a key
            EXPECT_FALSE(Overlap(p, 3.0f, 1.1f, 4.3f, 2.9f)) << "in the doorway";
            if (p.stance != "hung") {
                EXPECT_FALSE(Overlap(p, 4.6f, 1.6f, 5.4f, 2.4f)) << "on the key";
            }
        }
        EXPECT_GE(inDen, 2) << kind;
        // No two floor pieces overlap.
        for (size_t i = 0; i < b.level->placed.size(); ++i)
            for (size_t j = i + 1; j < b.level->placed.size(); ++j) {
                auto &p = b.level->placed[i], &q = b.level->placed[j];
                if (p.onFloor && q.onFloor) {
                    EXPECT_FALSE(Overlap(p, q.x0, q.z0, q.x1, q.z1)) << p.model << " / " << q.model;
                }
            }
    }
}

// A corridor with a door at each end: furniture may line it but never close it.
TEST(LevelcFurniture, AutomaticPiecesNeverCutARoomInTwoAndExplicitOnesThatDoAreRefused) {
    const std::string corridor =
        "level 1\n"
        "room a 0 0 3 3\n"
        "room gallery 3 0 8 2.2 kind attic\n"
        "room b 11 0 3 3\n"
        "door a gallery at 1.1\n"
        "door gallery b at 1.1\n"
        "player a 1 1\n"
        "clown b 1 1 patrol b 1 1\n"
        "objective activate b 2 2\n"
        "item activate a 2 2\n";
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Built b = Build(corridor + "seed " + std::to_string(seed) + "\n");
        ASSERT_TRUE(b.errors.empty()) << b.errors[0];
        // Wherever pieces stand, a walker (0.4 m round) still passes from door to door: some band
        // of the corridor's width is free along its whole length.
        for (float x = 3.5f; x < 10.5f; x += 0.1f) {
            float free = 0, run = 0;
            for (float z = 0.15f; z < 2.05f; z += 0.02f) {
                bool blocked = false;
                for (auto& p : b.level->placed)
                    if (p.onFloor && x > p.x0 && x < p.x1 && z > p.z0 && z < p.z1) blocked = true;
                run = blocked ? 0 : run + 0.02f;
                free = std::max(free, run);
            }
            EXPECT_GE(free, 0.7f) << "seed " << seed << " at x " << x;
        }
    }
    Built blocked = Build(corridor + "furniture kitchen_table gallery middle facing 90\n");
    ASSERT_EQ(blocked.errors.size(), 1u);
    EXPECT_NE(blocked.errors[0].find("t.level:11: the kitchen_table cannot go there: it cuts off part of room \"gallery\""),
              std::string::npos)
        << blocked.errors[0];
}

TEST(LevelcFurniture, TheSameSeedFurnishesTheSameHouseAndExplicitPiecesComeFirst) {
    std::string text = kBase;
    text.replace(text.find("room den 3 0 4 4"), 16, "room den 3 0 4 4 kind living-room");
    text.replace(text.find("room hall 0 0 3 4"), 17, "room hall 0 0 3 4 kind hall");
    auto scene = [&](const std::string& src) {
        Built b = Build(src);
        EXPECT_TRUE(b.errors.empty()) << (b.errors.empty() ? "" : b.errors[0]);
        Level l = *b.level;
        return BuildScene(l, kContent, b.errors).dump();
    };
    std::string first = scene(text + "seed 7\n");
    EXPECT_EQ(first, scene(text + "seed 7\n"));
    EXPECT_NE(first.find("models/sofa.glb"), std::string::npos);
    EXPECT_NE(first.find("\"navigationStatic\":true"), std::string::npos);
    int differing = 0;
    for (int s = 8; s < 12; ++s) differing += scene(text + "seed " + std::to_string(s) + "\n") != first;
    EXPECT_GE(differing, 2);
    // The piece the source places stands where the source says; the room's own pieces go round it.
    Built b = Build(text + "furniture piano den wall south at 1.2\n");
    ASSERT_TRUE(b.errors.empty()) << b.errors[0];
    ASSERT_FALSE(b.level->placed.empty());
    EXPECT_FALSE(b.level->placed[0].automatic);
    EXPECT_EQ(b.level->placed[0].model, "piano");
    EXPECT_NEAR(b.level->placed[0].facing, 0, 1e-3);
    const auto& piano = b.level->placed[0];
    for (size_t i = 1; i < b.level->placed.size(); ++i)
        if (b.level->placed[i].onFloor) {
            EXPECT_FALSE(Overlap(b.level->placed[i], piano.x0, piano.z0, piano.x1, piano.z1)) << b.level->placed[i].model;
        }
}

TEST(LevelcFurniture, ThemeAndKindMistakesNameTheirLine) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"room shed 20 20 3 3 kind garage", "t.level:15: a room kind is one of:"},
        {"theme \"Odd\" lamp torch", "t.level:15: a theme's lamp is ceiling or bulb"},
        {"theme \"Odd\" light orange", "t.level:15: colour \"orange\" is not #rrggbb"},
        {"theme \"Odd\" fog-end 2", "t.level:15: a theme's fog-end is 6 to 200 m"},
        {"furniture sofa nowhere middle", "t.level:15: no room \"nowhere\" declared above"},
        {"furniture sofa den", "t.level:15: furniture takes MODEL ROOM and a place"},
        {"seed 1.5", "t.level:15: a seed is a whole number"},
    };
    for (auto& c : cases) {
        Built b = Build(std::string(kBase) + c.line + "\n");
        ASSERT_FALSE(b.errors.empty()) << c.line;
        EXPECT_EQ(b.errors[0].rfind(c.error, 0), 0u) << b.errors[0];
    }
    Built themed = Build(std::string(kBase) + "theme \"Rectory\" walls plaster floor carpet light #a0b0ff fog #101018\n");
    ASSERT_TRUE(themed.errors.empty()) << themed.errors[0];
    EXPECT_EQ(themed.level->FindRoom("den")->walls, "plaster");
    EXPECT_EQ(themed.level->FindRoom("den")->floor, "carpet");
    std::string scene = BuildScene(*themed.level, kContent, themed.errors).dump();
    EXPECT_NE(scene.find("#a0b0ff"), std::string::npos);
    EXPECT_NE(scene.find("models/ceiling_lamp.glb"), std::string::npos);
}

}  // namespace

namespace {

// The minimap's plans: one per storey, on the minimap's layer, covering the storey's bounds.
TEST(LevelcMinimap, EachStoreyGetsAFloorPlanOnTheMinimapsLayer) {
    Built b = Build(std::string(kBase) + "furniture wardrobe den wall south\n");
    ASSERT_TRUE(b.errors.empty()) << b.errors[0];
    nlohmann::json scene = BuildScene(*b.level, kContent, b.errors);
    const nlohmann::json* plans = nullptr;
    for (auto& o : scene["objects"])
        if (o.value("name", "") == "MinimapPlans") plans = &o;
    ASSERT_TRUE(plans);
    ASSERT_EQ((*plans)["children"].size(), 2u);
    const auto& first = (*plans)["children"][0];
    EXPECT_EQ(first["name"], "MinimapPlan_1");
    EXPECT_EQ(first["layer"], "Minimap");
    EXPECT_FLOAT_EQ(first["scale"][0].get<float>(), 7.0f);  // hall and den: 0 to 7 m
    EXPECT_FLOAT_EQ(first["position"][0].get<float>(), 3.5f);
    EXPECT_EQ(first["components"][0]["texture"], FloorPlanPath(1, 0));
    std::string err;
    const std::string png = ::testing::TempDir() + "/floor.png";
    ASSERT_TRUE(WriteFloorPlan(*b.level, 0, png, 8, err)) << err;
    EXPECT_FALSE(WriteFloorPlan(*b.level, 3, png, 8, err));  // no rooms up there
}

}  // namespace
