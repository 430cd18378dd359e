/*
 * Reads the metadata of furniture models and uses it to furnish a level's rooms, appending results
 * to level.placed and refusals to errors. LoadKit builds the kit from the model files; Furnish
 * then places the author's pieces first and fills rooms that have a kind with pieces drawn from a
 * table. Both paths turn a position into a floor rectangle with Footprint, test it with Blocked
 * and, for pieces standing on the floor, KeepsRoomWalkable, and record it with Put. Zones must run
 * before these tests, as it collects the ground to keep free and the points that must stay
 * connected. Pieces already placed take part in later tests, so the order of placing changes the
 * outcome.
 */
#include "furnish.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

namespace levelc {

using Json = nlohmann::json;

// Fills out from the first node carrying gh_kind and from that node's direct children. On failure
// it returns false with the path in error, and out may be partly filled by then, so callers should
// use it only on success.
bool ReadKitPiece(const std::string& path, KitPiece& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot open " + path, false;
    // Only the header and the JSON chunk are read: the mesh data after them is the renderer's.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    char head[20] = {};
    // Copies the bytes instead of casting the pointer, since head has no alignment guarantee for a
    // uint32_t. In a binary glTF the first chunk's length lies at byte 12 and its type at byte 16,
    // after the 12-byte file header.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, head + at, 4);
        return v;
    };
    if (size < 20 || !in.read(head, 20) || std::memcmp(head, "glTF", 4) != 0)
        return error = path + ": not a binary glTF", false;
    uint32_t len = u32(12);
    // The length comes from the file, so it is checked against the real file size before a string
    // of that size is allocated. A 1000-byte file can hold a JSON chunk of at most 980 bytes after
    // the 20 bytes already read.
    if (u32(16) != 0x4E4F534Au || 20 + std::streamoff(len) > size) return error = path + ": no JSON chunk", false;
    std::string chunk(len, '\0');
    if (!in.read(chunk.data(), std::streamsize(len))) return error = path + ": no JSON chunk", false;
    // With exceptions turned off the parser returns a discarded value on bad JSON, which the next
    // line turns into an error. This call stands outside the try block, so a throwing parse would
    // escape.
    Json j = Json::parse(chunk, nullptr, false);
    if (j.is_discarded() || !j.contains("nodes") || !j["nodes"].is_array()) return error = path + ": unreadable JSON chunk", false;
    const Json& nodes = j["nodes"];
    int root = -1;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].contains("extras") && nodes[i]["extras"].is_object() && nodes[i]["extras"].contains("gh_kind")) {
            root = int(i);
            break;
        }
    if (root < 0) return error = path + ": no root with gh_kind", false;
    // A model with odd extras is reported, never thrown out of the builder.
    try {
    const Json& ex = nodes[size_t(root)]["extras"];
    out.name = std::filesystem::path(path).stem().string();
    out.kind = ex.value("gh_kind", "");
    out.placement = ex.value("gh_placement", "");
    // Accepts a JSON boolean or a number, where nonzero means true. When the key is absent the
    // field keeps the value it had.
    if (ex.contains("gh_throwable")) out.throwable = ex["gh_throwable"].is_boolean() ? ex["gh_throwable"].get<bool>() : ex["gh_throwable"] != 0;
    out.height = ex.value("gh_height", 0.0f);
    if (ex.contains("gh_footprint") && ex["gh_footprint"].is_array() && ex["gh_footprint"].size() == 2) {
        out.width = ex["gh_footprint"][0].get<float>();
        out.depth = ex["gh_footprint"][1].get<float>();
    }
    if (ex.contains("gh_rooms") && ex["gh_rooms"].is_array())
        for (auto& r : ex["gh_rooms"])
            if (r.is_string()) out.rooms.push_back(r.get<std::string>());
    out.boxes.clear();
    const Json& rootNode = nodes[size_t(root)];
    if (rootNode.contains("children"))
        for (auto& c : rootNode["children"]) {
            // Indexes come from the file. A negative one turns into a huge size_t in the
            // conversion, so the one comparison rejects it along with indexes past the end.
            if (!c.is_number_integer() || c.get<size_t>() >= nodes.size()) continue;
            const Json& n = nodes[c.get<size_t>()];
            // rfind with position 0 is a prefix test: only children whose name begins with COL_
            // count as collision boxes, the others are skipped.
            if (n.value("name", "").rfind("COL_", 0) != 0) continue;
            KitBox box;
            if (n.contains("translation")) {
                // glTF's frame is mirrored across x in the game's.
                box.cx = -n["translation"][0].get<float>();
                box.cy = n["translation"][1].get<float>();
                box.cz = n["translation"][2].get<float>();
            }
            // Scale is taken directly as half extents, so a box without a scale reaches 1 m to
            // both sides of its centre, 2 m across. fabs keeps the extents positive for a mirrored
            // node, which the min and max sums in Footprint and StanceOf depend on.
            box.hx = box.hy = box.hz = 1;
            if (n.contains("scale")) {
                box.hx = std::fabs(n["scale"][0].get<float>());
                box.hy = std::fabs(n["scale"][1].get<float>());
                box.hz = std::fabs(n["scale"][2].get<float>());
            }
            out.boxes.push_back(box);
        }
    } catch (const Json::exception& e) {
        return error = path + ": unexpected extras or collision boxes (" + e.what() + ")", false;
    }
    return true;
}

// Maps file stem to piece. The error code keeps a missing models folder from throwing and gives an
// empty kit instead. Models that cannot be read or are not furniture are left out without a
// message; an author who names one gets Explicit's error listing what the kit does have.
std::map<std::string, KitPiece> LoadKit(const std::string& contentDir) {
    std::map<std::string, KitPiece> kit;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(contentDir + "/models", ec)) {
        if (e.path().extension() != ".glb") continue;
        KitPiece p;
        std::string err;
        if (ReadKitPiece(e.path().string(), p, err) && p.kind == "furniture") kit[p.name] = p;
    }
    return kit;
}

