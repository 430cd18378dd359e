// subsystem.cpp - the mixer's frame: gains from sources and the listener, then exactly one
// frame's length of mix to the device, the capture file, or (headless) just advancing voices.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/audio/mixer.h"
#include "engine/audio/output.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace gh {

namespace {

AudioSubsystem* g_current = nullptr;
float g_listenerVolume = 1.0f;

constexpr int kBlockFrames = 1024;
static_assert(AudioSubsystem::kVoiceCount == Mixer::kVoices);
constexpr int kListenerSearchFrames = 30;

// Inverse-distance falloff that tapers to silence at maxDistance.
float Attenuation(float distance, float minDistance, float maxDistance) {
    minDistance = std::max(minDistance, 0.001f);
    if (distance <= minDistance) return 1.0f;
    if (distance >= maxDistance) return 0.0f;
    return (minDistance / distance) * (maxDistance - distance) / (maxDistance - minDistance);
}

struct ListenerPose {
    bool valid = false;
    Vec3 position{0};
    Vec3 right{1, 0, 0};
};

void SourceGains(const AudioSource& s, float volumeScale, const ListenerPose& listener, float& left, float& right) {
    const float vol = std::clamp(s.volume, 0.0f, 1.0f) * volumeScale;
    left = right = vol;
    const float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    if (blend <= 0.0f || !listener.valid || !s.Owner()) return;
    const Vec3 d = s.Owner()->Position() - listener.position;
    const float dist = glm::length(d);
    const float att = Attenuation(dist, s.minDistance, s.maxDistance);
    const float pan = dist > 1e-4f ? std::clamp(glm::dot(d / dist, listener.right), -1.0f, 1.0f) : 0.0f;
    // Balance law: centred sounds keep full level on both sides, like flat ones.
    const float pl = std::min(1.0f, 1.0f - pan), pr = std::min(1.0f, 1.0f + pan);
    left *= 1.0f + (att * pl - 1.0f) * blend;
    right *= 1.0f + (att * pr - 1.0f) * blend;
}

ListenerPose PoseOf(Object* o) {
    ListenerPose p;
    if (!o) return p;
    p.valid = true;
    p.position = o->Position();
    p.right = o->Right();
    return p;
}

}  // namespace

void SetListenerVolume(float volume) { g_listenerVolume = std::clamp(volume, 0.0f, 1.0f); }
float ListenerVolume() { return g_listenerVolume; }

// ---------------------------------------------------------------------------------------------

AudioSubsystem::AudioSubsystem(AudioOptions options)
    : options_(options), mixer_(std::make_unique<Mixer>()), block_(size_t(kBlockFrames) * kMixChannels, 0.0f) {
    if (g_current) LogWarning("audio: a second AudioSubsystem replaces the first");
    g_current = this;
    mixer_->SetMasterGain(g_listenerVolume);
    if (options_.useDevice) {
        output_ = std::make_unique<AudioOutput>();
        std::string error;
        if (!output_->Open(options_.deviceBufferFrames, error)) {
            LogWarning(error + "; running without sound");
            output_.reset();
        }
    }
}

AudioSubsystem::~AudioSubsystem() {
    Shutdown();
    if (g_current == this) g_current = nullptr;
}

AudioSubsystem* AudioSubsystem::Current() { return g_current; }

void AudioSubsystem::Shutdown() {
    StopCapture();
    if (output_) output_->Close();
    output_.reset();
}

bool AudioSubsystem::HasDevice() const { return output_ && output_->IsOpen(); }
int AudioSubsystem::ActiveVoices() const { return mixer_->ActiveCount(); }

void AudioSubsystem::SetListener(Object* listener) { listener_ = listener; }

Object* AudioSubsystem::Listener() {
    if (Object* o = listener_.get(); o && o->ActiveInHierarchy()) return o;
    if (Object* o = taggedListener_.get(); o && o->ActiveInHierarchy()) return o;
    // Searching every object is not free: only now and then while there is no player.
    const int64_t frame = GameTime().frame;
    if (frame < nextListenerSearch_) return nullptr;
    nextListenerSearch_ = frame + kListenerSearchFrames;
    taggedListener_ = FindWithTag("Player");
    return taggedListener_.get();
}

void AudioSubsystem::SceneLoaded() { nextListenerSearch_ = 0; }

void AudioSubsystem::FocusChanged(bool focused) {
    focused_ = focused;
    if (!focused && output_) output_->Flush();
}

// --- voices ---------------------------------------------------------------------------------

