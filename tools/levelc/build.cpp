#include "build.h"

#include "furnish.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>

namespace levelc {

using Json = nlohmann::json;

namespace {

constexpr float kWall = 0.15f;        // wall thickness
constexpr float kDoorHeight = 2.2f;   // doorway opening
constexpr float kDoorWidth = 1.0f;    // the door template's leaf; wider doorways get a widened door
constexpr float kDoorLap = 0.01f;
constexpr float kStairStep = 0.3f;    // the player's step: a ramp's side lower than this is stepped onto
constexpr float kRailFrom = 1.0f;     // a stair's rail starts where the ramp's side is this high     // how far a door's leaf reaches into its frame
constexpr float kSill = 0.9f, kWindowTop = 2.1f, kWindowWidth = 1.2f;
constexpr float kSlab = 0.2f;         // floor thickness
constexpr float kPlayerStandHeight = 0.95f;  // half the player's capsule and a little air
constexpr int kLastLevel = 15;              // the house that ends the game, with its credits

// What each placed thing is built from. Templates are content paths made by the world, player
// and clown developers; the builder only places them and sets per-instance fields.
struct Templates {
    const char* player = "templates/player.json";
    const char* canvas = "templates/canvas.json";
    const char* clown = "templates/clown.json";
    const char* minimap = "templates/minimap_camera.json";
    const char* door = "templates/door.json";
    const char* padlock = "templates/padlock.json";
    const char* sensor = "templates/doorway_sensor.json";
    const char* window = "templates/window.json";
    const char* bed = "templates/bed.json";
    const char* donut = "templates/donut.json";
    const char* trap = "templates/trap_pickup.json";
    const char* loot = "templates/loot.json";
} kTemplates;

const char* KeyTemplate(const std::string& v) {
    if (v == "gold") return "templates/key_gold.json";
    if (v == "red") return "templates/key_red.json";
    if (v == "green") return "templates/key_green.json";
    return "templates/key_safe.json";
}
int KeyIndex(const std::string& v) { return v == "gold" ? 0 : v == "red" ? 1 : v == "green" ? 2 : 3; }

std::string Texture(const std::string& name) { return "textures/" + name + ".png"; }

struct Rect {
    float x0, z0, x1, z1;
    bool Empty() const { return x1 - x0 < 0.01f || z1 - z0 < 0.01f; }
};

// a minus b: up to four rectangles.
std::vector<Rect> Subtract(const Rect& a, const Rect& b) {
    Rect i{std::max(a.x0, b.x0), std::max(a.z0, b.z0), std::min(a.x1, b.x1), std::min(a.z1, b.z1)};
    if (i.Empty()) return {a};
    std::vector<Rect> out;
    Rect parts[] = {{a.x0, a.z0, a.x1, i.z0}, {a.x0, i.z1, a.x1, a.z1}, {a.x0, i.z0, i.x0, i.z1}, {i.x1, i.z0, a.x1, i.z1}};
    for (auto& p : parts)
        if (!p.Empty()) out.push_back(p);
    return out;
}

class Builder {
public:
    Builder(Level& level, std::string contentDir, std::vector<std::string>& errors)
        : L(level), content_(std::move(contentDir)), errors_(errors) {}

    Json Run() {
        OpenSeams();
        ResolveDoorways();
        CheckRoofs();
        CheckDoorwaysClear();
        kit_ = LoadKit(content_);
        if (!errors_.empty()) return nullptr;
        Furnish(L, kit_, errors_);
        Json objects = Json::array();
        objects.push_back(Atmosphere());
        Json house = Node("House");
        for (auto& r : L.rooms) house["children"].push_back(RoomNode(r));
        for (auto& s : L.stairs) {
            house["children"].push_back(StairNode(s));
            for (Json& rail : Banisters(s)) house["children"].push_back(rail);
            for (Json& skirt : Skirts(s)) house["children"].push_back(skirt);
        }
        objects.push_back(house);
        Json furniture = Node("Furniture");
        for (auto& p : L.placed) furniture["children"].push_back(FurnitureNode(p));
        for (auto& n : CeilingLamps()) furniture["children"].push_back(n);
        if (!furniture["children"].empty()) objects.push_back(furniture);
        objects.push_back(MinimapPlans());
        for (auto& d : L.doorways)
            if (d.hasDoor) objects.push_back(DoorNode(d));
        for (auto& w : L.windows) objects.push_back(WindowNode(w));
        for (auto& n : StageTriggers()) objects.push_back(n);
        Json food = Json::array(), traps = Json::array();
        Json activationObject, finaleObject, deactivationTarget;
        for (auto& t : L.things) {
            Json n = ThingNode(t, deactivationTarget);
            if (n.is_null()) continue;
            if (t.kind == "donut") food.push_back(n["id"]);
            if (t.kind == "trap") traps.push_back(n["id"]);
            objects.push_back(n);
        }
        // The objective's sequences show a light that fills the room with colour.
        Json effects = Node("ObjectiveEffects");
        Json act = Node("ActivationEffect");
        act["active"] = false;
        act["components"].push_back({{"type", "Light"}, {"lightType", "point"}, {"color", "#40ff80"}, {"intensity", 3.0}, {"range", 14.0}});
        Json fin = Node("FinaleEffect");
        fin["active"] = false;
        fin["components"].push_back({{"type", "Light"}, {"lightType", "point"}, {"color", "#ffd040"}, {"intensity", 3.0}, {"range", 18.0}});
        Vec objective = ObjectivePoint();
        act["position"] = {objective.x, objective.y + 2.0f, objective.z};
        fin["position"] = {objective.x, objective.y + 2.0f, objective.z};
        effects["children"] = {act, fin};
        objects.push_back(effects);
        Json moment = WinMomentNode();
        objects.push_back(moment);

        Json spawner = Node("PickupSpawner");
        spawner["components"].push_back({{"type", "FoodTrapsSpawn"}, {"foodItems", food}, {"trapItems", traps}});
        objects.push_back(spawner);

        // Player, interface and minimap. The interface's buttons call the player's operations.
        Json playerId;
        for (auto& t : L.things)
            if (t.kind == "player") {
                // The rig's origin is the middle of its capsule: it stands on the floor, not in it.
                Vec start = World(t);
                start.y += kPlayerStandHeight;
                Json p = Instance(kTemplates.player, "Player", start, t.facing);
                p["set"] = {{":FirstPersonController.activationObject", act["id"]},
                            {":FirstPersonController.finaleObject", fin["id"]}};
                if (!deactivationTarget.is_null()) p["set"][":FirstPersonController.deactivationTarget"] = deactivationTarget;
                p["set"][":FirstPersonController.winMoment"] = moment["id"];
                playerId = p["id"];
                objects.push_back(p);
            }
        Json canvas = CanvasNode();
        if (!playerId.is_null()) {
            const std::pair<const char*, const char*> bindings[] = {
                {"HUD/DropButton:Button.onPointerDown", "DropButtonDown"},
                {"HUD/DropButton:Button.onPointerUp", "DropButtonUp"},
                {"HUD/HideButton:Button.onClick", "Hide"},
                {"HUD/UnhideButton:Button.onClick", "UnHide"},
                {"HUD/ActivateButton:Button.onClick", "ActivateObject"},
                {"HUD/DeactivateButton:Button.onClick", "DisActivateObject"},
                {"HUD/EatButton:Button.onClick", "EatFood"},
                {"HUD/SetTrapButton:Button.onClick", "SetTrap"},
                {"HUD/RunButton:Button.onPointerDown", "RunButtonDown"},
                {"HUD/RunButton:Button.onPointerUp", "RunButtonUp"},
            };
            if (!canvas.contains("set")) canvas["set"] = Json::object();
            for (auto& [field, op] : bindings)
                canvas["set"][field] = Json::array({{{"target", playerId}, {"method", std::string("FirstPersonController.") + op}}});
        }
        if (L.number == kLastLevel) AddCredits(canvas);
        objects.push_back(canvas);
        // No pose of its own: the template's downward look must not be turned back to level.
        Json minimap = Instance(kTemplates.minimap, "MinimapCamera", {0, 0, 0}, 0);
        minimap.erase("rotation");
        objects.push_back(minimap);
        return Json{{"comment", "Built from " + L.file + " by levelc; edit the level source, not this file."},
                    {"objects", objects}};
    }

private:
    struct Vec {
        float x, y, z;
    };

