// The frame loop with 1,000 objects carrying simple behaviours: time per object per frame and
// heap allocations per frame in steady state (the aim is none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Spins, bobs and now and then waits: the kind of work a prop or a lamp does.
class Bobber : public gh::Behaviour {
public:
    float phase = 0;
    int waits = 0;
    void OnStart() override { StartRoutine(Blink()); }
    void OnFrame() override {
        phase += gh::GameTime().delta;
        gh::Vec3 p = Owner()->LocalPosition();
        p.y = 0.1f * phase;
        Owner()->SetLocalPosition(p);
    }
    void OnFixedStep() override { phase *= 0.999f; }
    gh::Routine Blink() {
        while (true) {
            co_await gh::WaitSeconds(0.5f);
            ++waits;
        }
    }
};

void BM_FrameLoop(benchmark::State& state) {
    gh::SetLogEcho(false);
    gh::EngineOptions o;
    o.prefsPath = "-";
    gh::Engine engine(o);
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) gh::CreateObject("Prop")->Add<Bobber>();
    for (int i = 0; i < 120; ++i) engine.RunFrame(1.0f / 60);  // reach steady state
    long before = gAllocations.load();
    long frames = 0;
    for (auto _ : state) {
        engine.RunFrame(1.0f / 60);
        ++frames;
    }
    long allocations = gAllocations.load() - before;
    state.counters["ns_per_object_frame"] =
        benchmark::Counter(double(frames) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
}
BENCHMARK(BM_FrameLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