namespace {

constexpr float kWall = 0.15f;      // as the builder's walls: their inner face is this far into the room
constexpr float kClearance = 0.45f;  // a walker's radius (0.4 m, as baked) and a little: what must stay free around it
constexpr float kCell = 0.2f;
constexpr float kSill = 0.9f;
constexpr float kWalkerHeight = 1.95f;  // the baked walker's height (1.9 m) and a little

struct Box2 {
    float x0, z0, x1, z1;
    // The comparisons are strict, so rectangles that only touch do not overlap at gap 0. A
    // positive gap demands that much air between them: with gap 0.05, an edge at 2.00 and a
    // neighbour starting at 2.04 overlap, one starting at 2.06 does not.
    bool Overlaps(const Box2& o, float gap = 0) const {
        return x0 < o.x1 + gap && o.x0 < x1 + gap && z0 < o.z1 + gap && o.z0 < z1 + gap;
    }
    Box2 Grown(float m) const { return {x0 - m, z0 - m, x1 + m, z1 + m}; }
};

// A tiny deterministic generator, the same on every compiler (std distributions are not).
struct Rng {
    uint64_t s;
    // The whole state is one 64-bit sum that wraps around by definition for unsigned types, so a
    // seed fixes the full sequence. An extra call anywhere shifts every later draw from the same
    // generator.
    uint32_t Next() {
        s += 0x9E3779B97F4A7C15ull;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 16);
    }
    // Gives 0 to 0.9999 in steps of 0.0001 and never reaches 1, which is why a chance of 1 in the
    // table is certain to pass the test in Automatic.
    float Unit() { return float(Next() % 10000) / 10000.0f; }
    template <class T>
    void Shuffle(std::vector<T>& v) {
        // Walks from the back and swaps each element with one at or before it, so a list of n
        // takes n - 1 draws. It is written out because std::shuffle may give different orders with
        // different standard libraries.
        for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Next() % i]);
    }
};

// What floor a piece covers and how it stands.
enum class Stance { Floor, Hung, Flat, Ceiling };

// Placement decides first; otherwise the lowest collision box does. A box centred at 1.6 m with
// half height 0.4 starts at 1.2 m, above the 1 m limit, so the piece is hung and people can walk
// beneath it. A piece without boxes counts as standing on the floor.
Stance StanceOf(const KitPiece& k) {
    if (k.placement == "ceiling") return Stance::Ceiling;
    if (k.placement == "floor") return Stance::Flat;
    float bottom = 1e9f;
    for (auto& b : k.boxes) bottom = std::min(bottom, b.cy - b.hy);
    if (!k.boxes.empty() && bottom > 1.0f) return Stance::Hung;
    return Stance::Floor;
}

// The piece's local rectangle (footprint and boxes), turned by facing and moved to (x, z).
Box2 Footprint(const KitPiece& k, float x, float z, float facing) {
    // Boxes may stick out past the declared footprint, so the rectangle grows to hold both. Its
    // four corners are then turned and bounded again along the axes: a piece 2 m wide and 0.6 m
    // deep at facing 90 covers 0.6 m in x and 2 m in z. At slanted facings the result is larger
    // than the piece itself.
    float lx0 = -k.width / 2, lx1 = k.width / 2, lz0 = -k.depth / 2, lz1 = k.depth / 2;
    for (auto& b : k.boxes) {
        lx0 = std::min(lx0, b.cx - b.hx), lx1 = std::max(lx1, b.cx + b.hx);
        lz0 = std::min(lz0, b.cz - b.hz), lz1 = std::max(lz1, b.cz + b.hz);
    }
    float a = facing * float(M_PI) / 180.0f, c = std::cos(a), s = std::sin(a);
    Box2 out{1e9f, 1e9f, -1e9f, -1e9f};
    for (float lx : {lx0, lx1})
        for (float lz : {lz0, lz1}) {
            float wx = x + lx * c + lz * s, wz = z - lx * s + lz * c;
            out = {std::min(out.x0, wx), std::min(out.z0, wz), std::max(out.x1, wx), std::max(out.z1, wz)};
        }
    // Turned by a right angle, sines and cosines leave dust: round it off.
    auto snap = [](float v) { return std::round(v * 1000.0f) / 1000.0f; };
    return {snap(out.x0), snap(out.z0), snap(out.x1), snap(out.z1)};
}

// The facing that turns a piece's front away from the wall on `side`.
float FacingFrom(Side side) {
    switch (side) {
    case Side::North: return 180;
    case Side::South: return 0;
    case Side::East: return 270;
    case Side::West: return 90;
    }
    return 0;
}

// The ground the pieces of a storey must leave alone, with what it is for the messages.
struct Zone {
    Box2 box;
    std::string what;
    bool windowOnly = false;  // only pieces taller than the sill block a window
    bool floorOnly = false;   // things on the floor: a painting above them does no harm
};

