// The game's own mix, captured from a real headless run (--audio-capture): winning a level is
// heard as the win stinger over the ducked music.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

namespace gh {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<AudioClip> Decode(const fs::path& p) {
    const auto b = Bytes(p);
    std::string error;
    auto clip = DecodeAudioClip(b.data(), b.size(), p.string(), error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// Loudness every 10 ms, both channels together.
std::vector<double> Envelope(const AudioClip& c) {
    const int hop = kMixRate / 100, ch = c.Channels();
    std::vector<double> e;
    for (int start = 0; start + hop <= c.Frames(); start += hop) {
        double sum = 0;
        for (int i = start; i < start + hop; ++i)
            for (int k = 0; k < ch; ++k) sum += double(c.Samples()[i * ch + k]) * c.Samples()[i * ch + k];
        e.push_back(std::sqrt(sum / (hop * ch)));
    }
    return e;
}

// Best normalised correlation of `part` against `whole` for offsets in [from, to] (in hops).
double BestMatch(const std::vector<double>& whole, const std::vector<double>& part, int from, int to, int& at) {
    double best = -1;
    for (int off = std::max(0, from); off <= to && off + int(part.size()) <= int(whole.size()); ++off) {
        double ab = 0, aa = 0, bb = 0, ma = 0, mb = 0;
        for (size_t i = 0; i < part.size(); ++i) ma += whole[off + i], mb += part[i];
        ma /= double(part.size());
        mb /= double(part.size());
        for (size_t i = 0; i < part.size(); ++i) {
            const double a = whole[off + i] - ma, b = part[i] - mb;
            ab += a * b, aa += a * a, bb += b * b;
        }
        const double r = ab / std::sqrt(std::max(1e-18, aa * bb));
        if (r > best) best = r, at = off;
    }
    return best;
}

TEST(GameMix, WinningALevelPlaysTheWinStinger) {
    const fs::path dir = fs::temp_directory_path();
    // Names of its own: the release and sanitizer suites may run side by side on one machine.
    const std::string pid = std::to_string(getpid());
    const fs::path timeline = dir / ("gh_win_timeline_" + pid + ".txt"), capture = dir / ("gh_win_capture_" + pid + ".wav");
    std::ofstream(timeline) << "2.0 call Player:FirstPersonController.WinGame\n";
    const std::string cmd = std::string(GH_GAME_BINARY) + " --headless --scene 1 --seed 4 --prefs - --pref Volume=1" +
                            " --pref MusicVolume=1 --seconds 5 --input " + timeline.string() + " --audio-capture " +
                            capture.string() + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    const auto mix = Decode(capture);
    const auto stinger = Decode(fs::path(GH_TEST_CONTENT_DIR) / "audio/level_complete.ogg");
    ASSERT_TRUE(mix && stinger);
    const auto heard = Envelope(*mix);
    auto shape = Envelope(*stinger);
    shape.resize(std::min<size_t>(shape.size(), 200));  // its first two seconds
    int at = 0;
    // The stinger's rise and fall is there, starting when the level was won, and it stands out.
    EXPECT_GT(BestMatch(heard, shape, 190, 215, at), 0.8);
    EXPECT_NEAR(at, 200, 5);
    // Its first second against the second before the win: clearly louder (+6 dB), though the
    // music goes down under it.
    double before = 0, after = 0;
    for (int i = 100; i < 195; ++i) before += heard[size_t(i)];
    for (int i = 205; i < 300; ++i) after += heard[size_t(i)];
    EXPECT_GT(after, before * 2.0);
    fs::remove(timeline);
    fs::remove(capture);
}

// Level 1 with the player standing at the start: its clown patrols 8 m off behind two walls,
// then comes for the player. The heartbeat and the breathing follow it.
TEST(GameMix, HeartbeatAndBreathRiseAsTheClownComes) {
    // A name of its own: the release and sanitizer suites may run side by side on one machine.
    const fs::path timeline = fs::temp_directory_path() / ("gh_dread_timeline_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream t(timeline);
        t << "0.1 watch Player:FirstPersonController.isChased\n";
        for (int second = 1; second <= 30; ++second)
            t << second << " probe Player/Dread/Heartbeat:AudioSource.volume\n"
              << second << " probe Player/Dread/Breath:AudioSource.volume\n";
    }
    const std::string cmd = std::string(GH_GAME_BINARY) + " --headless --scene 1 --seed 4 --prefs - --pref Volume=1" +
                            " --seconds 30.5 --input " + timeline.string() + " --events - 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    fs::remove(timeline);
    // The probed volumes in order, heartbeat then breath, once a second.
    std::vector<double> heart, breath;
    for (size_t at = 0; (at = out.find("\"kind\":\"probe\"", at)) != std::string::npos; ++at) {
        const double value = std::stod(out.substr(out.find("\"value\":", at) + 8));
        (heart.size() == breath.size() ? heart : breath).push_back(value);
    }
    ASSERT_EQ(heart.size(), 30u) << out;
    ASSERT_EQ(breath.size(), 30u) << out;
    EXPECT_LT(heart[4], 0.2);  // at 5 s, far: a faint heartbeat at most
    EXPECT_EQ(breath[4], 0.0); // and no breathing
    EXPECT_GT(*std::max_element(heart.begin(), heart.end()), 0.6);   // chased, the clown close
    EXPECT_GT(*std::max_element(breath.begin(), breath.end()), 0.2);
    EXPECT_NE(out.find("\"value\":true"), std::string::npos) << "the clown never gave chase";
}

}  // namespace
}  // namespace gh
