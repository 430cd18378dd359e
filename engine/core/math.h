// math.h - vectors, rotations and small helpers shared by every module (glm underneath).
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace gh {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

// Axes of the house: +Y up, +Z forward, +X right (left-handed feel, as level authors think of it).
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};

inline Quat QuatIdentity() { return Quat(1, 0, 0, 0); }
// Rotation from Euler angles in degrees, applied Z, then X, then Y (yaw last), like a head on a neck.
Quat EulerDegrees(Vec3 degrees);
Quat EulerDegrees(float x, float y, float z);
// Inverse of EulerDegrees, each angle in [0, 360).
Vec3 ToEulerDegrees(Quat q);
Quat AngleAxisDegrees(float degrees, Vec3 axis);
// Unsigned angle between two directions, in degrees.
float AngleDegrees(Vec3 a, Vec3 b);
float MoveTowards(float current, float target, float maxDelta);
float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);
float Repeat(float t, float length);

}  // namespace gh
