// level.h - a level source: floor plans per storey plus the things placed in the rooms.
// The format is documented in docs/levels.md; Parse reports mistakes as file:line: message.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace levelc {

struct V2 {
    float x = 0, z = 0;
};

enum class Side { North, South, East, West };  // +z, -z, +x, -x

struct Room {
    std::string id;
    int storey = 0;
    float x = 0, z = 0, w = 0, d = 0;  // world rectangle on its storey
    std::string floor = "wood_floor", walls = "wallpaper";
    int line = 0;
    bool Contains(float px, float pz, float margin = 0) const {
        return px >= x - margin && px <= x + w + margin && pz >= z - margin && pz <= z + d + margin;
    }
};

struct Doorway {
    std::string a, b;
    bool hasDoor = true;
    float at = -1;        // offset along the shared edge from its start; -1 centres it
    float width = 1.0f;
    std::string lockKey;  // "" unlocked, else gold|red|green|safe
    bool wins = false;
    int line = 0;
    // Filled by the builder: the doorway's centre and whether it runs along x.
    float cx = 0, cz = 0;
    bool alongX = false;
    int storey = 0;
};

struct Window {
    std::string room;
    Side side = Side::North;
    float at = -1;
    int line = 0;
};

struct Stairs {
    std::string room;
    float x = 0, z = 0, length = 0, width = 0;  // room-local start corner
    Side dir = Side::North;
    int storey = 0;
    int line = 0;
};

struct Placement {
    std::string kind;     // player, clown, key, bed, prop, donut, trap, loot, home, item, objective, light
    std::string variant;  // key colour, prop kind, item/objective kind
    std::string room;
    float x = 0, z = 0;   // room-local
    float facing = 0;     // degrees, 0 faces +z
    float sizeW = 0, sizeD = 0;
    std::string color;
    float intensity = 0, range = 0;
    std::vector<std::pair<std::string, V2>> patrol;  // clowns: room + local point
    int line = 0;
};

struct Level {
    std::string file;
    int number = 0;
    std::string title;
    float wallHeight = 3.0f;
    std::map<int, float> storeyElevation;
    std::vector<Room> rooms;
    std::vector<Doorway> doorways;
    std::vector<Window> windows;
    std::vector<Stairs> stairs;
    std::vector<Placement> things;

    const Room* FindRoom(const std::string& id) const {
        for (auto& r : rooms)
            if (r.id == id) return &r;
        return nullptr;
    }
    float Elevation(int storey) const {
        auto it = storeyElevation.find(storey);
        return it != storeyElevation.end() ? it->second : float(storey) * (wallHeight + 0.2f);
    }
};

// Parses and checks a level source. Every problem is one "file:line: message" line in errors.
std::optional<Level> Parse(const std::string& text, const std::string& file, std::vector<std::string>& errors);

}  // namespace levelc
