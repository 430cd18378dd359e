// input.h - keys, pointer and multi-touch, gamepad, and the two virtual-input layers.
//
// Offers: key state by lower-case name ("w", "space", "left shift", "escape"...); touches with id,
//         position (screen pixels, origin top-left) and phase, the mouse acting as touch id -1;
//         gamepad state; VirtualInput (axes "Horizontal", "Vertical", "Horizontal1", "Vertical1",
//         button "Jump") and JoystickKit (axes "Horizontal1", "Vertical1", swipe deltas); the look
//         scheme (0 swipe, 1 joystick) that routes look gestures to one layer or the other; the
//         desktop/gamepad mapping table as data; the pure stick and swipe gesture maths the
//         on-screen controls use; InputSubsystem, which applies queued device events at the start
//         of each frame, and the Inject* functions that drive all of it without devices.
// Depends on: engine/core (math, engine, registry). SDL2 only in input_sdl.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

union SDL_Event;

namespace gh {

// --- keys --------------------------------------------------------------------------------------
// "escape" is the device's back button: the Escape key or a gamepad's back button.
// Gamepad buttons also read as keys: "gamepad a", "gamepad left shoulder", "gamepad right trigger"...
bool KeyHeld(std::string_view name);
bool KeyPressed(std::string_view name);   // went down this frame
bool KeyReleased(std::string_view name);  // went up this frame

// --- pointer and touches ----------------------------------------------------------------------
enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };
inline constexpr int kMouseTouchId = -1;

struct Touch {
    int id = 0;
    Vec2 position{0};
    Vec2 delta{0};  // movement since last frame
    TouchPhase phase = TouchPhase::Stationary;
};
// One applied change of a touch, in the order it happened this frame (a tap may begin and end
// inside one frame; the on-screen controls route these, not the summary).
struct TouchEvent {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0};
};

// Touches down this frame, or lifted this frame (phase Ended/Cancelled).
std::span<const Touch> Touches();
const Touch* FindTouch(int id);
std::span<const TouchEvent> TouchEventsThisFrame();
// Mouse position (also when no button is held) and motion of this frame in pixels.
Vec2 PointerPosition();
// A mouse has reported since start (phones have none; hover tints need one).
bool MousePresent();
// A keyboard is how the player plays here: the desktop build, a browser whose main pointer is a
// mouse or a trackpad (the page says so), or anywhere a key has come from a keyboard since.
bool KeyboardPresent();
// What the platform expects before any key arrives; forgets the keys seen so far.
void SetKeyboardExpected(bool expected);
Vec2 MouseDelta();
bool MouseButtonHeld(int button);  // 1 left, 2 middle, 3 right
// Captured: the pointer is hidden and its motion always looks around.
void SetPointerCaptured(bool captured);
bool PointerCaptured();

// --- gamepad -----------------------------------------------------------------------------------
enum class GamepadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
enum class GamepadButton : uint8_t {
    A, B, X, Y, Back, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, Count
};
// -1..1 for sticks (y down, as the device reports), 0..1 for triggers; after the dead zone.
float GamepadAxisValue(GamepadAxis axis);
bool GamepadConnected();

// --- virtual input -----------------------------------------------------------------------------
// The cross-platform layer. Several sources feed an axis (on-screen controls and SetAxis, keys,
// gamepad, mouse); it reads the one of largest magnitude. Unknown names read 0 / false.
class VirtualInput {
public:
    static float GetAxis(std::string_view name);
    static bool GetButton(std::string_view name);      // held
    static bool GetButtonDown(std::string_view name);  // pressed this frame
    static bool GetButtonUp(std::string_view name);    // released this frame
    // Holds until set again (an on-screen stick, the automation).
    static void SetAxis(std::string_view name, float value);
    // Called between frames, these take effect at the start of the next one.
    static void PressButton(std::string_view name);
    static void ReleaseButton(std::string_view name);
};

// The joystick kit's own layer: its touchpad publishes swipe deltas of this frame.
class JoystickKit {
public:
    static float GetAxis(std::string_view name);
    static void SetAxis(std::string_view name, float value);
};

// Where look gestures (mouse motion, right stick, look stick) go: 0 swipe (JoystickKit deltas),
// 1 joystick (VirtualInput axes). The game sets it from its control-scheme choice.
void SetLookScheme(int scheme);
int LookScheme();

// --- sources inside the engine -----------------------------------------------------------------
// On-screen controls publish through here so keys, pads and touch never overwrite each other.
enum class InputSource : uint8_t { Script, Keyboard, Gamepad, Mouse, TouchControl, Count };
enum class InputLayer : uint8_t { Virtual, JoystickKit };
void PublishAxis(InputLayer layer, InputSource source, std::string_view name, float value);
// Per-frame sources (mouse, touchpad) are cleared at the start of every frame.
void PublishDelta(InputLayer layer, InputSource source, std::string_view name, float value);
void PublishButton(InputSource source, std::string_view name, bool down);

// --- desktop and gamepad mapping ---------------------------------------------------------------
struct MappingScales {
    float mouseSwipe = 1.0f;    // JoystickKit units per pixel of mouse motion (swipe scheme)
    float mouseLook = 0.1f;     // VirtualInput units per pixel of mouse motion (joystick scheme)
    float padSwipe = 20.0f;     // JoystickKit units per frame at full right-stick deflection
    float padDeadZone = 0.15f;  // stick values below this read 0
    float triggerPress = 0.5f;  // a trigger past this reads as a held key
};
void SetMappingScales(const MappingScales& scales);
const MappingScales& GetMappingScales();

