// mixer.h - engine-internal: a fixed pool of voices mixed into interleaved stereo float frames.
// Knows nothing of objects or time; the subsystem sets each voice's gains once per game frame.
//
// Voices sum into three buses (effects, music, ambience). A voice that ducks (a stinger) pulls
// music and ambience down while it sounds; effects and ambience feed one room reverb; the master
// ends in a peak limiter, so the sum never passes full scale.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/clip.h"

namespace gh {

class ClipStream;

class Mixer {
public:
    static constexpr int kVoices = 64;
    static constexpr int kMaxBlock = 1024;

    struct VoiceStart {
        float gainLeft = 1, gainRight = 1;
        float pitch = 1;
        bool loop = false;
        const void* owner = nullptr;  // who started it (an AudioSource), for group stop/pause
        float volumeScale = 1;        // kept for the owner's gain updates (one-shot scale)
        bool isMain = false;          // the owner's Play clip rather than a one-shot
        AudioBus bus = AudioBus::Effects;
        bool ducks = false;           // music and ambience step back while it sounds
        float reverbSend = 0;         // share of the voice sent to the room reverb
        float lowpass = 1;            // one-pole coefficient: 1 passes everything, lower muffles
    };

    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        double position = 0;  // in clip frames (encoded clips: counted on across loops)
        float pitch = 1;
        float gainLeft = 0, gainRight = 0;      // target for the next render
        float appliedLeft = 0, appliedRight = 0; // reached at the end of the last render
        float reverbSend = 0, appliedSend = 0;
        float lowpass = 1, appliedLowpass = 1;
        float filterState[2] = {0, 0};
        float volumeScale = 1;
        const void* owner = nullptr;
        uint64_t order = 0;   // start order, for stealing the oldest
        uint16_t generation = 0;
        AudioBus bus = AudioBus::Effects;
        bool active = false;
        bool paused = false;
        bool loop = false;
        bool isMain = false;
        bool ducks = false;
    };

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A voice id (0 is none). When every voice is busy the oldest non-looping one is taken over.
    uint32_t Start(std::shared_ptr<const AudioClip> clip, const VoiceStart& start);
    void Stop(uint32_t id);
    void StopAllOf(const void* owner);
    void SetPausedAllOf(const void* owner, bool paused);
    void StopAll();

    Voice* Find(uint32_t id);
    const Voice* Find(uint32_t id) const;
    Voice& Slot(int i) { return voices_[i]; }
    const Voice& Slot(int i) const { return voices_[i]; }
    // Where a voice is in its clip, in frames.
    double PositionInClip(const Voice& v) const;

    // Adds every sounding voice into out (frames x 2 floats, overwritten), through the buses, the
    // reverb, the master gain and the limiter; voices advance and the ones that end become free.
    // A null out only advances. Gains ramp from the last render's to the new ones over this call.
    void Render(float* out, int frames);

    void SetMasterGain(float gain) { masterTarget_ = gain; }
    float MasterGain() const { return masterTarget_; }
    void SetBusGain(AudioBus bus, float gain) { busGain_[int(bus)] = gain; }
    float BusGain(AudioBus bus) const { return busGain_[int(bus)]; }
    // The room: wet 0 (dry) to 1, decay 0 (small room) to 1 (a long hall).
    void SetReverb(float wet, float decay);
    // How far music and ambience are pulled down now (1: not at all).
    float DuckLevel() const { return duck_; }
    int ActiveCount() const;
    uint64_t StolenCount() const { return stolen_; }

private:
    struct Stream;
    struct Reverb;
    void RenderBlock(float* out, int frames, float rampStart, float rampEnd);
    void MixVoice(int slot, float* bus, int frames, float t0, float t1);
    void Free(Voice& v);
    bool FillStream(int slot, double fromPos, int lastIndex);

    Voice voices_[kVoices];
    std::unique_ptr<Stream> streams_[kVoices];  // decoders of voices playing encoded clips
    std::unique_ptr<Reverb> reverb_;
    std::vector<float> busBuffers_[kAudioBusCount];
    std::vector<float> send_;
    uint64_t nextOrder_ = 1;
    uint64_t stolen_ = 0;
    float masterTarget_ = 1;
    float masterApplied_ = 1;
    float busGain_[kAudioBusCount] = {1, 1, 1};
    float duck_ = 1;
    float limiterGain_ = 1;
    int limiterHoldLeft_ = 0;
};

}  // namespace gh
