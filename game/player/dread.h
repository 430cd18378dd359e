// dread.h - the player's fear, heard: a heartbeat and breathing that rise as a clown comes near
// or chases, and a moment of silence then a stinger when a clown spots the player.
// Depends on: engine/core, engine/audio, game/player (FirstPersonController), game/enemy (ClownsAI).
#pragma once
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class FirstPersonController;
class ClownsAI;

class Dread : public Behaviour {
public:
    std::shared_ptr<AudioClip> heartbeatClip;
    std::shared_ptr<AudioClip> breathClip;
    std::shared_ptr<AudioClip> spottedClip;
    float nearDistance = 9.0f;     // a clown closer than this starts the fear
    float closeDistance = 3.0f;    // and at this distance it is full
    float silenceSeconds = 0.45f;  // music and ambience hold their breath before the stinger

    static void Describe(TypeBuilder<Dread>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;
    // 0 calm to 1 terrified, as heard now.
    float Fear() const { return fear_; }

private:
    AudioSource* MakeSource(const char* name, const std::shared_ptr<AudioClip>& clip);

    Ref<FirstPersonController> player_;
    std::vector<Ref<ClownsAI>> clowns_;
    Ref<AudioSource> heartbeat_, breath_, stinger_;
    float fear_ = 0;
    float silenceLeft_ = -1;
    bool wasChased_ = false;
};

}  // namespace gh
