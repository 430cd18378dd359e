// The desktop pointer in a scene where the player looks around: a click on the view captures
// it (its motion looks, its clicks press nothing hidden), Escape, a window over the view or a
// scene without a look control give it back; holding the right button looks as before.
#include "tests/ui/ui_fixture.h"

namespace gh {
namespace {

class PointerCapture : public test::UiFixture {
protected:
    PointerCapture() {
        Object* canvas = Root();
        touchpad = Box(canvas, "Touchpad", {0.75f, 0.5f}, {0, 0}, {640, 720});
        touchpad->Add<Image>();
        touchpad->Add<SwipeTouchpad>();
        take = Box(canvas, "Take", {0, 0}, {100, 100}, {100, 100})->Add<Button>();
        take->AddListener([this] { ++clicks; });
        window = CreateObject("Window", canvas);
        auto* r = window->Add<UiRect>();
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 1};
        r->size = {0, 0};
        window->Add<Image>();
        window->SetActive(false);
        Frame();
    }
    void Click(Vec2 p, int button = 1) {
        InjectMouseButton(button, true, p);
        InjectMouseButton(button, false, p);
        Frame();
    }
    float LookAfterMoving(float dx, bool rightHeld = false) {
        if (rightHeld) InjectMouseButton(3, true, {400, 300});
        InjectMouseMotion({400 + dx, 300}, {dx, 0});
        Frame();
        const float look = JoystickKit::GetAxis("Horizontal1");
        if (rightHeld) InjectMouseButton(3, false, {400 + dx, 300});
        Frame();
        return look;
    }
    const Vec2 empty{300, 700};       // left half, no control there
    const Vec2 takeCentre{150, 150};  // the button, in screen pixels (one unit is 1.5 pixels)
    Object* touchpad = nullptr;
    Object* window = nullptr;
    Button* take = nullptr;
    int clicks = 0;
};

TEST_F(PointerCapture, AClickOnTheViewCapturesAndEscapeReleases) {
    EXPECT_EQ(LookAfterMoving(30), 0.0f) << "a free pointer does not look";
    EXPECT_EQ(LookAfterMoving(30, true), 30.0f) << "unless the right button is held";

    Click(takeCentre);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(PointerCaptured()) << "a click on a button is a click";

    Click(empty);
    EXPECT_TRUE(PointerCaptured());
    EXPECT_EQ(LookAfterMoving(30), 30.0f);
    Click(takeCentre);
    EXPECT_EQ(clicks, 1) << "the hidden pointer presses nothing";

    InjectKey("escape", true);
    InjectKey("escape", false);
    Frame();
    EXPECT_FALSE(PointerCaptured());
    EXPECT_EQ(LookAfterMoving(30), 0.0f);

    // A click on the swipe area captures too, and the drag then looks once, not twice.
    InjectMouseButton(1, true, {1400, 500});
    Frame();
    EXPECT_TRUE(PointerCaptured());
    InjectMouseMotion({1430, 500}, {30, 0});
    Frame();
    EXPECT_EQ(JoystickKit::GetAxis("Horizontal1"), 30.0f);
    InjectMouseButton(1, false, {1430, 500});
    Frame();
    EXPECT_EQ(FindTouch(kMouseTouchId) ? FindTouch(kMouseTouchId)->phase : TouchPhase::Ended, TouchPhase::Ended);
}

TEST_F(PointerCapture, AWindowOverTheViewOrNoLookControlGivesThePointerBack) {
    Click(empty);
    ASSERT_TRUE(PointerCaptured());
    window->SetActive(true);  // a window (game over, tasks) opens over the view
    Frame();
    EXPECT_FALSE(PointerCaptured());
    Click(empty);
    EXPECT_FALSE(PointerCaptured()) << "a click on the window's backdrop";
    window->SetActive(false);

    Click(empty);
    ASSERT_TRUE(PointerCaptured());
    touchpad->SetActive(false);  // nothing looks any more (a menu)
    Frame();
    EXPECT_FALSE(PointerCaptured());
    Click(empty);
    EXPECT_FALSE(PointerCaptured());
}

}  // namespace
}  // namespace gh
