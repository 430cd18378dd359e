/*
 * Drives a clown's sounds from the state of its ClownsAI. OnStart creates two spatial sources
 * under the owner and seeds a private generator, and OnFrame then does the rest. Breathing loops
 * throughout, the change from not chasing to chasing plays one random line, and a countdown that
 * runs outside chases and dizziness plays giggles and reports them to the sound captions.
 */
#include "game/enemy/clown_voice.h"

#include <functional>

#include "engine/core/store.h"
#include "engine/core/time.h"
#include "game/enemy/clowns_ai.h"
#include "game/foundation/keys.h"
#include "game/ui/sound_captions.h"

namespace gh {

GH_REGISTER_TYPE(ClownVoice);

void ClownVoice::Describe(TypeBuilder<ClownVoice>& t) {
    t.Field("breathClip", &ClownVoice::breathClip)
        .Field("giggleClip", &ClownVoice::giggleClip)
        .Field("chaseLines", &ClownVoice::chaseLines)
        .Field("giggleMin", &ClownVoice::giggleMin)
        .Field("giggleMax", &ClownVoice::giggleMax);
}

// At head height, so walls and doors between it and the player muffle it.
AudioSource* ClownVoice::MakeSource(const char* name, float minDistance, float maxDistance) {
    Object* o = CreateObject(name, Owner());
    o->SetLocalPosition(Vec3(0, 1.6f, 0));
    AudioSource* s = o->Add<AudioSource>();
    s->spatialBlend = 1.0f;
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
    return s;
}

float ClownVoice::NextGiggle() {
    // The distribution needs its upper bound no lower than its lower one: with giggleMin 7 and
    // giggleMax 5, both become 7.
    return std::uniform_real_distribution<float>(giggleMin, std::max(giggleMin, giggleMax))(random_);
}

void ClownVoice::OnStart() {
    ai_ = Owner()->Get<ClownsAI>();
    // Seeding from the object's path lets clowns at different paths giggle out of step.
    random_.seed(uint32_t(std::hash<std::string>{}(Owner()->Path())) | 1u);
    voice_ = MakeSource("Voice", 2.0f, 28.0f);
    breath_ = MakeSource("Breath", 0.8f, 7.0f);
    breath_->clip = breathClip;
    breath_->loop = true;
    if (breathClip) breath_->Play();
    untilGiggle_ = NextGiggle();
}

void ClownVoice::OnFrame() {
    const float volume = Store().GetFloat(keys::kVolume);
    if (breath_) breath_->SetVolume(volume);
    const bool chasing = ai_ && ai_->isChasing;
    if (chasing && !wasChasing_ && voice_ && !chaseLines.empty()) {
        const size_t i = std::uniform_int_distribution<size_t>(0, chaseLines.size() - 1)(random_);
        voice_->PlayOneShot(chaseLines[i], volume);
    }
    wasChasing_ = chasing;
    // The countdown pauses here and is not reset: with 3 s left when a chase starts, the giggle
    // comes 3 s after it ends.
    if (chasing || (ai_ && ai_->isDizzy)) return;
    if ((untilGiggle_ -= GameTime().delta) <= 0) {
        untilGiggle_ = NextGiggle();
        if (voice_) voice_->PlayOneShot(giggleClip, volume * 0.8f);
        if (voice_ && giggleClip) NoteSound(HeardSound::ClownVoice, Owner()->Position());
    }
}

}  // namespace gh
