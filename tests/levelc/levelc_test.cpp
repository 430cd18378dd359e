// The level builder's furniture: the kit as read from the models, where pieces may and may not
// stand, rooms that stay walkable, and the same house from the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "build.h"
#include "furnish.h"
#include "level.h"

namespace {

using namespace levelc;

const std::string kContent = GH_TEST_CONTENT_DIR;

// The level is empty when Parse gives none. The errors are those of parsing and building together,
// so a test need not know which step refused the source.
struct Built {
    std::optional<Level> level;
    std::vector<std::string> errors;
};

// The scene that BuildScene returns is dropped here, since most callers want only the errors and
// the placed furniture. Tests that need the JSON call BuildScene again on the same level.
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
    // A text file is no glTF binary, so the read has to report failure; sofa serves only as a
    // place to read into.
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
            // No room in kBase has a kind, so nothing is furnished automatically and the one
            // placed piece must be the statement's.
            EXPECT_EQ(b.level->placed.size(), 1u) << c.statement;
        } else {
            ASSERT_EQ(b.errors.size(), 1u) << c.statement << "\n" << all;
            EXPECT_EQ(b.errors[0].rfind("t.level:15: ", 0), 0u) << b.errors[0];
            EXPECT_NE(b.errors[0].find(c.error), std::string::npos) << c.statement << "\n" << all;
        }
    }
}

// Compares the footprints seen from above. The comparisons are strict, so pieces that only touch
// do not overlap: one ending at x 5.7 is clear of a zone that starts at 5.7.
bool Overlap(const PlacedFurniture& p, float x0, float z0, float x1, float z1) {
    return p.x0 < x1 && x0 < p.x1 && p.z0 < z1 && z0 < p.z1;
}

