/*
 * Builds triangle meshes in memory, either from a primitive's name or from OBJ text. The shape
 * helpers append to a MeshData and use its current vertex count as their index base, so several
 * shapes can be combined in one mesh. MakePrimitive picks the helpers, then lets OrientTriangles
 * settle the winding and ComputeBounds measure the result. ParseObj mirrors positions and normals
 * as it reads them, shares one vertex between equal face corners, and fills in absent normals only
 * after the last face is known.
 */
#include "engine/render/mesh_data.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <map>
#include <tuple>

namespace gh::render {
namespace {

constexpr float kPi = 3.14159265358979f;

// Makes every triangle wind outwards, judged by its vertices' normals.
void OrientTriangles(MeshData& m) {
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vertex& a = m.vertices[m.indices[i]];
        const Vertex& b = m.vertices[m.indices[i + 1]];
        const Vertex& c = m.vertices[m.indices[i + 2]];
        Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        // In the quad primitive the corners (-0.5,-0.5), (0.5,-0.5), (0.5,0.5) give a cross
        // product along +z while the normals sum to (0,0,-3). The dot product is negative, so the
        // last two corners swap. A zero-area triangle, as at the sphere's top pole, gives 0 and
        // stays as it is.
        if (glm::dot(face, a.normal + b.normal + c.normal) < 0) std::swap(m.indices[i + 1], m.indices[i + 2]);
    }
}

// right and up are half-edges: the corners lie at centre plus or minus each, so vectors of length
// 0.5 make a 1x1 quad. The normal is stored as given, and OrientTriangles later turns the winding
// to agree with it.
void AddQuad(MeshData& m, Vec3 centre, Vec3 right, Vec3 up, Vec3 normal) {
    uint32_t base = uint32_t(m.vertices.size());
    m.vertices.push_back({centre - right - up, normal, {0, 0}});
    m.vertices.push_back({centre + right - up, normal, {1, 0}});
    m.vertices.push_back({centre + right + up, normal, {1, 1}});
    m.vertices.push_back({centre - right + up, normal, {0, 1}});
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + k);
}

