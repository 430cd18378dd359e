// One headless frame of the two-storey test house with 1, 10 and 100 patrolling clowns: time per
// clown per frame, and heap allocations per frame once the level has settled.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "game/enemy/clowns_ai.h"
#include "game/foundation/shared_values.h"
#include "game/player/first_person_controller.h"

// --- every heap allocation of the process is counted ---------------------------------------------
static std::atomic<uint64_t> g_allocations{0};

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t al = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace gh;
using Json = nlohmann::json;

// The test house with `count` clowns spread over the ground floor, each patrolling three points.
std::string WriteLevel(int count) {
    std::ifstream in(std::string(GH_ENEMY_FIXTURES_DIR) + "/house.json");
    Json scene = Json::parse(in, nullptr, true, true);
    Json& objects = scene["objects"];
    std::vector<int> points;
    for (const Json& o : objects)
        if (o.value("template", "") == "templates/patrol_point.json" && o["position"][1] == 0) points.push_back(o["id"]);
    for (int i = 0; i < count; ++i) {
        const float x = 1.0f + float(i % 14), z = 1.0f + float((i / 14) % 7);
        Json clown = {{"id", 5000 + i},
                      {"name", "Clown" + std::to_string(i)},
                      {"template", "templates/clown.json"},
                      {"position", {x, 0, z}},
                      {"rotation", {0, (i * 37) % 360, 0}},
                      {"set", {{":ClownsAI.patrolPoints", points}}}};
        if (i == 0) {
            for (Json& o : objects)
                if (o.value("name", "") == "Clown") o = clown;
        } else {
            objects.push_back(clown);
        }
    }
    const std::string path = "/tmp/gh_enemy_bench_" + std::to_string(count) + ".json";
    std::ofstream(path) << scene.dump();
    return path;
}

// thinking=false switches every ClownsAI off after the settling frames (agents, bodies and
// figures stay), so the difference between the two runs is the behaviour's own share.
void RunFrames(benchmark::State& state, bool thinking) {
    const int count = int(state.range(0));
    SetLogEcho(false);
    shared::ResetForNewRun();
    RuntimeOptions options;
    options.engine.headless = true;
    options.engine.prefsPath = "-";
    options.engine.contentRoot = GH_BENCH_CONTENT_DIR;
    Runtime runtime(options);
    Store().SetFloat("Volume", 1.0f);
    LoadReport report;
    if (!Scenes().LoadSceneFile(WriteLevel(count), {"1", 3}, &report)) {
        state.SkipWithError(report.Text().c_str());
        return;
    }
    Engine& engine = runtime.engine();
    engine.RunFrame(1 / 60.f);
    // The player upstairs in ghost mode: every clown casts its ray each frame but none catches.
    Object* playerObject = FindObject("Player");
    auto* player = playerObject->Get<FirstPersonController>();
    playerObject->SetPosition({2, 4, 2});
    player->ghostMode = true;
    for (int i = 0; i < 600; ++i) engine.RunFrame(1 / 60.f);  // settle: paths found, pools grown

    if (!thinking)
        ForEachObject([](Object& o) {
            if (auto* c = o.Get<ClownsAI>()) c->SetEnabled(false);
        });
    const uint64_t allocationsBefore = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        engine.RunFrame(1 / 60.f);
        ++frames;
    }
    const double allocations = double(g_allocations.load() - allocationsBefore);
    state.counters["clowns"] = count;
    state.counters["allocs_per_frame"] = allocations / double(std::max<int64_t>(1, frames));
    state.counters["per_clown"] =
        benchmark::Counter(double(frames) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine.Shutdown();
}

void BM_FrameWithClowns(benchmark::State& state) { RunFrames(state, true); }
void BM_FrameWithoutClownsAI(benchmark::State& state) { RunFrames(state, false); }

}  // namespace

BENCHMARK(BM_FrameWithClowns)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithoutClownsAI)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
