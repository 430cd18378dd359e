/*
 * Owns the live objects and drives their components over time: activation callbacks, steps,
 * routines, delayed calls and destruction. Activity changes arrive through ComponentBecameActive
 * and ComponentBecameInactive, which maintain the three stepping lists and the pending starts that
 * the Run functions then walk. Callbacks may change these lists during a walk, so the step,
 * routine and delayed-call passes go by index up to a size taken beforehand, and removals there
 * leave a hole or a mark that is swept later. DestroyNow frees memory only while stepping_ is
 * zero; otherwise the object stays allocated, flagged destroyed_.
 */
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace gh {

World& World::Get() {
    static World world;
    return world;
}

// ---------------------------------------------------------------------------------------------
// Stepping lists: removal leaves a hole so a pass in progress is never disturbed.

void World::StepList::Add(Component* c) { items.push_back(c); }

// Nulls the slot instead of erasing it, so the indices of a running Step stay valid. A component
// that is not in the list is ignored, which lets callers remove from all three lists without
// checking its step mask.
void World::StepList::Remove(Component* c) {
    auto it = std::find(items.begin(), items.end(), c);
    if (it != items.end()) {
        *it = nullptr;
        ++holes;
    }
}

// Moves items, so it must not run while a Step walks the list; callers check stepping_ first. The
// hole count makes the usual case, nothing removed, cost one test.
void World::StepList::Compact() {
    if (!holes) return;
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    holes = 0;
}

// ---------------------------------------------------------------------------------------------
// Objects

Object* World::Spawn(std::string name, Object* parent) {
    auto o = std::unique_ptr<Object>(new Object());
    o->name_ = std::move(name);
    // Serials start at 1 and are not reset by Clear, so a number is not handed out twice in one
    // run.
    o->serial_ = nextSerial_++;
    Object* raw = o.get();
    objects_.push_back(std::move(o));
    ++liveCount_;
    if (parent) {
        raw->parent_ = parent;
        parent->children_.push_back(raw);
    }
    return raw;
}

void World::Activate(Object* root) {
    if (!root) return;
    // A root without a parent counts as having an active one, so its own active flag alone
    // decides. Under an inactive parent the whole subtree stays inactive.
    root->UpdateActiveInHierarchy(root->parent_ ? root->parent_->activeInHierarchy_ : true);
}

// Runs OnCreate once in a component's life, even if it is disabled, then OnActivate if it is
// enabled. OnStart is left to RunPendingStarts, and Step passes over the component until that has
// happened.
void World::ComponentBecameActive(Component* c) {
    if (!c->created_) {
        c->created_ = true;
        c->OnCreate();
        // OnCreate may have switched its own object off; the activation must then not go on.
        if (!c->owner_->ActiveInHierarchy()) return;
    }
    if (!c->enabled_ || c->activeNotified_) return;
    // Set before the callback, so that a component which disables itself inside OnActivate gets a
    // matching OnDeactivate. That clears the flag again, and the test after the call keeps it out
    // of the stepping lists.
    c->activeNotified_ = true;
    c->OnActivate();
    if (!c->activeNotified_) return;
    uint8_t steps = c->Steps();
    if (steps & Component::kStepFixed) fixed_.Add(c);
    if (steps & Component::kStepFrame) frame_.Add(c);
    if (steps & Component::kStepLate) late_.Add(c);
    if (!c->started_) pendingStart_.push_back(c);
}

void World::ComponentBecameInactive(Component* c) {
    // The flag pairs the callbacks: a component that was not told it became active is not told it
    // became inactive.
    if (c->activeNotified_) {
        c->activeNotified_ = false;
        fixed_.Remove(c);
        frame_.Remove(c);
        late_.Remove(c);
        c->OnDeactivate();
    }
    // Routines end with their object's activity (a disabled behaviour keeps its routines).
    if (!c->owner_->ActiveInHierarchy())
        if (auto* b = dynamic_cast<Behaviour*>(c)) StopRoutinesOf(b);
}

void World::QueueDestroy(Object* object, double due) { destroyQueue_.push_back({ObjectRef(object), due}); }

void World::ProcessDestroyQueue(double now) {
    if (destroyQueue_.empty()) return;
    std::vector<Object*> due;
    for (auto& e : destroyQueue_)
        if (e.object && e.due <= now) due.push_back(e.object.get());
    // The due entries leave the queue before anything is destroyed, because destruction callbacks
    // may queue further objects and grow this vector.
    std::erase_if(destroyQueue_, [&](const DestroyEntry& e) { return !e.object || e.due <= now; });
    for (Object* o : due) DestroyNow(o);
}

// Works from the leaves up: children are torn down before their parent's components. The object is
// only marked and detached from the world's lists here; its memory goes when objects_ is swept.
// The indexed loop tolerates a children list that grows during a callback.
void World::DestroyRecursive(Object* o) {
    if (o->destroyed_) return;
    for (size_t i = 0; i < o->children_.size(); ++i) DestroyRecursive(o->children_[i]);
    for (auto& c : o->components_) {
        // A component whose object was never active got no OnCreate, so it gets no OnDestroy
        // either.
        if (c->created_) c->OnDestroy();
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
            StopRoutinesOf(b);
            CancelInvokes(b, {}, true);
        }
        fixed_.Remove(c.get());
        frame_.Remove(c.get());
        late_.Remove(c.get());
        std::erase(pendingStart_, c.get());
        c->EndLife();
    }
    o->destroyed_ = true;
    o->EndLife();
    --liveCount_;
}