TEST(LevelcFurniture, RoomKindsFurnishInsideTheWallsAndClearOfTheWay) {
    for (const char* kind : {"bedroom", "kitchen", "living-room", "study", "attic", "cellar", "circus-ring", "chapel"}) {
        std::string text = kBase;
        // The 16 is the length of the text searched for, and must change with it. The kind is
        // added within the same line, so the line count stays as it was.
        text.replace(text.find("room den 3 0 4 4"), 16, std::string("room den 3 0 4 4 kind ") + kind);
        Built b = Build(text);
        // The message is evaluated only when the check fails, so errors[0] is not touched on an
        // empty list.
        ASSERT_TRUE(b.errors.empty()) << kind << ": " << b.errors[0];
        int inDen = 0;
        for (auto& p : b.level->placed) {
            // The source places nothing itself and the hall has no kind, so each piece must be
            // automatic and in the den.
            EXPECT_TRUE(p.automatic);
            EXPECT_EQ(p.room, "den");
            inDen += p.stance != "ceiling";
            SCOPED_TRACE(std::string(kind) + " " + p.model);
            // Inside the walls' faces, off the ramp, out of the doorway and off the key.
            EXPECT_GE(p.x0, 3.14f);
            // The den covers x 3 to 7 and z 0 to 4. The limits lie 0.14 m inside that on each
            // side, for instance 7 - 0.14 = 6.86.
            EXPECT_LE(p.x1, 6.86f);
            EXPECT_GE(p.z0, 0.14f);
            EXPECT_LE(p.z1, 3.86f);
            // Ceiling pieces hang over everything, so only the wall limits above apply to them.
            if (p.stance == "ceiling") continue;
            // The stairs start at 3, 0.5 in the den, 1 m wide and 3 m long, which is world x 6 to
            // 7 and z 0.5 to 3.5. With 0.3 m kept free around them the zone begins at x 5.7 and
            // runs from z 0.2 to 3.8.
            EXPECT_FALSE(Overlap(p, 5.7f, 0.2f, 7.0f, 3.8f)) << "on the stairs";
            if (p.stance == "flat") continue;  // a rug may lie in a doorway and under a key
            // The door is in the den's west wall at x 3, centred on z 2. The zone takes 0.9 m to
            // each side of that and reaches 1.3 m into the room.
            EXPECT_FALSE(Overlap(p, 3.0f, 1.1f, 4.3f, 2.9f)) << "in the doorway";
            // A piece hung on the wall may be above the key. For the others the zone is 0.4 m to
            // each side of the key at x 5, z 2.
            if (p.stance != "hung") {
                EXPECT_FALSE(Overlap(p, 4.6f, 1.6f, 5.4f, 2.4f)) << "on the key";
            }
        }
        EXPECT_GE(inDen, 2) << kind;
        // No two floor pieces overlap.
        for (size_t i = 0; i < b.level->placed.size(); ++i)
            for (size_t j = i + 1; j < b.level->placed.size(); ++j) {
                auto &p = b.level->placed[i], &q = b.level->placed[j];
                // Only pairs that both stand on the floor are compared; a rug under a table or a
                // picture above a chest is allowed.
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
            // In each slice across the corridor, run is the free width up to the current sample
            // and free the widest found so far. A blocked sample sets run back to 0, so two narrow
            // gaps on either side of a piece are not added together.
            float free = 0, run = 0;
            for (float z = 0.15f; z < 2.05f; z += 0.02f) {
                bool blocked = false;
                for (auto& p : b.level->placed)
                    if (p.onFloor && x > p.x0 && x < p.x1 && z > p.z0 && z < p.z1) blocked = true;
                run = blocked ? 0 : run + 0.02f;
                free = std::max(free, run);
            }
            // At 0.02 m a sample, 0.7 m takes about 35 free samples in a row. A piece that leaves
            // 0.5 m on one side and 0.4 m on the other would fail.
            EXPECT_GE(free, 0.7f) << "seed " << seed << " at x " << x;
        }
    }
    // The same corridor with a table placed by the source across its middle. An automatic piece
    // would have to go elsewhere, but an explicit one is refused, with its line and the room it
    // divides.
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
    // Gives the whole scene as text, so that two houses can be compared by a single string. It
    // builds from a copy of the level. The check inside does not stop the lambda, as a fatal one
    // cannot be used where a value is returned, so the sources passed in must parse.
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
    // Counts how many of the seeds 8 to 11 give a scene unlike that of seed 7. Two of the four are
    // enough, as different seeds may happen to choose the same pieces.
    int differing = 0;
    for (int s = 8; s < 12; ++s) differing += scene(text + "seed " + std::to_string(s) + "\n") != first;
    EXPECT_GE(differing, 2);
    // The piece the source places stands where the source says; the room's own pieces go round it.
    Built b = Build(text + "furniture piano den wall south at 1.2\n");
    ASSERT_TRUE(b.errors.empty()) << b.errors[0];
    ASSERT_FALSE(b.level->placed.empty());
    // Explicit pieces come before automatic ones in the placed list, so the piano must be the
    // first entry. The loop below relies on this when it starts at 1.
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
    // Only the first error is checked here, and from its first character, so a mistake may lead to
    // more messages as long as the one naming its line comes first.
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
    // Points into scene, which has to stay alive and unchanged while plans is used. It stays null
    // when no object has the name, and the check after the loop then ends the test.
    const nlohmann::json* plans = nullptr;
    for (auto& o : scene["objects"])
        if (o.value("name", "") == "MinimapPlans") plans = &o;
    ASSERT_TRUE(plans);
    // One plan for each of the two storeys, the ground floor and the loft's.
    ASSERT_EQ((*plans)["children"].size(), 2u);
    const auto& first = (*plans)["children"][0];
    EXPECT_EQ(first["name"], "MinimapPlan_1");
    EXPECT_EQ(first["layer"], "Minimap");
    EXPECT_FLOAT_EQ(first["scale"][0].get<float>(), 7.0f);  // hall and den: 0 to 7 m
    // The plan is placed by its centre: the 7 m from the hall's west wall to the den's east wall
    // have their middle at 3.5.
    EXPECT_FLOAT_EQ(first["position"][0].get<float>(), 3.5f);
    EXPECT_EQ(first["components"][0]["texture"], FloorPlanPath(1, 0));
    std::string err;
    const std::string png = ::testing::TempDir() + "/floor.png";
    ASSERT_TRUE(WriteFloorPlan(*b.level, 0, png, 8, err)) << err;
    EXPECT_FALSE(WriteFloorPlan(*b.level, 3, png, 8, err));  // no rooms up there
}

}  // namespace

