// Input: the mapping table driven gesture by gesture, frame semantics, touches, the SDL translation.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/input/input.h"

namespace gh {
namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetInput();
        SetMappingScales(MappingScales{});
        SetLookScheme(0);
        input.BeginFrame();
    }
    void TearDown() override {
        input.EndFrame();
        ResetInput();
    }
    // Ends the frame in progress and starts the next one (queued events apply now).
    void NextFrame() {
        input.EndFrame();
        input.BeginFrame();
    }
    InputSubsystem input;
};

float ReadTarget(const ControlMapping& m) {
    switch (m.target) {
        case MappingTarget::VirtualAxis: return VirtualInput::GetAxis(m.name);
        case MappingTarget::KitAxis: return JoystickKit::GetAxis(m.name);
        case MappingTarget::VirtualButton:
            return VirtualInput::GetButtonDown(m.name) && VirtualInput::GetButton(m.name) ? 1.0f : 0.0f;
        case MappingTarget::Key: return KeyPressed(m.name) && KeyHeld(m.name) ? 1.0f : 0.0f;
    }
    return 0;
}

// The look axis of the layer a scheme does not use.
float OtherLayerLook(const ControlMapping& m) {
    if (m.target == MappingTarget::KitAxis) return VirtualInput::GetAxis(m.name);
    if (m.target == MappingTarget::VirtualAxis && std::string(m.name).ends_with("1")) return JoystickKit::GetAxis(m.name);
    return 0;
}

