// input_sdl.cpp - SDL events into the input module's Inject* paths; game controllers.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/input_internal.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#if __has_include("engine/render/platform_events.h")
#include "engine/render/platform_events.h"
// Selects the working body of StartDeviceInput and the g_hooked flag; without it that function
// only logs a warning and returns false.
#define GH_HAVE_PLATFORM_EVENTS 1
#endif

namespace gh {
namespace {

// Turns SDL events into calls on the input module and carries pointer capture and vibration back
// to the devices. StartDeviceInput registers one event hook, which hands events to
// TranslatePlatformEvent while g_started is true; that function scales positions to drawable
// pixels, swaps finger ids for small ones and passes on axes and buttons of the one open
// controller. The pad, its id, the finger table and the start flags are shared by all these
// functions. SDL video has to be up before StartDeviceInput, and StopDeviceInput closes the pad
// before it quits the controller subsystem.
SDL_GameController* g_pad = nullptr;
// Instance id of the open pad, as carried by axis, button and removal events. SDL's real ids are
// not negative, so -1 matches no pad.
SDL_JoystickID g_padId = -1;
#ifdef GH_HAVE_PLATFORM_EVENTS
// Stays true across StopDeviceInput, so a later start does not add a second hook and deliver each
// event twice.
bool g_hooked = false;
#endif
bool g_started = false;
// SDL finger ids are large and arbitrary; touches get small ids, reused once lifted.
std::vector<SDL_FingerID> g_fingers;

// A finger's id is its index in g_fingers. Slots are marked -1 when free and never erased, so the
// ids of fingers still down do not shift. An unknown finger gives -2 unless allocate is set.
int TouchIdFor(SDL_FingerID finger, bool allocate) {
    for (size_t i = 0; i < g_fingers.size(); ++i)
        if (g_fingers[i] == finger) return int(i);
    if (!allocate) return -2;
    // The lowest free slot is used before the table grows: fingers 901 and 902 get ids 0 and 1;
    // once 901 lifts, a new finger 950 gets 0 while 902 keeps 1.
    for (size_t i = 0; i < g_fingers.size(); ++i)
        if (g_fingers[i] == -1) return g_fingers[i] = finger, int(i);
    g_fingers.push_back(finger);
    return int(g_fingers.size() - 1);
}

// Drawable pixels per window point (high-density screens report the mouse in points).
Vec2 PixelRatio(Uint32 windowId) {
    // SDL uses window id 0 for no window; the one with keyboard focus stands in then.
    SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : SDL_GetKeyboardFocus();
    if (!w) return Vec2{1};
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    // Keeps a zero size out of the division. A 1440 x 900 window with a 2880 x 1800 drawable gives
    // a ratio of 2 on both axes.
    if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0) return Vec2{1};
    return Vec2{float(dw) / float(ww), float(dh) / float(wh)};
}

// Zero on both axes without a window. Touches use this instead of PixelRatio because SDL reports
// fingers as fractions of the window: 0.5 across a 2880 pixel drawable is 1440.
Vec2 DrawableSize(Uint32 windowId) {
    SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : SDL_GetKeyboardFocus();
    int dw = 0, dh = 0;
    if (w) SDL_GL_GetDrawableSize(w, &dw, &dh);
    return Vec2{float(dw), float(dh)};
}

std::string KeyName(SDL_Keycode sym) {
    if (sym == SDLK_AC_BACK) return "escape";  // a phone's back button
    std::string name = SDL_GetKeyName(sym);
    // tolower is undefined for negative char values, so UTF-8 bytes above 127 must come in as
    // unsigned char. "Left Shift" becomes "left shift".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

// The caller must look at known before using the result: a button outside the list also returns A,
// with known false.
GamepadButton PadButton(Uint8 b, bool& known) {
    known = true;
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return GamepadButton::A;
        case SDL_CONTROLLER_BUTTON_B: return GamepadButton::B;
        case SDL_CONTROLLER_BUTTON_X: return GamepadButton::X;
        case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Back;
        case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DpadRight;
        default: known = false; return GamepadButton::A;
    }
}

void OpenPad(int deviceIndex) {
    // One pad at a time: while one is open, further controllers are ignored.
    if (g_pad || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    g_pad = SDL_GameControllerOpen(deviceIndex);
    if (!g_pad) {
        LogWarning(std::string("input: cannot open game controller ") + std::to_string(deviceIndex) + ": " +
                   SDL_GetError());
        return;
    }
    // Opening takes a device index, but later events name the pad by its instance id, so that id
    // is kept for comparing.
    g_padId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_pad));
    const char* name = SDL_GameControllerName(g_pad);
    Log(std::string("input: game controller \"") + (name ? name : "?") + "\" connected");
    InjectGamepadConnected(true);
}

void ClosePad() {
    // Makes a second call harmless, and the disconnect is reported once per opened pad.
    if (!g_pad) return;
    SDL_GameControllerClose(g_pad);
    g_pad = nullptr;
    g_padId = -1;
    InjectGamepadConnected(false);
}

#ifdef __EMSCRIPTEN__
// The page's vibration, where the browser has one (phones; desktops ignore it).
EM_JS(void, VibratePhone, (int ms), {
    if (navigator.vibrate) navigator.vibrate(ms);
});
#endif

