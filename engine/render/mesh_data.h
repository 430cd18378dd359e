// mesh_data.h - triangle meshes on the CPU: the built-in primitives and OBJ files.
// Triangles wind so that the cross product of their edges points out of the surface.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace gh::render {

struct Vertex {
    Vec3 position{0};
    Vec3 normal{0, 1, 0};
    Vec2 uv{0};
};

// What models add to a vertex: a tangent (xyz, w the bitangent's sign) for normal maps, a second
// uv set (light maps), and up to four joints with their weights for skinning.
struct VertexExtra {
    Vec4 tangent{0};
    Vec2 uv1{0};
    Vec4 joints{0};
    Vec4 weights{0};
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<VertexExtra> extras;  // empty, or one per vertex
    std::vector<uint32_t> indices;
    Vec3 boundsCentre{0};
    float boundsRadius = 0;
    void ComputeBounds();
};

// Unit primitives: box 1x1x1, sphere diameter 1, cylinder and capsule 1 wide and 2 tall,
// quad 1x1 facing -z (towards a camera looking forward at it), plane 1x1 facing up.
bool IsPrimitiveName(std::string_view name);
std::optional<MeshData> MakePrimitive(std::string_view name);

// OBJ text (v, vt, vn, f; polygons are fanned; other statements ignored). Files from right-handed
// modelling tools are mirrored in z so that their front (-z) becomes the house's forward (+z).
// On failure: nullopt and "file:line: what" in error.
std::optional<MeshData> ParseObj(std::string_view text, const std::string& file, std::string& error);

}  // namespace gh::render
