/*
 * Keeps a scene graph consistent: a change of activation or pose on one object is pushed down to
 * its children, while world matrices are only marked stale and rebuilt on the next read. Component
 * activation, routines, delayed calls and queued destruction are handed on to the World, which
 * also gives the object list that the look-ups scan. Those look-ups pass over destroyed objects.
 * Layer names live in a separate table of 32 slots.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace gh {

// ---------------------------------------------------------------------------------------------
// Component

Component::~Component() = default;

// The flag is written before the World is told, so IsActive gives the new answer inside a hook. On
// an unattached component or an inactive object only the flag changes.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!owner_ || !owner_->ActiveInHierarchy()) return;
    if (enabled) World::Get().ComponentBecameActive(this);
    else World::Get().ComponentBecameInactive(this);
}

bool Component::IsActive() const { return enabled_ && owner_ && owner_->ActiveInHierarchy() && !owner_->IsDestroyed(); }

std::string_view Component::TypeName() const { return type_ ? std::string_view(type_->name) : std::string_view("?"); }

// ---------------------------------------------------------------------------------------------
// Behaviour

Behaviour::~Behaviour() = default;

RoutineHandle Behaviour::StartRoutine(Routine routine) { return World::Get().StartRoutine(this, std::move(routine)); }
void Behaviour::StopRoutine(RoutineHandle handle) { World::Get().StopRoutine(this, handle); }
void Behaviour::StopAllRoutines() { World::Get().StopRoutinesOf(this); }

void Behaviour::Invoke(std::string name, float delay, std::function<void()> call) {
    // The World gets an absolute due time: at 10 seconds, a delay of 2 gives 12. The period -1
    // stands for a single call; InvokeRepeating raises zero or negative periods to 0.0001.
    World::Get().AddInvoke(this, std::move(name), GameTime().time + delay, -1, std::move(call));
}
void Behaviour::InvokeRepeating(std::string name, float delay, float period, std::function<void()> call) {
    World::Get().AddInvoke(this, std::move(name), GameTime().time + delay, std::max(period, 0.0001f), std::move(call));
}
bool Behaviour::IsInvoking(std::string_view name) const { return World::Get().IsInvoking(this, name); }
void Behaviour::CancelInvoke(std::string_view name) { World::Get().CancelInvokes(this, name, false); }
void Behaviour::CancelInvoke() { World::Get().CancelInvokes(this, {}, true); }

// ---------------------------------------------------------------------------------------------
// Object

Object::~Object() = default;

void Object::SetLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

std::string Object::Path() const {
    std::string p = name_;
    for (const Object* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active || destroyed_) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// Recursion stops where the effective state stays the same, because nothing changes for the
// children then. A child switched off by its own flag therefore shields its whole subtree when the
// parent is activated. The new state is stored before the hooks run, so a nested SetActive
// compares against it.
void Object::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_ && !destroyed_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    World& w = World::Get();
    // Index loop: a hook may add components to this object.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (now) w.ComponentBecameActive(c);
        else w.ComponentBecameInactive(c);
        if (activeInHierarchy_ != now) return;  // a hook flipped us again; that call finished the job
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateActiveInHierarchy(activeInHierarchy_);
}

// Visits the whole subtree even where it is already stale, because poseVersion_ has to grow on
// every change; stopping early would hide a second move from code that compares versions.
void Object::MarkPoseDirty() {
    worldDirty_ = true;
    ++poseVersion_;
    for (Object* c : children_) c->MarkPoseDirty();
}

void Object::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    MarkPoseDirty();
}
void Object::SetLocalRotation(Quat q) {
    localRotation_ = glm::normalize(q);
    MarkPoseDirty();
}
void Object::SetLocalScale(Vec3 s) {
    localScale_ = s;
    MarkPoseDirty();
}

const Mat4& Object::WorldMatrix() const {
    if (worldDirty_) {
        // Scale applies first, then rotation, then translation: with scale 2, no rotation and
        // position (5,0,0), the point (1,0,0) lands at (7,0,0). Asking the parent for its matrix
        // refreshes stale ancestors on the way.
        Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) * glm::scale(Mat4(1), localScale_);
        world_ = parent_ ? parent_->WorldMatrix() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

Vec3 Object::Position() const { return Vec3(WorldMatrix()[3]); }

Quat Object::Rotation() const {
    Quat q = localRotation_;
    for (const Object* o = parent_; o; o = o->parent_) q = o->localRotation_ * q;
    return q;
}

void Object::SetPosition(Vec3 p) {
    // The parent's inverse takes the world point into its space: under an unrotated, unscaled
    // parent at (10,0,0), world (12,0,0) is stored as (2,0,0).
    if (parent_) localPosition_ = Vec3(glm::inverse(parent_->WorldMatrix()) * Vec4(p, 1));
    else localPosition_ = p;
    MarkPoseDirty();
}

void Object::SetRotation(Quat q) {
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
    MarkPoseDirty();
}

void Object::SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Object::TransformPoint(Vec3 local) const { return Vec3(WorldMatrix() * Vec4(local, 1)); }
Vec3 Object::InverseTransformPoint(Vec3 world) const { return Vec3(glm::inverse(WorldMatrix()) * Vec4(world, 1)); }

void Object::SetParent(Object* parent, bool keepWorldPose) {
    if (parent == parent_ || parent == this || destroyed_) return;
    // Root, Path and Rotation climb parent_ until it is null, so a loop would keep them from
    // finishing.
    for (Object* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a loop
    // The world pose must be taken before parent_ changes, since these reads go through the old
    // chain. Scale is multiplied axis by axis, leaving rotations out.
    Vec3 worldPos = Position();
    Quat worldRot = Rotation();
    Vec3 worldScale = localScale_;
    for (Object* p = parent_; p; p = p->parent_) worldScale *= p->localScale_;
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorldPose) {
        Vec3 parentScale{1};
        for (Object* p = parent_; p; p = p->parent_) parentScale *= p->localScale_;
        localScale_ = worldScale / parentScale;
        worldDirty_ = true;
        SetPosition(worldPos);
        SetRotation(worldRot);
    }
    // Needed when the pose is not kept: the local values are untouched, but the new parent can
    // move the object in the world.
    MarkPoseDirty();
    // Comes last, so hooks see the finished links and pose.
    UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// Takes one path segment per pass: "A/B" finds A, then looks for B among its children. The first
// live child with a matching name is taken without going back to a namesake, and an empty path
// returns this object.
Object* Object::FindChild(std::string_view path) const {
    const Object* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (Object* c : cur->children_)
            if (!c->destroyed_ && c->name_ == part) {
                next = c;
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Object*>(cur);
}

Object* Object::Root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

const TypeInfo* Object::FindTypeFor(const std::type_info& t) { return TypeRegistry::Get().Find(std::type_index(t)); }

void Object::AttachComponent(std::unique_ptr<Component> c, const TypeInfo* type) {
    // Owner and type are set before the World is told, so hooks can use them. On an inactive
    // object nothing is reported here; UpdateActiveInHierarchy does it once the object becomes
    // active.
    c->owner_ = this;
    c->type_ = type;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    if (activeInHierarchy_) World::Get().ComponentBecameActive(raw);
}

Component* Object::AddByTypeName(std::string_view typeName) {
    const TypeInfo* info = TypeRegistry::Get().Find(typeName);
    if (!info) return nullptr;
    auto c = info->create();
    Component* raw = c.get();
    AttachComponent(std::move(c), info);
    return raw;
}

// ---------------------------------------------------------------------------------------------
// World look-ups

Object* CreateObject(std::string name, Object* parent) {
    Object* o = World::Get().Spawn(std::move(name), parent);
    World::Get().Activate(o);
    return o;
}

void Destroy(Object* object, float delay) {
    if (!object || object->IsDestroyed()) return;
    World::Get().QueueDestroy(object, GameTime().time + std::max(0.0f, delay));
}

void KeepAcrossLoads(Object* object) {
    if (!object) return;
    World::Get().Keep(object->Root());
}

static bool NameMatchesPath(Object& o, std::string_view path) {
    // Match "A/B/C" against the object's own chain, leaf last.
    Object* cur = &o;
    while (true) {
        size_t slash = path.rfind('/');
        std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!cur || cur->Name() != leaf) return false;
        // The path has to reach a root: for an object at A/B/C, "A/B/C" matches and "B/C" does
        // not.
        if (slash == std::string_view::npos) return cur->Parent() == nullptr;
        path = path.substr(0, slash);
        cur = cur->Parent();
    }
}

Object* FindObject(std::string_view nameOrPath) {
    bool isPath = nameOrPath.find('/') != std::string_view::npos;
    for (auto& o : World::Get().Objects()) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        if (isPath ? NameMatchesPath(*o, nameOrPath) : o->Name() == nameOrPath) return o.get();
    }
    return nullptr;
}

Object* FindWithTag(std::string_view tag) {
    for (auto& o : World::Get().Objects())
        if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->Tag() == tag) return o.get();
    return nullptr;
}

std::vector<Object*> FindAllWithTag(std::string_view tag) {
    std::vector<Object*> out;
    for (auto& o : World::Get().Objects())
        if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->Tag() == tag) out.push_back(o.get());
    return out;
}

void ForEachObject(const std::function<void(Object&)>& visit) {
    auto& objs = World::Get().Objects();
    // The size is read on each pass, so objects appended during a visit are visited too.
    for (size_t i = 0; i < objs.size(); ++i)
        if (!objs[i]->IsDestroyed()) visit(*objs[i]);
}

// ---------------------------------------------------------------------------------------------
// Layers

namespace {
std::string& LayerSlot(int i) {
    static std::string names[32] = {"Default"};
    return names[i];
}
}  // namespace

int LayerFromName(std::string_view name) {
    // Slots without a name hold empty strings, so an empty name would otherwise match the first of
    // them.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (LayerSlot(i) == name) return i;
    return -1;
}
// The view points into the slot, so a later SetLayerName for that layer can invalidate it.
std::string_view LayerName(int layer) { return layer >= 0 && layer < 32 ? std::string_view(LayerSlot(layer)) : ""; }
void SetLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) LayerSlot(layer) = std::move(name);
}
uint32_t LayerMask(std::initializer_list<std::string_view> names) {
    uint32_t m = 0;
    for (auto n : names)
        if (int l = LayerFromName(n); l >= 0) m |= 1u << l;
    return m;
}

}  // namespace gh