// Room kinds: what the builder puts in them, most wanted first. A piece that fits nowhere is left out.
struct Want {
    const char* model;
    float chance;
};
// Rows are tried from the top, and a model listed twice gets two separate rolls and may stand
// twice. Rows share the room's generator, so adding, moving or removing one can change what comes
// after it in rooms of that kind. A model the kit lacks is skipped.
const std::map<std::string, std::vector<Want>>& KindTable() {
    static const std::map<std::string, std::vector<Want>> t = {
        {"bedroom", {{"wardrobe", 1}, {"chest_of_drawers", 0.9f}, {"nightstand", 0.9f}, {"rug", 0.7f}, {"painting", 0.8f},
                     {"floor_lamp", 0.5f}, {"armchair", 0.5f}, {"mirror", 0.5f}, {"old_trunk", 0.4f}, {"desk", 0.3f}}},
        {"kitchen", {{"stove", 1}, {"sink_unit", 1}, {"kitchen_unit", 1}, {"kitchen_table", 0.8f}, {"cellar_shelf", 0.7f},
                     {"kitchen_unit", 0.6f}, {"chair_wood", 0.7f}, {"barrel", 0.4f}}},
        {"dining-room", {{"kitchen_table", 1}, {"chair_wood", 1}, {"chair_wood", 1}, {"chest_of_drawers", 0.8f},
                         {"painting", 0.9f}, {"grandfather_clock", 0.6f}, {"fireplace", 0.4f}, {"rug", 0.5f}}},
        {"bathroom", {{"bathtub", 1}, {"toilet", 1}, {"washbasin", 1}, {"mirror", 0.9f}}},
        {"living-room", {{"sofa", 1}, {"fireplace", 0.9f}, {"bookshelf", 0.8f}, {"armchair", 0.9f}, {"coffee_table", 0.7f},
                         {"rug", 0.8f}, {"painting", 0.8f}, {"floor_lamp", 0.7f}, {"piano", 0.4f}, {"grandfather_clock", 0.4f},
                         {"curtains", 0.3f}}},
        {"study", {{"desk", 1}, {"bookshelf", 1}, {"bookshelf", 0.8f}, {"armchair", 0.8f}, {"floor_lamp", 0.7f},
                   {"painting", 0.7f}, {"rug", 0.6f}, {"fireplace", 0.4f}, {"chair_wood", 0.5f}}},
        {"nursery", {{"crib", 1}, {"toy_box", 1}, {"rocking_horse", 0.9f}, {"chest_of_drawers", 0.7f}, {"wardrobe", 0.5f},
                     {"rug", 0.6f}, {"painting", 0.4f}}},
        {"hall", {{"hall_table", 0.9f}, {"coat_stand", 0.8f}, {"grandfather_clock", 0.7f}, {"painting", 0.8f}, {"mirror", 0.6f},
                  {"doormat", 0.5f}, {"chest_of_drawers", 0.4f}, {"painting", 0.5f}}},
        {"landing", {{"painting", 0.9f}, {"chest_of_drawers", 0.7f}, {"grandfather_clock", 0.5f}, {"hall_table", 0.5f},
                     {"rug", 0.4f}}},
        {"attic", {{"old_trunk", 1}, {"cardboard_boxes", 1}, {"rocking_horse", 0.7f}, {"toy_box", 0.6f}, {"wardrobe", 0.6f},
                   {"cardboard_boxes", 0.7f}, {"cellar_shelf", 0.5f}, {"cobweb", 0.9f}, {"circus_poster", 0.3f}}},
        {"cellar", {{"cellar_shelf", 1}, {"barrel", 1}, {"cardboard_boxes", 0.9f}, {"cellar_shelf", 0.7f}, {"barrel", 0.7f},
                    {"cobweb", 0.9f}, {"cobweb", 0.6f}}},
        {"chapel", {{"hall_table", 1}, {"chair_wood", 1}, {"chair_wood", 1}, {"chair_wood", 0.8f}, {"chair_wood", 0.8f},
                    {"painting", 1}, {"floor_lamp", 0.8f}, {"bookshelf", 0.5f}, {"rug", 0.5f}}},
        {"workshop", {{"desk", 1}, {"cellar_shelf", 1}, {"barrel", 0.8f}, {"cardboard_boxes", 0.8f}, {"old_trunk", 0.6f},
                      {"cellar_shelf", 0.5f}, {"chair_wood", 0.5f}}},
        {"corridor", {{"rug", 0.9f}, {"painting", 0.9f}, {"painting", 0.6f}, {"mirror", 0.5f}, {"hall_table", 0.4f},
                      {"coat_stand", 0.3f}}},
        {"circus-ring", {{"circus_pedestal", 1}, {"circus_cannon", 0.8f}, {"circus_poster", 1}, {"circus_poster", 0.8f},
                         {"barrel", 0.8f}, {"circus_pedestal", 0.6f}, {"cardboard_boxes", 0.5f}}},
    };
    return t;
}

class Furnisher {
public:
    Furnisher(Level& level, const std::map<std::string, KitPiece>& kit, std::vector<std::string>& errors)
        : L(level), kit_(kit), errors_(errors) {}

    // The author's pieces go in first so that the automatic ones have to fit around them. Zones
    // are rebuilt in between because the wider door reach must not apply to the author's pieces.
    // Each room is seeded from the level's seed and its index, so reordering rooms changes their
    // furniture even when the seed stays.
    void Run() {
        Zones(kAuthorDoorReach);
        for (auto& f : L.furniture) Explicit(f);
        // The builder's own pieces keep further from doors than an author must.
        zones_.clear();
        Zones(kAutomaticDoorReach);
        for (size_t i = 0; i < L.rooms.size(); ++i)
            if (!L.rooms[i].kind.empty()) Automatic(L.rooms[i], uint64_t(L.seed) * 1000003ull + i * 7919ull);
    }

private:
    void Error(int line, const std::string& m) { errors_.push_back(L.file + ":" + std::to_string(line) + ": " + m); }

    static Box2 Interior(const Room& r) { return {r.x + kWall, r.z + kWall, r.x + r.w - kWall, r.z + r.d - kWall}; }

