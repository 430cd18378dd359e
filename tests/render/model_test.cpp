// Models: reading .glb files (axes, windings, parts, collision boxes, extras, errors), skinning and
// clips on a two-joint fixture, and the scene file naming a model that is not there.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/assets.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/render/model.h"
#include "glb_builder.h"
#include "render_fixture.h"

using namespace gh;
using render::Model;

namespace {

constexpr float kRoot2 = test::kRoot2;

std::optional<Model> Parse(const std::vector<unsigned char>& bytes, std::string& error) {
    return render::ParseGlb(bytes.data(), bytes.size(), "fixture.glb", error);
}

struct SkinnedPositions {
    const Model& model;
    std::vector<Mat4> palette;
    // Skinned model-space position of vertex i of the bar.
    Vec3 At(size_t i) const {
        const auto& mesh = model.meshes[0].primitives[0].mesh;
        return render::SkinPosition(palette, mesh.vertices[i].position, mesh.extras[i].joints, mesh.extras[i].weights);
    }
};

void ExpectNear(Vec3 got, Vec3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

}  // namespace

TEST(ModelFile, SkinnedBarBendsAtKnownTimes) {
    std::string error;
    auto model = Parse(test::SkinnedBar().Bytes(), error);
    ASSERT_TRUE(model) << error;
    EXPECT_TRUE(model->warnings.empty()) << model->warnings[0];
    ASSERT_EQ(model->skins.size(), 1u);
    EXPECT_EQ(model->skins[0].joints.size(), 2u);
    const render::AnimationClip* bend = model->FindClip("bend");
    ASSERT_NE(bend, nullptr);
    EXPECT_FLOAT_EQ(bend->duration, 1.0f);

    // The file's +Z turn takes the top towards its -X, which is the house's +X (x is mirrored).
    struct Case {
        float time;
        size_t vertex;
        Vec3 want;
    } cases[] = {
        {0.0f, 5, {-0.1f, 2, 0}},                              // rest: the file's +0.1 mirrored
        {1.0f, 4, {1.0f, 0.9f, 0}},                            // bent flat: top end points along +X
        {0.5f, 4, {kRoot2 + 0.1f * kRoot2, 1 + kRoot2 - 0.1f * kRoot2, 0}},  // half way: 45 degrees
        {0.5f, 0, {0.1f, 0, 0}},                               // the hip's vertices do not move
        {1.0f, 2, {0.05f, 0.95f, 0}},                          // half on each joint: between the two
    };
    for (const Case& c : cases) {
        std::vector<render::NodePose> pose = model->RestPose();
        render::SampleClip(*bend, c.time, pose);
        std::vector<Mat4> nodes;
        model->NodeMatrices(pose, nodes);
        SkinnedPositions sp{*model, {}};
        render::SkinPalette(*model, 0, nodes, sp.palette);
        ExpectNear(sp.At(c.vertex), c.want, "vertex " + std::to_string(c.vertex) + " at " + std::to_string(c.time) + " s");
    }
}

TEST(ModelFile, CubicSplineKeysEaseBetweenTheirValues) {
    std::string error;
    auto model = Parse(test::SkinnedBar().Bytes(), error);
    ASSERT_TRUE(model) << error;
    const render::AnimationClip* rise = model->FindClip("rise");
    ASSERT_NE(rise, nullptr);
    // Flat tangents: the Hermite curve 3u^2 - 2u^3 of the way up.
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        std::vector<render::NodePose> pose = model->RestPose();
        render::SampleClip(*rise, t, pose);
        EXPECT_NEAR(pose[1].translation.y, 3 * t * t - 2 * t * t * t, 1e-5f) << t;
    }
}

