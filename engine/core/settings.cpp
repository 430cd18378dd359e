/*
 * Holds the application's settings as one JSON tree, which a load replaces whole and an override
 * changes one key at a time. LoadFile hands its text to LoadText, which swaps in the new tree and
 * then runs the kept overrides through Apply again. The typed getters go through Find and give the
 * caller's fallback when the key is missing or holds another type.
 */
#include "engine/core/settings.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace gh {

using Json = nlohmann::json;

Settings& AppSettings() {
    static Settings s;
    return s;
}

bool Settings::LoadFile(const std::string& path, std::string* error) {
    std::string err;
    auto text = ReadTextFile(path, &err);
    if (!text) {
        if (error) *error = err;
        return false;
    }
    return LoadText(*text, path, error);
}

// Parses without exceptions and accepts comments in the JSON. On failure the old tree stays as it
// was.
bool Settings::LoadText(std::string_view text, const std::string& name, std::string* error) {
    Json j = Json::parse(text, nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = name + ": not a JSON object of settings";
        return false;
    }
    // Replaces, does not merge: pointers from an earlier Find dangle after this, and overrides
    // that were not kept are gone.
    root_ = std::move(j);
    // Command-line overrides outlive a reload of the file.
    for (auto& [k, v] : kept_) {
        // An override that no longer fits the new file is logged but stays in kept_, and the load
        // still succeeds.
        std::string err;
        if (!Apply(k, v, &err)) LogWarning("--set " + k + ": " + err);
    }
    return true;
}

// The result points into root_, so it lasts until the tree changes. With {"ads.fill": 1}, "ads" is
// missing and the whole "ads.fill" is tried as one key; if an "ads" group exists, the search goes
// on inside it instead.
const Json* Settings::Find(std::string_view key) const {
    const Json* cur = &root_;
    while (true) {
        size_t dot = key.find('.');
        // Looked up by view: the renderer reads settings every frame and must not allocate.
        const std::string_view part = key.substr(0, dot);
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(part);
        if (it == cur->end()) {
            // A dotted name may also be a flat key ("ads.fill").
            auto flat = cur->find(key);
            return flat == cur->end() ? nullptr : &*flat;
        }
        if (dot == std::string_view::npos) return &*it;
        cur = &*it;
        key = key.substr(dot + 1);
    }
}

bool Settings::Override(std::string_view key, std::string_view value, std::string* error, bool keepAcrossLoads) {
    if (!Apply(key, value, error)) return false;
    // Kept only once accepted. A repeated key is appended again, and replay in order lets the last
    // one win.
    if (keepAcrossLoads) kept_.emplace_back(std::string(key), std::string(value));
    return true;
}

bool Settings::Apply(std::string_view key, std::string_view value, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (key.empty()) return fail("a setting needs a name");
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7f) return fail("setting names are printable text");
    Json* cur = &root_;
    std::string_view rest = key;
    std::string walked;
    while (true) {
        size_t dot = rest.find('.');
        std::string part(rest.substr(0, dot));
        if (part.empty()) return fail("setting name \"" + std::string(key) + "\" is empty in a part");
        // A group that did not exist was created as null by the step below and becomes an object
        // here.
        if (cur->is_null()) *cur = Json::object();
        if (!cur->is_object()) return fail("setting " + walked + " is a single value, not a group of settings");
        walked += (walked.empty() ? "" : ".") + part;
        if (dot == std::string_view::npos) {
            // A missing key appears as null and takes the last branch, so its value is stored as a
            // string.
            Json& slot = (*cur)[part];
            std::string v(value);
            if (slot.is_object() || slot.is_array())
                return fail("setting " + std::string(key) + " is a group of settings; set one of its keys (" +
                            std::string(key) + ".KEY=VALUE)");
            if (slot.is_boolean()) {
                if (v != "true" && v != "false") return fail("setting " + std::string(key) + " takes true or false");
                slot = v == "true";
            } else if (slot.is_number()) {
                char* end = nullptr;
                double d = std::strtod(v.c_str(), &end);
                // The whole text must be consumed: "12px" is refused.
                if (v.empty() || end != v.c_str() + v.size())
                    return fail("setting " + std::string(key) + " takes a number, not \"" + v + "\"");
                if (!std::isfinite(d)) return fail("setting " + std::string(key) + " takes a finite number");
                // Below 9e15 a double holds whole numbers exactly. On an integer slot "3" stays an
                // integer, while "2.5" turns the slot into a floating-point one.
                if (slot.is_number_integer() && d == std::trunc(d) && std::fabs(d) < 9e15) slot = int64_t(d);
                else slot = d;
            } else {
                slot = v;
            }
            return true;
        }
        cur = &(*cur)[part];
        rest = rest.substr(dot + 1);
    }
}

std::string Settings::GetString(std::string_view key, std::string_view fallback) const {
    const Json* j = Find(key);
    if (j && j->is_string()) return j->get<std::string>();
    // Numbers and booleans come back as their JSON text, such as "5" or "true".
    if (j && (j->is_number() || j->is_boolean())) return j->dump();
    return std::string(fallback);
}

double Settings::GetNumber(std::string_view key, double fallback) const {
    const Json* j = Find(key);
    return j && j->is_number() ? j->get<double>() : fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) const {
    const Json* j = Find(key);
    return j && j->is_boolean() ? j->get<bool>() : fallback;
}

}  // namespace gh
