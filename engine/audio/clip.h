// clip.h - part of audio.h: the decoded clip and its decoder, usable without the engine core.
//
// A clip is in the mixer's own format: float samples at kMixRate, mono or interleaved stereo, so
// nothing is resampled or converted while a level loads or plays. Long Vorbis clips at the mix
// rate (music, ambient beds) stay encoded and are decoded by the voice that plays them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;
// Vorbis clips at the mix rate at least this long are played from their encoded bytes.
inline constexpr float kStreamFromSeconds = 8.0f;

// Where a voice is mixed: effects, music (stepping back under stingers), ambience (the same).
enum class AudioBus : uint8_t { Effects, Music, Ambience };
inline constexpr int kAudioBusCount = 3;

// ---------------------------------------------------------------------------------------------
// AudioClip: sound at kMixRate, 1 or 2 channels.
class AudioClip {
public:
    AudioClip() = default;
    // Interleaved stereo frames.
    explicit AudioClip(std::vector<float> stereoFrames) : AudioClip(2, std::move(stereoFrames)) {}
    AudioClip(int channels, std::vector<float> samples)
        : samples_(std::move(samples)), channels_(channels == 1 ? 1 : 2),
          frames_(int(samples_.size() / size_t(channels_))) {}
    // A clip decoded while it plays: Vorbis bytes at kMixRate, `frames` long, needing
    // `decoderBytes` of decoder memory.
    static std::shared_ptr<AudioClip> Encoded(std::vector<unsigned char> vorbis, int channels, int frames,
                                              int decoderBytes);

    // Null for an encoded clip.
    const float* Samples() const { return samples_.empty() ? nullptr : samples_.data(); }
    int Channels() const { return channels_; }
    int Frames() const { return frames_; }
    float Length() const { return float(frames_) / float(kMixRate); }
    bool IsEncoded() const { return !vorbis_.empty(); }
    const std::vector<unsigned char>& Vorbis() const { return vorbis_; }
    int DecoderBytes() const { return decoderBytes_; }
    // Memory the clip holds, for budgets and the load benchmark.
    size_t Bytes() const { return samples_.size() * sizeof(float) + vorbis_.size(); }

private:
    std::vector<float> samples_;
    std::vector<unsigned char> vorbis_;
    int channels_ = 2;
    int frames_ = 0;
    int decoderBytes_ = 0;
};

// Decodes WAV (any format SDL reads) or OGG Vorbis bytes; null with a message naming `name`.
// Mono stays mono and more channels fold to stereo; other rates are converted once, here.
std::shared_ptr<AudioClip> DecodeAudioClip(const unsigned char* data, size_t size, std::string_view name,
                                           std::string& error);

// The same Vorbis bytes kept encoded whatever their length, for decoding a little at a time;
// null (error empty) when they are not at the mix rate in one or two channels.
std::shared_ptr<AudioClip> OpenEncodedClip(const unsigned char* data, size_t size, std::string_view name,
                                           std::string& error);

// ---------------------------------------------------------------------------------------------
// ClipStream: reads an encoded clip front to back, going round to its start when it loops.
// The decoder's memory is allocated once and reused by every clip opened on the same stream.
class ClipStream {
public:
    ClipStream();
    ~ClipStream();
    ClipStream(const ClipStream&) = delete;
    ClipStream& operator=(const ClipStream&) = delete;

    bool Open(const AudioClip& clip);
    void Close();
    // Continues at `frame` of the clip.
    void Seek(int frame);
    // Up to `frames` frames of the clip's channels into out; fewer only at the end of a clip
    // that does not loop.
    int Read(float* out, int frames, bool loop);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gh