enum class GestureKind : uint8_t { Key, MouseMotionX, MouseMotionY, GamepadAxis, GamepadButton, OnScreen };
enum class MappingTarget : uint8_t { VirtualAxis, VirtualButton, KitAxis, Key };
// One row: a device gesture of unit size and what it publishes. `scheme` -1 means both.
struct ControlMapping {
    GestureKind kind;
    const char* device;   // "keyboard", "mouse", "gamepad", "touch"
    const char* gesture;  // key name, axis or control, as shown to the player
    int code;             // GamepadAxis/GamepadButton value; 0 otherwise
    int scheme;
    MappingTarget target;
    const char* name;     // virtual axis/button or key name it drives
    float value;          // value per unit of gesture (per pixel for mouse, full deflection for sticks)
    const char* note;
};
std::span<const ControlMapping> ControlMappings();
// The table as a Markdown table (docs/controls.md, the help window).
std::string ControlMappingsMarkdown();

// --- gesture maths shared with the on-screen controls ------------------------------------------
// A stick: the finger's offset from the centre over the radius, clamped to the unit disc,
// y up positive. Inside the dead zone (fraction of the radius) it reads 0.
Vec2 StickAxes(Vec2 centre, float radius, Vec2 finger, float deadZone = 0.0f);

// --- desktop key remapping ---------------------------------------------------------------------
// The keys a player may put an action on, in a fixed order: stores keep indices into this list,
// so it only ever grows at the end.
std::span<const char* const> BindableKeys();
int BindableKeyIndex(std::string_view name);  // -1 for a key that cannot be bound
// A key of the keyboard reaches the game as the key it stands for: {"k", "e"} makes K act as E
// everywhere (hotkeys, movement), and E itself, whose action now sits on K, does nothing. Keys
// not named pass through. A key held while the table changes lets go as what it went down as.
struct KeyRemap {
    std::string device;
    std::string game;
};
void SetKeyRemap(std::vector<KeyRemap> remap);
// The key, as on the keyboard, that went down first this frame ("" if none): what a rebind waits for.
const std::string& DeviceKeyPressed();

// --- vibration ---------------------------------------------------------------------------------
// A short rumble, strength 0..1: the gamepad's motors on the desktop, the phone's vibration in
// the browser; nothing where there is neither. Headless runs only count the requests.
void Vibrate(float strength, float seconds);
struct VibrationRequest {
    float strength = 0;
    float seconds = 0;
    int count = 0;  // requests since start (or ResetInput)
};
const VibrationRequest& LastVibration();

// --- injection (automation, tests, and the SDL translation all go through these) ---------------
// A key as the game sees it (timelines, tests): the remap above is not applied.
void InjectKey(std::string_view name, bool down);
// A key from a keyboard: remapped, then as InjectKey.
void InjectDeviceKey(std::string_view name, bool down);
void InjectTouch(int id, TouchPhase phase, Vec2 position);
void InjectMouseMotion(Vec2 position, Vec2 delta);
void InjectMouseButton(int button, bool down, Vec2 position);
void InjectGamepadAxis(GamepadAxis axis, float value);  // raw -1..1 / 0..1
void InjectGamepadButton(GamepadButton button, bool down);
void InjectGamepadConnected(bool connected);
// Clears every key, touch, axis, button and queued event (scene tests start clean).
void ResetInput();

// Recording a played session: every device event applied is handed over as the automation
// timeline's words ("key-down w", "touch-move 1 200 300", "mouse-move 10 20 1 -2", "pad-axis 2 0.5").
void SetInputRecorder(std::function<void(const std::string& words)> recorder);
// Keeping a whole run: the same device events (a lifted finger with its place, "touch-up 1 200
// 300"), and, marked `script`, what scripts set: "axis NAME V", "kit-axis NAME V", "button-down
// NAME", "button-up NAME".
void SetRunInputRecorder(std::function<void(bool script, const std::string& words)> recorder);
// Muted, the devices drive nothing (a kept run plays back); a press of a key, a button or a
// finger is noted instead, and TakeMutedInterrupt reports it once.
void SetDeviceInputMuted(bool muted);
bool DeviceInputMuted();
bool TakeMutedInterrupt();

// --- the subsystem -----------------------------------------------------------------------------
// Add it after the render subsystem (which pumps the window's events) and before the ui one.
class InputSubsystem : public Subsystem {
public:
    // With devices it hooks the window's SDL events and opens game controllers, once a window
    // exists (checked at the first frame); without one only injected input arrives.
    explicit InputSubsystem(bool useDevices = false);
    ~InputSubsystem() override;
    const char* Name() const override { return "input"; }
    // Clears per-frame states, applies queued events, maps keys/pad/mouse to the virtual layers.
    void BeginFrame() override;
    void EndFrame() override;
    void FocusChanged(bool focused) override;
    void Shutdown() override;

private:
    bool wantDevices_ = false;
    bool devicesTried_ = false;
    bool useDevices_ = false;
};

// The SDL event translation (input_sdl.cpp): feeds one event through the Inject* paths.
void TranslatePlatformEvent(const SDL_Event& event);

// Registers the input module's scene component (DesktopInput: the mapping scales of a scene).
void RegisterInputTypes();

}  // namespace gh
