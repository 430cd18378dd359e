#include "bake.h"

#include <algorithm>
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
constexpr const char* kBakeVersion = "bake-6";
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

// Cosine-weighted direction about n, stratified over a square of cells.
Vec3 CosineDirection(Vec3 n, int i, int count, Rng& rng) {
    const int side = int(std::sqrt(float(count)));
    const float u = (float(i % side) + rng.Next()) / float(side), v = (float((i / side) % side) + rng.Next()) / float(side);
    const float r = std::sqrt(u), phi = 6.2831853f * v;
    Vec3 t, b;
    Basis(n, t, b);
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

struct Tri {
    int surface = -1;  // -1: furniture, which only casts shadows
    int face = 0;
    Vec2 ab[3];
    Vec3 normal{0};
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
        }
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

    void Walk(Json& node, const Mat4& parent, Role role, int room) {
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
        if (const Json* bc = ComponentOf(node, "BoxCollider"); bc && role == Role::Furniture && !bc->value("isTrigger", false)) {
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
            for (Json& c : node["children"]) Walk(c, world, role, room);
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
            double area = 0;
            for (Surface& s : surfaces_) {
                s.chartSize = glm::ceil(gh::render::BoxChartSize(s.size, density_));
                area += double(s.chartSize.x) * s.chartSize.y;
            }
            int w = 64;
            while (w < o_.maxAtlasSize && double(w) * w < area * 1.3) w *= 2;
            std::vector<int> order(surfaces_.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return surfaces_[size_t(a)].chartSize.y > surfaces_[size_t(b)].chartSize.y; });
            float x = 0, y = 0, shelf = 0;
            bool fits = true;
            for (int i : order) {
                Surface& s = surfaces_[size_t(i)];
                if (s.chartSize.x > float(w)) { fits = false; break; }
                if (x + s.chartSize.x > float(w)) x = 0, y += shelf, shelf = 0;
                s.chart = Vec2(x, y);
                x += s.chartSize.x;
                shelf = std::max(shelf, s.chartSize.y);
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
                tri.surface = surface;
                tri.face = f;
                tri.normal = n;
                for (int k = 0; k < 3; ++k) tri.ab[k] = ab[t[k]], corners_.push_back(p[t[k]]);
                tris_.push_back(tri);
            }
        }
    }

    void BuildTracer() {
        for (size_t i = 0; i < surfaces_.size(); ++i) AddBox(surfaces_[i].world, int(i));
        for (const Mat4& b : blockers_) AddBox(b, -1);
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
        sampled_ = int(samples_.size());
    }

    // Direct light at a point: every lamp in reach through its bulb, the moon through the gaps.
    void Direct(Vec3 p, Vec3 n, int flickerSlot, Rng& rng, bool withFlicker, Vec3& rgb, float& flicker) const {
        for (const Lamp& l : lamps_) {
            const Vec3 d = l.position - p;
            const float d2 = glm::dot(d, d), att = Attenuation(d2, l.range);
            if (att <= 0 || glm::dot(d, n) <= 0) continue;
            int seen = 0;
            for (int k = 0; k < kShadowSamples; ++k) {
                Vec3 j(rng.Next() * 2 - 1, rng.Next() * 2 - 1, rng.Next() * 2 - 1);
                const Vec3 target = l.position + j * kBulbRadius;
                const Vec3 dir = target - p;
                const float len = glm::length(dir);
                if (!tracer_->Occluded(p + n * kBias, dir / len, len - kBias)) ++seen;
            }
            if (!seen) continue;
            const float e = att * std::max(0.0f, glm::dot(n, d / std::sqrt(d2))) * float(seen) / kShadowSamples;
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
        const Surface& s = surfaces_[size_t(tri.surface)];
        const Vec2 ab = tri.ab[0] * (1 - h.u - h.v) + tri.ab[1] * h.u + tri.ab[2] * h.v;
        const Vec2 t = gh::render::BoxTexel(tri.face, ab, s.size, density_, s.chart);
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
            for (int k = 0; k < kHemisphereRays; ++k) {
                const Vec3 dir = CosineDirection(s.normal, k, kHemisphereRays, rng);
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
                if (tri.surface >= 0) bounce += surfaces_[size_t(tri.surface)].albedo * direct_[TexelOfHit(h)];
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

    int SlotOf(int surface) const {
        const int room = surfaces_[size_t(surface)].room;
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
                    else if (tri.surface >= 0) radiance = surfaces_[size_t(tri.surface)].albedo * light_[TexelOfHit(h)] + ambient_ * 0.5f;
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
