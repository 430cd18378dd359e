// On-screen controls: each row of the mapping table driven by a finger, and fingers on controls at once.
#include <string>

#include "ui_fixture.h"

namespace gh {
namespace {

using test::UiFixture;

class Controls : public UiFixture {
protected:
    Controls() {
        canvas = Root();
        // 1920x1080 screen, 1.5 pixels per unit. Stick bottom-left, touchpad right, jump bottom-right.
        Object* m = Box(canvas, "MoveStick", {0, 1}, {200, -200}, {200, 200});
        move = m->Add<MovementStick>();
        move->deadZone = 0;
        knob = Box(m, "Knob", {0.5f, 0.5f}, {0, 0}, {60, 60});
        move->knob = knob;
        look = Box(canvas, "LookStick", {1, 1}, {-400, -200}, {200, 200})->Add<LookStick>();
        look->deadZone = 0;
        Object* pad = CreateObject("Touchpad", canvas);
        auto* pr = pad->Add<UiRect>();
        pr->anchorMin = {0.5f, 0};
        pr->anchorMax = {1, 0.6f};
        pr->size = {0, 0};
        touchpad = pad->Add<SwipeTouchpad>();
        jump = Box(canvas, "Jump", {1, 1}, {-100, -100}, {120, 120})->Add<JumpButton>();
        Frame();
    }
    Vec2 CentreOf(Component* c) { return c->Owner()->Get<UiRect>()->ScreenRect().Centre(); }

    Object* canvas = nullptr;
    Object* knob = nullptr;
    MovementStick* move = nullptr;
    LookStick* look = nullptr;
    SwipeTouchpad* touchpad = nullptr;
    JumpButton* jump = nullptr;
};

float Read(const ControlMapping& m) {
    switch (m.target) {
        case MappingTarget::VirtualAxis: return VirtualInput::GetAxis(m.name);
        case MappingTarget::KitAxis: return JoystickKit::GetAxis(m.name);
        case MappingTarget::VirtualButton: return VirtualInput::GetButtonDown(m.name) ? 1.0f : 0.0f;
        case MappingTarget::Key: return KeyHeld(m.name) ? 1.0f : 0.0f;
    }
    return 0;
}

TEST_F(Controls, EveryOnScreenRowOfTheTablePublishesItsNameAndValue) {
    int checked = 0;
    for (const ControlMapping& m : ControlMappings()) {
        if (m.kind != GestureKind::OnScreen) continue;
        SCOPED_TRACE(m.gesture);
        const std::string g = m.gesture;
        // A unit gesture: a stick pushed to the rim to the right, a swipe of one unit right, a tap.
        Vec2 from{0}, to{0};
        if (g == "movement stick") from = CentreOf(move), to = from + Vec2{150, 0};
        else if (g == "look stick") from = CentreOf(look), to = from + Vec2{150, 0};
        else if (g == "touchpad swipe") from = CentreOf(touchpad), to = from + Vec2{1.5f, 0};
        else if (g == "jump button") from = to = CentreOf(jump);
        else FAIL() << "no control for table row " << g;
        InjectTouch(3, TouchPhase::Began, from);
        if (to != from) InjectTouch(3, TouchPhase::Moved, to);
        Frame();
        EXPECT_FLOAT_EQ(Read(m), m.value);
        InjectTouch(3, TouchPhase::Ended, to);
        Frame();
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(Controls, TwoFingersDriveTwoControlsAtOnceEachKeepingItsOwn) {
    const Vec2 stick = CentreOf(move);
    const Vec2 pad = CentreOf(touchpad);
    InjectTouch(0, TouchPhase::Began, stick);
    InjectTouch(1, TouchPhase::Began, pad);
    Frame();
    // Finger 0 pulls the stick half way up-right; finger 1 swipes 30 px right and 15 px down.
    InjectTouch(0, TouchPhase::Moved, stick + Vec2{45, -60});
    InjectTouch(1, TouchPhase::Moved, pad + Vec2{30, 15});
    Frame();
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal"), 0.3f);
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Vertical"), 0.4f);
    EXPECT_FLOAT_EQ(JoystickKit::GetAxis("Horizontal1"), 20.0f);  // reference units: 30 px / 1.5
    EXPECT_FLOAT_EQ(JoystickKit::GetAxis("Vertical1"), -10.0f);
    EXPECT_NEAR(knob->Get<UiRect>()->offset.x, 30, 1e-4f);  // the knob follows, in units
    EXPECT_NEAR(knob->Get<UiRect>()->offset.y, -40, 1e-4f);
    // A finger that wanders off its control keeps driving it; the swipe is per frame.
    InjectTouch(0, TouchPhase::Moved, pad);
    Frame();
    const Vec2 pulled{VirtualInput::GetAxis("Horizontal"), VirtualInput::GetAxis("Vertical")};
    EXPECT_NEAR(glm::length(pulled), 1.0f, 1e-5f);  // at the rim, towards the touchpad
    EXPECT_GT(pulled.x, 0.9f);
    EXPECT_EQ(JoystickKit::GetAxis("Horizontal1"), 0.0f);
    InjectTouch(0, TouchPhase::Ended, pad);
    Frame();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(knob->Get<UiRect>()->offset, Vec2(0));
    // Finger 1 still swipes after finger 0 left.
    InjectTouch(1, TouchPhase::Moved, pad + Vec2{-15, 15});
    Frame();
    EXPECT_FLOAT_EQ(JoystickKit::GetAxis("Horizontal1"), -30.0f);
    // A finger that lands beside the controls and slides onto one does not take it.
    InjectTouch(2, TouchPhase::Began, {5, 5});
    InjectTouch(2, TouchPhase::Moved, stick + Vec2{90, 0});
    Frame();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
}

TEST_F(Controls, HidingAHeldControlLetsGoOfItsAxesAndButton) {
    InjectTouch(0, TouchPhase::Began, CentreOf(look) + Vec2{-150, 0});
    InjectTouch(1, TouchPhase::Began, CentreOf(jump));
    Frame();
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal1"), -1.0f);
    EXPECT_TRUE(VirtualInput::GetButton("Jump"));
    Frame();
    EXPECT_FALSE(VirtualInput::GetButtonDown("Jump"));  // down in the frame of the touch only
    look->Owner()->SetActive(false);  // the control sets switch while the player holds them
    jump->Owner()->SetActive(false);
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal1"), 0.0f);
    EXPECT_FALSE(VirtualInput::GetButton("Jump"));
    InjectTouch(0, TouchPhase::Moved, CentreOf(look) + Vec2{150, 0});
    Frame();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal1"), 0.0f);
    // Losing focus cancels the fingers, and a cancelled finger lets go of its control too.
    InjectTouch(6, TouchPhase::Began, CentreOf(move) + Vec2{0, -150});
    Frame();
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Vertical"), 1.0f);
    input_.FocusChanged(false);
    Frame();
    EXPECT_EQ(VirtualInput::GetAxis("Vertical"), 0.0f);
    // Non-interactable controls take no finger.
    look->Owner()->SetActive(true);
    look->interactable = false;
    InjectTouch(5, TouchPhase::Began, CentreOf(look) + Vec2{150, 0});
    Frame();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal1"), 0.0f);
}

}  // namespace
}  // namespace gh
