// Frames per second and draw calls of a furnished room (floor, walls, 30 furniture boxes, four
// lights) at 1280x720: drawn through SDL's offscreen driver straight to the window, through the
// mood pass at full and at half render scale, and the same frame headless (the CPU side alone:
// culling, batching, overlay).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/render/overlay.h"
#include "engine/render/render.h"

using namespace gh;

namespace {

// Times whole engine frames over one scene that is rebuilt for each run. Add makes a single box
// object; BuildRoom combines such boxes with a camera and lights; RunRoom creates the engine and
// the renderer, attaches the renderer, builds the room, registers an overlay painter and only then
// enters the timed loop. The benchmark functions differ just in the flags they hand to RunRoom.
// Engine and renderer are locals of RunRoom, so a run starts with new ones, while the painter and
// the renderer's registration are undone by hand at its end.
MeshRenderer* Add(const char* name, const char* mesh, Vec3 pos, Vec3 scale, const char* texture = "",
                  Color color = {1, 1, 1, 1}) {
    Object* o = CreateObject(name);
    o->SetPosition(pos);
    o->SetLocalScale(scale);
    MeshRenderer* m = o->Add<MeshRenderer>();
    m->mesh = mesh;
    m->texture = texture;
    m->color = color;
    m->worldUV = *texture != 0;
    return m;
}

void BuildRoom() {
    Object* player = CreateObject("Player");
    player->SetPosition({0, 1.6f, -5.5f});
    player->SetLocalEulerDegrees({10, 0, 0});
    player->Add<Camera>()->fieldOfView = 70;
    Light* torch = player->Add<Light>();
    torch->type = "spot";
    torch->intensity = 3;
    torch->range = 14;
    torch->color = {1, 0.95f, 0.8f, 1};

    Add("Floor", "box", {0, -0.05f, 0}, {12, 0.1f, 12}, "textures/wood_floor.png");
    Add("Ceiling", "box", {0, 3.05f, 0}, {12, 0.1f, 12}, "textures/plaster.png");
    Add("North", "box", {0, 1.5f, 6}, {12, 3, 0.2f}, "textures/wallpaper.png");
    Add("South", "box", {0, 1.5f, -6}, {12, 3, 0.2f}, "textures/wallpaper.png");
    Add("East", "box", {6, 1.5f, 0}, {0.2f, 3, 12}, "textures/plaster.png");
    Add("West", "box", {-6, 1.5f, 0}, {0.2f, 3, 12}, "textures/plaster.png");
    // A fixed seed restarts the sequence, so repeated runs of a benchmark draw their furniture
    // from the same random numbers.
    SeedRandom(3);
    const char* textures[] = {"", "textures/door_wood.png", "textures/carpet.png"};
    for (int i = 0; i < 30; ++i) {
        Vec3 size(RandomRange(0.4f, 1.6f), RandomRange(0.3f, 2.0f), RandomRange(0.4f, 1.2f));
        // Half the height as the centre puts the base at y = 0, which is also the floor's top
        // (-0.05 + 0.1 / 2). A box 1.2 high is centred at 0.6.
        Vec3 pos(RandomRange(-5.0f, 5.0f), size.y * 0.5f, RandomRange(-3.0f, 5.0f));
        Add("Furniture", "box", pos, size, textures[i % 3], {RandomRange(0.3f, 0.7f), 0.3f, 0.2f, 1});
    }
    const Vec3 lamps[] = {{-3, 2.6f, 3}, {3, 2.6f, 3}, {0, 2.6f, -1}};
    for (Vec3 p : lamps) {
        Object* o = CreateObject("Lamp");
        o->SetPosition(p);
        Light* l = o->Add<Light>();
        l->intensity = 2.5f;
        l->range = 7;
    }
}

// mood: the final full-screen pass; scale: the scene's share of the 1280x720 window.
void RunRoom(benchmark::State& state, bool drawn, bool mood = false, float scale = 1.0f) {
    SetLogEcho(false);
    // The final 0 keeps a driver that the environment already names. SDL reads the variable when
    // its video starts, so it is set before the renderer is built.
    if (drawn) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    RegisterRenderTypes();
    EngineOptions eo;
    eo.prefsPath = "-";
    eo.contentRoot = GH_BENCH_CONTENT_DIR;
    Engine engine(eo);
    RenderOptions ro;
    ro.headless = !drawn;
    ro.vsync = false;
    ro.finishFrames = true;
    ro.moodPass = mood;
    ro.renderScale = scale;
    RenderSubsystem render(ro);
    // The renderer is not attached yet, so this early return has nothing to detach.
    if (drawn && !render.HasWindow()) {
        state.SkipWithError(("no GL context: " + render.StartError()).c_str());
        return;
    }
    engine.AddSubsystem(&render);
    BuildRoom();
    // A small interface on top, as in play: a bar and a few buttons.
    int painter = AddOverlayPainter(0, [] {
        DrawOverlayQuad({20, 20}, {300, 24}, {0.1f, 0.1f, 0.1f, 0.7f});
        DrawOverlayQuad({22, 22}, {200, 20}, {0.8f, 0.7f, 0.2f, 1});
        for (int i = 0; i < 4; ++i) DrawOverlayQuad({1100.0f, 400.0f + i * 70.0f}, {140, 60}, {1, 1, 1, 0.3f});
    });
    engine.RunFrame(1.0f / 60);  // first frame uploads meshes and textures
    // The step is fixed at 1/60 s however long a frame really takes, so a slow machine simulates
    // the same time per iteration as a fast one.
    for (auto _ : state) engine.RunFrame(1.0f / 60);
    RemoveOverlayPainter(painter);
    // As a rate, the count is divided by the measured time: 300 iterations in 2 s give 150.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = render.Stats().drawCalls;
    state.counters["scene_draw_calls"] = render.Stats().sceneDrawCalls;
    state.counters["instances"] = render.Stats().instances;
    state.SetLabel(render.DeviceName());
    // Declared after the engine, the renderer is destroyed first, so it is detached while it still
    // exists.
    engine.RemoveSubsystem(&render);
}

void BM_FurnishedRoomOffscreen(benchmark::State& state) { RunRoom(state, true); }
void BM_FurnishedRoomMoodOffscreen(benchmark::State& state) { RunRoom(state, true, true); }
void BM_FurnishedRoomMoodHalfScaleOffscreen(benchmark::State& state) { RunRoom(state, true, true, 0.5f); }
void BM_FurnishedRoomHeadless(benchmark::State& state) { RunRoom(state, false); }

}  // namespace

BENCHMARK(BM_FurnishedRoomOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FurnishedRoomMoodOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FurnishedRoomMoodHalfScaleOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime();
// Without UseRealTime the fps rate here is based on CPU time, whereas the drawn runs use wall
// time, which includes waiting for the driver.
BENCHMARK(BM_FurnishedRoomHeadless)->Unit(benchmark::kMicrosecond);