MeshData MakeBox() {
    // Faces share no vertices, because a corner needs a different normal and uv on each of its
    // three faces: 6 faces of 4 give 24 vertices.
    MeshData m;
    const float h = 0.5f;
    // Right and up as seen by someone facing each face from outside.
    AddQuad(m, {0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1});
    // Looking at the +z face from outside means looking along -z, where the right hand side is -x;
    // hence the negative right vector.
    AddQuad(m, {0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
    AddQuad(m, {h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0});
    AddQuad(m, {-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0});
    AddQuad(m, {0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
    AddQuad(m, {0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
    return m;
}

// Rings of latitude from the top pole down; yOffset lifts the upper half (capsule).
void AddSphereBand(MeshData& m, float radius, int slices, int stackFrom, int stackTo, int stacks, float yShift) {
    // stacks counts the rings of a whole sphere, and stackFrom to stackTo picks the part to build,
    // both ends included. With 16 stacks, 0 to 8 is the upper half, since ring 8 has phi = pi / 2,
    // the equator.
    uint32_t base = uint32_t(m.vertices.size());
    int rows = stackTo - stackFrom + 1;
    for (int s = stackFrom; s <= stackTo; ++s) {
        float phi = kPi * float(s) / float(stacks);
        // The ring closes with a second vertex at the starting angle, so that u can reach 1 there
        // instead of jumping back to 0. 24 slices therefore give 25 vertices per ring.
        for (int i = 0; i <= slices; ++i) {
            float theta = 2.0f * kPi * float(i) / float(slices);
            Vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            m.vertices.push_back({n * radius + Vec3(0, yShift, 0), n, {float(i) / float(slices), 1.0f - float(s) / float(stacks)}});
        }
    }
    for (int r = 0; r + 1 < rows; ++r)
        for (int i = 0; i < slices; ++i) {
            // a and b are neighbours on ring r, c and d the ones below them. With 24 slices, r = 1
            // and i = 2: a = base + 27, b = base + 28, c = base + 52, d = base + 53.
            uint32_t a = base + uint32_t(r * (slices + 1) + i), b = a + 1, c = a + uint32_t(slices + 1), d = c + 1;
            for (uint32_t k : {a, c, b, b, c, d}) m.indices.push_back(k);
        }
}

void AddTube(MeshData& m, float radius, float y0, float y1, int slices) {
    // The tube is open at both ends and its normals are horizontal; a cylinder gets its caps from
    // AddDisc, a capsule from two half spheres.
    uint32_t base = uint32_t(m.vertices.size());
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i <= slices; ++i) {
            float theta = 2.0f * kPi * float(i) / float(slices);
            Vec3 n(std::cos(theta), 0, std::sin(theta));
            m.vertices.push_back({Vec3(n.x * radius, row ? y1 : y0, n.z * radius), n, {float(i) / float(slices), float(row)}});
        }
    for (int i = 0; i < slices; ++i) {
        uint32_t a = base + uint32_t(i), b = a + 1, c = a + uint32_t(slices + 1), d = c + 1;
        for (uint32_t k : {a, b, c, b, d, c}) m.indices.push_back(k);
    }
}

void AddDisc(MeshData& m, float radius, float y, float ny, int slices) {
    // The rim gets vertices of its own, even where a tube ends at the same place, because the
    // cap's normals point along y and the tube's point sideways.
    uint32_t centre = uint32_t(m.vertices.size());
    m.vertices.push_back({Vec3(0, y, 0), Vec3(0, ny, 0), {0.5f, 0.5f}});
    for (int i = 0; i <= slices; ++i) {
        float theta = 2.0f * kPi * float(i) / float(slices);
        Vec3 p(std::cos(theta) * radius, y, std::sin(theta) * radius);
        // Maps the disc into the unit uv square: with radius 0.5, x = 0.5 gives u = 1 and x = -0.5
        // gives u = 0.
        m.vertices.push_back({p, Vec3(0, ny, 0), {0.5f + p.x / (2 * radius), 0.5f + p.z / (2 * radius)}});
    }
    for (int i = 0; i < slices; ++i)
        for (uint32_t k : {centre, centre + 1 + uint32_t(i), centre + 2 + uint32_t(i)}) m.indices.push_back(k);
}

// Reads count numbers separated by spaces or tabs and ignores what follows the last one, such as a
// fourth value after 'v'. On failure the entries before the bad one have already been written.
bool ParseFloats(std::string_view s, float* out, int count) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        const char* b = s.data() + pos;
        const char* e = s.data() + s.size();
#ifdef __EMSCRIPTEN__
        // The browser toolchain's library has no floating-point from_chars; strtof on a bounded copy.
        size_t n = 0;
        while (b + n < e && !std::isspace(static_cast<unsigned char>(b[n]))) ++n;
        // strtof needs a terminating zero, which a view into the middle of the text does not have.
        std::string word(b, n);
        char* end = nullptr;
        out[i] = std::strtof(word.c_str(), &end);
        if (n == 0 || end != word.c_str() + n) return false;
        const char* p = b + n;
#else
        auto [p, ec] = std::from_chars(b, e, out[i]);
        // Covers a missing number as well as one out of a float's range: an empty range is
        // reported as an invalid argument.
        if (ec != std::errc()) return false;
#endif
        pos = size_t(p - s.data());
    }
    return true;
}

}  // namespace

void MeshData::ComputeBounds() {
    // Without vertices the bounds keep the values they had.
    if (vertices.empty()) return;
    Vec3 lo = vertices[0].position, hi = lo;
    for (const Vertex& v : vertices) lo = glm::min(lo, v.position), hi = glm::max(hi, v.position);
    // The centre is the middle of the axis-aligned box and the radius reaches the farthest vertex
    // from it. For the box primitive that is the origin and about 0.866, the distance to a corner.
    boundsCentre = (lo + hi) * 0.5f;
    boundsRadius = 0;
    for (const Vertex& v : vertices) boundsRadius = std::max(boundsRadius, glm::length(v.position - boundsCentre));
}

bool IsPrimitiveName(std::string_view n) {
    // Keep this list in step with the branches of MakePrimitive.
    return n == "box" || n == "cylinder" || n == "sphere" || n == "capsule" || n == "quad" || n == "plane";
}

std::optional<MeshData> MakePrimitive(std::string_view name) {
    MeshData m;
    const int slices = 24;
    if (name == "box") {
        m = MakeBox();
    } else if (name == "sphere") {
        AddSphereBand(m, 0.5f, slices, 0, 16, 16, 0);
    } else if (name == "cylinder") {
        AddTube(m, 0.5f, -1, 1, slices);
        AddDisc(m, 0.5f, 1, 1, slices);
        AddDisc(m, 0.5f, -1, -1, slices);
    } else if (name == "capsule") {
        // The half spheres of radius 0.5 are centred at y = 0.5 and y = -0.5 with the tube between
        // them, so the capsule spans -1 to 1.
        AddSphereBand(m, 0.5f, slices, 0, 8, 16, 0.5f);
        AddTube(m, 0.5f, -0.5f, 0.5f, slices);
        AddSphereBand(m, 0.5f, slices, 8, 16, 16, -0.5f);
    } else if (name == "quad") {
        AddQuad(m, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1});
    } else if (name == "plane") {
        AddQuad(m, {0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}, {0, 1, 0});
    } else {
        return std::nullopt;
    }
    OrientTriangles(m);
    m.ComputeBounds();
    return m;
}

std::optional<MeshData> ParseObj(std::string_view text, const std::string& file, std::string& error) {
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    MeshData m;
    // Maps a corner's resolved position, uv and normal numbers to its vertex. Corners that differ
    // in just one of them become separate vertices.
    std::map<std::tuple<int, int, int>, uint32_t> seen;
    bool anyMissingNormal = false;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read when it is called.
    auto fail = [&](const std::string& what) {
        error = file + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Files with CRLF line ends leave the '\r' on the line once it is cut at '\n'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            if (end == text.size()) break;
            continue;
        }
        line = line.substr(first);
        size_t sp = line.find_first_of(" \t");
        std::string_view key = line.substr(0, sp);
        std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp);
        if (key == "v" || key == "vn") {
            Vec3 v;
            // Writes x, y and z through one pointer, which relies on the three floats lying next
            // to each other.
            if (!ParseFloats(rest, &v.x, 3)) return fail("expected three numbers after '" + std::string(key) + "'");
            v.z = -v.z;  // mirror into the house's left-handed axes
            (key == "v" ? positions : normals).push_back(v);
        } else if (key == "vt") {
            Vec2 t;
            if (!ParseFloats(rest, &t.x, 2)) return fail("expected two numbers after 'vt'");
            uvs.push_back(t);
        } else if (key == "f") {
            std::vector<uint32_t> corners;
            size_t p = 0;
            while (p < rest.size()) {
                while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
                if (p >= rest.size()) break;
                size_t q = rest.find_first_of(" \t", p);
                if (q == std::string_view::npos) q = rest.size();
                std::string_view token = rest.substr(p, q - p);
                p = q;
                int idx[3] = {0, 0, 0};
                size_t tp = 0;
                // Splits position/uv/normal. "7//3" leaves the uv at 0 and gives {7, 0, 3}; a
                // trailing slash ends in an empty part, which is why tp may equal the token's
                // size.
                for (int k = 0; k < 3 && tp <= token.size(); ++k) {
                    size_t slash = token.find('/', tp);
                    std::string_view part = token.substr(tp, slash == std::string_view::npos ? std::string_view::npos : slash - tp);
                    if (!part.empty()) {
                        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), idx[k]);
                        if (ec != std::errc() || ptr != part.data() + part.size())
                            return fail("bad face corner '" + std::string(token) + "'");
                    }
                    if (slash == std::string_view::npos) break;
                    tp = slash + 1;
                }
                const size_t counts[3] = {positions.size(), uvs.size(), normals.size()};
                for (int k = 0; k < 3; ++k) {
                    // Negative numbers count back from the latest entry read: with 8 positions, -1
                    // becomes 8 and -3 becomes 6. This has to use the counts at this face, as
                    // later lines add more.
                    if (idx[k] < 0) idx[k] = int(counts[k]) + idx[k] + 1;
                    if ((k == 0 || idx[k] != 0) && (idx[k] < 1 || size_t(idx[k]) > counts[k]))
                        return fail("face corner '" + std::string(token) + "' refers past the " + std::to_string(counts[k]) +
                                    (k == 0 ? " positions" : k == 1 ? " texture coordinates" : " normals") + " read so far");
                }
                // Built after negative numbers are resolved, so 8 and -1 find the same vertex when
                // they mean the same entry.
                auto key3 = std::make_tuple(idx[0], idx[1], idx[2]);
                auto it = seen.find(key3);
                if (it == seen.end()) {
                    Vertex v;
                    v.position = positions[size_t(idx[0] - 1)];
                    if (idx[1]) v.uv = uvs[size_t(idx[1] - 1)];
                    // A zero normal marks the vertex for the smoothing pass after the last line.
                    if (idx[2]) v.normal = normals[size_t(idx[2] - 1)];
                    else anyMissingNormal = true, v.normal = Vec3(0);
                    // The size before push_back is the index the new vertex will get, so this must
                    // come first.
                    it = seen.emplace(key3, uint32_t(m.vertices.size())).first;
                    m.vertices.push_back(v);
                }
                corners.push_back(it->second);
            }
            // Corners 0, 1, 2, 3 come out of the loop below as triangles (0, 2, 1) and (0, 3, 2).
            if (corners.size() < 3) return fail("a face needs at least three corners");
            // Mirroring flipped the winding: emit the fan reversed.
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                for (uint32_t c : {corners[0], corners[k + 1], corners[k]}) m.indices.push_back(c);
        }
        if (end == text.size()) break;
    }
    if (m.indices.empty()) {
        error = file + ": no faces";
        return std::nullopt;
    }
    if (anyMissingNormal) {
        // Smooth normals from the faces for corners the file gave none.
        std::vector<Vec3> acc(m.vertices.size(), Vec3(0));
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
            Vec3 n = glm::cross(m.vertices[b].position - m.vertices[a].position, m.vertices[c].position - m.vertices[a].position);
            // The cross product's length is twice the triangle's area, so large faces pull a
            // shared normal more than small ones. The winding was already reversed above, so the
            // sum points outwards.
            acc[a] += n, acc[b] += n, acc[c] += n;
        }
        for (size_t i = 0; i < m.vertices.size(); ++i)
            if (glm::length(m.vertices[i].normal) < 1e-6f)
                m.vertices[i].normal = glm::length(acc[i]) > 1e-12f ? glm::normalize(acc[i]) : Vec3(0, 1, 0);
    }
    m.ComputeBounds();
    return m;
}

}  // namespace gh::render
