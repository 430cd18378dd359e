/*
 * Stores component types by name and by C++ type, and answers look-ups of their fields and
 * operations. The name map owns each TypeInfo on the heap, so pointers to it stay valid as the map
 * grows. Field and operation searches climb the base links, and a derived entry hides a base one
 * of the same name; static fields are not inherited.
 */
#include "engine/core/registry.h"

namespace gh {

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return base ? base->FindField(n) : nullptr;
}
const OperationInfo* TypeInfo::FindOperation(std::string_view n) const {
    for (auto& o : operations)
        if (o.name == n) return &o;
    return base ? base->FindOperation(n) : nullptr;
}
const StaticFieldInfo* TypeInfo::FindStaticField(std::string_view n) const {
    for (auto& s : staticFields)
        if (s.name == n) return &s;
    return nullptr;
}

TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry r;
    return r;
}

TypeInfo& TypeRegistry::Add(std::string name, std::type_index type, std::function<std::unique_ptr<Component>()> create) {
    // A known name returns the first TypeInfo; the type and factory passed this time are dropped.
    auto it = byName_.find(name);
    if (it != byName_.end()) return *it->second;  // registering twice is harmless
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = type;
    info->create = std::move(create);
    TypeInfo* raw = info.get();
    byName_.emplace(std::move(name), std::move(info));
    // If one C++ type is registered under two names, the later one answers look-ups by type.
    byType_[type] = raw;
    return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : byName_) out.push_back(t.get());
    return out;
}

// The stored type is null when the class was not registered at the time it was added, so the
// component's dynamic type is looked up instead.
static const TypeInfo* TypeOf(const Component& c) {
    if (c.Type()) return c.Type();
    return TypeRegistry::Get().Find(std::type_index(typeid(c)));
}

const FieldInfo* FindFieldOf(const Component& c, std::string_view field) {
    const TypeInfo* t = TypeOf(c);
    return t ? t->FindField(field) : nullptr;
}

const OperationInfo* FindOperationOf(const Component& c, std::string_view op) {
    const TypeInfo* t = TypeOf(c);
    return t ? t->FindOperation(op) : nullptr;
}

// Climbing base lets a base name match a derived component; the first one attached wins.
Component* FindComponentByTypeName(const Object& o, std::string_view typeName) {
    for (auto& c : o.Components()) {
        for (const TypeInfo* t = TypeOf(*c); t; t = t->base)
            if (t->name == typeName) return c.get();
    }
    return nullptr;
}

}  // namespace gh