void World::DestroyNow(Object* object) {
    if (!object || object->destroyed_) return;
    // Leave the hierarchy inactive first, so every component hears its deactivation.
    object->activeSelf_ = false;
    object->UpdateActiveInHierarchy(false);
    if (object->destroyed_) return;
    DestroyRecursive(object);
    if (object->parent_) {
        auto& sib = object->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), object), sib.end());
        object->parent_ = nullptr;
    }
    if (!stepping_) {
        std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->destroyed_; });
        fixed_.Compact();
        frame_.Compact();
        late_.Compact();
    }
}

void World::ClearScene() {
    std::vector<Object*> roots;
    for (auto& o : objects_)
        if (!o->destroyed_ && !o->parent_ && !o->kept_) roots.push_back(o.get());
    // Raising stepping_ stops DestroyNow from freeing objects, so the raw pointers in roots stay
    // valid. If one root's callback destroys another root, that one is still readable and is
    // skipped by its destroyed_ flag.
    ++stepping_;
    for (Object* r : roots) DestroyNow(r);
    --stepping_;
    std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->destroyed_; });
    fixed_.Compact();
    frame_.Compact();
    late_.Compact();
    std::erase_if(destroyQueue_, [](const DestroyEntry& e) { return !e.object; });
}

void World::Clear() {
    // Dropping the kept marks first lets ClearScene reach the kept objects too, so they also get
    // their callbacks before the lists are emptied.
    for (auto& o : objects_) o->kept_ = false;
    ClearScene();
    objects_.clear();
    routines_.clear();
    invokes_.clear();
    destroyQueue_.clear();
    pendingStart_.clear();
    fixed_ = {};
    frame_ = {};
    late_ = {};
    liveCount_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Stepping

void World::RunPendingStarts() {
    // A start may activate more components; they start in this same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        // A component switched off before its start keeps its place and waits. Reactivation queues
        // it a second time; the started_ test makes the duplicate harmless.
        if (!c || c->started_ || !c->activeNotified_) continue;
        c->started_ = true;
        c->OnStart();
    }
    std::erase_if(pendingStart_, [](Component* c) { return c->started_; });
}

template <class Fn>
void World::Step(StepList& list, uint8_t, Fn&& fn) {
    ++stepping_;
    // The size is read once, so a component activated by a callback has its first step in the next
    // pass.
    size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list.items[i];
        if (c && c->started_) fn(c);
    }
    --stepping_;
    if (!stepping_) list.Compact();
}

void World::RunFixedSteps() { Step(fixed_, Component::kStepFixed, [](Component* c) { c->OnFixedStep(); }); }
void World::RunFrames() { Step(frame_, Component::kStepFrame, [](Component* c) { c->OnFrame(); }); }
void World::RunLateFrames() { Step(late_, Component::kStepLate, [](Component* c) { c->OnLateFrame(); }); }

// ---------------------------------------------------------------------------------------------
// Routines

RoutineHandle World::StartRoutine(Behaviour* owner, Routine routine) {
    if (!routine.Valid() || !owner || !owner->Owner() || !owner->Owner()->ActiveInHierarchy()) return {};
    RoutineEntry e;
    e.id = nextRoutineId_++;
    e.owner = owner;
    e.top = routine.Release();
    e.top.promise().id = e.id;
    // Stored before the first resume, so that a stop requested from inside the routine's own first
    // part finds the entry.
    routines_.push_back(e);
    // Run the first part at once.
    ResumeRoutine(routines_.size() - 1);
    return RoutineHandle{e.id};
}

