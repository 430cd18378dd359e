// ui_controls.cpp - the on-screen sticks, swipe touchpad and jump button.
#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/ui/ui_internal.h"

namespace gh {
namespace {

template <class T>
void DescribeStick(TypeBuilder<T>& t) {
    t.Field("interactable", static_cast<bool T::*>(&T::interactable))
        .Field("radius", static_cast<float T::*>(&T::radius))
        .Field("deadZone", static_cast<float T::*>(&T::deadZone))
        .Field("followFinger", static_cast<bool T::*>(&T::followFinger))
        .Field("knob", static_cast<ObjectRef T::*>(&T::knob))
        .Field("ring", static_cast<ObjectRef T::*>(&T::ring))
        .Field("hideRingWhenIdle", static_cast<bool T::*>(&T::hideRingWhenIdle));
}

}  // namespace

// --- sticks ------------------------------------------------------------------------------------
void OnScreenStick::Publish(Vec2 axes) {
    axes_ = axes;
    PublishAxis(InputLayer::Virtual, InputSource::TouchControl, AxisX(), axes.x);
    PublishAxis(InputLayer::Virtual, InputSource::TouchControl, AxisY(), axes.y);
    // The knob sits where the finger pulls it, inside the rim.
    if (Object* k = knob.get())
        if (auto* r = k->Get<UiRect>()) {
            const float reach = unit_ > 0 ? radiusPx_ / unit_ : 0.0f;
            r->offset = Vec2{axes.x, -axes.y} * reach;
        }
}

void OnScreenStick::PointerDown(int, Vec2 position, const UiBox& rect, float unit) {
    pressed_ = true;
    unit_ = unit;
    radiusPx_ = radius > 0 ? radius * unit : rect.size.x * 0.5f;
    centre_ = followFinger ? position : rect.Centre();
    // The ring comes to the thumb, whole inside the zone (a thumb at the very edge pulls at once).
    if (Object* ringObject = ring.get(); followFinger && ringObject && unit > 0)
        if (auto* r = ringObject->Get<UiRect>()) {
            if (!ringMoved_) ringHome_ = r->offset;
            // Where the ring sits at home, from its anchor in the zone (it may be hidden now).
            const Vec2 size = (r->anchorMax - r->anchorMin) * rect.size + r->size * unit * r->scale;
            const Vec2 anchor = rect.min + r->anchorMin * rect.size;
            const Vec2 home = anchor + ringHome_ * unit + (Vec2{0.5f} - r->pivot) * size;
            const Vec2 half = size * 0.5f;
            const Vec2 lo = rect.min + half, hi = glm::max(rect.Max() - half, lo);
            const Vec2 target = glm::clamp(position, lo, hi);
            r->offset = ringHome_ + (target - home) / unit;
            ringMoved_ = true;
            centre_ = target;
        }
    if (Object* ringObject = ring.get(); hideRingWhenIdle && ringObject) ringObject->SetActive(true);
    Publish(StickAxes(centre_, radiusPx_, position, deadZone));
}
void OnScreenStick::PointerMove(int, Vec2 position, const UiBox&, float) {
    Publish(StickAxes(centre_, radiusPx_, position, deadZone));
}
void OnScreenStick::PointerUp(int, Vec2, bool, bool) {
    pressed_ = false;
    if (Object* ringObject = ring.get(); ringMoved_ && ringObject)
        if (auto* r = ringObject->Get<UiRect>()) r->offset = ringHome_;
    ringMoved_ = false;
    if (Object* ringObject = ring.get(); hideRingWhenIdle && ringObject) ringObject->SetActive(false);
    Publish(Vec2{0});
}
// Hidden while held (the control sets switch): the axes must not stay pushed.
void OnScreenStick::OnDeactivate() {
    if (pressed_ || axes_ != Vec2{0}) PointerUp(0, Vec2{0}, false, true);
}

void OnScreenStick::OnStart() {
    if (Object* ringObject = ring.get(); hideRingWhenIdle && ringObject && !pressed_) ringObject->SetActive(false);
}

void MovementStick::Describe(TypeBuilder<MovementStick>& t) { DescribeStick(t); }
void LookStick::Describe(TypeBuilder<LookStick>& t) { DescribeStick(t); }

// --- swipe touchpad ------------------------------------------------------------------------------
void SwipeTouchpad::Describe(TypeBuilder<SwipeTouchpad>& t) {
    t.Field("interactable", static_cast<bool SwipeTouchpad::*>(&SwipeTouchpad::interactable)).Field("sensitivity", &SwipeTouchpad::sensitivity);
}
void SwipeTouchpad::PointerDown(int, Vec2 position, const UiBox&, float) {
    pressed_ = true;
    last_ = position;
}
// Reference units, so a swipe across the same share of the screen reads the same on any phone.
void SwipeTouchpad::PointerMove(int, Vec2 position, const UiBox&, float unit) {
    const Vec2 d = (position - last_) / (unit > 0 ? unit : 1.0f) * sensitivity;
    last_ = position;
    PublishDelta(InputLayer::JoystickKit, InputSource::TouchControl, "Horizontal1", d.x);
    PublishDelta(InputLayer::JoystickKit, InputSource::TouchControl, "Vertical1", -d.y);
}
void SwipeTouchpad::PointerUp(int, Vec2, bool, bool) { pressed_ = false; }

// --- jump button ---------------------------------------------------------------------------------
void JumpButton::Describe(TypeBuilder<JumpButton>& t) { t.Field("interactable", static_cast<bool JumpButton::*>(&JumpButton::interactable)); }
void JumpButton::PointerDown(int, Vec2, const UiBox&, float) {
    pressed_ = true;
    PublishButton(InputSource::TouchControl, "Jump", true);
}
void JumpButton::PointerUp(int, Vec2, bool, bool) {
    pressed_ = false;
    PublishButton(InputSource::TouchControl, "Jump", false);
}
void JumpButton::OnDeactivate() {
    if (pressed_) PointerUp(0, Vec2{0}, false, true);
}

}  // namespace gh
