// nested_fields.h - reading and writing the small plain objects the player owns (look state,
// camera bob helpers) as nested objects of a scene field: {"XSensitivity": 25, ...}.
#pragma once
#include <initializer_list>
#include <string>
#include <variant>

#include "engine/core/field_codec.h"

namespace gh::nested {

using Member = std::pair<const char*, std::variant<float*, bool*>>;

// Unknown keys and wrong types are errors naming the key; absent keys keep their value.
inline bool Load(const Json& j, std::initializer_list<Member> members, LoadContext& ctx, std::string& err) {
    if (!j.is_object()) return err = std::string("expected an object, found ") + JsonTypeName(j), false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const Member* found = nullptr;
        for (const Member& m : members)
            if (it.key() == m.first) found = &m;
        if (!found) return err = "unknown field \"" + it.key() + "\"", false;
        bool ok = std::visit(
            [&](auto* p) { return FieldCodec<std::remove_pointer_t<decltype(p)>>::Load(it.value(), *p, ctx, err); },
            found->second);
        if (!ok) return err = it.key() + ": " + err, false;
    }
    return true;
}

inline Json Save(std::initializer_list<Member> members) {
    Json j = Json::object();
    for (const Member& m : members) std::visit([&](auto* p) { j[m.first] = *p; }, m.second);
    return j;
}

}  // namespace gh::nested
