// object.h - scene objects, their transforms and the components attached to them.
//
// Offers: Object (name, tag, layer, activation, transform, parent/child links, components),
//         Component and Behaviour (the callbacks the engine makes), Ref<T> (a reference that
//         reads empty once its target is destroyed), and the world look-ups and destruction.
// Depends on: math.h, routine.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <functional>
#include <typeinfo>

#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace gh {

class Object;
class Component;
class Collider;   // engine/physics
struct TypeInfo;  // engine/core/registry.h

// Base of everything a Ref can point at: the token expires when the thing is destroyed.
class Lived {
public:
    Lived() : life_(std::make_shared<char>(0)) {}
    Lived(const Lived&) = delete;
    Lived& operator=(const Lived&) = delete;
    const std::shared_ptr<char>& LifeToken() const { return life_; }

protected:
    void EndLife() { life_.reset(); }

private:
    std::shared_ptr<char> life_;
};

// A reference to an object or component that becomes empty when its target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = static_cast<const Lived*>(p)->LifeToken();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return life_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
};

using ObjectRef = Ref<Object>;

// What a capsule mover reports when it touches a collider while moving.
struct TouchHit {
    Collider* collider = nullptr;
    Object* object = nullptr;
    Vec3 point{0};
    Vec3 normal{0};
    Vec3 moveDirection{0};
    float moveLength = 0;
};

// ---------------------------------------------------------------------------------------------
// Component: anything attached to an object. The engine calls the hooks below; inactive objects
// and disabled components get none of them.
class Component : public Lived {
public:
    virtual ~Component();

    Object* Owner() const { return owner_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    bool IsActive() const;
    const TypeInfo* Type() const { return type_; }
    std::string_view TypeName() const;

    // --- lifecycle, in the order the engine makes them --------------------------------------
    virtual void OnCreate() {}      // once, the first time the object is active in the hierarchy
    virtual void OnActivate() {}    // each time it becomes active and enabled
    virtual void OnStart() {}       // once, before its first frame or fixed step
    virtual void OnDeactivate() {}  // each time it stops being active and enabled
    virtual void OnDestroy() {}     // when it or its object is destroyed (if it was ever created)

    // --- stepping -----------------------------------------------------------------------------
    virtual void OnFixedStep() {}
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}

    // --- physics notifications ------------------------------------------------------------------
    virtual void OnTriggerEntered(Collider& other) {}
    virtual void OnTriggerLeft(Collider& other) {}
    virtual void OnColliderTouched(const TouchHit& hit) {}

    // Which stepping hooks a class overrides, so the frame loop skips the others.
    enum StepMask : uint8_t { kStepFixed = 1, kStepFrame = 2, kStepLate = 4 };
    virtual uint8_t Steps() const { return 0; }

private:
    friend class Object;
    friend class World;
    Object* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool activeNotified_ = false;
    uint32_t stepSlot_[3] = {~0u, ~0u, ~0u};  // slots in the world's fixed, frame and late lists
};

// ---------------------------------------------------------------------------------------------
// Behaviour: a game component that can also run timed routines and delayed calls.
class Behaviour : public Component {
public:
    ~Behaviour() override;
    uint8_t Steps() const override { return kStepFixed | kStepFrame | kStepLate; }

    // Runs the routine's first part at once; it then resumes after each wait it awaits.
    // Routines end when they finish, are stopped, or their object is deactivated or destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Delayed and repeating calls in game time, named so they can be cancelled by name.
    // They keep going while the object is inactive, as the game's timers expect; they end with it.
    void Invoke(std::string name, float delay, std::function<void()> call);
    void InvokeRepeating(std::string name, float delay, float period, std::function<void()> call);
    bool IsInvoking(std::string_view name) const;
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
};

// ---------------------------------------------------------------------------------------------
// Object: a node of the scene graph.
class Object : public Lived {
public:
    ~Object();

