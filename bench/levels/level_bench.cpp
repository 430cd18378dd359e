// Each built level: load time (read, instantiate, navigation mesh from the cache), and one headless
// frame of the largest level, with the process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/automation.h"
#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "game/ads/advertise_script.h"
#include "game/player/first_person_controller.h"
#include "tests/support/alloc_count.h"

namespace {

std::string LevelFile(int n) {
    auto p = gh::ResolveContentPath("scenes/levels/" + std::to_string(n) + ".json");
    return p && std::filesystem::exists(*p) ? *p : std::string();
}

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

gh::RuntimeOptions Options() {
    gh::RuntimeOptions ro;
    ro.engine.prefsPath = "-";
    return ro;
}

void BM_LoadLevel(benchmark::State& state) {
    gh::SetLogEcho(false);
    gh::Runtime runtime(Options());
    int n = int(state.range(0));
    std::string file = LevelFile(n);
    if (file.empty()) {
        state.SkipWithError("level not built");
        return;
    }
    size_t objects = 0;
    for (auto _ : state) {
        gh::LoadReport report;
        if (!gh::Scenes().LoadSceneFile(file, {std::to_string(n), n + 2}, &report)) {
            state.SkipWithError(report.Text().c_str());
            return;
        }
        objects = 0;
        gh::ForEachObject([&](gh::Object&) { ++objects; });
    }
    state.counters["objects"] = double(objects);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_LoadLevel)->DenseRange(1, 15)->Unit(benchmark::kMillisecond);

// The level with the most objects, one frame at a time once it has settled.
void BM_FrameOfLargestLevel(benchmark::State& state) {
    gh::SetLogEcho(false);
    gh::Runtime runtime(Options());
    int best = 0;
    size_t most = 0;
    for (int n = 1; n <= 15; ++n) {
        std::string f = LevelFile(n);
        if (f.empty() || !gh::Scenes().LoadSceneFile(f, {std::to_string(n), n + 2})) continue;
        size_t count = 0;
        gh::ForEachObject([&](gh::Object&) { ++count; });
        if (count > most) most = count, best = n;
    }
    if (!best) {
        state.SkipWithError("no level built");
        return;
    }
    gh::Scenes().LoadSceneFile(LevelFile(best), {std::to_string(best), best + 2});
    for (int i = 0; i < 120; ++i) runtime.engine().RunFrame(1.0f / 60);
    for (auto _ : state) runtime.engine().RunFrame(1.0f / 60);
    state.counters["level"] = best;
    state.counters["objects"] = double(most);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_FrameOfLargestLevel)->Unit(benchmark::kMicrosecond);

// Level 14 as the game plays it (the ad manager of the run, the event stream's log listener
// with no stream open), the player standing still in ghost mode: every allocation of the main thread per
// frame (malloc and friends, so Bullet, Detour and stb count too), after settling for
// `range(0)` seconds.
void BM_IdleFrameOfLevel14(benchmark::State& state) {
    gh::SetLogEcho(false);
    gh::Runtime runtime(Options());
    gh::ConnectEventStream();
    std::string file = LevelFile(14);
    std::string err;
    if (file.empty() || !gh::LoadBuildList(&err)) {
        state.SkipWithError("level 14 not built");
        return;
    }
    gh::CreateObject("Ads")->Add<gh::AdvertiseScript>();
    for (int i = 0; i < 60; ++i) runtime.engine().RunFrame(1.0f / 60);  // its loads answered, as after the menu
    gh::Scenes().LoadSceneNow("14");
    runtime.engine().RunFrame(1.0f / 60);
    if (gh::Object* player = gh::FindObject("Player"))  // nobody catches it: the clowns just patrol
        if (auto* fpc = player->Get<gh::FirstPersonController>()) fpc->ghostMode = true;
    for (int64_t i = 0; i < state.range(0) * 60; ++i) runtime.engine().RunFrame(1.0f / 60);
    uint64_t allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        gh::alloc_count::Start();
        runtime.engine().RunFrame(1.0f / 60);
        gh::alloc_count::Stop();
        allocations += gh::alloc_count::Count();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<int64_t>(1, frames));
    gh::SetLogListener(nullptr);
}
BENCHMARK(BM_IdleFrameOfLevel14)->Arg(10)->Arg(300)->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace
