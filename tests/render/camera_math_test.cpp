/*
 * Checks the camera's pixel-to-ray and world-to-pixel mathematics on hand-built poses, without
 * opening a window. The tests compare rays with directions worked out by hand, then send pixels
 * out along their rays and back again. The same points also go through the projection and view
 * matrices, so picking and drawing cannot drift apart unnoticed, and the product of those matrices
 * gives the frustum tested last. Throughout, an unrotated camera looks along +z with +y up, and
 * pixel y grows downward.
 */
#include <gtest/gtest.h>

#include "engine/render/camera_math.h"

using namespace gh;
using namespace gh::render;

namespace {

Quat Yaw(float deg) { return glm::angleAxis(glm::radians(deg), Vec3(0, 1, 0)); }
Quat Pitch(float deg) { return glm::angleAxis(glm::radians(deg), Vec3(1, 0, 0)); }

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The 1280 x 720 viewport fixes the aspect at 16:9 and puts the centre at pixel (640, 360);
// expected values below depend on both.
CameraPose Pose(Vec3 pos, Quat rot, bool ortho = false) {
    CameraPose c;
    c.position = pos;
    c.rotation = rot;
    c.orthographic = ortho;
    c.orthographicSize = 5;
    c.pixelSize = {1280, 720};
    return c;
}

}  // namespace

TEST(CameraMath, CentreRayIsTheCameraForward) {
    const Quat rotations[] = {Quat(1, 0, 0, 0), Yaw(90), Yaw(-135) * Pitch(30), Pitch(-80)};
    for (bool ortho : {false, true})
        for (Quat q : rotations) {
            CameraPose c = Pose({1, 2, 3}, q, ortho);
            RaySegment r = PixelRay(c, {640, 360});
            ExpectNear(r.direction, q * Vec3(0, 0, 1));
            ExpectNear(r.origin, c.position);
        }
}

TEST(CameraMath, CornerRaysSpanTheFieldOfView) {
    CameraPose c = Pose({0, 0, 0}, Quat(1, 0, 0, 0));
    c.fieldOfView = 90;
    // Top-left pixel: up by half the vertical angle, left by the horizontal one (aspect 16:9).
    RaySegment tl = PixelRay(c, {0, 0});
    // Half of 90 degrees has a tangent of 1, so one unit forward goes one unit up and 16/9
    // sideways.
    Vec3 expect = glm::normalize(Vec3(-16.0f / 9.0f, 1, 1));
    ExpectNear(tl.direction, expect);
    RaySegment br = ViewportRay(c, {1, 1});
    ExpectNear(br.direction, glm::normalize(Vec3(16.0f / 9.0f, -1, 1)));
    // A yawed camera turns its right edge with it: yaw +90 faces +x, its right is -z.
    c.rotation = Yaw(90);
    RaySegment right = ViewportRay(c, {1, 0.5f});
    EXPECT_GT(right.direction.x, 0);
    EXPECT_LT(right.direction.z, 0);

    CameraPose o = Pose({0, 10, 0}, Pitch(90), true);  // minimap: looking straight down
    RaySegment otl = ViewportRay(o, {0, 0});
    ExpectNear(otl.direction, Vec3(0, -1, 0));
    // Top of the minimap is world forward (+z), left is -x.
    ExpectNear(otl.origin, Vec3(-5 * 16.0f / 9.0f, 10, 5));
}

TEST(CameraMath, ScreenPointsRoundTripAndAgreeWithTheDrawMatrices) {
    for (bool ortho : {false, true}) {
        CameraPose c = Pose({2, 1.5f, -4}, Yaw(30) * Pitch(15), ortho);
        c.pixelOrigin = {100, 50};
        c.pixelSize = {800, 400};
        // View is applied first, then projection; the frustum test needs the same order.
        Mat4 vp = ProjectionMatrixOf(c) * ViewMatrixOf(c);
        const Vec2 pixels[] = {{100, 50}, {900, 450}, {500, 250}, {130, 420}, {870, 60}};
        for (Vec2 p : pixels) {
            RaySegment r = PixelRay(c, p);
            Vec3 world = r.origin + r.direction * 7.0f;
            Vec3 back = WorldToPixel(c, world);
            EXPECT_NEAR(back.x, p.x, 1e-2f);
            EXPECT_NEAR(back.y, p.y, 1e-2f);
            EXPECT_GT(back.z, 0);
            // The matrices the GPU uses put the same point at the same pixel.
            Vec4 clip = vp * Vec4(world, 1);
            Vec3 ndc = Vec3(clip) / clip.w;
            EXPECT_NEAR(c.pixelOrigin.x + (ndc.x + 1) * 0.5f * c.pixelSize.x, p.x, 1e-2f);
            // NDC y points up while pixel y points down, hence the flip: ndc.y = 1 lands on pixel
            // 50, the viewport's top, and -1 on 450.
            EXPECT_NEAR(c.pixelOrigin.y + (1 - ndc.y) * 0.5f * c.pixelSize.y, p.y, 1e-2f);
            EXPECT_GT(ndc.z, -1);
            EXPECT_LT(ndc.z, 1);
        }
    }
    CameraPose c = Pose({0, 0, 0}, Quat(1, 0, 0, 0));
    EXPECT_LT(WorldToPixel(c, {0, 0, -3}).z, 0);  // behind
}

TEST(CameraMath, FrustumKeepsWhatIsInFront) {
    CameraPose c = Pose({0, 0, 0}, Yaw(90));
    // Yaw 90 faces +x, so with this far plane the sphere at x = 80 is beyond reach.
    c.farClip = 50;
    Frustum f = FrustumOf(ProjectionMatrixOf(c) * ViewMatrixOf(c));
    EXPECT_TRUE(f.SphereVisible({10, 0, 0}, 0.5f));
    EXPECT_FALSE(f.SphereVisible({-10, 0, 0}, 0.5f));
    EXPECT_FALSE(f.SphereVisible({80, 0, 0}, 0.5f));
    EXPECT_TRUE(f.SphereVisible({-0.5f, 0, 0}, 1.0f));  // straddles the camera
}