    void Error(int line, const std::string& m) { errors_.push_back(L.file + ":" + std::to_string(line) + ": " + m); }

    Json Node(const std::string& name) {
        return Json{{"id", nextId_++}, {"name", name}, {"components", Json::array()}, {"children", Json::array()}};
    }
    Json Instance(const std::string& tmpl, const std::string& name, Vec p, float facing) {
        return Json{{"id", nextId_++}, {"name", name}, {"template", tmpl}, {"position", {p.x, p.y, p.z}},
                    {"rotation", {0, facing, 0}}};
    }
    Vec World(const Placement& t) const {
        const Room* r = L.FindRoom(t.room);
        return {r->x + t.x, L.Elevation(r->storey), r->z + t.z};
    }
    Vec World(const std::string& room, V2 p) const {
        const Room* r = L.FindRoom(room);
        return {r->x + p.x, L.Elevation(r->storey), r->z + p.z};
    }

    Json Box(const std::string& name, Vec centre, Vec size, const std::string& texture, const char* layer,
             bool navStatic, float tiling = 1.0f, const char* color = "#ffffff") {
        Json n = Node(name);
        n["position"] = {centre.x, centre.y, centre.z};
        if (layer) n["layer"] = layer;
        n["components"].push_back({{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}, {"navigationStatic", navStatic}});
        Json mr = {{"type", "MeshRenderer"}, {"mesh", "box"}, {"color", color}};
        if (!texture.empty()) {
            mr["texture"] = Texture(texture);
            mr["worldUV"] = true;
            mr["tiling"] = {tiling, tiling};
        }
        n["scale"] = {size.x, size.y, size.z};
        n["components"][0]["size"] = {1, 1, 1};  // the collider scales with the object
        n["components"].push_back(mr);
        n.erase("children");
        return n;
    }

    // --- furniture ---------------------------------------------------------------------------
    // The model, and its kit boxes as colliders: pieces standing on the floor are in the navigation
    // bake, so clowns walk round them.
    Json FurnitureNode(const PlacedFurniture& p) {
        const KitPiece& k = kit_.at(p.model);
        Json n = Node("Furniture_" + p.model);
        n["position"] = {p.x, p.y, p.z};
        n["rotation"] = {0, p.facing, 0};
        // Lamps and cobwebs go with the ceilings, which the minimap leaves out.
        if (p.stance == "ceiling") n["layer"] = "Ceiling";
        n["components"].push_back({{"type", "ModelRenderer"}, {"model", "models/" + p.model + ".glb"}});
        for (auto& b : k.boxes) {
            Json c = Node("Collider");
            c["position"] = {b.cx, b.cy, b.cz};
            c["components"].push_back({{"type", "BoxCollider"}, {"size", {2 * b.hx, 2 * b.hy, 2 * b.hz}}, {"navigationStatic", p.onFloor}});
            c.erase("children");
            n["children"].push_back(c);
        }
        if (n["children"].empty()) n.erase("children");
        return n;
    }

    // A lamp under every light of a house whose theme hangs them (a bare bulb otherwise).
    std::vector<Json> CeilingLamps() {
        std::vector<Json> out;
        if (L.theme.lamp != "ceiling" || !kit_.count("ceiling_lamp")) return out;
        std::vector<LampSpot> spots;
        for (auto& r : L.rooms) {
            bool lit = false;
            for (auto& t : L.things)
                if (t.kind == "light" && t.room == r.id) {
                    lit = true;
                    spots.push_back({r.x + t.x, r.z + t.z, r.storey});
                }
            if (!lit && !SharesLight(r)) spots.push_back({r.x + r.w / 2, r.z + r.d / 2, r.storey});
        }
        for (auto& [x, z, storey] : spots) {
            // Under a sloped roof the lamp hangs from the roof where it is high enough.
            float headroom = L.wallHeight;
            for (auto& r : L.rooms)
                if (r.storey == storey && r.Contains(x, z)) headroom = std::min(headroom, r.HeadroomAt(x, z, L.wallHeight));
            if (headroom < 2.5f) continue;
            PlacedFurniture p;
            p.model = "ceiling_lamp";
            p.x = x, p.z = z, p.y = L.Elevation(storey) + headroom;
            p.onFloor = false;
            p.stance = "ceiling";
            out.push_back(FurnitureNode(p));
        }
        return out;
    }

    // The floor plan of each storey lies just above its floor on the minimap's layer, which only the
    // minimap camera draws; the minimap shows the player's storey.
    Json MinimapPlans() {
        Json holder = Node("MinimapPlans");
        for (auto& [storey, b] : StoreyBounds(L)) {
            Json n = Node("MinimapPlan_" + std::to_string(storey + 1));
            n["layer"] = "Minimap";
            n["position"] = {(b[0] + b[2]) / 2, L.Elevation(storey) + 0.02f, (b[1] + b[3]) / 2};
            n["scale"] = {b[2] - b[0], 0.002f, b[3] - b[1]};
            // Unlit, and dimmed to sit under the arrow and the markers: the plan reads the same in a
            // dark house as in a bright one.
            n["components"].push_back({{"type", "MeshRenderer"}, {"mesh", "box"}, {"color", "#999999"},
                                       {"texture", FloorPlanPath(L.number, storey)}, {"unlit", true}});
            n.erase("children");
            holder["children"].push_back(n);
        }
        return holder;
    }

