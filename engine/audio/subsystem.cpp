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
#include "engine/physics/physics.h"

#include <filesystem>
#include <map>

namespace gh {

namespace {

// The subsystem constructed last, which Current() returns. The destructor clears it only when it
// still points at the object being destroyed, so an older instance going away does not unregister
// its replacement.
AudioSubsystem* g_current = nullptr;
// Kept outside the class so it can be set before a subsystem exists. The constructor and each
// UpdateVoiceGains copy it into the mixer's master gain.
float g_listenerVolume = 1.0f;

// The largest piece Produce mixes in one pass; block_ is allocated for exactly this many frames,
// so raising one without the other would overrun it.
constexpr int kBlockFrames = 1024;
static_assert(AudioSubsystem::kVoiceCount == Mixer::kVoices);
constexpr int kListenerSearchFrames = 30;

// Inverse-distance falloff that tapers to silence at maxDistance.
float Attenuation(float distance, float minDistance, float maxDistance) {
    // With this floor the last line divides only by positive numbers: it is reached only when
    // minDistance < distance < maxDistance. For a range of 2 to 10 and a distance of 4 it gives
    // 0.5 * 6 / 8 = 0.375.
    minDistance = std::max(minDistance, 0.001f);
    if (distance <= minDistance) return 1.0f;
    if (distance >= maxDistance) return 0.0f;
    return (minDistance / distance) * (maxDistance - distance) / (maxDistance - minDistance);
}

// One-pole low-pass coefficient for a cut-off frequency at the mix rate.
float LowpassFor(float hz) {
    // A coefficient of 1 makes a one-pole filter follow its input exactly, so from 16 kHz up the
    // sound passes unfiltered.
    if (hz >= 16000.0f) return 1.0f;
    return 1.0f - std::exp(-2.0f * 3.14159265f * hz / float(kMixRate));
}

// The far ear keeps some of the sound: a clown to the left is still heard on a phone's single
// speaker, and on headphones the near side is clearly louder.
constexpr float kFarSideCut = 0.72f;

// With valid false, SourceGains ignores the other fields and plays the source flat.
struct ListenerPose {
    bool valid = false;
    Vec3 position{0};
    Vec3 right{1, 0, 0};
    Vec3 forward{0, 0, 1};
};

// What the room and walls do to a positioned sound, worked out once a frame per source.
struct Placement {
    // OcclusionBetween yields only 0 or 1, though SourceGains would also accept values in between.
    float occlusion = 0;  // 0 in plain view, 1 behind a wall or a closed door
};

// Works out flat gains first, then bends them towards the positioned result by spatialBlend.
// StartVoice and UpdateVoiceGains both use it, so a voice sounds the same in its first block as
// after its first update.
void SourceGains(const AudioSource& s, float volumeScale, const ListenerPose& listener, const Placement& place,
                 float& left, float& right, float& lowpass) {
    const float vol = std::clamp(s.volume, 0.0f, 1.0f) * volumeScale;
    left = right = vol;
    lowpass = 1.0f;
    const float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    // Without a listener or an owner there is no direction to work from, so even a fully spatial
    // source plays at its plain volume, equal in both ears and unfiltered.
    if (blend <= 0.0f || !listener.valid || !s.Owner()) return;
    const Vec3 d = s.Owner()->Position() - listener.position;
    const float dist = glm::length(d);
    float att = Attenuation(dist, s.minDistance, s.maxDistance);
    // When the source sits on the listener the direction becomes zero instead of a division by
    // zero; pan and behind are then both 0, which centres the sound.
    const Vec3 dir = dist > 1e-4f ? d / dist : Vec3(0);
    const float pan = std::clamp(glm::dot(dir, listener.right), -1.0f, 1.0f);
    // Only the ear facing away is reduced. A source directly to the right has pan 1, so the left
    // gain is 1 - 0.72 = 0.28 while the right stays at 1.
    const float pl = 1.0f - kFarSideCut * std::max(pan, 0.0f), pr = 1.0f - kFarSideCut * std::max(-pan, 0.0f);
    // Behind a wall: quieter and dull. Far away or behind the head: a little dull too, which
    // tells front from back on headphones.
    att *= 1.0f - 0.3f * place.occlusion;
    const float behind = std::max(0.0f, -glm::dot(dir, listener.forward));
    float cutoff = 18000.0f;
    // The lowest limit wins; they do not add up. Straight behind gives 7000 Hz, 12 units away
    // gives 8000 Hz and a blocked ray gives 1500 Hz. With none of these the result stays at 16000
    // Hz, which LowpassFor turns into no filtering.
    cutoff = std::min(cutoff, 16000.0f - 9000.0f * behind);
    cutoff = std::min(cutoff, 16000.0f / (1.0f + dist / 12.0f));
    if (place.occlusion > 0) cutoff = std::min(cutoff, 16000.0f * (1.0f - place.occlusion) + 1500.0f * place.occlusion);
    // Interpolates between an untouched gain of 1 and the positioned gain. With att * pl = 0.5 and
    // a blend of 0.5 the factor is 0.75.
    left *= 1.0f + (att * pl - 1.0f) * blend;
    right *= 1.0f + (att * pr - 1.0f) * blend;
    lowpass = 1.0f + (LowpassFor(cutoff) - 1.0f) * blend;
}

ListenerPose PoseOf(Object* o) {
    ListenerPose p;
    if (!o) return p;
    p.valid = true;
    p.position = o->Position();
    p.right = o->Right();
    p.forward = o->Forward();
    return p;
}

// An empty or unknown bus name falls through to Effects, so a misspelt name still plays.
AudioBus BusOf(const AudioSource& s) {
    if (s.bus == "music") return AudioBus::Music;
    if (s.bus == "ambience") return AudioBus::Ambience;
    return AudioBus::Effects;
}

// Walls, doors and floors stop sound; clowns, props and the player do not.
uint32_t OccluderMask() {
    // Built on the first call and kept for the run, so the layer names must be in place before the
    // first positioned sound or room probe; later changes to them are not seen.
    static const uint32_t mask = [] {
        uint32_t m = 1u;  // Default: walls
        for (int i = 1; i < 32; ++i) {
            const std::string_view n = LayerName(i);
            if (n == "DoorMainLayer" || n == "FloorColidersLayer") m |= 1u << i;
        }
        return m;
    }();
    return mask;
}

float OcclusionBetween(const ListenerPose& l, const Object& source) {
    const Vec3 from = l.position;
    // Aims 1.2 units above the source's position, so that low geometry at its base does not count
    // as a wall.
    const Vec3 to = source.Position() + Vec3(0, 1.2f, 0);
    const Vec3 d = to - from;
    const float dist = glm::length(d);
    // Besides treating very near sources as unblocked, this keeps the division below away from
    // zero and the ray length at 0.1 or more.
    if (dist < 0.3f) return 0.0f;
    RayHit hit;
    // The ray ends 0.2 short of the target, so a surface right at the source does not hide it.
    if (!Raycast(from, d / dist, dist - 0.2f, hit, OccluderMask(), TriggerMode::Ignore)) return 0.0f;
    return 1.0f;
}

}  // namespace

void SetListenerVolume(float volume) { g_listenerVolume = std::clamp(volume, 0.0f, 1.0f); }
float ListenerVolume() { return g_listenerVolume; }

// ---------------------------------------------------------------------------------------------

// Clips being decoded ahead of need, one at a time, a slice each frame.
struct AudioSubsystem::WarmUp {
    // Set once the folder has been scanned. Until then paths is empty because nothing was looked
    // for, not because there is nothing to do.
    bool listed = false;
    std::vector<std::string> paths;
    size_t next = 0;
    std::string path;                      // the clip in progress ("" for none)
    std::shared_ptr<AudioClip> encoded;    // its bytes
    // Opened on encoded, which is therefore kept until the stream has been closed.
    ClipStream stream;
    // Interleaved, and sized for the whole clip before the first slice is read.
    std::vector<float> samples;
    // Counted in frames, not samples: multiply by the channel count to index samples.
    int decoded = 0;
};

AudioSubsystem::AudioSubsystem(AudioOptions options)
    : options_(options), mixer_(std::make_unique<Mixer>()), block_(size_t(kBlockFrames) * kMixChannels, 0.0f) {
    if (g_current) LogWarning("audio: a second AudioSubsystem replaces the first");
    g_current = this;
    mixer_->SetMasterGain(g_listenerVolume);
    if (options_.warmUpClips) warmUp_ = std::make_unique<WarmUp>();
    if (options_.useDevice) {
        output_ = std::make_unique<AudioOutput>();
        std::string error;
        // A device that will not open is not an error for the caller: output_ is dropped,
        // HasDevice() reports false and the voices keep advancing without it.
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

// May run more than once, as the destructor calls it again: both pointers are cleared here, and a
// null one is skipped.
void AudioSubsystem::Shutdown() {
    StopCapture();
    if (output_) output_->Close();
    output_.reset();
}

bool AudioSubsystem::HasDevice() const { return output_ && output_->IsOpen(); }
int AudioSubsystem::ActiveVoices() const { return mixer_->ActiveCount(); }

void AudioSubsystem::SetListener(Object* listener) { listener_ = listener; }

// Tries the listener set explicitly, then the last tagged object found, then a fresh search. An
// inactive object is passed over but not forgotten, so it takes over again when it is reactivated.
Object* AudioSubsystem::Listener() {
    if (Object* o = listener_.get(); o && o->ActiveInHierarchy()) return o;
    if (Object* o = taggedListener_.get(); o && o->ActiveInHierarchy()) return o;
    // Searching every object is not free: only now and then while there is no player.
    const int64_t frame = GameTime().frame;
    // Frames between searches return null, and spatial sources play flat meanwhile. After a search
    // at frame 100 the next one can happen at frame 130.
    if (frame < nextListenerSearch_) return nullptr;
    nextListenerSearch_ = frame + kListenerSearchFrames;
    taggedListener_ = FindWithTag("Player");
    return taggedListener_.get();
}

void AudioSubsystem::SceneLoaded() {
    // Drops the wait left from the last scene, so the new scene's player can be found on the first
    // lookup.
    nextListenerSearch_ = 0;
    // A scene starts with every bus open: a held silence does not carry over.
    for (int b = 0; b < kAudioBusCount; ++b) mixer_->SetBusGain(AudioBus(b), 1.0f);
}

void AudioSubsystem::FocusChanged(bool focused) {
    // EndFrame reads this flag to choose silence. It cannot reach blocks already handed to the
    // device, hence the flush.
    focused_ = focused;
    if (!focused && output_) output_->Flush();
}

// --- voices ---------------------------------------------------------------------------------

uint32_t AudioSubsystem::StartVoice(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volumeScale,
                                    bool isMain, bool ducks) {
    Mixer::VoiceStart start;
    const bool spatial = source.spatialBlend > 0.0f;
    // Gains are worked out before the voice starts, so its first block already has the right level
    // and side. A flat source skips the listener lookup, which may search the scene.
    const ListenerPose pose = spatial ? PoseOf(Listener()) : ListenerPose{};
    Placement place;
    if (spatial && pose.valid && source.Owner()) place.occlusion = OcclusionBetween(pose, *source.Owner());
    SourceGains(source, volumeScale, pose, place, start.gainLeft, start.gainRight, start.lowpass);
    start.pitch = std::clamp(source.pitch, 0.01f, 8.0f);
    // Only the source's main voice may loop; one-shots end by themselves even when the source is
    // set to loop.
    start.loop = isMain && source.loop;
    // The voice keeps this raw pointer and UpdateVoiceGains dereferences it, so no active voice
    // may still carry it once the source is destroyed.
    start.owner = &source;
    start.volumeScale = volumeScale;
    start.isMain = isMain;
    start.bus = BusOf(source);
    start.ducks = ducks;
    start.reverbSend = ReverbSendOf(source, ducks);
    // Start returns only an id, so comparing the count before and after is how a cut voice is
    // noticed.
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

// Music stays dry and ambience gets a light send. Effects get the full send, except ducking
// sounds, which are held to 0.3 to stay clear in a ringing room.
float AudioSubsystem::ReverbSendOf(const AudioSource& source, bool ducks) const {
    switch (BusOf(source)) {
        case AudioBus::Music: return 0.0f;
        case AudioBus::Ambience: return 0.3f;
        case AudioBus::Effects: break;
    }
    return ducks ? 0.3f : 1.0f;
}

void AudioSubsystem::StopVoice(uint32_t voice) { mixer_->Stop(voice); }
void AudioSubsystem::StopVoicesOf(const AudioSource& source) { mixer_->StopAllOf(&source); }
void AudioSubsystem::PauseVoicesOf(const AudioSource& source, bool paused) { mixer_->SetPausedAllOf(&source, paused); }
bool AudioSubsystem::VoiceActive(uint32_t voice) const { return mixer_->Find(voice) != nullptr; }
float AudioSubsystem::VoicePosition(uint32_t voice) const {
    const Mixer::Voice* v = mixer_->Find(voice);
    return v ? float(mixer_->PositionInClip(*v)) : 0.0f;
}

// Recomputes level, side, filter, pitch and looping of every owned voice from its source's current
// state. This is how a change to an AudioSource, or movement of it or the listener, reaches a
// sound that is already playing.
void AudioSubsystem::UpdateVoiceGains() {
    mixer_->SetMasterGain(g_listenerVolume);
    ListenerPose listener;
    bool looked = false;
    // One occlusion ray per source a frame, however many of its sounds are playing.
    const void* rayOwners[Mixer::kVoices];
    // Entry k here belongs to rayOwners[k]. A voice adds at most one entry, so kVoices slots are
    // enough.
    float rayResults[Mixer::kVoices];
    int rays = 0;
    for (int i = 0; i < Mixer::kVoices; ++i) {
        Mixer::Voice& v = mixer_->Slot(i);
        // A voice without an owner keeps the gains it has; there is no source to read from.
        if (!v.active || !v.owner) continue;
        const auto& s = *static_cast<const AudioSource*>(v.owner);
        Placement place;
        if (s.spatialBlend > 0.0f) {
            // The listener is looked up only when the first spatial voice needs it, and at most
            // once per update.
            if (!looked) {
                listener = PoseOf(Listener());
                looked = true;
            }
            if (listener.valid && s.Owner()) {
                int k = 0;
                while (k < rays && rayOwners[k] != v.owner) ++k;
                if (k == rays) {
                    rayOwners[k] = v.owner;
                    rayResults[k] = OcclusionBetween(listener, *s.Owner());
                    ++rays;
                }
                place.occlusion = rayResults[k];
            }
        }
        SourceGains(s, v.volumeScale, listener, place, v.gainLeft, v.gainRight, v.lowpass);
        v.pitch = std::clamp(s.pitch, 0.01f, 8.0f);
        // One-shots were started with looping off and must stay so, or they would repeat forever
        // on a looping source.
        if (v.isMain) v.loop = s.loop;
    }
    UpdateRoom();
}

// The room around the listener, from rays every few frames: small rooms are dry, halls and
// high rooms ring; open air (few walls in reach) is nearly dry again.
void AudioSubsystem::UpdateRoom() {
    // The nine rays below are cast once every kRoomFrames calls; in between, the mixer keeps the
    // last reverb setting.
    if (--roomCountdown_ > 0) return;
    roomCountdown_ = kRoomFrames;
    Object* o = Listener();
    if (!o) {
        mixer_->SetReverb(0.0f, 0.0f);
        return;
    }
    const Vec3 at = o->Position();
    constexpr int kDirections = 8;
    constexpr float kReach = 25.0f;
    float sum = 0;
    int hits = 0;
    for (int i = 0; i < kDirections; ++i) {
        // Eight level rays, 45 degrees apart, starting along +X.
        const float a = float(i) * 6.2831853f / kDirections;
        RayHit hit;
        if (Raycast(at, Vec3(std::cos(a), 0, std::sin(a)), kReach, hit, OccluderMask(), TriggerMode::Ignore)) {
            sum += hit.distance;
            ++hits;
        }
    }
    RayHit up;
    const bool roofed = Raycast(at, Vec3(0, 1, 0), 15.0f, up, OccluderMask(), TriggerMode::Ignore);
    if (hits == 0 && !roofed) {
        mixer_->SetReverb(0.0f, 0.0f);  // nothing around: no world to ring (a menu)
        return;
    }
    // Fewer than four walls in reach and no roof counts as outdoors.
    if (hits < kDirections / 2 && !roofed) {
        mixer_->SetReverb(0.05f, 0.2f);
        return;
    }
    // Rays that missed are left out of the average, and doubling it turns a distance to a wall
    // into a width. Under a roof with no walls in reach, the full reach stands in.
    const float width = hits ? sum / float(hits) * 2.0f : kReach;
    const float height = roofed ? up.distance + 1.0f : 6.0f;
    // Width counts for 70% and height for 30%. Walls 3 away on average and a roof 2.6 above give
    // width 6 and height 3.6, so size = 0.333 * 0.7 + 0.25 * 0.3 = 0.31 and the first reverb value
    // is about 0.17.
    const float size = std::clamp((width - 3.0f) / 9.0f, 0.0f, 1.0f) * 0.7f + std::clamp((height - 2.6f) / 4.0f, 0.0f, 1.0f) * 0.3f;
    mixer_->SetReverb(0.07f + 0.33f * size, size);
}

void AudioSubsystem::SetBusVolume(AudioBus bus, float volume) { mixer_->SetBusGain(bus, std::clamp(volume, 0.0f, 1.0f)); }
float AudioSubsystem::BusVolume(AudioBus bus) const { return mixer_->BusGain(bus); }
float AudioSubsystem::MusicDuckLevel() const { return mixer_->DuckLevel(); }

// --- the frame ------------------------------------------------------------------------------

void AudioSubsystem::EndFrame() {
    const Engine* engine = Engine::Current();
    const bool silent = !focused_ || (engine && (!engine->Focused() || engine->Covered()));
    // Real time, not scaled game time, sets how much to mix, so slow motion or a pause does not
    // starve the device. The fraction is carried over: 800.5 owed frames produce 800 now and leave
    // 0.5 for later.
    owedFrames_ += double(GameTime().unscaledDelta) * kMixRate;
    const int frames = int(std::floor(owedFrames_));
    if (frames <= 0) return;
    owedFrames_ -= frames;
    // Must come before Produce, so this frame's mix uses this frame's positions.
    if (!silent) UpdateVoiceGains();
    Produce(frames, silent);
    if (warmUp_) WarmUpStep();
}

// While silent, the mixer is not rendered, so voices hold their place and resume where they
// stopped. The device and the capture still get zeros for the elapsed time, which keeps a
// recording in step with the clock.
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
        // 2500 frames go out as 1024, 1024 and 452.
        const int n = std::min(frames, kBlockFrames);
        if (silent) std::fill(block_.begin(), block_.begin() + size_t(n) * kMixChannels, 0.0f);
        else mixer_->Render(block_.data(), n);
        // deviceFull is decided once before the loop, so a frame's mix is pushed whole or dropped
        // whole. Voices advance and the capture is written either way.
        if (toDevice && !deviceFull) output_->Push(block_.data(), n);
        if (toFile) capture_->Write(block_.data(), n);
        frames -= n;
    }
}

// Pulls a mix straight into the caller's buffer, past the device, the capture and owedFrames_. It
// advances the same voices as EndFrame, so using both moves them on twice.
void AudioSubsystem::RenderMix(float* out, int frames) {
    UpdateVoiceGains();
    mixer_->Render(out, frames);
}

// --- capture --------------------------------------------------------------------------------

bool AudioSubsystem::StartCapture(const std::string& wavPath, std::string* error) {
    auto writer = std::make_unique<WavWriter>();
    std::string why;
    // The new writer is opened before capture_ is replaced, so a failed start leaves a running
    // capture as it was.
    if (!writer->Open(wavPath, why)) {
        LogWarning(why);
        if (error) *error = why;
        return false;
    }
    capture_ = std::move(writer);
    return true;
}

// Having nothing to stop counts as success; false means that closing the file failed.
bool AudioSubsystem::StopCapture() {
    bool ok = !capture_ || capture_->Close();
    capture_.reset();
    return ok;
}

bool AudioSubsystem::Capturing() const { return capture_ && capture_->IsOpen(); }

// ---------------------------------------------------------------------------------------------

std::shared_ptr<AudioClip> LoadAudioClip(std::string_view contentPath, std::string* error) {
    // The asset cache holds clips only weakly. When it misses, the loader registered in
    // RegisterAudioTypes calls LoadClipFile, which can still answer from KeptClips without
    // decoding.
    return LoadAsset<AudioClip>(contentPath, error);
}

namespace {

// Decoded clips stay for the whole run: a level entered again, or the menu after a level, finds
// its sounds ready. Keyed by the file and its size and time, so an edited file is read anew.
struct KeptClip {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    std::shared_ptr<AudioClip> clip;
};
std::map<std::string, KeptClip>& KeptClips() {
    static std::map<std::string, KeptClip> kept;
    return kept;
}

// Returns the kept clip when the file's size and time still match, otherwise reads and decodes it.
// If the file cannot be stamped, the kept clips are neither consulted nor updated.
std::shared_ptr<AudioClip> LoadClipFile(std::string_view path, std::string& error) {
    std::string why;
    const auto file = ResolveContentPath(path, &why);
    std::error_code ec;
    KeptClip stamp;
    if (file) {
        stamp.size = std::filesystem::file_size(*file, ec);
        if (!ec) stamp.time = std::filesystem::last_write_time(*file, ec);
        if (!ec) {
            auto it = KeptClips().find(*file);
            if (it != KeptClips().end() && it->second.size == stamp.size && it->second.time == stamp.time)
                return it->second.clip;
        }
    }
    auto bytes = ReadContentBytes(path, &why);
    if (!bytes) {
        error = "audio clip '" + std::string(path) + "': " + (why.empty() ? "cannot be read" : why);
        return nullptr;
    }
    auto clip = DecodeAudioClip(bytes->data(), bytes->size(), path, error);
    // The stamp was taken before the bytes were read, so a file rewritten in between no longer
    // matches it and is decoded again on the next load. Failed decodes are not kept.
    if (clip && file && !ec) {
        stamp.clip = clip;
        KeptClips()[*file] = std::move(stamp);
    }
    return clip;
}

}  // namespace

// Reports 1 before the folder is listed, so a caller waiting for 0 does not stop too early. The
// clip in progress is added separately because next has already moved past it.
int AudioSubsystem::ClipsToWarm() const {
    if (!warmUp_) return 0;
    if (!warmUp_->listed) return 1;
    return int(warmUp_->paths.size() - warmUp_->next) + (warmUp_->path.empty() ? 0 : 1);
}

void AudioSubsystem::WarmUpStep() {
    WarmUp& w = *warmUp_;
    if (!w.listed) {
        w.listed = true;
        std::error_code ec;
        const auto folder = ResolveContentPath("audio");
        if (folder)
            for (const auto& e : std::filesystem::directory_iterator(*folder, ec))
                if (e.path().extension() == ".ogg") w.paths.push_back("audio/" + e.path().filename().string());
        // Directory order is unspecified; sorting makes the warm-up order the same on every run.
        std::sort(w.paths.begin(), w.paths.end());
    }
    int budget = options_.warmUpFramesPerFrame;
    while (budget > 0) {
        if (w.path.empty()) {
            if (w.next >= w.paths.size()) {
                // This destroys the object w refers to, so nothing may touch w afterwards.
                // EndFrame then stops calling this method and ClipsToWarm() returns 0.
                warmUp_.reset();  // all done
                return;
            }
            w.path = w.paths[w.next++];
            const auto file = ResolveContentPath(w.path);
            if (!file || KeptClips().count(*file)) {
                w.path.clear();
                continue;
            }
            std::string why;
            auto bytes = ReadContentBytes(w.path, &why);
            w.encoded = bytes ? OpenEncodedClip(bytes->data(), bytes->size(), w.path, why) : nullptr;
            if (!w.encoded || w.encoded->Frames() >= int(kStreamFromSeconds * kMixRate) || !w.stream.Open(*w.encoded)) {
                // Long ones play encoded; others (or broken ones, reported when a scene asks)
                // go through the ordinary load.
                std::string error;
                // Runs to the end within this call and is not charged to the budget.
                if (w.encoded) LoadClipFile(w.path, error);
                w.path.clear();
                w.encoded.reset();
                continue;
            }
            w.samples.assign(size_t(w.encoded->Frames()) * size_t(w.encoded->Channels()), 0.0f);
            w.decoded = 0;
        }
        const int ch = w.encoded->Channels();
        // With 10000 frames to decode and a budget of 6000, this call reads 4096 and then 1904;
        // the next call goes on from frame 6000.
        const int want = std::min({4096, budget, w.encoded->Frames() - w.decoded});
        // Charges at least one, so a clip without frames also uses up budget.
        budget -= std::max(want, 1);
        const int got = want > 0 ? w.stream.Read(w.samples.data() + size_t(w.decoded) * ch, want, false) : 0;
        w.decoded += got;
        // A short read means the stream ended before its stated length; the clip is then cut to
        // what was really decoded.
        if (got < want || w.decoded >= w.encoded->Frames()) {
            w.samples.resize(size_t(w.decoded) * ch);
            w.stream.Close();
            // Checked again because a scene may have loaded the same clip while it was being
            // decoded over several frames; the entry already there stays.
            if (const auto file = ResolveContentPath(w.path); file && !KeptClips().count(*file)) {
                std::error_code ec;
                KeptClip kept;
                kept.size = std::filesystem::file_size(*file, ec);
                if (!ec) kept.time = std::filesystem::last_write_time(*file, ec);
                if (!ec && !w.samples.empty()) {
                    kept.clip = std::make_shared<AudioClip>(ch, std::move(w.samples));
                    KeptClips()[*file] = std::move(kept);
                }
            }
            // The vector may have been moved from, or still hold samples that were not kept;
            // assigning an empty one settles both cases before the next clip.
            w.samples = {};
            w.encoded.reset();
            w.path.clear();
        }
    }
}

size_t KeptAudioClipBytes() {
    size_t n = 0;
    // clip is not null here, since both places that add an entry do so only with a clip in hand.
    for (const auto& [file, kept] : KeptClips()) n += kept.clip->Bytes();
    return n;
}

// Releases only this map's hold; a clip still used elsewhere lives until its last holder lets go.
void ForgetKeptAudioClips() { KeptClips().clear(); }

void RegisterAudioTypes() {
    // Makes repeated calls harmless: the loader and the component type are registered once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterAssetLoader<AudioClip>(std::function<std::shared_ptr<AudioClip>(std::string_view, std::string&)>(
        [](std::string_view path, std::string& error) { return LoadClipFile(path, error); }));
    RegisterType<AudioSource>("AudioSource");
}

}  // namespace gh
