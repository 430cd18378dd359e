// world.h - engine-internal: the object store, stepping lists, routines, delayed calls and
// destruction. Game code uses the functions of object.h instead.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace gh {

class World {
public:
    static World& Get();

    // --- objects ----------------------------------------------------------------------------
    // A new object that is not yet active in the hierarchy (scene building); Activate() it after.
    Object* Spawn(std::string name, Object* parent);
    void Activate(Object* root);
    void DestroyNow(Object* object);
    void QueueDestroy(Object* object, double dueGameTime);
    void ProcessDestroyQueue(double now);
    // Destroys every object not kept across loads.
    void ClearScene();
    // Scene building sets state before anything is active, without callbacks.
    void SetActiveSelfQuiet(Object* o, bool active) { o->activeSelf_ = active; }
    void SetEnabledQuiet(Component* c, bool enabled) { c->enabled_ = enabled; }
    void Attach(Object& o, std::unique_ptr<Component> c, const TypeInfo* type) { o.AttachComponent(std::move(c), type); }
    bool IsKept(const Object* o) const { return o->kept_; }
    void Keep(Object* o) { o->kept_ = true; }
    void Clear();
    const std::vector<std::unique_ptr<Object>>& Objects() const { return objects_; }
    size_t LiveCount() const { return liveCount_; }

    // --- component notifications (called by Object and Component) ---------------------------
    void ComponentBecameActive(Component* c);
    void ComponentBecameInactive(Component* c);

    // --- stepping -----------------------------------------------------------------------------
    void RunPendingStarts();
    void RunFixedSteps();
    void RunFrames();
    void RunLateFrames();

    // --- routines and delayed calls -------------------------------------------------------------
    RoutineHandle StartRoutine(Behaviour* owner, Routine routine);
    void StopRoutine(Behaviour* owner, RoutineHandle handle);
    void StopRoutinesOf(const Behaviour* owner);
    void RunRoutines();
    size_t RoutineCount() const;

    void AddInvoke(Behaviour* owner, std::string name, double due, double period, std::function<void()> call);
    bool IsInvoking(const Behaviour* owner, std::string_view name) const;
    void CancelInvokes(const Behaviour* owner, std::string_view name, bool all);
    void RunInvokes();

private:
    struct StepList {
        std::vector<Component*> items;
        size_t holes = 0;
        void Add(Component* c);
        void Remove(Component* c);
        void Compact();
    };
    struct RoutineEntry {
        uint64_t id = 0;
        Behaviour* owner = nullptr;
        Routine::Handle top{};
        bool running = false;
        bool stopped = false;
    };
    struct InvokeEntry {
        Behaviour* owner = nullptr;
        std::string name;
        double due = 0;
        double period = -1;
        int64_t frameAdded = 0;
        std::function<void()> call;
        bool cancelled = false;
    };
    struct DestroyEntry {
        ObjectRef object;
        double due = 0;
    };

    void DestroyRecursive(Object* o);
    void ResumeRoutine(size_t index);
    static bool RoutineDue(Routine::Handle h);
    template <class Fn>
    void Step(StepList& list, uint8_t mask, Fn&& fn);

    std::vector<std::unique_ptr<Object>> objects_;
    size_t liveCount_ = 0;
    uint64_t nextSerial_ = 1;
    StepList fixed_, frame_, late_;
    std::vector<Component*> pendingStart_;
    std::vector<RoutineEntry> routines_;
    uint64_t nextRoutineId_ = 1;
    std::vector<InvokeEntry> invokes_;
    std::vector<DestroyEntry> destroyQueue_;
    int stepping_ = 0;
};

}  // namespace gh
