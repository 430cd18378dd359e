// camera_math.h - projection and screen rays of a camera, apart from the scene objects so the
// maths can be checked on its own. Camera space: x right, y up, z forward (the house's axes).
#pragma once
#include "engine/core/math.h"

namespace gh::render {

struct CameraPose {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.05f;
    float farClip = 200.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
    Vec2 pixelOrigin{0};        // top-left of the viewport in window pixels
    Vec2 pixelSize{1280, 720};  // viewport size in pixels
};

struct RaySegment {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};
};

inline float AspectOf(const CameraPose& c) { return c.pixelSize.y > 0 ? c.pixelSize.x / c.pixelSize.y : 1.0f; }

// World to the GL eye space (which looks down -z), so the house's +z forward maps to -z.
Mat4 ViewMatrixOf(const CameraPose& c);
Mat4 ProjectionMatrixOf(const CameraPose& c);
// point: (0,0) top-left to (1,1) bottom-right of the viewport.
RaySegment ViewportRay(const CameraPose& c, Vec2 point);
RaySegment PixelRay(const CameraPose& c, Vec2 pixel);
// Window pixel of a world point, z = distance along the camera's forward (negative behind it).
Vec3 WorldToPixel(const CameraPose& c, Vec3 world);

// Window pixels across that something `size` metres big at `centre` spans in the camera's view
// (by its distance, not its depth, so turning the camera does not change it).
float PixelsAcross(const CameraPose& c, Vec3 centre, float size);

// Six planes (xyz normal pointing inside, w distance) of a view-projection matrix.
struct Frustum {
    Vec4 planes[6];
    bool SphereVisible(Vec3 centre, float radius) const;
    bool BoxVisible(Vec3 boxMin, Vec3 boxMax) const;
};
Frustum FrustumOf(const Mat4& viewProjection);

}  // namespace gh::render
