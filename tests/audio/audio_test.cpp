// Sound: the mix of sources and the listener volume, one-shots, clip ends in headless frames,
// decoding of WAV and OGG content, and the errors for missing or broken clips.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace gh {
namespace {

constexpr float kFrameDt = 1.0f / 60.0f;

std::vector<unsigned char> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(GH_TEST_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A clip holding one constant value on both channels: mixes are then easy to read.
std::shared_ptr<AudioClip> ConstantClip(float value, int frames) {
    return std::make_shared<AudioClip>(std::vector<float>(size_t(frames) * 2, value));
}

class AudioTest : public ::testing::Test {
protected:
    AudioTest() {
        SetLogEcho(false);
        EngineOptions o;
        o.contentRoot = GH_TEST_CONTENT_DIR;
        o.prefsPath = "-";
        engine = std::make_unique<Engine>(o);
        RegisterAudioTypes();
        SetListenerVolume(1.0f);
        audio = std::make_unique<AudioSubsystem>();
        engine->AddSubsystem(audio.get());
    }
    ~AudioTest() override {
        engine->RemoveSubsystem(audio.get());
        engine.reset();
        audio.reset();
        SetListenerVolume(1.0f);
    }

    AudioSource* MakeSource(const char* name, Vec3 at = Vec3(0)) {
        Object* o = CreateObject(name);
        o->SetPosition(at);
        return o->Add<AudioSource>();
    }
    // Renders a block and returns its last frame (after any gain ramp has settled).
    std::pair<float, float> LastFrameOf(int frames) {
        buffer.assign(size_t(frames) * 2, -9.0f);
        audio->RenderMix(buffer.data(), frames);
        return {buffer[buffer.size() - 2], buffer[buffer.size() - 1]};
    }
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) engine->RunFrame(kFrameDt);
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<AudioSubsystem> audio;
    std::vector<float> buffer;
};

// --- mixing -----------------------------------------------------------------------------------

TEST_F(AudioTest, MixIsClipTimesSourceVolumeTimesListenerVolume) {
    struct Case {
        float sourceVolume, listenerVolume, expected;
    };
    const Case cases[] = {{1.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 0.25f}, {1.0f, 0.4f, 0.2f},
                          {0.5f, 0.5f, 0.125f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                          {3.0f, 1.0f, 0.5f}};  // volumes are clamped to 1
    AudioSource* s = MakeSource("Music");
    s->clip = ConstantClip(0.5f, kMixRate * 10);
    s->loop = true;
    s->Play();
    for (const Case& c : cases) {
        s->SetVolume(c.sourceVolume);
        SetListenerVolume(c.listenerVolume);
        auto [l, r] = LastFrameOf(512);
        EXPECT_NEAR(l, c.expected, 1e-5f) << "source " << c.sourceVolume << " listener " << c.listenerVolume;
        EXPECT_NEAR(r, c.expected, 1e-5f);
        // The next block is at the new level from its first frame.
        LastFrameOf(64);
        EXPECT_NEAR(buffer[0], c.expected, 1e-5f);
    }
    // Writing the field directly (as scene code may) counts as well.
    s->volume = 0.2f;
    SetListenerVolume(1.0f);
    EXPECT_NEAR(LastFrameOf(256).first, 0.1f, 1e-5f);
}

TEST_F(AudioTest, OverlappingOneShotsAddUpAndEndOnTheirOwn) {
    AudioSource* s = MakeSource("Player");
    const auto a = ConstantClip(0.1f, 1000);
    const auto b = ConstantClip(0.2f, 400);
    s->PlayOneShot(a);
    s->PlayOneShot(b);
    s->PlayOneShot(a, 0.5f);  // a second copy of the same clip at half volume
    EXPECT_FALSE(s->IsPlaying());  // one-shots are not the source's clip
    buffer.assign(1200 * 2, -9.0f);
    audio->RenderMix(buffer.data(), 1200);
    EXPECT_NEAR(buffer[2 * 0], 0.35f, 1e-5f);
    EXPECT_NEAR(buffer[2 * 399], 0.35f, 1e-5f);
    EXPECT_NEAR(buffer[2 * 400], 0.15f, 1e-5f);
    EXPECT_NEAR(buffer[2 * 999 + 1], 0.15f, 1e-5f);
    EXPECT_EQ(buffer[2 * 1000], 0.0f);
    EXPECT_EQ(audio->ActiveVoices(), 0);

    // A one-shot does not interrupt the playing clip, and a loud sum is held just under full
    // scale by the limiter, which lets go again once the peak has passed.
    s->clip = ConstantClip(0.7f, kMixRate * 2);
    s->Play();
    s->PlayOneShot(ConstantClip(0.6f, 100));
    LastFrameOf(50);
    EXPECT_NEAR(buffer[0], 0.891f, 1e-3f);
    EXPECT_NEAR(buffer[98], 0.891f, 1e-3f);
    EXPECT_LT(LastFrameOf(100).first, 0.7f);  // still coming back up
    EXPECT_NEAR(LastFrameOf(kMixRate).first, 0.7f, 1e-3f);
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(AudioTest, ManyOneShotsTakeOverTheOldestVoiceAndKeepLoops) {
    AudioSource* music = MakeSource("Music");
    music->clip = ConstantClip(0.01f, kMixRate);
    music->loop = true;
    music->Play();
    AudioSource* s = MakeSource("Steps");
    for (int i = 0; i < AudioSubsystem::kVoiceCount + 10; ++i) s->PlayOneShot(ConstantClip(0.001f, 4800));
    EXPECT_EQ(audio->ActiveVoices(), AudioSubsystem::kVoiceCount);
    EXPECT_TRUE(music->IsPlaying());
}

// --- clip ends, loops and the source's state in headless frames ------------------------------

TEST_F(AudioTest, NonLoopingClipEndsAfterItsLengthInFrameTime) {
    AudioSource* s = MakeSource("Door");
    s->clip = ConstantClip(0.3f, kMixRate / 2);  // 0.5 s = 30 frames of 1/60 s
    s->Play();
    RunFrames(29);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->PlaybackTime(), 29.0f / 60.0f, 1e-3f);
    RunFrames(1);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(audio->ActiveVoices(), 0);
    // Play again starts over from the beginning.
    s->Play();
    RunFrames(10);
    EXPECT_NEAR(s->PlaybackTime(), 10.0f / 60.0f, 1e-3f);
}

TEST_F(AudioTest, LoopingClipKeepsPlayingAndWraps) {
    AudioSource* s = MakeSource("Drone");
    s->clip = ConstantClip(0.3f, kMixRate / 10);  // 0.1 s
    s->loop = true;
    s->Play();
    RunFrames(120);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_LT(s->PlaybackTime(), 0.1f);
    EXPECT_NEAR(LastFrameOf(kMixRate / 4).first, 0.3f, 1e-5f);
    // Turning loop off lets the current pass finish.
    s->loop = false;
    RunFrames(7);
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioTest, PauseAndLostFocusHoldThePositionAndStopEndsEverything) {
    AudioSource* s = MakeSource("Radio");
    s->clip = ConstantClip(0.3f, kMixRate);
    s->Play();
    RunFrames(6);
    s->Pause();
    const float at = s->PlaybackTime();
    RunFrames(30);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->PlaybackTime(), at);
    EXPECT_EQ(LastFrameOf(64).first, 0.0f);
    s->UnPause();
    EXPECT_TRUE(s->IsPlaying());
    // Away from the window the game stands still, and so does the sound.
    engine->SetFocused(false);
    RunFrames(30);
    EXPECT_FLOAT_EQ(s->PlaybackTime(), at);
    engine->SetFocused(true);
    RunFrames(3);
    EXPECT_NEAR(s->PlaybackTime(), at + 3.0f / 60.0f, 1e-3f);
    s->PlayOneShot(ConstantClip(0.1f, kMixRate));
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(audio->ActiveVoices(), 0);
}

TEST_F(AudioTest, SettingTheSameClipKeepsPlayingAndAnotherStopsIt) {
    AudioSource* s = MakeSource("Music");
    const auto calm = ConstantClip(0.1f, kMixRate);
    const auto chase = ConstantClip(0.2f, kMixRate);
    s->SetClip(calm);
    s->Play();
    RunFrames(12);
    s->SetClip(calm);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->PlaybackTime(), 0.2f, 1e-3f);
    s->SetClip(chase);
    EXPECT_FALSE(s->IsPlaying());
    s->Play();
    EXPECT_NEAR(LastFrameOf(32).first, 0.2f, 1e-5f);
}

