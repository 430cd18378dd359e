/*
 * Assigns light map texels to surfaces, by fixed formulas for boxes and by a search for arbitrary
 * models. A box vertex goes from its normal to a face, from there to a position on that face, then
 * to a texel and a texture coordinate. A model's triangles are grouped into pieces, the pieces are
 * laid on flat charts, the charts are packed into one rectangle, and the vertices are then split
 * per chart. Nothing is kept between calls, and equal inputs in equal order lead to the same
 * layout, which whoever bakes and whoever draws both depend on.
 */
#include "engine/render/lightmap_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>

namespace gh::render {

// In each row v cross u gives the normal, so the faces are all laid out with the same handedness.
// A number outside 0..5 is clamped to the nearest face.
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
    // Ties go to x, then z, then y: (1, 1, 0) is face 0. A zero vector also lands on face 0.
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

// For a box of (2, 3, 1) metres at 10 texels a metre, the sides start at x = 2, 14, 26 and 48 with
// y = 2, and the top and bottom at (2, 34) and (24, 34). The order of widths (z, z, x, x) must
// agree with BoxFaceSize, or faces would overlap.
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

// Closes both rows with a last gutter. The box of (2, 3, 1) at density 10 takes 70 x 46 texels:
// face 3 starts at 48, is 20 wide and has 2 after it. Extents are not rounded, so they can be
// fractional.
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
        // The inverse of BoxFacePoint: the unit box spans -0.5..0.5 along each axis, so adding a
        // half gives 0..1. The face comes from the normal, so a corner needs a separate vertex for
        // each face it belongs to.
        const Vec2 ab(glm::dot(v.position, f.u) + 0.5f, glm::dot(v.position, f.v) + 0.5f);
        m.extras[i].uv1 = LightmapUV(BoxTexel(face, ab, size, d, chartOrigin), atlasSize);
    }
    return m;
}

namespace {

// Charts lie on the plane of their first triangle: up (or z, for faces looking up or down) stays
// the chart's v, so the flat faces of boxy furniture come out square to the texels.
void ChartAxes(Vec3 n, Vec3& u, Vec3& v) {
    const Vec3 a = glm::abs(n);
    // An up direction parallel to the normal would leave nothing to normalize after the
    // projection, hence the switch to z for mostly vertical normals. For n = (0, 1, 0) this gives
    // v = (0, 0, 1) and u = (-1, 0, 0).
    const Vec3 up = (a.y >= a.x && a.y >= a.z) ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    v = glm::normalize(up - n * glm::dot(n, up));
    u = glm::cross(v, n);
}

using PointKey = std::array<long long, 3>;
// Rounds to ten-thousandths of a unit so that corners can be compared as integers: 0.50001 and
// 0.50004 both become 5000.
PointKey KeyOf(Vec3 p) {
    return {std::llround(double(p.x) * 1e4), std::llround(double(p.y) * 1e4), std::llround(double(p.z) * 1e4)};
}

}  // namespace