    // --- doorways -------------------------------------------------------------------------
    // A room open to another shares the whole stretch of wall between them as one wide gap.
    void OpenSeams() {
        for (auto& r : L.rooms) {
            if (r.openTo.empty()) continue;
            Doorway d;
            d.a = r.id, d.b = r.openTo;
            d.hasDoor = false, d.seam = true;
            d.line = r.line;
            L.doorways.push_back(d);
        }
    }

    // The wall of room r a resolved doorway lies in.
    static Side SideOf(const Room& r, const Doorway& d) {
        if (d.alongX) return std::fabs(d.cz - r.z) < 0.05f ? Side::South : Side::North;
        return std::fabs(d.cx - r.x) < 0.05f ? Side::West : Side::East;
    }

    // Under a sloped roof only the gable walls are high enough for a doorway, and stairs must come
    // up where a player can stand.
    void CheckRoofs() {
        if (!errors_.empty()) return;  // doorways that did not resolve have no wall to check
        for (auto& d : L.doorways) {
            for (const std::string* id : {&d.a, &d.b}) {
                const Room* r = L.FindRoom(*id);
                if (r && r->IsEavesSide(SideOf(*r, d)))
                    Error(d.line, "the doorway between \"" + d.a + "\" and \"" + d.b + "\" is in a wall of \"" + *id +
                                      "\" under its roof's eaves: doorways go in a gable wall");
            }
        }
        for (auto& s : L.stairs)
            for (const Rect& h : Holes(s.storey + 1))
                for (auto& r : L.rooms) {
                    if (r.storey != s.storey + 1 || r.ridge == Room::Ridge::None) continue;
                    if (!(h.x0 < r.x + r.w && r.x < h.x1 && h.z0 < r.z + r.d && r.z < h.z1)) continue;
                    float low = 1e9f;
                    for (float x : {std::max(h.x0, r.x), std::min(h.x1, r.x + r.w)})
                        for (float z : {std::max(h.z0, r.z), std::min(h.z1, r.z + r.d)}) low = std::min(low, r.HeadroomAt(x, z, L.wallHeight));
                    if (low < kDoorHeight)
                        Error(s.line, "the stairs come up under the roof of \"" + r.id + "\" where it is lower than " +
                                          std::to_string(kDoorHeight).substr(0, 3) + " m");
                }
    }

    void ResolveDoorways() {
        for (auto& d : L.doorways) {
            const Room* a = L.FindRoom(d.a);
            const Room* b = L.FindRoom(d.b);
            if (a->storey != b->storey) {
                Error(d.line, "rooms \"" + d.a + "\" and \"" + d.b + "\" are on different storeys");
                continue;
            }
            d.storey = a->storey;
            auto near = [](float u, float v) { return std::fabs(u - v) < 0.05f; };
            float lo = 0, hi = 0;
            bool found = true;
            if (near(a->x + a->w, b->x) || near(b->x + b->w, a->x)) {
                d.alongX = false;  // the shared wall runs along z
                d.cx = near(a->x + a->w, b->x) ? b->x : a->x;
                lo = std::max(a->z, b->z);
                hi = std::min(a->z + a->d, b->z + b->d);
            } else if (near(a->z + a->d, b->z) || near(b->z + b->d, a->z)) {
                d.alongX = true;
                d.cz = near(a->z + a->d, b->z) ? b->z : a->z;
                lo = std::max(a->x, b->x);
                hi = std::min(a->x + a->w, b->x + b->w);
            } else {
                found = false;
            }
            if (d.seam) {
                // The whole stretch the two rooms share, less the walls that meet at its ends.
                if (!found || hi - lo < 1.0f) {
                    Error(d.line, "room \"" + d.a + "\" is open to \"" + d.b + "\" but they share no stretch of wall a metre long");
                    continue;
                }
                d.width = hi - lo;
                (d.alongX ? d.cx : d.cz) = (lo + hi) / 2;
                continue;
            }
            if (!found || hi - lo < d.width + 0.3f) {
                Error(d.line, "rooms \"" + d.a + "\" and \"" + d.b + "\" share no wall wide enough for a " +
                                  std::to_string(d.width).substr(0, 3) + " m doorway");
                continue;
            }
            float c = d.at < 0 ? (lo + hi) / 2 : lo + d.at;
            c = std::clamp(c, lo + d.width / 2 + 0.15f, hi - d.width / 2 - 0.15f);
            (d.alongX ? d.cx : d.cz) = c;
        }
    }

    // A bed is two metres long: near a doorway it blocks the way for the player and the clowns.
    void CheckDoorwaysClear() {
        for (auto& t : L.things) {
            if (t.kind != "bed") continue;
            const Room* r = L.FindRoom(t.room);
            float x = r->x + t.x, z = r->z + t.z;
            for (auto& d : L.doorways) {
                if (d.storey != r->storey || d.seam) continue;
                if (std::hypot(x - d.cx, z - d.cz) < 1.6f)
                    Error(t.line, "the bed stands in the doorway between \"" + d.a + "\" and \"" + d.b +
                                      "\": keep it 1.6 m from the doorway's middle");
            }
        }
    }

    // --- rooms: floor, ceiling, walls with their gaps, a light --------------------------------
    struct Gap {
        float c, width, bottom, top;
    };

    std::vector<Gap> GapsOn(const Room& r, bool alongX, float line) {
        std::vector<Gap> gaps;
        for (auto& d : L.doorways) {
            if (d.storey != r.storey || (d.a != r.id && d.b != r.id) || d.alongX != alongX) continue;
            if (std::fabs((alongX ? d.cz : d.cx) - line) > 0.05f) continue;
            // An open side keeps a wall's thickness at its ends, where the walls of the two rooms
            // meet corner to corner and would leave a notch.
            gaps.push_back({alongX ? d.cx : d.cz, d.seam ? d.width - 2 * kWall : d.width, 0, d.seam ? L.wallHeight : kDoorHeight});
        }
        for (auto& w : L.windows) {
            if (w.room != r.id) continue;
            bool wAlongX = w.side == Side::North || w.side == Side::South;
            float wLine = w.side == Side::North ? r.z + r.d : w.side == Side::South ? r.z : w.side == Side::East ? r.x + r.w : r.x;
            if (wAlongX != alongX || std::fabs(wLine - line) > 0.05f) continue;
            float start = alongX ? r.x : r.z, len = alongX ? r.w : r.d;
            gaps.push_back({start + (w.at < 0 ? len / 2 : w.at), kWindowWidth, kSill, kWindowTop});
        }
        std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.c < b.c; });
        return gaps;
    }

