// ads_config.cpp - the simulation file and its setting overrides.
#include "engine/services/ads_config.h"

#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"

namespace gh::ads {

using Json = nlohmann::json;

// These words are also what the simulation file must spell: ParseOutcome compares its text with
// them, so changing one changes which files are accepted.
const char* NameOf(ShowOutcome o) {
    switch (o) {
        case ShowOutcome::Completed: return "completed";
        case ShowOutcome::Skipped: return "skipped";
        case ShowOutcome::Unknown: return "unknown";
        case ShowOutcome::Failed: return "failed";
    }
    // Reached only by a value outside the enum; it stands outside the switch so that every path
    // returns a string.
    return "?";
}

// Matches by trying each outcome's NameOf word, exactly and with case. A new outcome has to be
// added to this list as well as to NameOf, or its word is refused. On false, out keeps its former
// value.
bool ParseOutcome(std::string_view text, ShowOutcome& out) {
    for (ShowOutcome o : {ShowOutcome::Completed, ShowOutcome::Skipped, ShowOutcome::Unknown, ShowOutcome::Failed})
        if (text == NameOf(o)) {
            out = o;
            return true;
        }
    return false;
}

// Ids without an entry of their own get the "*" values. The result is a reference into this
// config, so it must not outlive it.
const PlacementSim& SimConfig::Placement(std::string_view id) const {
    auto it = placements.find(id);
    return it != placements.end() ? it->second : placementDefault;
}

const UnitSim& SimConfig::Unit(std::string_view id) const {
    auto it = units.find(id);
    return it != units.end() ? it->second : unitDefault;
}

namespace {

// Reads typed values out of one JSON object, collecting "file: key: message" problems.
class Reader {
public:
    // Both arguments are kept by reference, so the source string and the problem list must outlive
    // the reader.
    Reader(const std::string& source, std::vector<std::string>& problems) : source_(source), problems_(problems) {}

    void Problem(const std::string& key, const std::string& message) {
        problems_.push_back(source_ + ": " + key + ": " + message);
    }
    // Keys not in `known` are reported, so a misspelt key does not pass silently.
    void CheckKeys(const Json& obj, const std::string& at, std::initializer_list<const char*> known) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok = ok || it.key() == k;
            // An unknown key is reported but stops nothing: the known keys beside it are still
            // read.
            if (!ok) Problem(Join(at, it.key()), "unknown key");
        }
    }
    // Builds the dotted path shown in messages. The root has an empty path, so Join("", "network")
    // is "network" and Join("network", "banner") is "network.banner".
    static std::string Join(const std::string& at, const std::string& key) { return at.empty() ? key : at + "." + key; }