TEST(ModelFile, AxesWindingPartsAndCollisionBoxes) {
    test::GlbBuilder b;
    // A triangle facing the file's +Z (the model's front), wound anticlockwise as glTF wants.
    const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    b.Add("meshes", {{"name", "Face"},
                     {"primitives", {{{"attributes", {{"POSITION", b.Floats(pos, "VEC3", true)}}}, {"material", 0}}}}});
    b.Add("materials", {{"name", "Lace"}, {"alphaMode", "MASK"}, {"alphaCutoff", 0.4}, {"doubleSided", true},
                        {"pbrMetallicRoughness", {{"baseColorFactor", {0.25, 0.5, 1.0, 1.0}}, {"roughnessFactor", 0.3}}}});
    b.Node({{"name", "Door"}, {"children", {1, 2, 3}}, {"translation", {5, 0, 0}},
            {"extras", {{"gh_kind", "door"}, {"gh_footprint", {1.2, 0.2}}}}});
    b.Node({{"name", "leaf"}, {"mesh", 0}, {"translation", {0.5, 0, 0}}, {"rotation", {0, kRoot2, 0, kRoot2}}});
    b.Node({{"name", "COL_leaf"}, {"translation", {0.25, 1.1, 0}}, {"scale", {0.5, 1.1, 0.05}}});
    b.Node({{"name", "COL_turned"}, {"rotation", {0, kRoot2, 0, kRoot2}}, {"scale", {1, 2, 3}}});
    b.Scene({0});
    std::string error;
    auto m = Parse(b.Bytes(), error);
    ASSERT_TRUE(m) << error;

    EXPECT_EQ(m->nodes[size_t(m->root)].name, "Door");
    EXPECT_EQ(m->extras.value("gh_kind", ""), "door");
    EXPECT_EQ(m->TriangleCount(), 1);

    const render::MeshData& mesh = m->meshes[0].primitives[0].mesh;
    EXPECT_EQ(mesh.vertices[1].position, Vec3(-1, 0, 0));
    // Winding and normal agree (normals were made from the turned winding, facing +Z still).
    Vec3 a = mesh.vertices[mesh.indices[0]].position, bb = mesh.vertices[mesh.indices[1]].position,
         c = mesh.vertices[mesh.indices[2]].position;
    EXPECT_GT(glm::dot(glm::cross(bb - a, c - a), Vec3(0, 0, 1)), 0.0f);
    EXPECT_GT(mesh.vertices[0].normal.z, 0.99f);

    // Model space is the root's frame: its own placement (5 m along x) is dropped.
    std::vector<Mat4> nodes;
    m->NodeMatrices(m->RestPose(), nodes);
    ExpectNear(Vec3(nodes[1][3]), {-0.5f, 0, 0}, "leaf position");
    // A quarter turn about +Y in the file is a quarter turn the other way in the house.
    ExpectNear(Vec3(nodes[1] * Vec4(0, 0, 1, 0)), {-1, 0, 0}, "leaf turned");

    ASSERT_EQ(m->collisionBoxes.size(), 2u);
    EXPECT_TRUE(m->nodes[2].collision);
    ExpectNear(m->collisionBoxes[0].centre, {-0.25f, 1.1f, 0}, "box centre");
    ExpectNear(m->collisionBoxes[0].halfExtents, {0.5f, 1.1f, 0.05f}, "box half extents");
    ExpectNear(m->collisionBoxes[1].halfExtents, {1, 2, 3}, "turned box keeps its own extents");
    ExpectNear(m->collisionBoxes[1].rotation * Vec3(0, 0, 1), {-1, 0, 0}, "turned box rotation");

    const render::ModelMaterial& mat = m->materials[0];
    EXPECT_EQ(mat.alpha, render::ModelMaterial::Alpha::Mask);
    EXPECT_FLOAT_EQ(mat.alphaCutoff, 0.4f);
    EXPECT_TRUE(mat.doubleSided);
    EXPECT_FLOAT_EQ(mat.roughness, 0.3f);
    EXPECT_FLOAT_EQ(mat.baseColor.y, 0.5f);
}

