#include "engine/core/settings.h"

#include "engine/core/assets.h"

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
    Json j = Json::parse(*text, nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = path + ": not a JSON object of settings";
        return false;
    }
    root_ = std::move(j);
    return true;
}

const Json* Settings::Find(std::string_view key) const {
    const Json* cur = &root_;
    while (true) {
        size_t dot = key.find('.');
        std::string part(key.substr(0, dot));
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(part);
        if (it == cur->end()) {
            // A dotted name may also be a flat key ("ads.fill").
            auto flat = cur->find(std::string(key));
            return flat == cur->end() ? nullptr : &*flat;
        }
        if (dot == std::string_view::npos) return &*it;
        cur = &*it;
        key = key.substr(dot + 1);
    }
}

bool Settings::Override(std::string_view key, std::string_view value, std::string* error) {
    Json* cur = &root_;
    std::string_view rest = key;
    while (true) {
        size_t dot = rest.find('.');
        std::string part(rest.substr(0, dot));
        if (part.empty()) {
            if (error) *error = "setting name \"" + std::string(key) + "\" is empty in a part";
            return false;
        }
        if (!cur->is_object()) *cur = Json::object();
        if (dot == std::string_view::npos) {
            Json& slot = (*cur)[part];
            std::string v(value);
            if (slot.is_boolean()) {
                if (v != "true" && v != "false") {
                    if (error) *error = "setting " + std::string(key) + " takes true or false";
                    return false;
                }
                slot = v == "true";
            } else if (slot.is_number()) {
                char* end = nullptr;
                double d = std::strtod(v.c_str(), &end);
                if (v.empty() || end != v.c_str() + v.size()) {
                    if (error) *error = "setting " + std::string(key) + " takes a number";
                    return false;
                }
                if (slot.is_number_integer() && d == double(int64_t(d))) slot = int64_t(d);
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
