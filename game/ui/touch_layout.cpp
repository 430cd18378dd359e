/*
 * Computes where each touch control sits from three inputs: its place as authored in the scene,
 * the player's stored moves for the current screen size, and the left-handed switch. OnStart
 * records the authored places before the first Apply, and every later layout starts from those
 * records, so repeated calls don't add up. In edit mode LayoutEditor turns pointer movement into
 * Drag calls, which write the moves to the store and place the affected controls again. Apply also
 * records the screen size that Drag and ResetLayout use to form their store keys, so it has to run
 * before them.
 */
#include "game/ui/touch_layout.h"

#include <algorithm>

#include "engine/core/store.h"
#include "game/ads/advertise_script.h"
#include "game/foundation/keys.h"
#include "game/foundation/player_settings.h"

namespace gh {

GH_REGISTER_TYPE(TouchLayout);
GH_REGISTER_TYPE(LayoutEditor);

void TouchLayout::Describe(TypeBuilder<TouchLayout>& t) {
    t.Field("controls", &TouchLayout::controls)
        .Field("zones", &TouchLayout::zones)
        .Field("editor", &TouchLayout::editor)
        .Op("Apply", &TouchLayout::Apply)
        .Op("StopEditing", &TouchLayout::StopEditing)
        .Op("ResetLayout", &TouchLayout::ResetLayout);
}

void TouchLayout::OnStart() {
    SetUpControlSettings();
    auto take = [this](std::vector<ObjectRef>& list, bool draggable) {
        for (ObjectRef& o : list) {
            UiRect* r = o ? o->Get<UiRect>() : nullptr;
            if (!r) continue;
            // Copied before Apply touches the rectangle; read later, a mirrored or moved place
            // would pass for the authored one. Objects without a UiRect get no entry and are left
            // alone.
            entries_.push_back({o, {r->anchorMin, r->anchorMax, r->pivot, r->offset}, draggable, false});
        }
    };
    take(controls, true);
    take(zones, false);
    if (Object* m = FindObject("MinimapCamera")) minimap_ = m->Get<Camera>();
    // Kept so that Apply can switch sides any number of times. An x of 0.75 with a w of 0.2
    // mirrors to 1 - 0.75 - 0.2 = 0.05, and back to 0.75 from this copy.
    if (Camera* m = minimap_.get()) minimapX_ = m->viewport.x;
    if (Object* e = editor.get()) e->SetActive(false);
    Apply();
}

TouchLayout::Entry* TouchLayout::Find(const Object* o) {
    for (Entry& e : entries_)
        if (e.object.get() == o) return &e;
    return nullptr;
}

// Mirroring swaps left and right about the screen's middle; a move is kept as the player made it
// on the right-handed layout, so a dragged layout mirrors as a whole.
void TouchLayout::Place1(Entry& e, bool mirrored, Vec2 screen) {
    UiRect* r = e.object ? e.object->Get<UiRect>() : nullptr;
    if (!r) return;
    Place p = e.authored;
    if (e.draggable) {
        PersistentStore& store = Store();
        p.offset.x += store.GetFloat(TouchLayoutKey(screen, e.object->Name(), 'x'));
        p.offset.y += store.GetFloat(TouchLayoutKey(screen, e.object->Name(), 'y'));
    }
    if (mirrored) {
        // The two x anchors trade places so that min stays below max: 0.6 to 0.9 becomes 0.1 to
        // 0.4. A button with anchors and pivot at x = 1 and offset -100 ends with them at 0 and
        // offset 100, equally far from the other edge.
        p = Place{{1.0f - p.anchorMax.x, p.anchorMin.y}, {1.0f - p.anchorMin.x, p.anchorMax.y},
                  {1.0f - p.pivot.x, p.pivot.y}, {-p.offset.x, p.offset.y}};
    }
    r->anchorMin = p.anchorMin;
    r->anchorMax = p.anchorMax;
    r->pivot = p.pivot;
    r->offset = p.offset;
}

void TouchLayout::Apply() {
    screen_ = UiScreenSize();
    const bool mirrored = Store().GetInt(keys::kLeftHanded) != 0;
    for (Entry& e : entries_) Place1(e, mirrored, screen_);
    // The buttons that go right would run into the minimap: it swaps sides with them.
    if (Camera* m = minimap_.get()) m->viewport.x = mirrored ? 1.0f - minimapX_ - m->viewport.w : minimapX_;
}

// Another screen size (a turned tablet, a resized window) has moves of its own.
void TouchLayout::OnFrame() {
    // Apply stores the new size in screen_, so a change of size leads to one new layout, not one
    // per frame.
    if (UiScreenSize() != screen_) Apply();
}

// Every button shows while it is edited, also those the player only sees when they apply.
void TouchLayout::OnLateFrame() {
    // Repeated in the late step because a button can be switched off again during the frame while
    // editing goes on.
    if (!editing_) return;
    for (Entry& e : entries_)
        if (e.draggable && e.object && !e.object->ActiveSelf()) e.object->SetActive(true);
}

void TouchLayout::StartEditing(Object* returnTo) {
    // A second start would replace returnTo_ and record the buttons forced on by editing as shown,
    // losing their real state.
    if (editing_) return;
    editing_ = true;
    returnTo_ = returnTo;
    if (returnTo) returnTo->SetActive(false);
    // The banner of the options would cover the bottom corners, where the thumbs' buttons are.
    if (AdvertiseScript* ads = AdvertiseScript::instance.get(); ads && returnTo) ads->HideBanner();
    // Must come before OnLateFrame below, which switches on every draggable control.
    for (Entry& e : entries_) e.shownBeforeEditing = e.object && e.object->ActiveSelf();
    if (Object* ed = editor.get()) ed->SetActive(true);
    OnLateFrame();
}

void TouchLayout::StopEditing() {
    // Outside editing the recorded states are stale, or still false from the start, and restoring
    // them would hide buttons in play.
    if (!editing_) return;
    editing_ = false;
    for (Entry& e : entries_)
        if (e.draggable && e.object) e.object->SetActive(e.shownBeforeEditing);
    if (Object* ed = editor.get()) ed->SetActive(false);
    // The banner returns only along with a window, matching StartEditing, which hides it only when
    // given one.
    if (Object* back = returnTo_.get()) {
        back->SetActive(true);
        if (AdvertiseScript* ads = AdvertiseScript::instance.get()) ads->ShowBanner();
    }
    returnTo_ = ObjectRef();
}

void TouchLayout::ResetLayout() {
    PersistentStore& store = Store();
    // Only nonzero moves are written, and only under the keys of the current screen size; moves
    // made at other sizes stay. Apply then reads the zeros back.
    for (Entry& e : entries_)
        if (e.draggable && e.object)
            for (char axis : {'x', 'y'})
                if (store.GetFloat(TouchLayoutKey(screen_, e.object->Name(), axis)) != 0.0f)
                    store.SetFloat(TouchLayoutKey(screen_, e.object->Name(), axis), 0.0f);
    Apply();
}

Object* TouchLayout::ControlAt(Vec2 p) const {
    // Searched from the end, so where controls overlap the one listed later is taken. One under a
    // hidden parent can't be picked.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Object* o = it->object.get();
        if (!it->draggable || !o || !o->ActiveInHierarchy()) continue;
        if (const UiRect* r = o->Get<UiRect>(); r && r->ScreenRect().Contains(p)) return o;
    }
    return nullptr;
}

void TouchLayout::Drag(Object* control, Vec2 pixels, float unit) {
    Entry* moved = control ? Find(control) : nullptr;
    const UiRect* r = control ? control->Get<UiRect>() : nullptr;
    if (!moved || !moved->draggable || !r || unit <= 0) return;
    // Kept whole on the screen.
    const UiBox box = r->ScreenRect();
    const Vec2 lo = -box.min, hi = screen_ - box.Max();
    // On a screen 1000 wide, a control spanning 900 to 980 may move by -900 to 20, so a drag of 50
    // gives 20. Bringing 0 into the range keeps the limits in order: a control already past an
    // edge is not pulled back, but can't go further out.
    pixels = glm::clamp(pixels, glm::min(lo, Vec2{0}), glm::max(hi, Vec2{0}));
    Vec2 units = pixels / unit;
    const bool mirrored = Store().GetInt(keys::kLeftHanded) != 0;
    // Moves are stored in right-handed terms and Place1 negates x when mirroring. A drag of 10
    // units to the right is stored as -10 and shows as 10 to the right.
    if (mirrored) units.x = -units.x;
    PersistentStore& store = Store();
    // Controls that share a place (take and throw, door and unlock...) move together.
    const Place at = moved->authored;
    for (Entry& e : entries_) {
        if (!e.draggable || !e.object || !(e.authored == at)) continue;
        const std::string kx = TouchLayoutKey(screen_, e.object->Name(), 'x');
        const std::string ky = TouchLayoutKey(screen_, e.object->Name(), 'y');
        store.SetFloat(kx, store.GetFloat(kx) + units.x);
        store.SetFloat(ky, store.GetFloat(ky) + units.y);
        Place1(e, mirrored, screen_);
    }
}

// ---------------------------------------------------------------------------------------------
// LayoutEditor

void LayoutEditor::Describe(TypeBuilder<LayoutEditor>& t) {
    // interactable is inherited, so its address has the base class's member-pointer type; the cast
    // turns it into one of LayoutEditor.
    t.Field("interactable", static_cast<bool LayoutEditor::*>(&LayoutEditor::interactable)).Field("layout", &LayoutEditor::layout);
}

void LayoutEditor::PointerDown(int, Vec2 position, const UiBox&, float) {
    pressed_ = true;
    TouchLayout* l = layout.get();
    // A press on an empty spot leaves this null, and the moves that follow drag nothing.
    dragging_ = l ? l->ControlAt(position) : nullptr;
    last_ = position;
}

void LayoutEditor::PointerMove(int, Vec2 position, const UiBox&, float unit) {
    TouchLayout* l = layout.get();
    if (l && dragging_) l->Drag(dragging_.get(), position - last_, unit);
    // Updated on every move, because Drag expects the step since the previous event, not the
    // distance from the press.
    last_ = position;
}

void LayoutEditor::PointerUp(int, Vec2, bool, bool) {
    pressed_ = false;
    dragging_ = ObjectRef();
}

}  // namespace gh
