// Test geometry: houses built from boxes, as triangle soup for the navigation bake.
#pragma once
#include <utility>
#include <vector>

#include "engine/core/math.h"

namespace gh::test {

struct Soup {
    std::vector<Vec3> vertices;
    std::vector<int> indices;
    std::vector<std::pair<Vec3, Vec3>> boxes;  // the same, as boxes (lowest and highest corner)

    void Box(Vec3 lo, Vec3 hi) {
        boxes.emplace_back(lo, hi);
        const int b = int(vertices.size());
        for (int i = 0; i < 8; ++i)
            vertices.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        // Two triangles per face; the baker does not care which way they wind.
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (auto& f : faces)
            for (int t : {f[0], f[1], f[2], f[0], f[2], f[3]}) indices.push_back(b + t);
    }
};

// Three rooms in a row along x (A: 0-5, B: 5-10, C: 10-15, 6 m deep), joined by 1.2 m doorways at
// z 2.4-3.6, and in room C a stair of twelve 0.25 m steps up the +z direction to an upper floor at
// y 3.0 that covers the whole house except the stairwell.
inline Soup ThreeRoomHouse(int storeys = 2) {
    Soup s;
    const float wall = 0.2f, h = 2.8f;
    s.Box({0, -0.2f, 0}, {15, 0, 6});                     // ground floor
    s.Box({0, 0, 0}, {15, h, wall});                      // south wall
    s.Box({0, 0, 6 - wall}, {15, h, 6});                  // north wall
    s.Box({0, 0, 0}, {wall, h, 6});                       // west wall
    s.Box({15 - wall, 0, 0}, {15, h, 6});                 // east wall
    for (float x : {5.0f, 10.0f}) {                       // inner walls with doorways
        s.Box({x - wall / 2, 0, 0}, {x + wall / 2, h, 2.4f});
        s.Box({x - wall / 2, 0, 3.6f}, {x + wall / 2, h, 6});
    }
    if (storeys < 2) return s;
    for (int i = 0; i < 12; ++i)                          // stair against the east wall
        s.Box({13.5f, 0, 1.0f + 0.3f * i}, {14.8f, 0.25f * (i + 1), 1.0f + 0.3f * (i + 1)});
    s.Box({0, h, 0}, {13.5f, 3.0f, 6});                   // upper floor
    s.Box({13.5f, h, 4.6f}, {15, 3.0f, 6});               // landing
    return s;
}

}  // namespace gh::test