    void Wall(Json& parent, const Room& r, bool alongX, float line, float inset) {
        float e = L.Elevation(r.storey), H = L.wallHeight;
        float s0 = alongX ? r.x : r.z, s1 = alongX ? r.x + r.w : r.z + r.d;
        float fixed = line + inset;
        auto piece = [&](float a, float b, float y0, float y1) {
            if (b - a < 0.02f || y1 - y0 < 0.02f) return;
            float mid = (a + b) / 2, len = b - a;
            Vec c = alongX ? Vec{mid, e + (y0 + y1) / 2, fixed} : Vec{fixed, e + (y0 + y1) / 2, mid};
            Vec s = alongX ? Vec{len, y1 - y0, kWall} : Vec{kWall, y1 - y0, len};
            parent["children"].push_back(Box("Wall", c, s, r.walls, nullptr, true, 0.5f));
        };
        float cur = s0;
        for (const Gap& g : GapsOn(r, alongX, line)) {
            float a = g.c - g.width / 2, b = g.c + g.width / 2;
            piece(cur, a, 0, H);
            piece(a, b, 0, g.bottom);
            piece(a, b, g.top, H);
            cur = b;
        }
        piece(cur, s1, 0, H);
    }

    std::vector<Rect> Holes(int storeyAbove) const {
        // Stairs cut through the ceiling below and the floor above.
        std::vector<Rect> holes;
        for (auto& s : L.stairs) {
            if (s.storey + 1 != storeyAbove) continue;
            const Room* r = L.FindRoom(s.room);
            float x = r->x + s.x, z = r->z + s.z;
            bool alongZ = s.dir == Side::North || s.dir == Side::South;
            float w = alongZ ? s.width : s.length, d = alongZ ? s.length : s.width;
            if (s.dir == Side::South) z -= d;
            if (s.dir == Side::West) x -= w;
            holes.push_back({x, z, x + w, z + d});
        }
        return holes;
    }

    Json RoomNode(const Room& r) {
        Json n = Node("Room_" + r.id);
        float e = L.Elevation(r.storey), H = L.wallHeight;
        std::vector<Rect> floor{{r.x, r.z, r.x + r.w, r.z + r.d}}, ceiling = floor;
        for (const Rect& h : Holes(r.storey)) {
            std::vector<Rect> next;
            for (auto& f : floor)
                for (auto& p : Subtract(f, h)) next.push_back(p);
            floor = next;
        }
        for (const Rect& h : Holes(r.storey + 1)) {
            std::vector<Rect> next;
            for (auto& f : ceiling)
                for (auto& p : Subtract(f, h)) next.push_back(p);
            ceiling = next;
        }
        for (auto& f : floor)
            n["children"].push_back(Box("Floor", {(f.x0 + f.x1) / 2, e - kSlab / 2, (f.z0 + f.z1) / 2},
                                        {f.x1 - f.x0, kSlab, f.z1 - f.z0}, r.floor, "FloorColidersLayer", true, 0.5f));
        if (r.ridge != Room::Ridge::None) {
            for (Json& slab : Roof(r)) n["children"].push_back(slab);
        } else {
            for (auto& c : ceiling)
                n["children"].push_back(Box("Ceiling", {(c.x0 + c.x1) / 2, e + H + 0.025f, (c.z0 + c.z1) / 2},
                                            {c.x1 - c.x0, 0.05f, c.z1 - c.z0}, L.theme.ceiling, "Ceiling", false, 0.5f));
        }
        Wall(n, r, true, r.z, kWall / 2);
        Wall(n, r, true, r.z + r.d, -kWall / 2);
        Wall(n, r, false, r.x, kWall / 2);
        Wall(n, r, false, r.x + r.w, -kWall / 2);
        bool lit = false;
        for (auto& t : L.things) lit |= t.kind == "light" && t.room == r.id;
        if (!lit && !SharesLight(r)) {
            // A dim, warm bulb near the ceiling: enough to read the room, not to feel safe in it.
            Json light = Node("Light");
            light["position"] = {r.x + r.w / 2, e + r.HeadroomAt(r.x + r.w / 2, r.z + r.d / 2, H) - 0.35f, r.z + r.d / 2};
            light["components"].push_back({{"type", "Light"}, {"lightType", "point"}, {"color", L.theme.light},
                                           {"intensity", L.theme.lightIntensity}, {"range", std::max(r.w, r.d) * 0.9f + 2}});
            light.erase("children");
            n["children"].push_back(light);
        }
        return n;
    }

    // The two slopes of an attic's roof, from the eaves walls up to the ridge over the middle. They
    // are in the navigation bake, so the mesh keeps out from under the low eaves, and on the
    // ceilings' layer, which the minimap leaves out.
    std::vector<Json> Roof(const Room& r) {
        std::vector<Json> out;
        const float e = L.Elevation(r.storey), H = L.wallHeight, t = 0.08f;
        const bool ew = r.ridge == Room::Ridge::EastWest;
        const float half = (ew ? r.d : r.w) / 2, rise = H - r.eaves;
        const float angle = std::atan2(rise, half), deg = angle * 180.0f / float(M_PI);
        const float slope = std::hypot(half, rise) + 0.1f;  // a little past the ridge, so the slopes meet
        for (int k = 0; k < 2; ++k) {
            // k 0: the slope over the south (or west) half, rising northwards (or eastwards).
            const float dir = k == 0 ? 1.0f : -1.0f;
            const float mid = (ew ? r.z : r.x) + (k == 0 ? half / 2 : 3 * half / 2);
            // Lift the slab by half its thickness along its normal, so its underside is the slope.
            const float lift = t / 2;
            const float y = e + r.eaves + rise / 2 + lift * std::cos(angle);
            const float across = mid - dir * lift * std::sin(angle);
            Vec centre = ew ? Vec{r.x + r.w / 2, y, across} : Vec{across, y, r.z + r.d / 2};
            Vec size = ew ? Vec{r.w, t, slope} : Vec{slope, t, r.d};
            Json slab = Box("Roof", centre, size, "roof_boards", "Ceiling", true, 0.5f);
            Vec rot{0, 0, 0};
            if (ew) rot.x = -dir * deg;
            else rot.z = dir * deg;
            slab["rotation"] = {rot.x, rot.y, rot.z};
            out.push_back(slab);
        }
        return out;
    }

