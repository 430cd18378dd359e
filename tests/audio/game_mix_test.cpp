// The game's own mix, captured from a real headless run (--audio-capture): winning a level is
// heard as the win stinger over the ducked music.
#include <gtest/gtest.h>

#include <sys/wait.h>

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
    const fs::path timeline = dir / "gh_win_timeline.txt", capture = dir / "gh_win_capture.wav";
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

}  // namespace
}  // namespace gh