namespace {

// Rooms that are more than rectangles: alcoves and L-shapes open to their room, an attic under a
// sloped roof (a north-south ridge: the eaves on the east and west walls), a cellar below ground.
const char* kShapes =
    "level 1\n"
    "room hall 0 0 4 4\n"
    "room den 4 0 4 4\n"
    "door hall den\n"
    "player hall 1 1\n"
    "clown den 2 2 patrol den 2 2\n"
    "objective activate hall 1 3\n"
    "item activate hall 3 1\n";
// This leaves the source on storey 1, so a case that adds something to the hall or its stairs has
// to say storey 0 first. The loft is 4 m wide, which puts the ridge at x 2.
const char* kLoft = "storey 1\nroom loft 0 0 4 6 roof north-south\n";

std::string Errors(const Built& b) {
    std::string all;
    for (auto& e : b.errors) all += e + "\n";
    return all;
}

TEST(LevelcShapes, OpenSidesRoofsAndCellarsFollowTheBuildersRules) {
    // The refusals rest on the sizes above. The hall's north wall is 4 m long, so an alcove at 5
    // runs past it; the den ends at x 8, so a wing at 9 does not touch it. Stairs at 1.5 come up
    // around the ridge at x 2, but at 0.3 they come up by the eaves, where the roof is low.
    struct Case {
        std::string text;
        const char* error;  // "" builds
    } cases[] = {
        {"alcove nook hall north 2 1.4\nfurniture wardrobe nook wall north", ""},
        {"alcove nook hall north 2 1.4\nfurniture wardrobe nook wall south", "the open side between \"nook\" and \"hall\""},
        {"alcove nook hall north 5 1", "runs past the end of the north wall"},
        {"alcove nook hall west 2 0.5", "at least 1 m"},
        {"room wing 8 0 3 2 open-to den\nfurniture sofa den wall east", "the open side between \"wing\" and \"den\""},
        {"room wing 9 0 3 2 open-to den", "share no stretch of wall"},
        {"room wing 8 0 3 2 open-to attic", "no room \"attic\""},
        {"room passage 8 0 3 4 kind corridor", "a corridor is at most 2.5 m across"},
        {std::string(kLoft) + "window loft north", ""},
        {std::string(kLoft) + "window loft east", "under its roof's eaves"},
        {std::string(kLoft) + "room box 4 0 3 3\ndoor loft box", "under its roof's eaves: doorways go in a gable wall"},
        {std::string(kLoft) + "furniture old_trunk loft wall east", ""},
        {std::string(kLoft) + "furniture wardrobe loft wall east", "too tall for the roof of \"loft\""},
        {std::string(kLoft) + "furniture cobweb loft corner north east", "nothing hangs from it"},
        {std::string(kLoft) + "storey 2\nroom top 0 0 2 2", "stands on the sloped roof of \"loft\""},
        {std::string(kLoft) + "storey 0\nstairs hall 1.5 0.5 3 1 north", ""},
        {std::string(kLoft) + "storey 0\nstairs hall 0.3 0.5 3 1 north", "the stairs come up under the roof of \"loft\""},
        {"storey 1\nroom loft 0 0 4 6 roof sideways", "a roof's ridge runs east-west or north-south"},
        {"storey -1\nroom vault 0 0 4 4\nwindow vault north", "a cellar has no windows"},
        {"storey -2", "storeys are numbered -1"},
    };
    for (auto& c : cases) {
        Built b = Build(std::string(kShapes) + c.text + "\n");
        if (!*c.error) {
            EXPECT_TRUE(b.errors.empty()) << c.text << "\n" << Errors(b);
        } else {
            ASSERT_FALSE(b.errors.empty()) << c.text;
            // One mistake may bring several messages here, so the expected text may be in any of
            // them. The first must still begin with the file name.
            EXPECT_NE(Errors(b).find(c.error), std::string::npos) << c.text << "\n" << Errors(b);
            EXPECT_EQ(b.errors[0].rfind("t.level:", 0), 0u) << b.errors[0];
        }
    }
}

// Every box named `name` in the scene, as world-space bounds (none of them turned).
void Boxes(const nlohmann::json& n, const std::string& name, std::vector<std::array<float, 6>>& out) {
    // The position is a box's centre and the scale its full size, so the bounds are half a scale
    // to each side: minimum x, y, z, then maximum x, y, z. No parent's position is added, which is
    // right only while the parents stand at the origin.
    if (n.is_object() && n.value("name", "") == name && n.contains("scale")) {
        auto p = n["position"], s = n["scale"];
        out.push_back({p[0].get<float>() - s[0].get<float>() / 2, p[1].get<float>() - s[1].get<float>() / 2,
                       p[2].get<float>() - s[2].get<float>() / 2, p[0].get<float>() + s[0].get<float>() / 2,
                       p[1].get<float>() + s[1].get<float>() / 2, p[2].get<float>() + s[2].get<float>() / 2});
    }
    // Goes down through the scene's objects and every node's children. Results are added to out
    // without clearing it, so callers pass an empty list.
    if (n.is_object())
        for (const char* k : {"objects", "children"})
            if (n.contains(k))
                for (auto& c : n[k]) Boxes(c, name, out);
}

// Tells whether a point is strictly inside one of the boxes; a point on a face counts as outside.
// It works for any boxes, and the cellar test uses it on floors.
bool InWall(const std::vector<std::array<float, 6>>& walls, float x, float y, float z) {
    for (auto& b : walls)
        if (x > b[0] && x < b[3] && y > b[1] && y < b[4] && z > b[2] && z < b[5]) return true;
    return false;
}

TEST(LevelcShapes, AnLShapedRoomHasNoWallAcrossItsOpenSide) {
    Built b = Build(std::string(kShapes) + "room wing 8 0 3 2 open-to den kind bedroom\n");
    ASSERT_TRUE(b.errors.empty()) << Errors(b);
    EXPECT_EQ(b.level->FindRoom("wing")->kind, "bedroom");
    nlohmann::json scene = BuildScene(*b.level, kContent, b.errors);
    std::vector<std::array<float, 6>> walls;
    Boxes(scene, "Wall", walls);
    // The den and the wing meet at x 8 for z 0 to 2. The points lie 0.05 m to the den's side of
    // that line, where a wall between the rooms would be.
    for (float z : {0.4f, 1.0f, 1.6f}) EXPECT_FALSE(InWall(walls, 7.95f, 1.5f, z)) << "the open side at z " << z;
    // A doorway would have wall over it at 2.8 m, so a free point there shows the side is open to
    // its full height.
    EXPECT_FALSE(InWall(walls, 8.05f, 2.8f, 1.0f));  // open to the top, not a doorway
    EXPECT_TRUE(InWall(walls, 7.95f, 1.5f, 3.0f));   // the den's east wall goes on past the wing
    EXPECT_TRUE(InWall(walls, 7.95f, 1.5f, 1.95f));  // and closes the inner corner
    EXPECT_TRUE(InWall(walls, 9.5f, 1.5f, 1.95f));   // the wing's own north wall
    // A small alcove is lit by its room's lamp; a wing of its own size has its own.
    Built nook = Build(std::string(kShapes) + "room wing 8 0 3 2 open-to den\nalcove nook hall north 2 1.4\n");
    ASSERT_TRUE(nook.errors.empty()) << Errors(nook);
    nlohmann::json lit = BuildScene(*nook.level, kContent, nook.errors);
    // Counts the nodes named Light under each room of the House object. Adding a comparison adds 1
    // or 0, so a room without a lamp ends at 0.
    std::map<std::string, int> lights;
    for (auto& o : lit["objects"])
        if (o.value("name", "") == "House")
            for (auto& room : o["children"])
                for (auto& c : room["children"]) lights[room["name"]] += c.value("name", "") == "Light";
    EXPECT_EQ(lights["Room_nook"], 0);
    EXPECT_EQ(lights["Room_hall"], 1);
    EXPECT_EQ(lights["Room_wing"], 1);
}

TEST(LevelcShapes, AnAtticHasASlopedRoofAndOnlyWhatFitsUnderIt) {
    auto kit = LoadKit(kContent);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Built b = Build(std::string(kShapes) + "storey 1\nroom loft 0 0 4 6 roof north-south kind attic\nseed " +
                        std::to_string(seed) + "\n");
        ASSERT_TRUE(b.errors.empty()) << Errors(b);
        const Room& loft = *b.level->FindRoom("loft");
        int pieces = 0;
        for (auto& p : b.level->placed) {
            if (p.room != "loft") continue;
            ++pieces;
            SCOPED_TRACE(p.model);
            EXPECT_NE(p.stance, "ceiling");
            // The headroom rises from one eave to the ridge and falls to the other, so the lowest
            // point over a piece is at one of its ends in x, and two opposite corners are enough.
            // A piece from x 0.5 to 1.5 has 1.65 m and 2.55 m, and may be 1.65 m high.
            const float low = std::min(loft.HeadroomAt(p.x0, p.z0, 3), loft.HeadroomAt(p.x1, p.z1, 3));
            EXPECT_LE(kit.at(p.model).height, low);
        }
        EXPECT_GE(pieces, 1) << "seed " << seed;
        // The furniture is checked for all six seeds, the shape of the roof only for the first.
        if (seed > 1) continue;
        nlohmann::json scene = BuildScene(*b.level, kContent, b.errors);
        std::vector<std::array<float, 6>> roof, ceiling, lamps;
        for (auto& o : scene["objects"])
            if (o.value("name", "") == "House")
                for (auto& room : o["children"])
                    if (room.value("name", "") == "Room_loft") {
                        Boxes(room, "Roof", roof);
                        Boxes(room, "Ceiling", ceiling);
                    }
        // Two slopes take the place of the flat ceiling, so the room must have no ceiling box as
        // well.
        ASSERT_EQ(roof.size(), 2u);
        EXPECT_TRUE(ceiling.empty());
        // Each slope's middle is halfway between the eaves (1.2 m) and the ridge (3 m) over the floor.
        for (auto& s : roof) EXPECT_NEAR((s[1] + s[4]) / 2 - 3.2f, 2.1f, 0.08f);
        // From the eaves at x 0 to the ridge at x 2 the roof rises 1.8 m, or 0.9 m for each metre.
        // At x 3, one metre past the ridge, that leaves 3 - 0.9 = 2.1 m.
        EXPECT_NEAR(loft.HeadroomAt(0, 3, 3), 1.2f, 1e-4);
        EXPECT_NEAR(loft.HeadroomAt(2, 3, 3), 3.0f, 1e-4);
        EXPECT_NEAR(loft.HeadroomAt(3, 3, 3), 2.1f, 1e-4);
    }
}

