// clown_voice.h - what a clown sounds like besides its steps: heavy breathing close by, a giggle
// now and then on its rounds, and a line when it starts a chase. Heard from where it stands.
// Depends on: engine/core, engine/audio, game/enemy (ClownsAI).
#pragma once
#include <memory>
#include <random>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class ClownsAI;

class ClownVoice : public Behaviour {
public:
    std::shared_ptr<AudioClip> breathClip;
    std::shared_ptr<AudioClip> giggleClip;
    std::vector<std::shared_ptr<AudioClip>> chaseLines;  // one of them when a chase starts
    float giggleMin = 7.0f, giggleMax = 16.0f;          // seconds between giggles on patrol

    static void Describe(TypeBuilder<ClownVoice>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;

private:
    AudioSource* MakeSource(const char* name, float minDistance, float maxDistance);
    float NextGiggle();

    Ref<ClownsAI> ai_;
    Ref<AudioSource> voice_, breath_;
    std::minstd_rand random_;  // its own: the game's random sequence stays as it was
    float untilGiggle_ = 0;
    bool wasChasing_ = false;
};

}  // namespace gh
