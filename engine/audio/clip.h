// clip.h - part of audio.h: the decoded clip and its decoder, usable without the engine core.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;

// ---------------------------------------------------------------------------------------------
// AudioClip: decoded sound, interleaved stereo float frames at kMixRate.
class AudioClip {
public:
    AudioClip() = default;
    explicit AudioClip(std::vector<float> stereoFrames) : samples_(std::move(stereoFrames)) {}

    const float* Samples() const { return samples_.data(); }
    int Frames() const { return int(samples_.size() / kMixChannels); }
    float Length() const { return float(Frames()) / float(kMixRate); }

private:
    std::vector<float> samples_;
};

// Decodes WAV (any format SDL reads) or OGG Vorbis bytes; null with a message naming `name`.
std::shared_ptr<AudioClip> DecodeAudioClip(const unsigned char* data, size_t size, std::string_view name,
                                           std::string& error);

}  // namespace gh
