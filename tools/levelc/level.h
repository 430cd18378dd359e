// level.h - a level source: floor plans per storey plus the things placed in the rooms.
// The format is documented in docs/levels.md; Parse reports mistakes as file:line: message.
#pragma once
#include <algorithm>
#include <cmath>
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
    std::string floor, walls;  // "" takes the theme's
    std::string kind;          // bedroom, kitchen, ...: the builder furnishes the room ("" leaves it bare)
    // Part of another room: the wall the two share is left out, so they read as one place (an
    // alcove, the other leg of an L, a corridor running on from a hall).
    std::string openTo;
    // A sloped roof instead of a ceiling: a ridge along the room's middle at the storey's height,
    // falling to the eaves on the two long sides. Ridge::None keeps the flat ceiling.
    enum class Ridge { None, EastWest, NorthSouth } ridge = Ridge::None;
    float eaves = 1.2f;        // the roof's height over the floor at the eaves walls
    int line = 0;
    bool Contains(float px, float pz, float margin = 0) const {
        return px >= x - margin && px <= x + w + margin && pz >= z - margin && pz <= z + d + margin;
    }
    // The walls the roof comes down to: north and south under an east-west ridge.
    bool IsEavesSide(Side s) const {
        if (ridge == Ridge::EastWest) return s == Side::North || s == Side::South;
        if (ridge == Ridge::NorthSouth) return s == Side::East || s == Side::West;
        return false;
    }
    // Clear height over the floor at world (px, pz): the storey height under a flat ceiling.
    float HeadroomAt(float px, float pz, float storeyHeight) const {
        if (ridge == Ridge::None) return storeyHeight;
        const bool ew = ridge == Ridge::EastWest;
        const float half = (ew ? d : w) / 2, from = ew ? pz - z : px - x;
        const float off = std::min(std::fabs(from - half), half);  // from the ridge line
        return eaves + (storeyHeight - eaves) * (1 - off / half);
    }
};

struct Doorway {
    std::string a, b;
    bool hasDoor = true;
    bool seam = false;    // the whole shared wall of a room and the room it is open to: no wall at all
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

// A piece of the furniture kit (content/models/MODEL.glb) placed by the source or by the builder.
struct Furniture {
    enum class Mode { At, Wall, Corner, Middle };
    std::string model, room;
    Mode mode = Mode::At;
    float x = 0, z = 0;         // At: room-local position of the piece's origin
    float facing = 0;           // degrees, 0 turns the piece's front north
    bool hasFacing = false;
    Side side = Side::North;    // Wall: the wall its back is against; Corner: the first of two sides
    Side side2 = Side::East;    // Corner: the second side
    float at = -1;              // Wall: offset of its centre along the wall (-1: the builder chooses)
    int line = 0;
};

// How a house looks: the textures rooms take when they name none, its lamps and its air.
struct Theme {
    std::string name;
    std::string walls = "wallpaper", floor = "wood_floor", ceiling = "plaster", trim = "wood_floor";  // trim: the stairs
    std::string lamp = "ceiling";           // ceiling: a lamp model under each light; bulb: a bare bulb
    std::string light = "#ffc98a";          // the lamps' colour
    float lightIntensity = 0.9f;
    std::string ambient = "#1a1820", fog = "#07070a";
    float fogEnd = 22.0f;
};

// A piece where the builder put it: world position on its storey and the floor it covers.
struct PlacedFurniture {
    std::string model, room;
    int storey = 0;
    float x = 0, y = 0, z = 0, facing = 0;
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;  // world footprint
    bool automatic = false;
    bool onFloor = true;     // stands on the floor (not hung on a wall, laid flat or under the ceiling)
    std::string stance = "floor";  // floor, hung, flat, ceiling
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
    std::vector<Furniture> furniture;
    Theme theme;
    std::vector<PlacedFurniture> placed;  // filled by the builder
    unsigned seed = 0;  // furnishing; 0 takes the level number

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
