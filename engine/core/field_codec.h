// field_codec.h - how a field's value is read from a scene file and written back as JSON.
// Add a FieldCodec specialisation to make a new value type usable in scene files.
#pragma once
#include <charconv>
#include <cstdint>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace gh {

using Json = nlohmann::json;

// State of one scene load: references are resolved after every object exists.
struct LoadContext {
    std::function<Object*(int64_t id)> objectById;        // object ids of the file
    std::function<Component*(int64_t id)> componentById;  // component ids of the file
    std::vector<std::function<bool(std::string& error)>> fixups;
    // Templates named in the scene's own table (content paths are loaded through the asset layer).
    std::function<std::shared_ptr<const struct Template>(const std::string& name)> templateByName;
    std::string file;  // for messages
    int scope = 0;     // id scope (each template instance has its own)
};

const char* JsonTypeName(const Json& j);

template <class V, class Enable = void>
struct FieldCodec;

template <class V>
struct ScalarCodecBase {
    static Object* Referenced(const V&, int) { return nullptr; }
};

// A whole number within [lo, hi] (a float with no fraction counts); false with a message.
bool LoadWholeNumber(const Json& j, double lo, double hi, int64_t& out, std::string& err);
// Numbers of scene values are finite and at most this large: nothing in a scene is measured in
// more than this, and larger values only overflow what is made of them.
constexpr double kMaxSceneNumber = 1e9;
bool LoadSaneNumber(const Json& j, double& out, std::string& err);

