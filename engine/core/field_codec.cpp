/*
 * Checks and converts JSON values for scene fields, and text for the arguments of bound
 * operations. The JSON readers return false with a message that the callers may prefix with a
 * position, so nested errors read from the outside in. Float lists and colours given as lists go
 * through LoadSaneNumber, and integer fields through LoadWholeNumber. References yield just an id
 * here; the codec in the header turns it into a pointer later, through a fix-up.
 */
#include "engine/core/field_codec.h"

#include <cmath>
#include <cstdio>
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

// The caller's buffer must hold maxCount floats. Values are stored as they are read, so a bad
// third value leaves the first two already written, and a short list leaves the rest of the buffer
// as it was.
bool LoadFloats(const Json& j, float* out, int minCount, int maxCount, std::string& err) {
    if (!j.is_array() || int(j.size()) < minCount || int(j.size()) > maxCount) {
        err = "expected a list of " + std::to_string(minCount) +
              (maxCount != minCount ? " to " + std::to_string(maxCount) : std::string()) + " numbers, found " +
              (j.is_array() ? std::to_string(j.size()) + " values" : std::string(JsonTypeName(j)));
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        double d = 0;
        if (!LoadSaneNumber(j[i], d, err)) return err = "value " + std::to_string(i) + ": " + err, false;
        out[i] = float(d);
    }
    return true;
}

bool LoadSaneNumber(const Json& j, double& out, std::string& err) {
    if (!j.is_number()) return err = std::string("expected a number, found ") + JsonTypeName(j), false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > kMaxSceneNumber)
        return err = "number " + j.dump() + " is out of range (at most 1e9 either way)", false;
    out = d;
    return true;
}

bool LoadWholeNumber(const Json& j, double lo, double hi, int64_t& out, std::string& err) {
    auto outOfRange = [&] {
        char range[80];
        std::snprintf(range, sizeof range, "%.0f to %.0f", lo, hi);
        err = "whole number " + j.dump() + " is out of range (" + range + ")";
        return false;
    };
    // Must come before the signed test, because is_number_integer() is also true for unsigned
    // values, and one above INT64_MAX would not fit in int64_t.
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > uint64_t(INT64_MAX) || double(u) > hi) return outOfRange();
        out = int64_t(u);
        return true;
    }
    if (j.is_number_integer()) {
        int64_t i = j.get<int64_t>();
        if (double(i) < lo || double(i) > hi) return outOfRange();
        out = i;
        return true;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // 3.0 passes as a whole number, 3.5 does not.
        if (!std::isfinite(d) || d != std::trunc(d))
            return err = std::string("expected a whole number, found ") + j.dump(), false;
        // For 64-bit fields hi rounds up to 2^63 as a double, which int64_t cannot hold. The
        // 9.2e18 limit lies just below that and keeps the cast defined.
        if (d < lo || d > hi || !(std::fabs(d) < 9.2e18)) return outOfRange();
        out = int64_t(d);
        return true;
    }
    err = std::string("expected a whole number, found ") + JsonTypeName(j);
    return false;
}

bool FieldCodec<Color>::Load(const Json& j, Color& v, LoadContext&, std::string& err) {
    if (j.is_string()) {  // "#rrggbb" or "#rrggbbaa"
        std::string s = j.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return err = "expected #rrggbb or #rrggbbaa", false;
        if (s[0] != '#') return err = "expected #rrggbb or #rrggbbaa", false;
        // strtol stops quietly at a bad digit and accepts signs and spaces, so every digit is
        // checked first.
        for (size_t i = 1; i < s.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return err = "bad hex digit in colour", false;
        // In "#ff8000", byte(1) takes the two characters from position 3, "80", which is 128 and
        // gives about 0.502.
        auto byte = [&](int i) { return float(std::strtol(s.substr(size_t(1 + 2 * i), 2).c_str(), nullptr, 16)) / 255.0f; };
        v = Color{byte(0), byte(1), byte(2), s.size() == 9 ? byte(3) : 1.0f};
        return true;
    }
    // Alpha starts at 1 and keeps that value when the list has three numbers.
    float c[4] = {1, 1, 1, 1};
    if (!LoadFloats(j, c, 3, 4, err)) return false;
    v = Color{c[0], c[1], c[2], c[3]};
    return true;
}

// Null is reported through isNull and leaves id untouched, so 0 remains usable as an id. Both 12
// and {"ref": 12} give 12.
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
    // The whole text must be used up: "3" passes, while "3x" and empty text fail. On failure out
    // may already have changed.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseArgument(std::string_view text, float& out) {
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    std::string s(text);
    if (s.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d) || std::fabs(d) > kMaxSceneNumber) return false;
    out = float(d);
    return true;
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