    // An alcove, or any small part open to a room, is lit by the room's lamp: a lamp of its own
    // would only be one more light on the walls round it.
    static bool SharesLight(const Room& r) { return !r.openTo.empty() && r.w * r.d < 6.0f; }

    Json StairNode(const Stairs& s) {
        const Room* r = L.FindRoom(s.room);
        float e = L.Elevation(s.storey), rise = L.Elevation(s.storey + 1) - e;
        if (!L.FindRoom(s.room)) return nullptr;
        bool any = false;
        for (auto& room : L.rooms) any |= room.storey == s.storey + 1;
        if (!any) Error(s.line, "stairs lead to storey " + std::to_string(s.storey + 1) + ", which has no rooms");
        Rect h = Holes(s.storey + 1).empty() ? Rect{0, 0, 0, 0} : Rect{};
        for (auto& hole : Holes(s.storey + 1))
            if (hole.x0 >= r->x - 0.01f && hole.z0 >= r->z - 0.01f) h = hole;
        if (h.x1 > r->x + r->w + 0.01f || h.z1 > r->z + r->d + 0.01f || h.x0 < r->x - 0.01f || h.z0 < r->z - 0.01f)
            Error(s.line, "the stairs leave room \"" + s.room + "\"");
        float angle = std::atan2(rise, s.length);
        float slope = std::sqrt(s.length * s.length + rise * rise) + 0.3f;
        float cx = (h.x0 + h.x1) / 2, cz = (h.z0 + h.z1) / 2;
        float cy = e + rise / 2 - 0.1f * std::cos(angle);
        float deg = angle * 180.0f / float(M_PI);
        bool alongZ = s.dir == Side::North || s.dir == Side::South;
        Json n = Box("Stairs", {cx, cy, cz}, alongZ ? Vec{s.width, 0.2f, slope} : Vec{slope, 0.2f, s.width}, L.theme.trim,
                     "FloorColidersLayer", true, 0.5f);
        Vec rot{0, 0, 0};
        if (s.dir == Side::North) rot.x = -deg;
        if (s.dir == Side::South) rot.x = deg;
        if (s.dir == Side::East) rot.z = deg;
        if (s.dir == Side::West) rot.z = -deg;
        n["rotation"] = {rot.x, rot.y, rot.z};
        return n;
    }

    // A rail along the upper part of each side of the ramp that is not against a wall. Without it
    // a player walking up close to the open edge meets the floor above beside the stairwell with
    // the head and sticks there; the low part of the side stays open to step onto.
    // A flight's room, the storey's floor height, the climb and the stairwell above, when the
    // flight climbs more than a step into a stairwell (else there is nothing to fence).
    struct Flight {
        const Room* room;
        float elevation, rise;
        Rect hole;
    };
    std::optional<Flight> FlightOf(const Stairs& s) {
        const Room* r = L.FindRoom(s.room);
        if (!r) return std::nullopt;
        const float e = L.Elevation(s.storey), rise = L.Elevation(s.storey + 1) - e;
        std::optional<Rect> h;
        for (auto& hole : Holes(s.storey + 1))
            if (hole.x0 >= r->x - 0.01f && hole.z0 >= r->z - 0.01f) h = hole;
        if (!h || !(rise > kStairStep)) return std::nullopt;
        return Flight{r, e, rise, *h};
    }

    std::vector<Json> Banisters(const Stairs& s) {
        std::vector<Json> rails;
        const auto flight = FlightOf(s);
        if (!flight) return rails;
        const Room* r = flight->room;
        const float e = flight->elevation, rise = flight->rise;
        const Rect h = flight->hole;
        const float angle = std::atan2(rise, s.length);
        const float slope = std::sqrt(s.length * s.length + rise * rise) + 0.3f;
        const Vec centre{(h.x0 + h.x1) / 2, e + rise / 2 - 0.1f * std::cos(angle), (h.z0 + h.z1) / 2};
        const bool alongZ = s.dir == Side::North || s.dir == Side::South;
        const float climb = (s.dir == Side::North || s.dir == Side::East) ? 1.0f : -1.0f;  // along the local axis
        const float deg = angle * 180.0f / float(M_PI);
        Vec rot{0, 0, 0};
        if (s.dir == Side::North) rot.x = -deg;
        if (s.dir == Side::South) rot.x = deg;
        if (s.dir == Side::East) rot.z = deg;
        if (s.dir == Side::West) rot.z = -deg;
        // Ramp-local offsets (x, y, z) to world, as the ramp's rotation turns them (Rx after Rz).
        auto toWorld = [&](Vec o) {
            const float az = rot.z * float(M_PI) / 180.0f, ax = rot.x * float(M_PI) / 180.0f;
            Vec a{o.x * std::cos(az) - o.y * std::sin(az), o.x * std::sin(az) + o.y * std::cos(az), o.z};
            return Vec{centre.x + a.x, centre.y + a.y * std::cos(ax) - a.z * std::sin(ax),
                       centre.z + a.y * std::sin(ax) + a.z * std::cos(ax)};
        };
        const float railHeight = 1.0f, railThickness = 0.05f;
        // Along the climb: from where the edge is a metre high (a wall to the player either way,
        // and below the height where the head meets the floor above), moved up by the lean of the
        // rail's end (square to the ramp), so that its top corner does not hang over the low part,
        // which a player coming at it aslant slides along until the ramp takes them up.
        const float from = (kRailFrom - rise / 2) / std::sin(angle) + railHeight * std::tan(angle), to = slope / 2;
        const float length = to - from, mid = climb * (from + to) / 2;
        for (float side : {-1.0f, 1.0f}) {
            const float across = side * (s.width / 2 - railThickness / 2);
            // Against a wall of the room: the wall is the rail.
            const float edge = alongZ ? centre.x + side * s.width / 2 : centre.z + side * s.width / 2;
            const float wallA = alongZ ? r->x : r->z, wallB = alongZ ? r->x + r->w : r->z + r->d;
            if (std::fabs(edge - wallA) < 0.2f || std::fabs(edge - wallB) < 0.2f) continue;
            const float up = 0.1f + railHeight / 2;
            const Vec local = alongZ ? Vec{across, up, mid} : Vec{mid, up, across};
            const Vec size = alongZ ? Vec{railThickness, railHeight, length} : Vec{length, railHeight, railThickness};
            // Left out of the navigation bake: the ramp's open edge already keeps the mesh an agent's
            // radius away, and baked in, the rail cut the ramp's mesh off the floor above.
            Json rail = Box("Banister", toWorld(local), size, "wood_floor", nullptr, false, 0.5f);
            rail["rotation"] = {rot.x, rot.y, rot.z};
            rails.push_back(rail);
        }
        return rails;
    }

