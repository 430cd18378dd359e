/*
 * Turns a JSON probe file into rooms of light probes, blends those probes into the light at a
 * point, and works out a lamp's flicker. ParseProbes checks and fills a ProbeSet, which Sample
 * then only reads. LampFlicker stands apart from both: it hashes the seed and the time window, so
 * it needs no stored state and can be asked for moments in any order.
 */
#include "engine/render/baked_light.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace gh {

ProbeLight ProbeSet::Sample(Vec3 p) const {
    const Room* best = nullptr;
    float bestDistance = 1e30f;
    for (const Room& r : rooms) {
        // A room without probes could win on distance yet give a total weight of zero to divide
        // by.
        if (r.probes.empty()) continue;
        // Per axis, how far the point lies beyond the box, and zero inside it. With x from 0 to 4,
        // a point at x = 6 gives 2, or 4 once squared.
        const Vec3 outside = glm::max(glm::max(r.lo - p, p - r.hi), Vec3(0));
        const float d = glm::dot(outside, outside);
        if (d < bestDistance) bestDistance = d, best = &r;
        // Where rooms overlap, the first one in file order wins.
        if (d == 0) break;
    }
    ProbeLight out;
    if (!best) return out;
    float total = 0;
    for (const Probe& probe : best->probes) {
        const Vec3 d = probe.position - p;
        // The 0.25 keeps the weight finite on top of a probe: 4 there, 0.8 one unit away.
        const float w = 1.0f / (glm::dot(d, d) + 0.25f);
        out.color += probe.light.color * w;
        out.lean += probe.light.lean * w;
        total += w;
    }
    out.color /= total;
    out.lean /= total;
    return out;
}

bool ParseProbes(const std::string& text, const std::string& file, ProbeSet& out, std::string& error) {
    using Json = nlohmann::json;
    // Old contents go first; a failure partway leaves the rooms read so far in out.
    out = {};
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("rooms") || !j["rooms"].is_array())
        return error = file + ": not a probe file (a JSON object with \"rooms\")", false;
    // Checking count and type here lets the indexed reads below rely on their elements.
    auto numbers = [](const Json& a, size_t n) {
        if (!a.is_array() || a.size() != n) return false;
        for (const Json& v : a)
            if (!v.is_number() || !std::isfinite(v.get<double>())) return false;
        return true;
    };
    for (size_t i = 0; i < j["rooms"].size(); ++i) {
        const Json& r = j["rooms"][i];
        const std::string where = file + ": rooms[" + std::to_string(i) + "]";
        if (!r.is_object() || !numbers(r.value("bounds", Json()), 6) || !r.contains("probes") || !r["probes"].is_array())
            return error = where + ": needs \"bounds\" (six numbers) and \"probes\"", false;
        ProbeSet::Room room;
        room.id = r.value("id", "");
        const Json& b = r["bounds"];
        room.lo = Vec3(b[0].get<float>(), b[1].get<float>(), b[2].get<float>());
        room.hi = Vec3(b[3].get<float>(), b[4].get<float>(), b[5].get<float>());
        for (size_t k = 0; k < r["probes"].size(); ++k) {
            const Json& v = r["probes"][k];
            if (!numbers(v, 9))
                return error = where + ".probes[" + std::to_string(k) + "]: needs nine numbers (position, colour, lean)", false;
            ProbeSet::Probe probe;
            probe.position = Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
            probe.light.color = glm::max(Vec3(v[3].get<float>(), v[4].get<float>(), v[5].get<float>()), Vec3(0));
            probe.light.lean = Vec3(v[6].get<float>(), v[7].get<float>(), v[8].get<float>());
            // Shortens the lean without turning it: (0, 6, 0) becomes (0, 3, 0).
            if (glm::length(probe.light.lean) > 3.0f) probe.light.lean = glm::normalize(probe.light.lean) * 3.0f;
            room.probes.push_back(probe);
        }
        out.rooms.push_back(std::move(room));
    }
    return true;
}

namespace {

float Hash01(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    // The top 24 bits fit a float exactly, so the result stays below 1.
    return float(h >> 8) / float(1u << 24);
}

}  // namespace

float LampFlicker(int seed, double t, bool reduced) {
    // Negative times and NaN count as zero.
    if (!(t >= 0)) t = 0;
    // Time goes in windows of seven seconds; most hold one bout somewhere in them.
    constexpr double kWindow = 7.0;
    const uint32_t s = uint32_t(seed);
    const auto window = uint32_t(std::floor(t / kWindow));
    const float local = float(t - double(window) * kWindow);
    if (Hash01(s, window * 4) > 0.7f) return 1.0f;
    // The latest start is 4.5 and the longest bout 2, so a bout ends by 6.5, inside its window.
    const float start = Hash01(s, window * 4 + 1) * 4.5f, length = 0.5f + Hash01(s, window * 4 + 2) * 1.5f;
    if (local < start || local > start + length) return 1.0f;
    const float phase = (local - start) / length;
    // Dips smoothly to 0.75 halfway through and returns to 1.
    if (reduced) return 1.0f - 0.25f * std::sin(3.14159265f * phase);
    // Stutter: a new level every 60 ms, now and then a blink right off.
    const auto slot = uint32_t(std::floor(double(local - start) / 0.06));
    // A bout has at most about 34 slots, so 64 per window keeps neighbouring windows apart.
    const float r = Hash01(s ^ 0xF11C4E5u, window * 64 + slot);
    if (r < 0.2f) return 0.05f;
    // Squaring favours dim levels: r = 0.5 gives 0.475.
    return 0.3f + 0.7f * r * r;
}

}  // namespace gh