template <>
struct FieldCodec<bool> : ScalarCodecBase<bool> {
    static bool Load(const Json& j, bool& v, LoadContext&, std::string& err) {
        if (j.is_boolean()) return v = j.get<bool>(), true;
        if (j.is_number_integer()) return v = j.get<int64_t>() != 0, true;
        err = std::string("expected true or false, found ") + JsonTypeName(j);
        return false;
    }
    static Json Save(bool v) { return v; }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> : ScalarCodecBase<V> {
    static bool Load(const Json& j, V& v, LoadContext&, std::string& err) {
        int64_t whole = 0;
        if (!LoadWholeNumber(j, double(std::numeric_limits<V>::min()), double(std::numeric_limits<V>::max()), whole,
                             err))
            return false;
        v = V(whole);
        return true;
    }
    static Json Save(V v) { return v; }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_floating_point_v<V>>> : ScalarCodecBase<V> {
    static bool Load(const Json& j, V& v, LoadContext&, std::string& err) {
        double d = 0;
        if (!LoadSaneNumber(j, d, err)) return false;
        v = V(d);
        return true;
    }
    static Json Save(V v) { return v; }
};

template <>
struct FieldCodec<std::string> : ScalarCodecBase<std::string> {
    static bool Load(const Json& j, std::string& v, LoadContext&, std::string& err) {
        if (j.is_string()) return v = j.get<std::string>(), true;
        err = std::string("expected a string, found ") + JsonTypeName(j);
        return false;
    }
    static Json Save(const std::string& v) { return v; }
};

// Fixed-size float vectors: [x, y], [x, y, z], [r, g, b, a].
bool LoadFloats(const Json& j, float* out, int minCount, int maxCount, std::string& err);

template <>
struct FieldCodec<Vec2> : ScalarCodecBase<Vec2> {
    static bool Load(const Json& j, Vec2& v, LoadContext&, std::string& err) { return LoadFloats(j, &v.x, 2, 2, err); }
    static Json Save(Vec2 v) { return Json::array({v.x, v.y}); }
};
template <>
struct FieldCodec<Vec3> : ScalarCodecBase<Vec3> {
    static bool Load(const Json& j, Vec3& v, LoadContext&, std::string& err) { return LoadFloats(j, &v.x, 3, 3, err); }
    static Json Save(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct FieldCodec<Color> : ScalarCodecBase<Color> {
    static bool Load(const Json& j, Color& v, LoadContext&, std::string& err);
    static Json Save(Color v) { return Json::array({v.r, v.g, v.b, v.a}); }
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<Quat> : ScalarCodecBase<Quat> {
    static bool Load(const Json& j, Quat& v, LoadContext&, std::string& err) {
        Vec3 e{0};
        if (!LoadFloats(j, &e.x, 3, 3, err)) return false;
        v = EulerDegrees(e);
        return true;
    }
    static Json Save(Quat q) { return FieldCodec<Vec3>::Save(ToEulerDegrees(q)); }
};

// Scene values for references: an id of the file ({"ref": 12} or 12) or null.
bool ReadReferenceId(const Json& j, int64_t& id, bool& isNull, std::string& err);
Json SaveReference(const Object* o);

template <class T>
struct FieldCodec<Ref<T>> {
    static bool Load(const Json& j, Ref<T>& v, LoadContext& ctx, std::string& err) {
        int64_t id = 0;
        bool isNull = false;
        if (!ReadReferenceId(j, id, isNull, err)) return false;
        v = nullptr;
        if (isNull) return true;
        Ref<T>* slot = &v;
        ctx.fixups.push_back([slot, id, &ctx](std::string& e) {
            Object* o = ctx.objectById ? ctx.objectById(id) : nullptr;
            Component* c = ctx.componentById ? ctx.componentById(id) : nullptr;
            if constexpr (std::is_same_v<T, Object>) {
                if (!o && c) o = c->Owner();
                if (!o) return e = "no object with id " + std::to_string(id), false;
                *slot = o;
            } else {
                T* t = c ? dynamic_cast<T*>(c) : nullptr;
                if (!t && o) t = o->template Get<T>();
                if (!t) return e = "id " + std::to_string(id) + " has no component of the field's type", false;
                *slot = t;
            }
            return true;
        });
        return true;
    }
    static Json Save(const Ref<T>& v) {
        if constexpr (std::is_same_v<T, Object>) return SaveReference(v.get());
        else return SaveReference(v ? v->Owner() : nullptr);
    }
    static Object* Referenced(const Ref<T>& v, int) {
        if constexpr (std::is_same_v<T, Object>) return v.get();
        else return v ? v->Owner() : nullptr;
    }
};

template <class V>
struct FieldCodec<std::vector<V>> {
    static bool Load(const Json& j, std::vector<V>& v, LoadContext& ctx, std::string& err) {
        if (!j.is_array()) return err = std::string("expected a list, found ") + JsonTypeName(j), false;
        // Reserve first: reference fix-ups keep pointers into the elements.
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!FieldCodec<V>::Load(j[i], v[i], ctx, err)) return err = "[" + std::to_string(i) + "]: " + err, false;
        return true;
    }
    static Json Save(const std::vector<V>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(FieldCodec<V>::Save(e));
        return a;
    }
    static Object* Referenced(const std::vector<V>& v, int index) {
        return index >= 0 && size_t(index) < v.size() ? FieldCodec<V>::Referenced(v[size_t(index)], 0) : nullptr;
    }
};

// Assets are written as content paths ("audio/door.ogg") and loaded through the asset layer.
template <class A>
struct FieldCodec<std::shared_ptr<A>> {
    static bool Load(const Json& j, std::shared_ptr<A>& v, LoadContext&, std::string& err) {
        if (j.is_null()) return v = nullptr, true;
        if (!j.is_string()) return err = std::string("expected an asset path, found ") + JsonTypeName(j), false;
        v = LoadAsset<A>(j.get<std::string>(), &err);
        return v != nullptr;
    }
    static Json Save(const std::shared_ptr<A>& v) { return v ? Json(AssetPathOf(v.get())) : Json(nullptr); }
    static Object* Referenced(const std::shared_ptr<A>&, int) { return nullptr; }
};

// Arguments of operations bound to controls ("3" for LoadLevel(3)).
bool ParseArgument(std::string_view text, int& out);
bool ParseArgument(std::string_view text, float& out);
bool ParseArgument(std::string_view text, bool& out);
bool ParseArgument(std::string_view text, std::string& out);

}  // namespace gh
