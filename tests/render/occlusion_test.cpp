// The coarse occlusion picture on its own: an eye at the origin looking down +z at a wall 6 m off
// with a doorway in it, 160 x 90 pixels as for a 1280 x 720 view.
#include <gtest/gtest.h>

#include "engine/render/camera_math.h"
#include "engine/render/occlusion.h"

#include <vector>

namespace gh::render {
namespace {

Mat4 BoxAt(Vec3 centre, Vec3 size) { return glm::scale(glm::translate(Mat4(1), centre), size); }

struct Room {
    OcclusionPicture picture;
    // extra: boxes added first, before the room's own (the picture draws nearest first anyway).
    explicit Room(std::vector<Mat4> extra = {}) {
        CameraPose eye;
        eye.fieldOfView = 65;
        eye.nearClip = 0.05f;
        eye.farClip = 60;
        eye.pixelSize = {1280, 720};
        picture.Begin(ProjectionMatrixOf(eye) * ViewMatrixOf(eye), eye.position, eye.nearClip, 160, 90);
        for (const Mat4& m : extra) picture.AddBox(m);
        // A wall 20 m wide and 0.2 m thick, cut by a 1 m doorway from x = 1 to 2; a floor under
        // the eye that reaches behind it (cut at the view's start).
        picture.AddBox(BoxAt({-4.5f, 0, 6}, {11, 6, 0.2f}));
        picture.AddBox(BoxAt({6, 0, 6}, {8, 6, 0.2f}));
        picture.AddBox(BoxAt({0, -1.6f, 3}, {20, 0.2f, 20}));
        picture.Finish();
    }
};

TEST(OcclusionPicture, HidesOnlyWhatLiesWhollyBehindTheBoxes) {
    Room room;
    const struct {
        const char* what;
        Vec3 lo, hi;
        bool hidden;
    } cases[] = {
        {"a chest behind the wall", {-2, -1, 8}, {-1, 0, 9}, true},
        {"a chest in front of it", {-2, -1, 4}, {-1, 0, 5}, false},
        {"one behind the doorway", {1.2f, -1, 9}, {1.8f, 0, 10}, false},
        {"one beside the doorway, a hair wider than the jamb", {2.05f, -1, 9}, {2.6f, 0, 10}, false},
        {"one that straddles the wall", {-2, -1, 5.5f}, {-1, 0, 6.5f}, false},
        {"a chest a storey below", {-1, -6, 5}, {1, -4, 7}, true},
        {"one reaching past the view's start", {-1, -1, -1}, {1, 1, 9}, false},
        {"the wall's own bounds", {-10, -3, 5.9f}, {1, 3, 6.1f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(room.picture.BoxHidden(c.lo, c.hi), c.hidden) << c.what;
    EXPECT_TRUE(room.picture.SphereHidden({-3, -0.5f, 12}, 0.5f));
}

// A pixel whose area is only partly covered never claims to hide: the doorway's opening stays
// open in the picture at least as wide as it is, and a fresh picture hides nothing.
TEST(OcclusionPicture, ClaimsLessThanTheBoxesCover) {
    Room room;
    const OcclusionPicture& p = room.picture;
    CameraPose eye;
    eye.fieldOfView = 65;
    eye.pixelSize = {160, 90};
    for (float x : {1.0f, 1.5f, 2.0f}) {
        // Where the jambs and the middle of the doorway fall on the picture (rows from the bottom).
        const Vec3 px = WorldToPixel(eye, {x, 0, 6});
        EXPECT_EQ(p.InverseDepthAt(int(px.x), 90 - 1 - int(px.y)), 0.0f) << "x = " << x;
    }
    OcclusionPicture fresh;
    fresh.Begin(Mat4(1), Vec3(0), 0.05f, 16, 9);
    EXPECT_FALSE(fresh.BoxHidden({0, 0, 1}, {0.1f, 0.1f, 1.1f}));
}

// Boxes wholly behind nearer ones are not drawn at all, and the picture is the same as if they
// had been; one that pokes out past the wall's end is drawn.
TEST(OcclusionPicture, LeavesOutBoxesBehindWhatIsDrawnWithTheSamePicture) {
    Room bare;
    EXPECT_EQ(bare.picture.BoxesSkipped(), 0);
    const struct {
        const char* what;
        Vec3 centre, size;
        int skipped;
    } cases[] = {
        {"a wall of the next room", {-3, 0, 9}, {6, 4, 0.2f}, 1},
        {"a cupboard behind the wall", {-2, -1, 7}, {1, 2, 0.6f}, 1},
        {"a wall poking out past the doorway's jamb", {1.5f, 0, 9}, {6, 4, 0.2f}, 0},
    };
    for (const auto& c : cases) {
        Room room({BoxAt(c.centre, c.size)});
        EXPECT_EQ(room.picture.BoxesSkipped(), c.skipped) << c.what;
        EXPECT_EQ(room.picture.BoxesDrawn() + room.picture.BoxesSkipped(), bare.picture.BoxesDrawn() + 1) << c.what;
        if (c.skipped == 0) continue;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160; ++x)
                ASSERT_EQ(room.picture.InverseDepthAt(x, y), bare.picture.InverseDepthAt(x, y)) << c.what << " at " << x << ", " << y;
    }
}

}  // namespace
}  // namespace gh::render
