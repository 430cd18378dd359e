/*
 * Loops one background clip chosen from the number that starts the active scene's name, and plays
 * a one-shot creak at random intervals. OnStart seeds the random engine, picks the clip, sets up a
 * source for the loop and another for the creaks, and draws the first wait. OnFrame then refreshes
 * the loop's volume, counts the wait down and moves the creak source before it sounds. Wait, place
 * and clip come from the same engine, so an added or reordered draw changes the rest of the
 * sequence.
 */
#include "game/world/ambience.h"

#include <charconv>
#include <cmath>

#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "game/foundation/keys.h"

namespace gh {

GH_REGISTER_TYPE(Ambience);

void Ambience::Describe(TypeBuilder<Ambience>& t) {
    t.Field("beds", &Ambience::beds)
        .Field("bedOfLevel", &Ambience::bedOfLevel)
        .Field("bedVolume", &Ambience::bedVolume)
        .Field("creaks", &Ambience::creaks)
        .Field("creakMin", &Ambience::creakMin)
        .Field("creakMax", &Ambience::creakMax)
        .Field("creakVolume", &Ambience::creakVolume);
}

float Ambience::NextCreak() {
    // The distribution needs its lower bound not to exceed the upper one; limits of 9 and 5 become
    // 9 and 9.
    return std::uniform_real_distribution<float>(creakMin, std::max(creakMin, creakMax))(random_);
}

void Ambience::OnStart() {
    const std::string& scene = Scenes().ActiveName();
    int level = 1;
    // A name with no leading digits leaves level at 1.
    std::from_chars(scene.data(), scene.data() + scene.size(), level);
    // Seeding from the level number makes a level repeat the same run of random draws each time it
    // starts.
    random_.seed(uint32_t(level) * 2654435761u + 1u);
    if (!beds.empty()) {
        // With bedOfLevel {0, 2, 1}, level 5 reads entry 4 % 3 = 1 and picks bed 2. The floor of 0
        // keeps a negative number from becoming a huge index.
        const int pick = bedOfLevel.empty() ? level - 1 : bedOfLevel[size_t(std::max(0, level - 1)) % bedOfLevel.size()];
        bed_ = beds[size_t(std::max(0, pick)) % beds.size()];
    }
    bedSource_ = Owner()->Add<AudioSource>();
    bedSource_->bus = "ambience";
    bedSource_->loop = true;
    bedSource_->clip = bed_;
    bedSource_->SetVolume(Store().GetFloat(keys::kVolume) * bedVolume);
    if (bed_) bedSource_->Play();
    Object* spot = CreateObject("Creak", Owner());
    creakSource_ = spot->Add<AudioSource>();
    creakSource_->spatialBlend = 1.0f;
    creakSource_->minDistance = 2.0f;
    creakSource_->maxDistance = 18.0f;
    untilCreak_ = NextCreak();
}

void Ambience::OnFrame() {
    const float volume = Store().GetFloat(keys::kVolume);
    if (bedSource_) bedSource_->SetVolume(volume * bedVolume);
    // The countdown comes last in the test, so it stands still while there is no clip or no source
    // to play it.
    if (creaks.empty() || !creakSource_ || (untilCreak_ -= GameTime().delta) > 0) return;
    untilCreak_ = NextCreak();
    // Somewhere around the player, a few metres off: the house settling, or something in it.
    const float a = std::uniform_real_distribution<float>(0.0f, 6.2831853f)(random_);
    const float d = std::uniform_real_distribution<float>(3.0f, 7.0f)(random_);
    creakSource_->Owner()->SetPosition(Owner()->Position() + Vec3(std::cos(a) * d, 0.5f, std::sin(a) * d));
    const size_t i = std::uniform_int_distribution<size_t>(0, creaks.size() - 1)(random_);
    creakSource_->PlayOneShot(creaks[i], volume * creakVolume);
}

}  // namespace gh
