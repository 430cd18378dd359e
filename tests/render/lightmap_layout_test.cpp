// Light-map charts of furniture models: every triangle gets texels of its own (no two share a
// texel centre, so one face's light never lands on another), faces keep their size on the map,
// and the layout is the same whatever order the renderer lists the parts in.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/render/lightmap_layout.h"
#include "engine/render/model_data.h"

namespace {

using namespace gh;
using namespace gh::render;

std::optional<Model> Committed(const std::string& name) {
    const std::string path = std::string(GH_TEST_CONTENT_DIR) + "/models/" + name + ".glb";
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto m = ParseGlb(bytes.data(), bytes.size(), path, error);
    EXPECT_TRUE(m) << error;
    return m;
}

std::vector<ModelChartInput> PartsAtRest(const Model& m, std::vector<Mat4>& matrices) {
    m.NodeMatrices(m.RestPose(), matrices);
    std::vector<ModelChartInput> in;
    for (size_t n = 0; n < m.nodes.size(); ++n) {
        const ModelNode& node = m.nodes[n];
        if (node.mesh < 0 || node.collision) continue;
        for (size_t p = 0; p < m.meshes[size_t(node.mesh)].primitives.size(); ++p)
            in.push_back({int(n), node.mesh, int(p), &m.meshes[size_t(node.mesh)].primitives[p].mesh, matrices[n]});
    }
    return in;
}

float Area2(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// A bookshelf (a row of books: many small faces facing alike), a chair (legs and rails), a rug
// (flat on the floor, its underside never seen).
TEST(ModelCharts, TrianglesOwnTheirTexelsKeepTheirSizeAndIgnorePartOrder) {
    for (const char* name : {"bookshelf", "chair_wood", "rug", "grandfather_clock"}) {
        SCOPED_TRACE(name);
        auto model = Committed(name);
        ASSERT_TRUE(model);
        std::vector<Mat4> matrices;
        const std::vector<ModelChartInput> in = PartsAtRest(*model, matrices);
        constexpr float kDensity = 10;
        const ModelCharts laid = LayoutModelCharts(in, kDensity);
        ASSERT_EQ(laid.parts.size(), in.size());
        ASSERT_GT(laid.charts, 0);

        const int W = int(laid.size.x), H = int(laid.size.y);
        std::vector<int> owner(size_t(W) * size_t(H), -1);
        int triangle = 0, mapped = 0;
        for (size_t pi = 0; pi < in.size(); ++pi) {
            const ModelChartPart& part = laid.parts[pi];
            const MeshData& mesh = *in[pi].data;
            ASSERT_EQ(part.indices.size(), mesh.indices.size());
            for (size_t t = 0; t < part.chartOf.size(); ++t, ++triangle) {
                Vec2 uv[3];
                Vec3 p[3];
                for (int k = 0; k < 3; ++k) {
                    const uint32_t v = part.indices[t * 3 + size_t(k)];
                    ASSERT_EQ(part.source[v], mesh.indices[t * 3 + size_t(k)]);
                    uv[k] = part.texel[v];
                    p[k] = Vec3(in[pi].matrix * Vec4(mesh.vertices[part.source[v]].position, 1));
                    ASSERT_TRUE(uv[k].x >= 0 && uv[k].y >= 0 && uv[k].x <= laid.size.x && uv[k].y <= laid.size.y);
                }
                if (part.chartOf[t] < 0) continue;
                ++mapped;
                // Laid flat on a plane within 37 degrees of its own: between 0.8 and 1 of its size.
                const float world = glm::length(glm::cross(p[1] - p[0], p[2] - p[0])) * kDensity * kDensity;
                const float flat = std::fabs(Area2(uv[0], uv[1], uv[2]));
                EXPECT_LE(flat, world * 1.001f + 1e-4f) << "triangle " << t << " of part " << pi;
                EXPECT_GE(flat, world * 0.79f - 1e-4f) << "triangle " << t << " of part " << pi;
                // The texel centres inside it belong to it alone.
                const Vec2 lo = glm::min(uv[0], glm::min(uv[1], uv[2])), hi = glm::max(uv[0], glm::max(uv[1], uv[2]));
                const float sign = Area2(uv[0], uv[1], uv[2]) > 0 ? 1.0f : -1.0f;
                for (int y = int(lo.y); y <= int(hi.y) && y < H; ++y)
                    for (int x = int(lo.x); x <= int(hi.x) && x < W; ++x) {
                        const Vec2 c(float(x) + 0.5f, float(y) + 0.5f);
                        constexpr float kEdge = 1e-3f;  // a centre on a shared edge counts for neither
                        if (sign * Area2(uv[0], uv[1], c) < kEdge || sign * Area2(uv[1], uv[2], c) < kEdge ||
                            sign * Area2(uv[2], uv[0], c) < kEdge)
                            continue;
                        int& o = owner[size_t(y) * size_t(W) + size_t(x)];
                        // Triangles of one flat piece may meet; they never lie on each other.
                        EXPECT_EQ(o, -1) << "texel " << x << "," << y << " under triangles " << o << " and " << triangle;
                        o = triangle;
                    }
            }
        }
        EXPECT_GT(mapped, triangle / 2);

        // Listed backwards (as another build of the renderer might): the same texels.
        std::vector<ModelChartInput> reversed(in.rbegin(), in.rend());
        const ModelCharts again = LayoutModelCharts(reversed, kDensity);
        EXPECT_EQ(again.size, laid.size);
        for (size_t pi = 0; pi < in.size(); ++pi) EXPECT_EQ(again.parts[in.size() - 1 - pi].texel, laid.parts[pi].texel);
    }
}

}  // namespace