    // How far a door's clear zone reaches into each room: an author may stand a piece 1.3 m from
    // a door; the builder keeps its own pieces past the open leaf (about 1 m) by a walker's width,
    // so nothing pins a player between the leaf and a piece.
    static constexpr float kAuthorDoorReach = 1.3f, kAutomaticDoorReach = 1.9f;

    // Door zones depend on the reach passed in; the other zones are the same on both passes. The
    // rooms named by windows, stairs and things must already be known to exist, since FindRoom's
    // result is used directly.
    void Zones(float doorReach) {
        for (auto& d : L.doorways) {
            // The doorway, the door's swing and room to walk up to it, on both sides; where two
            // rooms are open to each other, a strip along the missing wall, so nothing stands with
            // its back to a wall that is not there.
            float half = d.seam ? d.width / 2 : d.width / 2 + 0.35f, reach = d.seam ? 0.5f : doorReach;
            // The rectangle is centred on the wall line and so covers both rooms. A 0.9 m door in
            // a wall along x with the author's reach of 1.3 gives half = 0.8, a zone 1.6 m wide
            // and 2.6 m deep.
            Box2 b = d.alongX ? Box2{d.cx - half, d.cz - reach, d.cx + half, d.cz + reach}
                              : Box2{d.cx - reach, d.cz - half, d.cx + reach, d.cz + half};
            zones_[d.storey].push_back({b, (d.seam ? "the open side between \"" : "the doorway between \"") + d.a + "\" and \"" + d.b + "\""});
        }
        for (auto& w : L.windows) {
            const Room* r = L.FindRoom(w.room);
            bool alongX = w.side == Side::North || w.side == Side::South;
            float start = alongX ? r->x : r->z, len = alongX ? r->w : r->d;
            // A negative position means the middle of the wall. The zone runs 0.75 m to either
            // side of that point and 0.9 m into the room, measured from the room's edge and not
            // from the wall's inner face.
            float c = start + (w.at < 0 ? len / 2 : w.at), half = 0.75f, reach = 0.9f;
            Box2 b = w.side == Side::North   ? Box2{c - half, r->z + r->d - reach, c + half, r->z + r->d}
                     : w.side == Side::South ? Box2{c - half, r->z, c + half, r->z + reach}
                     : w.side == Side::East  ? Box2{r->x + r->w - reach, c - half, r->x + r->w, c + half}
                                             : Box2{r->x, c - half, r->x + reach, c + half};
            zones_[r->storey].push_back({b, "a window of \"" + w.room + "\"", true});
        }
        for (auto& s : L.stairs) {
            const Room* r = L.FindRoom(s.room);
            float x = r->x + s.x, z = r->z + s.z;
            bool alongZ = s.dir == Side::North || s.dir == Side::South;
            float w = alongZ ? s.width : s.length, d = alongZ ? s.length : s.width;
            // The given point lies at the foot, and the ramp runs from it in the stairs'
            // direction. For south and west that is towards smaller coordinates, so the corner is
            // moved back to make x, z the minimum. With the foot at z = 4 and length 3 going
            // south, the ramp covers 1 to 4, the foot landing 4 to 5.4 and the top landing -0.4 to
            // 1.
            if (s.dir == Side::South) z -= d;
            if (s.dir == Side::West) x -= w;
            Box2 ramp{x, z, x + w, z + d};
            const float run = 1.4f;  // the landing at each end
            Box2 foot = ramp, top = ramp;
            switch (s.dir) {
            case Side::North: foot = {x, z - run, x + w, z}, top = {x, z + d, x + w, z + d + run}; break;
            case Side::South: foot = {x, z + d, x + w, z + d + run}, top = {x, z - run, x + w, z}; break;
            case Side::East: foot = {x - run, z, x, z + d}, top = {x + w, z, x + w + run, z + d}; break;
            case Side::West: foot = {x + w, z, x + w + run, z + d}, top = {x - run, z, x, z + d}; break;
            }
            zones_[s.storey].push_back({ramp.Grown(0.3f), "the stairs of \"" + s.room + "\""});
            zones_[s.storey].push_back({foot.Grown(0.3f), "the foot of the stairs of \"" + s.room + "\""});
            // The upper storey has a hole where the ramp comes up, so the same rectangle is kept
            // free there and is also entered in ramps_ for both storeys, where KeepsRoomWalkable
            // treats it as ground nobody crosses.
            zones_[s.storey + 1].push_back({ramp.Grown(0.3f), "the stairwell above \"" + s.room + "\""});
            zones_[s.storey + 1].push_back({top.Grown(0.3f), "the top of the stairs from \"" + s.room + "\""});
            stairEnds_[s.storey].push_back(foot);
            stairEnds_[s.storey + 1].push_back(top);
            ramps_[s.storey].push_back(ramp);
            ramps_[s.storey + 1].push_back(ramp);
        }
        for (auto& t : L.things) {
            // Lights take no floor and nobody has to reach them, so they get neither a zone nor a
            // goal.
            if (t.kind == "light") continue;
            const Room* r = L.FindRoom(t.room);
            float x = r->x + t.x, z = r->z + t.z;
            std::string what = "the " + (t.variant.empty() ? t.kind : t.variant + " " + t.kind) + " of line " + std::to_string(t.line);
            if (t.kind == "bed") {
                // True when the facing is nearer to 90 or 270 than to 0 or 180, which swaps the
                // bed's sides. Facing 90 gives 135, over 90, so turned; facing 180 gives 225,
                // which wraps to 45, so not turned. An unturned bed is 1.4 by 2.4 m, and its zone
                // 2.4 by 3.4 m.
                bool turned = std::fmod(std::fabs(t.facing) + 45.0f, 180.0f) > 90.0f;
                float hw = (turned ? 1.2f : 0.7f), hd = (turned ? 0.7f : 1.2f);
                zones_[r->storey].push_back({Box2{x - hw, z - hd, x + hw, z + hd}.Grown(0.5f), what, false, true});
            } else {
                // Clowns and the objective stand in the open (a big top, a machine): more room round them.
                bool wide = t.kind == "clown" || t.kind == "objective" || t.kind == "home";
                zones_[r->storey].push_back({Box2{x, z, x, z}.Grown(wide ? 1.3f : 0.6f), what, false, true});
            }
            // The thing's own position becomes a point that must stay reachable. The zone only
            // keeps furniture off it; the goal also stops furniture elsewhere in the room from
            // closing the way to it.
            goals_[r->storey].push_back({x, z});
            for (auto& [room, p] : t.patrol) {
                const Room* pr = L.FindRoom(room);
                float px = pr->x + p.x, pz = pr->z + p.z;
                zones_[pr->storey].push_back({Box2{px, pz, px, pz}.Grown(0.9f), "a patrol point of line " + std::to_string(t.line),
                                              false, true});
                goals_[pr->storey].push_back({px, pz});
            }
        }
    }