TEST(LevelcShapes, ACellarLiesBelowTheGroundOnAStageOfItsOwn) {
    Built b = Build(std::string(kShapes) + "storey -1\nroom vault 0 0 4 6 kind cellar\nstairs vault 1.5 1 3 1 north\n");
    ASSERT_TRUE(b.errors.empty()) << Errors(b);
    EXPECT_FLOAT_EQ(b.level->Elevation(-1), -3.2f);
    nlohmann::json scene = BuildScene(*b.level, kContent, b.errors);
    std::map<std::string, int> stages;
    // Gathers the stage of each trigger by its name, reading it from the object's second
    // component. Comparing the whole map then catches an extra trigger as well as a missing one.
    for (auto& o : scene["objects"])
        if (o.value("name", "").rfind("StageTrigger_", 0) == 0) stages[o["name"]] = o["components"][1]["stage"];
    EXPECT_EQ(stages, (std::map<std::string, int>{{"StageTrigger_0", 0}, {"StageTrigger_1", 1}}));
    // The stairs cut the hall's floor above them.
    std::vector<std::array<float, 6>> floors;
    Boxes(scene, "Floor", floors);
    // The stairs cover x 1.5 to 2.5 and z 1 to 4, so x 2, z 3 is over them and must be a hole. At
    // x 0.5 the floor is whole. The height of -0.1 lies within the hall's floor, far above the
    // vault's own.
    EXPECT_FALSE(InWall(floors, 2.0f, -0.1f, 3.0f));
    EXPECT_TRUE(InWall(floors, 0.5f, -0.1f, 3.0f));
}

}  // namespace

