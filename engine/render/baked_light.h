// baked_light.h - reading the level builder's light probes, and the lamps' flicker.
//
// Offers: ProbeSet (parse a probe file, sample the light at a point) and LampFlicker (a lamp's
//         brightness at a moment, the same for the same seed and time on every run).
// Depends on: engine/core math only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace gh {

// The light arriving at a point from all round: a colour (linear) and a lean towards where most
// of it comes from (|lean| <= 3). A surface facing n receives color * max(1 + dot(lean, n), 0).
struct ProbeLight {
    Vec3 color{0};
    Vec3 lean{0};
};

struct ProbeSet {
    struct Probe {
        Vec3 position{0};
        ProbeLight light;
    };
    struct Room {
        std::string id;
        Vec3 lo{0}, hi{0};
        std::vector<Probe> probes;
    };
    std::vector<Room> rooms;

    bool Empty() const { return rooms.empty(); }
    // The probes of the room the point is in blended by distance; outside every room, the
    // nearest room's. No probes: nothing.
    ProbeLight Sample(Vec3 point) const;
};

// Parses a probe file; on failure false with "file: where: what" in error.
bool ParseProbes(const std::string& text, const std::string& file, ProbeSet& out, std::string& error);

// A flickering lamp's brightness (0..1) at time t: steady most of the time, with bouts of
// stutter every few seconds. Reduced (the "reduce flashes" option) turns the stutter into a slow,
// shallow dimming without steps.
float LampFlicker(int seed, double t, bool reduced);

}  // namespace gh