uint32_t AudioSubsystem::StartVoice(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volumeScale,
                                    bool isMain) {
    Mixer::VoiceStart start;
    const bool spatial = source.spatialBlend > 0.0f;
    SourceGains(source, volumeScale, spatial ? PoseOf(Listener()) : ListenerPose{}, start.gainLeft, start.gainRight);
    start.pitch = std::clamp(source.pitch, 0.01f, 8.0f);
    start.loop = isMain && source.loop;
    start.owner = &source;
    start.volumeScale = volumeScale;
    start.isMain = isMain;
    const uint64_t stolenBefore = mixer_->StolenCount();
    const uint32_t id = mixer_->Start(clip, start);
    if (mixer_->StolenCount() != stolenBefore && !warnedStolen_) {
        warnedStolen_ = true;
        LogWarning("audio: all " + std::to_string(kVoiceCount) + " voices busy; the oldest sound was cut");
    }
    if (!id) {
        // Every voice loops: the new sound gets none. Only ever reported once a run.
        if (!warnedStolen_) LogWarning("audio: all voices loop; a sound was dropped");
        warnedStolen_ = true;
        return 0;
    }
    return id;
}

void AudioSubsystem::StopVoice(uint32_t voice) { mixer_->Stop(voice); }
void AudioSubsystem::StopVoicesOf(const AudioSource& source) { mixer_->StopAllOf(&source); }
void AudioSubsystem::PauseVoicesOf(const AudioSource& source, bool paused) { mixer_->SetPausedAllOf(&source, paused); }
bool AudioSubsystem::VoiceActive(uint32_t voice) const { return mixer_->Find(voice) != nullptr; }
float AudioSubsystem::VoicePosition(uint32_t voice) const {
    const Mixer::Voice* v = mixer_->Find(voice);
    return v ? float(v->position) : 0.0f;
}

void AudioSubsystem::UpdateVoiceGains() {
    mixer_->SetMasterGain(g_listenerVolume);
    ListenerPose listener;
    bool looked = false;
    for (int i = 0; i < Mixer::kVoices; ++i) {
        Mixer::Voice& v = mixer_->Slot(i);
        if (!v.active || !v.owner) continue;
        const auto& s = *static_cast<const AudioSource*>(v.owner);
        if (s.spatialBlend > 0.0f && !looked) {
            listener = PoseOf(Listener());
            looked = true;
        }
        SourceGains(s, v.volumeScale, listener, v.gainLeft, v.gainRight);
        v.pitch = std::clamp(s.pitch, 0.01f, 8.0f);
        if (v.isMain) v.loop = s.loop;
    }
}

// --- the frame ------------------------------------------------------------------------------

void AudioSubsystem::EndFrame() {
    const Engine* engine = Engine::Current();
    const bool silent = !focused_ || (engine && (!engine->Focused() || engine->Covered()));
    owedFrames_ += double(GameTime().unscaledDelta) * kMixRate;
    const int frames = int(std::floor(owedFrames_));
    if (frames <= 0) return;
    owedFrames_ -= frames;
    if (!silent) UpdateVoiceGains();
    Produce(frames, silent);
}

void AudioSubsystem::Produce(int frames, bool silent) {
    const bool toDevice = output_ && output_->IsOpen();
    const bool toFile = capture_ && capture_->IsOpen();
    if (!toDevice && !toFile) {
        if (!silent) mixer_->Render(nullptr, frames);
        return;
    }
    // Ahead of the device by more than a few buffers means frames came faster than real time.
    const bool deviceFull = toDevice && output_->Queued() > options_.deviceBufferFrames * 3 + 2048;
    while (frames > 0) {
        const int n = std::min(frames, kBlockFrames);
        if (silent) std::fill(block_.begin(), block_.begin() + size_t(n) * kMixChannels, 0.0f);
        else mixer_->Render(block_.data(), n);
        if (toDevice && !deviceFull) output_->Push(block_.data(), n);
        if (toFile) capture_->Write(block_.data(), n);
        frames -= n;
    }
}

void AudioSubsystem::RenderMix(float* out, int frames) {
    UpdateVoiceGains();
    mixer_->Render(out, frames);
}

// --- capture --------------------------------------------------------------------------------

bool AudioSubsystem::StartCapture(const std::string& wavPath, std::string* error) {
    auto writer = std::make_unique<WavWriter>();
    std::string why;
    if (!writer->Open(wavPath, why)) {
        LogWarning(why);
        if (error) *error = why;
        return false;
    }
    capture_ = std::move(writer);
    return true;
}

void AudioSubsystem::StopCapture() {
    if (capture_) capture_->Close();
    capture_.reset();
}

bool AudioSubsystem::Capturing() const { return capture_ && capture_->IsOpen(); }

// ---------------------------------------------------------------------------------------------

std::shared_ptr<AudioClip> LoadAudioClip(std::string_view contentPath, std::string* error) {
    return LoadAsset<AudioClip>(contentPath, error);
}

void RegisterAudioTypes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterAssetLoader<AudioClip>(std::function<std::shared_ptr<AudioClip>(std::string_view, std::string&)>(
        [](std::string_view path, std::string& error) -> std::shared_ptr<AudioClip> {
            std::string why;
            auto bytes = ReadContentBytes(path, &why);
            if (!bytes) {
                error = "audio clip '" + std::string(path) + "': " + (why.empty() ? "cannot be read" : why);
                return nullptr;
            }
            return DecodeAudioClip(bytes->data(), bytes->size(), path, error);
        }));
    RegisterType<AudioSource>("AudioSource");
}

}  // namespace gh