ModelCharts LayoutModelCharts(const std::vector<ModelChartInput>& inputs, float d) {
    constexpr float kSamePiece = 0.8f;   // cosine between a triangle's normal and its piece's first
    constexpr float kSamePlane = 0.98f;  // pieces facing this much alike may share a chart
    constexpr float kApart = 1.5f;       // texels kept between the pieces of one chart
    const float g = kModelChartGutter;
    ModelCharts out;
    out.parts.resize(inputs.size());
    std::vector<size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Charts are made in this order, so it shapes the whole layout. The input index as last key
    // makes the order total, since std::sort does not keep equal elements in place. Results are
    // still stored under the input's own index.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const ModelChartInput &x = inputs[a], &y = inputs[b];
        if (x.node != y.node) return x.node < y.node;
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        if (x.primitive != y.primitive) return x.primitive < y.primitive;
        return a < b;
    });
    // A piece: neighbouring triangles facing alike. Pieces facing the same way whose outlines
    // keep apart on their plane share one chart (the fronts of a shelf of books lie side by side
    // as they stand), so small faces do not each pay for a gutter.
    struct Piece {
        size_t part;
        std::vector<int> triangles;
        Vec3 normal;
        Vec2 lo, hi;  // on its chart's plane, texels
    };
    struct Chart {
        Vec3 normal, u, v;
        std::vector<Vec2> los, his;  // its pieces' outlines
        Vec2 lo{1e30f}, hi{-1e30f};
        Vec2 size{0};
        Vec2 origin{0};
    };
    std::vector<Chart> charts;
    std::vector<std::vector<Vec3>> positions(inputs.size());
    // The result is already in texels, so the spacing and gutter constants apply to it directly.
    // It is relative to the model's origin and can be negative until the chart's lo is subtracted.
    auto flatOf = [&](const Chart& c, Vec3 p) { return Vec2(glm::dot(p, c.u) * d, -glm::dot(p, c.v) * d); };  // image rows run down
    for (size_t pi : order) {
        const ModelChartInput& in = inputs[pi];
        ModelChartPart& part = out.parts[pi];
        // A part without data keeps its empty entry, so out.parts still lines up with the inputs.
        if (!in.data) continue;
        const MeshData& m = *in.data;
        const size_t triangles = m.indices.size() / 3;
        std::vector<Vec3>& p = positions[pi];
        p.resize(m.vertices.size());
        for (size_t i = 0; i < p.size(); ++i) p[i] = Vec3(in.matrix * Vec4(m.vertices[i].position, 1));
        std::vector<Vec3> normal(triangles);
        std::vector<bool> degenerate(triangles);
        for (size_t t = 0; t < triangles; ++t) {
            const Vec3 a = p[m.indices[t * 3]], b = p[m.indices[t * 3 + 1]], c = p[m.indices[t * 3 + 2]];
            const Vec3 n = glm::cross(b - a, c - a);
            const float len = glm::length(n);
            // Written as a negated comparison so that a NaN length counts as degenerate too.
            // Marked triangles join no piece and keep chart -1, but their indices are still
            // emitted at the end.
            degenerate[t] = !(len > 1e-10f);
            normal[t] = degenerate[t] ? Vec3(0, 1, 0) : n / len;
            // The underside standing on the floor is never seen: no texels for it.
            if (normal[t].y < -0.9f && std::max({a.y, b.y, c.y}) < 0.01f) degenerate[t] = true;
        }
        // Triangles meet where they share an edge's two corners (by position: flat-shaded
        // faces have corners of their own).
        std::map<std::array<long long, 6>, std::vector<int>> edges;
        auto edgeKey = [&](uint32_t i, uint32_t j) {
            PointKey a = KeyOf(p[i]), b = KeyOf(p[j]);
            // Neighbouring triangles usually run along a shared edge in opposite directions;
            // ordering the two ends gives both the same key.
            if (b < a) std::swap(a, b);
            return std::array<long long, 6>{a[0], a[1], a[2], b[0], b[1], b[2]};
        };
        for (size_t t = 0; t < triangles; ++t)
            if (!degenerate[t])
                for (int e = 0; e < 3; ++e) edges[edgeKey(m.indices[t * 3 + size_t(e)], m.indices[t * 3 + size_t((e + 1) % 3)])].push_back(int(t));
        part.chartOf.assign(triangles, -1);
        std::vector<bool> taken(triangles, false);
        for (size_t seed = 0; seed < triangles; ++seed) {
            if (degenerate[seed] || taken[seed]) continue;
            Piece piece{pi, {int(seed)}, normal[seed], Vec2(0), Vec2(0)};
            taken[seed] = true;
            // A flood fill that grows the list it walks, so it goes by index: push_back may move
            // the storage. Neighbours are compared with the seed's normal, not with the triangle
            // they were reached from, so a curve cannot drift: on a strip bending 20 degrees a
            // step, the second triangle joins (cosine 0.94) and the third (0.77) is left for a
            // later seed.
            for (size_t q = 0; q < piece.triangles.size(); ++q) {
                const size_t t = size_t(piece.triangles[q]);
                for (int e = 0; e < 3; ++e)
                    for (int o : edges[edgeKey(m.indices[t * 3 + size_t(e)], m.indices[t * 3 + size_t((e + 1) % 3)])])
                        if (!taken[size_t(o)] && glm::dot(normal[size_t(o)], piece.normal) > kSamePiece) {
                            taken[size_t(o)] = true;
                            piece.triangles.push_back(o);
                        }
            }
            std::sort(piece.triangles.begin(), piece.triangles.end());
            auto outline = [&](const Chart& c, Vec2& lo, Vec2& hi) {
                lo = Vec2(1e30f), hi = Vec2(-1e30f);
                for (int t : piece.triangles)
                    for (int k = 0; k < 3; ++k) {
                        const Vec2 f = flatOf(c, p[m.indices[size_t(t) * 3 + size_t(k)]]);
                        lo = glm::min(lo, f), hi = glm::max(hi, f);
                    }
            };
            // Takes the first chart that fits. The chart list spans all parts, so pieces of
            // different parts can share one.
            int home = -1;
            for (size_t ci = 0; ci < charts.size() && home < 0; ++ci) {
                Chart& c = charts[ci];
                if (glm::dot(c.normal, piece.normal) <= kSamePlane) continue;
                bool facing = true;  // every triangle as near the chart's plane as to its piece's
                // A piece within about 11 degrees of the chart can hold triangles leaning a
                // further 37 from its own normal. Testing each one stops them being squashed when
                // projected on the chart's plane.
                for (int t : piece.triangles) facing = facing && glm::dot(c.normal, normal[size_t(t)]) > kSamePiece;
                if (!facing) continue;
                Vec2 lo, hi;
                outline(c, lo, hi);
                bool clear = true;
                // Outlines are bounding rectangles, and a gap of more than kApart on one axis is
                // enough. Against a piece ending at x = 10, one starting at 12 passes and one
                // starting at 11.4 does not, unless y separates them.
                for (size_t k = 0; k < c.los.size() && clear; ++k)
                    clear = lo.x > c.his[k].x + kApart || hi.x < c.los[k].x - kApart || lo.y > c.his[k].y + kApart || hi.y < c.los[k].y - kApart;
                if (clear) home = int(ci), piece.lo = lo, piece.hi = hi;
            }
            if (home < 0) {
                Chart& c = charts.emplace_back();
                c.normal = piece.normal;
                ChartAxes(c.normal, c.u, c.v);
                outline(c, piece.lo, piece.hi);
                home = int(charts.size() - 1);
            }
            // Looked up again by index, because adding a chart may have moved the others in
            // memory.
            Chart& c = charts[size_t(home)];
            c.los.push_back(piece.lo), c.his.push_back(piece.hi);
            c.lo = glm::min(c.lo, piece.lo), c.hi = glm::max(c.hi, piece.hi);
            for (int t : piece.triangles) part.chartOf[size_t(t)] = home;
        }
    }
    // Sized only now, when no more pieces can widen a chart. The small slack keeps rounding noise
    // from costing a texel: an extent of 8.0004 gives 8 plus 2 of gutter, 8.2 gives 9 plus 2, and
    // a zero extent still gets one texel.
    for (Chart& c : charts) c.size = glm::max(glm::ceil(c.hi - c.lo - 1e-3f), Vec2(1)) + 2 * g;
    // Shelves, tallest first; of a few widths the one that wastes least.
    double area = 0;
    float widest = 0, total = 0;
    for (const Chart& c : charts) area += double(c.size.x) * c.size.y, widest = std::max(widest, c.size.x), total += c.size.x;
    std::vector<int> byHeight(charts.size());
    std::iota(byHeight.begin(), byHeight.end(), 0);
    std::stable_sort(byHeight.begin(), byHeight.end(), [&](int a, int b) { return charts[size_t(a)].size.y > charts[size_t(b)].size.y; });
    // With place false this only measures, so widths can be tried without touching the charts.
    // Tallest first means the first chart on a shelf sets its height. The width must be at least
    // the widest chart, or that chart would stick out.
    auto shelve = [&](float width, bool place) {
        float x = 0, y = 0, shelf = 0, used = 0;
        for (int ci : byHeight) {
            Chart& c = charts[size_t(ci)];
            if (x + c.size.x > width) x = 0, y += shelf, shelf = 0;
            if (place) c.origin = Vec2(x, y);
            x += c.size.x;
            used = std::max(used, x);
            shelf = std::max(shelf, c.size.y);
        }
        return Vec2(used, y + shelf);
    };
    float bestWidth = std::max(widest, total);
    double bestArea = 1e300;
    const float side = std::ceil(float(std::sqrt(area)));
    // Tries 17 widths from 0.7 to 1.5 times the side of a square of the charts' total area.
    for (int k = 0; k <= 16; ++k) {
        const float width = std::max(widest, std::ceil(side * (0.7f + 0.05f * float(k))));
        const Vec2 size = shelve(width, false);
        // Squarer wins a tie: the atlas packs those better.
        const double waste = double(size.x) * size.y + 0.01 * std::fabs(double(size.x - size.y));
        // At equal area, 40 x 40 scores 1600 and 80 x 20 scores 1600.6, so the square is kept. An
        // exact tie stays with the earlier, narrower width.
        if (waste < bestArea) bestArea = waste, bestWidth = width;
    }
    // The second run at the chosen width writes the origins, which the copies and texel positions
    // below read.
    const Vec2 packed = shelve(bestWidth, true);
    out.size = charts.empty() ? Vec2(0) : packed;
    out.charts = int(charts.size());
    for (const Chart& c : charts) out.chartOrigin.push_back(c.origin), out.chartSize.push_back(c.size);
    // Vertices of their own per chart; a degenerate triangle takes its part's first texel.
    for (size_t pi = 0; pi < inputs.size(); ++pi) {
        ModelChartPart& part = out.parts[pi];
        if (!inputs[pi].data) continue;
        const MeshData& m = *inputs[pi].data;
        std::map<std::pair<uint32_t, int>, uint32_t> split;
        // Stands for a part with no charted triangle at all: the middle of the first texel inside
        // the rectangle's corner gutter.
        Vec2 fallback(g + 0.5f);
        for (size_t t = 0; t < part.chartOf.size(); ++t)
            if (part.chartOf[t] >= 0) {
                const Chart& c = charts[size_t(part.chartOf[t])];
                fallback = c.origin + Vec2(g + 0.5f);
                break;
            }
        for (size_t t = 0; t < part.chartOf.size(); ++t) {
            const int ci = part.chartOf[t];
            for (int k = 0; k < 3; ++k) {
                const uint32_t src = m.indices[t * 3 + size_t(k)];
                // Keyed by source vertex and chart: a vertex used in charts 2 and 3 gets two
                // entries, while triangles within one chart share theirs. The size read here is
                // the new entry's index, so source and texel must grow together.
                auto [it, fresh] = split.try_emplace({src, ci}, uint32_t(part.source.size()));
                if (fresh) {
                    part.source.push_back(src);
                    if (ci < 0) {
                        part.texel.push_back(fallback);
                    } else {
                        const Chart& c = charts[size_t(ci)];
                        // Moves the piece from the chart's plane into the rectangle. With origin
                        // (20, 0), lo (-3, -8) and a flat position of (1, -2), the texel is (25,
                        // 7).
                        part.texel.push_back(c.origin + Vec2(g) + (flatOf(c, positions[pi][src]) - c.lo));
                    }
                }
                part.indices.push_back(it->second);
            }
        }
    }
    return out;
}

}  // namespace gh::render
