// sound_captions.h - SoundCaptions: the sounds the player must listen for, written out in a strip
// above the bottom controls, each with an arrow pointing to where it came from (ahead, right,
// behind or left of where the player looks). Off until the "Captions" setting is turned on.
//
// The behaviours that make those sounds say so through NoteSound; the strip on "Canvas" shows the
// last few, each for a few seconds after it was last heard. Footsteps count only when the clown
// is near, the other sounds within hearing; the start of a chase always.
// Depends on: engine/core (object, store, time), game/foundation (keys).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

enum class HeardSound : uint8_t { ClownSteps, ClownVoice, DoorOpenedByClown, TrapSnap, WindowBreak, ChaseStart, Count };

// A sound worth a caption was made at `where` (world position).
void NoteSound(HeardSound kind, Vec3 where);

enum class SoundSide : uint8_t { Ahead, Right, Behind, Left };
// Which side of the listener a sound lies on, on the floor's plane: within 45 degrees of the
// look is ahead, within 45 degrees of straight back is behind. A sound on the listener is ahead.
SoundSide SideOf(Vec3 listener, Vec3 lookForward, Vec3 lookRight, Vec3 where);

class SoundCaptions : public Behaviour {
public:
    // One row per sound, in HeardSound order. A row's children: "Text" (the caption) and
    // "Arrow", whose children "Ahead", "Right", "Behind", "Left" are the four arrows.
    std::vector<ObjectRef> rows;
    float showSeconds = 3.0f;       // a caption stays this long after its sound was last heard
    float nearSteps = 9.0f;         // metres: footsteps further away are not captioned
    float hearingDistance = 25.0f;  // metres: voices, doors, traps and glass further away neither
    float rowHeight = 46.0f;        // reference units from one shown row to the next
    int maxRows = 2;                // the newest ones; older captions give way

    // The row of a sound while its caption is up, else null (tests, the interface).
    Object* ShownRow(HeardSound kind) const;
    SoundSide ShownSide(HeardSound kind) const { return side_[size_t(kind)]; }

    void OnStart() override;
    void OnDestroy() override;
    void OnFrame() override;
    uint8_t Steps() const override { return kStepFrame; }
    static void Describe(TypeBuilder<SoundCaptions>& t);

    // NoteSound's way in: the strip of the running level, if any.
    void Hear(HeardSound kind, Vec3 where);

private:
    void Place();
    bool Listener(Vec3& at, Vec3& forward, Vec3& right) const;

    static constexpr size_t kKinds = size_t(HeardSound::Count);
    double until_[kKinds] = {};   // game time the caption goes away; 0 while hidden
    double heardAt_[kKinds] = {};
    SoundSide side_[kKinds] = {};
    bool enabled_ = false;
    ObjectRef listener_;  // the player's camera (or the player) whose look the arrows follow
};

}  // namespace gh