    // Boards under each open side of the ramp, from the floor up to its underside, where the side
    // is higher than a step: the side is a wall there, and nobody walks in under the ramp and
    // sticks with the head against it. Upright pieces, each as high as the underside at its lower
    // end, leave only slits below the ramp. The low part of the side stays open to step onto.
    std::vector<Json> Skirts(const Stairs& s) {
        std::vector<Json> skirts;
        const auto flight = FlightOf(s);
        if (!flight) return skirts;
        const Room* r = flight->room;
        const float e = flight->elevation, rise = flight->rise;
        const Rect h = flight->hole;
        const float slope = rise / s.length, thickness = 0.2f * std::sqrt(1.0f + slope * slope);
        const bool alongZ = s.dir == Side::North || s.dir == Side::South;
        const float climb = (s.dir == Side::North || s.dir == Side::East) ? 1.0f : -1.0f;
        const float cx = (h.x0 + h.x1) / 2, cz = (h.z0 + h.z1) / 2;
        // d runs along the climb from the middle of the ramp; its underside stands this high there.
        auto underside = [&](float d) { return rise / 2 + d * slope - thickness; };
        const float start = (kStairStep - rise / 2) / slope, end = s.length / 2, piece = 0.4f, board = 0.05f;
        for (float side : {-1.0f, 1.0f}) {
            const float edge = alongZ ? cx + side * s.width / 2 : cz + side * s.width / 2;
            const float wallA = alongZ ? r->x : r->z, wallB = alongZ ? r->x + r->w : r->z + r->d;
            if (std::fabs(edge - wallA) < 0.2f || std::fabs(edge - wallB) < 0.2f) continue;
            const float across = edge - side * board / 2;
            for (float d0 = start; d0 < end - 0.01f; d0 += piece) {
                const float d1 = std::min(end, d0 + piece), high = underside(d0);
                if (high < 0.02f) continue;
                const float along = climb * (d0 + d1) / 2;
                const Vec centre = alongZ ? Vec{across, e + high / 2, cz + along} : Vec{cx + along, e + high / 2, across};
                const Vec size = alongZ ? Vec{board, high, d1 - d0} : Vec{d1 - d0, high, board};
                skirts.push_back(Box("StairSkirt", centre, size, L.theme.trim, nullptr, true, 0.5f));
            }
        }
        return skirts;
    }

    // --- doors, padlocks, windows ---------------------------------------------------------------
    Json DoorNode(const Doorway& d) {
        float e = L.Elevation(d.storey);
        float facing = d.alongX ? 0.0f : 90.0f;
        // The door template fills a 1.0 m doorway. A wider one gets its hinge at the opening's edge
        // (the instance moves along the sensor's local x, which is world -z at a facing of 90),
        // a wider collider and a second piece of leaf, and the sensor's volume stays centred on
        // the opening: a closed door leaves no gap to be seen through.
        const float extra = std::max(0.0f, d.width - kDoorWidth);
        Vec at{d.cx, e, d.cz};
        if (d.alongX) at.x -= extra / 2;
        else at.z += extra / 2;
        // The sensor template holds its door; a padlock hangs below that door.
        Json sensor = Instance(kTemplates.sensor, "DoorwaySensor_" + d.a + "_" + d.b, at, facing);
        sensor["set"] = Json::object();
        sensor["children"] = Json::array();
        if (extra > 0) {
            const float w = d.width;
            sensor["set"][":BoxCollider.center"] = {extra / 2, kDoorHeight / 2, 0};
            sensor["set"][":BoxCollider.size"] = {w + 0.4f, kDoorHeight, 2.4f};
            // As the template's leaf: 1 cm into the frame at both sides and the top.
            sensor["set"]["Door:BoxCollider.center"] = {w / 2, (kDoorHeight + kDoorLap) / 2, 0};
            sensor["set"]["Door:BoxCollider.size"] = {w + 2 * kDoorLap, kDoorHeight + kDoorLap, 0.06f};
            Json piece = Node("LeafWidening");
            piece["under"] = "Door";
            piece["position"] = {(kDoorWidth + w + kDoorLap) / 2, (kDoorHeight + kDoorLap) / 2, 0};
            piece["scale"] = {w + kDoorLap - kDoorWidth, kDoorHeight + kDoorLap, 0.05f};
            piece["components"] = Json::array(
                {{{"type", "MeshRenderer"}, {"mesh", "box"}, {"color", {0.32f, 0.22f, 0.15f}}, {"texture", "textures/door_wood.png"}}});
            sensor["children"].push_back(piece);
            // The frame model fits a 1.0 m doorway; a wider one keeps the plain opening.
            sensor["set"]["Frame:ModelRenderer.hide"] = {"frame"};
        }
        // A doorway into a room named "gate" is a garden gate, with the gate's own padlock.
        const bool gate = d.a == "gate" || d.b == "gate";
        if (gate) {
            sensor["set"]["Door/Leaf:ModelRenderer.model"] = "models/gate.glb";
            sensor["set"]["Frame:ModelRenderer.model"] = "models/gate.glb";
        }
        if (!d.lockKey.empty()) {
            sensor["set"]["Door:DoorsControlScript.isUnlocked"] = false;
            Json lock = {{"id", nextId_++}, {"name", "Padlock"}, {"template", gate ? "templates/padlock_gate.json" : kTemplates.padlock},
                         {"under", "Door"}};
            lock["set"] = {{":PadlockScript.requiredKey", KeyIndex(d.lockKey)}, {":PadlockScript.winsLevel", d.wins}};
            sensor["children"].push_back(lock);
        }
        if (sensor["set"].empty()) sensor.erase("set");
        if (sensor["children"].empty()) sensor.erase("children");
        return sensor;
    }

    Json WindowNode(const Window& w) {
        const Room* r = L.FindRoom(w.room);
        bool alongX = w.side == Side::North || w.side == Side::South;
        float line = w.side == Side::North ? r->z + r->d : w.side == Side::South ? r->z : w.side == Side::East ? r->x + r->w : r->x;
        float inset = (w.side == Side::North || w.side == Side::East) ? -kWall / 2 : kWall / 2;
        float start = alongX ? r->x : r->z, len = alongX ? r->w : r->d;
        float c = start + (w.at < 0 ? len / 2 : w.at);
        float e = L.Elevation(r->storey);
        Vec p = alongX ? Vec{c, e + (kSill + kWindowTop) / 2, line + inset} : Vec{line + inset, e + (kSill + kWindowTop) / 2, c};
        return Instance(kTemplates.window, "Window", p, alongX ? 0.0f : 90.0f);
    }

