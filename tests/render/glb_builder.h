// Writes small binary glTF files for the model tests: JSON built with nlohmann, one binary buffer
// the accessors point into.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gh::test {

class GlbBuilder {
public:
    nlohmann::json gltf = {{"asset", {{"version", "2.0"}}}};

    // Appends float data as an accessor of the given type ("SCALAR", "VEC2", "VEC3", "VEC4", "MAT4").
    int Floats(const std::vector<float>& values, const std::string& type, bool withBounds = false) {
        const int comps = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 16;
        int view = View(values.data(), values.size() * 4);
        nlohmann::json a = {{"bufferView", view}, {"componentType", 5126}, {"count", values.size() / size_t(comps)}, {"type", type}};
        if (withBounds) {
            std::vector<float> lo(size_t(comps), 1e30f), hi(size_t(comps), -1e30f);
            for (size_t i = 0; i < values.size(); ++i) {
                lo[i % size_t(comps)] = std::min(lo[i % size_t(comps)], values[i]);
                hi[i % size_t(comps)] = std::max(hi[i % size_t(comps)], values[i]);
            }
            a["min"] = lo;
            a["max"] = hi;
        }
        return Accessor(a);
    }
    int Indices(const std::vector<uint16_t>& values) {
        int view = View(values.data(), values.size() * 2);
        return Accessor({{"bufferView", view}, {"componentType", 5123}, {"count", values.size()}, {"type", "SCALAR"}});
    }
    int Joints(const std::vector<uint8_t>& values) {
        int view = View(values.data(), values.size());
        return Accessor({{"bufferView", view}, {"componentType", 5121}, {"count", values.size() / 4}, {"type", "VEC4"}});
    }
    int Node(nlohmann::json node) {
        gltf["nodes"].push_back(std::move(node));
        return int(gltf["nodes"].size()) - 1;
    }
    int Add(const char* array, nlohmann::json item) {
        gltf[array].push_back(std::move(item));
        return int(gltf[array].size()) - 1;
    }
    void Scene(std::vector<int> roots) { gltf["scenes"] = {{{"nodes", roots}}}, gltf["scene"] = 0; }

    std::vector<unsigned char> Bytes() const {
        nlohmann::json g = gltf;
        std::vector<unsigned char> bin = bin_;
        while (bin.size() % 4) bin.push_back(0);
        if (!bin.empty()) g["buffers"] = {{{"byteLength", bin.size()}}};
        std::string json = g.dump();
        while (json.size() % 4) json.push_back(' ');
        std::vector<unsigned char> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        const uint32_t total = uint32_t(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size()));
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        u32(total);
        u32(uint32_t(json.size()));
        u32(0x4E4F534A);  // JSON
        out.insert(out.end(), json.begin(), json.end());
        if (!bin.empty()) {
            u32(uint32_t(bin.size()));
            u32(0x004E4942);  // BIN
            out.insert(out.end(), bin.begin(), bin.end());
        }
        return out;
    }

private:
    int View(const void* data, size_t bytes) {
        while (bin_.size() % 4) bin_.push_back(0);
        size_t offset = bin_.size();
        bin_.resize(offset + bytes);
        std::memcpy(bin_.data() + offset, data, bytes);
        return Add("bufferViews", {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
    }
    int Accessor(nlohmann::json a) { return Add("accessors", std::move(a)); }

    std::vector<unsigned char> bin_;
};

inline constexpr float kRoot2 = 0.70710678f;

// A bar two metres tall on two joints: "Hip" at the floor and "Knee" a metre up. Vertices at the
// floor follow the hip, those at two metres the knee, the ones at one metre both, half each.
// Clips: "bend" turns the knee 0 -> 90 degrees about the file's +Z over one second; "straight"
// holds it at 0; "lift" moves the hip up a metre at 0.5 s and another at 1 s, in steps; "rise"
// lifts it a metre over a second on a cubic spline with flat tangents.
inline GlbBuilder SkinnedBar() {
    GlbBuilder b;
    const std::vector<float> pos = {-0.1f, 0, 0, 0.1f, 0, 0, -0.1f, 1, 0, 0.1f, 1, 0, -0.1f, 2, 0, 0.1f, 2, 0};
    const std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<uint8_t> joints = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> weights = {1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<uint16_t> idx = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
    nlohmann::json attributes = {{"POSITION", b.Floats(pos, "VEC3", true)}, {"NORMAL", b.Floats(nrm, "VEC3")},
                                 {"JOINTS_0", b.Joints(joints)}, {"WEIGHTS_0", b.Floats(weights, "VEC4")}};
    b.Add("meshes", {{"name", "Bar"}, {"primitives", {{{"attributes", attributes}, {"indices", b.Indices(idx)}}}}});
    const std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    int ibmAccessor = b.Floats(ibm, "MAT4");
    // Nodes: 0 root, 1 hip, 2 knee, 3 mesh.
    b.Node({{"name", "Rig"}, {"children", {1, 3}}, {"extras", {{"gh_kind", "character"}, {"gh_height", 2.0}}}});
    b.Node({{"name", "Hip"}, {"children", {2}}});
    b.Node({{"name", "Knee"}, {"translation", {0, 1, 0}}});
    b.Node({{"name", "BarMesh"}, {"mesh", 0}, {"skin", 0}});
    b.Add("skins", {{"joints", {1, 2}}, {"inverseBindMatrices", ibmAccessor}});
    b.Scene({0});
    auto clip = [&](const char* name, std::vector<float> times, std::vector<float> values, int node, const char* path,
                    const char* interpolation) {
        int in = b.Floats(times, "SCALAR", true);
        int out = b.Floats(values, std::string(path) == "rotation" ? "VEC4" : "VEC3");
        b.Add("animations", {{"name", name},
                             {"samplers", {{{"input", in}, {"output", out}, {"interpolation", interpolation}}}},
                             {"channels", {{{"sampler", 0}, {"target", {{"node", node}, {"path", path}}}}}}});
    };
    clip("bend", {0, 1}, {0, 0, 0, 1, 0, 0, kRoot2, kRoot2}, 2, "rotation", "LINEAR");
    clip("straight", {0, 1}, {0, 0, 0, 1, 0, 0, 0, 1}, 2, "rotation", "LINEAR");
    clip("lift", {0, 0.5f, 1}, {0, 0, 0, 0, 1, 0, 0, 2, 0}, 1, "translation", "STEP");
    // In-tangent, value, out-tangent per key: the hip rises a metre, easing out and in.
    clip("rise", {0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, "translation", "CUBICSPLINE");
    return b;
}


}  // namespace gh::test