    // Why the piece may not stand there, or "" when it may.
    std::string Blocked(const Room& r, const KitPiece& k, const Box2& b) const {
        // Tests run from the room's limits over the roof and the zones to other pieces, and the
        // first failure becomes the message, so an author sees one reason at a time. The
        // walkability test is left to the callers, as it is far more costly.
        Stance st = StanceOf(k);
        Box2 in = Interior(r);
        if (b.x0 < in.x0 - 0.01f || b.z0 < in.z0 - 0.01f || b.x1 > in.x1 + 0.01f || b.z1 > in.z1 + 0.01f)
            return "it does not fit inside room \"" + r.id + "\"";
        if (r.ridge != Room::Ridge::None) {
            if (st == Stance::Ceiling) return "the roof of \"" + r.id + "\" slopes: nothing hangs from it";
            // The roof is measured over the four corners of the rectangle and the lowest counts,
            // with 5 cm to spare: a 2 m wardrobe needs at least 2.05 m above every corner.
            const float headroom = std::min({r.HeadroomAt(b.x0, b.z0, L.wallHeight), r.HeadroomAt(b.x1, b.z1, L.wallHeight),
                                             r.HeadroomAt(b.x0, b.z1, L.wallHeight), r.HeadroomAt(b.x1, b.z0, L.wallHeight)});
            if (k.height > headroom - 0.05f) return "it is too tall for the roof of \"" + r.id + "\" there";
        }
        // From here on the tests concern floor space, which a ceiling piece does not take.
        if (st == Stance::Ceiling) return "";
        auto zit = zones_.find(r.storey);
        if (zit != zones_.end())
            for (auto& z : zit->second) {
                if (!b.Overlaps(z.box)) continue;
                // Pieces up to 0.85 m high may stand below a window; a taller one would cover it.
                if (z.windowOnly && k.height <= kSill - 0.05f) continue;
                if (z.floorOnly && st != Stance::Floor) continue;
                // This matches the wording of the zone's text, so the word doorway in the messages
                // built by Zones is part of the logic. Rewording it would keep mats away from
                // doors. Open sides and stairs use other words and still refuse flat pieces.
                if (st == Stance::Flat && !z.floorOnly && z.what.find("doorway") != std::string::npos) continue;  // a mat at the door
                return "it stands in " + z.what;
            }
        for (auto& p : L.placed) {
            if (p.storey != r.storey) continue;
            // at() relies on each placed model being a key of this kit. That holds because Furnish
            // empties the list first and Put stores the piece's own name, which LoadKit also uses
            // as the key.
            const KitPiece& o = kit_.at(p.model);
            Stance os = StanceOf(o);
            bool clash = st == os || (st == Stance::Floor && os == Stance::Floor);
            // Hung pieces clear what stands below them; rugs lie under anything.
            if (st == Stance::Hung && os == Stance::Floor) clash = o.height > 1.3f;
            // The mirror of the test above, needed because either piece may come first. A chest
            // 0.9 m high may stand under a painting, a wardrobe 2 m high may not. Flat pieces
            // clash only with other flat ones.
            if (os == Stance::Hung && st == Stance::Floor) clash = k.height > 1.3f;
            if (clash && b.Overlaps({p.x0, p.z0, p.x1, p.z1}, st == Stance::Floor ? 0.05f : 0.0f))
                return "it overlaps the " + p.model + (p.line ? " of line " + std::to_string(p.line) : std::string());
        }
        return "";
    }

