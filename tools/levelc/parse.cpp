/*
 * Turns the text of a level source into a Level, or into a list of messages that say which line is
 * wrong. The text is taken line by line: the comment is cut off, the rest is split into words, and
 * the first word picks the code that reads the others and adds a room, doorway, thing or setting
 * to the level. Rooms must be declared before lines that name them, because the parser looks names
 * up among the rooms read so far. Rules that need the whole level, such as a key for each locked
 * door, are checked after the last line. Mistakes are collected as reading goes on, and a single
 * one is enough for no level to be returned.
 */
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>

#include "level.h"

namespace levelc {

namespace {

// One source line as its words, without the comment. The number counts from 1, as editors do, and
// goes into the messages and into the line fields of what the statement declares.
struct Line {
    std::vector<std::string> words;
    int number = 0;
};

// Lengths, coordinates and every other number of a source stay within this (metres, degrees):
// beyond it nothing fits a level, and the bake and the plan would only run out of memory.
constexpr float kMaxSourceNumber = 1000;
// The largest room side; a level's navigation mesh is baked over its rooms.
constexpr float kMaxRoomSide = 200;

// True when the text is well-formed UTF-8 (the scene file is JSON, which must be).
bool IsUtf8(const std::string& s) {
    // The loop has no step of its own: a plain ASCII byte moves on by one, a longer sequence by
    // its full length once its bytes have been checked.
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = 0;
        uint32_t cp = 0;
        // The top bits of the first byte tell how many bytes follow, and its low bits begin the
        // code point. For C3 A9, C3 >> 5 is 6, so n is 1 and cp starts at 3; A9 then adds its six
        // low bits: (3 << 6) | 0x29 = 0xE9.
        if ((c >> 5) == 0x6) n = 1, cp = c & 0x1fu;
        else if ((c >> 4) == 0xe) n = 2, cp = c & 0x0fu;
        else if ((c >> 3) == 0x1e) n = 3, cp = c & 0x07u;
        else return false;
        // The last byte needed is at i + n, so a sequence cut short by the end of the text is
        // refused before the loop below could read past it.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 0x2) return false;
            cp = (cp << 6) | (d & 0x3fu);
        }
        // Overlong forms, surrogates and code points past the last are not UTF-8 either.
        if ((n == 1 && cp < 0x80) || (n == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += n + 1;
    }
    return true;
}

// A quote opens a string only where a word begins: ab"c d is read as the two words ab"c and d. A
// closing quote ends its word even without a space after it, and "" gives an empty word, which the
// number readers have to refuse themselves.
std::vector<std::string> Split(const std::string& text) {
    // Words, with "quoted strings" kept whole.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        if (text[i] == '"') {
            size_t end = text.find('"', i + 1);
            // An unclosed quote takes the rest of the line. The position then becomes one past the
            // text's size, which the outer loop's test ends cleanly.
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            out.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// Reads one source and is then used up: the level, the current storey and the room names build up
// over the lines and are not reset between runs. The error list belongs to the caller and is held
// by reference, so it must outlive the parser.
class Parser {
public:
    Parser(std::string file, std::vector<std::string>& errors) : file_(std::move(file)), errors_(errors) {}

    // Numbers the lines, strips and splits them, hands them to Statement, and runs Check at the
    // end. The level is returned only when the caller's error list is empty, so messages already
    // in it before the call also hold the level back.
    std::optional<Level> Run(const std::string& text) {
        level_.file = file_;
        std::istringstream in(text);
        std::string raw;
        int number = 0;
        while (std::getline(in, raw)) {
            ++number;
            // "# " starts a comment (outside quotes); "#ffb070" is a colour.
            bool quoted = false;
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '"') quoted = !quoted;
                // A # cuts the line only when it begins a word and is followed by a space, the
                // line's end or another #. So "# note" and "## note" are comments, while #ffb070
                // stays a word for the colour options.
                bool startsWord = i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1]));
                bool endsHere = i + 1 >= raw.size() || std::isspace(static_cast<unsigned char>(raw[i + 1])) || raw[i + 1] == '#';
                if (raw[i] == '#' && !quoted && startsWord && endsHere) {
                    raw.resize(i);
                    break;
                }
            }
            // Tested after the cut, so only the text that is used has to be UTF-8; a comment in
            // another encoding does no harm.
            if (!IsUtf8(raw)) {
                Error(number, "the line is not UTF-8 text");
                continue;
            }
            Line l{Split(raw), number};
            // Blank and comment-only lines stop here, since Statement reads the first word without
            // testing that there is one.
            if (!l.words.empty()) Statement(l);
        }
        // The number is still 0 when the source had no statements at all or when its level line
        // gave no usable number. Statement sets it to -1 after making this same complaint, so it
        // is not made again here.
        if (level_.number == 0) Error(1, "the source must begin with \"level N\"");
        // Has to wait for the last line: the theme, a key or the player may come after the rooms
        // and doors that depend on them.
        Check();
        if (!errors_.empty()) return std::nullopt;
        return level_;
    }

