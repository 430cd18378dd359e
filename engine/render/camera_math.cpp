/*
 * Builds view and projection matrices from a CameraPose, converts between pixels and world space,
 * and tests bounds against the view frustum. Everything works from the values passed in and keeps
 * no state. ViewportRay and WorldToPixel use the same scaling in opposite directions, so a change
 * to one needs the matching change in the other.
 */
#include "engine/render/camera_math.h"

#include <algorithm>
#include <cmath>

namespace gh::render {

Mat4 ViewMatrixOf(const CameraPose& c) {
    // Inverse pose, then mirror z: the house is left-handed, GL's eye space right-handed.
    Mat4 inv = glm::mat4_cast(glm::conjugate(c.rotation)) * glm::translate(Mat4(1), -c.position);
    // The mirror comes after the inverse pose: a point 5 units ahead ends at z = -5.
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * inv;
}

Mat4 ProjectionMatrixOf(const CameraPose& c) {
    float aspect = AspectOf(c);
    if (c.orthographic) {
        // The size is half the view's height, so 10 shows 20 units from bottom to top.
        float h = c.orthographicSize;
        return glm::ortho(-h * aspect, h * aspect, -h, h, c.nearClip, c.farClip);
    }
    return glm::perspective(glm::radians(c.fieldOfView), aspect, c.nearClip, c.farClip);
}

RaySegment ViewportRay(const CameraPose& c, Vec2 point) {
    float nx = point.x * 2.0f - 1.0f;
    // Pixel y grows downwards and camera y upwards, hence the flip: 0 at the top becomes 1.
    float ny = 1.0f - point.y * 2.0f;
    float aspect = AspectOf(c);
    RaySegment r;
    if (c.orthographic) {
        float h = c.orthographicSize;
        r.origin = c.position + c.rotation * Vec3(nx * h * aspect, ny * h, 0.0f);
        r.direction = c.rotation * kForward;
    } else {
        float t = std::tan(glm::radians(c.fieldOfView) * 0.5f);
        r.origin = c.position;
        r.direction = glm::normalize(c.rotation * Vec3(nx * t * aspect, ny * t, 1.0f));
    }
    return r;
}

RaySegment PixelRay(const CameraPose& c, Vec2 pixel) {
    // A viewport of zero size would otherwise divide by zero.
    Vec2 size = glm::max(c.pixelSize, Vec2(1.0f));
    return ViewportRay(c, (pixel - c.pixelOrigin) / size);
}

float PixelsAcross(const CameraPose& c, Vec3 centre, float size) {
    if (c.orthographic) return size * c.pixelSize.y / (2.0f * std::max(c.orthographicSize, 1e-6f));
    // Inside the near distance the span stops growing.
    const float distance = std::max(glm::length(centre - c.position), c.nearClip);
    return size * c.pixelSize.y / (2.0f * std::tan(glm::radians(c.fieldOfView) * 0.5f) * distance);
}

Vec3 WorldToPixel(const CameraPose& c, Vec3 world) {
    Vec3 local = glm::conjugate(c.rotation) * (world - c.position);
    float aspect = AspectOf(c);
    float nx = 0, ny = 0;
    if (c.orthographic) {
        float h = c.orthographicSize;
        nx = local.x / (h * aspect);
        ny = local.y / h;
    } else {
        float t = std::tan(glm::radians(c.fieldOfView) * 0.5f);
        // Avoids dividing by zero beside the camera. Behind it z stays negative, which mirrors x
        // and y, so callers must check the returned z.
        float z = std::abs(local.z) > 1e-6f ? local.z : 1e-6f;
        nx = local.x / (z * t * aspect);
        ny = local.y / (z * t);
    }
    return {c.pixelOrigin.x + (nx + 1.0f) * 0.5f * c.pixelSize.x, c.pixelOrigin.y + (1.0f - ny) * 0.5f * c.pixelSize.y,
            local.z};
}

Frustum FrustumOf(const Mat4& m) {
    Frustum f;
    // glm indexes by column first, so a row is gathered across the four columns.
    Vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
    Vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
    Vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
    Vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
    // Clip space keeps x >= -w, which is row3 + row0 >= 0; the other five planes follow the same
    // way.
    f.planes[0] = row3 + row0;
    f.planes[1] = row3 - row0;
    f.planes[2] = row3 + row1;
    f.planes[3] = row3 - row1;
    f.planes[4] = row3 + row2;
    f.planes[5] = row3 - row2;
    // Unit normals make plane distances comparable with a sphere's radius.
    for (Vec4& p : f.planes) p /= glm::length(Vec3(p));
    return f;
}

bool Frustum::SphereVisible(Vec3 centre, float radius) const {
    // Errs towards visible: a sphere near a frustum corner can pass although it is outside.
    for (const Vec4& p : planes)
        if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
    return true;
}

// The box's corner farthest along each plane's normal decides.
bool Frustum::BoxVisible(Vec3 lo, Vec3 hi) const {
    for (const Vec4& p : planes) {
        const Vec3 far(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
        if (glm::dot(Vec3(p), far) + p.w < 0) return false;
    }
    return true;
}

}  // namespace gh::render