    // True when every pair of points that met on the room's free floor before (doorways, stair ends,
    // the things in it) still meets with `extra` standing there too.
    bool KeepsRoomWalkable(const Room& r, const Box2* extra) const {
        // Compares two maps of the room: one without furniture, and one with everything placed so
        // far plus extra. The first is the bare room and not the state before this piece, so
        // points that walls or ramps already separate are never held against the furniture.
        Box2 in = Interior(r);
        // Cells that do not fit whole are dropped at the far side: a room 4 m wide has 3.7 m
        // inside the walls and gets 18 cells, leaving out the last 0.1 m. That strip lies within
        // the wall's clearance anyway. A tiny room still gets one cell.
        int nx = std::max(1, int((in.x1 - in.x0) / kCell)), nz = std::max(1, int((in.z1 - in.z0) / kCell));
        auto label = [&](bool withFurniture) {
            std::vector<uint8_t> free(size_t(nx * nz), 1);
            auto block = [&](Box2 b, float grow) {
                b = b.Grown(grow);
                for (int j = 0; j < nz; ++j)
                    for (int i = 0; i < nx; ++i) {
                        float cx = in.x0 + (i + 0.5f) * kCell, cz = in.z0 + (j + 0.5f) * kCell;
                        if (cx > b.x0 && cx < b.x1 && cz > b.z0 && cz < b.z1) free[size_t(j * nx + i)] = 0;
                    }
            };
            // The walls keep a walker's radius away; doorways open through them. Under a sloped
            // roof a walker stands only where its head clears the roof.
            for (int j = 0; j < nz; ++j)
                for (int i = 0; i < nx; ++i) {
                    float cx = in.x0 + (i + 0.5f) * kCell, cz = in.z0 + (j + 0.5f) * kCell;
                    // Cell centres lie at 0.1, 0.3, 0.5 m and so on from the wall's face, so a
                    // clearance of 0.45 closes the first two rows and the third is the first one
                    // free.
                    if (cx - in.x0 < kClearance || in.x1 - cx < kClearance || cz - in.z0 < kClearance || in.z1 - cz < kClearance ||
                        r.HeadroomAt(cx, cz, L.wallHeight) < kWalkerHeight)
                        free[size_t(j * nx + i)] = 0;
                }
            auto rit = ramps_.find(r.storey);
            if (rit != ramps_.end())
                for (auto& ramp : rit->second) block(ramp, 0);
            if (withFurniture) {
                // Pieces are grown by the walker's radius so that the walker can be treated as a
                // point. Only pieces standing on the floor count; one walks over rugs and under
                // hung pieces.
                for (auto& p : L.placed)
                    if (p.storey == r.storey && p.onFloor) block({p.x0, p.z0, p.x1, p.z1}, kClearance);
                if (extra) block(*extra, kClearance);
            }
            // Labels connected free areas by flood fill, with -1 for blocked cells. Numbers follow
            // the scan order, so they can be compared only within one map, never between the bare
            // and the furnished one.
            std::vector<int> comp(size_t(nx * nz), -1);
            int next = 0;
            for (int s = 0; s < nx * nz; ++s) {
                if (!free[size_t(s)] || comp[size_t(s)] >= 0) continue;
                std::vector<int> stack{s};
                comp[size_t(s)] = next;
                while (!stack.empty()) {
                    int c = stack.back();
                    stack.pop_back();
                    int ci = c % nx, cj = c / nx;
                    // Only the four side neighbours are joined. Diagonal steps would let a path
                    // slip between two blocked cells that meet at a corner.
                    const int di[] = {1, -1, 0, 0}, dj[] = {0, 0, 1, -1};
                    for (int k = 0; k < 4; ++k) {
                        int ni = ci + di[k], nj = cj + dj[k];
                        if (ni < 0 || nj < 0 || ni >= nx || nj >= nz) continue;
                        int n = nj * nx + ni;
                        // The label is set when the cell is pushed and not when it is popped, so
                        // no cell enters the stack twice.
                        if (free[size_t(n)] && comp[size_t(n)] < 0) comp[size_t(n)] = next, stack.push_back(n);
                    }
                }
                ++next;
            }
            return comp;
        };
        // The points that matter: a step inside each doorway, the stair ends, the things.
        std::vector<std::pair<float, float>> points;
        for (auto& d : L.doorways) {
            if (d.storey != r.storey || (d.a != r.id && d.b != r.id)) continue;
            // The doorway lies on the wall line, so 0.6 m inward is 0.45 m past the wall's face.
            // On the low side that falls into the third cell, the first one the wall's clearance
            // leaves free.
            float inward = 0.6f;
            if (d.alongX) points.push_back({d.cx, d.cz + (d.cz > r.z + r.d / 2 ? -inward : inward)});
            else points.push_back({d.cx + (d.cx > r.x + r.w / 2 ? -inward : inward), d.cz});
        }
        auto add = [&](const std::map<int, std::vector<std::pair<float, float>>>& m) {
            auto it = m.find(r.storey);
            if (it != m.end())
                for (auto& p : it->second)
                    if (r.Contains(p.first, p.second)) points.push_back(p);
        };
        add(goals_);
        auto sit = stairEnds_.find(r.storey);
        if (sit != stairEnds_.end())
            for (auto& e : sit->second) {
                float cx = (e.x0 + e.x1) / 2, cz = (e.z0 + e.z1) / 2;
                if (r.Contains(cx, cz)) points.push_back({cx, cz});
            }
        std::vector<int> before = label(false), after = label(true);
        // A point's cell, or the nearest free one within half a metre (things stand by walls).
        auto cellOf = [&](const std::vector<int>& comp, std::pair<float, float> p) {
            // The result is the number of the connected area and not a cell, or -1 when nothing is
            // free nearby. The search spans three cells, 0.6 m, along each axis, so a key lying
            // against a wall still counts as reachable from the floor beside it.
            int pi = int((p.first - in.x0) / kCell), pj = int((p.second - in.z0) / kCell);
            int best = -1;
            float bestD = 1e9f;
            for (int dj = -3; dj <= 3; ++dj)
                for (int di = -3; di <= 3; ++di) {
                    int i = pi + di, j = pj + dj;
                    if (i < 0 || j < 0 || i >= nx || j >= nz || comp[size_t(j * nx + i)] < 0) continue;
                    float d = float(di * di + dj * dj);
                    if (d < bestD) bestD = d, best = comp[size_t(j * nx + i)];
                }
            return best;
        };
        for (size_t a = 0; a < points.size(); ++a)
            for (size_t b = a + 1; b < points.size(); ++b) {
                int ba = cellOf(before, points[a]), bb = cellOf(before, points[b]);
                // Pairs that had no connection in the bare room are passed over, otherwise a room
                // split by its stairs could never take furniture.
                if (ba < 0 || ba != bb) continue;
                int aa = cellOf(after, points[a]), ab = cellOf(after, points[b]);
                // The test for a negative area matters: two points that both lost their free floor
                // would each give -1 and would otherwise look connected.
                if (aa < 0 || aa != ab) return false;
            }
        return true;
    }