void ApplyVibration(float strength, float seconds) {
    // Rounds to the nearest millisecond; 0.25 s gives 250.
    const Uint32 ms = Uint32(seconds * 1000.0f + 0.5f);
#ifdef __EMSCRIPTEN__
    if (strength > 0) VibratePhone(int(ms));
#endif
    if (!g_pad) return;
    // Expects strength within 0 to 1, so that the result fits 16 bits: 0.5 gives 32767 for the
    // heavy motor and 16383 for the light one.
    const Uint16 level = Uint16(strength * 65535.0f);
    // The heavy motor takes the whole strength, the light one half: a thud rather than a buzz.
    if (SDL_GameControllerRumble(g_pad, level, Uint16(level / 2), ms) != 0)
        Log(std::string("input: the game controller cannot rumble: ") + SDL_GetError());
}

void ApplyCapture(bool captured) {
    // StopDeviceInput calls this too, possibly when SDL video is already down, hence the check.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}

}  // namespace

void TranslatePlatformEvent(const SDL_Event& e) {
    if (DeviceInputMuted()) {
        // A kept run is playing: a press of anything asks to stop it; pads still come and go.
        switch (e.type) {
            case SDL_KEYDOWN:
                if (!e.key.repeat) input_detail::NoteMutedPress();
                return;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_FINGERDOWN:
            case SDL_CONTROLLERBUTTONDOWN: input_detail::NoteMutedPress(); return;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED: break;
            default: return;
        }
    }
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // SDL sends more key-downs while a key is held; only the first one counts as a press.
            if (e.key.repeat) return;
            InjectDeviceKey(KeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            return;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // SDL's copy of a finger
            const Vec2 r = PixelRatio(e.motion.windowID);
            InjectMouseMotion(Vec2{float(e.motion.x), float(e.motion.y)} * r,
                              Vec2{float(e.motion.xrel), float(e.motion.yrel)} * r);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // The finger events below already report this touch; taking the mouse copy as well
            // would count one tap twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            const Vec2 r = PixelRatio(e.button.windowID);
            InjectMouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN,
                              Vec2{float(e.button.x), float(e.button.y)} * r);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Vec2 size = DrawableSize(e.tfinger.windowID);
            const Vec2 pos{e.tfinger.x * size.x, e.tfinger.y * size.y};
            // Only a finger going down may claim an id. Motion or lift of a finger that is not in
            // the table gets -2 and is dropped.
            const int id = TouchIdFor(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) return;
            if (e.type == SDL_FINGERDOWN) InjectTouch(id, TouchPhase::Began, pos);
            else if (e.type == SDL_FINGERMOTION) InjectTouch(id, TouchPhase::Moved, pos);
            else {
                InjectTouch(id, TouchPhase::Ended, pos);
                // Freed only after the end has been reported under this id; the next finger down
                // may take it over.
                g_fingers[size_t(id)] = -1;
            }
            return;
        }
        // For an added device, which is the device index that SDL_GameControllerOpen wants; for a
        // removed one it is the instance id, hence the comparison with g_padId below.
        case SDL_CONTROLLERDEVICEADDED: OpenPad(e.cdevice.which); return;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (e.cdevice.which == g_padId) ClosePad();
            return;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.which != g_padId || e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return;
            // SDL's axis order is ours: left x/y, right x/y, left trigger, right trigger.
            InjectGamepadAxis(GamepadAxis(e.caxis.axis), float(e.caxis.value) / 32767.0f);
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (e.cbutton.which != g_padId) return;
            bool known = false;
            const GamepadButton b = PadButton(e.cbutton.button, known);
            if (known) InjectGamepadButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            return;
        }
        default: return;
    }
}

namespace input_detail {

bool StartDeviceInput() {
    // A repeated start succeeds without initialising the controller subsystem again.
    if (g_started) return true;
#ifdef GH_HAVE_PLATFORM_EVENTS
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        Log("input: no window, device input stays off (injected input only)");
        return false;
    }
    // A failure costs only the gamepads; keyboard, mouse and touch go on. Pads already plugged in
    // are announced by SDL as added devices, so no scan is needed here.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        LogWarning(std::string("input: game controllers unavailable: ") + SDL_GetError());
    if (!g_hooked) {
        // The hook stays for the run; it only forwards while device input is on.
        AddPlatformEventHook([](const SDL_Event& e) {
            if (g_started) TranslatePlatformEvent(e);
        });
        g_hooked = true;
    }
    SetCaptureApplier(&ApplyCapture);
    SetVibrationApplier(&ApplyVibration);
    g_started = true;
    return true;
#else
    LogWarning("input: built without engine/render/platform_events.h; device input is off");
    return false;
#endif
}

void StopDeviceInput() {
    if (!g_started) return;
    // The pad must be closed while its subsystem is still running, so this comes before
    // SDL_QuitSubSystem.
    ClosePad();
    SetCaptureApplier(nullptr);
    SetVibrationApplier(nullptr);
    // Called directly, since the applier has just been taken away; otherwise a captured pointer
    // would stay grabbed.
    ApplyCapture(false);
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_started = false;
}

}  // namespace input_detail
}  // namespace gh