namespace {

// The ground floor as 0.5 m cells, in the one of its eight turns and mirrors that sorts first, so a
// house turned round or built the other way about still counts as the same footprint.
std::vector<std::pair<int, int>> Footprint(const Level& l) {
    // Coordinates are doubled to count in half metres, and rounded so that a float just under a
    // whole number does not lose a cell. The end is left out: a room of 3 by 4 m at the origin
    // gives cells 0 to 5 by 0 to 7, which is 48.
    std::vector<std::pair<int, int>> cells;
    for (auto& r : l.rooms)
        if (r.storey == 0)
            for (int i = int(std::lround(r.x * 2)); i < int(std::lround((r.x + r.w) * 2)); ++i)
                for (int j = int(std::lround(r.z * 2)); j < int(std::lround((r.z + r.d) * 2)); ++j) cells.push_back({i, j});
    std::vector<std::pair<int, int>> best;
    // The three bits of t flip the first axis, flip the second and swap the two, which together
    // give all eight turns and mirrors.
    for (int t = 0; t < 8; ++t) {
        std::vector<std::pair<int, int>> turned;
        for (auto [i, j] : cells) {
            int a = t & 1 ? -i : i, b = t & 2 ? -j : j;
            turned.push_back(t & 4 ? std::pair{b, a} : std::pair{a, b});
        }
        // Moves the smallest cell on each axis to 0, so neither the house's place on the map nor
        // the negative numbers from a flip count as a difference.
        int mi = 1 << 30, mj = 1 << 30;
        for (auto [a, b] : turned) mi = std::min(mi, a), mj = std::min(mj, b);
        for (auto& c : turned) c.first -= mi, c.second -= mj;
        std::sort(turned.begin(), turned.end());
        // Rooms that overlap would list a cell twice. Removing duplicates needs the sorted order
        // from the line before, and so does the comparison that keeps the smallest list.
        turned.erase(std::unique(turned.begin(), turned.end()), turned.end());
        if (best.empty() || turned < best) best = turned;
    }
    return best;
}

// The levels are parsed but not built, so the test looks at what the sources declare and not at
// furniture.
TEST(LevelcHouses, GrowInSizeAndThreatAndNoTwoShareAFootprint) {
    std::vector<Level> levels;
    for (int n = 1; n <= 15; ++n) {
        std::ifstream in(kContent + "/levels/" + std::to_string(n) + ".level");
        ASSERT_TRUE(in) << "level " << n;
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> errors;
        auto l = Parse(text, std::to_string(n) + ".level", errors);
        ASSERT_TRUE(l) << errors[0];
        levels.push_back(*l);
    }
    // Adds up the rooms of every storey, so a house may grow upwards or downwards and not only on
    // the ground.
    auto area = [](const Level& l) {
        float a = 0;
        for (auto& r : l.rooms) a += r.w * r.d;
        return a;
    };
    auto clowns = [](const Level& l) { return std::count_if(l.things.begin(), l.things.end(), [](auto& t) { return t.kind == "clown"; }); };
    // Compares each level with the one before; entry i is level i + 1. The area must grow every
    // time, while the number of clowns may stay the same but not fall.
    for (size_t i = 1; i < levels.size(); ++i) {
        EXPECT_GT(area(levels[i]), area(levels[i - 1])) << "level " << i + 1 << " is no bigger than level " << i;
        EXPECT_GE(clowns(levels[i]), clowns(levels[i - 1])) << "level " << i + 1 << " has fewer clowns than level " << i;
    }
    EXPECT_GE(clowns(levels.back()), 2 * clowns(levels.front()));
    // Checks every pair, not only neighbours: 15 levels make 105 comparisons.
    for (size_t i = 0; i < levels.size(); ++i)
        for (size_t j = i + 1; j < levels.size(); ++j)
            EXPECT_NE(Footprint(levels[i]), Footprint(levels[j])) << "levels " << i + 1 << " and " << j + 1 << " share a footprint";
}

}  // namespace