    // --- stages ------------------------------------------------------------------------------
    std::vector<Json> StageTriggers() {
        std::vector<Json> out;
        std::map<int, Rect> bounds;
        for (auto& r : L.rooms) {
            auto it = bounds.find(r.storey);
            Rect b{r.x, r.z, r.x + r.w, r.z + r.d};
            if (it == bounds.end()) bounds[r.storey] = b;
            else it->second = {std::min(it->second.x0, b.x0), std::min(it->second.z0, b.z0), std::max(it->second.x1, b.x1),
                               std::max(it->second.z1, b.z1)};
        }
        if (bounds.size() < 2) return out;  // one storey: everyone stays on stage 1
        for (auto& [storey, b] : bounds) {
            float e = L.Elevation(storey), H = L.wallHeight;
            Json n = Node("StageTrigger_" + std::to_string(storey + 1));
            n["position"] = {(b.x0 + b.x1) / 2, e + H / 2, (b.z0 + b.z1) / 2};
            n["components"].push_back({{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {b.x1 - b.x0, H, b.z1 - b.z0}}});
            n["components"].push_back({{"type", "CurrentStageScript"}, {"stage", storey + 1}});
            n.erase("children");
            out.push_back(n);
        }
        return out;
    }

    // --- things ------------------------------------------------------------------------------
    // The moonlight that floods the way out when the level is won: just beyond a winning door
    // (in its second room, the one outside), over "Home", or over the objective.
    Json WinMomentNode() {
        Vec at = ObjectivePoint();
        for (auto& d : L.doorways) {
            if (!d.wins) continue;
            const Room* beyond = L.FindRoom(d.b);
            at = {d.cx, L.Elevation(d.storey), d.cz};
            if (d.alongX) at.z += (beyond->z + beyond->d / 2 > d.cz ? 1.0f : -1.0f) * 1.5f;
            else at.x += (beyond->x + beyond->w / 2 > d.cx ? 1.0f : -1.0f) * 1.5f;
            break;
        }
        Json n = Node("WinMoment");
        n["active"] = false;
        n["position"] = {at.x, at.y + 2.4f, at.z};
        n["components"].push_back({{"type", "Light"}, {"lightType", "point"}, {"color", "#86a8ff"}, {"intensity", 3.2}, {"range", 11.0}});
        n.erase("children");
        return n;
    }

    Vec ObjectivePoint() const {
        for (auto& t : L.things)
            if (t.kind == "objective" || t.kind == "home") return World(t);
        for (auto& t : L.things)
            if (t.kind == "player") return World(t);
        return {0, 0, 0};
    }

    // The things each level's task names, drawn by the loot, item and objective templates.
    struct LevelModels {
        const char* loot = nullptr;
        const char* item = nullptr;
        const char* objective = nullptr;
        const char* hidden = "state_on";  // the objective's state not shown before the player acts
        float objectiveScale = 1.0f;
    };
    static const LevelModels& ModelsOf(int level) {
        static const std::map<int, LevelModels> table = {
            {2, {nullptr, "fuse_puller", "music_box", "state_off"}},
            {3, {nullptr, "spark_plug", "generator", "state_on"}},
            {4, {"jewellery_box"}},
            {5, {"silver_chalice"}},
            {6, {"hunting_trophy"}},
            {8, {"cash_box"}},
            {9, {"flour_sack"}},
            {10, {"old_bible"}},
            {11, {nullptr, "wire_cutters", "clown_machine", "state_off"}},
            {12, {nullptr, "crank", "alarm_bell", "state_on"}},
            {13, {nullptr, "key_card", "laughing_gas_pump", "state_off"}},
            {14, {"ringmaster_crown"}},
            // The tent is 10 m across and 7.5 m high; the ring's ceiling is at 3 m.
            {15, {nullptr, "detonator", "big_top", "state_on", 0.36f}},
        };
        static const LevelModels none;
        auto it = table.find(level);
        return it == table.end() ? none : it->second;
    }
    static Json WithModel(Json n, const char* model) {
        if (model) n["set"]["Model:ModelRenderer.model"] = std::string("models/") + model + ".glb";
        return n;
    }

    Json ThingNode(const Placement& t, Json& deactivationTarget) {
        Vec p = World(t);
        if (t.kind == "player") return nullptr;  // placed last, with its references
        if (t.kind == "clown") {
            Json c = Instance(kTemplates.clown, "Clown", p, t.facing);
            Json points = Json::array();
            Json holder = Node("PatrolPoints_" + std::to_string(clowns_));
            for (size_t i = 0; i < t.patrol.size(); ++i) {
                Vec q = World(t.patrol[i].first, t.patrol[i].second);
                Json pt = Node("PatrolPoint");
                pt["position"] = {q.x, q.y, q.z};
                pt.erase("children");
                points.push_back(pt["id"]);
                holder["children"].push_back(pt);
            }
            ++clowns_;
            const Room* r = L.FindRoom(t.room);
            c["set"] = {{":ClownsAI.patrolPoints", points}, {":ClownsAI.stage", r->storey + 1}};
            Json both = Node("ClownGroup_" + std::to_string(clowns_));
            both["children"] = {holder, c};
            return both;
        }
        if (t.kind == "key") return Instance(KeyTemplate(t.variant), KeyName(t.variant), p, t.facing);
        if (t.kind == "bed") {
            // Beds take the three styles in turn, so the hiding places of a house differ.
            static const char* const kBeds[] = {"models/bed_wood.glb", "models/bed_iron.glb", "models/bed_fourposter.glb"};
            Json n = Instance(kTemplates.bed, "Bed", p, t.facing);
            n["set"]["Model:ModelRenderer.model"] = kBeds[beds_++ % 3];
            return n;
        }
        if (t.kind == "prop") return Instance("templates/prop_" + t.variant + ".json", "Prop", {p.x, p.y + 0.05f, p.z}, t.facing);
        if (t.kind == "donut") return Instance(kTemplates.donut, "Donut", p, t.facing);
        if (t.kind == "trap") return Instance(kTemplates.trap, "TrapPickup", p, t.facing);
        if (t.kind == "loot") return WithModel(Instance(kTemplates.loot, "Loot", p, t.facing), ModelsOf(L.number).loot);
        if (t.kind == "home") return Instance("templates/home.json", "Home", p, t.facing);
        if (t.kind == "item")
            return WithModel(Instance(t.variant == "activate" ? "templates/item_for_activate.json" : "templates/item_for_disactivate.json",
                                      t.variant == "activate" ? "ItemForActivate" : "ItemForDisactivate", p, t.facing),
                             ModelsOf(L.number).item);
        if (t.kind == "objective") {
            bool activate = t.variant == "activate";
            Json n = Instance(activate ? "templates/activate_obj.json" : "templates/disactivate_obj.json",
                              activate ? "ActivateObj" : "DisActivateObj", p, t.facing);
            if (!activate) deactivationTarget = n["id"];  // deactivating hides the machine itself
            const LevelModels& m = ModelsOf(L.number);
            if (m.objective) {
                n = WithModel(std::move(n), m.objective);
                n["set"]["Model:ModelRenderer.hide"] = {m.hidden};
                if (m.objectiveScale != 1.0f) n["set"]["Model:ModelRenderer.scale"] = m.objectiveScale;
            }
            return n;
        }
        if (t.kind == "light") {
            const Room* r = L.FindRoom(t.room);
            Json n = Node("Light");
            n["position"] = {p.x, L.Elevation(r->storey) + r->HeadroomAt(p.x, p.z, L.wallHeight) - 0.35f, p.z};
            n["components"].push_back({{"type", "Light"}, {"lightType", "point"},
                                       {"color", t.color.empty() ? L.theme.light : t.color},
                                       {"intensity", t.intensity > 0 ? t.intensity : L.theme.lightIntensity},
                                       {"range", t.range > 0 ? t.range : std::max(r->w, r->d) * 0.9f + 2}});
            n.erase("children");
            return n;
        }
        return nullptr;
    }

