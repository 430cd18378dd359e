// output.h - engine-internal: where the mix goes. The game thread pushes each frame's mix into
// a single-producer single-consumer ring; the SDL audio callback drains it and plays silence
// when it runs dry. Without a device the ring is not used at all.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gh {

class AudioOutput {
public:
    ~AudioOutput();
    // Opens the default device at the mix rate in float stereo; false with SDL's reason.
    bool Open(int bufferFrames, std::string& error);
    void Close();
    bool IsOpen() const { return device_ != 0; }

    // Game thread: queue stereo frames; frames beyond the ring's room are dropped. After the
    // device ran dry a short silence goes first, so one late frame does not click every buffer.
    void Push(const float* frames, int count);
    // Game thread: drop what is queued (focus lost: stop sounding at once).
    void Flush() { flushRequested_.store(true, std::memory_order_release); }
    int Queued() const;

    // Audio thread.
    void Pull(float* out, int frames);

private:
    void PushFrames(const float* frames, int count);

    static constexpr uint32_t kRingFrames = 1u << 14;  // about 0.34 s
    std::vector<float> ring_ = std::vector<float>(kRingFrames * 2, 0.0f);
    std::atomic<uint32_t> readPos_{0};
    std::atomic<uint32_t> writePos_{0};
    std::atomic<bool> flushRequested_{false};
    std::atomic<bool> starved_{false};  // the device ran dry: rebuild the lead
    uint32_t device_ = 0;
    int bufferFrames_ = 1024;
};

// A 16-bit stereo WAV written as the mix goes; the header is finished on Close.
class WavWriter {
public:
    ~WavWriter();
    bool Open(const std::string& path, std::string& error);
    void Write(const float* frames, int count);
    // False when the file could not be written in full (a full disk).
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }

private:
    FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
    int16_t pcm_[2048];
};

}  // namespace gh