    // Checks nothing itself, so callers must have run the tests on the same rectangle b. That
    // rectangle is stored and becomes the obstacle later pieces are tested against.
    void Put(const Room& r, const KitPiece& k, float x, float z, float facing, const Box2& b, bool automatic, int line) {
        PlacedFurniture p;
        p.model = k.name;
        p.room = r.id;
        p.storey = r.storey;
        p.x = x, p.z = z, p.facing = facing;
        // Ceiling pieces have their origin at the top of the wall. Hung ones keep theirs at floor
        // level, because their boxes already carry the height.
        p.y = L.Elevation(r.storey) + (StanceOf(k) == Stance::Ceiling ? L.wallHeight : 0.0f);
        p.x0 = b.x0, p.z0 = b.z0, p.x1 = b.x1, p.z1 = b.z1;
        p.automatic = automatic;
        p.onFloor = StanceOf(k) == Stance::Floor;
        // Indexed by the enum's value, so the order here must match Stance.
        static const char* const names[] = {"floor", "hung", "flat", "ceiling"};
        p.stance = names[int(StanceOf(k))];
        // Automatic pieces pass 0, which Blocked reads as having no source line to mention.
        p.line = line;
        L.placed.push_back(p);
    }

    // Where a piece with its back to `side` stands, `at` along that wall (room-local).
    void AgainstWall(const Room& r, const KitPiece& k, Side side, float at, float& x, float& z, float& facing) const {
        facing = FacingFrom(side);
        // How far the piece reaches behind its origin: its back goes to the wall's face.
        float back = k.depth / 2;
        // A box may reach further back than half the depth. With depth 0.6 and a box centred at z
        // = -0.1 with half depth 0.3, the piece reaches back 0.4 m, so its origin stands 0.15 +
        // 0.4 + 0.01 = 0.56 m from the room's edge. Without this the box would end up inside the
        // wall.
        for (auto& b : k.boxes) back = std::max(back, -(b.cz - b.hz));
        float off = kWall + back + 0.01f;
        switch (side) {
        case Side::North: x = r.x + at, z = r.z + r.d - off; break;
        case Side::South: x = r.x + at, z = r.z + off; break;
        case Side::East: x = r.x + r.w - off, z = r.z + at; break;
        case Side::West: x = r.x + off, z = r.z + at; break;
        }
    }

    // Half the length the piece needs along a wall, measured from its origin and taking the longer
    // side when a box sits off centre: width 1 with a box at 0.2 and half width 0.5 gives 0.7.
    static float HalfAlong(const KitPiece& k) {
        float h = k.width / 2;
        for (auto& b : k.boxes) h = std::max(h, std::fabs(b.cx) + b.hx);
        return h;
    }

    // Places one piece the author asked for, or reports why not and leaves it out while the rest
    // go on. It is not moved to a better spot. In the wall and corner modes AgainstWall replaces
    // the facing the author gave.
    void Explicit(const Furniture& f) {
        auto it = kit_.find(f.model);
        if (it == kit_.end()) {
            std::string list;
            for (auto& [n, k] : kit_) list += (list.empty() ? "" : ", ") + n;
            return Error(f.line, "no furniture model \"" + f.model + "\" (the kit has: " + list + ")");
        }
        const KitPiece& k = it->second;
        const Room& r = *L.FindRoom(f.room);
        float x = 0, z = 0, facing = f.facing;
        switch (f.mode) {
        case Furniture::Mode::At: x = r.x + f.x, z = r.z + f.z; break;
        case Furniture::Mode::Middle:
            x = r.x + r.w / 2, z = r.z + r.d / 2;
            break;
        case Furniture::Mode::Wall: {
            float len = (f.side == Side::North || f.side == Side::South) ? r.w : r.d;
            AgainstWall(r, k, f.side, f.at < 0 ? len / 2 : f.at, x, z, facing);
            break;
        }
        case Furniture::Mode::Corner: {
            // Back to the first wall, slid along it into the second.
            Side wall = f.side, into = f.side2;
            float len = (wall == Side::North || wall == Side::South) ? r.w : r.d;
            float half = HalfAlong(k) + kWall + 0.01f;
            // Positions along a wall grow towards north and east, so those corners are at the far
            // end. In a room 4 m wide, a piece with half length 0.5 in the north-east corner
            // stands at 4 - 0.66 = 3.34.
            bool far = into == Side::North || into == Side::East;
            AgainstWall(r, k, wall, far ? len - half : half, x, z, facing);
            break;
        }
        }
        Box2 b = Footprint(k, x, z, facing);
        std::string why = Blocked(r, k, b);
        if (why.empty() && StanceOf(k) == Stance::Floor && !KeepsRoomWalkable(r, &b))
            why = "it cuts off part of room \"" + r.id + "\" (its doorways and what lies in it must stay reachable)";
        if (!why.empty()) return Error(f.line, "the " + f.model + " cannot go there: " + why);
        Put(r, k, x, z, facing, b, false, f.line);
    }

