#include "engine/render/lightmap_layout.h"

#include <algorithm>
#include <cmath>

namespace gh::render {

const BoxFace& BoxFaceAxes(int face) {
    static const BoxFace kFaces[6] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    return kFaces[std::clamp(face, 0, 5)];
}

int BoxFaceOf(Vec3 n) {
    Vec3 a = glm::abs(n);
    if (a.x >= a.y && a.x >= a.z) return n.x >= 0 ? 0 : 1;
    if (a.z >= a.y) return n.z >= 0 ? 2 : 3;
    return n.y >= 0 ? 4 : 5;
}

Vec2 BoxFaceSize(int face, Vec3 s) {
    switch (face) {
        case 0: case 1: return {s.z, s.y};
        case 2: case 3: return {s.x, s.y};
        default: return {s.x, s.z};
    }
}

Vec2 BoxFaceOrigin(int face, Vec3 s, float d) {
    const float g = kLightmapGutter;
    const float wz = s.z * d, wx = s.x * d, hy = s.y * d;
    switch (face) {
        case 0: return {g, g};
        case 1: return {g + wz + g, g};
        case 2: return {g + 2 * (wz + g), g};
        case 3: return {g + 2 * (wz + g) + wx + g, g};
        case 4: return {g, g + hy + g};
        default: return {g + wx + g, g + hy + g};
    }
}

Vec2 BoxChartSize(Vec3 s, float d) {
    const float g = kLightmapGutter;
    const float wz = s.z * d, wx = s.x * d, hy = s.y * d, hz = s.z * d;
    const float row1 = g + 2 * (wz + g) + 2 * (wx + g), row2 = g + 2 * (wx + g);
    return {std::max(row1, row2), g + hy + g + hz + g};
}

Vec3 BoxFacePoint(int face, Vec2 ab) {
    const BoxFace& f = BoxFaceAxes(face);
    return 0.5f * f.normal + (ab.x - 0.5f) * f.u + (ab.y - 0.5f) * f.v;
}

Vec2 BoxTexel(int face, Vec2 ab, Vec3 size, float d, Vec2 chartOrigin) {
    return chartOrigin + BoxFaceOrigin(face, size, d) + ab * BoxFaceSize(face, size) * d;
}

MeshData MakeLightmappedBox(Vec3 size, float d, Vec2 chartOrigin, Vec2 atlasSize) {
    MeshData m = *MakePrimitive("box");
    m.extras.resize(m.vertices.size());
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vertex& v = m.vertices[i];
        const int face = BoxFaceOf(v.normal);
        const BoxFace& f = BoxFaceAxes(face);
        const Vec2 ab(glm::dot(v.position, f.u) + 0.5f, glm::dot(v.position, f.v) + 0.5f);
        m.extras[i].uv1 = LightmapUV(BoxTexel(face, ab, size, d, chartOrigin), atlasSize);
    }
    return m;
}

}  // namespace gh::render
