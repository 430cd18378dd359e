#include "engine/core/routine.h"

#include "engine/core/time.h"

namespace gh {

using P = Routine::promise_type;

std::coroutine_handle<> P::FinalAwaiter::await_suspend(Handle h) noexcept {
    h.promise().done = true;
    if (Handle parent = h.promise().parent) return parent;  // the waiting routine goes on at once
    return std::noop_coroutine();
}

// Every wait resumes at the earliest in the next frame, even a wait of zero seconds.
std::suspend_always P::await_transform(WaitSeconds w) {
    wait = WaitKind::GameTime;
    wakeAt = GameTime().time + double(w.seconds);
    wakeFrame = GameTime().frame + 1;
    return {};
}

std::suspend_always P::await_transform(WaitRealSeconds w) {
    wait = WaitKind::RealTime;
    wakeAt = GameTime().unscaledTime + double(w.seconds);
    wakeFrame = GameTime().frame + 1;
    return {};
}

std::suspend_always P::await_transform(NextFrame) {
    wait = WaitKind::Frame;
    wakeFrame = GameTime().frame + 1;
    return {};
}

P::ChildAwaiter P::await_transform(Routine& child) {
    // The inner frame is owned by the awaiting frame's temporary and destroyed with it.
    return ChildAwaiter{child.h_};
}

bool P::ChildAwaiter::await_ready() noexcept { return !child || child.done(); }

std::coroutine_handle<> P::ChildAwaiter::await_suspend(Handle s) noexcept {
    self = s;
    child.promise().parent = s;
    s.promise().child = child;
    s.promise().wait = WaitKind::Child;
    return child;  // run the inner routine's first part now
}

void P::ChildAwaiter::await_resume() noexcept {
    if (self) {
        self.promise().child = {};
        self.promise().wait = WaitKind::None;
    }
}

}  // namespace gh
