#include "bake.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <sched.h>
#include <unistd.h>

#include "engine/core/math.h"
#include "engine/render/image_io.h"
#include "engine/render/lightmap_layout.h"
#include "engine/render/model_data.h"
#include "ray_scene.h"

namespace levelc {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using gh::Mat4;
using gh::Vec2;
using gh::Vec3;
using gh::Vec4;

namespace {

// Bumped whenever the bake's method changes, so older results under the same inputs are redone.
constexpr const char* kBakeVersion = "bake-8";
// Light map values are irradiance in the renderer's units; this much fits under white, stored
// as the square root of the share so the dark end keeps its steps.
constexpr float kLightmapRange = 4.0f;
constexpr int kShadowSamples = 8;     // per lamp: a bulb of kBulbRadius, so shadows have soft edges
constexpr float kBulbRadius = 0.12f;
constexpr int kMoonSamples = 4;
constexpr float kMoonSpread = 0.03f;  // radians: the moon's disc blurs window edges a little
constexpr int kHemisphereRays = 32;   // occlusion and the bounce
constexpr float kOcclusionDistance = 1.0f;
// One bounce traced, the others guessed: rooms with light walls fill in more than one bounce shows.
constexpr float kBounceGain = 1.6f;
constexpr float kBias = 0.002f;
constexpr int kProbeRays = 96;
constexpr float kProbeHeight = 1.2f;
constexpr float kProbeSpacing = 1.5f;
const Vec3 kSky{0.004f, 0.005f, 0.012f};  // night sky seen through windows (linear)

// --- small helpers ------------------------------------------------------------------------------

Vec3 Linear(Vec3 c) { return c * c; }

Vec3 ColorOf(const Json& j, Vec3 fallback) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.size() >= 7 && s[0] == '#') {
            auto hex = [&](size_t i) { return float(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
            return {hex(1), hex(3), hex(5)};
        }
        return fallback;
    }
    if (j.is_array() && j.size() >= 3 && j[0].is_number() && j[1].is_number() && j[2].is_number())
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return fallback;
}

Vec3 Floats3(const Json& j, Vec3 fallback) {
    if (j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_number() && j[2].is_number())
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return fallback;
}

Mat4 LocalMatrix(const Json& node) {
    Vec3 p = Floats3(node.value("position", Json()), Vec3(0));
    Vec3 r = Floats3(node.value("rotation", Json()), Vec3(0));
    Vec3 s = Floats3(node.value("scale", Json()), Vec3(1));
    return glm::translate(Mat4(1), p) * glm::mat4_cast(gh::EulerDegrees(r)) * glm::scale(Mat4(1), s);
}

const Json* ComponentOf(const Json& node, const char* type) {
    if (!node.contains("components") || !node["components"].is_array()) return nullptr;
    for (const Json& c : node["components"])
        if (c.is_object() && c.value("type", "") == type) return &c;
    return nullptr;
}
Json* ComponentOf(Json& node, const char* type) {
    return const_cast<Json*>(ComponentOf(static_cast<const Json&>(node), type));
}

uint64_t Fnv(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// A random stream of its own for each texel and pass: no thread ever shares one.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    float Next() {
        s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
        return float((s * 0x2545F4914F6CDD1Dull) >> 40) / float(1 << 24);
    }
};

void Basis(Vec3 n, Vec3& t, Vec3& b) {
    Vec3 a = std::fabs(n.x) > 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    t = glm::normalize(glm::cross(a, n));
    b = glm::cross(n, t);
}

// Cosine-weighted direction about n (t and b complete its frame), stratified over a square of cells.
Vec3 CosineDirection(Vec3 n, Vec3 t, Vec3 b, int i, int count, Rng& rng) {
    const int side = int(std::sqrt(float(count)));
    const float u = (float(i % side) + rng.Next()) / float(side), v = (float((i / side) % side) + rng.Next()) / float(side);
    const float r = std::sqrt(u), phi = 6.2831853f * v;
    return glm::normalize(t * (r * std::cos(phi)) + b * (r * std::sin(phi)) + n * std::sqrt(std::max(0.0f, 1.0f - u)));
}

// The renderer's fall-off, so baked and moving light meet without a seam.
float Attenuation(float d2, float range) {
    const float r2 = range * range;
    if (d2 >= r2) return 0;
    const float w = 1.0f - d2 / r2;
    return w * w / (1.0f + 0.3f * d2);
}

float Luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

