// source.cpp - AudioSource: the component side of playback; the voices live in the mixer.
#include <algorithm>

#include "engine/audio/audio.h"

namespace gh {

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("loop", &AudioSource::loop)
        .Field("playOnStart", &AudioSource::playOnStart)
        .Field("pitch", &AudioSource::pitch)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance)
        .Field("bus", &AudioSource::bus)
        .Op("Play", &AudioSource::Play)
        .Op("Stop", &AudioSource::Stop)
        .Op("Pause", &AudioSource::Pause)
        .Op("UnPause", &AudioSource::UnPause);
}

// Voices carry a pointer to their source as owner, so they are stopped before that address goes
// away.
AudioSource::~AudioSource() {
    if (AudioSubsystem* a = AudioSubsystem::Current()) a->StopVoicesOf(*this);
}

// Restarts the clip from its beginning. Only the previous main voice is cut; one-shots of this
// source play on.
void AudioSource::Play() {
    AudioSubsystem* a = AudioSubsystem::Current();
    if (!a) return;
    if (mainVoice_) a->StopVoice(mainVoice_);
    mainVoice_ = 0;
    // Pausing covers the source's whole group of voices, so lifting it here also lets paused
    // one-shots continue. The old main voice is stopped first and is not heard again.
    if (paused_) a->PauseVoicesOf(*this, false);
    paused_ = false;
    // A source on an inactive object is silent, as it would be stopped on deactivation anyway.
    if (!clip || !Owner() || !Owner()->ActiveInHierarchy() || !Enabled()) return;
    mainVoice_ = a->StartVoice(*this, clip, 1.0f, true);
}

// Unlike Play and SetClip, this also ends the one-shots and stingers, and it clears a pause.
void AudioSource::Stop() {
    if (AudioSubsystem* a = AudioSubsystem::Current()) a->StopVoicesOf(*this);
    mainVoice_ = 0;
    paused_ = false;
}

void AudioSource::Pause() {
    paused_ = true;
    if (AudioSubsystem* a = AudioSubsystem::Current()) a->PauseVoicesOf(*this, true);
}

void AudioSource::UnPause() {
    paused_ = false;
    if (AudioSubsystem* a = AudioSubsystem::Current()) a->PauseVoicesOf(*this, false);
}

// Follows the main voice only: false while paused, and false while nothing but one-shots sound.
// mainVoice_ may outlive its voice, so the subsystem is asked whether it is still active.
bool AudioSource::IsPlaying() const {
    const AudioSubsystem* a = AudioSubsystem::Current();
    return a && mainVoice_ && !paused_ && a->VoiceActive(mainVoice_);
}

// The voice id is not kept, so calls overlap instead of replacing each other, and the sound can
// later be stopped or paused only with the whole source. A negative scale counts as 0.
void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    AudioSubsystem* a = AudioSubsystem::Current();
    if (!a || !oneShot || !Owner() || !Owner()->ActiveInHierarchy() || !Enabled()) return;
    a->StartVoice(*this, oneShot, std::max(volumeScale, 0.0f), false);
}

// Takes the same path as PlayOneShot, with the last argument marking the voice as a stinger.
void AudioSource::PlayStinger(const std::shared_ptr<AudioClip>& stinger, float volumeScale) {
    AudioSubsystem* a = AudioSubsystem::Current();
    if (!a || !stinger || !Owner() || !Owner()->ActiveInHierarchy() || !Enabled()) return;
    a->StartVoice(*this, stinger, std::max(volumeScale, 0.0f), false, true);
}

// Setting the clip already in place leaves playback alone. A different one, or null, stops the
// main voice and waits for the next Play.
void AudioSource::SetClip(std::shared_ptr<AudioClip> newClip) {
    if (newClip == clip) return;
    if (mainVoice_)
        if (AudioSubsystem* a = AudioSubsystem::Current()) a->StopVoice(mainVoice_);
    mainVoice_ = 0;
    clip = std::move(newClip);
}

void AudioSource::SetVolume(float v) { volume = std::clamp(v, 0.0f, 1.0f); }

// Frames over the mix rate give seconds; without a main voice the result is 0.
float AudioSource::PlaybackTime() const {
    const AudioSubsystem* a = AudioSubsystem::Current();
    return a && mainVoice_ ? a->VoicePosition(mainVoice_) / float(kMixRate) : 0.0f;
}

// Runs on every activation, so a source switched off and on again starts over from the beginning.
void AudioSource::OnActivate() {
    if (playOnStart) Play();
}

void AudioSource::OnDeactivate() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

}  // namespace gh