    static std::string KeyName(const std::string& v) {
        return v == "gold" ? "GoldKey" : v == "red" ? "RedKey" : v == "green" ? "GreenKey" : "SafeKey";
    }

    Json Atmosphere() {
        Json n = Node("Atmosphere");
        n["components"].push_back({{"type", "RenderSettings"}, {"ambientColor", L.theme.ambient}, {"fogColor", L.theme.fog},
                                   {"fogStart", 4.0}, {"fogEnd", L.theme.fogEnd}});
        n.erase("children");
        return n;
    }

    static Json ReadJson(const std::string& path) {
        std::ifstream in(path);
        if (!in) return nullptr;
        Json j = Json::parse(in, nullptr, false, true);
        return j.is_discarded() ? Json(nullptr) : j;
    }

    // The task text in ten languages goes onto both task texts of the level's interface, the
    // closing line onto the level-complete window.
    Json CanvasNode() {
        Json canvas = Instance(kTemplates.canvas, "Canvas", {0, 0, 0}, 0);
        Json texts = ReadJson(content_ + "/strings/levels.json");
        std::string key = std::to_string(L.number);
        if (!texts.is_object() || !texts.contains("levels") || !texts["levels"].contains(key)) return canvas;
        const Json& task = texts["levels"][key]["task"];
        if (!task.is_array() || task.size() != 10) {
            Error(1, "strings/levels.json: level " + key + " needs a \"task\" in ten languages");
            return canvas;
        }
        // Use the template's own translation component where it has one, else add one.
        Json tmpl = ReadJson(content_ + "/" + kTemplates.canvas);
        auto hasTranslation = [&](const std::string& path) {
            const Json* n = tmpl.is_object() ? (tmpl.contains("root") ? &tmpl["root"] : &tmpl) : nullptr;
            size_t start = 0;
            while (n && start <= path.size()) {
                size_t slash = path.find('/', start);
                std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                const Json* next = nullptr;
                if (n->contains("children"))
                    for (auto& c : (*n)["children"])
                        if (c.value("name", "") == part) next = &c;
                n = next;
                if (slash == std::string::npos) break;
                start = slash + 1;
            }
            if (!n || !n->contains("components")) return false;
            for (auto& c : (*n)["components"])
                if (c.value("type", "") == "TranslateTextScript") return true;
            return false;
        };
        // The house's own closing line replaces the window's generic one where the table has it.
        const Json& closing = texts["levels"][key].contains("closing") ? texts["levels"][key]["closing"] : Json();
        if (!closing.is_null() && (!closing.is_array() || closing.size() != 10))
            Error(1, "strings/levels.json: level " + key + " has a \"closing\" line that is not ten languages");
        std::vector<std::pair<const char*, const Json*>> lines = {{"StartTasksNotice/TaskText", &task},
                                                                  {"TasksWindow/Panel/TaskText", &task}};
        if (closing.is_array() && closing.size() == 10) lines.push_back({"LevelCompleteWindow/Panel/Message", &closing});
        canvas["set"] = Json::object();
        canvas["add"] = Json::object();
        for (auto [path, row] : lines) {
            canvas["set"][std::string(path) + ":Text.text"] = (*row)[0];
            Json translate = {{"type", "TranslateTextScript"}};
            for (int i = 0; i < 10; ++i) translate["languageText" + std::to_string(i)] = (*row)[size_t(i)];
            if (hasTranslation(path)) {
                for (int i = 0; i < 10; ++i)
                    canvas["set"][std::string(path) + ":TranslateTextScript.languageText" + std::to_string(i)] = (*row)[size_t(i)];
            } else {
                canvas["add"][path] = Json::array({translate});
            }
        }
        if (canvas["add"].empty()) canvas.erase("add");
        return canvas;
    }

    // The last house ends in its credits: the window's continue plays them, and at their end
    // they go on as that continue would have.
    void AddCredits(Json& canvas) {
        Json credits = Instance("templates/credits.json", "Credits", {0, 0, 0}, 0);
        credits.erase("position");
        credits.erase("rotation");
        if (!canvas.contains("set")) canvas["set"] = Json::object();
        canvas["children"] = Json::array({credits});
        canvas["set"]["LevelCompleteWindow/Panel/ContinueButton:Button.onClick"] =
            Json::array({{{"target", credits["id"]}, {"method", "CreditsRoll.Play"}}});
        // No next level to name: the button just goes on.
        Json table = ReadJson(content_ + "/strings/translations.json");
        const char* label = "LevelCompleteWindow/Panel/ContinueButton/Label";
        if (!table.is_object() || !table.contains("texts") || !table["texts"].contains("Continue") ||
            table["texts"]["Continue"].size() != 10) {
            Error(1, "strings/translations.json needs \"Continue\" in ten languages for the last level's window");
            return;
        }
        const Json& row = table["texts"]["Continue"];
        canvas["set"][std::string(label) + ":Text.text"] = row[0];
        for (int i = 0; i < 10; ++i)
            canvas["set"][std::string(label) + ":TranslateTextScript.languageText" + std::to_string(i)] = row[size_t(i)];
    }

    Level& L;
    std::string content_;
    std::vector<std::string>& errors_;
    int nextId_ = 1;
    int clowns_ = 0;
    int beds_ = 0;
    std::map<std::string, KitPiece> kit_;
    struct LampSpot {
        float x, z;
        int storey;
    };
};

}  // namespace

Json BuildScene(Level& level, const std::string& contentDir, std::vector<std::string>& errors) {
    Builder b(level, contentDir, errors);
    return b.Run();
}

}  // namespace levelc