    // --- identity -------------------------------------------------------------------------------
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer);
    uint32_t LayerBit() const { return 1u << layer_; }
    uint64_t Serial() const { return serial_; }
    // "Root/Child/Leaf" from the top of its hierarchy.
    std::string Path() const;

    // --- activation -------------------------------------------------------------------------------
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyed_; }

    // --- transform --------------------------------------------------------------------------------
    Vec3 LocalPosition() const { return localPosition_; }
    Quat LocalRotation() const { return localRotation_; }
    Vec3 LocalScale() const { return localScale_; }
    Vec3 LocalEulerDegrees() const { return ToEulerDegrees(localRotation_); }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalEulerDegrees(Vec3 degrees) { SetLocalRotation(gh::EulerDegrees(degrees)); }
    void SetLocalScale(Vec3 s);
    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 WorldEulerDegrees() const { return ToEulerDegrees(Rotation()); }
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetPositionAndRotation(Vec3 p, Quat q);
    void Translate(Vec3 worldDelta) { SetPosition(Position() + worldDelta); }
    Vec3 Forward() const { return Rotation() * kForward; }
    Vec3 Right() const { return Rotation() * kRight; }
    Vec3 Up() const { return Rotation() * kUp; }
    const Mat4& WorldMatrix() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
    // Grows on every change of this object's world pose (own or inherited); bodies sync on it.
    uint32_t PoseVersion() const { return poseVersion_; }

    // --- hierarchy ------------------------------------------------------------------------------
    Object* Parent() const { return parent_; }
    // Attach or detach; keepWorldPose keeps where the object stands in the world.
    void SetParent(Object* parent, bool keepWorldPose = true);
    const std::vector<Object*>& Children() const { return children_; }
    int ChildCount() const { return int(children_.size()); }
    Object* Child(int i) const { return i >= 0 && i < ChildCount() ? children_[i] : nullptr; }
    // A descendant by relative path "Child/Leaf", inactive ones included.
    Object* FindChild(std::string_view path) const;
    Object* Root();

    // --- components ------------------------------------------------------------------------------
    template <class T>
    T* Get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetInParents() const {
        for (const Object* o = this; o; o = o->parent_)
            if (T* t = o->Get<T>()) return t;
        return nullptr;
    }
    // Depth first, this object first; inactive objects are skipped unless asked for.
    template <class T>
    T* GetInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = Get<T>()) return t;
        for (Object* c : children_)
            if (T* t = c->GetInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetAllInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T, class... Args>
    T* Add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c), FindTypeFor(typeid(T)));
        return raw;
    }
    // Adds a component by its registered type name (scene loading); null if unknown.
    Component* AddByTypeName(std::string_view typeName);
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

private:
    friend class World;
    friend class Component;
    Object() = default;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Object* c : children_) c->CollectInChildren<T>(out, includeInactive);
    }
    static const TypeInfo* FindTypeFor(const std::type_info& t);
    void AttachComponent(std::unique_ptr<Component> c, const TypeInfo* type);
    void UpdateActiveInHierarchy(bool parentActive);
    void MarkPoseDirty();

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    uint64_t serial_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    bool kept_ = false;  // survives scene loads
    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    mutable Mat4 world_{1};
    mutable bool worldDirty_ = true;
    uint32_t poseVersion_ = 1;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

// ---------------------------------------------------------------------------------------------
// The world: look-ups over the objects of the running scene and those kept across loads.

// New empty object, active, at the origin, under parent (or at the root).
Object* CreateObject(std::string name, Object* parent = nullptr);
// Destroys the object and its children at the end of this frame, or after delay game seconds.
void Destroy(Object* object, float delay = 0.0f);
// Keeps a root object (and its children) alive when another scene loads.
void KeepAcrossLoads(Object* object);
// First active object with this name, or this path "Root/Child".
Object* FindObject(std::string_view nameOrPath);
// First active object with this tag.
Object* FindWithTag(std::string_view tag);
std::vector<Object*> FindAllWithTag(std::string_view tag);
// Every live object, active or not, roots first in creation order.
void ForEachObject(const std::function<void(Object&)>& visit);

template <class T>
T* FindFirst() {
    T* found = nullptr;
    ForEachObject([&](Object& o) {
        if (!found && o.ActiveInHierarchy())
            if (T* t = o.Get<T>(); t && t->Enabled()) found = t;
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// Layers: 32 of them, named by the engine's settings. -1 for an unknown name.
int LayerFromName(std::string_view name);
std::string_view LayerName(int layer);
void SetLayerName(int layer, std::string name);
// A mask with the bits of the named layers.
uint32_t LayerMask(std::initializer_list<std::string_view> names);
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

}  // namespace gh
