#include "engine/core/routine.h"

#include "engine/core/time.h"

namespace gh {

namespace {
// Routine frames by size class of 64 bytes; freed frames wait in a list threaded through
// themselves. Routines live on the main thread only.
constexpr std::size_t kFrameClass = 64;
constexpr std::size_t kPooledClasses = 32;  // frames up to 2 KiB
constexpr std::size_t kFramesPerBatch = 16;
struct FreeFrame {
    FreeFrame* next;
};
FreeFrame* gFreeFrames[kPooledClasses] = {};

std::size_t FrameClass(std::size_t size) { return (size + kFrameClass - 1) / kFrameClass; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = FrameClass(size);
    if (c >= kPooledClasses) return ::operator new(size);
    if (!gFreeFrames[c]) {
        // Frames come a batch at a time: a scene that once ran this many routines of a size at
        // once and now runs one more does not allocate in that frame. Pooled frames are never
        // given back, so a batch is never freed piecemeal.
        auto* batch = static_cast<unsigned char*>(::operator new(kFramesPerBatch * c * kFrameClass));
        for (std::size_t i = 0; i < kFramesPerBatch; ++i) {
            auto* f = reinterpret_cast<FreeFrame*>(batch + i * c * kFrameClass);
            f->next = gFreeFrames[c];
            gFreeFrames[c] = f;
        }
    }
    FreeFrame* f = gFreeFrames[c];
    gFreeFrames[c] = f->next;
    return f;
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t c = FrameClass(size);
    if (c >= kPooledClasses) return ::operator delete(frame);
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = gFreeFrames[c];
    gFreeFrames[c] = f;
}

using P = Routine::promise_type;

P::Transfer P::FinalAwaiter::await_suspend(Handle h) noexcept {
    h.promise().done = true;
    Handle parent = h.promise().parent;  // the waiting routine goes on at once
#ifdef __EMSCRIPTEN__
    if (parent) parent.resume();  // may destroy this frame: nothing of it is touched afterwards
#else
    if (parent) return parent;
    return std::noop_coroutine();
#endif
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

P::Transfer P::ChildAwaiter::await_suspend(Handle s) noexcept {
    self = s;
    child.promise().parent = s;
    s.promise().child = child;
    s.promise().wait = WaitKind::Child;
    // Run the inner routine's first part now.
#ifdef __EMSCRIPTEN__
    Handle c = child;
    c.resume();  // may resume (and end) the outer routine: this awaiter is not touched afterwards
#else
    return child;
#endif
}

void P::ChildAwaiter::await_resume() noexcept {
    if (self) {
        self.promise().child = {};
        self.promise().wait = WaitKind::None;
    }
}

}  // namespace gh
