// routine.h - timed routines as C++20 coroutines.
//
//   Routine Blink() {
//       lamp->SetActive(false);
//       co_await WaitSeconds(0.5f);   // game time: stands still while the time scale is 0
//       lamp->SetActive(true);
//       co_await NextFrame();
//   }
//   RoutineHandle h = StartRoutine(Blink());   // runs up to the first wait at once
//
// A routine may co_await another Routine: the inner one runs its first part at once and the
// outer one goes on when it ends.
#pragma once
#include <cstddef>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace gh {

class Behaviour;

struct WaitSeconds {
    constexpr WaitSeconds(float s = 0) : seconds(s) {}
    float seconds;
};
// Unscaled time: goes on while the game is paused.
struct WaitRealSeconds {
    constexpr WaitRealSeconds(float s = 0) : seconds(s) {}
    float seconds;
};
struct NextFrame {};

struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind : uint8_t { None, GameTime, RealTime, Frame, Child };

    struct promise_type {
#ifdef __EMSCRIPTEN__
        // Browsers without WebAssembly's tail calls cannot hand over from one routine to the next
        // by a tail call: there the next routine is resumed by a plain call (a deeper stack only).
        using Transfer = void;
#else
        using Transfer = std::coroutine_handle<>;
#endif
        WaitKind wait = WaitKind::None;
        double wakeAt = 0;             // game or real time
        int64_t wakeFrame = 0;
        Handle parent{};               // routine waiting for this one
        Handle child{};                // routine this one waits for
        uint64_t id = 0;               // scheduler id (outermost routine only)
        bool done = false;

        // Frames come from a pool that keeps what it hands out: a routine started at every
        // patrol stop allocates nothing once the level has run a while.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            Transfer await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitRealSeconds w);
        std::suspend_always await_transform(NextFrame);
        struct ChildAwaiter {
            Handle child;
            Handle self{};
            bool await_ready() noexcept;
            Transfer await_suspend(Handle self) noexcept;
            void await_resume() noexcept;
        };
        ChildAwaiter await_transform(Routine& child);
        ChildAwaiter await_transform(Routine&& child) { return await_transform(child); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { Reset(); }

    Handle Release() { return std::exchange(h_, {}); }
    bool Valid() const { return bool(h_); }

private:
    explicit Routine(Handle h) : h_(h) {}
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_{};
};

}  // namespace gh