// Entries are only marked dead here (top cleared); RunRoutines compacts, so indices stay valid.
void World::ResumeRoutine(size_t index) {
    Routine::Handle innermost = routines_[index].top;
    while (innermost.promise().child && !innermost.promise().child.promise().done) innermost = innermost.promise().child;
    // While this is set, the stop functions only mark the entry, because a coroutine frame must
    // not be destroyed while it executes. The frame is destroyed below, once control has come
    // back.
    routines_[index].running = true;
    innermost.promise().wait = Routine::WaitKind::None;
    innermost.resume();
    RoutineEntry& e = routines_[index];  // the list may have grown meanwhile
    e.running = false;
    if (e.top.promise().done || e.stopped) {
        e.top.destroy();
        e.top = {};
    }
}

bool World::RoutineDue(Routine::Handle h) {
    while (h.promise().child && !h.promise().child.promise().done) h = h.promise().child;
    const auto& p = h.promise();
    const Time& t = GameTime();
    // The frame test comes first, so even a time wait that has already run out resumes no earlier
    // than wakeFrame. With a time scale of 0 game-time waits stand still while real-time waits go
    // on.
    if (t.frame < p.wakeFrame) return false;
    switch (p.wait) {
        case Routine::WaitKind::GameTime: return t.time >= p.wakeAt;
        case Routine::WaitKind::RealTime: return t.unscaledTime >= p.wakeAt;
        case Routine::WaitKind::Frame: return true;
        default: return false;
    }
}

void World::RunRoutines() {
    // Routines started during this pass already ran their first part; they wait for next frame.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = routines_[i];
        if (!e.top || e.stopped || e.running) continue;
        if (RoutineDue(e.top)) ResumeRoutine(i);
    }
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.top && !r.running; });
}

void World::StopRoutine(Behaviour* owner, RoutineHandle handle) {
    for (auto& r : routines_) {
        // The owner must match as well as the id, so one behaviour cannot stop another's routine
        // with its handle.
        if (r.id != handle.id || r.owner != owner || !r.top) continue;
        if (r.running) {
            r.stopped = true;
        } else {
            r.top.destroy();
            r.top = {};
        }
        return;
    }
}

void World::StopRoutinesOf(const Behaviour* owner) {
    for (auto& r : routines_)
        if (r.owner == owner && r.top) {
            if (r.running) r.stopped = true;
            else {
                r.top.destroy();
                r.top = {};
            }
        }
}

size_t World::RoutineCount() const {
    size_t n = 0;
    for (auto& r : routines_) n += r.top ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Delayed and repeating calls

void World::AddInvoke(Behaviour* owner, std::string name, double due, double period, std::function<void()> call) {
    // The current frame is stored with the call, and RunInvokes skips it until a later frame, so
    // even a delay of 0 does not run in the frame that asked for it.
    invokes_.push_back({owner, std::move(name), due, period, GameTime().frame, std::move(call), false});
}

bool World::IsInvoking(const Behaviour* owner, std::string_view name) const {
    for (auto& i : invokes_)
        if (i.owner == owner && !i.cancelled && i.name == name) return true;
    return false;
}

// Only marks entries, as this may be called from inside RunInvokes, which erases them after its
// loop. With all set the name is ignored.
void World::CancelInvokes(const Behaviour* owner, std::string_view name, bool all) {
    for (auto& i : invokes_)
        if (i.owner == owner && (all || i.name == name)) i.cancelled = true;
}

void World::RunInvokes() {
    const Time& t = GameTime();
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        // Copy out: a call may add invokes and reallocate the list.
        if (invokes_[i].cancelled || invokes_[i].frameAdded >= t.frame || invokes_[i].due > t.time) continue;
        std::function<void()> call = invokes_[i].call;
        // The next due time counts from the last due time, not from now, so a repeat does not
        // drift. With due 1.0, period 0.5 and the clock at 2.0, it runs now, moves to 1.5 and
        // catches up by one call per frame. A single call is marked spent before it runs, so
        // IsInvoking inside it no longer reports it.
        if (invokes_[i].period > 0) invokes_[i].due += invokes_[i].period;
        else invokes_[i].cancelled = true;
        call();
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
}

}  // namespace gh
