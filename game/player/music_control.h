// music_control.h - the level's music: the background clip, or the chase clip while chased.
#pragma once
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class MusicControl : public Behaviour {
public:
    Ref<AudioSource> audioSource;
    std::shared_ptr<AudioClip> musicClip;
    std::shared_ptr<AudioClip> catchClip;

    static void Describe(TypeBuilder<MusicControl>& t);
    uint8_t Steps() const override { return 0; }
    void OnCreate() override;

    void PlayMusicSound();
    void PlayCatchSound();

private:
    void PlayClip(const std::shared_ptr<AudioClip>& clip);
};

}  // namespace gh
