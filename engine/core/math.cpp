/*
 * Converts between Euler angles in degrees and quaternions, and supplies small scalar helpers.
 * Both conversions rely on the same yaw, pitch, roll order, so a change to one needs the matching
 * change in the other.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

namespace gh {

Quat EulerDegrees(float x, float y, float z) {
    // Yaw (Y) applied last, then pitch (X), then roll (Z) innermost.
    Quat qy = glm::angleAxis(glm::radians(y), Vec3(0, 1, 0));
    Quat qx = glm::angleAxis(glm::radians(x), Vec3(1, 0, 0));
    Quat qz = glm::angleAxis(glm::radians(z), Vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

Quat EulerDegrees(Vec3 d) { return EulerDegrees(d.x, d.y, d.z); }

static float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    // Rounding noise just below a full turn becomes 0, so -0.00001 does not come out as nearly
    // 360.
    if (a >= 360.0f - 1e-4f) a = 0;
    return a;
}

Vec3 ToEulerDegrees(Quat q) {
    // Inverse of R = Ry * Rx * Rz.
    Mat4 m = glm::mat4_cast(glm::normalize(q));
    float sx = -m[2][1];  // row 1, column 2
    // Rounding can push the sine slightly past 1, where asin returns NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Near a pitch of 90 degrees up or down, yaw and roll turn about the same axis, so roll is set
    // to 0 and yaw carries the whole turn.
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return Vec3(Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z)));
}

Quat AngleAxisDegrees(float degrees, Vec3 axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

float AngleDegrees(Vec3 a, Vec3 b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-8f || lb < 1e-8f) return 0;
    float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
}

float MoveTowards(float current, float target, float maxDelta) {
    // Returning the target itself prevents overshooting.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
float Clamp01(float v) { return Clamp(v, 0, 1); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
// Floor keeps negative input in range: Repeat(-1, 5) is 4.
float Repeat(float t, float length) { return length > 0 ? t - std::floor(t / length) * length : 0; }

}  // namespace gh
