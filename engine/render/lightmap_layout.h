// lightmap_layout.h - where each face of a light-mapped box lies in the level's light map.
//
// The level builder bakes a box's six faces into one chart of the atlas; the renderer gives the
// box's mesh matching second texture coordinates. Both sides use these functions, so the chart is
// defined in one place. A chart depends only on the box's size and the texel density: two rows,
// the four sides (height y) below, top and bottom (depth z) above, each face framed by a gutter
// that the bake fills with its edge's light so filtering never reaches a neighbour's texels.
#pragma once
#include "engine/core/math.h"
#include "engine/render/mesh_data.h"

namespace gh::render {

inline constexpr float kLightmapGutter = 2.0f;  // texels around each face

// Faces of the unit box: 0 +x, 1 -x, 2 +z, 3 -z, 4 +y, 5 -y.
struct BoxFace {
    Vec3 normal, u, v;  // box-local: the face's outward normal and its two edge directions
};
const BoxFace& BoxFaceAxes(int face);
// The face a box-local outward normal belongs to.
int BoxFaceOf(Vec3 localNormal);
// The face's width and height in metres for a box of this size.
Vec2 BoxFaceSize(int face, Vec3 size);
// The face's lower corner inside the chart and the chart's whole extent, in texels.
Vec2 BoxFaceOrigin(int face, Vec3 size, float texelsPerMetre);
Vec2 BoxChartSize(Vec3 size, float texelsPerMetre);

// A point of a face, (a, b) in 0..1 along its u and v, in box-local coordinates (-0.5..0.5).
Vec3 BoxFacePoint(int face, Vec2 ab);

// Texel position (x right, y down the image) of a face point in a chart placed at chartOrigin.
Vec2 BoxTexel(int face, Vec2 ab, Vec3 size, float texelsPerMetre, Vec2 chartOrigin);
// The light map's texture coordinate of a texel position in an atlas of atlasSize texels (the
// image's first row is at the top, as the texture loader turns it).
inline Vec2 LightmapUV(Vec2 texel, Vec2 atlasSize) { return {texel.x / atlasSize.x, 1.0f - texel.y / atlasSize.y}; }

// The unit box with second texture coordinates into its chart (every vertex carries one).
MeshData MakeLightmappedBox(Vec3 size, float texelsPerMetre, Vec2 chartOrigin, Vec2 atlasSize);

}  // namespace gh::render