TEST_F(AudioTest, SourcesStopWhenTheirObjectGoesAway) {
    AudioSource* a = MakeSource("Window");
    a->clip = ConstantClip(0.2f, kMixRate);
    a->loop = true;
    a->Play();
    a->PlayOneShot(ConstantClip(0.2f, kMixRate));
    a->Owner()->SetActive(false);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(audio->ActiveVoices(), 0);
    a->Play();  // an inactive source stays silent
    EXPECT_FALSE(a->IsPlaying());

    AudioSource* b = MakeSource("Clown");
    b->clip = ConstantClip(0.2f, kMixRate);
    b->Play();
    Destroy(b->Owner());
    RunFrames(1);
    EXPECT_EQ(audio->ActiveVoices(), 0);
    EXPECT_EQ(LastFrameOf(64).first, 0.0f);
}

TEST_F(AudioTest, PlayOnStartPlaysWhenTheSourceBecomesActive) {
    Object* o = CreateObject("Menu");
    o->SetActive(false);
    auto* s = o->Add<AudioSource>();
    s->clip = ConstantClip(0.2f, kMixRate);
    s->playOnStart = true;
    EXPECT_FALSE(s->IsPlaying());
    o->SetActive(true);
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(AudioTest, PositionedSourcesFadeWithDistanceAndPanToTheirSide) {
    Object* player = CreateObject("Player");
    player->SetTag("Player");
    struct Case {
        Vec3 at;
        float blend;
        float left, right;
    };
    // min 1 m, max 11 m: gain = (1/d) * (11 - d) / 10; at full pan the far side keeps 28 %, so
    // a phone's single speaker still carries the sound.
    const Case cases[] = {
        {{0, 0, 0.5f}, 1.0f, 0.5f, 0.5f},                 // inside minDistance, straight ahead
        {{0, 0, 2.0f}, 1.0f, 0.225f, 0.225f},             // 0.5 * 0.9 * 0.5
        {{6.0f, 0, 0}, 1.0f, 0.28f * 0.5f / 12, 0.5f / 12}, // to the right: 0.5 * (1/6) * (5/10)
        {{-2.0f, 0, 0}, 1.0f, 0.225f, 0.28f * 0.225f},    // to the left
        {{0, 0, 20.0f}, 1.0f, 0.0f, 0.0f},        // beyond maxDistance
        {{0, 0, 20.0f}, 0.0f, 0.5f, 0.5f},        // flat sources ignore distance
        {{0, 0, 20.0f}, 0.5f, 0.25f, 0.25f},      // half way between
    };
    for (const Case& c : cases) {
        AudioSource* s = MakeSource("Clown", c.at);
        s->clip = ConstantClip(0.5f, kMixRate);
        s->spatialBlend = c.blend;
        s->minDistance = 1.0f;
        s->maxDistance = 11.0f;
        s->Play();
        auto [l, r] = LastFrameOf(256);
        EXPECT_NEAR(l, c.left, 1e-4f) << "at " << c.at.x << "," << c.at.z << " blend " << c.blend;
        EXPECT_NEAR(r, c.right, 1e-4f) << "at " << c.at.x << "," << c.at.z << " blend " << c.blend;
        s->Stop();
    }
    // Turning the listener around swaps the sides.
    player->SetRotation(EulerDegrees(0, 180, 0));
    AudioSource* s = MakeSource("Clown", {-2.0f, 0, 0});
    s->clip = ConstantClip(0.5f, kMixRate);
    s->spatialBlend = 1.0f;
    s->maxDistance = 11.0f;
    s->Play();
    auto [l, r] = LastFrameOf(256);
    EXPECT_NEAR(l, 0.28f * 0.225f, 1e-4f);
    EXPECT_NEAR(r, 0.225f, 1e-4f);
}

// --- capture ------------------------------------------------------------------------------------

TEST_F(AudioTest, CaptureWritesEveryFrameOfTheMixToAWav) {
    const std::string path = (std::filesystem::temp_directory_path() / ("gh_audio_capture_test_" + std::to_string(getpid()) + ".wav")).string();
    ASSERT_TRUE(audio->StartCapture(path));
    AudioSource* s = MakeSource("Music");
    s->clip = ConstantClip(0.25f, kMixRate);
    s->loop = true;
    s->Play();
    RunFrames(60);
    audio->StopCapture();
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    const auto clip = DecodeAudioClip(bytes.data(), bytes.size(), path, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->Frames(), kMixRate);  // one second of 1/60 s frames
    EXPECT_NEAR(clip->Samples()[2 * 1000], 0.25f, 1e-3f);
    std::remove(path.c_str());

    std::string why;
    EXPECT_FALSE(audio->StartCapture("/nonexistent-folder/x.wav", &why));
    EXPECT_NE(why.find("/nonexistent-folder/x.wav"), std::string::npos) << why;
}

// --- decoding ----------------------------------------------------------------------------------

// Counts rising zero crossings of the first channel: the tone's pitch survives resampling.
int RisingCrossings(const AudioClip& c) {
    const int ch = c.Channels();
    int n = 0;
    for (int i = 1; i < c.Frames(); ++i) n += c.Samples()[ch * (i - 1)] < 0 && c.Samples()[ch * i] >= 0;
    return n;
}

TEST(AudioClipDecode, WavAndOggKeepTheirChannelsAtTheMixRate) {
    struct Case {
        const char* file;
        float seconds;
        int cycles;  // of the first channel
        int channels;
    };
    const Case cases[] = {{"tone_22050_mono.wav", 0.5f, 220, 1},
                          {"tone_48000_u8.wav", 0.25f, 250, 2},
                          {"tone_44100_stereo.ogg", 1.0f, 440, 2}};
    for (const Case& c : cases) {
        const auto bytes = ReadFixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        std::string error;
        const auto clip = DecodeAudioClip(bytes.data(), bytes.size(), c.file, error);
        ASSERT_TRUE(clip) << error;
        EXPECT_NEAR(clip->Length(), c.seconds, 0.005f) << c.file;
        EXPECT_EQ(clip->Channels(), c.channels) << c.file;
        EXPECT_NEAR(RisingCrossings(*clip), c.cycles, 2) << c.file;
        float peak = 0;
        for (int i = 0; i < clip->Frames() * clip->Channels(); ++i) peak = std::max(peak, std::fabs(clip->Samples()[i]));
        EXPECT_NEAR(peak, 0.5f, 0.06f) << c.file;
    }
}

TEST(AudioClipDecode, BrokenFilesSayWhichFileAndWhatIsWrong) {
    struct Case {
        std::vector<unsigned char> bytes;
        const char* name;
        const char* says;
    };
    const std::string junk = "this is not sound at all";
    std::vector<unsigned char> damaged = ReadFixture("tone_44100_stereo.ogg");
    damaged[damaged.size() / 2] ^= 0x5A;
    const Case cases[] = {
        {ReadFixture("truncated.ogg"), "audio/truncated.ogg", "OGG Vorbis: file ends or breaks at byte"},
        {damaged, "audio/damaged.ogg", "damaged Ogg page at byte"},
        {ReadFixture("broken_header.wav"), "audio/broken_header.wav", "WAV"},
        {std::vector<unsigned char>(junk.begin(), junk.end()), "audio/notes.ogg", "neither a WAV nor an OGG"},
        {{}, "audio/empty.wav", "empty"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeAudioClip(c.bytes.data(), c.bytes.size(), c.name, error)) << c.name;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A long Vorbis clip at the mix rate stays encoded and plays exactly as its decoded sound would,
// round its loop point, after a stretch nobody listened to, and with a pitch.
TEST_F(AudioTest, LongClipsPlayFromTheirEncodedBytesLikeTheDecodedSound) {
    const auto bytes = ReadFixture("tone_48000_mono_10s.ogg");
    std::string error;
    const auto encoded = DecodeAudioClip(bytes.data(), bytes.size(), "tone_48000_mono_10s.ogg", error);
    ASSERT_TRUE(encoded) << error;
    ASSERT_TRUE(encoded->IsEncoded());
    EXPECT_LT(encoded->Bytes(), 20000u);
    EXPECT_NEAR(encoded->Length(), 10.0f, 0.01f);
    // The same sound decoded in full, as the reference.
    std::vector<float> pcm(size_t(encoded->Frames()));
    ClipStream whole;
    ASSERT_TRUE(whole.Open(*encoded));
    ASSERT_EQ(whole.Read(pcm.data(), encoded->Frames(), false), encoded->Frames());
    const auto reference = std::make_shared<AudioClip>(1, pcm);

    struct Case {
        float pitch;
        float skipSeconds;  // advanced with nobody listening first
        float listenSeconds;
    };
    for (const Case c : {Case{1.0f, 0.0f, 10.5f}, Case{1.0f, 9.7f, 0.6f}, Case{1.5f, 3.0f, 5.0f}}) {
        AudioSource* a = MakeSource("Encoded");
        AudioSource* b = MakeSource("Decoded");
        for (auto [s, clip] : {std::pair{a, encoded}, std::pair{b, reference}}) {
            s->clip = clip;
            s->loop = true;
            s->pitch = c.pitch;
            s->Play();
        }
        RunFrames(int(c.skipSeconds * 60));
        b->Stop();
        const int frames = int(c.listenSeconds * kMixRate);
        std::vector<float> withEncoded(size_t(frames) * 2);
        audio->RenderMix(withEncoded.data(), frames);
        a->Stop();
        b->clip = reference;
        b->Play();
        RunFrames(int(c.skipSeconds * 60));
        std::vector<float> withDecoded(size_t(frames) * 2);
        audio->RenderMix(withDecoded.data(), frames);
        b->Stop();
        float worst = 0;
        for (size_t i = 0; i < withEncoded.size(); ++i) worst = std::max(worst, std::fabs(withEncoded[i] - withDecoded[i]));
        EXPECT_LT(worst, 2e-3f) << "pitch " << c.pitch << " after " << c.skipSeconds << " s";
    }
}

TEST_F(AudioTest, ClipsLoadThroughTheAssetLayerAndStayAcrossScenes) {
    std::string error;
    auto clip = LoadAudioClip("audio/door_open.ogg", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_GT(clip->Length(), 0.5f);
    EXPECT_EQ(LoadAudioClip("audio/door_open.ogg"), clip);  // decoded once
    const AudioClip* decoded = clip.get();
    const size_t kept = KeptAudioClipBytes();
    // Nobody holds it any more and the asset cache is trimmed, as between scenes: still the same.
    clip.reset();
    TrimAssetCache();
    EXPECT_EQ(LoadAudioClip("audio/door_open.ogg").get(), decoded);
    EXPECT_EQ(KeptAudioClipBytes(), kept);

    error.clear();
    EXPECT_FALSE(LoadAudioClip("audio/no_such_sound.ogg", &error));
    EXPECT_NE(error.find("audio/no_such_sound.ogg"), std::string::npos) << error;
}

// From start-up on, every clip of the content is decoded a slice per frame; afterwards a level's
// clips come from what is kept, sample for sample what a load would have decoded.
TEST(AudioWarmUp, DecodesTheContentsClipsAheadOfNeedInSlices) {
    SetLogEcho(false);
    EngineOptions o;
    o.contentRoot = GH_TEST_CONTENT_DIR;
    o.prefsPath = "-";
    Engine engine(o);
    RegisterAudioTypes();
    ForgetKeptAudioClips();
    AudioOptions ao;
    ao.warmUpClips = true;
    AudioSubsystem audio(ao);
    engine.AddSubsystem(&audio);
    engine.RunFrame(1.0f / 60);
    const int waiting = audio.ClipsToWarm();
    EXPECT_GT(waiting, 20);
    int frames = 1;
    while (audio.ClipsToWarm() > 0 && frames < 2000) engine.RunFrame(1.0f / 60), ++frames;
    EXPECT_EQ(audio.ClipsToWarm(), 0);
    EXPECT_GT(frames, 20);  // a slice a frame, not all at once
    const size_t kept = KeptAudioClipBytes();
    const auto warmed = LoadAudioClip("audio/caught.ogg");
    EXPECT_EQ(KeptAudioClipBytes(), kept);  // nothing new was decoded
    ASSERT_TRUE(warmed);
    const auto bytes = ReadContentBytes("audio/caught.ogg");
    std::string error;
    const auto direct = DecodeAudioClip(bytes->data(), bytes->size(), "caught", error);
    ASSERT_TRUE(direct) << error;
    ASSERT_EQ(warmed->Frames(), direct->Frames());
    ASSERT_EQ(warmed->Channels(), direct->Channels());
    for (int i = 0; i < direct->Frames() * direct->Channels(); i += 97)
        ASSERT_NEAR(warmed->Samples()[i], direct->Samples()[i], 1e-6f) << i;
    engine.RemoveSubsystem(&audio);
    ForgetKeptAudioClips();
}

// Scene files carry sources by field name; a missing clip refuses the scene with its place.
TEST_F(AudioTest, ScenesCarrySourcesAndReportMissingClips) {
    const auto dir = std::filesystem::temp_directory_path();
    auto write = [&](const char* name, const std::string& text) {
        const std::string path = (dir / (std::to_string(::getpid()) + "_" + name)).string();
        std::ofstream(path) << text;
        return path;
    };
    const std::string good = write("gh_audio_scene_good.json", R"({"objects": [{"name": "Menu", "components": [
        {"type": "AudioSource", "clip": "audio/menu_music.ogg", "volume": 0.25, "loop": true,
         "playOnStart": true, "pitch": 1.0, "spatialBlend": 0, "minDistance": 2, "maxDistance": 30}]}]})");
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(good, {"menu", 0}, &report)) << report.Text();
    AudioSource* s = FindObject("Menu")->Get<AudioSource>();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_TRUE(s->loop);
    EXPECT_FLOAT_EQ(s->Volume(), 0.25f);
    EXPECT_FLOAT_EQ(s->minDistance, 2.0f);

    const std::string bad = write("gh_audio_scene_bad.json", R"({"objects": [{"name": "Radio", "components": [
        {"type": "AudioSource", "clip": "audio/no_such_music.ogg"}]}]})");
    EXPECT_FALSE(Scenes().LoadSceneFile(bad, {"bad", 1}, &report));
    const std::string text = report.Text();
    for (const char* part : {"gh_audio_scene_bad.json", "Radio", "clip", "audio/no_such_music.ogg"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing in: " << text;
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

TEST_F(AudioTest, EveryGeneratedGameSoundDecodes) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(GH_TEST_CONTENT_DIR) + "/audio")) {
        if (e.path().extension() != ".ogg") continue;
        std::string error;
        const auto clip = LoadAudioClip("audio/" + e.path().filename().string(), &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_GT(clip->Length(), 0.02f) << e.path();
        ++count;
    }
    EXPECT_GE(count, 29);
}

}  // namespace
}  // namespace gh
