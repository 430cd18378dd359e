#include "engine/core/field_codec.h"

#include <cstdlib>

namespace gh {

const char* JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "true/false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "a whole number";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "something else";
    }
}

bool LoadFloats(const Json& j, float* out, int minCount, int maxCount, std::string& err) {
    if (!j.is_array() || int(j.size()) < minCount || int(j.size()) > maxCount) {
        err = "expected a list of " + std::to_string(minCount) +
              (maxCount != minCount ? " to " + std::to_string(maxCount) : std::string()) + " numbers, found " +
              (j.is_array() ? std::to_string(j.size()) + " values" : std::string(JsonTypeName(j)));
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return err = "value " + std::to_string(i) + " is not a number", false;
        out[i] = float(j[i].get<double>());
    }
    return true;
}

bool FieldCodec<Color>::Load(const Json& j, Color& v, LoadContext&, std::string& err) {
    if (j.is_string()) {  // "#rrggbb" or "#rrggbbaa"
        std::string s = j.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return err = "expected #rrggbb or #rrggbbaa", false;
        if (s[0] != '#') return err = "expected #rrggbb or #rrggbbaa", false;
        for (size_t i = 1; i < s.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return err = "bad hex digit in colour", false;
        auto byte = [&](int i) { return float(std::strtol(s.substr(size_t(1 + 2 * i), 2).c_str(), nullptr, 16)) / 255.0f; };
        v = Color{byte(0), byte(1), byte(2), s.size() == 9 ? byte(3) : 1.0f};
        return true;
    }
    float c[4] = {1, 1, 1, 1};
    if (!LoadFloats(j, c, 3, 4, err)) return false;
    v = Color{c[0], c[1], c[2], c[3]};
    return true;
}

bool ReadReferenceId(const Json& j, int64_t& id, bool& isNull, std::string& err) {
    isNull = false;
    if (j.is_null()) return isNull = true, true;
    if (j.is_number_integer()) return id = j.get<int64_t>(), true;
    if (j.is_object() && j.contains("ref") && j["ref"].is_number_integer()) return id = j["ref"].get<int64_t>(), true;
    err = std::string("expected a reference (an id or {\"ref\": id} or null), found ") + JsonTypeName(j);
    return false;
}

Json SaveReference(const Object* o) { return o ? Json(o->Path()) : Json(nullptr); }

bool ParseArgument(std::string_view text, int& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseArgument(std::string_view text, float& out) {
    std::string s(text);
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

bool ParseArgument(std::string_view text, bool& out) {
    if (text == "true" || text == "1") return out = true, true;
    if (text == "false" || text == "0") return out = false, true;
    return false;
}

bool ParseArgument(std::string_view text, std::string& out) {
    out = std::string(text);
    return true;
}

}  // namespace gh
