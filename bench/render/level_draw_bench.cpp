// Built levels drawn at 1280x720 through SDL's offscreen driver (on a machine without a GPU that
// is the software rasteriser; LP_NUM_THREADS sets its threads): the median frame and the draw
// calls per frame with the scenery merged per room (the game's way) and with every renderer drawn
// on its own (the old way), and with the scenery merged but every surface drawn by the one full
// shader (as before each kind of draw got its own), or with everything in view drawn, also what
// the walls hide, in the same run. The player stands at the start and turns a full
// circle in eight steps, a step a frame, while the clowns patrol; the mood pass is on. The
// headless runs are the same frames without a GPU (the submission's own work). Under callgrind,
// --toggle-collect=*DrawTimedFrame* counts the measured frames alone (LP_NUM_THREADS=0 keeps the
// rasteriser on this thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/render/render.h"
#include "game/player/first_person_controller.h"

namespace {

__attribute__((noinline)) void DrawTimedFrame(gh::Engine& engine) { engine.RunFrame(1.0f / 60); }

void DrawLevel(benchmark::State& state, bool batching, bool drawn = true, bool fullShader = false, bool occlusion = true) {
    const int level = int(state.range(0));
    gh::SetLogEcho(false);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    gh::RuntimeOptions options;
    options.engine.prefsPath = "-";
    gh::Runtime runtime(options);  // headless: its own renderer stays out of the frame
    std::string error;
    if (!gh::LoadBuildList(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runtime.engine().RemoveSubsystem(&runtime.render());
    gh::AppSettings().Override("render.shaderVariants", fullShader ? "false" : "true", nullptr);
    gh::AppSettings().Override("render.occlusion", occlusion ? "true" : "false", nullptr);
    // GH_DRAW_SET="name=value,name=value" overrides settings (render.mood=false, say) to weigh
    // one part of the frame against the rest in the same build.
    if (const char* set = std::getenv("GH_DRAW_SET")) {
        std::string all = set;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find(',', at);
            if (end == std::string::npos) end = all.size();
            const std::string pair = all.substr(at, end - at);
            if (const size_t eq = pair.find('='); eq != std::string::npos)
                gh::AppSettings().Override(pair.substr(0, eq), pair.substr(eq + 1), nullptr);
            at = end + 1;
        }
    }
    gh::RenderOptions ro;
    ro.headless = !drawn;
    ro.vsync = false;
    ro.finishFrames = true;
    ro.staticBatching = batching;
    ro.occlusionHeadless = true;  // the headless runs measure the renderer's whole work
    // GH_DRAW_SIZE=WxH draws another window size (the phone's 844x390, say) instead of 1280x720.
    if (const char* size = std::getenv("GH_DRAW_SIZE")) {
        int w = 0, h = 0;
        if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) ro.width = w, ro.height = h;
    }
    gh::RenderSubsystem render(ro);
    if (drawn && !render.HasWindow()) {
        state.SkipWithError(("no GL context: " + render.StartError()).c_str());
        return;
    }
    runtime.engine().AddSubsystem(&render);
    gh::LoadReport report;
    const bool loaded = gh::Scenes().LoadSceneNow(std::to_string(level), &report);
    runtime.engine().RunFrame(1.0f / 60);
    gh::Object* player = gh::FindObject("Player");
    if (!loaded || !player) {
        state.SkipWithError(("level " + std::to_string(level) + ": " + (loaded ? "no player" : report.Text())).c_str());
        runtime.engine().RemoveSubsystem(&render);
        return;
    }
    // The benchmark turns the player itself; nobody catches it.
    if (auto* fpc = player->Get<gh::FirstPersonController>()) fpc->ghostMode = true, fpc->SetEnabled(false);
    const gh::Vec3 start = player->Position();
    for (int i = 0; i < 30; ++i) runtime.engine().RunFrame(1.0f / 60);  // uploads, first lights

    std::vector<double> frames;
    frames.reserve(4096);
    std::vector<double> byHeading[8];  // for GH_DRAW_HEADINGS=1
    int drawCalls = 0, sceneDrawCalls = 0, triangles = 0, skinnedTriangles = 0;
    int64_t step = 0;
    const char* shots = drawn ? std::getenv("GH_DRAW_SHOTS") : nullptr;
    for (auto _ : state) {
        player->SetPosition(start);
        player->SetLocalEulerDegrees({0, float(step % 8) * 45.0f, 0});
        ++step;
        // GH_DRAW_SHOTS=DIR keeps the first turn's eight headings as PNGs, to compare pictures
        // before and after a change to the shaders.
        if (shots && step <= 8)
            render.RequestScreenshot(std::string(shots) + "/level" + std::to_string(level) + "_" + std::to_string(step - 1) + ".png");
        const auto t0 = std::chrono::steady_clock::now();
        DrawTimedFrame(runtime.engine());
        const auto t1 = std::chrono::steady_clock::now();
        frames.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        byHeading[(step - 1) % 8].push_back(frames.back());
        drawCalls = std::max(drawCalls, render.Stats().drawCalls);
        triangles = std::max(triangles, render.Stats().triangles);
        skinnedTriangles = std::max(skinnedTriangles, render.Stats().skinnedTriangles);
        sceneDrawCalls = std::max(sceneDrawCalls, render.Stats().sceneDrawCalls);
    }
    std::sort(frames.begin(), frames.end());
    // GH_DRAW_HEADINGS=1 adds each heading's own median, to see where a change pays and where it costs.
    if (std::getenv("GH_DRAW_HEADINGS"))
        for (int h = 0; h < 8; ++h) {
            auto& f = byHeading[h];
            std::sort(f.begin(), f.end());
            state.counters["h" + std::to_string(h) + "_ms"] = f.empty() ? 0.0 : f[f.size() / 2];
        }
    state.counters["median_ms"] = frames.empty() ? 0.0 : frames[frames.size() / 2];
    state.counters["max_draw_calls"] = drawCalls;
    state.counters["max_scene_draw_calls"] = sceneDrawCalls;
    state.counters["max_triangles"] = triangles;
    state.counters["max_skinned_triangles"] = skinnedTriangles;
    state.counters["merged_renderers"] = render.Stats().mergedRenderers;
    state.SetLabel(render.DeviceName());
    runtime.engine().RemoveSubsystem(&render);
}

void BM_LevelMerged(benchmark::State& state) { DrawLevel(state, true); }
void BM_LevelUnmerged(benchmark::State& state) { DrawLevel(state, false); }
void BM_LevelMergedFullShader(benchmark::State& state) { DrawLevel(state, true, true, true); }
// Everything in view drawn, also what the walls hide.
void BM_LevelMergedAllInView(benchmark::State& state) { DrawLevel(state, true, true, false, false); }
void BM_LevelMergedHeadless(benchmark::State& state) { DrawLevel(state, true, false); }
void BM_LevelUnmergedHeadless(benchmark::State& state) { DrawLevel(state, false, false); }

}  // namespace

BENCHMARK(BM_LevelMerged)->Arg(1)->Arg(14)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LevelUnmerged)->Arg(1)->Arg(14)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Every surface through the one full shader, as before the kinds of draw were told apart.
BENCHMARK(BM_LevelMergedFullShader)->Arg(1)->Arg(14)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LevelMergedAllInView)->Arg(1)->Arg(14)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LevelMergedFullShader)->Name("BM_LevelMergedFullShaderTurn")->Arg(14)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
// One full turn exactly, for counting instructions under callgrind.
BENCHMARK(BM_LevelMerged)->Name("BM_LevelMergedTurn")->Arg(1)->Arg(14)->Arg(15)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelUnmerged)->Name("BM_LevelUnmergedTurn")->Arg(14)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelMergedHeadless)->Arg(14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelMergedHeadless)->Name("BM_LevelMergedHeadlessTurn")->Arg(14)->Iterations(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelUnmergedHeadless)->Arg(14)->Unit(benchmark::kMicrosecond);