    // As in the readers below, a missing key leaves out untouched, which is how defaults and
    // values inherited from "*" survive. The contains check must come first, because operator[] on
    // a const object needs the key to exist.
    void Bool(const Json& obj, const std::string& at, const char* key, bool& out) {
        if (!obj.contains(key)) return;
        const Json& v = obj[key];
        if (v.is_boolean()) out = v.get<bool>();
        else Problem(Join(at, key), "expected true or false, got " + v.dump());
    }
    // Both bounds are allowed, and a value beyond them is refused rather than clamped. The check
    // is made on the double before conversion, so an int field cannot overflow; its fraction is
    // then cut off. With bounds 1 and 1e6, 6.9 is stored as 6 in an int, while 0.5 is reported and
    // the old value stays.
    template <class N>
    void Number(const Json& obj, const std::string& at, const char* key, N& out, double lo, double hi) {
        if (!obj.contains(key)) return;
        const Json& v = obj[key];
        if (!v.is_number()) return Problem(Join(at, key), "expected a number, got " + v.dump());
        double d = v.get<double>();
        if (d < lo || d > hi)
            return Problem(Join(at, key), "expected a number from " + Fmt(lo) + " to " + Fmt(hi) + ", got " + v.dump());
        out = N(d);
    }
    void String(const Json& obj, const std::string& at, const char* key, std::string& out) {
        if (!obj.contains(key)) return;
        const Json& v = obj[key];
        if (v.is_string()) out = v.get<std::string>();
        else Problem(Join(at, key), "expected a string, got " + v.dump());
    }
    // The type of out selects the ParseName overload. The name is parsed into a local, so a failed
    // parse cannot disturb out; a value that is not a string gets the same message.
    template <class E>
    void Name(const Json& obj, const std::string& at, const char* key, E& out) {
        if (!obj.contains(key)) return;
        const Json& v = obj[key];
        E parsed{};
        if (v.is_string() && ParseName(v.get<std::string>(), parsed)) out = parsed;
        else Problem(Join(at, key), "unknown error name " + v.dump());
    }
    // Takes a single true or false as a list of one. An empty array is refused, so a list read
    // here always has a last entry to repeat. The new list replaces the old one instead of
    // extending it.
    void BoolList(const Json& obj, const std::string& at, const char* key, std::vector<bool>& out) {
        if (!obj.contains(key)) return;
        const Json& v = obj[key];
        std::vector<bool> list;
        if (v.is_boolean()) list.push_back(v.get<bool>());
        else if (v.is_array() && !v.empty())
            for (const Json& e : v) {
                // One wrong entry rejects the whole list; those already collected are dropped and
                // out keeps its former list.
                if (!e.is_boolean()) return Problem(Join(at, key), "expected true, false or a list of them, got " + v.dump());
                list.push_back(e.get<bool>());
            }
        else return Problem(Join(at, key), "expected true, false or a list of them, got " + v.dump());
        out = std::move(list);
    }
    // Follows the rules of BoolList, with outcome words for entries: a single word is a list of
    // one, an empty array is refused, and out changes only when every entry is good.
    void OutcomeList(const Json& obj, const std::string& at, const char* key, std::vector<ShowOutcome>& out) {
        if (!obj.contains(key)) return;
        const Json& v = obj[key];
        std::vector<ShowOutcome> list;
        auto add = [&](const Json& e) {
            ShowOutcome o{};
            if (!e.is_string() || !ParseOutcome(e.get<std::string>(), o)) return false;
            list.push_back(o);
            return true;
        };
        // A lone value is added right here, while an array only has to be non-empty at this point
        // and its entries follow below. After the first bad entry ok stays false and add is no
        // longer called: ["skipped", "maybe"] collects one outcome, then is reported and
        // discarded.
        bool ok = v.is_array() ? !v.empty() : add(v);
        if (v.is_array())
            for (const Json& e : v) ok = ok && add(e);
        if (!ok)
            return Problem(Join(at, key),
                           "expected \"completed\", \"skipped\", \"unknown\", \"failed\" or a list of them, got " + v.dump());
        out = std::move(list);
    }
    // Gives null both for a missing key and for a value of the wrong type, but only the second is
    // a problem. The pointer leads into obj, so it is good only while the parsed document lives.
    const Json* Object(const Json& obj, const std::string& at, const char* key) {
        if (!obj.contains(key)) return nullptr;
        if (obj[key].is_object()) return &obj[key];
        Problem(Join(at, key), "expected an object");
        return nullptr;
    }

private:
    // Whole limits go through an integer so that messages say 3600 and not 3600.0. The cast needs
    // values that fit 64 bits, which the limits passed in this code do.
    static std::string Fmt(double d) {
        Json j = d == double(int64_t(d)) ? Json(int64_t(d)) : Json(d);
        return j.dump();
    }
    const std::string& source_;
    std::vector<std::string>& problems_;
};

// Overwrites only what the object names, so p must come in holding the values to fall back on.
// Each key read here must also be in the CheckKeys list, or it would be applied and still reported
// as unknown.
void ReadPlacement(Reader& r, const Json& obj, const std::string& at, PlacementSim& p) {
    r.CheckKeys(obj, at, {"fill", "loadError", "loadMessage", "show", "showError", "showMessage"});
    r.BoolList(obj, at, "fill", p.fill);
    r.Name(obj, at, "loadError", p.loadError);
    r.String(obj, at, "loadMessage", p.loadMessage);
    r.OutcomeList(obj, at, "show", p.show);
    r.Name(obj, at, "showError", p.showError);
    r.String(obj, at, "showMessage", p.showMessage);
}

// Works on u as ReadPlacement does on its placement, starting from the values it already holds.
// The error codes may be negative.
void ReadUnit(Reader& r, const Json& obj, const std::string& at, UnitSim& u) {
    r.CheckKeys(obj, at, {"fill", "loadErrorCode", "ready", "show", "displayErrorCode"});
    r.BoolList(obj, at, "fill", u.fill);
    r.Number(obj, at, "loadErrorCode", u.loadErrorCode, -1e9, 1e9);
    r.BoolList(obj, at, "ready", u.ready);
    r.OutcomeList(obj, at, "show", u.show);
    r.Number(obj, at, "displayErrorCode", u.displayErrorCode, -1e9, 1e9);
}

// "*" is the default of the map; named entries start from it.
template <class T, class ReadFn>
void ReadMap(Reader& r, const Json* obj, const std::string& at, T& def, std::map<std::string, T, std::less<>>& out,
             ReadFn read) {
    // Null means the section is missing or was already reported by Object; the defaults then
    // stand.
    if (!obj) return;
    // "*" is read before any named entry, since each of those copies def. If "*" sets fill to
    // false and an entry sets only show to "skipped", that entry neither fills nor completes.
    if (obj->contains("*")) {
        if ((*obj)["*"].is_object()) read(r, (*obj)["*"], at + ".*", def);
        else r.Problem(at + ".*", "expected an object");
    }
    for (auto it = obj->begin(); it != obj->end(); ++it) {
        if (it.key() == "*") continue;
        if (!it.value().is_object()) {
            r.Problem(at + "." + it.key(), "expected an object");
            // The entry is left out of the map, so looking up its id later gives the default.
            continue;
        }
        T entry = def;
        read(r, it.value(), at + "." + it.key(), entry);
        out[it.key()] = std::move(entry);
    }
}

}  // namespace

// Bad input does not stop the caller: text that cannot be parsed, or whose top is no object,
// yields a config with all its defaults and one problem. Past that point each bad value costs only
// its own key.
SimConfig ParseSimConfig(const std::string& text, const std::string& source, std::vector<std::string>& problems) {
    SimConfig c;
    c.source = source;
    // Bound to c.source, not to the parameter, so c has to stay in place while r is used.
    Reader r(c.source, problems);
    Json root;
    try {
        // The first true makes the parser throw on bad text, which the catch below relies on.
        root = Json::parse(text, nullptr, true, true);  // comments allowed
    } catch (const Json::parse_error& e) {
        problems.push_back(source + ": " + e.what());  // names the line and column
        return c;
    }
    if (!root.is_object()) {
        problems.push_back(source + ": expected a JSON object at the top");
        return c;
    }
    // "comment" is accepted but never read, so the file can carry a note. Only the top level
    // allows it; in the sections below it counts as an unknown key.
    r.CheckKeys(root, "", {"answerDelayFrames", "answerDelaySeconds", "adSeconds", "autoCloseSeconds", "network",
                           "mediation", "comment"});
    r.Number(root, "", "answerDelayFrames", c.answerDelayFrames, 1, 1e6);
    r.Number(root, "", "answerDelaySeconds", c.answerDelaySeconds, 0, 3600);
    r.Number(root, "", "adSeconds", c.adSeconds, 0, 3600);
    r.Number(root, "", "autoCloseSeconds", c.autoCloseSeconds, 0, 3600);
    if (const Json* net = r.Object(root, "", "network")) {
        r.CheckKeys(*net, "network", {"initialize", "initError", "initMessage", "placements", "banner"});
        r.Bool(*net, "network", "initialize", c.initialize);
        r.Name(*net, "network", "initError", c.initError);
        r.String(*net, "network", "initMessage", c.initMessage);
        ReadMap(r, r.Object(*net, "network", "placements"), "network.placements", c.placementDefault, c.placements,
                ReadPlacement);
        if (const Json* banner = r.Object(*net, "network", "banner")) {
            r.CheckKeys(*banner, "network.banner", {"fill", "error"});
            r.Bool(*banner, "network.banner", "fill", c.bannerFill);
            r.String(*banner, "network.banner", "error", c.bannerError);
        }
    }
    if (const Json* med = r.Object(root, "", "mediation")) {
        r.CheckKeys(*med, "mediation", {"units", "banner"});
        ReadMap(r, r.Object(*med, "mediation", "units"), "mediation.units", c.unitDefault, c.units, ReadUnit);
        if (const Json* banner = r.Object(*med, "mediation", "banner")) {
            r.CheckKeys(*banner, "mediation.banner", {"fill"});
            r.Bool(*banner, "mediation.banner", "fill", c.mediationBannerFill);
        }
    }
    return c;
}

