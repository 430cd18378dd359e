// Top-down plans of a level for its authors: one panel per storey, side by side.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "build.h"

namespace levelc {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// An RGB image held row by row, three bytes a pixel with no padding between rows. Shapes take
// float pixel coordinates and all end up in Set, so a later shape covers an earlier one and
// nothing is blended.
class Canvas {
public:
    Canvas(int w, int h, Rgb bg) : w_(w), h_(h), px_(size_t(w) * h * 3) {
        // The pixel index is an int, so w * h has to fit in one; both plans cap the picture near
        // 16 million pixels before they make a canvas.
        for (int i = 0; i < w * h; ++i) Set(i % w, i / w, bg);
    }
    void Set(int x, int y, Rgb c) {
        // Clipping happens here and nowhere else, which lets shapes run over the edge of the
        // picture without checks of their own.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        size_t i = (size_t(y) * w_ + x) * 3;
        px_[i] = c.r, px_[i + 1] = c.g, px_[i + 2] = c.b;
    }
    // Takes its corners in either order and rounds outward with both ends included: 2.2 to 4.1
    // paints pixels 2 through 5. Even a rectangle of no width therefore leaves a visible mark.
    void Fill(float x0, float y0, float x1, float y1, Rgb c) {
        for (int y = int(std::floor(std::min(y0, y1))); y <= int(std::ceil(std::max(y0, y1))); ++y)
            for (int x = int(std::floor(std::min(x0, x1))); x <= int(std::ceil(std::max(x0, x1))); ++x) Set(x, y, c);
    }
    // Stamps a small square at about one-pixel steps along the longer axis; the outward rounding
    // in Fill closes the gaps on slanted lines. The halving of thick is integer division, so 1
    // adds nothing around the line, 2 and 3 add one pixel on each side, and 4 and 5 add two.
    void Line(float x0, float y0, float x1, float y1, Rgb c, int thick = 1) {
        float len = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
        // At least one step, so a line of no length still draws its point and t never divides by
        // zero.
        int steps = std::max(1, int(len));
        for (int i = 0; i <= steps; ++i) {
            float t = float(i) / steps;
            Fill(x0 + (x1 - x0) * t - thick / 2, y0 + (y1 - y0) * t - thick / 2, x0 + (x1 - x0) * t + thick / 2,
                 y0 + (y1 - y0) * t + thick / 2, c);
        }
    }
    void Disc(float cx, float cy, float r, Rgb c) {
        for (int y = int(cy - r); y <= int(cy + r); ++y)
            for (int x = int(cx - r); x <= int(cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
    }
    // The stroke is centred on the rectangle's edge, so a thick frame reaches outside it as well
    // as inside.
    void Frame(float x0, float y0, float x1, float y1, Rgb c, int thick) {
        Line(x0, y0, x1, y0, c, thick);
        Line(x1, y0, x1, y1, c, thick);
        Line(x1, y1, x0, y1, c, thick);
        Line(x0, y1, x0, y0, c, thick);
    }
    // The last argument is the row stride in bytes, and the PNG writer returns 0 on failure.
    bool Write(const std::string& path) { return stbi_write_png(path.c_str(), w_, h_, 3, px_.data(), w_ * 3) != 0; }

private:
    int w_, h_;
    std::vector<unsigned char> px_;
};

// Used for both locked doors and the keys themselves, so a key and its door match on the plan. An
// unlisted name gets the pale blue at the end.
Rgb KeyColour(const std::string& k) {
    if (k == "gold") return {240, 200, 40};
    if (k == "red") return {220, 40, 40};
    if (k == "green") return {40, 200, 80};
    return {170, 170, 220};
}

// The strips under a sloped roof too low to walk upright (x0, z0, x1, z1), one at each eaves wall.
std::vector<std::array<float, 4>> LowUnderRoof(const Room& r, float storeyHeight) {
    constexpr float kUpright = 1.9f;
    // With eaves at 1.9 or higher there is standing room right up to the wall, so there are no
    // strips.
    if (r.ridge == Room::Ridge::None || r.eaves >= kUpright) return {};
    const bool ew = r.ridge == Room::Ridge::EastWest;
    // The ceiling rises in a straight line from the eaves at the wall to storeyHeight at the
    // middle, and the strip ends where it reaches kUpright. For a room 6 deep with eaves at 1.0
    // and a storey of 2.8, half is 3 and the strip is 3 * 0.9 / 1.8 = 1.5.
    const float half = (ew ? r.d : r.w) / 2, strip = half * (storeyHeight - kUpright) / (storeyHeight - r.eaves);
    if (ew) return {{r.x, r.z, r.x + r.w, r.z + strip}, {r.x, r.z + r.d - strip, r.x + r.w, r.z + r.d}};
    return {{r.x, r.z, r.x + strip, r.z + r.d}, {r.x + r.w - strip, r.z, r.x + r.w, r.z + r.d}};
}

}  // namespace

// Lays out the panels first, then paints from the floor upwards: rooms, stairs, furniture, walls,
// openings, and last the things placed in the rooms. The order matters because each layer covers
// the one before.
bool WritePlan(const Level& L, const std::string& path, int ppm, std::string& error) {
    // Panels per storey, each framed by the storey's bounds.
    std::map<int, std::array<float, 4>> bounds;
    for (auto& r : L.rooms) {
        // A new storey starts with an inside-out box, so its first room sets all four sides;
        // try_emplace leaves a box that is already there alone.
        auto& b = bounds.try_emplace(r.storey, std::array<float, 4>{1e9f, 1e9f, -1e9f, -1e9f}).first->second;
        b = {std::min(b[0], r.x), std::min(b[1], r.z), std::max(b[2], r.x + r.w), std::max(b[3], r.z + r.d)};
    }
    if (bounds.empty()) return error = "no rooms", false;
    const float margin = 1.5f;
    float panelW = 0, panelH = 0;
    // Every panel gets the size of the largest storey plus its margins, so the panels line up at
    // equal steps.
    for (auto& [s, b] : bounds) {
        panelW = std::max(panelW, b[2] - b[0] + 2 * margin);
        panelH = std::max(panelH, b[3] - b[1] + 2 * margin);
    }
    // A plan of a sprawling level is drawn at fewer pixels per metre, never bigger than this.
    constexpr double kMaxPixels = 16e6;
    // Kept in double so the products below cannot overflow an int. With 2000 square metres at 100
    // pixels per metre the picture would need 20 million pixels, so ppm falls to 89, which gives
    // about 15.8 million.
    const double area = double(panelW) * panelH * double(bounds.size());
    while (ppm > 1 && area * ppm * ppm > kMaxPixels) --ppm;
    // The scale stops falling at 1, so a huge level can still be over the limit here. Written as a
    // negated comparison, the test also turns down an area that is not a number.
    if (!(area * ppm * ppm <= kMaxPixels)) return error = "the level is too large to draw", false;
    int W = int(panelW * ppm * bounds.size()), H = int(panelH * ppm);
    Canvas c(W, H, {12, 12, 16});
    int panel = 0;
    std::map<int, std::pair<float, float>> origin;  // storey -> pixel offset of world (0, 0)
    // The map is sorted, so the lowest storey is leftmost. With panels 20 wide, ppm 10 and a
    // second storey starting at x = -4, the offset is 200 + 55 = 255, and x = -4 lands on 215, one
    // margin into the panel.
    for (auto& [s, b] : bounds) origin[s] = {panel++ * panelW * ppm + (margin - b[0]) * ppm, (margin + b[3]) * ppm};
    // North (+z) is up in the picture.
    auto X = [&](int s, float x) { return origin[s].first + x * ppm; };
    auto Y = [&](int s, float z) { return origin[s].second - z * ppm; };
    auto roomOf = [&](const std::string& id) { return L.FindRoom(id); };

    // The two y values arrive in reverse because z is flipped, which Fill accepts.
    for (auto& r : L.rooms) c.Fill(X(r.storey, r.x), Y(r.storey, r.z), X(r.storey, r.x + r.w), Y(r.storey, r.z + r.d), {44, 40, 38});
    for (auto& r : L.rooms)
        for (auto& low : LowUnderRoof(r, L.wallHeight)) {
            // A strip is always narrower than half the room when the eaves are low, so it leaves
            // the ridge line in the middle clear. Rooms without strips get no ridge line.
            c.Fill(X(r.storey, low[0]), Y(r.storey, low[1]), X(r.storey, low[2]), Y(r.storey, low[3]), {26, 24, 24});
            if (r.ridge == Room::Ridge::EastWest) c.Line(X(r.storey, r.x), Y(r.storey, r.z + r.d / 2), X(r.storey, r.x + r.w), Y(r.storey, r.z + r.d / 2), {90, 80, 70}, 1);
            else c.Line(X(r.storey, r.x + r.w / 2), Y(r.storey, r.z), X(r.storey, r.x + r.w / 2), Y(r.storey, r.z + r.d), {90, 80, 70}, 1);
        }
    for (auto& s : L.stairs) {
        const auto* r = roomOf(s.room);
        // Width and length swap between x and z according to the direction the stairs run.
        bool alongZ = s.dir == Side::North || s.dir == Side::South;
        float x = r->x + s.x, z = r->z + s.z, w = alongZ ? s.width : s.length, d = alongZ ? s.length : s.width;
        // The stored point is where the run begins, so stairs heading to lower z or x are shifted
        // back to their low corner: south from z = 8 with length 3 covers 5 to 8.
        if (s.dir == Side::South) z -= d;
        if (s.dir == Side::West) x -= w;
        // Stairs show on both storeys they join. The count test must come before X and Y, whose
        // lookup would otherwise add a roomless storey with a zero offset.
        for (int st : {s.storey, s.storey + 1})
            if (origin.count(st)) c.Fill(X(st, x), Y(st, z), X(st, x + w), Y(st, z + d), {120, 100, 40});
    }
    // Furniture: rugs faint, pieces on the floor filled and outlined, pieces on the walls a stroke.
    for (auto& f : L.placed) {
        int s = f.storey;
        // z1 gives the upper edge in the picture, so (x0, y0) is the top left corner. A piece that
        // is neither on the floor, flat nor hung is not drawn.
        float x0 = X(s, f.x0), y0 = Y(s, f.z1), x1 = X(s, f.x1), y1 = Y(s, f.z0);
        if (f.onFloor) {
            c.Fill(x0, y0, x1, y1, {92, 80, 66});
            c.Frame(x0, y0, x1, y1, {150, 132, 108}, 1);
        } else if (f.stance == "flat") {
            c.Frame(x0, y0, x1, y1, {70, 62, 56}, 1);
        } else if (f.stance == "hung") {
            c.Fill(x0, y0, x1, y1, {130, 120, 100});
        }
    }
    for (auto& r : L.rooms) c.Frame(X(r.storey, r.x), Y(r.storey, r.z), X(r.storey, r.x + r.w), Y(r.storey, r.z + r.d), {200, 196, 186}, 3);
    for (auto& d : L.doorways) {
        // The width is centred on (cx, cz): 0.9 wide at cx = 4 along x runs from 3.55 to 4.45.
        float hw = d.width / 2;
        float x0 = d.alongX ? d.cx - hw : d.cx, x1 = d.alongX ? d.cx + hw : d.cx;
        float z0 = d.alongX ? d.cz : d.cz - hw, z1 = d.alongX ? d.cz : d.cz + hw;
        // An opening without a door takes the floor colour, so it reads as a gap in the wall. It
        // is drawn thicker than the room frame to cover the wall stroke completely.
        Rgb col = !d.hasDoor ? Rgb{44, 40, 38} : d.lockKey.empty() ? Rgb{150, 95, 50} : KeyColour(d.lockKey);
        c.Line(X(d.storey, x0), Y(d.storey, z0), X(d.storey, x1), Y(d.storey, z1), col, 5);
        if (d.wins) c.Disc(X(d.storey, d.cx), Y(d.storey, d.cz), ppm * 0.4f, {255, 255, 255});
    }
    for (auto& w : L.windows) {
        const auto* r = roomOf(w.room);
        bool alongX = w.side == Side::North || w.side == Side::South;
        float line = w.side == Side::North ? r->z + r->d : w.side == Side::South ? r->z : w.side == Side::East ? r->x + r->w : r->x;
        // A negative position means the middle of the wall; otherwise it counts from the room's
        // low x or z corner. A wall from x = 2 with width 5 puts the middle at 4.5, and the fixed
        // 1.2 metre stroke runs from 3.9 to 5.1.
        float c0 = (alongX ? r->x : r->z) + (w.at < 0 ? (alongX ? r->w : r->d) / 2 : w.at);
        if (alongX) c.Line(X(r->storey, c0 - 0.6f), Y(r->storey, line), X(r->storey, c0 + 0.6f), Y(r->storey, line), {120, 180, 230}, 4);
        else c.Line(X(r->storey, line), Y(r->storey, c0 - 0.6f), X(r->storey, line), Y(r->storey, c0 + 0.6f), {120, 180, 230}, 4);
    }
    for (auto& t : L.things) {
        const auto* r = roomOf(t.room);
        int s = r->storey;
        // Things are placed relative to their room's low corner, so the room's position is added
        // first.
        float x = X(s, r->x + t.x), y = Y(s, r->z + t.z);
        if (t.kind == "clown") {
            float px = x, py = y;
            for (auto& [room, p] : t.patrol) {
                const auto* pr = roomOf(room);
                float qx = X(pr->storey, pr->x + p.x), qy = Y(pr->storey, pr->z + p.z);
                // A leg between storeys gets no line, as it would cut across two panels; its end
                // point is still marked and the route goes on from there in the new panel.
                if (pr->storey == s) c.Line(px, py, qx, qy, {160, 30, 30}, 1);
                c.Disc(qx, qy, ppm * 0.15f, {200, 60, 60});
                px = qx, py = qy;
                s = pr->storey;
            }
            // Drawn after the route so the starting point stays on top of it.
            c.Disc(x, y, ppm * 0.35f, {230, 20, 20});
        } else if (t.kind == "player") {
            c.Disc(x, y, ppm * 0.35f, {250, 250, 250});
        } else if (t.kind == "key") {
            c.Disc(x, y, ppm * 0.25f, KeyColour(t.variant));
        } else if (t.kind == "bed") {
            // Long along its facing: turned a quarter, it lies east-west.
            bool across = std::fmod(std::fabs(t.facing) + 45.0f, 180.0f) >= 90.0f;
            // These are half sizes, for a bed of 1 by 2 metres. Facing 0 gives 45, so it is long
            // in z; 90 gives 135, so it is long in x; 180 wraps back to 45 and is long in z again.
            float hx = across ? 1.0f : 0.5f, hz = across ? 0.5f : 1.0f;
            c.Fill(x - ppm * hx, y - ppm * hz, x + ppm * hx, y + ppm * hz, {60, 90, 170});
        } else if (t.kind == "home") {
            // A size that is zero or negative falls back to 2 metres; w and d are half extents in
            // pixels.
            float w = (t.sizeW > 0 ? t.sizeW : 2) * ppm / 2, d = (t.sizeD > 0 ? t.sizeD : 2) * ppm / 2;
            c.Frame(x - w, y - d, x + w, y + d, {60, 220, 90}, 3);
        } else if (t.kind == "loot") {
            c.Disc(x, y, ppm * 0.3f, {255, 215, 0});
        } else if (t.kind == "objective") {
            c.Fill(x - ppm * 0.4f, y - ppm * 0.4f, x + ppm * 0.4f, y + ppm * 0.4f, t.variant == "activate" ? Rgb{60, 230, 120} : Rgb{230, 70, 50});
        } else if (t.kind == "item") {
            c.Disc(x, y, ppm * 0.2f, t.variant == "activate" ? Rgb{60, 230, 120} : Rgb{230, 70, 50});
        } else if (t.kind == "donut") {
            c.Disc(x, y, ppm * 0.15f, {230, 140, 180});
        } else if (t.kind == "trap") {
            c.Disc(x, y, ppm * 0.15f, {150, 150, 150});
        } else if (t.kind == "prop") {
            c.Fill(x - 2, y - 2, x + 2, y + 2, {110, 90, 70});
        }
    }
    if (!c.Write(path)) return error = "cannot write " + path, false;
    return true;
}

// A storey without rooms has no entry, which is how WriteFloorPlan tells that there is nothing to
// draw.
std::map<int, std::array<float, 4>> StoreyBounds(const Level& L) {
    std::map<int, std::array<float, 4>> bounds;
    for (auto& r : L.rooms) {
        auto& b = bounds.try_emplace(r.storey, std::array<float, 4>{1e9f, 1e9f, -1e9f, -1e9f}).first->second;
        b = {std::min(b[0], r.x), std::min(b[1], r.z), std::max(b[2], r.x + r.w), std::max(b[3], r.z + r.d)};
    }
    return bounds;
}

// The picture spans exactly the box from StoreyBounds, with no margin: its top left is the lowest
// x and highest z. ppm is an upper limit and may be lowered for a large storey, so the scale has
// to be read from the picture's size.
bool WriteFloorPlan(const Level& L, int storey, const std::string& path, int ppm, std::string& error) {
    auto all = StoreyBounds(L);
    auto it = all.find(storey);
    if (it == all.end()) return error = "no rooms on storey " + std::to_string(storey), false;
    const auto b = it->second;
    // A sprawling storey is drawn at fewer pixels per metre, never bigger than this.
    const double area = double(b[2] - b[0]) * double(b[3] - b[1]);
    while (ppm > 1 && area * ppm * ppm > 16e6) --ppm;
    if (!(area * ppm * ppm <= 16e6)) return error = "storey " + std::to_string(storey) + " is too large to draw", false;
    // At least one pixel each way, so a very thin storey still makes a picture. Outlines on the
    // outer edge lose their outside half to the clipping in Set.
    int W = std::max(1, int((b[2] - b[0]) * ppm)), H = std::max(1, int((b[3] - b[1]) * ppm));
    Canvas c(W, H, {10, 10, 12});
    // North up, as the minimap camera looks down with north at the top of its view.
    auto X = [&](float x) { return (x - b[0]) * ppm; };
    auto Y = [&](float z) { return (b[3] - z) * ppm; };
    for (auto& r : L.rooms)
        if (r.storey == storey) c.Fill(X(r.x), Y(r.z + r.d), X(r.x + r.w), Y(r.z), {52, 46, 42});
    for (auto& r : L.rooms)
        if (r.storey == storey)
            for (auto& low : LowUnderRoof(r, L.wallHeight)) c.Fill(X(low[0]), Y(low[3]), X(low[2]), Y(low[1]), {30, 27, 25});
    // Stairs and beds as on the level's plan: the way up or down and the places to hide.
    for (auto& s : L.stairs) {
        // Stairs that start on the storey below arrive here, so they are drawn too.
        if (s.storey != storey && s.storey + 1 != storey) continue;
        const auto* r = L.FindRoom(s.room);
        bool alongZ = s.dir == Side::North || s.dir == Side::South;
        float x = r->x + s.x, z = r->z + s.z, w = alongZ ? s.width : s.length, d = alongZ ? s.length : s.width;
        if (s.dir == Side::South) z -= d;
        if (s.dir == Side::West) x -= w;
        c.Fill(X(x), Y(z + d), X(x + w), Y(z), {120, 100, 40});
    }
    for (auto& t : L.things) {
        const auto* r = L.FindRoom(t.room);
        // Beds are the only things shown on this plan; one whose room is not found, or lies on
        // another storey, is passed over.
        if (t.kind != "bed" || !r || r->storey != storey) continue;
        bool across = std::fmod(std::fabs(t.facing) + 45.0f, 180.0f) >= 90.0f;
        float hx = across ? 1.0f : 0.5f, hz = across ? 0.5f : 1.0f;
        float x = r->x + t.x, z = r->z + t.z;
        c.Fill(X(x - hx), Y(z + hz), X(x + hx), Y(z - hz), {60, 90, 170});
    }
    for (auto& f : L.placed) {
        // Pieces on the ceiling are left out, and those off the floor get only a thin outline so
        // that what lies beneath stays visible.
        if (f.storey != storey || f.stance == "ceiling") continue;
        Rgb line = f.onFloor ? Rgb{190, 170, 140} : Rgb{110, 100, 90};
        if (f.onFloor) c.Fill(X(f.x0), Y(f.z1), X(f.x1), Y(f.z0), {80, 70, 60});
        c.Frame(X(f.x0), Y(f.z1), X(f.x1), Y(f.z0), line, 1);
    }
    for (auto& r : L.rooms)
        if (r.storey == storey) c.Frame(X(r.x), Y(r.z + r.d), X(r.x + r.w), Y(r.z), {225, 220, 210}, 2);
    for (auto& d : L.doorways) {
        if (d.storey != storey) continue;
        float hw = d.width / 2;
        // Painted in the floor colour over the room frames, so every doorway appears as an open
        // gap whether or not it has a door or a lock.
        if (d.alongX) c.Line(X(d.cx - hw), Y(d.cz), X(d.cx + hw), Y(d.cz), {52, 46, 42}, 3);
        else c.Line(X(d.cx), Y(d.cz - hw), X(d.cx), Y(d.cz + hw), {52, 46, 42}, 3);
    }
    if (!c.Write(path)) return error = "cannot write " + path, false;
    return true;
}

}  // namespace levelc
