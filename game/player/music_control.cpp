#include "game/player/music_control.h"

#include "engine/core/log.h"
#include "engine/core/store.h"
#include "game/foundation/keys.h"

namespace gh {

GH_REGISTER_TYPE(MusicControl);

void MusicControl::Describe(TypeBuilder<MusicControl>& t) {
    t.Field("audioSource", &MusicControl::audioSource)
        .Field("musicClip", &MusicControl::musicClip)
        .Field("catchClip", &MusicControl::catchClip)
        .Op("PlayMusicSound", &MusicControl::PlayMusicSound)
        .Op("PlayCatchSound", &MusicControl::PlayCatchSound);
}

// The player sets the source to "MusicVolume" when it starts; until then it follows "Volume".
void MusicControl::OnCreate() {
    if (!audioSource) audioSource = Owner()->Get<AudioSource>();
    if (!audioSource) {
        LogWarning("MusicControl on " + Owner()->Path() + ": no AudioSource on the object");
        return;
    }
    audioSource->SetVolume(Store().GetFloat(keys::kVolume));
}

void MusicControl::PlayMusicSound() { PlayClip(musicClip); }
void MusicControl::PlayCatchSound() { PlayClip(catchClip); }

// Called every frame: the same clip leaves playback alone, the other one switches at once, and a
// clip that ended starts again from its beginning (no looping needed).
void MusicControl::PlayClip(const std::shared_ptr<AudioClip>& clip) {
    if (!audioSource) return;
    audioSource->SetClip(clip);
    if (!audioSource->IsPlaying()) audioSource->Play();
}

}  // namespace gh
