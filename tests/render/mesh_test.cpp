#include <gtest/gtest.h>

#include "engine/render/mesh_data.h"

using namespace gh;
using namespace gh::render;

namespace {

// Every triangle of a convex mesh around centre winds outwards and has unit normals.
void ExpectOutward(const MeshData& m, Vec3 centre, const std::string& what) {
    ASSERT_FALSE(m.indices.empty()) << what;
    ASSERT_EQ(m.indices.size() % 3, 0u) << what;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        Vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
             c = m.vertices[m.indices[i + 2]].position;
        Vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-7f) continue;  // pole slivers
        EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f - centre), 0) << what << " triangle " << i / 3;
    }
    for (const Vertex& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << what;
}

}  // namespace

TEST(Primitives, WindOutwardWithTheDocumentedSizes) {
    struct Case {
        const char* name;
        Vec3 extent;  // half size
    } cases[] = {{"box", {0.5f, 0.5f, 0.5f}}, {"sphere", {0.5f, 0.5f, 0.5f}}, {"cylinder", {0.5f, 1, 0.5f}},
                 {"capsule", {0.5f, 1, 0.5f}}};
    for (const Case& c : cases) {
        auto m = MakePrimitive(c.name);
        ASSERT_TRUE(m) << c.name;
        ExpectOutward(*m, Vec3(0), c.name);
        Vec3 hi(-1e9f);
        for (const Vertex& v : m->vertices) hi = glm::max(hi, glm::abs(v.position));
        EXPECT_NEAR(hi.x, c.extent.x, 1e-4f) << c.name;
        EXPECT_NEAR(hi.y, c.extent.y, 1e-4f) << c.name;
        EXPECT_NEAR(hi.z, c.extent.z, 1e-4f) << c.name;
        // The culling sphere holds every vertex.
        for (const Vertex& v : m->vertices)
            EXPECT_LE(glm::length(v.position - m->boundsCentre), m->boundsRadius + 1e-4f) << c.name;
    }
    // One-sided quads: the plane faces up, the quad faces a camera looking along +z.
    for (auto [name, facing] : {std::pair{"plane", Vec3(0, 1, 0)}, std::pair{"quad", Vec3(0, 0, -1)}}) {
        auto m = MakePrimitive(name);
        ASSERT_TRUE(m);
        ExpectOutward(*m, -facing, name);
    }
    EXPECT_FALSE(MakePrimitive("teapot"));
}

TEST(ObjFile, ReadsCornersNegativeIndicesAndKeepsWindingThroughTheMirror) {
    // A square pyramid written by a right-handed tool, counter-clockwise from outside, with its
    // base as one polygon (fanned into two triangles) and relative (negative) indices.
    const char* text = R"(# test
o thing
v 0 0 0
v 1 0 0
v 1 0 -1
v 0 0 -1
v 0.5 1 -0.5
vt 0 0
vt 1 0
vn 0 -1 0
s off
f 4/1/1 3/2/1 2/2/1 1/1/1
f 1 2 5
f -4 -3 -1
f 3 4 5
f 4 1 5
)";
    std::string err;
    auto m = ParseObj(text, "models/pyramid.obj", err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->indices.size(), 3u * 6u);
    // Mirrored: the apex at z = -0.5 is now at z = +0.5.
    bool sawMirrored = false;
    for (const Vertex& v : m->vertices) sawMirrored |= v.position.y > 0.99f && v.position.z > 0.49f;
    EXPECT_TRUE(sawMirrored);
    // Outward winding survives the mirror (checked against the mirrored solid's centre).
    ExpectOutward(*m, Vec3(0.5f, 0.25f, 0.5f), "obj");
}

TEST(ObjFile, ReportsTheFileAndLineOfBadInput) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"v 0 0 0\nv 1 0\n", "models/bad.obj:2:"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\n\nf 1 2 9\n", "models/bad.obj:5:"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "models/bad.obj:3:"},
        {"v 0 0 0\nf 1/x/1 1 1\n", "models/bad.obj:2:"},
        {"# nothing here\n", "models/bad.obj: no faces"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(ParseObj(c.text, "models/bad.obj", err)) << c.text;
        EXPECT_NE(err.find(c.where), std::string::npos) << "got: " << err;
    }
}
