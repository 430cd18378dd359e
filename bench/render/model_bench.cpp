// Models: reading every model under content/models from a cold start (file, container, buffers,
// images decoded), and the frame cost of four clowns playing their walk against four standing in
// their rest pose, drawn through SDL's offscreen driver and headless (the CPU side: poses, joint
// palettes, culling, batching).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/render/model.h"
#include "engine/render/render.h"

using namespace gh;

namespace {

std::vector<std::filesystem::path> ModelFiles() {
    std::vector<std::filesystem::path> files;
    std::filesystem::path dir = std::filesystem::path(GH_BENCH_CONTENT_DIR) / "models";
    // directory_iterator throws on a missing folder, so this test turns that case into an empty
    // list, which the caller reports as a skipped run.
    if (std::filesystem::is_directory(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".glb") files.push_back(e.path());
    // The order in which a folder is listed is not specified; sorting makes every run read the
    // files in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

void BM_LoadAllModelsCold(benchmark::State& state) {
    const auto files = ModelFiles();
    if (files.empty()) {
        state.SkipWithError("no models under content/models");
        return;
    }
    size_t bytes = 0;
    int triangles = 0;
    for (auto _ : state) {
        // Reset on each pass so that the counters describe one reading of all the models, however
        // many passes are run.
        bytes = 0;
        triangles = 0;
        for (const auto& f : files) {
            // The file is read inside the timed loop, so reading counts along with parsing.
            std::ifstream in(f, std::ios::binary);
            std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), {}};
            bytes += data.size();
            std::string error;
            auto m = render::ParseGlb(data.data(), data.size(), f.filename().string(), error);
            // One model that fails to parse ends the whole benchmark with the parser's message, so
            // no time is given for a partial set.
            if (!m) {
                state.SkipWithError(error.c_str());
                return;
            }
            triangles += m->TriangleCount();
            benchmark::DoNotOptimize(m);
        }
    }
    state.counters["models"] = double(files.size());
    state.counters["triangles"] = triangles;
    // Bytes are divided by 1,048,576, so 3,145,728 bytes show as 3.
    state.counters["MB"] = double(bytes) / (1 << 20);
}

void RunClowns(benchmark::State& state, bool drawn, bool animated) {
    SetLogEcho(false);
    // The final 0 leaves a driver already set in the environment as it is. This has to come before
    // the renderer is created.
    if (drawn) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    RegisterRenderTypes();
    EngineOptions eo;
    eo.prefsPath = "-";
    eo.contentRoot = GH_BENCH_CONTENT_DIR;
    Engine engine(eo);
    std::string error;
    // Loaded once and shared by all four clowns through the pointer, so loading stays out of the
    // timed frames.
    std::shared_ptr<Model> clown = LoadModel("models/clown.glb", &error);
    if (!clown) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderOptions ro;
    ro.headless = !drawn;
    // Waiting for the display's refresh would hide the real cost of a frame.
    ro.vsync = false;
    ro.finishFrames = true;
    // Declared after the engine and so destroyed before it, which is why it is removed from the
    // engine at the end. The early return below comes before it is added and needs no removal.
    RenderSubsystem render(ro);
    if (drawn && !render.HasWindow()) {
        state.SkipWithError(("no GL context: " + render.StartError()).c_str());
        return;
    }
    engine.AddSubsystem(&render);
    Object* eye = CreateObject("Eye");
    eye->SetPosition({0, 1.6f, -4});
    eye->Add<Camera>();
    Object* lamp = CreateObject("Lamp");
    lamp->SetPosition({0, 2.6f, -1});
    lamp->Add<Light>()->range = 9;
    Object* floor = CreateObject("Floor");
    floor->SetLocalScale({10, 0.1f, 10});
    floor->Add<MeshRenderer>();
    for (int i = 0; i < 4; ++i) {
        Object* o = CreateObject("Clown");
        // The clowns stand 1.2 m apart and centred on the camera's x: -1.8, -0.6, 0.6 and 1.8.
        o->SetPosition({-1.8f + 1.2f * float(i), 0, 0});
        o->SetLocalEulerDegrees({0, 180, 0});
        ModelRenderer* r = o->Add<ModelRenderer>();
        r->model = clown;
        // Even clowns walk and odd ones run, so two clips are in play at once; the static runs
        // leave the clip unset.
        if (animated) r->clip = i % 2 ? "run" : "walk";
    }
    engine.RunFrame(1.0f / 60);  // first frame uploads meshes and textures
    for (auto _ : state) engine.RunFrame(1.0f / 60);
    // A rate counter is divided by the measured time: 100 frames in half a second show as 200.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["scene_draw_calls"] = render.Stats().sceneDrawCalls;
    state.counters["skinned_draw_calls"] = render.Stats().skinnedDrawCalls;
    state.counters["triangles_per_clown"] = clown->TriangleCount();
    state.counters["joints"] = clown->skins.empty() ? 0 : double(clown->skins[0].joints.size());
    state.SetLabel(render.DeviceName());
    engine.RemoveSubsystem(&render);
}

void BM_FourClownsAnimatedOffscreen(benchmark::State& state) { RunClowns(state, true, true); }
void BM_FourClownsStaticOffscreen(benchmark::State& state) { RunClowns(state, true, false); }
void BM_FourClownsAnimatedHeadless(benchmark::State& state) { RunClowns(state, false, true); }
void BM_FourClownsStaticHeadless(benchmark::State& state) { RunClowns(state, false, false); }

}  // namespace

BENCHMARK(BM_LoadAllModelsCold)->Unit(benchmark::kMillisecond);
// The offscreen runs go by the wall clock, since drawing may happen on other threads or a GPU,
// which the default, this thread's CPU time, would miss.
BENCHMARK(BM_FourClownsAnimatedOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourClownsStaticOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourClownsAnimatedHeadless)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourClownsStaticHeadless)->Unit(benchmark::kMicrosecond);
