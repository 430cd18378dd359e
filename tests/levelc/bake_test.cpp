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
#include "ray_scene.h"

namespace {

using namespace levelc;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kContent = GH_TEST_CONTENT_DIR;

// Two 4 x 4 m rooms side by side with an open doorway in the middle of the wall between them:
// a bright lamp in "a", a faint one in "b".
const char* kHouse =
    "level 3\n"
    "room a 0 0 4 4\n"
    "room b 4 0 4 4\n"
    "door a b\n"
    "light a 2 2 intensity 3 range 8\n"
    "light b 2 2 intensity 0.05\n"
    "player a 1 1\n"
    "clown b 3 3 patrol b 3 3\n"
    "objective activate a 3 3\n"
    "item activate a 1 3\n";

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

TEST_F(BakeTest, SameBytesWhateverTheThreadsAndNothingBakedTwice) {
    Baked one = Bake(kHouse, dir / "one", 1);
    Baked four = Bake(kHouse, dir / "four", 4);
    ASSERT_TRUE(one.ok && four.ok) << one.error << four.error;
    EXPECT_EQ(fs::path(one.report.lightmapFile).filename(), fs::path(four.report.lightmapFile).filename());
    EXPECT_TRUE(Bytes(one.report.lightmapFile) == Bytes(four.report.lightmapFile));
    EXPECT_TRUE(Bytes(one.report.probesFile) == Bytes(four.report.probesFile));
    EXPECT_EQ(one.scene.dump(), four.scene.dump());

    // Built again: found under its hash, the scene the same.
    Baked again = Bake(kHouse, dir / "one", 1);
    ASSERT_TRUE(again.ok);
    EXPECT_FALSE(again.report.baked);
    EXPECT_EQ(again.report.lightmapFile, one.report.lightmapFile);
    EXPECT_EQ(again.scene.dump(), one.scene.dump());

    // Another checkout (the browser build's builder) finds it in the machine's shared cache.
    Baked first = Bake(kHouse, dir / "desktop", 4, dir / "shared");
    Baked second = Bake(kHouse, dir / "browser", 1, dir / "shared");
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_TRUE(first.report.baked);
    EXPECT_FALSE(second.report.baked);
    EXPECT_TRUE(second.report.fromSharedCache);
    EXPECT_TRUE(Bytes(second.report.lightmapFile) == Bytes(one.report.lightmapFile));

    // A brighter lamp is another bake; the old files go.
    std::string changed = kHouse;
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
