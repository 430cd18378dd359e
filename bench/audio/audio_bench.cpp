// The mix per game frame: raw voice mixing, and a whole headless frame of positioned sources.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace gh {
namespace {

std::shared_ptr<AudioClip> Noise(int frames) {
    std::vector<float> s(size_t(frames) * 2);
    uint32_t x = 1;
    for (float& v : s) v = float((x = x * 1664525u + 1013904223u) >> 8) / float(1 << 24) - 0.5f;
    return std::make_shared<AudioClip>(std::move(s));
}

// One frame's worth (800 frames at 60 Hz) with n voices, at pitch 1 or resampled.
void BM_MixVoices(benchmark::State& state) {
    Mixer mixer;
    const auto clip = Noise(kMixRate * 4);
    Mixer::VoiceStart start;
    start.loop = true;
    start.pitch = state.range(1) ? 1.13f : 1.0f;
    for (int i = 0; i < state.range(0); ++i) mixer.Start(clip, start);
    std::vector<float> out(800 * 2);
    for (auto _ : state) {
        mixer.Render(out.data(), 800);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 800);
}
BENCHMARK(BM_MixVoices)->ArgsProduct({{8, 32, 64}, {0, 1}});

// A headless frame with the capture on: gains of positioned sources against the player, then the mix.
void BM_AudioFrame(benchmark::State& state) {
    SetLogEcho(false);
    EngineOptions o;
    o.prefsPath = "-";
    Engine engine(o);
    AudioSubsystem audio;
    engine.AddSubsystem(&audio);
    audio.StartCapture("/dev/null");
    Object* player = CreateObject("Player");
    player->SetTag("Player");
    const auto clip = Noise(kMixRate * 2);
    for (int i = 0; i < state.range(0); ++i) {
        auto* s = CreateObject("Clown")->Add<AudioSource>();
        s->Owner()->SetPosition(Vec3(float(i % 8) - 4, 0, float(i / 8)));
        s->clip = clip;
        s->loop = true;
        s->spatialBlend = 1;
        s->Play();
    }
    for (auto _ : state) engine.RunFrame(1.0f / 60.0f);
    engine.RemoveSubsystem(&audio);
}
BENCHMARK(BM_AudioFrame)->Arg(8)->Arg(32);

}  // namespace
}  // namespace gh
