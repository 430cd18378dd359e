// registry.h - the type registry: every component type, its scene fields and its operations.
//
// Fields are loaded from scene files and read back by name (probes, the event stream).
// Operations are called by name (buttons bound in a scene, the automation interface).
// Class-level shared values are registered as static fields ("StartMenuScript.levelToLoad").
//
//   void DoorsControlScript::Describe(TypeBuilder<DoorsControlScript>& t) {
//       t.Field("isUnlocked", &DoorsControlScript::isUnlocked)
//        .Op("OpenDoor", &DoorsControlScript::OpenDoor);
//   }
//   RegisterType<DoorsControlScript>("DoorsControlScript");
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/field_codec.h"
#include "engine/core/object.h"

namespace gh {

using Json = nlohmann::json;

struct FieldInfo {
    std::string name;
    // Sets the field from a scene value; false with a message on a wrong value.
    std::function<bool(Component&, const Json&, LoadContext&, std::string& error)> load;
    std::function<Json(const Component&)> save;
    // For fields that reference an object: the object they point at now (for "click X:C.f").
    std::function<Object*(const Component&, int index)> referenced;
};

struct OperationInfo {
    std::string name;
    // Called with the control's argument text ("" when it has none); false when it does not parse.
    std::function<bool(Component&, std::string_view arg)> call;
};

struct StaticFieldInfo {
    std::string name;
    std::function<Json()> get;
    std::function<bool(const Json&)> set;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::vector<StaticFieldInfo> staticFields;
    const TypeInfo* base = nullptr;  // fields and operations of a registered base class

    const FieldInfo* FindField(std::string_view n) const;
    const OperationInfo* FindOperation(std::string_view n) const;
    const StaticFieldInfo* FindStaticField(std::string_view n) const;
};

class TypeRegistry {
public:
    static TypeRegistry& Get();
    TypeInfo& Add(std::string name, std::type_index type, std::function<std::unique_ptr<Component>()> create);
    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    std::vector<const TypeInfo*> All() const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class V>
    TypeBuilder& Field(std::string name, V T::*member) {
        FieldInfo f;
        f.name = name;
        f.load = [member](Component& c, const Json& j, LoadContext& ctx, std::string& err) {
            return FieldCodec<V>::Load(j, static_cast<T&>(c).*member, ctx, err);
        };
        f.save = [member](const Component& c) { return FieldCodec<V>::Save(static_cast<const T&>(c).*member); };
        f.referenced = [member](const Component& c, int index) -> Object* {
            return FieldCodec<V>::Referenced(static_cast<const T&>(c).*member, index);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    TypeBuilder& Op(std::string name, void (T::*fn)()) {
        info_.operations.push_back({std::move(name), [fn](Component& c, std::string_view) {
                                        (static_cast<T&>(c).*fn)();
                                        return true;
                                    }});
        return *this;
    }
    template <class A>
    TypeBuilder& Op(std::string name, void (T::*fn)(A)) {
        using Arg = std::decay_t<A>;
        info_.operations.push_back({std::move(name), [fn](Component& c, std::string_view text) {
                                        Arg value{};
                                        if (!ParseArgument(text, value)) return false;
                                        (static_cast<T&>(c).*fn)(value);
                                        return true;
                                    }});
        return *this;
    }

    template <class V>
    TypeBuilder& StaticField(std::string name, V* variable) {
        info_.staticFields.push_back(
            {std::move(name), [variable] { return FieldCodec<V>::Save(*variable); },
             [variable](const Json& j) {
                 LoadContext ctx;
                 std::string err;
                 return FieldCodec<V>::Load(j, *variable, ctx, err);
             }});
        return *this;
    }

    // Inherit the fields and operations of a registered base class.
    template <class B>
    TypeBuilder& Base() {
        info_.base = TypeRegistry::Get().Find(std::type_index(typeid(B)));
        return *this;
    }

private:
    TypeInfo& info_;
};

// Registers T under a name; T may have `static void Describe(TypeBuilder<T>&)`.
template <class T>
TypeInfo& RegisterType(std::string name) {
    TypeInfo& info = TypeRegistry::Get().Add(std::move(name), typeid(T), [] { return std::make_unique<T>(); });
    if constexpr (requires(TypeBuilder<T>& b) { T::Describe(b); }) {
        if (info.fields.empty() && info.operations.empty() && info.staticFields.empty()) {
            TypeBuilder<T> b(info);
            T::Describe(b);
        }
    }
    return info;
}

// Registers a game class at start-up from its own source file (the game is an object library,
// so nothing is dropped by the linker):   GH_REGISTER_TYPE(DoorsControlScript);
#define GH_REGISTER_TYPE(T) \
    [[maybe_unused]] static const bool gh_registered_##T = (::gh::RegisterType<T>(#T), true)

// Field lookup through the base chain.
const FieldInfo* FindFieldOf(const Component& c, std::string_view field);
const OperationInfo* FindOperationOf(const Component& c, std::string_view op);
// A component of the object by registered type name (exact type or derived), or null.
Component* FindComponentByTypeName(const Object& o, std::string_view typeName);

// The engine's own component types (Animator and friends).
void RegisterCoreTypes();

}  // namespace gh