// Tries the name as content first and as a plain file second, so content wins when both exist. A
// config comes back in every case.
SimConfig LoadSimConfig() {
    std::string name = AppSettings().GetString("ads.simulationFile", "");
    if (name.empty()) name = "ads/simulation.json";
    // The setting may name a content path ("ads/x.json", also written "content/ads/x.json") or a file.
    std::string contentPath = name.rfind("content/", 0) == 0 ? name.substr(8) : name;
    std::string error;
    std::optional<std::string> text = ReadContentText(contentPath, &error);
    // The prefix is put back, so "ads/x.json" and "content/ads/x.json" are both reported as
    // "content/ads/x.json".
    std::string source = "content/" + contentPath;
    if (!text) {
        std::string fileError;
        // The file is opened under the name as it was set, with any "content/" still in front.
        text = ReadTextFile(name, &fileError);
        source = name;
        if (!text) {
            LogWarning("ads: simulation file " + name + " not found (" + error + "; " + fileError +
                       "); every load fills and every show completes");
            // The warning above describes the defaults in the header, a fill of true and a show of
            // Completed; the two have to change together.
            SimConfig c;
            c.source = name;
            return c;
        }
    }
    std::vector<std::string> problems;
    SimConfig c = ParseSimConfig(*text, source, problems);
    for (const std::string& p : problems) LogWarning("ads: " + p);
    return c;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Remembers keys, not messages, for the life of the program: a second bad value under the same key
// is passed over in silence.
void WarnOnce(std::string_view key, const std::string& message) {
    static std::set<std::string, std::less<>> warned;
    if (warned.insert(std::string(key)).second) LogWarning("ads: setting " + std::string(key) + ": " + message);
}

}  // namespace

// Missing, null and empty text all count as not set and give no warning. Any number but 0 is true.
// The words are matched with case, so "on" is true but "On" is warned about and ignored.
std::optional<bool> OverrideBool(std::string_view key) {
    const Json* v = AppSettings().Find(key);
    // The is_string test has to precede get_ref, which throws when the value is of another type.
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        if (s == "true" || s == "1" || s == "yes" || s == "on") return true;
        if (s == "false" || s == "0" || s == "no" || s == "off") return false;
    }
    WarnOnce(key, "expected true or false, got " + v->dump());
    return std::nullopt;
}

// Takes a number or text holding one, since a setting may be written either way. No range is
// applied here, unlike Reader::Number, so callers get the value as written.
std::optional<double> OverrideNumber(std::string_view key) {
    const Json* v = AppSettings().Find(key);
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        // strtod stops at the first character it cannot use, so the text counts only if it was
        // used up: "2.5" is accepted, while "2.5s" stops at the "s" and is warned about.
        if (!s.empty() && end && *end == 0) return d;
    }
    WarnOnce(key, "expected a number, got " + v->dump());
    return std::nullopt;
}

// Numbers and booleans are not turned into text: a setting of 5 is warned about, "5" is returned.
std::optional<std::string> OverrideString(std::string_view key) {
    const Json* v = AppSettings().Find(key);
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    WarnOnce(key, "expected a string, got " + v->dump());
    return std::nullopt;
}

}  // namespace gh::ads
