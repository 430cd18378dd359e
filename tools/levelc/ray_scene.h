// ray_scene.h - closest-hit and any-hit ray queries over a fixed set of triangles, for the bake.
// Embree does the work where the build found it; elsewhere (the browser build's builder) a
// bounding-volume tree of our own answers the same questions.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace levelc {

struct RayHit {
    float distance = 0;
    int primitive = -1;  // the triangle's index
    float u = 0, v = 0;  // barycentric: point = (1-u-v) a + u b + v c
};

class RayScene {
public:
    virtual ~RayScene() = default;
    // First triangle along the ray within maxDistance (from either side).
    virtual bool Intersect(gh::Vec3 origin, gh::Vec3 direction, float maxDistance, RayHit& hit) const = 0;
    // Whether anything lies on the ray within maxDistance.
    virtual bool Occluded(gh::Vec3 origin, gh::Vec3 direction, float maxDistance) const = 0;
};

// corners: three a triangle. Safe to query from many threads at once.
std::unique_ptr<RayScene> MakeRayScene(const std::vector<gh::Vec3>& corners);
// Our own tree, whatever the build has (the tests hold both to the same answers).
std::unique_ptr<RayScene> MakeOwnRayScene(const std::vector<gh::Vec3>& corners);

}  // namespace levelc
