// Every model committed under content/models: it loads cleanly, declares what its kind needs
// (collision boxes, named parts, joints and clips) and keeps to the budgets.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/render/model_data.h"

using namespace gh;
using render::Model;

namespace {

// The furniture limit also covers architecture. The size limit is 8 MiB for all models together,
// not for each.
constexpr int kFurnitureTriangles = 2000;
constexpr int kClownTriangles = 10000;
constexpr size_t kAllModelsGzipped = 8u << 20;

const std::set<std::string> kKinds = {"character", "key", "padlock", "door", "window", "trap", "food", "prop",
                                      "loot", "objective", "bed", "furniture", "architecture"};
const std::set<std::string> kRooms = {"bedroom", "kitchen", "bathroom", "living_room", "study", "nursery",
                                      "hall", "attic", "cellar", "circus"};
const std::set<std::string> kPlacements = {"wall", "corner", "center", "ceiling", "floor"};

// A missing folder gives an empty list, which the test turns into a skip. Sorting matters because
// directory iteration has no fixed order, and failures should come out in the same order on each
// machine.
std::vector<std::filesystem::path> CommittedModels() {
    std::vector<std::filesystem::path> files;
    std::filesystem::path dir = std::filesystem::path(GH_TEST_CONTENT_DIR) / "models";
    if (!std::filesystem::is_directory(dir)) return files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".glb") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<unsigned char> Read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

size_t GzippedSize(const std::vector<unsigned char>& bytes) {
    // compress2 reads size as the buffer's capacity and overwrites it with the length written. If
    // compression fails, the raw size counts against the budget instead.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9) != Z_OK) return bytes.size();
    return size + 18;  // gzip's header and trailer instead of zlib's
}

// Lowest and highest model-space point of a node's meshes and of everything below it, in the
// node's own frame.
std::pair<Vec3, Vec3> BoundsBelow(const Model& m, int node) {
    std::vector<Mat4> world;
    m.NodeMatrices(m.RestPose(), world);
    // Undoes the node's own placement, so a leaf that is moved or turned within its door still
    // measures along its own axes.
    const Mat4 frame = glm::inverse(world[size_t(node)]);
    // Starts inside out, so the first vertex sets both corners. With no geometry below the node it
    // stays that way, and the size checks fail on a hugely negative extent.
    Vec3 lo(1e30f), hi(-1e30f);
    std::vector<int> stack{node};
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        for (int c : m.nodes[size_t(n)].children) stack.push_back(c);
        const render::ModelNode& mn = m.nodes[size_t(n)];
        // Collision nodes and nodes without a mesh add no points, but their children were already
        // pushed above and are still measured.
        if (mn.mesh < 0 || mn.collision) continue;
        for (const render::ModelPrimitive& p : m.meshes[size_t(mn.mesh)].primitives)
            for (const render::Vertex& v : p.mesh.vertices) {
                // Skinned vertices are taken as already in model space, so the node's own matrix
                // is left out for them; applying it would move them twice.
                Vec3 q = p.skinned ? Vec3(frame * Vec4(v.position, 1)) : Vec3(frame * world[size_t(n)] * Vec4(v.position, 1));
                lo = glm::min(lo, q), hi = glm::max(hi, q);
            }
    }
    return {lo, hi};
}

// Clearing the lowest set bit leaves zero only for a power of two: 1024 & 1023 is 0, while 768 &
// 767 is 512. The first test keeps out zero and negatives.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

