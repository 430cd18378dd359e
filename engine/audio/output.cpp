// output.cpp - the SDL audio device behind a lock-free ring, and the WAV capture.
#include "engine/audio/output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "engine/audio/clip.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace gh {

namespace {

#ifdef __EMSCRIPTEN__
// Browsers keep a page's audio context suspended until the user touches the page: resume SDL's
// context on the first touch, click or key, and stop listening once it runs.
// SDL keeps its context on the module object (Module.SDL2), not as a page global.
EM_JS(void, ResumeAudioOnFirstTouch, (), {
    var sdl = Module["SDL2"];
    if (!sdl || !sdl.audioContext) return;
    var ctx = sdl.audioContext;
    if (ctx.state === "running") return;
    var kinds = ["touchend", "pointerup", "mousedown", "keydown"];
    var resume = function() {
        ctx.resume().then(function() {
            // Removal only matches with the same function and the same capture flag (true) that
            // addEventListener was given. A gesture whose resume fails leaves the listeners in
            // place, so the next one tries again.
            kinds.forEach(function(k) { document.removeEventListener(k, resume, true); });
        });
    };
    kinds.forEach(function(k) { document.addEventListener(k, resume, true); });
});
#endif

// SDL counts the buffer in bytes, while Pull wants frames: with two float channels a frame is 8
// bytes, so 8192 bytes become 1024 frames.
void SDLCALL FillDevice(void* user, Uint8* stream, int bytes) {
    static_cast<AudioOutput*>(user)->Pull(reinterpret_cast<float*>(stream), bytes / int(sizeof(float) * kMixChannels));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device

AudioOutput::~AudioOutput() { Close(); }

// Calling this on an open device succeeds at once and leaves the current buffer size as it is.
bool AudioOutput::Open(int bufferFrames, std::string& error) {
    if (device_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("audio: cannot start SDL audio: ") + SDL_GetError();
        return false;
    }
    // The upper bound also keeps the value within the Uint16 that SDL takes for samples.
    bufferFrames_ = std::clamp(bufferFrames, 128, 8192);
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = kMixChannels;
    want.samples = Uint16(bufferFrames_);
    want.callback = FillDevice;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants behind the callback.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        error = std::string("audio: no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens a device paused, so the callback is not yet pulling while the positions are reset
    // and the lead is queued.
    readPos_ = 0;
    writePos_ = 0;
    // A little lead so game-frame jitter does not starve the device.
    static const float kSilence[2048 * 2] = {};
    // The lead is two device buffers, capped at 2048 frames: a buffer of 512 gives 1024, one of
    // 1024 or more gives 2048.
    PushFrames(kSilence, std::min(2048, bufferFrames_ * 2));
    SDL_PauseAudioDevice(device_, 0);
#ifdef __EMSCRIPTEN__
    ResumeAudioOnFirstTouch();
#endif
    return true;
}

void AudioOutput::Close() {
    if (!device_) return;
    // SDL lets a running callback finish before this returns, so Pull cannot touch the ring
    // afterwards; the destructor relies on that.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int AudioOutput::Queued() const {
    // Both positions count up freely and wrap at 32 bits. The unsigned difference stays right
    // across the wrap: a write position of 5 and a read position of 0xFFFFFFFB give 10.
    return int(writePos_.load(std::memory_order_acquire) - readPos_.load(std::memory_order_acquire));
}

void AudioOutput::Push(const float* frames, int count) {
    // The exchange clears the flag as it reads it, so a dry spell is answered with one stretch of
    // silence, not one per push.
    if (starved_.exchange(false, std::memory_order_acq_rel)) {
        static const float kSilence[1024 * 2] = {};
        PushFrames(kSilence, std::min(1024, bufferFrames_));
    }
    PushFrames(frames, count);
}

void AudioOutput::PushFrames(const float* frames, int count) {
    uint32_t w = writePos_.load(std::memory_order_relaxed);
    const uint32_t r = readPos_.load(std::memory_order_acquire);
    // With 16000 of the 16384 frames queued there is room for 384, so a push of 500 keeps its
    // first 384 frames and loses 116.
    const uint32_t room = kRingFrames - (w - r);
    const uint32_t n = std::min<uint32_t>(room, uint32_t(std::max(count, 0)));
    for (uint32_t i = 0; i < n; ++i, ++w) {
        // Masking works because the ring size is a power of two: position 16385 lands in frame 1,
        // floats 2 and 3.
        const uint32_t at = (w & (kRingFrames - 1)) * 2;
        ring_[at] = frames[2 * i];
        ring_[at + 1] = frames[2 * i + 1];
    }
    // The release store comes after the copy, so a callback that sees the new position also sees
    // the samples behind it.
    writePos_.store(w, std::memory_order_release);
}

void AudioOutput::Pull(float* out, int frames) {
    uint32_t r = readPos_.load(std::memory_order_relaxed);
    const uint32_t w = writePos_.load(std::memory_order_acquire);
    // The flush is carried out here because only the audio thread moves readPos_ while the device
    // runs. It leaves nothing to copy, so this block is silent and the next Push rebuilds the
    // lead.
    if (flushRequested_.exchange(false, std::memory_order_acq_rel)) r = w;
    const uint32_t n = std::min<uint32_t>(w - r, uint32_t(frames));
    for (uint32_t i = 0; i < n; ++i, ++r) {
        const uint32_t at = (r & (kRingFrames - 1)) * 2;
        out[2 * i] = ring_[at];
        out[2 * i + 1] = ring_[at + 1];
    }
    std::fill(out + size_t(n) * 2, out + size_t(frames) * 2, 0.0f);
    if (n < uint32_t(frames)) starved_.store(true, std::memory_order_release);
    // Published only after the copy: an earlier store would let the game thread overwrite frames
    // still being read.
    readPos_.store(r, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// WAV capture

namespace {

// Lowest byte first whatever the host's order: 0x1234 in two bytes is stored as 34 12.
void PutLE(unsigned char* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = (unsigned char)((v >> (8 * i)) & 0xFF);
}

// Rewrites the 44 bytes at the start, then returns to the end so that samples can follow. The RIFF
// size leaves out its own first 8 bytes, hence 36 plus the data: 1000 data bytes give 1036.
void WriteHeader(FILE* f, uint32_t dataBytes) {
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    PutLE(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE(h + 16, 16, 4);
    PutLE(h + 20, 1, 2);  // PCM
    PutLE(h + 22, kMixChannels, 2);
    PutLE(h + 24, kMixRate, 4);
    PutLE(h + 28, kMixRate * kMixChannels * 2, 4);
    PutLE(h + 32, kMixChannels * 2, 2);
    PutLE(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLE(h + 40, dataBytes, 4);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, f);
    std::fseek(f, 0, SEEK_END);
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, std::string& error) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "audio capture: cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    dataBytes_ = 0;
    // Reserves the header's space with a zero length; Close fills in the real one.
    WriteHeader(file_, 0);
    return true;
}

void WavWriter::Write(const float* frames, int count) {
    if (!file_) return;
    // pcm_ holds 1024 stereo frames, so 2500 frames go out as 1024, 1024 and 452.
    constexpr int kPerChunk = int(sizeof(pcm_) / sizeof(pcm_[0])) / kMixChannels;
    while (count > 0) {
        const int n = std::min(count, kPerChunk);
        // Clamping comes before scaling, since a sample beyond full scale would not fit 16 bits;
        // -1 maps to -32767.
        for (int i = 0; i < n * kMixChannels; ++i)
            pcm_[i] = int16_t(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
        // Little-endian hosts only write the samples as they are; that is every target we have.
        std::fwrite(pcm_, sizeof(int16_t), size_t(n) * kMixChannels, file_);
        dataBytes_ += uint64_t(n) * kMixChannels * sizeof(int16_t);
        frames += size_t(n) * kMixChannels;
        count -= n;
    }
}

bool WavWriter::Close() {
    if (!file_) return true;
    WriteHeader(file_, uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFF0u)));
    // Write does not check fwrite, but a stream's error flag stays set, so an earlier failure
    // still shows here.
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // fclose stands first so that it runs even when ok is already false.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace gh
