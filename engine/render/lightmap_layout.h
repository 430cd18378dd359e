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

// --- still models (furniture) ------------------------------------------------------------------
// A piece of furniture is baked into one rectangle of the atlas. Its model is cut into pieces of
// neighbouring triangles that face within about 37 degrees of the piece's first; pieces facing
// the same way whose outlines keep apart share a chart, laid flat on its plane (the fronts of a
// row of books side by side), each chart framed by a one-texel gutter and packed on shelves. The
// layout depends only on the parts' triangles in the model's frame and the density, so the builder
// and the renderer arrive at the same one.
inline constexpr float kModelChartGutter = 1.0f;

struct ModelChartInput {
    int node = -1, mesh = -1, primitive = -1;  // which part: parts are laid out in this order
    const MeshData* data = nullptr;
    Mat4 matrix{1};  // the part in the model's frame
};

struct ModelChartPart {
    // The part's triangles again, each vertex split per chart: its source vertex and texel.
    std::vector<uint32_t> source;
    std::vector<Vec2> texel;        // texel position in the model's rectangle (x right, y down)
    std::vector<uint32_t> indices;  // three a triangle, into source and texel, in the part's order
    std::vector<int> chartOf;       // per triangle: its chart, -1 for a degenerate one
};

struct ModelCharts {
    Vec2 size{0};  // the rectangle, texels
    int charts = 0;
    std::vector<ModelChartPart> parts;  // one per input, in the inputs' order
    // Per chart: where it lies in the rectangle (its gutter included) and its texel extent.
    std::vector<Vec2> chartOrigin, chartSize;
};

ModelCharts LayoutModelCharts(const std::vector<ModelChartInput>& parts, float texelsPerMetre);

}  // namespace gh::render
