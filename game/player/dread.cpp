/*
 * Turns the danger around the player into one fear value from 0 to 1 and plays it as sound.
 * OnStart collects the player, the clowns and three audio sources; clowns created later are not
 * counted. Each frame then picks a target from distance and chase, eases the fear towards it and
 * sets the loops' volume and pitch. The start of a chase mutes two buses for a moment before the
 * stinger, and OnDestroy restores them if that moment is cut short.
 */
#include "game/player/dread.h"

#include <algorithm>
#include <cmath>

#include "engine/core/store.h"
#include "engine/core/time.h"
#include "game/enemy/clowns_ai.h"
#include "game/foundation/keys.h"
#include "game/player/first_person_controller.h"

namespace gh {

GH_REGISTER_TYPE(Dread);

void Dread::Describe(TypeBuilder<Dread>& t) {
    t.Field("heartbeatClip", &Dread::heartbeatClip)
        .Field("breathClip", &Dread::breathClip)
        .Field("spottedClip", &Dread::spottedClip)
        .Field("nearDistance", &Dread::nearDistance)
        .Field("closeDistance", &Dread::closeDistance)
        .Field("silenceSeconds", &Dread::silenceSeconds);
}

AudioSource* Dread::MakeSource(const char* name, const std::shared_ptr<AudioClip>& clip) {
    AudioSource* s = CreateObject(name, Owner())->Add<AudioSource>();
    s->clip = clip;
    // The loop starts at volume 0 and keeps running, so OnFrame only has to adjust it.
    s->loop = true;
    s->volume = 0;
    if (clip) s->Play();
    return s;
}

void Dread::OnStart() {
    for (Object* o = Owner(); o && !player_; o = o->Parent()) player_ = o->Get<FirstPersonController>();
    ForEachObject([&](Object& o) {
        if (ClownsAI* c = o.Get<ClownsAI>()) clowns_.push_back(c);
    });
    heartbeat_ = MakeSource("Heartbeat", heartbeatClip);
    breath_ = MakeSource("Breath", breathClip);
    stinger_ = CreateObject("Stinger", Owner())->Add<AudioSource>();
}

void Dread::OnFrame() {
    const float dt = GameTime().delta;
    const bool chased = player_ && player_->isChased;
    const Vec3 at = Owner()->Position();
    float target = chased ? 1.0f : 0.0f;
    for (const auto& c : clowns_) {
        if (!c || !c->Owner()->ActiveInHierarchy()) continue;
        const float d = glm::length(c->Owner()->Position() - at);
        // The most threatening clown wins. With the default distances, one 6 away gives (9 - 6) /
        // (9 - 3) = 0.5.
        target = std::max(target, std::clamp((nearDistance - d) / (nearDistance - closeDistance), 0.0f, 1.0f));
    }
    if (player_ && (player_->isGameOver || player_->hasWon)) target = 0;
    // Quick to rise, slow to calm down.
    const float rate = target > fear_ ? 1.6f : 0.25f;
    // The cap at 1 keeps a long frame from overshooting the target.
    fear_ += (target - fear_) * std::min(1.0f, rate * dt);

    const float volume = Store().GetFloat(keys::kVolume);
    if (heartbeat_) {
        heartbeat_->SetVolume(volume * std::pow(fear_, 1.3f));
        heartbeat_->pitch = 0.85f + 0.8f * fear_;  // about 50 to 100 beats a minute
    }
    if (breath_) {
        // Breathing joins only above 0.45: at fear 0.725 it has a quarter of the volume setting.
        breath_->SetVolume(volume * 0.5f * std::clamp((fear_ - 0.45f) / 0.55f, 0.0f, 1.0f));
        breath_->pitch = 0.9f + 0.45f * fear_;
    }

    // Spotted: everything falls silent for a breath, then the stinger hits.
    AudioSubsystem* audio = AudioSubsystem::Current();
    // Fires only on the frame when a chase begins, thanks to wasChased_.
    if (chased && !wasChased_ && audio && !(player_ && player_->isGameOver)) {
        silenceLeft_ = silenceSeconds;
        audio->SetBusVolume(AudioBus::Music, 0.0f);
        audio->SetBusVolume(AudioBus::Ambience, 0.0f);
    }
    wasChased_ = chased;
    // Below zero means idle, so crossing zero triggers the stinger once per countdown.
    if (silenceLeft_ >= 0 && (silenceLeft_ -= dt) < 0) {
        if (audio) {
            audio->SetBusVolume(AudioBus::Music, 1.0f);
            audio->SetBusVolume(AudioBus::Ambience, 1.0f);
        }
        if (stinger_ && spottedClip) stinger_->PlayStinger(spottedClip, volume);
    }
}

}  // namespace gh

namespace gh {

// Leaving in the middle of the silence must not leave the next scene mute.
void Dread::OnDestroy() {
    if (silenceLeft_ < 0) return;
    if (AudioSubsystem* audio = AudioSubsystem::Current()) {
        audio->SetBusVolume(AudioBus::Music, 1.0f);
        audio->SetBusVolume(AudioBus::Ambience, 1.0f);
    }
}

}  // namespace gh
