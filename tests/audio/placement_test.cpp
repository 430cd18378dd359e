// Where a sound is heard from, measured on the captured mix: a source walking past the
// listener, a closed door between them, stingers over the music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace gh {
namespace {

constexpr float kFrameDt = 1.0f / 60.0f;

// Deterministic broadband noise, mono: every frequency is there to be cut or kept.
std::shared_ptr<AudioClip> NoiseClip(float seconds, float level) {
    std::vector<float> s(size_t(seconds * kMixRate));
    uint32_t x = 7;
    for (float& v : s) v = level * (float((x = x * 1664525u + 1013904223u) >> 8) / float(1 << 23) - 1.0f);
    return std::make_shared<AudioClip>(1, std::move(s));
}

// Level of a stretch of the mix: per side, and of its upper band alone (first differences
// weigh highs up; their share of the whole falls when the sound is muffled).
struct Stretch {
    double left = 0, right = 0, high = 0;
    double Level() const { return std::sqrt((left + right) / 2); }
    double HighShare() const { return high / std::max(1e-12, (left + right) / 2); }
};

Stretch Measure(const AudioClip& mix, float from, float to) {
    Stretch m;
    const int a = std::max(1, int(from * kMixRate)), b = std::min(mix.Frames(), int(to * kMixRate));
    const float* s = mix.Samples();
    for (int i = a; i < b; ++i) {
        m.left += double(s[2 * i]) * s[2 * i];
        m.right += double(s[2 * i + 1]) * s[2 * i + 1];
        const double d = (s[2 * i] + s[2 * i + 1] - s[2 * i - 2] - s[2 * i - 1]) * 0.5;
        m.high += d * d;
    }
    const double n = std::max(1, b - a);
    m.left /= n;
    m.right /= n;
    m.high /= n;
    return m;
}

class PlacementTest : public ::testing::Test {
protected:
    PlacementTest() : engine(Options()) {
        SetLogEcho(false);
        RegisterPhysicsTypes();
        RegisterAudioTypes();
        SetListenerVolume(1.0f);
        engine.AddSubsystem(&physics);
        engine.AddSubsystem(&audio);
        listener = CreateObject("Player");
        listener->SetTag("Player");
        listener->SetPosition(Vec3(0, 1, 0));
    }
    ~PlacementTest() override {
        engine.RemoveSubsystem(&audio);
        engine.RemoveSubsystem(&physics);
    }
    static EngineOptions Options() {
        EngineOptions o;
        o.prefsPath = "-";
        return o;
    }

    AudioSource* Clown(Vec3 at) {
        Object* o = CreateObject("Clown");
        o->SetPosition(at);
        AudioSource* s = o->Add<AudioSource>();
        s->clip = NoiseClip(1.0f, 0.3f);
        s->loop = true;
        s->spatialBlend = 1.0f;
        s->minDistance = 1.5f;
        s->maxDistance = 22.0f;
        return s;
    }

    // Runs frames with the capture on and gives the captured mix back.
    std::shared_ptr<AudioClip> Capture(int frames, const std::function<void(int)>& eachFrame = {}) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string file = "gh_capture_" + name + "_" + std::to_string(::getpid()) + ".wav";
        const std::string path = (std::filesystem::temp_directory_path() / file).string();
        EXPECT_TRUE(audio.StartCapture(path));
        for (int i = 0; i < frames; ++i) {
            if (eachFrame) eachFrame(i);
            engine.RunFrame(kFrameDt);
        }
        audio.StopCapture();
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string error;
        auto clip = DecodeAudioClip(bytes.data(), bytes.size(), path, error);
        std::remove(path.c_str());
        EXPECT_TRUE(clip) << error;
        return clip;
    }

    Engine engine;
    PhysicsSubsystem physics;
    AudioSubsystem audio;
    Object* listener = nullptr;
};

// Walking from ahead-right, past the listener, to the left and away.
TEST_F(PlacementTest, AClownWalkingPastGetsLouderAndPansWithIt) {
    AudioSource* clown = Clown({8, 0, 10});
    clown->Play();
    const Vec3 from(8, 0, 10), to(-8, 0, 1);
    const auto mix = Capture(240, [&](int i) { clown->Owner()->SetPosition(from + (to - from) * (float(i) / 240.0f)); });
    ASSERT_TRUE(mix);
    const Stretch first = Measure(*mix, 0.0f, 0.5f), middle = Measure(*mix, 2.2f, 2.7f), last = Measure(*mix, 3.5f, 4.0f);
    // Closest near the middle (about 4.6 m against 12.8 m at the start): well over 6 dB louder.
    EXPECT_GT(middle.Level(), first.Level() * 2.0) << first.Level() << " -> " << middle.Level();
    EXPECT_GT(first.right, first.left * 2.0);  // right side first
    EXPECT_GT(last.left, last.right * 2.0);    // then the left
    EXPECT_GT(last.right, 0.0);                // the far side is never silent
}

TEST_F(PlacementTest, AClosedDoorBetweenCutsTheHighsAndSomeLevel) {
    AudioSource* clown = Clown({0, 0, 6});
    clown->Play();
    Object* door = CreateObject("Door");
    door->SetPosition(Vec3(0, 1.1f, 3));
    door->Add<BoxCollider>()->size = Vec3(1.0f, 2.2f, 0.06f);
    Capture(20);  // settle
    const auto closed = Capture(60);
    door->SetActive(false);  // opened out of the way
    Capture(20);
    const auto open = Capture(60);
    ASSERT_TRUE(closed && open);
    const Stretch c = Measure(*closed, 0.3f, 1.0f), o = Measure(*open, 0.3f, 1.0f);
    EXPECT_LT(c.HighShare(), o.HighShare() * 0.25) << c.HighShare() << " vs " << o.HighShare();  // -6 dB and more
    EXPECT_LT(c.Level(), o.Level() * 0.8);
    EXPECT_GT(c.Level(), o.Level() * 0.05);  // muffled, still there to hear
}

TEST_F(PlacementTest, StingersPullTheMusicDownAndLetItBackAfter) {
    Object* m = CreateObject("Music");
    AudioSource* music = m->Add<AudioSource>();
    music->clip = std::make_shared<AudioClip>(1, std::vector<float>(size_t(kMixRate) * 4, 0.4f));
    music->loop = true;
    music->bus = "music";
    music->Play();
    AudioSource* fx = CreateObject("Player audio")->Add<AudioSource>();
    const auto stinger = std::make_shared<AudioClip>(1, std::vector<float>(size_t(kMixRate / 2), 0.1f));
    const auto mix = Capture(150, [&](int i) {
        if (i == 30) fx->PlayStinger(stinger);
        if (i == 60) fx->PlayOneShot(stinger);  // a plain one-shot ducks nothing
    });
    ASSERT_TRUE(mix);
    auto at = [&](float t) { return mix->Samples()[2 * int(t * kMixRate)]; };
    EXPECT_NEAR(at(0.4f), 0.4f, 1e-3f);
    EXPECT_NEAR(at(0.9f), 0.4f * 0.25f + 0.1f, 0.01f);   // ducked under the stinger
    EXPECT_GT(at(1.2f), at(1.05f));                         // coming back while the one-shot plays
    EXPECT_NEAR(at(2.45f), 0.4f, 0.01f);                    // back in full
}

}  // namespace
}  // namespace gh