// Runs one set of checks over the whole folder. An EXPECT failure lets the remaining checks go on,
// but a failed ASSERT ends the test at that file, leaving later files and the total size
// unchecked. ASSERT is therefore kept for what the following lines rely on.
TEST(CommittedModels, EachLoadsDeclaresItsPartsAndKeepsItsBudget) {
    const auto files = CommittedModels();
    if (files.empty()) GTEST_SKIP() << "no models under content/models yet";
    size_t gzipped = 0;
    for (const auto& file : files) {
        const std::string name = "models/" + file.filename().string();
        SCOPED_TRACE(name);
        const std::vector<unsigned char> bytes = Read(file);
        gzipped += GzippedSize(bytes);
        std::string error;
        std::optional<Model> m = render::ParseGlb(bytes.data(), bytes.size(), name, error);
        ASSERT_TRUE(m) << error;
        // A model that loads with warnings still fails here.
        for (const std::string& w : m->warnings) ADD_FAILURE() << w;

        ASSERT_GE(m->root, 0) << "no root node";
        // The lookups below need a JSON object: value() throws on any other type.
        ASSERT_TRUE(m->extras.is_object()) << "root node has no extras";
        const std::string kind = m->extras.value("gh_kind", "");
        EXPECT_TRUE(kKinds.count(kind)) << "gh_kind '" << kind << "'";
        // On a non-const object, [] inserts null for a missing key, so an absent footprint fails
        // is_array() and prints as null. The order of the && chain keeps the elements from being
        // read before the size is known.
        const nlohmann::json& fp = m->extras["gh_footprint"];
        EXPECT_TRUE(fp.is_array() && fp.size() == 2 && fp[0].is_number() && fp[1].is_number() && fp[0] > 0 && fp[1] > 0)
            << "gh_footprint " << fp.dump();
        EXPECT_TRUE(m->extras.contains("gh_height") && m->extras["gh_height"].is_number() && m->extras["gh_height"] > 0);
        EXPECT_GT(m->TriangleCount(), 0);

        for (const render::Image& img : m->images)
            EXPECT_TRUE(IsPowerOfTwo(img.width) && IsPowerOfTwo(img.height) && img.width <= 1024 && img.height <= 1024)
                << "texture " << img.width << " x " << img.height;
        for (const render::CollisionBox& box : m->collisionBoxes)
            EXPECT_TRUE(box.halfExtents.x > 0 && box.halfExtents.y > 0 && box.halfExtents.z > 0) << box.name;
        for (const render::ModelNode& n : m->nodes)
            if (n.collision) EXPECT_EQ(n.parent, m->root) << n.name << " is not a child of the root";

        // Reports a missing part and carries on, so one run lists all the parts a model lacks.
        auto needs = [&](const char* part) { EXPECT_GE(m->FindNode(part), 0) << "no node '" << part << "'"; };
        if (kind == "padlock") needs("shackle");
        if (kind == "door") needs("leaf"), needs("frame");
        if (kind == "window") needs("pane"), needs("pane_broken");
        if (kind == "trap") needs("jaws_open"), needs("jaws_closed");
        // A door needs at least two boxes, furniture and beds at least one.
        if (kind == "furniture" || kind == "bed" || kind == "door")
            EXPECT_GE(m->collisionBoxes.size(), kind == "door" ? 2u : 1u) << "collision boxes";
        if (kind == "furniture" || kind == "architecture") EXPECT_LE(m->TriangleCount(), kFurnitureTriangles);
        if (kind == "furniture") {
            const nlohmann::json& rooms = m->extras["gh_rooms"];
            EXPECT_TRUE(rooms.is_array() && !rooms.empty()) << "gh_rooms";
            if (rooms.is_array())
                for (const auto& r : rooms) EXPECT_TRUE(r.is_string() && kRooms.count(r.get<std::string>())) << "room " << r.dump();
            EXPECT_TRUE(kPlacements.count(m->extras.value("gh_placement", ""))) << "gh_placement";
        }
        // The lookup is repeated because BoundsBelow uses the index directly; a missing leaf,
        // already reported above, would give it a negative one.
        if (kind == "door" && m->FindNode("leaf") >= 0) {
            // The leaf fills the game's doorway: 1.0 m wide, 2.2 m high.
            auto [lo, hi] = BoundsBelow(*m, m->FindNode("leaf"));
            EXPECT_NEAR(hi.x - lo.x, 1.0f, 0.06f) << "leaf width";
            EXPECT_NEAR(hi.y - lo.y, 2.2f, 0.06f) << "leaf height";
        }
        if (kind == "character") {
            EXPECT_LE(m->TriangleCount(), kClownTriangles);
            // Must stop here on failure, since the next line reads skins[0].
            ASSERT_EQ(m->skins.size(), 1u) << "one armature";
            EXPECT_LE(m->skins[0].joints.size(), size_t(render::kMaxJoints));
            for (const char* clip : {"idle", "look_around", "walk", "run", "lunge", "dizzy", "door_push"}) {
                const render::AnimationClip* c = m->FindClip(clip);
                EXPECT_TRUE(c && c->duration > 0) << "clip '" << clip << "'";
            }
            // The fallback of 0 makes a missing speed fail as a wrong one does.
            EXPECT_FLOAT_EQ(m->extras.value("gh_walk_speed", 0.0f), 2.0f);
            EXPECT_FLOAT_EQ(m->extras.value("gh_run_speed", 0.0f), 5.0f);
            // Measured in the rest pose from the root down: a height of 1.75 to 2.25 passes, with
            // the lowest point within 0.1 of the root's origin.
            auto [lo, hi] = BoundsBelow(*m, m->root);
            EXPECT_NEAR(hi.y - lo.y, 2.0f, 0.25f) << "height";
            EXPECT_NEAR(lo.y, 0.0f, 0.1f) << "feet on the floor";
        }
    }
    // Each file was compressed on its own, so data shared between models is counted once per file.
    EXPECT_LE(gzipped, kAllModelsGzipped) << "all models, gzipped";
}