    // Goes through the table for the room's kind and puts each piece that passes its roll at the
    // first candidate spot that passes the tests. A kind without a table entry gets nothing, and a
    // piece without a fitting spot is dropped without an error.
    void Automatic(const Room& r, uint64_t seed) {
        Rng rng{seed};
        auto table = KindTable().find(r.kind);
        if (table == KindTable().end()) return;
        // The author's floor pieces count towards the covered share, so a room furnished by hand
        // gets fewer automatic ones.
        float area = r.w * r.d, covered = 0;
        for (auto& p : L.placed)
            if (p.room == r.id && p.onFloor) covered += (p.x1 - p.x0) * (p.z1 - p.z0);
        for (const Want& want : table->second) {
            if (rng.Unit() >= want.chance) continue;
            auto it = kit_.find(want.model);
            if (it == kit_.end()) continue;
            const KitPiece& k = it->second;
            Stance st = StanceOf(k);
            float cover = k.width * k.depth;
            // Leave most of the floor to walk, hide and run on.
            if (st == Stance::Floor && covered + cover > area * 0.28f) continue;
            bool done = false;
            for (auto& c : Candidates(r, k, rng)) {
                Box2 b = Footprint(k, c.x, c.z, c.facing);
                if (!Blocked(r, k, b).empty()) continue;
                if (st == Stance::Floor && !KeepsRoomWalkable(r, &b)) continue;
                Put(r, k, c.x, c.z, c.facing, b, true, 0);
                if (st == Stance::Floor) covered += cover;
                done = true;
                break;
            }
            (void)done;
        }
    }

    struct Spot {
        float x, z, facing;
    };

    // Lists the places worth trying for a piece in order of preference, without testing them. The
    // shuffles use the room's generator, so the same level and kit give the same list.
    std::vector<Spot> Candidates(const Room& r, const KitPiece& k, Rng& rng) const {
        std::vector<Spot> out;
        const Side sides[] = {Side::North, Side::South, Side::East, Side::West};
        float half = HalfAlong(k) + kWall + 0.01f;
        if (k.placement == "wall" || k.placement == "corner") {
            for (Side s : sides) {
                float len = (s == Side::North || s == Side::South) ? r.w : r.d;
                std::vector<float> ats;
                // A corner piece gets both ends of each wall, so every corner is offered twice,
                // once with the back to either wall. Other pieces get a spot every 0.25 m: on a 3
                // m wall with half = 0.66 there are seven, from 0.66 to 2.16. A wall that is too
                // short gives none.
                if (k.placement == "corner") ats = {half, len - half};
                else
                    for (float a = half; a <= len - half + 0.001f; a += 0.25f) ats.push_back(a);
                rng.Shuffle(ats);
                std::vector<Spot> wall;
                for (float a : ats) {
                    Spot sp{};
                    AgainstWall(r, k, s, a, sp.x, sp.z, sp.facing);
                    wall.push_back(sp);
                }
                out.insert(out.end(), wall.begin(), wall.end());
            }
            // Walls in a random order, each with its spots in a random order.
            size_t per = out.size() / 4;
            std::vector<size_t> order{0, 1, 2, 3};
            rng.Shuffle(order);
            std::vector<Spot> mixed;
            for (size_t w : order) mixed.insert(mixed.end(), out.begin() + long(w * per), out.begin() + long((w + 1) * per));
            return mixed;
        }
        if (k.placement == "ceiling") {
            // Measured from the room's edge, this leaves 0.3 m to the wall's face, so a centred
            // piece up to about 0.6 m across still passes the room test in Blocked.
            float m = 0.45f;
            out = {{r.x + m, r.z + m, 0}, {r.x + r.w - m, r.z + m, 90}, {r.x + m, r.z + r.d - m, 270}, {r.x + r.w - m, r.z + r.d - m, 180}};
            rng.Shuffle(out);
            return out;
        }
        // Middle of the room and around it; turned to the room's long side.
        float facing = r.w >= r.d ? 0.0f : 90.0f;
        if (k.name == "chair_wood" || k.name == "circus_cannon") facing = float(rng.Next() % 4) * 90.0f;
        // A grid of 7 by 7 spots, 0.5 m apart, around the room's centre. In small rooms the outer
        // ones fall outside and Blocked turns them down.
        for (float dz = -1.5f; dz <= 1.51f; dz += 0.5f)
            for (float dx = -1.5f; dx <= 1.51f; dx += 0.5f) out.push_back({r.x + r.w / 2 + dx, r.z + r.d / 2 + dz, facing});
        // Many spots share the same distance. A stable sort keeps those in grid order, where
        // std::sort could order them differently from one library to the next and change the
        // level. The swaps that follow start at index 1, so the exact centre is still tried first.
        std::stable_sort(out.begin(), out.end(), [&](const Spot& a, const Spot& b) {
            auto d = [&](const Spot& s) { return std::hypot(s.x - (r.x + r.w / 2), s.z - (r.z + r.d / 2)); };
            return d(a) < d(b);
        });
        // Keep the nearest first but vary among equals.
        for (size_t i = 1; i + 1 < out.size(); i += 2)
            if (rng.Next() % 2) std::swap(out[i], out[i + 1]);
        return out;
    }

    Level& L;
    const std::map<std::string, KitPiece>& kit_;
    std::vector<std::string>& errors_;
    // The maps here are keyed by storey. The zones forbid standing in a place, while the goals,
    // stair ends and ramps serve only the walkability test.
    std::map<int, std::vector<Zone>> zones_;
    std::map<int, std::vector<std::pair<float, float>>> goals_;
    std::map<int, std::vector<Box2>> stairEnds_, ramps_;
};

}  // namespace

// Empties the placed list first, so a second run replaces the furniture instead of doubling it.
// Messages are added to errors without clearing what is already there. The level's rooms,
// doorways, windows, stairs and things must be complete before the call, as the zones are built
// from them.
void Furnish(Level& level, const std::map<std::string, KitPiece>& kit, std::vector<std::string>& errors) {
    level.placed.clear();
    Furnisher f(level, kit, errors);
    f.Run();
}

}  // namespace levelc
