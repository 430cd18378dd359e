// ambience.h - the house's own sound, kept low under everything: a bed that loops (wind, rain,
// a ticking clock, a far-off fair; one per house) and now and then a board or a hinge creaking
// somewhere in the rooms around the player.
// Depends on: engine/core, engine/audio.
#pragma once
#include <memory>
#include <random>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class Ambience : public Behaviour {
public:
    std::vector<std::shared_ptr<AudioClip>> beds;
    std::vector<int> bedOfLevel;  // index into beds for level 1, 2, ...; levels past the end go round
    float bedVolume = 0.3f;       // of the "Volume" setting
    std::vector<std::shared_ptr<AudioClip>> creaks;
    float creakMin = 9.0f, creakMax = 22.0f;  // seconds between creaks
    float creakVolume = 0.55f;

    static void Describe(TypeBuilder<Ambience>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;
    // The bed playing in this level (null when none).
    const std::shared_ptr<AudioClip>& Bed() const { return bed_; }

private:
    float NextCreak();

    Ref<AudioSource> bedSource_, creakSource_;
    std::shared_ptr<AudioClip> bed_;
    std::minstd_rand random_;  // its own: the game's random sequence stays as it was
    float untilCreak_ = 0;
};

}  // namespace gh