TEST(ModelFile, BrokenFilesAreRefusedOrSkippedWithFileAndNode) {
    std::string error;
    const std::vector<unsigned char> notGlb = {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Parse(notGlb, error));
    EXPECT_NE(error.find("fixture.glb"), std::string::npos) << error;

    std::vector<unsigned char> cut = test::SkinnedBar().Bytes();
    cut.resize(cut.size() / 2);
    error.clear();
    EXPECT_FALSE(Parse(cut, error));
    EXPECT_NE(error.find("fixture.glb"), std::string::npos) << error;

    test::GlbBuilder missingJoint = test::SkinnedBar();
    missingJoint.gltf["skins"][0]["joints"] = {1, 9};
    error.clear();
    EXPECT_FALSE(Parse(missingJoint.Bytes(), error));
    EXPECT_NE(error.find("joint node 9"), std::string::npos) << error;

    // A primitive whose indices reach past its vertices is skipped; the rest of the model stays.
    test::GlbBuilder badIndex;
    int p = badIndex.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
    int bad = badIndex.Indices({0, 1, 7});
    int good = badIndex.Indices({0, 1, 2});
    badIndex.Add("meshes", {{"name", "Cup"},
                            {"primitives", {{{"attributes", {{"POSITION", p}}}, {"indices", bad}},
                                            {{"attributes", {{"POSITION", p}}}, {"indices", good}}}}});
    badIndex.Node({{"name", "Chalice"}, {"mesh", 0}});
    badIndex.Scene({0});
    error.clear();
    auto m = Parse(badIndex.Bytes(), error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->warnings.size(), 1u);
    EXPECT_NE(m->warnings[0].find("fixture.glb: mesh 'Cup' primitive 0"), std::string::npos) << m->warnings[0];
    EXPECT_EQ(m->TriangleCount(), 1);
}

// --- in the scene ------------------------------------------------------------------------------

struct ModelScene : test::RenderFixture {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("gh_models_" + std::to_string(::getpid()));
    void SetUp() override {
        std::filesystem::create_directories(root / "models");
        auto bytes = test::SkinnedBar().Bytes();
        std::ofstream(root / "models" / "bar.glb", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        StartEngine(root.string());
    }
    void TearDown() override {
        test::RenderFixture::TearDown();
        std::filesystem::remove_all(root);
    }
};

TEST_F(ModelScene, LoadedOnceAndSharedByEveryRenderer) {
    auto a = LoadModel("models/bar.glb");
    auto b = LoadModel("models/bar.glb");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(ModelScene, CrossFadeBlendsTheTwoClips) {
    Object* o = CreateObject("Clown");
    ModelRenderer* r = o->Add<ModelRenderer>();
    r->model = LoadModel("models/bar.glb");
    r->clip = "straight";
    ASSERT_TRUE(r->Resolve());
    ASSERT_EQ(r->Parts().size(), 1u);
    EXPECT_EQ(r->Parts()[0].skin, 0);

    EXPECT_FALSE(r->Play("cartwheel"));
    EXPECT_EQ(r->Playing(), "straight");
    // "bend" starts at 0 degrees and reaches 90 after a second; fading in over two seconds, at one
    // second the blend is half way (smooth in and out is symmetric) between 0 and 90: 45 degrees.
    ASSERT_TRUE(r->Play("bend", 2.0f, false));
    r->Advance(1.0f);
    SkinnedPositions sp{*r->model, r->Palette(0)};
    ExpectNear(sp.At(4), {kRoot2 + 0.1f * kRoot2, 1 + kRoot2 - 0.1f * kRoot2, 0}, "half faded");
    // Once the fade is over only the new clip counts; played once it holds its last key.
    r->Advance(1.5f);
    EXPECT_TRUE(r->ClipFinished());
    sp.palette = r->Palette(0);
    ExpectNear(sp.At(4), {1.0f, 0.9f, 0}, "after the fade");

    // A stepped clip jumps at its key, and a looping clip wraps.
    ASSERT_TRUE(r->Play("lift", 0.0f, true));
    r->Advance(0.4f);
    sp.palette = r->Palette(0);
    EXPECT_NEAR(sp.At(0).y, 0.0f, 1e-5f);
    r->Advance(0.2f);  // past the key at 0.5 s: the whole metre at once
    sp.palette = r->Palette(0);
    EXPECT_NEAR(sp.At(0).y, 1.0f, 1e-5f);
    r->Advance(0.5f);  // wrapped round to 0.1 s
    sp.palette = r->Palette(0);
    EXPECT_NEAR(sp.At(0).y, 0.0f, 1e-5f);
    EXPECT_NEAR(r->ClipTime(), 0.1f, 1e-5f);
}

TEST_F(ModelScene, SceneNamingAMissingModelIsRefusedWithFileObjectAndField) {
    auto path = root / "scene.json";
    std::ofstream(path) << R"({"objects": [{"name": "Clown", "children": [{"name": "Figure", "components": [
        {"type": "ModelRenderer", "model": "models/clwn.glb"}]}]}]})";
    LoadReport report;
    EXPECT_FALSE(Scenes().LoadSceneFile(path.string(), {"bad", 1}, &report));
    const std::string text = report.Text();
    for (const char* part : {"scene.json", "Clown/Figure", "ModelRenderer.model", "models/clwn.glb"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing from: " << text;

    std::ofstream(path) << R"({"objects": [{"name": "Clown", "components": [
        {"type": "ModelRenderer", "model": "models/bar.glb", "node": "Knee", "clip": "bend"}]}]})";
    LoadReport good;
    ASSERT_TRUE(Scenes().LoadSceneFile(path.string(), {"good", 1}, &good)) << good.Text();
    ModelRenderer* r = FindObject("Clown")->Get<ModelRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Playing(), "bend");
}

