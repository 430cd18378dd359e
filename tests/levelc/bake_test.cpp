// The level builder's light bake: light and shadow where they belong in a small house, the same
// bytes whatever the threads, nothing baked again for an unchanged house, and our own ray tree
// answering as the library does.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "bake.h"
#include "build.h"
#include "engine/render/image_io.h"
#include "engine/render/lightmap_layout.h"
#include "engine/render/model_data.h"
#include "ray_scene.h"

namespace {

using namespace levelc;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kContent = GH_TEST_CONTENT_DIR;

// Two 4 x 4 m rooms side by side with a doorway (no door) in the middle of the wall between them:
// a bright lamp in "a", a faint one in "b".
const char* kHouse =
    "level 3\n"
    "room a 0 0 4 4\n"
    "room b 4 0 4 4\n"
    "opening a b\n"
    "light a 2 2 intensity 3 range 8\n"
    "light b 2 2 intensity 0.05\n"
    "player a 1 1\n"
    "clown b 3 3 patrol b 3 3\n"
    "objective activate a 3 3\n"
    "item activate a 1 3\n";

// A 6 x 4 m room lit from its middle with a table on one side of the lamp and a bed on another,
// and a dim room beside it with the same table.
const char* kFurnished =
    "level 3\n"
    "room a 0 0 6 4\n"
    "room b 6 0 5 4\n"
    "door a b at 3.3\n"
    "light a 3 2 intensity 3 range 8\n"
    "light b 2 2 intensity 0.05\n"
    "furniture coffee_table a 3 3.2\n"
    "furniture coffee_table b 2 1\n"
    "bed a 1 2\n"
    "player b 0.6 2.4\n"
    "clown b 4.3 3.3 patrol b 4.3 3.3\n"
    "objective activate b 4.3 0.7\n"
    "item activate b 3 2.2\n";

struct Baked {
    Json scene;
    Level level;
    BakeReport report;
    std::string error;
    bool ok = false;
};

Baked Bake(const std::string& source, const fs::path& out, int threads = 0, const fs::path& shared = {}) {
    Baked b;
    std::vector<std::string> errors;
    auto level = Parse(source, "t.level", errors);
    EXPECT_TRUE(level && errors.empty()) << (errors.empty() ? "" : errors[0]);
    if (!level) return b;
    b.scene = BuildScene(*level, kContent, errors);
    EXPECT_TRUE(errors.empty()) << errors[0];
    b.level = *level;
    BakeOptions o;
    o.contentDir = kContent;
    o.outputDir = out.string();
    o.threads = threads;
    o.sharedCache = shared.string();
    b.ok = BakeLighting(b.scene, b.level, o, b.report, b.error);
    return b;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The light stored for the top of room's floor at a room-local point: the steady part (green,
// near the luminance) and a flickering lamp's share (alpha).
float FloorLight(const Baked& b, const std::string& room, float x, float z) {
    const Room* r = b.level.FindRoom(room);
    std::string err;
    auto img = gh::render::ReadImageFile(b.report.lightmapFile, err);
    if (!img) return ADD_FAILURE() << err, -1.0f;
    for (const Json& o : b.scene["objects"]) {
        if (o.value("name", "") != "House") continue;
        for (const Json& rn : o["children"]) {
            if (rn.value("name", "") != "Room_" + room) continue;
            for (const Json& n : rn["children"]) {
                if (n.value("name", "") != "Floor") continue;
                const Json& mr = n["components"][1];
                const gh::Vec3 c(n["position"][0], n["position"][1], n["position"][2]), s(n["scale"][0], n["scale"][1], n["scale"][2]);
                const gh::Vec3 p(r->x + x, c.y + s.y / 2, r->z + z);
                if (std::fabs(p.x - c.x) > s.x / 2 || std::fabs(p.z - c.z) > s.z / 2) continue;
                const gh::render::BoxFace& f = gh::render::BoxFaceAxes(4);
                const gh::Vec3 local = (p - c) / s;
                const gh::Vec2 ab(glm::dot(local, f.u) + 0.5f, glm::dot(local, f.v) + 0.5f);
                const gh::Vec2 t = gh::render::BoxTexel(4, ab, s, b.report.texelsPerMetre,
                                                        gh::Vec2(mr["lightmapChart"][0], mr["lightmapChart"][1]));
                const unsigned char* px = &img->pixels[(size_t(t.y) * size_t(img->width) + size_t(t.x)) * 4];
                const float g = px[1] / 255.0f, a = px[3] / 255.0f;
                return (g * g + a * a) * 4.0f;
            }
        }
    }
    ADD_FAILURE() << "no floor under " << room << " " << x << " " << z;
    return -1;
}

// The light stored for the middle of a piece's highest face looking up.
float TopLight(const Baked& b, const Json& renderer) {
    const std::string path = kContent + "/" + renderer["model"].get<std::string>();
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string err;
    auto model = gh::render::ParseGlb(bytes.data(), bytes.size(), path, err);
    auto img = gh::render::ReadImageFile(b.report.lightmapFile, err);
    if (!model || !img) return ADD_FAILURE() << err, -1.0f;
    std::vector<gh::Mat4> matrices;
    model->NodeMatrices(model->RestPose(), matrices);
    std::vector<gh::render::ModelChartInput> in2;
    for (size_t n = 0; n < model->nodes.size(); ++n) {
        const auto& node = model->nodes[n];
        if (node.mesh < 0 || node.collision) continue;
        for (size_t p = 0; p < model->meshes[size_t(node.mesh)].primitives.size(); ++p)
            in2.push_back({int(n), node.mesh, int(p), &model->meshes[size_t(node.mesh)].primitives[p].mesh, matrices[n]});
    }
    const gh::render::ModelCharts laid = gh::render::LayoutModelCharts(in2, b.report.texelsPerMetre);
    float top = -1e30f;
    gh::Vec2 texel(0);
    for (size_t pi = 0; pi < in2.size(); ++pi) {
        const auto& part = laid.parts[pi];
        const auto& mesh = *in2[pi].data;
        for (size_t t = 0; t < part.chartOf.size(); ++t) {
            gh::Vec3 p[3];
            gh::Vec2 uv(0);
            for (int k = 0; k < 3; ++k) {
                p[k] = gh::Vec3(in2[pi].matrix * gh::Vec4(mesh.vertices[mesh.indices[t * 3 + size_t(k)]].position, 1));
                uv += part.texel[part.indices[t * 3 + size_t(k)]] / 3.0f;
            }
            const gh::Vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
            const float y = (p[0].y + p[1].y + p[2].y) / 3;
            if (part.chartOf[t] >= 0 && glm::normalize(n).y > 0.9f && glm::length(n) > 0.01f && y > top) top = y, texel = uv;
        }
    }
    texel += gh::Vec2(renderer["lightmapChart"][0], renderer["lightmapChart"][1]);
    const unsigned char* px = &img->pixels[(size_t(texel.y) * size_t(img->width) + size_t(texel.x)) * 4];
    const float g = px[1] / 255.0f, a = px[3] / 255.0f;
    return (g * g + a * a) * 4.0f;
}

struct BakeTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("gh_bake_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(BakeTest, LampLightsItsRoomAndThroughTheDoorwayButNotBehindTheWall) {
    Baked b = Bake(kHouse, dir);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_TRUE(b.report.baked);
    EXPECT_GT(b.report.texels, 1000);
    EXPECT_GE(b.report.probes, 2);
    const float underLamp = FloorLight(b, "a", 2, 2);
    const float throughDoorway = FloorLight(b, "b", 1, 2);  // in line with the doorway from a's lamp
    const float behindWall = FloorLight(b, "b", 1, 0.6f);   // the same distance, the wall between
    const float corner = FloorLight(b, "a", 0.1f, 0.1f);
    EXPECT_GT(underLamp, 0.3f);
    EXPECT_LT(underLamp, 1.5f);
    EXPECT_GT(throughDoorway, 3 * behindWall) << throughDoorway << " vs " << behindWall;
    EXPECT_LT(behindWall, 0.05f);
    // The corner is darker than the open floor at the same distance from the wall's foot.
    EXPECT_LT(corner, FloorLight(b, "a", 2, 0.1f));
}

TEST_F(BakeTest, FurnitureIsLitFromTheMapAndItAndTheBedShadeTheFloor) {
    Baked b = Bake(kFurnished, dir);
    ASSERT_TRUE(b.ok) << b.error;
    std::vector<const Json*> tables;
    for (const Json& o : b.scene["objects"])
        if (o.value("name", "") == "Furniture")
            for (const Json& piece : o["children"])
                for (const Json& c : piece["components"])
                    if (c.value("type", "") == "ModelRenderer" && c.contains("lightmapChart")) tables.push_back(&c);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(b.report.pieces, 2);
    // Room a's table under its lamp, room b's in its faint light.
    const float litTop = TopLight(b, *tables[0]), dimTop = TopLight(b, *tables[1]);
    EXPECT_GT(litTop, 0.2f);
    EXPECT_GT(litTop, 5 * dimTop) << litTop << " vs " << dimTop;
    // Under the table and under the bed the floor is in shadow; the floor as far from the lamp
    // on the open side is not.
    const float underTable = FloorLight(b, "a", 3, 3.2f), openOpposite = FloorLight(b, "a", 3, 0.8f);
    EXPECT_LT(underTable, 0.5f * openOpposite) << underTable << " vs " << openOpposite;
    const float underBed = FloorLight(b, "a", 1, 2), openFar = FloorLight(b, "a", 5, 2);
    EXPECT_LT(underBed, 0.5f * openFar) << underBed << " vs " << openFar;
}

TEST_F(BakeTest, SameBytesWhateverTheThreadsAndNothingBakedTwice) {
    Baked one = Bake(kFurnished, dir / "one", 1);
    Baked four = Bake(kFurnished, dir / "four", 4);
    ASSERT_TRUE(one.ok && four.ok) << one.error << four.error;
    EXPECT_EQ(fs::path(one.report.lightmapFile).filename(), fs::path(four.report.lightmapFile).filename());
    EXPECT_TRUE(Bytes(one.report.lightmapFile) == Bytes(four.report.lightmapFile));
    EXPECT_TRUE(Bytes(one.report.probesFile) == Bytes(four.report.probesFile));
    EXPECT_EQ(one.scene.dump(), four.scene.dump());

    // Built again: found under its hash, the scene the same.
    Baked again = Bake(kFurnished, dir / "one", 1);
    ASSERT_TRUE(again.ok);
    EXPECT_FALSE(again.report.baked);
    EXPECT_EQ(again.report.lightmapFile, one.report.lightmapFile);
    EXPECT_EQ(again.scene.dump(), one.scene.dump());

    // Another checkout (the browser build's builder) finds it in the machine's shared cache.
    Baked first = Bake(kFurnished, dir / "desktop", 4, dir / "shared");
    Baked second = Bake(kFurnished, dir / "browser", 1, dir / "shared");
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_TRUE(first.report.baked);
    EXPECT_FALSE(second.report.baked);
    EXPECT_TRUE(second.report.fromSharedCache);
    EXPECT_TRUE(Bytes(second.report.lightmapFile) == Bytes(one.report.lightmapFile));

    // A brighter lamp is another bake; the old files go.
    std::string changed = kFurnished;
    changed.replace(changed.find("intensity 3"), 11, "intensity 2");
    Baked brighter = Bake(changed, dir / "one", 1);
    ASSERT_TRUE(brighter.ok);
    EXPECT_TRUE(brighter.report.baked);
    EXPECT_NE(brighter.report.lightmapFile, one.report.lightmapFile);
    EXPECT_FALSE(fs::exists(one.report.lightmapFile));
    EXPECT_TRUE(fs::exists(brighter.report.lightmapFile));
}

TEST_F(BakeTest, SceneNamesItsFilesChartsAndFlickeringLamp) {
    Baked b = Bake(kHouse, dir);
    ASSERT_TRUE(b.ok) << b.error;
    int charted = 0, flickering = 0, baked = 0;
    std::function<void(const Json&)> walk = [&](const Json& n) {
        for (const Json& c : n.value("components", Json::array())) {
            if (c.value("type", "") == "MeshRenderer" && c.contains("lightmapChart")) ++charted;
            if (c.value("type", "") == "Light") {
                baked += c.value("baked", false);
                flickering += c.contains("flickerSlot");
            }
            if (c.value("type", "") == "BakedLighting") {
                EXPECT_EQ(c["lightmap"], b.report.lightmapContent);
                EXPECT_EQ(c["probes"], b.report.probesContent);
            }
        }
        for (const Json& k : n.value("children", Json::array())) walk(k);
    };
    for (const Json& o : b.scene["objects"]) walk(o);
    EXPECT_EQ(baked, 2);
    EXPECT_EQ(flickering, 1);  // a few lamps a house: one of two
    EXPECT_EQ(charted, b.report.charts);
    EXPECT_GE(charted, 10);  // floors, ceilings, walls of both rooms
    EXPECT_TRUE(fs::exists(fs::path(dir) / b.report.lightmapContent));
}

// Our own tree must give the library's answers: first hit, its triangle and where on it.
TEST(RaySceneTest, OwnTreeAgreesWithTheLibrary) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-5, 5);
    std::vector<gh::Vec3> corners;
    for (int i = 0; i < 300; ++i) {
        const gh::Vec3 c(u(rng), u(rng), u(rng));
        for (int k = 0; k < 3; ++k) corners.push_back(c + gh::Vec3(u(rng), u(rng), u(rng)) * 0.2f);
    }
    auto lib = MakeRayScene(corners);
    auto own = MakeOwnRayScene(corners);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const gh::Vec3 o(u(rng), u(rng), u(rng));
        const gh::Vec3 d = glm::normalize(gh::Vec3(u(rng), u(rng), u(rng)));
        RayHit a, b;
        const bool ha = lib->Intersect(o, d, 8.0f, a), hb = own->Intersect(o, d, 8.0f, b);
        ASSERT_EQ(ha, hb) << "ray " << i;
        EXPECT_EQ(lib->Occluded(o, d, 8.0f), ha);
        EXPECT_EQ(own->Occluded(o, d, 8.0f), hb);
        if (!ha) continue;
        ++hits;
        EXPECT_EQ(a.primitive, b.primitive);
        EXPECT_NEAR(a.distance, b.distance, 1e-4f);
        EXPECT_NEAR(a.u, b.u, 1e-3f);
        EXPECT_NEAR(a.v, b.v, 1e-3f);
    }
    EXPECT_GT(hits, 100);
}

}  // namespace