private:
    // Only records the message; it does not stop the parser. Callers return when they lack what
    // the next steps need, and otherwise go on, so that one run can report several mistakes. A
    // faulty item that still gets added does no harm, because the level is not returned once there
    // is a message.
    void Error(int line, const std::string& message) { errors_.push_back(file_ + ":" + std::to_string(line) + ": " + message); }

    // Reads word i as a number and returns true only when out has been set. The text in what names
    // the value in the messages, so callers need not report a failure again.
    bool Number(const Line& l, size_t i, float& out, const char* what) {
        if (i >= l.words.size()) {
            Error(l.number, std::string("missing ") + what);
            return false;
        }
        // Read aside: a refused number leaves what it was meant for as it was.
        char* end = nullptr;
        const float v = std::strtof(l.words[i].c_str(), &end);
        // strtof stops at the first character it cannot use, so *end catches 12x. An empty word
        // leaves end on the terminating zero and needs its own test. The finite test refuses inf
        // and nan, and also 1e50, which overflows a float to infinity.
        if (l.words[i].empty() || *end || !std::isfinite(v)) {
            Error(l.number, std::string(what) + " must be a number, not \"" + l.words[i] + "\"");
            return false;
        }
        if (std::fabs(v) > kMaxSourceNumber) {
            Error(l.number, std::string(what) + " " + l.words[i] + " is out of range (at most 1000 either way)");
            return false;
        }
        out = v;
        return true;
    }

    // Sets out and returns true when word i names a side. A missing word and an unknown one end in
    // the same message, and out is then left alone.
    bool SideOf(const Line& l, size_t i, Side& out) {
        static const std::pair<const char*, Side> sides[] = {
            {"north", Side::North}, {"south", Side::South}, {"east", Side::East}, {"west", Side::West}};
        if (i < l.words.size())
            for (auto& [n, s] : sides)
                if (l.words[i] == n) return out = s, true;
        Error(l.number, "expected a side: north, south, east or west");
        return false;
    }

    // ROOM X Z at words[i..i+2]
    bool RoomPoint(const Line& l, size_t i, std::string& room, float& x, float& z) {
        if (i >= l.words.size()) {
            Error(l.number, "missing room name");
            return false;
        }
        room = l.words[i];
        if (!seenRooms_.count(room)) {
            Error(l.number, "no room \"" + room + "\" declared above");
            return false;
        }
        // The second read is skipped when x is refused, so a bad point gives one message, not two.
        // The caller must not use z after a false result.
        return Number(l, i + 1, x, "x") && Number(l, i + 2, z, "z");
    }

    // Reads "key value" options after position `from`.
    std::map<std::string, std::vector<std::string>> Options(const Line& l, size_t from,
                                                           const std::map<std::string, int>& known) {
        std::map<std::string, std::vector<std::string>> out;
        // The known map gives the number of values for each option, and the loop steps over the
        // name and its values together: "size 2 3" moves on by 3 words. An error ends the reading
        // but returns the options found so far. An option given twice keeps its last values.
        for (size_t i = from; i < l.words.size();) {
            auto it = known.find(l.words[i]);
            if (it == known.end()) {
                Error(l.number, "unknown option \"" + l.words[i] + "\"");
                return out;
            }
            std::vector<std::string> vals;
            for (int k = 0; k < it->second; ++k) {
                if (i + 1 + size_t(k) >= l.words.size()) {
                    Error(l.number, "option \"" + it->first + "\" needs " + std::to_string(it->second) + " value(s)");
                    return out;
                }
                vals.push_back(l.words[i + 1 + size_t(k)]);
            }
            out[it->first] = vals;
            i += 1 + size_t(it->second);
        }
        return out;
    }

    // Returns value idx of an option as a number, or the fallback when the option is absent or its
    // value is refused. The index is not checked: it must be below the count the same option was
    // given in the call to Options, which guarantees that many values.
    float OptNumber(const Line& l, const std::map<std::string, std::vector<std::string>>& o, const std::string& key,
                    size_t idx, float fallback) {
        auto it = o.find(key);
        if (it == o.end()) return fallback;
        char* end = nullptr;
        float v = std::strtof(it->second[idx].c_str(), &end);
        if (*end || it->second[idx].empty() || !std::isfinite(v)) {
            Error(l.number, "option \"" + key + "\" takes a number, not \"" + it->second[idx] + "\"");
            return fallback;
        }
        if (std::fabs(v) > kMaxSourceNumber) {
            Error(l.number, "option \"" + key + "\" " + it->second[idx] + " is out of range (at most 1000 either way)");
            return fallback;
        }
        return v;
    }

    // Chooses the reader by the line's first word; words not known here go on to Thing, which
    // reports the ones it does not know either. The handlers return nothing, so "return
    // Error(...)" reports and leaves in one step.
    void Statement(const Line& l) {
        const std::string& w = l.words[0];
        // A number of 0 means no level line has been read yet. The first other statement is
        // reported and dropped, and the -1 lets the following lines be parsed for their own
        // mistakes without repeating this message.
        if (w != "level" && level_.number == 0) {
            Error(l.number, "the source must begin with \"level N\"");
            level_.number = -1;
            return;
        }
        if (w == "level") {
            float n = 0;
            if (Number(l, 1, n, "level number") && (n < 1 || n > 15 || n != std::floor(n)))
                Error(l.number, "the level number must be 1 to 15");
            level_.number = int(n);
        } else if (w == "title") {
            if (l.words.size() != 2) Error(l.number, "title takes one \"quoted text\"");
            else level_.title = l.words[1];
        } else if (w == "wall-height") {
            Number(l, 1, level_.wallHeight, "wall height");
            if (level_.wallHeight < 2.4f || level_.wallHeight > 6) Error(l.number, "wall height must be 2.4 to 6 m");
        } else if (w == "storey") {
            float s = 0;
            if (!Number(l, 1, s, "storey number")) return;
            // Storey -1 is a cellar, below the ground floor.
            if (s < -1 || s > 3 || s != std::floor(s)) return Error(l.number, "storeys are numbered -1 (a cellar) to 3");
            // Stays in force for the rooms, alcoves and stairs that follow, until the next storey
            // line. Sources that never name a storey build on storey 0.
            storey_ = int(s);
            if (l.words.size() >= 4 && l.words[2] == "elevation") {
                float e = 0;
                if (Number(l, 3, e, "elevation")) level_.storeyElevation[storey_] = e;
            } else if (l.words.size() != 2) {
                Error(l.number, "storey takes a number and optionally \"elevation E\"");
            }
        } else if (w == "room") {
            Room r;
            r.line = l.number;
            r.storey = storey_;
            if (l.words.size() < 6) return Error(l.number, "room takes ID X Z WIDTH DEPTH");
            r.id = l.words[1];
            // X and Z give the room's low corner: it reaches from x to x + width and from z to z +
            // depth, with north at the high z and east at the high x. Points inside the room are
            // measured from that corner.
            if (!Number(l, 2, r.x, "x") || !Number(l, 3, r.z, "z") || !Number(l, 4, r.w, "width") ||
                !Number(l, 5, r.d, "depth"))
                return;
            RoomStatement(l, r, 6);
        } else if (w == "alcove") {
            // alcove ID ROOM SIDE WIDTH DEPTH [at T] [options]: a recess behind the room's SIDE wall.
            Room r;
            r.line = l.number;
            r.storey = storey_;
            if (l.words.size() < 6) return Error(l.number, "alcove takes ID ROOM SIDE WIDTH DEPTH");
            r.id = l.words[1];
            const std::string& host = l.words[2];
            const Room* h = level_.FindRoom(host);
            if (!h || !seenRooms_.count(host)) return Error(l.number, "no room \"" + host + "\" declared above");
            Side side{};
            float width = 0, depth = 0;
            if (!SideOf(l, 3, side) || !Number(l, 4, width, "width") || !Number(l, 5, depth, "depth")) return;
            size_t next = 6;
            float at = -1;
            if (next + 1 < l.words.size() && l.words[next] == "at") {
                if (!Number(l, next + 1, at, "at")) return;
                next += 2;
            }
            const bool alongX = side == Side::North || side == Side::South;
            const float len = alongX ? h->w : h->d;
            // The position is the middle of the alcove along the wall, measured from the wall's
            // low end. Left out, or negative, it becomes the middle of the wall.
            if (at < 0) at = len / 2;
            // The centimetre of slack lets an alcove end exactly at the wall's end despite
            // rounding. On a 5 m wall an alcove 2 m wide fits at 4 (4 + 1 = 5) but not at 4.5,
            // where it would reach 5.5.
            if (at - width / 2 < -0.01f || at + width / 2 > len + 0.01f)
                return Error(l.number, "the alcove runs past the end of the " + std::string(SideName(side)) + " wall of \"" + host + "\"");
            // The recess is placed outside the host, touching its wall. For a host at (2, 0), 5 m
            // wide and 4 m deep, a north alcove 2 wide and 1 deep with no "at" gets x = 2 + 2.5 -
            // 1 = 3.5 and z = 0 + 4 = 4. On the south side z would be 0 - 1 = -1.
            if (alongX) {
                r.x = h->x + at - width / 2, r.w = width, r.d = depth;
                r.z = side == Side::North ? h->z + h->d : h->z - depth;
            } else {
                r.z = h->z + at - width / 2, r.d = width, r.w = depth;
                r.x = side == Side::East ? h->x + h->w : h->x - depth;
            }
            r.openTo = host;
            // From here an alcove is an ordinary room that is open to its host, apart from the
            // smaller least size of 1 m.
            RoomStatement(l, r, next, 1.0f);
        } else if (w == "door" || w == "opening") {
            Doorway d;
            d.line = l.number;
            d.hasDoor = w == "door";
            if (l.words.size() < 3) return Error(l.number, w + " takes ROOM ROOM");
            d.a = l.words[1];
            d.b = l.words[2];
            for (auto* id : {&d.a, &d.b})
                if (!seenRooms_.count(*id)) return Error(l.number, "no room \"" + *id + "\" declared above");
            auto o = Options(l, 3, {{"at", 1}, {"width", 1}, {"locked", 1}, {"wins", 0}});
            // -1 stands for no position given, as it does for windows and for furniture against a
            // wall.
            d.at = OptNumber(l, o, "at", 0, -1);
            d.width = OptNumber(l, o, "width", 0, 1.0f);
            if (o.count("locked")) {
                if (!d.hasDoor) Error(l.number, "an opening has no door to lock");
                d.lockKey = o["locked"][0];
                if (d.lockKey != "gold" && d.lockKey != "red" && d.lockKey != "green" && d.lockKey != "safe")
                    Error(l.number, "a lock takes the key gold, red, green or safe");
            }
            d.wins = o.count("wins") > 0;
            if (d.wins && d.lockKey.empty()) Error(l.number, "\"wins\" needs a locked door (the padlock wins)");
            if (d.width < 0.9f || d.width > 3) Error(l.number, "a doorway must be 0.9 to 3 m wide");
            level_.doorways.push_back(d);
        } else if (w == "window") {
            Window win;
            win.line = l.number;
            if (l.words.size() < 3) return Error(l.number, "window takes ROOM SIDE");
            win.room = l.words[1];
            if (!seenRooms_.count(win.room)) return Error(l.number, "no room \"" + win.room + "\" declared above");
            if (!SideOf(l, 2, win.side)) return;
            // Not tested for null: a name enters seenRooms_ only together with its room in the
            // level. The other lookups that follow a seenRooms_ test count on the same thing.
            const Room* wr = level_.FindRoom(win.room);
            if (wr->storey < 0) return Error(l.number, "\"" + win.room + "\" is below the ground: a cellar has no windows");
            if (wr->IsEavesSide(win.side))
                return Error(l.number, "the " + std::string(SideName(win.side)) + " wall of \"" + win.room +
                                           "\" is under its roof's eaves: a window goes in a gable wall");
            auto o = Options(l, 3, {{"at", 1}});
            win.at = OptNumber(l, o, "at", 0, -1);
            level_.windows.push_back(win);
        } else if (w == "seed") {
            float n = 0;
            if (Number(l, 1, n, "seed") && (n < 0 || n != std::floor(n) || n > 4e9f)) Error(l.number, "a seed is a whole number");
            level_.seed = unsigned(n);
        } else if (w == "theme") {
            if (l.words.size() < 2) return Error(l.number, "theme takes a \"name\" and its options");
            // A reference into the level, so options left out keep the values the theme already
            // had. The tests further down look at the values that result, not only at the ones
            // this line gave.
            Theme& t = level_.theme;
            t.name = l.words[1];
            auto o = Options(l, 2, {{"walls", 1}, {"floor", 1}, {"ceiling", 1}, {"trim", 1}, {"lamp", 1}, {"light", 1},
                                    {"intensity", 1}, {"ambient", 1}, {"fog", 1}, {"fog-end", 1}});
            // The options that are plain text are copied through pointers to their fields. A new
            // text option needs an entry here as well as in the known options above, or it would
            // be accepted and then ignored.
            for (auto [key, field] : {std::pair{"walls", &t.walls}, {"floor", &t.floor}, {"ceiling", &t.ceiling},
                                      {"trim", &t.trim}, {"lamp", &t.lamp}, {"light", &t.light}, {"ambient", &t.ambient},
                                      {"fog", &t.fog}})
                if (o.count(key)) *field = o[key][0];
            if (t.lamp != "ceiling" && t.lamp != "bulb") Error(l.number, "a theme's lamp is ceiling or bulb");
            for (auto* c : {&t.light, &t.ambient, &t.fog})
                if (c->size() != 7 || (*c)[0] != '#' || c->find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
                    Error(l.number, "colour \"" + *c + "\" is not #rrggbb");
            t.lightIntensity = OptNumber(l, o, "intensity", 0, t.lightIntensity);
            t.fogEnd = OptNumber(l, o, "fog-end", 0, t.fogEnd);
            if (t.lightIntensity <= 0 || t.lightIntensity > 4) Error(l.number, "a theme's intensity is above 0 and at most 4");
            if (t.fogEnd < 6 || t.fogEnd > 200) Error(l.number, "a theme's fog-end is 6 to 200 m");
        } else if (w == "furniture") {
            FurnitureStatement(l);
        } else if (w == "stairs") {
            Stairs s;
            s.line = l.number;
            s.storey = storey_;
            // The words are ROOM X Z LENGTH WIDTH SIDE, so the point takes words 1 to 3 and the
            // rest follow from word 4.
            if (!RoomPoint(l, 1, s.room, s.x, s.z)) return;
            if (!Number(l, 4, s.length, "length") || !Number(l, 5, s.width, "width") || !SideOf(l, 6, s.dir)) return;
            if (s.length < 3 || s.width < 1) Error(l.number, "stairs must be at least 3 m long and 1 m wide");
            level_.stairs.push_back(s);
        } else {
            Thing(l);
        }
    }

    static const char* SideName(Side s) {
        return s == Side::North ? "north" : s == Side::South ? "south" : s == Side::East ? "east" : "west";
    }

    // The checks and options rooms and alcoves share; a part open to another room takes its looks.
    void RoomStatement(const Line& l, Room& r, size_t optionsFrom, float minSide = 1.5f) {
        // A room refused by one of these early returns is not declared at all, so later lines that
        // name it are reported too. The first message is the one to mend.
        if (seenRooms_.count(r.id)) return Error(l.number, "room \"" + r.id + "\" is declared twice");
        if (r.w < minSide || r.d < minSide)
            return Error(l.number, minSide < 1.5f ? "an alcove must be at least 1 m wide and deep"
                                                  : "a room must be at least 1.5 m wide and deep");
        if (r.w > kMaxRoomSide || r.d > kMaxRoomSide) return Error(l.number, "a room may be at most 200 m wide and deep");
        auto o = Options(l, optionsFrom, {{"floor", 1}, {"walls", 1}, {"kind", 1}, {"open-to", 1}, {"roof", 1}, {"eaves", 1}});
        if (o.count("open-to")) r.openTo = o["open-to"][0];
        if (!r.openTo.empty()) {
            const Room* host = level_.FindRoom(r.openTo);
            if (!host) return Error(l.number, "no room \"" + r.openTo + "\" declared above to be open to");
            if (host->storey != r.storey) return Error(l.number, "a room is open only to a room on its own storey");
            // The host's looks are copied before the room's own options are read, so those options
            // win. A kind taken over this way counts in the corridor test below as well; "kind
            // none" clears it.
            r.floor = host->floor, r.walls = host->walls, r.kind = host->kind;
            r.ridge = host->ridge, r.eaves = host->eaves;
        }
        if (o.count("floor")) r.floor = o["floor"][0];
        if (o.count("walls")) r.walls = o["walls"][0];
        if (o.count("kind")) {
            r.kind = o["kind"][0] == "none" ? "" : o["kind"][0];
            if (!r.kind.empty() && !RoomKinds().count(r.kind)) {
                std::string list;
                for (auto& k : RoomKinds()) list += (list.empty() ? "" : ", ") + k;
                Error(l.number, "a room kind is one of: " + list + " (or none)");
            }
        }
        if (o.count("roof")) {
            const std::string& ridge = o["roof"][0];
            if (ridge == "east-west") r.ridge = Room::Ridge::EastWest;
            else if (ridge == "north-south") r.ridge = Room::Ridge::NorthSouth;
            else Error(l.number, "a roof's ridge runs east-west or north-south");
        }
        r.eaves = OptNumber(l, o, "eaves", 0, r.eaves);
        // The ridge may come from this line or from the host, so a part open to a roofed room can
        // set its own eaves without repeating the roof.
        if (o.count("eaves") && r.ridge == Room::Ridge::None) Error(l.number, "\"eaves\" needs a roof");
        if (r.eaves < 0.5f || r.eaves > 2.0f) Error(l.number, "a roof's eaves are 0.5 to 2 m high");
        // A corridor is for going through: long and narrow.
        if (r.kind == "corridor" && (std::min(r.w, r.d) > 2.5f || std::max(r.w, r.d) < 2 * std::min(r.w, r.d)))
            Error(l.number, "a corridor is at most 2.5 m across and at least twice as long");
        // The name and the room must be added together: other statements test the name in the set
        // and then use the room without a null test.
        seenRooms_.insert(r.id);
        level_.rooms.push_back(r);
    }

    static const std::set<std::string>& RoomKinds() {
        static const std::set<std::string> kinds = {"bedroom", "kitchen", "bathroom", "living-room", "study",
                                                    "nursery", "hall",    "landing",  "attic",       "cellar",
                                                    "chapel",  "workshop", "circus-ring", "dining-room", "corridor"};
        return kinds;
    }

    // furniture MODEL ROOM X Z [facing DEG] | wall SIDE [at T] | corner SIDE SIDE | middle [facing DEG]
    void FurnitureStatement(const Line& l) {
        Furniture f;
        f.line = l.number;
        if (l.words.size() < 4) return Error(l.number, "furniture takes MODEL ROOM and a place: X Z, wall SIDE, corner SIDE SIDE or middle");
        f.model = l.words[1];
        f.room = l.words[2];
        if (!seenRooms_.count(f.room)) return Error(l.number, "no room \"" + f.room + "\" declared above");
        const Room* r = level_.FindRoom(f.room);
        const std::string& how = l.words[3];
        // Index of the first option word, or 0 for the forms that take no facing. For "furniture
        // MODEL ROOM 1 2 facing 90" the point is in words 3 and 4, so the options start at 5;
        // after "middle" they start at 4.
        size_t next = 0;
        if (how == "wall") {
            f.mode = Furniture::Mode::Wall;
            if (!SideOf(l, 4, f.side)) return;
            auto o = Options(l, 5, {{"at", 1}});
            f.at = OptNumber(l, o, "at", 0, -1);
            // North and south walls run along x and are as long as the room is wide; east and west
            // walls are as long as it is deep.
            float len = (f.side == Side::North || f.side == Side::South) ? r->w : r->d;
            if (o.count("at") && (f.at < 0 || f.at > len)) Error(l.number, "\"at\" lies beyond the wall's " + std::to_string(int(len)) + " m");
        } else if (how == "corner") {
            f.mode = Furniture::Mode::Corner;
            if (!SideOf(l, 4, f.side) || !SideOf(l, 5, f.side2)) return;
            bool ns1 = f.side == Side::North || f.side == Side::South, ns2 = f.side2 == Side::North || f.side2 == Side::South;
            // One side must be north or south and the other east or west. Both tests agree for
            // "north south" and for "north north", and neither pair meets in a corner.
            if (ns1 == ns2) return Error(l.number, "a corner is two walls that meet, such as north east");
            if (l.words.size() > 6) Error(l.number, "unknown option \"" + l.words[6] + "\"");
        } else if (how == "middle") {
            f.mode = Furniture::Mode::Middle;
            next = 4;
        } else {
            // Whatever is not wall, corner or middle is taken as the X of a point, so a misspelt
            // word is reported as an x that is not a number.
            if (!Number(l, 3, f.x, "x") || !Number(l, 4, f.z, "z")) return;
            if (f.x < 0 || f.z < 0 || f.x > r->w || f.z > r->d)
                Error(l.number, "(" + l.words[3] + ", " + l.words[4] + ") lies outside room \"" + f.room + "\"");
            next = 5;
        }
        if (next) {
            auto o = Options(l, next, {{"facing", 1}});
            // Kept apart from the angle, because the angle is 0 both for "facing 0" and for no
            // facing at all.
            f.hasFacing = o.count("facing") > 0;
            f.facing = OptNumber(l, o, "facing", 0, 0);
        }
        level_.furniture.push_back(f);
    }

    // Reads the things placed in a room: an optional variant, a point, then a patrol for a clown
    // or options for the rest.
    void Thing(const Line& l) {
        static const std::set<std::string> kinds = {"player", "clown", "key",  "bed",       "prop", "donut",
                                                    "trap",   "loot",  "home", "objective", "item", "light"};
        const std::string& w = l.words[0];
        if (!kinds.count(w)) return Error(l.number, "unknown statement \"" + w + "\"");
        Placement p;
        p.kind = w;
        p.line = l.number;
        // Index of the next unread word. For "prop crate hall 1 2 facing 90" the variant moves it
        // to 2, the point takes words 2 to 4, and the options are read from 5.
        size_t at = 1;
        if (w == "key" || w == "prop" || w == "objective" || w == "item") {
            if (l.words.size() < 2) return Error(l.number, w + " needs its kind first");
            p.variant = l.words[1];
            at = 2;
            static const std::map<std::string, std::set<std::string>> variants = {
                {"key", {"gold", "red", "green", "safe"}},
                {"prop", {"crate", "bottle", "ball", "teddy"}},
                {"objective", {"activate", "deactivate"}},
                {"item", {"activate", "deactivate"}}};
            if (!variants.at(w).count(p.variant)) {
                std::string list;
                for (auto& v : variants.at(w)) list += (list.empty() ? "" : ", ") + v;
                return Error(l.number, "a " + w + " is one of: " + list);
            }
        }
        // A light may name just its room and then hangs in the middle of it. The word after the
        // room decides: "light hall 1.5 2" starts with a digit and is a point, "light hall color
        // #ffb070" goes straight to the options. The size is tested first so that word 2 is read
        // only when it exists.
        bool lightWithoutPoint = w == "light" && l.words.size() >= 2 &&
                                 (l.words.size() == 2 || !std::isdigit(static_cast<unsigned char>(l.words[2][0])));
        if (lightWithoutPoint) {
            p.room = l.words[1];
            if (!seenRooms_.count(p.room)) return Error(l.number, "no room \"" + p.room + "\" declared above");
            const Room* r = level_.FindRoom(p.room);
            p.x = r->w / 2;
            p.z = r->d / 2;
            at = 2;
        } else {
            if (!RoomPoint(l, at, p.room, p.x, p.z)) return;
            // Steps over ROOM X Z. The message below counts back from here, so at - 2 and at - 1
            // are the words of x and z. A point on the room's edge counts as inside.
            at += 3;
            const Room* r = level_.FindRoom(p.room);
            if (p.x < 0 || p.z < 0 || p.x > r->w || p.z > r->d)
                Error(l.number, "(" + l.words[at - 2] + ", " + l.words[at - 1] + ") lies outside room \"" + p.room +
                                    "\" (" + std::to_string(int(r->w)) + " x " + std::to_string(int(r->d)) + " m)");
        }
        if (w == "clown") {
            if (at >= l.words.size() || l.words[at] != "patrol")
                return Error(l.number, "a clown needs \"patrol ROOM X Z [ROOM X Z ...]\"");
            // Points come in threes. For "clown hall 1 2 patrol hall 3 4 attic 1 1" they start at
            // words 5 and 8. An incomplete last point is reported by RoomPoint as a missing value.
            for (size_t i = at + 1; i < l.words.size(); i += 3) {
                std::pair<std::string, V2> pt;
                if (!RoomPoint(l, i, pt.first, pt.second.x, pt.second.z)) return;
                const Room* pr = level_.FindRoom(pt.first);
                if (pt.second.x < 0 || pt.second.z < 0 || pt.second.x > pr->w || pt.second.z > pr->d)
                    Error(l.number, "patrol point (" + l.words[i + 1] + ", " + l.words[i + 2] + ") lies outside room \"" +
                                        pt.first + "\"");
                p.patrol.push_back(pt);
            }
            if (p.patrol.empty()) return Error(l.number, "a clown needs at least one patrol point");
        } else {
            // These kinds share one set of options, whether or not an option means something for
            // the kind. Numbers left out are stored as 0, and "size" fills both sizeW and sizeD.
            auto o = Options(l, at, {{"facing", 1}, {"size", 2}, {"color", 1}, {"intensity", 1}, {"range", 1}});
            p.facing = OptNumber(l, o, "facing", 0, 0);
            p.sizeW = OptNumber(l, o, "size", 0, 0);
            p.sizeD = OptNumber(l, o, "size", 1, 0);
            if (o.count("color")) p.color = o["color"][0];
            p.intensity = OptNumber(l, o, "intensity", 0, 0);
            p.range = OptNumber(l, o, "range", 0, 0);
        }
        level_.things.push_back(p);
    }

    // Counts the things of a kind; an empty variant matches them whatever their variant.
    int Count(const std::string& kind, const std::string& variant = "") const {
        int n = 0;
        for (auto& t : level_.things) n += t.kind == kind && (variant.empty() || t.variant == variant);
        return n;
    }

    // Fills in the defaults and tests the rules that span several lines. Without a proper level
    // number it does nothing, since that has been reported and the winning rules depend on it.
    void Check() {
        if (level_.number <= 0) return;
        // Done here and not when the room is read, because the theme line may come after the
        // rooms. Rooms with a floor or walls of their own, or copied from a host, keep them.
        for (auto& r : level_.rooms) {
            if (r.floor.empty()) r.floor = level_.theme.floor;
            if (r.walls.empty()) r.walls = level_.theme.walls;
        }
        // A seed of 0 counts as none given, and the level's number takes its place.
        if (level_.seed == 0) level_.seed = unsigned(level_.number);
        // A sloped roof is the top of the house: nothing stands on it and no stairs go up through it.
        for (auto& r : level_.rooms) {
            if (r.ridge == Room::Ridge::None) continue;
            if (r.eaves >= level_.wallHeight - 0.3f)
                Error(r.line, "the roof of \"" + r.id + "\" needs its eaves well under the storey's height");
            // Two rooms overlap when each begins before the other ends, along x and along z. The
            // comparisons are strict, so a room starting at x = 5 beside a roofed one that ends at
            // 5 is allowed. Rooms on any higher storey are tested, not just on the next one up.
            for (auto& o : level_.rooms)
                if (o.storey > r.storey && o.x < r.x + r.w && r.x < o.x + o.w && o.z < r.z + r.d && r.z < o.z + o.d)
                    Error(o.line, "room \"" + o.id + "\" stands on the sloped roof of \"" + r.id + "\"");
            for (auto& st : level_.stairs)
                if (st.room == r.id) Error(st.line, "stairs cannot climb out of \"" + r.id + "\" through its roof");
        }
        if (level_.rooms.empty()) Error(1, "a level needs rooms");
        if (Count("player") != 1) Error(1, "a level needs exactly one player start, found " + std::to_string(Count("player")));
        if (Count("clown") < 1) Error(1, "a level needs at least one clown");
        for (auto& d : level_.doorways) {
            if (!d.lockKey.empty() && Count("key", d.lockKey) == 0)
                Error(d.line, "nothing in the level opens this door: no " + d.lockKey + " key");
        }
        // The level's number decides how it is won.
        int n = level_.number;
        auto need = [&](bool ok, const std::string& what) {
            if (!ok) Error(1, "level " + std::to_string(n) + " is won by " + what);
        };
        bool homeLevel = n == 4 || n == 5 || n == 6 || n == 8 || n == 9 || n == 10 || n == 14;
        bool deactivateLevel = n == 2 || n == 11 || n == 13 || n == 15;
        if (homeLevel) need(Count("home") == 1 && Count("loot") >= 1, "reaching \"Home\" with the loot: it needs one home and the loot");
        if (deactivateLevel) need(Count("objective", "deactivate") >= 1 && Count("item", "deactivate") >= 1,
                                  "a deactivation: it needs an objective deactivate and an item deactivate");
        // Of the numbers 1 to 15 this leaves levels 1, 3, 7 and 12. One door marked "wins" is
        // enough; without it both the activate objective and its item are needed.
        if (!homeLevel && !deactivateLevel) {
            bool winsByLock = false;
            for (auto& d : level_.doorways) winsByLock |= d.wins;
            need(winsByLock || (Count("objective", "activate") >= 1 && Count("item", "activate") >= 1),
                 "an activation or a winning padlock: it needs \"objective activate\" with \"item activate\", or a door \"locked KEY wins\"");
        }
    }

    std::string file_;
    std::vector<std::string>& errors_;
    Level level_;
    int storey_ = 0;
    std::set<std::string> seenRooms_;
};

}  // namespace

// Appends its messages to errors and returns no level when that list is not empty, so callers
// should pass an empty one. The file name is used only in the messages and stored in the level;
// nothing is opened here.
std::optional<Level> Parse(const std::string& text, const std::string& file, std::vector<std::string>& errors) {
    Parser p(file, errors);
    return p.Run(text);
}

}  // namespace levelc
