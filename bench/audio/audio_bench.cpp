// The mix per game frame: raw voice mixing, and a whole headless frame of positioned sources.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/mixer.h"
#include "engine/core/assets.h"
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

// 10 ms of sound (480 frames) with 32 positioned mono voices, each filtered, all into the reverb.
void BM_MixTenMsWith32VoicesAndReverb(benchmark::State& state) {
    Mixer mixer;
    std::vector<float> mono(size_t(kMixRate) * 2);
    uint32_t x = 3;
    for (float& v : mono) v = float((x = x * 1664525u + 1013904223u) >> 8) / float(1 << 24) - 0.5f;
    const auto clip = std::make_shared<AudioClip>(1, std::move(mono));
    mixer.SetReverb(0.3f, 0.6f);
    for (int i = 0; i < 32; ++i) {
        Mixer::VoiceStart start;
        start.loop = true;
        start.gainLeft = 0.3f + 0.02f * float(i);
        start.gainRight = 0.9f - 0.02f * float(i);
        start.lowpass = 0.2f + 0.02f * float(i);
        start.reverbSend = 1.0f;
        start.pitch = i % 4 ? 1.0f : 1.07f;
        mixer.Start(clip, start);
    }
    std::vector<float> out(480 * 2);
    for (auto _ : state) {
        mixer.Render(out.data(), 480);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_MixTenMsWith32VoicesAndReverb);

// Every clip the level templates name (the player's, a clown's, a window's), loaded as a level
// does: cold (first time in a run) and kept (the level entered again, or after the menu).
std::vector<std::string> LevelClips() {
    std::set<std::string> clips;
    const std::regex clipPath("\"(audio/[^\"]+)\"");
    for (const auto& e : std::filesystem::directory_iterator(std::string(GH_BENCH_CONTENT_DIR) + "/templates")) {
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string t = text.str();
        for (std::sregex_iterator m(t.begin(), t.end(), clipPath), end; m != end; ++m) clips.insert((*m)[1]);
    }
    return {clips.begin(), clips.end()};
}

void BM_LoadLevelClips(benchmark::State& state) {
    SetLogEcho(false);
    EngineOptions o;
    o.prefsPath = "-";
    o.contentRoot = GH_BENCH_CONTENT_DIR;
    Engine engine(o);
    RegisterAudioTypes();
    const auto clips = LevelClips();
    const bool kept = state.range(0) != 0;
    ForgetKeptAudioClips();
    for (const auto& c : clips) LoadAudioClip(c);
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            ForgetKeptAudioClips();
            TrimAssetCache();
            state.ResumeTiming();
        }
        for (const auto& c : clips) benchmark::DoNotOptimize(LoadAudioClip(c));
    }
    state.counters["clips"] = double(clips.size());
    state.counters["kept_MB"] = double(KeptAudioClipBytes()) / 1e6;
    ForgetKeptAudioClips();
}
BENCHMARK(BM_LoadLevelClips)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh
