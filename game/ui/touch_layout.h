// touch_layout.h - TouchLayout: where a level's touch controls sit. Mirrored for a left-handed
// player (the stick zones and every button swap sides), and buttons the player dragged, kept per
// screen size in the store. LayoutEditor is the full-screen catcher of the "edit layout" mode.
// Depends on: engine/core, engine/ui, game/foundation/player_settings.h.
#pragma once
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace gh {

class TouchLayout : public Behaviour {
public:
    // --- scene fields -----------------------------------------------------------------------------
    std::vector<ObjectRef> controls;  // buttons: mirrored and draggable
    std::vector<ObjectRef> zones;     // stick and swipe areas (and a stick's ring): mirrored only
    ObjectRef editor;                 // shown while editing: the catcher with DONE and RESET

    // Lays every control out from its authored place, the left-handed switch and the moves
    // stored for this screen size.
    void Apply();
    void StartEditing(Object* returnTo);
    void StopEditing();   // DONE: back to the window editing was started from
    void ResetLayout();   // RESET: this screen size's moves forgotten
    bool Editing() const { return editing_; }

    // The editor's side: the shown control under a screen point, and moving it (with the
    // controls that share its place) by pixels, kept on the screen.
    Object* ControlAt(Vec2 screenPoint) const;
    void Drag(Object* control, Vec2 pixels, float unit);

    void OnStart() override;
    void OnFrame() override;
    void OnLateFrame() override;
    uint8_t Steps() const override { return kStepFrame | kStepLate; }
    static void Describe(TypeBuilder<TouchLayout>& t);

private:
    struct Place {
        Vec2 anchorMin{0}, anchorMax{0}, pivot{0}, offset{0};
        bool operator==(const Place&) const = default;
    };
    struct Entry {
        ObjectRef object;
        Place authored;
        bool draggable = false;
        bool shownBeforeEditing = false;
    };
    Entry* Find(const Object* o);
    void Place1(Entry& e, bool mirrored, Vec2 screen);
    std::vector<Entry> entries_;
    Ref<Camera> minimap_;  // drawn at the right; a left-handed layout puts it at the left
    float minimapX_ = 0;
    Vec2 screen_{0};
    bool editing_ = false;
    ObjectRef returnTo_;
};

// Takes every touch while the layout is edited and hands drags to the TouchLayout.
class LayoutEditor : public UiControl {
public:
    Ref<TouchLayout> layout;

    void PointerDown(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerMove(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerUp(int touchId, Vec2 position, bool inside, bool cancelled) override;
    static void Describe(TypeBuilder<LayoutEditor>& t);

private:
    ObjectRef dragging_;
    Vec2 last_{0};
};

}  // namespace gh
