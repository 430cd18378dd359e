// audio.h - sound: clips, sources on objects, the global listener volume and the mixer.
//
// Offers: AudioClip (WAV or OGG Vorbis content in the mixer's format: 48000 Hz float, mono or
//         stereo, decoded once a run and kept; long Vorbis clips decode as they play),
//         AudioSource (a component that plays a clip, loops, one-shots that overlap, stingers that
//         duck the music, 3-D falloff, panning, occlusion by walls and closed doors against the
//         listener), SetListenerVolume/ListenerVolume, and AudioSubsystem (a fixed pool of voices
//         mixed once per game frame through effects, music and ambience buses, a room reverb set
//         from the walls around the listener and a master limiter; sent to the SDL audio device,
//         or to nothing when headless; it can render the mix for tests and capture it to a WAV).
// Depends on: engine/core (objects, assets, engine, log, time), engine/physics (rays for walls
//             and rooms), SDL2 audio, stb_vorbis.
//
// The mix follows game frames: each frame renders exactly its own length of sound, so a headless
// run advances voices deterministically and a clip ends after its length in frame time. While the
// engine is unfocused or covered the output is silence and voices stand still.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

// Through the asset layer (also what scene fields holding a clip use).
std::shared_ptr<AudioClip> LoadAudioClip(std::string_view contentPath, std::string* error = nullptr);
// Memory of the clips kept across scenes, and dropping them (tests, tools).
size_t KeptAudioClipBytes();
void ForgetKeptAudioClips();

// Global volume of everything heard, 0 to 1.
void SetListenerVolume(float volume);
float ListenerVolume();

// ---------------------------------------------------------------------------------------------
// AudioSource: plays clips from its object. Stops when the object is deactivated or destroyed.
class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    bool playOnStart = false;  // plays each time the source becomes active
    float pitch = 1.0f;        // playback speed, 0.01 to 8
    float spatialBlend = 0.0f; // 0 flat (no position), 1 fully positioned
    float minDistance = 1.0f;  // full volume up to here
    float maxDistance = 50.0f; // silent from here on
    std::string bus = "effects"; // "effects", "music" or "ambience"

    ~AudioSource() override;
    static void Describe(TypeBuilder<AudioSource>& t);

    // Restarts the clip from its beginning.
    void Play();
    // Stops the clip and every one-shot of this source.
    void Stop();
    void Pause();
    void UnPause();
    // The clip started by Play is sounding (not one-shots, not while paused).
    bool IsPlaying() const;
    // Plays a clip once on top of whatever the source plays; one-shots overlap and add up.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);
    // A one-shot that pulls the music and the ambience down while it sounds (caught, won).
    void PlayStinger(const std::shared_ptr<AudioClip>& stinger, float volumeScale = 1.0f);
    // Assigning the clip already set changes nothing; another clip stops the current one.
    void SetClip(std::shared_ptr<AudioClip> newClip);
    float Volume() const { return volume; }
    void SetVolume(float v);
    // Playback position of the clip in seconds (0 when not playing).
    float PlaybackTime() const;

    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    friend class AudioSubsystem;
    uint32_t mainVoice_ = 0;  // mixer voice of the clip started by Play
    bool paused_ = false;
};

// ---------------------------------------------------------------------------------------------
// AudioSubsystem: owns the mixer and the output. One at a time; sources reach it directly.
struct AudioOptions {
    bool useDevice = false;   // open the SDL audio device (false: null output, e.g. headless)
    int deviceBufferFrames = 1024;
    // Decode every clip of the content's audio folder a little each frame from the start, so
    // that no level waits for its sounds (the menu and loading screen have time to spare). The
    // slice is counted in sound, not in time, so a run does the same work on any machine.
    bool warmUpClips = false;
    int warmUpFramesPerFrame = 24000;  // half a second of sound, about a millisecond of work
};

class Mixer;
class AudioOutput;
class WavWriter;

class AudioSubsystem : public Subsystem {
public:
    explicit AudioSubsystem(AudioOptions options = {});
    ~AudioSubsystem() override;
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;

    static AudioSubsystem* Current();

    const char* Name() const override { return "audio"; }
    void EndFrame() override;
    void FocusChanged(bool focused) override;
    void SceneLoaded() override;
    void Shutdown() override;

    // Where sound is heard from: an explicit object (the active camera), else the object tagged
    // "Player". Null goes back to the tag look-up.
    void SetListener(Object* listener);
    Object* Listener();

    // Mixes the next `frames` stereo frames into out (interleaved, 2 floats a frame) and advances
    // the voices by them, exactly as a game frame would. For tests and tools.
    void RenderMix(float* out, int frames);
    // Writes everything the mix produces from now on to a 16-bit stereo WAV file.
    bool StartCapture(const std::string& wavPath, std::string* error = nullptr);
    bool StopCapture();  // false when the capture could not be written in full
    bool Capturing() const;

    // Whether a real device is playing (false when headless or when opening it failed).
    bool HasDevice() const;
    int ActiveVoices() const;
    // Clips still waiting for the warm-up (0 when done or off).
    int ClipsToWarm() const;
    static constexpr int kVoiceCount = 64;
    // Bus volumes on top of the sources' own (1 unless a tool or test sets them).
    void SetBusVolume(AudioBus bus, float volume);
    float BusVolume(AudioBus bus) const;
    // How far music and ambience are pulled down by stingers now (1: not at all).
    float MusicDuckLevel() const;

    // --- used by AudioSource --------------------------------------------------------------------
    uint32_t StartVoice(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volumeScale, bool isMain,
                        bool ducks = false);
    void StopVoice(uint32_t voice);
    void StopVoicesOf(const AudioSource& source);
    void PauseVoicesOf(const AudioSource& source, bool paused);
    bool VoiceActive(uint32_t voice) const;
    float VoicePosition(uint32_t voice) const;

private:
    void UpdateVoiceGains();
    void UpdateRoom();
    void WarmUpStep();
    struct WarmUp;
    std::unique_ptr<WarmUp> warmUp_;
    float ReverbSendOf(const AudioSource& source, bool ducks) const;
    static constexpr int kRoomFrames = 12;
    void Produce(int frames, bool silent);

    AudioOptions options_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<AudioOutput> output_;
    std::unique_ptr<WavWriter> capture_;
    std::vector<float> block_;  // one chunk of mix, allocated once
    ObjectRef listener_;
    ObjectRef taggedListener_;
    int64_t nextListenerSearch_ = 0;
    double owedFrames_ = 0;
    int roomCountdown_ = 0;
    bool focused_ = true;
    bool warnedStolen_ = false;
};

// Registers AudioSource and the AudioClip asset loader.
void RegisterAudioTypes();

}  // namespace gh
