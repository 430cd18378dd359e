// mixer.h - engine-internal: a fixed pool of voices mixed into interleaved stereo float frames.
// Knows nothing of objects or time; the subsystem sets each voice's gains once per game frame.
#pragma once
#include <cstdint>
#include <memory>

namespace gh {

class AudioClip;

class Mixer {
public:
    static constexpr int kVoices = 64;

    struct VoiceStart {
        float gainLeft = 1, gainRight = 1;
        float pitch = 1;
        bool loop = false;
        const void* owner = nullptr;  // who started it (an AudioSource), for group stop/pause
        float volumeScale = 1;        // kept for the owner's gain updates (one-shot scale)
        bool isMain = false;          // the owner's Play clip rather than a one-shot
    };

    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        double position = 0;  // in clip frames
        float pitch = 1;
        float gainLeft = 0, gainRight = 0;      // target for the next render
        float appliedLeft = 0, appliedRight = 0; // reached at the end of the last render
        float volumeScale = 1;
        const void* owner = nullptr;
        uint64_t order = 0;   // start order, for stealing the oldest
        uint16_t generation = 0;
        bool active = false;
        bool paused = false;
        bool loop = false;
        bool isMain = false;
    };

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

    // Adds every sounding voice into out (frames x 2 floats, overwritten), times the master
    // gain, softly limited above 0.75 so the sum never passes full scale; voices advance and the ones that end become free. A null out
    // only advances. Gains ramp from the last render's to the new ones over this call.
    void Render(float* out, int frames);

    void SetMasterGain(float gain) { masterTarget_ = gain; }
    float MasterGain() const { return masterTarget_; }
    int ActiveCount() const;
    uint64_t StolenCount() const { return stolen_; }

private:
    Voice voices_[kVoices];
    uint64_t nextOrder_ = 1;
    uint64_t stolen_ = 0;
    float masterTarget_ = 1;
    float masterApplied_ = 1;
};

}  // namespace gh