int CoresAvailable() {
#ifdef __EMSCRIPTEN__
    return 1;  // the builder runs under node without threads
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

template <class F>
void ParallelFor(int count, int threads, F&& body) {
    std::atomic<int> next{0};
    constexpr int kChunk = 64;
    auto worker = [&] {
        for (int start; (start = next.fetch_add(kChunk)) < count;)
            for (int i = start; i < std::min(count, start + kChunk); ++i) body(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

// --- what the bake sees -------------------------------------------------------------------------

struct Surface {          // a light-mapped box
    Json* renderer = nullptr;
    Mat4 world{1};
    Vec3 size{1};
    Vec3 albedo{0.5f};
    int room = -1;
    Vec2 chart{0};
    Vec2 chartSize{0};
};

struct Lamp {
    Json* light = nullptr;
    Vec3 position{0}, color{0};  // colour: linear, times intensity
    float range = 8;
    int room = -1;
    int flickerSlot = -1;
};

// A model's part as the renderer draws it at rest, in the model's frame.
struct ModelPart {
    gh::render::ModelChartInput input;
    Vec3 albedo{0.5f};
    bool seeThrough = false;  // glass: no shadow
    bool skinned = false;
};

struct Piece {  // a light-mapped piece of furniture
    Json* renderer = nullptr;
    Mat4 world{1};
    std::string model;  // content path
    const std::vector<ModelPart>* parts = nullptr;
    int room = -1;
    Vec2 chart{0}, chartSize{0};
    const gh::render::ModelCharts* layout = nullptr;
};

struct Caster {  // a template's model (bed, door and frame, window frame): shadows only
    std::string key;  // model, node and hidden parts
    Mat4 world{1};
    const std::vector<ModelPart>* parts = nullptr;
};

struct Tri {
    int receiver = -1;  // a box (surfaces first), then a piece of furniture; -1: shadows only
    Vec2 texel[3];      // the corners' places in the atlas
    Vec3 normal{0};
    Vec3 albedo{0.25f};
};

class Baker {
public:
    Baker(Json& scene, const Level& level, const BakeOptions& o) : scene_(scene), L(level), o_(o) {}

    bool Run(BakeReport& report, std::string& error) {
        Collect();
        ChooseFlicker();
        if (!Pack(error)) return false;
        const std::string inputs = Inputs();
        report.inputHash = Fnv(inputs);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(report.inputHash));
        const std::string stem = "bake/" + std::to_string(L.number) + "-" + hex;
        report.lightmapContent = stem + ".png";
        report.probesContent = stem + ".probes.json";
        report.lightmapFile = (fs::path(o_.outputDir) / report.lightmapContent).string();
        report.probesFile = (fs::path(o_.outputDir) / report.probesContent).string();
        report.atlasWidth = atlasW_;
        report.atlasHeight = atlasH_;
        report.charts = int(surfaces_.size());
        report.pieces = int(pieces_.size());
        report.texelsPerMetre = density_;
        report.flickering = flickering_;
        report.baked = !(fs::exists(report.lightmapFile) && fs::exists(report.probesFile));
        const fs::path shared = o_.sharedCache.empty() ? fs::path() : fs::path(o_.sharedCache);
        const fs::path sharedPng = shared / fs::path(report.lightmapContent).filename();
        const fs::path sharedProbes = shared / fs::path(report.probesContent).filename();
        if (report.baked && !shared.empty() && fs::exists(sharedPng) && fs::exists(sharedProbes)) {
            RemoveOlderBakes(report);
            if (CopyFile(sharedPng, report.lightmapFile) && CopyFile(sharedProbes, report.probesFile)) {
                report.baked = false;
                report.fromSharedCache = true;
            }
        }
        if (!report.baked && !shared.empty() && !(fs::exists(sharedPng) && fs::exists(sharedProbes))) {
            std::error_code ec;
            fs::create_directories(shared, ec);
            if (CopyFile(report.lightmapFile, sharedPng) && CopyFile(report.probesFile, sharedProbes)) PruneShared(shared);
        }
        if (report.baked) {
            BuildTracer();
            Trace();
            Json probes = Probes();
            if (!Write(report, probes, error)) return false;
            report.probes = probeCount_;
            if (!shared.empty()) {
                // A cache that cannot be written only costs the next build its time.
                std::error_code ec;
                fs::create_directories(shared, ec);
                if (CopyFile(report.lightmapFile, sharedPng) && CopyFile(report.probesFile, sharedProbes)) PruneShared(shared);
            }
        }
        report.texels = sampled_;
        Annotate(report);
        return true;
    }

private:
    // Walks the scene with world matrices: the house's boxes are lit surfaces, the furniture's
    // collider boxes cast shadows, every active lamp lights.
    void Collect() {
        for (Json& o : scene_["objects"]) {
            if (!o.is_object()) continue;
            const std::string name = o.value("name", "");
            if (name == "Atmosphere") {
                atmosphere_ = &o;
                if (const Json* rs = ComponentOf(o, "RenderSettings")) ambient_ = Linear(ColorOf(rs->value("ambientColor", Json()), ambient_));
            }
            Walk(o, Mat4(1), name == "House" ? Role::House : name == "Furniture" ? Role::Furniture : Role::Other, -1);
            if (o.contains("template") && CastsShadow(o.value("template", ""))) {
                const Json placed = ExpandTemplate(o, 0);
                if (placed.is_object()) WalkCaster(placed, Mat4(1));
            }
        }
    }

    // Templates that stand still in the house and are big enough to shade it: beds, doors and
    // their frames (closed, as a level starts), windows' frames, the objective's machines.
    static bool CastsShadow(const std::string& tmpl) {
        static const char* kStill[] = {"templates/bed.json", "templates/doorway_sensor.json", "templates/door.json", "templates/window.json",
                                       "templates/activate_obj.json", "templates/disactivate_obj.json"};
        for (const char* t : kStill)
            if (tmpl == t) return true;
        return false;
    }

    // A template instance as the scene loader builds it: the template's tree with the instance's
    // pose and name, nested instances expanded, the instance's "set" written in.
    Json ExpandTemplate(const Json& instance, int depth) {
        const std::string path = instance.value("template", "");
        std::ifstream in(fs::path(o_.contentDir) / path);
        Json t = Json::parse(in, nullptr, false);
        if (t.is_discarded() || !t.is_object()) return Json();
        Json root = t.contains("root") ? t["root"] : t;
        if (!root.is_object()) return Json();
        for (const char* k : {"name", "position", "rotation", "scale", "active", "layer"})
            if (instance.contains(k)) root[k] = instance[k];
        if (instance.contains("children") && instance["children"].is_array())
            for (const Json& c : instance["children"]) root["children"].push_back(c);
        if (root.contains("children") && root["children"].is_array())
            for (Json& c : root["children"])
                if (c.is_object() && c.contains("template") && depth < 4) {
                    Json nested = ExpandTemplate(c, depth + 1);
                    c = nested.is_object() ? nested : Json::object({{"active", false}});
                }
        if (instance.contains("set") && instance["set"].is_object())
            for (auto it = instance["set"].begin(); it != instance["set"].end(); ++it) {
                const std::string& key = it.key();
                const size_t colon = key.find(':'), dot = key.find('.', colon == std::string::npos ? 0 : colon);
                if (colon == std::string::npos || dot == std::string::npos) continue;
                Json* target = &root;
                std::string rest = key.substr(0, colon);
                while (target && !rest.empty()) {
                    const size_t slash = rest.find('/');
                    const std::string name = rest.substr(0, slash);
                    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
                    Json* next = nullptr;
                    if (target->contains("children") && (*target)["children"].is_array())
                        for (Json& c : (*target)["children"])
                            if (c.is_object() && c.value("name", "") == name) next = &c;
                    target = next;
                }
                if (!target) continue;
                if (Json* comp = ComponentOf(*target, key.substr(colon + 1, dot - colon - 1).c_str())) (*comp)[key.substr(dot + 1)] = it.value();
            }
        root.erase("template");
        return root;
    }

    void WalkCaster(const Json& node, const Mat4& parent) {
        if (!node.is_object() || !node.value("active", true)) return;
        const Mat4 world = parent * LocalMatrix(node);
        if (const Json* mr = ComponentOf(node, "ModelRenderer"); mr && mr->value("scale", 1.0f) == 1.0f) {
            const std::string path = mr->value("model", "");
            const std::string nodeName = mr->value("node", "");
            std::vector<std::string> hide;
            if (mr->contains("hide") && (*mr)["hide"].is_array())
                for (const Json& h : (*mr)["hide"])
                    if (h.is_string()) hide.push_back(h.get<std::string>());
            std::string key;
            if (const std::vector<ModelPart>* parts = PartsOf(path, nodeName, hide, key)) casters_.push_back({key, world, parts});
        }
        if (node.contains("children") && node["children"].is_array())
            for (const Json& c : node["children"]) WalkCaster(c, world);
    }

    // The parts a ModelRenderer with this model, node and hidden parts draws, as it resolves them;
    // null when the model cannot be read or has no such node.
    const std::vector<ModelPart>* PartsOf(const std::string& path, const std::string& nodeName, const std::vector<std::string>& hide,
                                          std::string& key) {
        key = path + "|" + nodeName;
        for (const std::string& h : hide) key += "|" + h;
        if (auto it = parts_.find(key); it != parts_.end()) return it->second ? &*it->second : nullptr;
        auto& slot = parts_[key];
        const gh::render::Model* model = ModelAt(path);
        if (!model) return nullptr;
        const gh::render::Model& m = *model;
        int drawRoot = m.root;
        if (!nodeName.empty() && (drawRoot = m.FindNode(nodeName)) < 0) return nullptr;
        auto hidden = [&](int n) { return std::find(hide.begin(), hide.end(), m.nodes[size_t(n)].name) != hide.end(); };
        std::vector<int> nodes, stack;
        if (drawRoot >= 0) stack.push_back(drawRoot);
        else
            for (int n : m.order)
                if (m.nodes[size_t(n)].parent < 0) stack.push_back(n);
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            if (hidden(n)) continue;
            nodes.push_back(n);
            for (int c : m.nodes[size_t(n)].children) stack.push_back(c);
        }
        std::vector<Mat4> matrices;
        m.NodeMatrices(m.RestPose(), matrices);
        const Mat4 frame = drawRoot >= 0 && drawRoot != m.root ? glm::inverse(matrices[size_t(drawRoot)]) : Mat4(1);
        auto parts = std::make_unique<std::vector<ModelPart>>();
        for (int n : nodes) {
            const gh::render::ModelNode& mn = m.nodes[size_t(n)];
            if (mn.mesh < 0 || mn.collision) continue;
            const auto& prims = m.meshes[size_t(mn.mesh)].primitives;
            for (size_t pi = 0; pi < prims.size(); ++pi) {
                ModelPart part;
                part.skinned = prims[pi].skinned && mn.skin >= 0;
                part.input = {n, mn.mesh, int(pi), &prims[pi].mesh, part.skinned ? frame : frame * matrices[size_t(n)]};
                if (const int mi = prims[pi].material; mi >= 0) {
                    const gh::render::ModelMaterial& mat = m.materials[size_t(mi)];
                    part.seeThrough = mat.alpha == gh::render::ModelMaterial::Alpha::Blend || mat.baseColor.a < 0.5f;
                    part.albedo = Vec3(mat.baseColor) * ImageAlbedo(m, mat.baseColorImage);
                }
                parts->push_back(part);
            }
        }
        slot = std::move(parts);
        return &*slot;
    }

    const gh::render::Model* ModelAt(const std::string& path) {
        if (auto it = models_.find(path); it != models_.end()) return it->second.get();
        auto& slot = models_[path];
        std::ifstream in(fs::path(o_.contentDir) / path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string err;
        if (auto m = gh::render::ParseGlb(bytes.data(), bytes.size(), path, err)) slot = std::make_unique<gh::render::Model>(std::move(*m));
        modelHashes_[path] = Fnv(std::string(bytes.begin(), bytes.end()));
        return slot.get();
    }

    // The mean linear colour of a model's image (white without one).
    static Vec3 ImageAlbedo(const gh::render::Model& m, int image) {
        if (image < 0 || size_t(image) >= m.images.size()) return Vec3(1);
        const gh::render::Image& img = m.images[size_t(image)];
        const size_t n = size_t(img.width) * size_t(img.height);
        if (!n || img.pixels.size() < n * 4) return Vec3(1);
        double sum[3] = {0, 0, 0};
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                const double v = img.pixels[i * 4 + size_t(c)] / 255.0;
                sum[c] += v * v;
            }
        return Vec3(float(sum[0] / double(n)), float(sum[1] / double(n)), float(sum[2] / double(n)));
    }

    enum class Role { House, Furniture, Other };

    int RoomIndex(const std::string& id) const {
        for (size_t i = 0; i < L.rooms.size(); ++i)
            if (L.rooms[i].id == id) return int(i);
        return -1;
    }
    int RoomAt(Vec3 p) const {
        for (size_t i = 0; i < L.rooms.size(); ++i) {
            const Room& r = L.rooms[i];
            const float e = L.Elevation(r.storey);
            if (r.Contains(p.x, p.z) && p.y >= e - 0.3f && p.y <= e + L.wallHeight + 0.3f) return int(i);
        }
        return -1;
    }

    void Walk(Json& node, const Mat4& parent, Role role, int room, bool underPiece = false) {
        if (!node.is_object() || !node.value("active", true)) return;
        // Lamps and cobwebs under the ceiling would swallow their own lamp's light.
        if (role == Role::Furniture && node.value("layer", "") == "Ceiling") return;
        const Mat4 world = parent * LocalMatrix(node);
        const std::string name = node.value("name", "");
        if (name.rfind("Room_", 0) == 0) room = RoomIndex(name.substr(5));
        if (Json* mr = ComponentOf(node, "MeshRenderer"); mr && role == Role::House && mr->value("mesh", "box") == "box") {
            Surface s;
            s.renderer = mr;
            s.world = world;
            s.size = Vec3(glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2])));
            s.albedo = Linear(ColorOf(mr->value("color", Json()), Vec3(1))) * TextureAlbedo(mr->value("texture", ""));
            s.room = room >= 0 ? room : RoomAt(Vec3(world[3]));
            surfaces_.push_back(s);
        }
        // Furniture is light-mapped from its model, whose own faces then cast its shadows.
        if (Json* mr = ComponentOf(node, "ModelRenderer"); mr && role == Role::Furniture && mr->value("scale", 1.0f) == 1.0f &&
                                                             !mr->contains("node") && !mr->contains("hide")) {
            std::string key;
            const std::vector<ModelPart>* parts = PartsOf(mr->value("model", ""), "", {}, key);
            bool still = parts && !parts->empty();
            for (const ModelPart& p : parts ? *parts : std::vector<ModelPart>()) still = still && !p.skinned;
            if (still) {
                Piece piece;
                piece.renderer = mr;
                piece.world = world;
                piece.model = mr->value("model", "");
                piece.parts = parts;
                piece.room = RoomAt(Vec3(world[3]) + Vec3(0, 0.3f, 0));
                pieces_.push_back(piece);
                underPiece = true;
            }
        }
        if (const Json* bc = ComponentOf(node, "BoxCollider");
            bc && role == Role::Furniture && !underPiece && !bc->value("isTrigger", false)) {
            const Vec3 size = Floats3(bc->value("size", Json()), Vec3(1));
            blockers_.push_back(world * glm::scale(Mat4(1), size));
        }
        if (Json* l = ComponentOf(node, "Light"); l && l->value("lightType", "point") == "point") {
            Lamp lamp;
            lamp.light = l;
            lamp.position = Vec3(world[3]);
            lamp.color = Linear(ColorOf(l->value("color", Json()), Vec3(1.0f, 0.8f, 0.55f))) * l->value("intensity", 1.5f);
            lamp.range = l->value("range", 8.0f);
            lamp.room = RoomAt(lamp.position);
            lamps_.push_back(lamp);
        }
        if (node.contains("children") && node["children"].is_array())
            for (Json& c : node["children"]) Walk(c, world, role, room, underPiece);
    }

    // The mean linear colour of a texture; mid grey when it cannot be read.
    Vec3 TextureAlbedo(const std::string& path) {
        if (path.empty()) return Vec3(1);
        if (auto it = albedo_.find(path); it != albedo_.end()) return it->second;
        Vec3 mean(0.25f);
        std::ifstream in(fs::path(o_.contentDir) / path, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string err;
        if (auto img = gh::render::DecodeImage(bytes, path, err); img && img->width > 0) {
            double sum[3] = {0, 0, 0};
            const size_t n = size_t(img->width) * size_t(img->height);
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) {
                    const double v = img->pixels[i * 4 + size_t(c)] / 255.0;
                    sum[c] += v * v;
                }
            mean = Vec3(float(sum[0] / double(n)), float(sum[1] / double(n)), float(sum[2] / double(n)));
        }
        return albedo_[path] = mean;
    }

    // A few lamps of the house flicker, picked from the level's seed; their rooms' surfaces keep
    // the lamp's share apart. The moon comes in through the side with the most windows.
    void ChooseFlicker() {
        const unsigned seed = L.seed ? L.seed : unsigned(L.number);
        std::vector<std::pair<uint64_t, int>> order;
        for (size_t i = 0; i < lamps_.size(); ++i)
            if (lamps_[i].room >= 0) order.push_back({Fnv(std::to_string(seed) + ":" + std::to_string(i)), int(i)});
        std::sort(order.begin(), order.end());
        const int wanted = std::clamp(int(order.size()) / 4, order.empty() ? 0 : 1, 4);
        std::vector<bool> roomTaken(L.rooms.size(), false);
        for (auto& [h, i] : order) {
            if (flickering_ >= wanted) break;
            Lamp& lamp = lamps_[size_t(i)];
            if (roomTaken[size_t(lamp.room)]) continue;  // one per room: its surfaces hold one share
            roomTaken[size_t(lamp.room)] = true;
            lamp.flickerSlot = flickering_++;
        }
        int count[4] = {0, 0, 0, 0};
        for (auto& w : L.windows) ++count[int(w.side)];
        const int side = int(std::max_element(count, count + 4) - count);
        // Travel direction of the moonlight: into the house through that side, from 35 degrees up.
        const Vec3 into[4] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
        const Vec3 across = glm::cross(into[side], Vec3(0, 1, 0));
        moonDir_ = glm::normalize(into[side] * std::cos(0.61f) + across * 0.35f + Vec3(0, -std::sin(0.61f), 0));
    }

    // Charts on shelves, tallest first, in an atlas as narrow as fits; the density falls until
    // the atlas fits the largest texture allowed.
    bool Pack(std::string& error) {
        for (density_ = o_.texelsPerMetre; density_ >= 0.5f; density_ *= 0.8f) {
            // Each model is laid out once at this density; its pieces share the layout.
            layouts_.clear();
            for (Piece& pc : pieces_) {
                auto [it, fresh] = layouts_.try_emplace(pc.model);
                if (fresh) {
                    std::vector<gh::render::ModelChartInput> in;
                    for (const ModelPart& part : *pc.parts) in.push_back(part.input);
                    it->second = gh::render::LayoutModelCharts(in, density_);
                }
                pc.layout = &it->second;
                pc.chartSize = it->second.size;
            }
            struct Rect {
                Vec2* at;
                Vec2 size;
            };
            std::vector<Rect> rects;
            double area = 0;
            for (Surface& s : surfaces_) {
                s.chartSize = glm::ceil(gh::render::BoxChartSize(s.size, density_));
                rects.push_back({&s.chart, s.chartSize});
            }
            for (Piece& pc : pieces_) rects.push_back({&pc.chart, pc.chartSize});
            for (const Rect& r : rects) area += double(r.size.x) * r.size.y;
            int w = 64;
            while (w < o_.maxAtlasSize && double(w) * w < area * 1.3) w *= 2;
            std::vector<int> order(rects.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rects[size_t(a)].size.y > rects[size_t(b)].size.y; });
            float x = 0, y = 0, shelf = 0;
            bool fits = true;
            for (int i : order) {
                const Rect& r = rects[size_t(i)];
                if (r.size.x > float(w)) { fits = false; break; }
                if (x + r.size.x > float(w)) x = 0, y += shelf, shelf = 0;
                *r.at = Vec2(x, y);
                x += r.size.x;
                shelf = std::max(shelf, r.size.y);
            }
            const int h = int(y + shelf + 3) / 4 * 4;
            if (fits && h <= o_.maxAtlasSize) {
                atlasW_ = w;
                atlasH_ = std::max(h, 4);
                return true;
            }
        }
        error = "the house's surfaces do not fit a " + std::to_string(o_.maxAtlasSize) + " texel light map";
        return false;
    }

    // Everything the bake's result depends on, as text: its hash names the files. Numbers are
    // rounded to a tenth of a millimetre, so the browser build's builder (another maths library,
    // the last bit of a sine apart) names the same inputs the same and finds the desktop's bake.
    std::string Inputs() const {
        Json j = InputsExact();
        std::function<void(Json&)> round = [&](Json& v) {
            if (v.is_number_float()) v = std::round(v.get<double>() * 10000.0) / 10000.0;
            else if (v.is_array() || v.is_object())
                for (Json& e : v) round(e);
        };
        round(j);
        return j.dump();
    }
    Json InputsExact() const {
        Json j;
        j["version"] = kBakeVersion;
        j["density"] = density_;
        j["atlas"] = {atlasW_, atlasH_};
        j["ambient"] = {ambient_.x, ambient_.y, ambient_.z};
        j["moon"] = {moonDir_.x, moonDir_.y, moonDir_.z};
        auto mat = [](const Mat4& m) {
            Json a = Json::array();
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 3; ++r) a.push_back(m[c][r]);
            return a;
        };
        for (const Surface& s : surfaces_)
            j["surfaces"].push_back({mat(s.world), s.albedo.x, s.albedo.y, s.albedo.z, s.room, s.chart.x, s.chart.y});
        for (const Mat4& b : blockers_) j["blockers"].push_back(mat(b));
        for (const Piece& pc : pieces_) j["pieces"].push_back({pc.model, mat(pc.world), pc.room, pc.chart.x, pc.chart.y});
        for (const Caster& c : casters_) j["casters"].push_back({c.key, mat(c.world)});
        for (const auto& [path, hash] : modelHashes_) j["models"].push_back({path, std::to_string(hash)});
        for (const Lamp& l : lamps_)
            j["lamps"].push_back({l.position.x, l.position.y, l.position.z, l.color.x, l.color.y, l.color.z, l.range, l.room, l.flickerSlot});
        for (const Room& r : L.rooms) j["rooms"].push_back({r.id, r.storey, r.x, r.z, r.w, r.d, L.Elevation(r.storey)});
        j["wallHeight"] = L.wallHeight;
        return j;
    }

    void AddBox(const Mat4& m, int surface) {
        for (int f = 0; f < 6; ++f) {
            const Vec2 ab[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            Vec3 p[4];
            for (int k = 0; k < 4; ++k) p[k] = Vec3(m * Vec4(gh::render::BoxFacePoint(f, ab[k]), 1));
            const Vec3 n = glm::normalize(glm::mat3(m) * gh::render::BoxFaceAxes(f).normal);
            const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (auto& t : tris) {
                Tri tri;
                tri.receiver = surface;
                tri.normal = n;
                if (surface >= 0) {
                    const Surface& s = surfaces_[size_t(surface)];
                    tri.albedo = s.albedo;
                    for (int k = 0; k < 3; ++k) tri.texel[k] = gh::render::BoxTexel(f, ab[t[k]], s.size, density_, s.chart);
                }
                for (int k = 0; k < 3; ++k) corners_.push_back(p[t[k]]);
                tris_.push_back(tri);
            }
        }
    }

    // A model's triangles in the world; with a piece, each knows its texels.
    void AddModel(const Mat4& world, const std::vector<ModelPart>& parts, int piece) {
        for (size_t pi = 0; pi < parts.size(); ++pi) {
            const ModelPart& part = parts[pi];
            if (piece < 0 && part.seeThrough) continue;
            const gh::render::MeshData& m = *part.input.data;
            const Mat4 toWorld = world * part.input.matrix;
            for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
                Vec3 p[3];
                for (int k = 0; k < 3; ++k) p[k] = Vec3(toWorld * Vec4(m.vertices[m.indices[t + size_t(k)]].position, 1));
                const Vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
                if (!(glm::length(n) > 1e-12f)) continue;
                Tri tri;
                tri.normal = glm::normalize(n);
                tri.albedo = part.albedo;
                if (piece >= 0) {
                    const Piece& pc = pieces_[size_t(piece)];
                    const gh::render::ModelChartPart& laid = pc.layout->parts[pi];
                    if (laid.chartOf[t / 3] >= 0) {
                        tri.receiver = int(surfaces_.size()) + piece;
                        for (int k = 0; k < 3; ++k) tri.texel[k] = pc.chart + laid.texel[laid.indices[t + size_t(k)]];
                    }
                }
                for (int k = 0; k < 3; ++k) corners_.push_back(p[k]);
                tris_.push_back(tri);
            }
        }
    }

    void BuildTracer() {
        for (size_t i = 0; i < surfaces_.size(); ++i) AddBox(surfaces_[i].world, int(i));
        for (const Mat4& b : blockers_) AddBox(b, -1);
        for (size_t i = 0; i < pieces_.size(); ++i) AddModel(pieces_[i].world, *pieces_[i].parts, int(i));
        for (const Caster& c : casters_) AddModel(c.world, *c.parts, -1);
        tracer_ = o_.ownTree ? MakeOwnRayScene(corners_) : MakeRayScene(corners_);
    }

    // --- tracing ------------------------------------------------------------------------------
    struct Sample {
        int texel, surface, face;
        Vec2 ab;
        Vec3 position, normal;
    };

    // The texels whose centres fall on a face (up to half a texel past its edge, so thin faces
    // get one row too); the rest of the chart is gutter.
    void Samples() {
        const int W = atlasW_;
        state_.assign(size_t(W) * size_t(atlasH_), 0);
        for (size_t si = 0; si < surfaces_.size(); ++si) {
            const Surface& s = surfaces_[si];
            for (int f = 0; f < 6; ++f) {
                const Vec2 o = s.chart + gh::render::BoxFaceOrigin(f, s.size, density_);
                const Vec2 ext = gh::render::BoxFaceSize(f, s.size) * density_;
                const Vec3 n = glm::normalize(glm::mat3(s.world) * gh::render::BoxFaceAxes(f).normal);
                for (int ty = int(std::floor(o.y - 0.5f)); ty <= int(std::ceil(o.y + ext.y)); ++ty)
                    for (int tx = int(std::floor(o.x - 0.5f)); tx <= int(std::ceil(o.x + ext.x)); ++tx) {
                        const Vec2 c(float(tx) + 0.5f, float(ty) + 0.5f);
                        if (c.x < o.x - 0.5f || c.y < o.y - 0.5f || c.x > o.x + ext.x + 0.5f || c.y > o.y + ext.y + 0.5f) continue;
                        if (tx < 0 || ty < 0 || tx >= W || ty >= atlasH_) continue;
                        const size_t t = size_t(ty) * size_t(W) + size_t(tx);
                        if (state_[t]) continue;
                        const Vec2 ab = glm::clamp((c - o) / glm::max(ext, Vec2(1e-4f)), Vec2(0.001f), Vec2(0.999f));
                        Sample smp{int(t), int(si), f, ab, Vec3(s.world * Vec4(gh::render::BoxFacePoint(f, ab), 1)), n};
                        samples_.push_back(smp);
                        state_[t] = 1;
                    }
            }
        }
        for (size_t pi = 0; pi < pieces_.size(); ++pi) PieceSamples(pi);
        sampled_ = int(samples_.size());
    }

    // A piece's texels: in each chart those within a texel of one of its triangles, at the
    // nearest point of the nearest one (so thin parts and the charts' edges get their light).
    void PieceSamples(size_t pi) {
        const Piece& pc = pieces_[pi];
        const gh::render::ModelCharts& laid = *pc.layout;
        struct Corner {
            Vec2 texel;
            Vec3 world;
        };
        std::vector<std::vector<std::array<Corner, 3>>> byChart(size_t(laid.charts));
        for (size_t k = 0; k < pc.parts->size(); ++k) {
            const ModelPart& part = (*pc.parts)[k];
            const gh::render::ModelChartPart& lp = laid.parts[k];
            const Mat4 toWorld = pc.world * part.input.matrix;
            for (size_t t = 0; t < lp.chartOf.size(); ++t) {
                if (lp.chartOf[t] < 0) continue;
                std::array<Corner, 3> c;
                for (int j = 0; j < 3; ++j) {
                    c[size_t(j)].texel = pc.chart + lp.texel[lp.indices[t * 3 + size_t(j)]];
                    c[size_t(j)].world = Vec3(toWorld * Vec4(part.input.data->vertices[part.input.data->indices[t * 3 + size_t(j)]].position, 1));
                }
                byChart[size_t(lp.chartOf[t])].push_back(c);
            }
        }
        const int receiver = int(surfaces_.size() + pi);
        for (int ci = 0; ci < laid.charts; ++ci) {
            const auto& tris = byChart[size_t(ci)];
            const Vec2 lo = pc.chart + laid.chartOrigin[size_t(ci)], hi = lo + laid.chartSize[size_t(ci)];
            for (int ty = int(lo.y); ty < int(hi.y); ++ty)
                for (int tx = int(lo.x); tx < int(hi.x); ++tx) {
                    if (tx < 0 || ty < 0 || tx >= atlasW_ || ty >= atlasH_) continue;
                    const size_t texel = size_t(ty) * size_t(atlasW_) + size_t(tx);
                    if (state_[texel]) continue;
                    const Vec2 c(float(tx) + 0.5f, float(ty) + 0.5f);
                    float best = 1.0f;
                    int bestTri = -1;
                    Vec3 bestBary(0);
                    for (size_t t = 0; t < tris.size(); ++t) {
                        const Vec2 a = tris[t][0].texel, b = tris[t][1].texel, e = tris[t][2].texel;
                        if (c.x < std::min({a.x, b.x, e.x}) - best || c.x > std::max({a.x, b.x, e.x}) + best ||
                            c.y < std::min({a.y, b.y, e.y}) - best || c.y > std::max({a.y, b.y, e.y}) + best)
                            continue;
                        Vec3 bary;
                        const float d = DistanceToTriangle(c, tris[t][0].texel, tris[t][1].texel, tris[t][2].texel, bary);
                        if (d < best) best = d, bestTri = int(t), bestBary = bary;
                        if (d == 0) break;
                    }
                    if (bestTri < 0) continue;
                    const auto& tri = tris[size_t(bestTri)];
                    const Vec3 n = glm::normalize(glm::cross(tri[1].world - tri[0].world, tri[2].world - tri[0].world));
                    const Vec3 at = tri[0].world * bestBary.x + tri[1].world * bestBary.y + tri[2].world * bestBary.z;
                    samples_.push_back(Sample{int(texel), receiver, 0, Vec2(0), at, n});
                    state_[texel] = 1;
                }
        }
    }

    // Distance from p to the triangle abc (0 inside) and the barycentric weights of the nearest point.
    static float DistanceToTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c, Vec3& bary) {
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(area) > 1e-9f) {
            const float wb = ((p.x - a.x) * (c.y - a.y) - (p.y - a.y) * (c.x - a.x)) / area;
            const float wc = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / area;
            const float wa = 1 - wb - wc;
            if (wa >= 0 && wb >= 0 && wc >= 0) return bary = Vec3(wa, wb, wc), 0.0f;
        }
        float best = 1e30f;
        const Vec2 v[3] = {a, b, c};
        for (int e = 0; e < 3; ++e) {
            const Vec2 p0 = v[e], p1 = v[(e + 1) % 3], d = p1 - p0;
            const float len2 = glm::dot(d, d);
            const float t = len2 > 0 ? std::clamp(glm::dot(p - p0, d) / len2, 0.0f, 1.0f) : 0.0f;
            const float dist = glm::length(p - (p0 + d * t));
            if (dist < best) {
                best = dist;
                bary = Vec3(0);
                bary[e] = 1 - t;
                bary[(e + 1) % 3] = t;
            }
        }
        return best;
    }

    // Direct light at a point: every lamp in reach through its bulb, the moon through the gaps.
    void Direct(Vec3 p, Vec3 n, int flickerSlot, Rng& rng, bool withFlicker, Vec3& rgb, float& flicker) const {
        for (const Lamp& l : lamps_) {
            const Vec3 d = l.position - p;
            const float d2 = glm::dot(d, d), att = Attenuation(d2, l.range);
            if (att <= 0 || glm::dot(d, n) <= 0) continue;
            int seen = 0, traced = 0;
            for (int k = 0; k < kShadowSamples; ++k) {
                Vec3 j(rng.Next() * 2 - 1, rng.Next() * 2 - 1, rng.Next() * 2 - 1);
                const Vec3 target = l.position + j * kBulbRadius;
                const Vec3 dir = target - p;
                const float len = glm::length(dir);
                if (!tracer_->Occluded(p + n * kBias, dir / len, len - kBias)) ++seen;
                ++traced;
                // Outside a penumbra the first half of the bulb is all seen or all hidden, and
                // the rest would only agree.
                if (traced == kShadowSamples / 2 && (seen == 0 || seen == traced)) break;
            }
            if (!seen) continue;
            const float e = att * std::max(0.0f, glm::dot(n, d / std::sqrt(d2))) * float(seen) / float(traced);
            if (l.flickerSlot >= 0 && l.flickerSlot == flickerSlot) flicker += e * Luminance(l.color);
            else if (l.flickerSlot < 0 || withFlicker) rgb += l.color * e;
        }
        const float facing = glm::dot(n, -moonDir_);
        if (facing > 0) {
            int seen = 0;
            Vec3 t, b;
            Basis(moonDir_, t, b);
            for (int k = 0; k < kMoonSamples; ++k) {
                const Vec3 dir = glm::normalize(-moonDir_ + (t * (rng.Next() - 0.5f) + b * (rng.Next() - 0.5f)) * kMoonSpread);
                if (!tracer_->Occluded(p + n * kBias, dir, 500.0f)) ++seen;
            }
            rgb += moon_ * (facing * float(seen) / kMoonSamples);
        }
    }

    // The light map's value where a ray met a lit box: the texel under the hit point.
    size_t TexelOfHit(const RayHit& h) const {
        const Tri& tri = tris_[size_t(h.primitive)];
        const Vec2 t = tri.texel[0] * (1 - h.u - h.v) + tri.texel[1] * h.u + tri.texel[2] * h.v;
        const int x = std::clamp(int(t.x), 0, atlasW_ - 1), y = std::clamp(int(t.y), 0, atlasH_ - 1);
        return size_t(y) * size_t(atlasW_) + size_t(x);
    }

    void Trace() {
        Samples();
        const size_t N = state_.size();
        direct_.assign(N, Vec3(0));
        flicker_.assign(N, 0.0f);
        light_.assign(N, Vec3(0));
        const int threads = o_.threads > 0 ? o_.threads : CoresAvailable();
        // Pass 1: direct light and the flickering lamp's share.
        ParallelFor(int(samples_.size()), threads, [&](int i) {
            const Sample& s = samples_[size_t(i)];
            Rng rng(uint64_t(s.texel) * 2 + 1);
            const int slot = SlotOf(s.surface);
            Direct(s.position, s.normal, slot, rng, true, direct_[size_t(s.texel)], flicker_[size_t(s.texel)]);
        });
        // Pass 2: rays over the hemisphere give the occlusion of the ambient light and the
        // first bounce off what they meet; a texel that mostly sees the inside of a box (a floor
        // under a wall) is left for its neighbours to fill.
        std::vector<char> inside(N, 0);
        ParallelFor(int(samples_.size()), threads, [&](int i) {
            const Sample& s = samples_[size_t(i)];
            Rng rng(uint64_t(s.texel) * 2 + 2);
            Vec3 bounce(0);
            float open = 0;
            int back = 0;
            Vec3 t, b;
            Basis(s.normal, t, b);
            for (int k = 0; k < kHemisphereRays; ++k) {
                const Vec3 dir = CosineDirection(s.normal, t, b, k, kHemisphereRays, rng);
                RayHit h;
                if (!tracer_->Intersect(s.position + s.normal * kBias, dir, 100.0f, h)) {
                    bounce += kSky;
                    open += 1;
                    continue;
                }
                const Tri& tri = tris_[size_t(h.primitive)];
                if (glm::dot(tri.normal, dir) > 0) {
                    ++back;
                    continue;
                }
                if (h.distance > kOcclusionDistance) open += 1;
                else open += h.distance / kOcclusionDistance;
                if (tri.receiver >= 0) bounce += tri.albedo * direct_[TexelOfHit(h)];
                else bounce += Vec3(0.25f) * ambient_;
            }
            const float n = float(kHemisphereRays);
            if (back > kHemisphereRays * 2 / 5) inside[size_t(s.texel)] = 1;
            light_[size_t(s.texel)] = direct_[size_t(s.texel)] + bounce * (kBounceGain / n) + ambient_ * (open / n);
        });
        for (size_t t = 0; t < N; ++t)
            if (inside[t]) state_[t] = 0;
        Dilate();
    }

    int SlotOf(int receiver) const {
        const int room = size_t(receiver) < surfaces_.size() ? surfaces_[size_t(receiver)].room : pieces_[size_t(receiver) - surfaces_.size()].room;
        for (const Lamp& l : lamps_)
            if (l.flickerSlot >= 0 && l.room == room) return l.flickerSlot;
        return -1;
    }

    // Gutter texels and texels inside other boxes take the mean of their filled neighbours, a
    // ring at a time, so filtering at a face's edge reads the edge's own light.
    void Dilate() {
        const int W = atlasW_, H = atlasH_;
        for (int pass = 0; pass < 4; ++pass) {
            std::vector<char> next = state_;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const size_t t = size_t(y) * size_t(W) + size_t(x);
                    if (state_[t]) continue;
                    Vec3 sum(0);
                    float fl = 0;
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                            const size_t u = size_t(ny) * size_t(W) + size_t(nx);
                            if (!state_[u]) continue;
                            sum += light_[u];
                            fl += flicker_[u];
                            ++n;
                        }
                    if (!n) continue;
                    light_[t] = sum / float(n);
                    flicker_[t] = fl / float(n);
                    next[t] = 1;
                }
            state_.swap(next);
        }
    }

    // --- probes -------------------------------------------------------------------------------
    // A grid a few metres apart in each room at chest height. Each holds the light arriving from
    // all round as a colour and a lean towards where most of it comes from.
    Json Probes() {
        Json rooms = Json::array();
        struct P {
            int room;
            Vec3 pos;
        };
        std::vector<P> points;
        for (size_t ri = 0; ri < L.rooms.size(); ++ri) {
            const Room& r = L.rooms[ri];
            const int nx = std::max(1, int(std::lround(r.w / kProbeSpacing))), nz = std::max(1, int(std::lround(r.d / kProbeSpacing)));
            for (int i = 0; i < nx; ++i)
                for (int k = 0; k < nz; ++k)
                    points.push_back({int(ri), Vec3(r.x + (float(i) + 0.5f) * r.w / float(nx), L.Elevation(r.storey) + kProbeHeight,
                                                    r.z + (float(k) + 0.5f) * r.d / float(nz))});
        }
        std::vector<std::array<float, 9>> values(points.size());
        const int threads = o_.threads > 0 ? o_.threads : CoresAvailable();
        // Directions spread evenly over the sphere (a golden-angle spiral).
        auto spiral = [](int k, int count) {
            const float z = 1.0f - (float(k) + 0.5f) * 2.0f / float(count), r = std::sqrt(std::max(0.0f, 1 - z * z));
            const float phi = float(k) * 2.39996323f;
            return Vec3(r * std::cos(phi), z, r * std::sin(phi));
        };
        constexpr int kNormals = 48;
        ParallelFor(int(points.size()), threads, [&](int i) {
            Rng rng(0xB0BA0000u + uint64_t(i));
            const Vec3 p = points[size_t(i)].pos;
            // What arrives: each lamp (and the moon) from its direction, as much as is seen of
            // it; the rest from what the rays meet.
            std::vector<std::pair<Vec3, Vec3>> direct;  // direction, irradiance face-on
            for (const Lamp& l : lamps_) {
                if (l.flickerSlot >= 0) continue;  // lit live on moving things
                const Vec3 d = l.position - p;
                const float d2 = glm::dot(d, d), att = Attenuation(d2, l.range);
                if (att <= 0) continue;
                int seen = 0;
                for (int k = 0; k < kShadowSamples; ++k) {
                    const Vec3 j(rng.Next() * 2 - 1, rng.Next() * 2 - 1, rng.Next() * 2 - 1);
                    const Vec3 dir = l.position + j * kBulbRadius - p;
                    const float len = glm::length(dir);
                    if (!tracer_->Occluded(p, dir / len, len)) ++seen;
                }
                if (seen) direct.push_back({d / std::sqrt(d2), l.color * (att * float(seen) / kShadowSamples)});
            }
            if (!tracer_->Occluded(p, -moonDir_, 500.0f)) direct.push_back({-moonDir_, moon_});
            std::vector<std::pair<Vec3, Vec3>> rays;  // direction, radiance
            for (int k = 0; k < kProbeRays; ++k) {
                const Vec3 dir = spiral(k, kProbeRays);
                RayHit h;
                Vec3 radiance = kSky + ambient_;
                if (tracer_->Intersect(p, dir, 100.0f, h)) {
                    const Tri& tri = tris_[size_t(h.primitive)];
                    if (glm::dot(tri.normal, dir) > 0) radiance = Vec3(0);
                    else if (tri.receiver >= 0) radiance = tri.albedo * light_[TexelOfHit(h)] + ambient_ * 0.5f;
                    else radiance = ambient_ * 0.5f;
                }
                rays.push_back({dir, radiance});
            }
            // The light a surface facing n would get, for many n, fitted by a + b.n (what the
            // renderer evaluates): a is the mean, b three times the mean of E(n) n.
            Vec3 mean(0), lean(0);
            for (int k = 0; k < kNormals; ++k) {
                const Vec3 n = spiral(k, kNormals);
                Vec3 e(0);
                for (auto& [dir, c] : direct) e += c * std::max(0.0f, glm::dot(n, dir));
                for (auto& [dir, c] : rays) e += c * (4.0f / kProbeRays * std::max(0.0f, glm::dot(n, dir)));
                mean += e / float(kNormals);
                lean += n * (3.0f * Luminance(e) / float(kNormals));
            }
            lean /= std::max(Luminance(mean), 1e-6f);
            if (glm::length(lean) > 2.5f) lean = glm::normalize(lean) * 2.5f;
            values[size_t(i)] = {mean.x, mean.y, mean.z, lean.x, lean.y, lean.z, 0, 0, 0};
        });
        auto round4 = [](float v) { return std::round(double(v) * 10000.0) / 10000.0; };
        for (size_t ri = 0; ri < L.rooms.size(); ++ri) {
            const Room& r = L.rooms[ri];
            const float e = L.Elevation(r.storey);
            Json room = {{"id", r.id}, {"bounds", {r.x, e, r.z, r.x + r.w, e + L.wallHeight, r.z + r.d}}, {"probes", Json::array()}};
            for (size_t i = 0; i < points.size(); ++i) {
                if (points[i].room != int(ri)) continue;
                const auto& v = values[i];
                room["probes"].push_back({round4(points[i].pos.x), round4(points[i].pos.y), round4(points[i].pos.z), round4(v[0]),
                                          round4(v[1]), round4(v[2]), round4(v[3]), round4(v[4]), round4(v[5])});
            }
            rooms.push_back(room);
        }
        probeCount_ = int(points.size());
        return Json{{"comment", "Light probes of level " + std::to_string(L.number) + ", baked by levelc."}, {"rooms", rooms}};
    }

    // --- output -------------------------------------------------------------------------------
    // Through a file of its own beside the target, renamed into place: builds running at the
    // same time never read half a file.
    static bool CopyFile(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::create_directories(to.parent_path(), ec);
        const fs::path tmp = to.string() + "." + std::to_string(::getpid()) + ".tmp";
        fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(tmp, to, ec);
        if (ec) fs::remove(tmp, ec);
        return !ec;
    }

    // The shared cache keeps the newest bakes, a few per level of a few checkouts.
    static void PruneShared(const fs::path& shared) {
        constexpr size_t kKeepFiles = 160;
        std::error_code ec;
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        for (auto& e : fs::directory_iterator(shared, ec))
            if (e.is_regular_file(ec)) files.push_back({e.last_write_time(ec), e.path()});
        if (files.size() <= kKeepFiles) return;
        std::sort(files.begin(), files.end());
        for (size_t i = 0; i + kKeepFiles < files.size(); ++i) fs::remove(files[i].second, ec);
    }

    // Older bakes of this level go: the folder keeps what the current build reads.
    void RemoveOlderBakes(const BakeReport& report) const {
        std::error_code ec;
        const std::string prefix = std::to_string(L.number) + "-";
        for (auto& e : fs::directory_iterator(fs::path(report.lightmapFile).parent_path(), ec)) {
            const std::string n = e.path().filename().string();
            if (n.rfind(prefix, 0) == 0) fs::remove(e.path(), ec);
        }
    }

    bool Write(const BakeReport& report, const Json& probes, std::string& error) {
        gh::render::Image img;
        img.width = atlasW_;
        img.height = atlasH_;
        img.channels = 4;
        img.pixels.assign(size_t(atlasW_) * size_t(atlasH_) * 4, 0);
        auto encode = [](float v) {
            return (unsigned char)std::lround(255.0f * std::sqrt(std::clamp(v / kLightmapRange, 0.0f, 1.0f)));
        };
        for (size_t t = 0; t < light_.size(); ++t) {
            const Vec3 v = state_[t] ? light_[t] : ambient_;
            img.pixels[t * 4 + 0] = encode(v.x);
            img.pixels[t * 4 + 1] = encode(v.y);
            img.pixels[t * 4 + 2] = encode(v.z);
            img.pixels[t * 4 + 3] = encode(state_[t] ? flicker_[t] : 0.0f);
        }
        std::error_code ec;
        fs::create_directories(fs::path(report.lightmapFile).parent_path(), ec);
        RemoveOlderBakes(report);
        const std::string tmpPng = report.lightmapFile + ".tmp", tmpProbes = report.probesFile + ".tmp";
        if (!gh::render::WritePng(tmpPng, img, error)) return false;
        {
            std::ofstream out(tmpProbes);
            out << probes.dump() << "\n";
            if (!out) return error = "cannot write " + tmpProbes, false;
        }
        fs::rename(tmpPng, report.lightmapFile, ec);
        if (!ec) fs::rename(tmpProbes, report.probesFile, ec);
        if (ec) return error = "cannot write " + report.lightmapFile + ": " + ec.message(), false;
        return true;
    }

    // The scene learns where each box's chart is, which lamps are in the bake, which flicker.
    void Annotate(const BakeReport& report) {
        for (size_t i = 0; i < surfaces_.size(); ++i) {
            Json& mr = *surfaces_[i].renderer;
            mr["lightmapChart"] = {surfaces_[i].chart.x, surfaces_[i].chart.y};
            if (int slot = SlotOf(int(i)); slot >= 0) mr["lightmapFlicker"] = slot;
        }
        for (size_t i = 0; i < pieces_.size(); ++i) {
            Json& mr = *pieces_[i].renderer;
            mr["lightmapChart"] = {pieces_[i].chart.x, pieces_[i].chart.y};
            mr["lightmapSize"] = {pieces_[i].chartSize.x, pieces_[i].chartSize.y};
            if (int slot = SlotOf(int(surfaces_.size() + i)); slot >= 0) mr["lightmapFlicker"] = slot;
        }
        const unsigned seed = L.seed ? L.seed : unsigned(L.number);
        for (const Lamp& l : lamps_) {
            (*l.light)["baked"] = true;
            if (l.flickerSlot >= 0) {
                (*l.light)["flickerSlot"] = l.flickerSlot;
                (*l.light)["flickerSeed"] = int(Fnv(std::to_string(seed) + "/flicker/" + std::to_string(l.flickerSlot)) & 0xffff);
            }
        }
        if (atmosphere_) {
            (*atmosphere_)["components"].push_back({{"type", "BakedLighting"},
                                                    {"lightmap", report.lightmapContent},
                                                    {"probes", report.probesContent},
                                                    {"texelsPerMetre", density_},
                                                    {"lightmapRange", kLightmapRange}});
        }
    }

    Json& scene_;
    const Level& L;
    const BakeOptions& o_;
    Json* atmosphere_ = nullptr;
    Vec3 ambient_{0.02f};
    Vec3 moonDir_{0, -1, 0};
    const Vec3 moon_ = Linear(Vec3(0.56f, 0.65f, 1.0f)) * 0.6f;
    std::vector<Surface> surfaces_;
    std::vector<Mat4> blockers_;
    std::vector<Piece> pieces_;
    std::vector<Caster> casters_;
    std::map<std::string, std::unique_ptr<gh::render::Model>> models_;
    std::map<std::string, uint64_t> modelHashes_;
    std::map<std::string, std::unique_ptr<std::vector<ModelPart>>> parts_;
    std::map<std::string, gh::render::ModelCharts> layouts_;
    std::vector<Lamp> lamps_;
    std::map<std::string, Vec3> albedo_;
    int flickering_ = 0;
    float density_ = 0;
    int atlasW_ = 0, atlasH_ = 0;
    std::vector<Vec3> corners_;
    std::vector<Tri> tris_;
    std::unique_ptr<RayScene> tracer_;
    std::vector<Sample> samples_;
    std::vector<char> state_;
    std::vector<Vec3> direct_, light_;
    std::vector<float> flicker_;
    int sampled_ = 0;
    int probeCount_ = 0;
};

}  // namespace

bool BakeLighting(Json& scene, const Level& level, const BakeOptions& options, BakeReport& report, std::string& error) {
    report = {};
    if (!scene.is_object() || !scene.contains("objects")) return error = "no scene to bake", false;
    Baker b(scene, level, options);
    return b.Run(report, error);
}

}  // namespace levelc