TEST_F(ModelScene, HiddenPartsAreNotDrawnAndUnknownOnesAreReported) {
    struct Case {
        std::vector<std::string> hide;
        size_t parts;
        bool warns;
    } cases[] = {{{}, 1, false}, {{"BarMesh"}, 0, false}, {{"Rig"}, 0, false}, {{"Hip"}, 1, false}, {{"Lid"}, 1, true}};
    for (const Case& c : cases) {
        warnings.clear();
        ModelRenderer* r = CreateObject("Objective")->Add<ModelRenderer>();
        r->model = LoadModel("models/bar.glb");
        r->hide = c.hide;
        ASSERT_TRUE(r->Resolve());
        EXPECT_EQ(r->Parts().size(), c.parts) << testing::PrintToString(c.hide);
        EXPECT_EQ(Warned("ModelRenderer.hide", "'Lid'"), c.warns);
    }
}

// A mesh node marked gh_coarse is kept apart from the parts drawn as the figure, and stands in for
// them only when the same skin poses it.
TEST_F(ModelScene, CoarseBodyIsKeptApartAndNeedsTheFiguresSkin) {
    for (bool skinned : {true, false}) {
        test::GlbBuilder b = test::SkinnedBar();
        nlohmann::json coarse = {{"name", "BarCoarse"}, {"mesh", 0}, {"extras", {{"gh_coarse", true}}}};
        if (skinned) coarse["skin"] = 0;
        b.gltf["nodes"][0]["children"].push_back(b.Node(coarse));
        auto bytes = b.Bytes();
        const std::string file = skinned ? "bar_coarse.glb" : "bar_coarse_unskinned.glb";
        std::ofstream(root / "models" / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        warnings.clear();
        ModelRenderer* r = CreateObject("Figure")->Add<ModelRenderer>();
        r->model = LoadModel("models/" + file);
        ASSERT_TRUE(r->Resolve());
        EXPECT_EQ(r->Parts().size(), 1u) << "skinned " << skinned;
        EXPECT_EQ(r->CoarseParts().size(), skinned ? 1u : 0u);
        EXPECT_EQ(Warned(file, "coarse body"), !skinned);
    }
}

// The clown in the game's views: its coarse body where it spans few pixels (the minimap's top-down
// view, far down a corridor), the full one near; the coarse body follows the full one's joints.
struct ClownDetail : test::RenderFixture {
    RenderSubsystem render{RenderOptions{}};  // headless: what would be drawn is still counted
    void SetUp() override {
        StartEngine(GH_TEST_CONTENT_DIR);
        engine->AddSubsystem(&render);
    }
    void TearDown() override {
        engine->RemoveSubsystem(&render);
        test::RenderFixture::TearDown();
    }
};

TEST_F(ClownDetail, CoarseBodyInTheMinimapAndFarOffFullBodyNear) {
    Object* clown = CreateObject("Clown");
    ModelRenderer* figure = clown->Add<ModelRenderer>();
    figure->model = LoadModel("models/clown.glb");
    ASSERT_TRUE(figure->model);
    figure->clip = "walk";
    ASSERT_TRUE(figure->Resolve());
    ASSERT_FALSE(figure->CoarseParts().empty()) << "the clown carries a coarse body";
    const Model& m = *figure->model;
    auto triangles = [&](const std::vector<ModelRenderer::Part>& parts) {
        size_t n = 0;
        for (const auto& p : parts) n += m.meshes[size_t(p.mesh)].primitives[size_t(p.primitive)].mesh.indices.size() / 3;
        return int(n);
    };
    const int full = triangles(figure->Parts()), coarse = triangles(figure->CoarseParts());
    EXPECT_LT(coarse, 1000);
    EXPECT_LT(coarse * 5, full);

    // Posed mid-stride, both bodies reach as far each way (hands, hat, shoes) within a few centimetres.
    figure->Advance(0.31f);
    auto posedBounds = [&](const std::vector<ModelRenderer::Part>& parts) {
        Vec3 lo(1e30f), hi(-1e30f);
        for (const auto& p : parts) {
            EXPECT_EQ(p.skin, figure->Parts()[0].skin);
            const render::MeshData& md = m.meshes[size_t(p.mesh)].primitives[size_t(p.primitive)].mesh;
            for (size_t v = 0; v < md.vertices.size(); ++v) {
                const Vec3 q = render::SkinPosition(figure->Palette(p.skin), md.vertices[v].position, md.extras[v].joints, md.extras[v].weights);
                lo = glm::min(lo, q), hi = glm::max(hi, q);
            }
        }
        return std::pair{lo, hi};
    };
    const auto [fullLo, fullHi] = posedBounds(figure->Parts());
    const auto [coarseLo, coarseHi] = posedBounds(figure->CoarseParts());
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(coarseLo[k], fullLo[k], 0.05f) << "lowest, axis " << k;
        EXPECT_NEAR(coarseHi[k], fullHi[k], 0.05f) << "highest, axis " << k;
    }

    // A clown with its body hidden draws nothing, coarse or full.
    ModelRenderer* hidden = CreateObject("Hidden")->Add<ModelRenderer>();
    hidden->model = figure->model;
    hidden->hide = {"clown_body"};
    ASSERT_TRUE(hidden->Resolve());
    EXPECT_TRUE(hidden->Parts().empty());
    EXPECT_TRUE(hidden->CoarseParts().empty());

    // Skinned triangles one camera draws: 1280x720, the player's 65 degrees or the minimap's map.
    struct Case {
        const char* what;
        Vec3 position, euler;
        bool orthographic;
        float size;  // orthographic half height
        bool coarse;
    } cases[] = {
        {"near", {0, 1.6f, -3}, {0, 0, 0}, false, 0, false},
        {"across a big room", {0, 1.6f, -12}, {0, 0, 0}, false, 0, false},
        {"far down a corridor", {0, 1.6f, -30}, {0, 0, 0}, false, 0, true},
        {"the minimap", {0, 30, 0}, {90, 0, 0}, true, 14, true},
        {"a map zoomed right in", {0, 30, 0}, {90, 0, 0}, true, 1.5f, false},
    };
    for (const Case& c : cases) {
        Camera* cam = AddCamera("Eye", c.position, c.euler, 0);
        cam->fieldOfView = 65;
        cam->orthographic = c.orthographic;
        if (c.orthographic) cam->orthographicSize = c.size;
        engine->RunFrame(1.0f / 60);
        EXPECT_EQ(render.Stats().skinnedTriangles, c.coarse ? coarse : full) << c.what;
        ASSERT_TRUE(AppSettings().Override("render.coarseFigures", "false", nullptr));
        engine->RunFrame(1.0f / 60);
        EXPECT_EQ(render.Stats().skinnedTriangles, full) << c.what << ", coarse bodies off";
        ASSERT_TRUE(AppSettings().Override("render.coarseFigures", "true", nullptr));
        Destroy(cam->Owner());
        engine->RunFrame(1.0f / 60);
    }
}
