// sound_captions.cpp - the caption strip.
#include "game/ui/sound_captions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/names.h"

namespace gh {

GH_REGISTER_TYPE(SoundCaptions);

namespace {
// OnStart sets this and OnDestroy clears it; while it is null, NoteSound drops the sound.
SoundCaptions* gStrip = nullptr;  // the running level's strip
// Must stay in SoundSide's order: Place compares an index into this table with int(side_[k]) to
// pick the arrow to show.
constexpr const char* kSideNames[] = {"Ahead", "Right", "Behind", "Left"};
}  // namespace

void NoteSound(HeardSound kind, Vec3 where) {
    // Hear uses the kind as an index into arrays of Count elements, so Count itself and anything
    // above it stop here.
    if (gStrip && kind < HeardSound::Count) gStrip->Hear(kind, where);
}

SoundSide SideOf(Vec3 listener, Vec3 lookForward, Vec3 lookRight, Vec3 where) {
    const Vec3 to = where - listener;
    // On the floor's plane: a sound above or below is still to the left or right.
    const float ahead = to.x * lookForward.x + to.z * lookForward.z;
    const float right = to.x * lookRight.x + to.z * lookRight.z;
    // A tie goes to the look's own axis. With the look along +z and right along +x, a sound at (3,
    // 0, 3) from the listener gives 3 and 3 and is Ahead; at (3, 0, -3) it is Behind. A sound
    // straight overhead gives 0 and 0, so Ahead.
    if (std::fabs(ahead) >= std::fabs(right)) return ahead < 0.0f ? SoundSide::Behind : SoundSide::Ahead;
    return right > 0.0f ? SoundSide::Right : SoundSide::Left;
}

void SoundCaptions::Describe(TypeBuilder<SoundCaptions>& t) {
    t.Field("rows", &SoundCaptions::rows)
        .Field("showSeconds", &SoundCaptions::showSeconds)
        .Field("nearSteps", &SoundCaptions::nearSteps)
        .Field("hearingDistance", &SoundCaptions::hearingDistance)
        .Field("rowHeight", &SoundCaptions::rowHeight)
        .Field("maxRows", &SoundCaptions::maxRows);
}

void SoundCaptions::OnStart() {
    gStrip = this;
    for (const ObjectRef& r : rows)
        if (r) r->SetActive(false);
    if (Object* player = FindWithTag(names::kPlayerTag)) {
        Camera* camera = player->GetInChildren<Camera>(true);
        listener_ = camera ? camera->Owner() : player;
    }
}

void SoundCaptions::OnDestroy() {
    // Cleared only if it still points here: a strip started before this one is destroyed has
    // already taken the pointer and must keep it.
    if (gStrip == this) gStrip = nullptr;
}

bool SoundCaptions::Listener(Vec3& at, Vec3& forward, Vec3& right) const {
    if (!listener_) return false;
    at = listener_->Position();
    forward = listener_->Forward();
    right = listener_->Right();
    return true;
}

void SoundCaptions::Hear(HeardSound kind, Vec3 where) {
    // Read every time: the switch in the options applies at once.
    enabled_ = Store().GetInt(keys::kCaptions) != 0;
    Vec3 at{0}, forward{0}, right{0};
    if (!enabled_ || !Listener(at, forward, right)) return;
    const float distance = glm::length(where - at);
    if (kind == HeardSound::ClownSteps && distance > nearSteps) return;
    // ChaseStart passes at any distance. With the default ranges, a ClownVoice 26 m away is
    // dropped, and footsteps already were beyond 9 m.
    if (kind != HeardSound::ClownSteps && kind != HeardSound::ChaseStart && distance > hearingDistance) return;
    const size_t k = size_t(kind);
    const double now = GameTime().time;
    // A caption already up keeps its place in the strip; a new one goes below the others.
    if (until_[k] <= now) heardAt_[k] = now;
    // Hearing the sound again extends the caption without moving it: heard at 10 s and again at 12
    // s, it ends at 15 s instead of 13 s, while heardAt_ stays 10.
    until_[k] = now + showSeconds;
    side_[k] = SideOf(at, forward, right, where);
    Place();
}

Object* SoundCaptions::ShownRow(HeardSound kind) const {
    const size_t k = size_t(kind);
    // The scene may supply fewer rows than there are sounds, or leave one empty; both count as not
    // shown.
    if (k >= rows.size() || !rows[k] || !rows[k]->ActiveSelf()) return nullptr;
    return rows[k].get();
}

void SoundCaptions::OnFrame() {
    const double now = GameTime().time;
    enabled_ = Store().GetInt(keys::kCaptions) != 0;
    bool changed = false;
    // Switching captions off ends every running one on the next frame, not just those whose time
    // is up. Zero marks a caption as hidden, so each ending triggers Place once.
    for (size_t k = 0; k < kKinds; ++k)
        if (until_[k] > 0 && (until_[k] <= now || !enabled_)) {
            until_[k] = 0;
            changed = true;
        }
    if (changed) Place();
}

// The newest captions at the bottom of the strip, older ones above, at most maxRows.
void SoundCaptions::Place() {
    std::array<size_t, kKinds> order{};
    size_t shown = 0;
    for (size_t k = 0; k < kKinds; ++k)
        if (until_[k] > 0) order[shown++] = k;
    // Newest first. Sounds first heard at the same game time fall back to enum order, which keeps
    // the comparison strict and stops their rows from swapping places between calls.
    std::sort(order.begin(), order.begin() + shown, [this](size_t a, size_t b) {
        return heardAt_[a] != heardAt_[b] ? heardAt_[a] > heardAt_[b] : a < b;
    });
    // A negative maxRows counts as 0; converted straight to size_t it would become huge and lift
    // the limit.
    const size_t limit = std::min(shown, size_t(std::max(0, maxRows)));
    for (size_t k = 0; k < kKinds && k < rows.size(); ++k) {
        Object* row = rows[k].get();
        if (!row) continue;
        // The position found is also the row's slot: the newest at slot 0 has offset 0, the next
        // at slot 1 has -46 with the default height. A caption past the limit is hidden but keeps
        // its time, so it can return if a newer one ends first.
        const auto at = std::find(order.begin(), order.begin() + limit, k);
        const bool show = at != order.begin() + limit;
        if (show) {
            if (UiRect* r = row->Get<UiRect>()) r->offset.y = -rowHeight * float(at - order.begin());
            if (Object* arrow = row->FindChild("Arrow"))
                for (int s = 0; s < 4; ++s)
                    if (Object* a = arrow->FindChild(kSideNames[s])) a->SetActive(s == int(side_[k]));
        }
        // Shown anew, its text re-reads the language.
        if (row->ActiveSelf() != show) row->SetActive(show);
    }
}

}  // namespace gh