TEST_F(InputTest, EveryDeviceRowOfTheTablePublishesItsNameAndValue) {
    constexpr float kMousePixels = 12.0f;
    int checked = 0;
    for (const ControlMapping& m : ControlMappings()) {
        if (m.kind == GestureKind::OnScreen) continue;  // the ui tests drive the on-screen controls
        for (int scheme = 0; scheme < 2; ++scheme) {
            if (m.scheme >= 0 && m.scheme != scheme) continue;
            SCOPED_TRACE(std::string(m.device) + " " + m.gesture + " scheme " + std::to_string(scheme));
            ResetInput();
            SetLookScheme(scheme);
            NextFrame();
            float amount = 1.0f;
            switch (m.kind) {
                case GestureKind::Key: InjectKey(m.gesture, true); break;
                case GestureKind::GamepadButton: InjectGamepadButton(GamepadButton(m.code), true); break;
                case GestureKind::GamepadAxis: InjectGamepadAxis(GamepadAxis(m.code), 1.0f); break;
                case GestureKind::MouseMotionX:
                case GestureKind::MouseMotionY: {
                    InjectMouseButton(3, true, {100, 100});
                    const Vec2 d = m.kind == GestureKind::MouseMotionX ? Vec2{kMousePixels, 0} : Vec2{0, kMousePixels};
                    InjectMouseMotion(Vec2{100, 100} + d, d);
                    amount = kMousePixels;
                    break;
                }
                case GestureKind::OnScreen: break;
            }
            NextFrame();
            EXPECT_FLOAT_EQ(ReadTarget(m), m.value * amount);
            EXPECT_FLOAT_EQ(OtherLayerLook(m), 0.0f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

TEST_F(InputTest, MouseMotionLooksOnlyWhileCapturedOrRightButtonHeldAndLastsOneFrame) {
    InjectMouseMotion({50, 50}, {30, 0});
    NextFrame();
    EXPECT_EQ(JoystickKit::GetAxis("Horizontal1"), 0.0f);
    EXPECT_EQ(MouseDelta().x, 30.0f);

    SetPointerCaptured(true);
    InjectMouseMotion({80, 50}, {30, -5});
    NextFrame();
    EXPECT_FLOAT_EQ(JoystickKit::GetAxis("Horizontal1"), 30.0f);
    EXPECT_FLOAT_EQ(JoystickKit::GetAxis("Vertical1"), 5.0f);  // moving up looks up
    NextFrame();
    EXPECT_EQ(JoystickKit::GetAxis("Horizontal1"), 0.0f);  // a delta, not a held value
    SetPointerCaptured(false);
}

TEST_F(InputTest, KeysReportPressAndReleaseForExactlyOneFrame) {
    InjectKey("left shift", true);
    NextFrame();
    EXPECT_TRUE(KeyHeld("left shift"));
    EXPECT_TRUE(KeyPressed("left shift"));
    NextFrame();
    EXPECT_TRUE(KeyHeld("left shift"));
    EXPECT_FALSE(KeyPressed("left shift"));
    InjectKey("left shift", false);
    NextFrame();
    EXPECT_FALSE(KeyHeld("left shift"));
    EXPECT_TRUE(KeyReleased("left shift"));
    NextFrame();
    EXPECT_FALSE(KeyReleased("left shift"));
    // Unknown names read false, and a tap inside one frame is still seen.
    EXPECT_FALSE(KeyHeld("no such key"));
    InjectKey("e", true);
    InjectKey("e", false);
    NextFrame();
    EXPECT_TRUE(KeyPressed("e"));
    EXPECT_TRUE(KeyReleased("e"));
    EXPECT_FALSE(KeyHeld("e"));
}

TEST_F(InputTest, EscapeIsHeldByEitherTheKeyOrThePadsBackButton) {
    InjectKey("escape", true);
    InjectGamepadButton(GamepadButton::Back, true);
    NextFrame();
    EXPECT_TRUE(KeyPressed("escape"));
    InjectKey("escape", false);
    NextFrame();
    EXPECT_TRUE(KeyHeld("escape"));  // the pad still holds it
    EXPECT_FALSE(KeyReleased("escape"));
    InjectGamepadButton(GamepadButton::Back, false);
    NextFrame();
    EXPECT_TRUE(KeyReleased("escape"));
}

TEST_F(InputTest, VirtualButtonsAndAxesCombineTheirSources) {
    // Space and the script both hold Jump; it stays held until both let go.
    InjectKey("space", true);
    NextFrame();
    VirtualInput::PressButton("Jump");  // inside a frame: at once, already down this frame
    EXPECT_TRUE(VirtualInput::GetButtonDown("Jump"));
    NextFrame();
    InjectKey("space", false);
    NextFrame();
    EXPECT_TRUE(VirtualInput::GetButton("Jump"));
    EXPECT_FALSE(VirtualInput::GetButtonUp("Jump"));
    VirtualInput::ReleaseButton("Jump");
    EXPECT_TRUE(VirtualInput::GetButtonUp("Jump"));

    // The largest magnitude wins, so a key does not cancel a stick pushed the other way.
    VirtualInput::SetAxis("Horizontal", 0.4f);
    InjectKey("a", true);
    NextFrame();
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal"), -1.0f);
    InjectKey("a", false);
    NextFrame();
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal"), 0.4f);
    EXPECT_EQ(VirtualInput::GetAxis("NoSuchAxis"), 0.0f);
    EXPECT_FALSE(VirtualInput::GetButtonDown("NoSuchButton"));
    JoystickKit::SetAxis("Horizontal1", 2.5f);
    EXPECT_FLOAT_EQ(JoystickKit::GetAxis("Horizontal1"), 2.5f);
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal1"), 0.0f);  // the layers are apart
}

TEST_F(InputTest, ButtonTappedBetweenFramesIsDownForTheNextFrameOnly) {
    input.EndFrame();  // automation runs between frames
    VirtualInput::PressButton("Jump");
    VirtualInput::ReleaseButton("Jump");
    input.BeginFrame();
    EXPECT_TRUE(VirtualInput::GetButtonDown("Jump"));
    EXPECT_FALSE(VirtualInput::GetButton("Jump"));
    NextFrame();
    EXPECT_FALSE(VirtualInput::GetButtonDown("Jump"));
}

TEST_F(InputTest, PadSticksHaveADeadZoneAndTriggersReadAsKeys) {
    InjectGamepadAxis(GamepadAxis::LeftX, 0.1f);
    InjectGamepadAxis(GamepadAxis::RightTrigger, 0.4f);
    NextFrame();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
    EXPECT_FALSE(KeyHeld("gamepad right trigger"));
    InjectGamepadAxis(GamepadAxis::LeftX, -0.575f);  // half way between dead zone and full
    InjectGamepadAxis(GamepadAxis::RightTrigger, 0.9f);
    NextFrame();
    EXPECT_NEAR(VirtualInput::GetAxis("Horizontal"), -0.5f, 1e-5f);
    EXPECT_TRUE(KeyPressed("gamepad right trigger"));
    InjectGamepadConnected(false);  // pulling the cable lets go of everything
    NextFrame();
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
    EXPECT_TRUE(KeyReleased("gamepad right trigger"));
}

TEST_F(InputTest, TwoFingersAreTrackedApartAndATapInsideAFrameKeepsItsEvents) {
    InjectTouch(0, TouchPhase::Began, {100, 500});
    InjectTouch(1, TouchPhase::Began, {900, 300});
    NextFrame();
    ASSERT_EQ(Touches().size(), 2u);
    EXPECT_EQ(FindTouch(1)->phase, TouchPhase::Began);
    InjectTouch(1, TouchPhase::Moved, {930, 290});
    NextFrame();
    EXPECT_EQ(FindTouch(0)->phase, TouchPhase::Stationary);
    EXPECT_EQ(FindTouch(1)->phase, TouchPhase::Moved);
    EXPECT_EQ(FindTouch(1)->delta, Vec2(30, -10));
    InjectTouch(0, TouchPhase::Ended, {100, 500});
    InjectTouch(2, TouchPhase::Began, {400, 400});
    InjectTouch(2, TouchPhase::Ended, {400, 400});
    NextFrame();
    ASSERT_EQ(TouchEventsThisFrame().size(), 3u);
    EXPECT_EQ(TouchEventsThisFrame()[1].phase, TouchPhase::Began);
    EXPECT_EQ(FindTouch(0)->phase, TouchPhase::Ended);
    NextFrame();
    EXPECT_EQ(FindTouch(0), nullptr);  // lifted fingers go the frame after
    ASSERT_EQ(Touches().size(), 1u);
    // A move of a finger never seen going down is dropped.
    InjectTouch(7, TouchPhase::Moved, {1, 1});
    NextFrame();
    EXPECT_TRUE(TouchEventsThisFrame().empty());
}

// At 16 frames a second a quick tap goes down and up between two frames: it still counts as a
// press of what it drives, for that one frame.
TEST_F(InputTest, APressAndReleaseInsideOneFrameStillCountsAsAPress) {
    struct Case {
        const char* what;
        std::function<void(bool)> gesture;
        std::function<bool()> pressed;
        std::function<bool()> held;
    };
    const Case cases[] = {
        {"space jumps", [](bool down) { InjectKey("space", down); }, [] { return VirtualInput::GetButtonDown("Jump"); },
         [] { return VirtualInput::GetButton("Jump"); }},
        {"gamepad A jumps", [](bool down) { InjectGamepadButton(GamepadButton::A, down); },
         [] { return VirtualInput::GetButtonDown("Jump"); }, [] { return VirtualInput::GetButton("Jump"); }},
        {"w walks", [](bool down) { InjectKey("w", down); }, [] { return VirtualInput::GetAxis("Vertical") == 1.0f; },
         [] { return VirtualInput::GetAxis("Vertical") != 0.0f; }},
        {"left arrow strafes", [](bool down) { InjectKey("left", down); },
         [] { return VirtualInput::GetAxis("Horizontal") == -1.0f; },
         [] { return VirtualInput::GetAxis("Horizontal") != 0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetInput();
        NextFrame();
        c.gesture(true);
        c.gesture(false);
        NextFrame();
        EXPECT_TRUE(c.pressed());
        NextFrame();
        EXPECT_FALSE(c.pressed()) << "for that frame only";
        EXPECT_FALSE(c.held());
        // Held across frames it stays down as before, and lets go when released.
        c.gesture(true);
        NextFrame();
        NextFrame();
        EXPECT_TRUE(c.held());
        c.gesture(false);
        NextFrame();
        EXPECT_FALSE(c.held());
    }
}

TEST_F(InputTest, LeftMouseButtonActsAsTouchMinusOne) {
    InjectMouseButton(1, true, {200, 100});
    InjectMouseMotion({210, 100}, {10, 0});
    NextFrame();
    const Touch* t = FindTouch(kMouseTouchId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->phase, TouchPhase::Began);
    EXPECT_EQ(t->position, Vec2(210, 100));
    InjectMouseButton(1, false, {210, 100});
    NextFrame();
    EXPECT_EQ(FindTouch(kMouseTouchId)->phase, TouchPhase::Ended);
    InjectMouseMotion({260, 100}, {50, 0});  // hovering is not touching
    NextFrame();
    EXPECT_EQ(FindTouch(kMouseTouchId), nullptr);
    EXPECT_EQ(PointerPosition(), Vec2(260, 100));
}

TEST_F(InputTest, LosingFocusLetsGoOfKeysTouchesAndButtonsNextFrame) {
    InjectKey("w", true);
    InjectGamepadButton(GamepadButton::A, true);
    InjectGamepadAxis(GamepadAxis::LeftX, 1.0f);
    InjectMouseButton(3, true, {5, 5});
    InjectTouch(3, TouchPhase::Began, {10, 10});
    NextFrame();
    input.EndFrame();
    input.FocusChanged(false);
    input.BeginFrame();
    // The releases arrive as events, so hotkeys and controls see them.
    EXPECT_FALSE(KeyHeld("w"));
    EXPECT_TRUE(KeyReleased("w"));
    EXPECT_TRUE(KeyReleased("gamepad a"));
    EXPECT_TRUE(VirtualInput::GetButtonUp("Jump"));
    EXPECT_FALSE(MouseButtonHeld(3));
    EXPECT_EQ(VirtualInput::GetAxis("Vertical"), 0.0f);
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
    ASSERT_EQ(TouchEventsThisFrame().size(), 1u);
    EXPECT_EQ(TouchEventsThisFrame()[0].phase, TouchPhase::Cancelled);
}

TEST(StickAxes, OffsetOverRadiusClampedToTheUnitDiscWithUpPositive) {
    struct Case { Vec2 finger; float deadZone; Vec2 expect; };
    const Case cases[] = {
        {{150, 100}, 0, {0.5f, 0}},
        {{100, 0}, 0, {0, 1}},        // finger above the centre pushes forward
        {{400, 100}, 0, {1, 0}},      // beyond the rim reads full
        {{100 + 300, 100 + 400}, 0, {0.6f, -0.8f}},
        {{105, 100}, 0.1f, {0, 0}},   // inside the dead zone
        {{155, 100}, 0.1f, {0.5f, 0}},
    };
    for (const Case& c : cases) {
        const Vec2 v = StickAxes({100, 100}, 100, c.finger, c.deadZone);
        EXPECT_NEAR(v.x, c.expect.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expect.y, 1e-5f);
    }
    EXPECT_EQ(StickAxes({0, 0}, 0, {5, 5}), Vec2(0));
}

// SDL events as the window delivers them, without a window: names and ids on the way in.
TEST_F(InputTest, SdlEventsTranslateToKeyNamesTouchesAndPadInput) {
    auto key = [](SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        TranslatePlatformEvent(e);
    };
    key(SDLK_LSHIFT, true);
    key(SDLK_SPACE, true);
    key(SDLK_F1, true);
    key(SDLK_AC_BACK, true);
    key(SDLK_w, true);
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.sym = SDLK_e;
    repeat.key.repeat = 1;
    TranslatePlatformEvent(repeat);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 987654321;
    TranslatePlatformEvent(finger);
    SDL_Event fakeMouse{};
    fakeMouse.type = SDL_MOUSEBUTTONDOWN;
    fakeMouse.button.which = SDL_TOUCH_MOUSEID;
    fakeMouse.button.button = 1;
    TranslatePlatformEvent(fakeMouse);
    NextFrame();
    for (const char* name : {"left shift", "space", "f1", "escape", "w"}) EXPECT_TRUE(KeyPressed(name)) << name;
    EXPECT_FALSE(KeyHeld("e"));  // key repeats are not presses
    EXPECT_TRUE(VirtualInput::GetButtonDown("Jump"));
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Vertical"), 1.0f);
    ASSERT_EQ(Touches().size(), 1u);
    EXPECT_EQ(Touches()[0].id, 0);  // SDL's large finger id becomes a small one
    EXPECT_EQ(FindTouch(kMouseTouchId), nullptr);  // SDL's mouse copy of the finger is dropped
    finger.type = SDL_FINGERUP;
    TranslatePlatformEvent(finger);
    NextFrame();
    EXPECT_EQ(Touches()[0].phase, TouchPhase::Ended);
}

TEST(ControlsDoc, DocsListTheMappingTable) {
    std::ifstream in(std::string(GH_TEST_CONTENT_DIR) + "/../docs/controls.md");
    ASSERT_TRUE(in) << "docs/controls.md is missing";
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(ControlMappingsMarkdown()), std::string::npos)
        << "docs/controls.md is out of date; paste this table:\n" << ControlMappingsMarkdown();
}

}  // namespace
}  // namespace gh


namespace gh {
namespace {

// A scene's DesktopInput tunes the mapping while it is active and binds a capture key.
TEST(DesktopInput, TunesTheMappingWhileActiveAndTogglesCaptureByKey) {
    SetLogEcho(false);
    EngineOptions o;
    o.prefsPath = "-";
    Engine engine(o);
    RegisterInputTypes();
    ResetInput();
    SetMappingScales(MappingScales{});
    SetLookScheme(1);
    InputSubsystem input;
    engine.AddSubsystem(&input);
    Object* obj = CreateObject("Input");
    Component* c = obj->AddByTypeName("DesktopInput");
    ASSERT_NE(c, nullptr);
    LoadContext ctx;
    std::string err;
    ASSERT_TRUE(FindFieldOf(*c, "mouseLookScale")->load(*c, Json(0.5), ctx, err)) << err;
    ASSERT_TRUE(FindFieldOf(*c, "captureKey")->load(*c, Json("tab"), ctx, err)) << err;
    obj->SetActive(false);
    obj->SetActive(true);  // applied when it becomes active
    EXPECT_FLOAT_EQ(GetMappingScales().mouseLook, 0.5f);

    InjectKey("tab", true);
    engine.RunFrame(1.0f / 60);
    EXPECT_TRUE(PointerCaptured());
    InjectKey("tab", false);
    InjectMouseMotion({0, 0}, {10, 0});
    engine.RunFrame(1.0f / 60);
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal1"), 5.0f);  // captured: motion looks without a button

    obj->SetActive(false);
    EXPECT_FLOAT_EQ(GetMappingScales().mouseLook, MappingScales{}.mouseLook);
    EXPECT_FALSE(PointerCaptured());
    engine.RemoveSubsystem(&input);
    ResetInput();
    SetLookScheme(0);
}

}  // namespace
}  // namespace gh
