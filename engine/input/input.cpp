// input.cpp - the device-independent input state: keys, touches, gamepad, the virtual layers and
// the per-frame mapping of keys, pad and mouse onto them.
#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/input/input_internal.h"

namespace gh {
namespace {

constexpr int kSourceCount = int(InputSource::Count);
// Bits of KeyState::held. Keyboard and pad can hold the same game key, as with "escape", and the
// key is up only when both have let go.
constexpr uint8_t kKeyboardBit = 1;
constexpr uint8_t kGamepadBit = 2;

// One game key by name. pressed and released are edges of the current frame, and a quick tap can
// set both; BeginInputFrame clears them, while held carries over.
struct KeyState {
    std::string name;
    uint8_t held = 0;  // one bit per device holding it
    bool pressed = false;
    bool released = false;
};

// One named axis of a layer. Each source writes its own held slot, so a source that goes back to 0
// does not wipe the value of another.
struct AxisState {
    std::string name;
    std::array<float, kSourceCount> held{};  // values that stay until set again
    float delta = 0;                          // sum of this frame's deltas
};

// One virtual button. As with keys, down and up are edges of the current frame and held lasts
// until each source has let go.
struct ButtonState {
    std::string name;
    uint8_t held = 0;  // one bit per source
    bool down = false;
    bool up = false;
};

enum class QueuedKind : uint8_t { Key, Touch, MouseMotion, MouseButton, PadAxis, PadButton, PadConnected, Button };
// One waiting event of any kind. The meaning of code depends on the kind: finger id, mouse button,
// pad axis or pad button. down also carries the connected state for PadConnected. Unused fields
// keep their defaults, which ReleaseEverything relies on for its releases and zeroed axes.
struct Queued {
    QueuedKind kind = QueuedKind::Key;
    std::string name;
    std::string device;  // a key: as on the keyboard (empty name: a silenced key, only seen by a rebind)
    int code = 0;
    bool down = false;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0};
    Vec2 delta{0};
    float value = 0;
};

// All input state except the recorders and the mute flags. Events gather in queue, BeginInputFrame
// applies them to the device state, and MapDevices derives the virtual layers from that.
struct State {
    std::vector<KeyState> keys;
    std::vector<AxisState> axes[2];
    std::vector<ButtonState> buttons;
    std::vector<Touch> touches;
    std::vector<TouchEvent> touchEvents;
    std::vector<Queued> queue;
    std::vector<Queued> applying;
    Vec2 pointer{0};
    Vec2 mouseDelta{0};
    // Indexed by button number 1 to 3; slot 0 is not used.
    bool mouseHeld[4] = {};
    bool captured = false;
    bool mousePresent = false;
    // Clamped but otherwise raw values. Dead zones are applied on reading, so a change of scale
    // takes effect at once.
    float padRaw[int(GamepadAxis::Count)] = {};
    bool padButtons[int(GamepadButton::Count)] = {};
    bool padConnected = false;
    // 0 sends look input to the joystick kit layer as swipes; other values send it to the virtual
    // layer.
    int scheme = 0;
    // True between BeginInputFrame and EndInputFrame. It decides whether a scripted button press
    // acts at once or is queued.
    bool inFrame = false;
    MappingScales scales;
    std::vector<ControlMapping> mappings;
    void (*applyCapture)(bool) = nullptr;
    std::vector<KeyRemap> remap;
    std::vector<KeyRemap> heldAs;  // keyboard keys down now, and the game key each went down as
    // The first physical key that went down this frame, under its keyboard name before remapping.
    std::string devicePressed;
    VibrationRequest vibration;
    void (*applyVibration)(float, float) = nullptr;
#ifdef __EMSCRIPTEN__
    bool keyboardExpected = false;  // a phone's page until it says otherwise
#else
    bool keyboardExpected = true;
#endif
    bool keyboardSeen = false;
};

State& S() {
    static State s;
    return s;
}

// Linear search by name. The pointer refers into the vector and goes stale when the list grows.
template <class T>
T* FindNamed(std::vector<T>& list, std::string_view name) {
    for (auto& e : list)
        if (e.name == name) return &e;
    return nullptr;
}
// Names come into being on first use, so no axis, button or key has to be registered. The
// reference lasts until the next addition to the same list.
template <class T>
T& FindOrAddNamed(std::vector<T>& list, std::string_view name) {
    if (T* e = FindNamed(list, name)) return *e;
    list.push_back(T{});
    list.back().name = std::string(name);
    return list.back();
}

// Edges are raised only when the key goes from no holder to one, or back. If the keyboard holds
// "escape" (1) and pad Back joins (3), there is no second press; letting go of the keyboard (2) is
// no release, and letting go of Back (0) is.
void SetKeyBit(std::string_view name, uint8_t bit, bool down) {
    KeyState& k = FindOrAddNamed(S().keys, name);
    const bool was = k.held != 0;
    if (down) k.held |= bit;
    else k.held &= uint8_t(~bit);
    const bool now = k.held != 0;
    if (!was && now) k.pressed = true;
    if (was && !now) k.released = true;
}

// The same edge rule as SetKeyBit, with one bit per InputSource, so a button held by keyboard and
// pad together goes up after the last of them.
void SetButtonBit(std::string_view name, InputSource source, bool down) {
    ButtonState& b = FindOrAddNamed(S().buttons, name);
    const uint8_t bit = uint8_t(1u << int(source));
    const bool was = b.held != 0;
    if (down) b.held |= bit;
    else b.held &= uint8_t(~bit);
    const bool now = b.held != 0;
    if (!was && now) b.down = true;
    if (was && !now) b.up = true;
}

// The strongest value wins; sources are not added up. With the keyboard at 1, the pad at -0.4 and
// no delta, the result is 1. On equal strength the first one looked at stays, the delta before the
// held slots. A name nobody has set reads 0.
float ReadAxis(InputLayer layer, std::string_view name) {
    const AxisState* a = FindNamed(S().axes[int(layer)], name);
    if (!a) return 0.0f;
    float best = a->delta;
    for (float v : a->held)
        if (std::fabs(v) > std::fabs(best)) best = v;
    return best;
}

const char* const kPadButtonKeys[int(GamepadButton::Count)] = {
    "gamepad a", "gamepad b", "gamepad x", "gamepad y", "gamepad back", "gamepad start",
    "gamepad left stick", "gamepad right stick", "gamepad left shoulder", "gamepad right shoulder",
    "gamepad dpad up", "gamepad dpad down", "gamepad dpad left", "gamepad dpad right"};

// Updates the touch with this id and logs the event. Several moves in one frame add up: from x 10
// to 14 to 19 gives a delta of 9. The log keeps each accepted event, so a tap that begins and ends
// within one frame is still visible there, although the touch itself then reads Ended.
void AddTouchEvent(int id, TouchPhase phase, Vec2 pos) {
    State& s = S();
    Touch* t = nullptr;
    for (auto& e : s.touches)
        if (e.id == id) t = &e;
    // An id can come back in the same frame in which its last touch ended; the old entry is then
    // reused and starts afresh.
    if (phase == TouchPhase::Began) {
        if (!t) {
            s.touches.push_back(Touch{});
            t = &s.touches.back();
        }
        *t = Touch{id, pos, Vec2{0}, TouchPhase::Began};
    } else {
        // A move or lift of a finger we never saw begin is dropped: nothing can own it.
        if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) return;
        t->delta += pos - t->position;
        t->position = pos;
        if (phase == TouchPhase::Moved) {
            // A finger that began this frame stays Began even if it also moved, otherwise readers
            // of the phase would miss the beginning. Its position and delta are already up to
            // date.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        } else {
            t->phase = phase;
        }
    }
    s.touchEvents.push_back(TouchEvent{id, phase, pos});
}

std::function<void(const std::string&)> gRecorder;
std::function<void(bool, const std::string&)> gRunRecorder;
bool gMuted = false, gMutedInterrupt = false;

std::string Num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// The timeline's words for a device event ("" for none); liftPlace keeps where a finger left.
std::string Words(const Queued& q, bool liftPlace) {
    switch (q.kind) {
        case QueuedKind::Key: return std::string(q.down ? "key-down " : "key-up ") + q.name;
        case QueuedKind::Touch: {
            const bool lift = q.phase == TouchPhase::Ended || q.phase == TouchPhase::Cancelled;
            const char* verb = q.phase == TouchPhase::Began ? "touch-down " : lift ? "touch-up " : "touch-move ";
            std::string w = verb + std::to_string(q.code);
            // A lift is written as "touch-up 3" for one recorder and as "touch-up 3 100 250" for
            // the other, which wants the place.
            if (!lift || liftPlace) w += " " + Num(q.position.x) + " " + Num(q.position.y);
            return w;
        }
        case QueuedKind::MouseMotion:
            return "mouse-move " + Num(q.position.x) + " " + Num(q.position.y) + " " + Num(q.delta.x) + " " + Num(q.delta.y);
        case QueuedKind::MouseButton:
            return std::string(q.down ? "mouse-down " : "mouse-up ") + std::to_string(q.code) + " " + Num(q.position.x) + " " +
                   Num(q.position.y);
        case QueuedKind::PadAxis: return "pad-axis " + std::to_string(q.code) + " " + Num(q.value);
        case QueuedKind::PadButton: return "pad-button " + std::to_string(q.code) + (q.down ? " 1" : " 0");
        case QueuedKind::PadConnected: return std::string("pad-connected ") + (q.down ? "1" : "0");
        case QueuedKind::Button: return {};  // virtual buttons come from the timeline itself
    }
    return {};
}

// Passes the same event to both recorders, which differ in the wording of a lift. The run
// recorder's flag is false for device events and true for calls made by scripts.
void Record(const Queued& q) {
    if (gRecorder)
        if (std::string w = Words(q, false); !w.empty()) gRecorder(w);
    if (gRunRecorder)
        if (std::string w = Words(q, true); !w.empty()) gRunRecorder(false, w);
}

void RecordScript(std::string words) {
    if (gRunRecorder) gRunRecorder(true, words);
}

// Applies one queued event to the state. Events run in the order they were queued, so a press and
// a release within one frame leave both edges set.
void Apply(const Queued& q) {
    State& s = S();
    // Noted before the return for silenced keys, so a rebinding screen can also see a key that
    // currently does nothing in the game.
    if (q.kind == QueuedKind::Key && q.down && s.devicePressed.empty()) s.devicePressed = q.device;
    if (q.kind == QueuedKind::Key && q.name.empty()) return;
    // Recorded when applied, not when injected, so the words fall in the frame where the event
    // took effect. A key is written under its game name, after remapping.
    if (gRecorder || gRunRecorder) Record(q);
    switch (q.kind) {
        case QueuedKind::Key:
            SetKeyBit(q.name, kKeyboardBit, q.down);
            if (q.down && q.name == "escape") SetPointerCaptured(false);
            break;
        case QueuedKind::Touch: AddTouchEvent(q.code, q.phase, q.position); break;
        case QueuedKind::MouseMotion:
            s.mousePresent = true;
            s.pointer = q.position;
            s.mouseDelta += q.delta;
            // The left button acts as a finger with a fixed id, so dragging with the mouse goes
            // through the same touch code. While the pointer is captured, motion is left to
            // looking around.
            if (s.mouseHeld[1] && !s.captured) AddTouchEvent(kMouseTouchId, TouchPhase::Moved, q.position);
            break;
        case QueuedKind::MouseButton:
            s.mousePresent = true;
            s.pointer = q.position;
            if (q.code >= 1 && q.code <= 3) {
                // Ignores a report that changes nothing, so a repeated press does not start the
                // mouse finger again. A release is passed on even when captured, so a finger that
                // went down before the capture does not stay down; without such a finger
                // AddTouchEvent drops it.
                if (s.mouseHeld[q.code] == q.down) break;
                s.mouseHeld[q.code] = q.down;
                // A captured pointer is hidden: its clicks press nothing on the screen.
                if (q.code == 1 && !(q.down && s.captured))
                    AddTouchEvent(kMouseTouchId, q.down ? TouchPhase::Began : TouchPhase::Ended, q.position);
            }
            break;
        case QueuedKind::PadAxis:
            // Codes outside the axis range are dropped, since they index a fixed array.
            if (q.code >= 0 && q.code < int(GamepadAxis::Count)) s.padRaw[q.code] = std::clamp(q.value, -1.0f, 1.0f);
            break;
        case QueuedKind::PadButton:
            if (q.code >= 0 && q.code < int(GamepadButton::Count)) {
                s.padButtons[q.code] = q.down;
                SetKeyBit(kPadButtonKeys[q.code], kGamepadBit, q.down);
                if (GamepadButton(q.code) == GamepadButton::Back) {
                    // Back doubles as "escape" with its own device bit and, like the keyboard key,
                    // frees the pointer.
                    SetKeyBit("escape", kGamepadBit, q.down);
                    if (q.down) SetPointerCaptured(false);
                }
            }
            break;
        case QueuedKind::PadConnected:
            s.padConnected = q.down;
            // A pad that goes away sends no releases, so they are made here. Otherwise a stick or
            // button held at that moment would stay on. The trigger keys follow in MapDevices,
            // which reads the zeroed axes.
            if (!q.down) {
                for (float& v : s.padRaw) v = 0;
                for (int b = 0; b < int(GamepadButton::Count); ++b)
                    if (s.padButtons[b]) {
                        s.padButtons[b] = false;
                        SetKeyBit(kPadButtonKeys[b], kGamepadBit, false);
                    }
                SetKeyBit("escape", kGamepadBit, false);
            }
            break;
        case QueuedKind::Button: SetButtonBit(q.name, InputSource::Script, q.down); break;
    }
}

void Enqueue(Queued q) {
    S().queue.push_back(std::move(q));
}
void EnqueueNamed(QueuedKind kind, std::string_view name, bool down) {
    Queued q;
    q.kind = kind;
    q.name = std::string(name);
    q.down = down;
    Enqueue(std::move(q));
}

// Cuts out the dead zone and stretches the rest so that the output starts at 0 and still reaches
// 1. With dz 0.05, an input of 0.525 gives 0.475 / 0.95 = 0.5; the sign is kept.
float DeadZoned(float v, float dz) {
    const float a = std::fabs(v);
    if (a <= dz) return 0.0f;
    return std::copysign((a - dz) / (1.0f - dz), v);
}

Vec2 StickValue(GamepadAxis x, GamepadAxis y) {
    const State& s = S();
    Vec2 v{s.padRaw[int(x)], s.padRaw[int(y)]};
    const float len = glm::length(v);
    const float dz = s.scales.padDeadZone;
    if (len <= dz) return Vec2{0};
    const float scaled = std::min(1.0f, (len - dz) / (1.0f - dz));
    return v / len * scaled;
}

bool Held(std::string_view key) {
    const KeyState* k = FindNamed(S().keys, key);
    return k && k->held;
}

// Down for the mapping: held, or pressed this frame (a tap shorter than a frame still moves
// the player for that frame).
bool Down(std::string_view key) {
    const KeyState* k = FindNamed(S().keys, key);
    return k && (k->held || k->pressed);
}

// A device button onto a virtual button. A press and release inside one frame is a press and a
// release of the button this frame, so a tap at a low frame rate still jumps.
void MapButton(std::string_view name, InputSource source, bool held, bool tapped) {
    // For a tap already over, the bit is set and then cleared by the next line, which leaves both
    // edges on the button and nothing held.
    if (tapped && !held) SetButtonBit(name, source, true);
    SetButtonBit(name, source, held);
}

// Keys, pad and mouse onto the virtual layers: the desktop's stand-in for the on-screen controls.
void MapDevices() {
    State& s = S();
    // Opposite keys cancel out: "d" with "a" gives 0. Two keys for the same direction count once,
    // so "d" with "right" is 1, not 2.
    const float kx = float(Down("d") || Down("right")) - float(Down("a") || Down("left"));
    const float ky = float(Down("w") || Down("up")) - float(Down("s") || Down("down"));
    // Published each frame, zeros included, because a held value stays until it is set again.
    PublishAxis(InputLayer::Virtual, InputSource::Keyboard, "Horizontal", kx);
    PublishAxis(InputLayer::Virtual, InputSource::Keyboard, "Vertical", ky);
    MapButton("Jump", InputSource::Keyboard, Held("space"), KeyPressed("space"));

    const Vec2 left = StickValue(GamepadAxis::LeftX, GamepadAxis::LeftY);
    const Vec2 right = StickValue(GamepadAxis::RightX, GamepadAxis::RightY);
    PublishAxis(InputLayer::Virtual, InputSource::Gamepad, "Horizontal", left.x);
    // Stick y grows downwards while forward is positive, hence the sign; the right stick is turned
    // round in the same way.
    PublishAxis(InputLayer::Virtual, InputSource::Gamepad, "Vertical", -left.y);
    const bool swipe = s.scheme == 0;
    const float kitScale = s.scales.padSwipe;
    // Both layers are written whatever the scheme. The one not in use gets 0, so a change of
    // scheme while the stick is tilted leaves no old value behind.
    PublishAxis(InputLayer::JoystickKit, InputSource::Gamepad, "Horizontal1", swipe ? right.x * kitScale : 0.0f);
    PublishAxis(InputLayer::JoystickKit, InputSource::Gamepad, "Vertical1", swipe ? -right.y * kitScale : 0.0f);
    PublishAxis(InputLayer::Virtual, InputSource::Gamepad, "Horizontal1", swipe ? 0.0f : right.x);
    PublishAxis(InputLayer::Virtual, InputSource::Gamepad, "Vertical1", swipe ? 0.0f : -right.y);
    MapButton("Jump", InputSource::Gamepad, s.padButtons[int(GamepadButton::A)],
              KeyPressed(kPadButtonKeys[int(GamepadButton::A)]));
    const float trig = s.scales.triggerPress;
    // Triggers are axes, but games bind them like keys. The bit is worked out anew each frame, and
    // SetKeyBit turns the crossing of the threshold into one press or release.
    SetKeyBit("gamepad left trigger", kGamepadBit, s.padRaw[int(GamepadAxis::LeftTrigger)] > trig);
    SetKeyBit("gamepad right trigger", kGamepadBit, s.padRaw[int(GamepadAxis::RightTrigger)] > trig);

    // Without capture or the right button the mouse just points. Motion is published as a delta,
    // which lasts one frame, so the view stops with the mouse. With d.y at -10 (upwards) and a
    // scale of 0.1, the vertical axis gets +1.
    if (s.captured || s.mouseHeld[3]) {
        const Vec2 d = s.mouseDelta;
        if (swipe) {
            PublishDelta(InputLayer::JoystickKit, InputSource::Mouse, "Horizontal1", d.x * s.scales.mouseSwipe);
            PublishDelta(InputLayer::JoystickKit, InputSource::Mouse, "Vertical1", -d.y * s.scales.mouseSwipe);
        } else {
            PublishDelta(InputLayer::Virtual, InputSource::Mouse, "Horizontal1", d.x * s.scales.mouseLook);
            PublishDelta(InputLayer::Virtual, InputSource::Mouse, "Vertical1", -d.y * s.scales.mouseLook);
        }
    }
}

// Focus lost: every held key, button and finger lets go at the start of the next frame, through
// the same queue as device events, so hotkeys and controls see the release.
void ReleaseEverything() {
    State& s = S();
    // Only keys the keyboard holds; the pad's share of a key is let go through the button and axis
    // events queued below.
    for (const auto& k : s.keys)
        if (k.held & kKeyboardBit) EnqueueNamed(QueuedKind::Key, k.name, false);
    for (int b = 0; b < int(GamepadButton::Count); ++b)
        if (s.padButtons[b]) {
            Queued q;
            q.kind = QueuedKind::PadButton;
            q.code = b;
            Enqueue(std::move(q));
        }
    // value is left at its default of 0, which centres the sticks and lets the triggers go.
    for (int a = 0; a < int(GamepadAxis::Count); ++a) {
        Queued q;
        q.kind = QueuedKind::PadAxis;
        q.code = a;
        Enqueue(std::move(q));
    }
    for (int m = 1; m <= 3; ++m)
        if (s.mouseHeld[m]) {
            Queued q;
            q.kind = QueuedKind::MouseButton;
            q.code = m;
            // Released where the pointer last was, so the mouse finger does not jump on its way
            // up.
            q.position = s.pointer;
            Enqueue(std::move(q));
        }
    // The mouse finger is left out because the button release queued above ends it. Real fingers
    // are cancelled rather than ended, so readers can tell this from an ordinary lift.
    for (const auto& t : s.touches)
        if (t.id != kMouseTouchId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Cancelled) {
            Queued q;
            q.kind = QueuedKind::Touch;
            q.code = t.id;
            q.phase = TouchPhase::Cancelled;
            q.position = t.position;
            Enqueue(std::move(q));
        }
}

// A description of the controls for display and documentation. MapDevices does not read it, so a
// change to the mapping there must be repeated here by hand. The number before the target is the
// scheme: -1 for both, 0 for swipe, 1 for joystick. Rows with a scale copy its present value, so
// the table is rebuilt when the scales change.
void RebuildMappings() {
    State& s = S();
    const MappingScales& k = s.scales;
    using T = MappingTarget;
    using G = GestureKind;
    s.mappings = {
        {G::Key, "keyboard", "w", 0, -1, T::VirtualAxis, "Vertical", 1, ""},
        {G::Key, "keyboard", "up", 0, -1, T::VirtualAxis, "Vertical", 1, ""},
        {G::Key, "keyboard", "s", 0, -1, T::VirtualAxis, "Vertical", -1, ""},
        {G::Key, "keyboard", "down", 0, -1, T::VirtualAxis, "Vertical", -1, ""},
        {G::Key, "keyboard", "d", 0, -1, T::VirtualAxis, "Horizontal", 1, ""},
        {G::Key, "keyboard", "right", 0, -1, T::VirtualAxis, "Horizontal", 1, ""},
        {G::Key, "keyboard", "a", 0, -1, T::VirtualAxis, "Horizontal", -1, ""},
        {G::Key, "keyboard", "left", 0, -1, T::VirtualAxis, "Horizontal", -1, ""},
        {G::Key, "keyboard", "space", 0, -1, T::VirtualButton, "Jump", 1, ""},
        {G::Key, "keyboard", "escape", 0, -1, T::Key, "escape", 1, "back: menus and scene exits"},
        {G::MouseMotionX, "mouse", "move right", 0, 0, T::KitAxis, "Horizontal1", k.mouseSwipe,
         "per pixel; pointer captured or right button held"},
        {G::MouseMotionY, "mouse", "move down", 0, 0, T::KitAxis, "Vertical1", -k.mouseSwipe,
         "per pixel; pointer captured or right button held"},
        {G::MouseMotionX, "mouse", "move right", 0, 1, T::VirtualAxis, "Horizontal1", k.mouseLook,
         "per pixel; pointer captured or right button held"},
        {G::MouseMotionY, "mouse", "move down", 0, 1, T::VirtualAxis, "Vertical1", -k.mouseLook,
         "per pixel; pointer captured or right button held"},
        {G::GamepadAxis, "gamepad", "left stick right", int(GamepadAxis::LeftX), -1, T::VirtualAxis, "Horizontal", 1, ""},
        {G::GamepadAxis, "gamepad", "left stick down", int(GamepadAxis::LeftY), -1, T::VirtualAxis, "Vertical", -1, ""},
        {G::GamepadAxis, "gamepad", "right stick right", int(GamepadAxis::RightX), 0, T::KitAxis, "Horizontal1",
         k.padSwipe, "per frame"},
        {G::GamepadAxis, "gamepad", "right stick down", int(GamepadAxis::RightY), 0, T::KitAxis, "Vertical1",
         -k.padSwipe, "per frame"},
        {G::GamepadAxis, "gamepad", "right stick right", int(GamepadAxis::RightX), 1, T::VirtualAxis, "Horizontal1", 1, ""},
        {G::GamepadAxis, "gamepad", "right stick down", int(GamepadAxis::RightY), 1, T::VirtualAxis, "Vertical1", -1, ""},
        {G::GamepadButton, "gamepad", "A", int(GamepadButton::A), -1, T::VirtualButton, "Jump", 1, ""},
        {G::GamepadButton, "gamepad", "back", int(GamepadButton::Back), -1, T::Key, "escape", 1, ""},
        {G::GamepadButton, "gamepad", "left shoulder", int(GamepadButton::LeftShoulder), -1, T::Key,
         "gamepad left shoulder", 1, "bind with a button's hotkey"},
        {G::GamepadButton, "gamepad", "right shoulder", int(GamepadButton::RightShoulder), -1, T::Key,
         "gamepad right shoulder", 1, "bind with a button's hotkey"},
        {G::GamepadAxis, "gamepad", "left trigger", int(GamepadAxis::LeftTrigger), -1, T::Key, "gamepad left trigger", 1,
         "pressed past half way; bind with a button's hotkey"},
        {G::GamepadAxis, "gamepad", "right trigger", int(GamepadAxis::RightTrigger), -1, T::Key, "gamepad right trigger",
         1, "pressed past half way; bind with a button's hotkey"},
        {G::OnScreen, "touch", "movement stick", 0, -1, T::VirtualAxis, "Horizontal", 1,
         "and Vertical; offset over radius, unit disc"},
        {G::OnScreen, "touch", "look stick", 0, 1, T::VirtualAxis, "Horizontal1", 1,
         "and Vertical1; offset over radius, unit disc"},
        {G::OnScreen, "touch", "touchpad swipe", 0, 0, T::KitAxis, "Horizontal1", 1,
         "and Vertical1 (up positive); per reference pixel this frame"},
        {G::OnScreen, "touch", "jump button", 0, -1, T::VirtualButton, "Jump", 1, "pressed on touch down"},
    };
}

const char* TargetName(MappingTarget t) {
    switch (t) {
        case MappingTarget::VirtualAxis: return "virtual axis";
        case MappingTarget::VirtualButton: return "virtual button";
        case MappingTarget::KitAxis: return "joystick kit axis";
        case MappingTarget::Key: return "key";
    }
    return "";
}

}  // namespace

// --- keys ----------------------------------------------------------------------------------------
bool KeyHeld(std::string_view name) { return Held(name); }
// True during the one frame in which the key went down, even if it is already up again.
bool KeyPressed(std::string_view name) {
    const KeyState* k = FindNamed(S().keys, name);
    return k && k->pressed;
}
bool KeyReleased(std::string_view name) {
    const KeyState* k = FindNamed(S().keys, name);
    return k && k->released;
}

// --- pointer and touches -------------------------------------------------------------------------
std::span<const Touch> Touches() { return S().touches; }
// A touch that ended is still found during the frame of its end. The pointer refers into the live
// list, so look it up again each frame instead of keeping it.
const Touch* FindTouch(int id) {
    for (const auto& t : S().touches)
        if (t.id == id) return &t;
    return nullptr;
}
std::span<const TouchEvent> TouchEventsThisFrame() { return S().touchEvents; }
Vec2 PointerPosition() { return S().pointer; }
bool MousePresent() { return S().mousePresent; }
bool KeyboardPresent() { return S().keyboardExpected || S().keyboardSeen; }
void SetKeyboardExpected(bool expected) {
    // Forgets earlier key presses too, so the new expectation alone decides until a keyboard key
    // goes down again.
    S().keyboardExpected = expected;
    S().keyboardSeen = false;
}
Vec2 MouseDelta() { return S().mouseDelta; }
bool MouseButtonHeld(int button) { return button >= 1 && button <= 3 && S().mouseHeld[button]; }
void SetPointerCaptured(bool captured) {
    State& s = S();
    // The applier is called only on a real change, so callers may ask for the same state
    // repeatedly. The state is stored first, so the applier sees the new value if it asks.
    if (s.captured == captured) return;
    s.captured = captured;
    if (s.applyCapture) s.applyCapture(captured);
}
bool PointerCaptured() { return S().captured; }

// --- gamepad -----------------------------------------------------------------------------------
float GamepadAxisValue(GamepadAxis axis) {
    const State& s = S();
    switch (axis) {
        case GamepadAxis::LeftX: return StickValue(GamepadAxis::LeftX, GamepadAxis::LeftY).x;
        case GamepadAxis::LeftY: return StickValue(GamepadAxis::LeftX, GamepadAxis::LeftY).y;
        case GamepadAxis::RightX: return StickValue(GamepadAxis::RightX, GamepadAxis::RightY).x;
        case GamepadAxis::RightY: return StickValue(GamepadAxis::RightX, GamepadAxis::RightY).y;
        case GamepadAxis::LeftTrigger:
        // Triggers have a small dead zone of their own, and negative readings count as not
        // pressed. Sticks go through StickValue with both axes, because their dead zone depends on
        // the two together.
        case GamepadAxis::RightTrigger: return std::max(0.0f, DeadZoned(s.padRaw[int(axis)], 0.05f));
        default: return 0.0f;
    }
}
bool GamepadConnected() { return S().padConnected; }

// --- virtual layers ------------------------------------------------------------------------------
float VirtualInput::GetAxis(std::string_view name) { return ReadAxis(InputLayer::Virtual, name); }
bool VirtualInput::GetButton(std::string_view name) {
    const ButtonState* b = FindNamed(S().buttons, name);
    return b && b->held;
}
bool VirtualInput::GetButtonDown(std::string_view name) {
    const ButtonState* b = FindNamed(S().buttons, name);
    return b && b->down;
}
bool VirtualInput::GetButtonUp(std::string_view name) {
    const ButtonState* b = FindNamed(S().buttons, name);
    return b && b->up;
}
// The value sits in the script's slot until a script sets it again, so the caller has to send the
// 0 itself.
void VirtualInput::SetAxis(std::string_view name, float value) {
    if (gRunRecorder) RecordScript("axis " + std::string(name) + " " + Num(value));
    PublishAxis(InputLayer::Virtual, InputSource::Script, name, value);
}
void VirtualInput::PressButton(std::string_view name) {
    if (gRunRecorder) RecordScript("button-down " + std::string(name));
    // Within a frame the press shows at once. Outside one it must be queued: BeginInputFrame
    // clears the edges first, so a press set directly would lose its down flag before being read.
    if (S().inFrame) SetButtonBit(name, InputSource::Script, true);
    else EnqueueNamed(QueuedKind::Button, name, true);
}
void VirtualInput::ReleaseButton(std::string_view name) {
    if (gRunRecorder) RecordScript("button-up " + std::string(name));
    // Follows the same rule as the press, so a press and a release made outside a frame keep their
    // order in the queue.
    if (S().inFrame) SetButtonBit(name, InputSource::Script, false);
    else EnqueueNamed(QueuedKind::Button, name, false);
}

float JoystickKit::GetAxis(std::string_view name) { return ReadAxis(InputLayer::JoystickKit, name); }
void JoystickKit::SetAxis(std::string_view name, float value) {
    if (gRunRecorder) RecordScript("kit-axis " + std::string(name) + " " + Num(value));
    PublishAxis(InputLayer::JoystickKit, InputSource::Script, name, value);
}

void SetLookScheme(int scheme) { S().scheme = scheme; }
int LookScheme() { return S().scheme; }

void PublishAxis(InputLayer layer, InputSource source, std::string_view name, float value) {
    FindOrAddNamed(S().axes[int(layer)], name).held[int(source)] = value;
}
// Adds to the frame's sum, so several calls in one frame combine. No source is kept, as the sum is
// cleared for all at the next frame.
void PublishDelta(InputLayer layer, InputSource source, std::string_view name, float value) {
    FindOrAddNamed(S().axes[int(layer)], name).delta += value;
}
void PublishButton(InputSource source, std::string_view name, bool down) { SetButtonBit(name, source, down); }

// --- mapping -------------------------------------------------------------------------------------
void SetMappingScales(const MappingScales& scales) {
    S().scales = scales;
    // The table holds copies of the scales, so it has to be written again. Fetch ControlMappings
    // anew after this call.
    RebuildMappings();
}
const MappingScales& GetMappingScales() { return S().scales; }

std::span<const ControlMapping> ControlMappings() {
    // Built on first use, so the table is also there when no scales were ever set.
    if (S().mappings.empty()) RebuildMappings();
    return S().mappings;
}

// Gives one row per mapping; the "w" key becomes "| keyboard | w | both | virtual axis | Vertical
// | 1 |  |".
std::string ControlMappingsMarkdown() {
    std::string out = "| Device | Gesture | Scheme | Drives | Name | Value | Note |\n|---|---|---|---|---|---|---|\n";
    char value[32];
    for (const ControlMapping& m : ControlMappings()) {
        std::snprintf(value, sizeof value, "%g", double(m.value));
        const char* scheme = m.scheme < 0 ? "both" : m.scheme == 0 ? "swipe" : "joystick";
        out += std::string("| ") + m.device + " | " + m.gesture + " | " + scheme + " | " + TargetName(m.target) +
               " | " + m.name + " | " + value + " | " + m.note + " |\n";
    }
    return out;
}

// Turns a finger's place into stick axes within the unit disc. With centre (100, 100), radius 50,
// dead zone 0.2 and the finger at (100, 70), the offset is 0.6 upwards, and 0.4 / 0.8 gives (0,
// 0.5). Beyond the rim the length stays at 1 and only the direction counts.
Vec2 StickAxes(Vec2 centre, float radius, Vec2 finger, float deadZone) {
    // A control that has no size yet reads as centred instead of dividing by zero.
    if (radius <= 0) return Vec2{0};
    Vec2 v = (finger - centre) / radius;
    v.y = -v.y;  // screen y grows downwards; forward is up
    const float len = glm::length(v);
    if (len <= deadZone || len == 0.0f) return Vec2{0};
    const float scaled = std::min(1.0f, (len - deadZone) / (1.0f - deadZone));
    return v / len * scaled;
}

// --- injection -----------------------------------------------------------------------------------
void SetInputRecorder(std::function<void(const std::string&)> recorder) { gRecorder = std::move(recorder); }
void SetRunInputRecorder(std::function<void(bool, const std::string&)> recorder) { gRunRecorder = std::move(recorder); }
void SetDeviceInputMuted(bool muted) {
    gMuted = muted;
    // Muting and unmuting both drop an old interrupt, so a press noted earlier is not taken for a
    // new one.
    gMutedInterrupt = false;
}
// The flag is only kept and reported here; the Inject functions queue events whatever it says.
bool DeviceInputMuted() { return gMuted; }
// Reading clears it, so one muted press is reported once.
bool TakeMutedInterrupt() {
    const bool was = gMutedInterrupt;
    gMutedInterrupt = false;
    return was;
}

// Takes a game key name and goes past the remap table, unlike InjectDeviceKey.
void InjectKey(std::string_view name, bool down) {
    Queued q;
    q.kind = QueuedKind::Key;
    q.name = std::string(name);
    q.device = q.name;
    q.down = down;
    Enqueue(std::move(q));
}

// Translates a physical key to the game key it stands for. With a row from "f" to "space",
// pressing "f" gives "space", and the space bar itself gives an empty name, which Apply silences,
// unless a row of its own assigns it another key.
void InjectDeviceKey(std::string_view name, bool down) {
    State& s = S();
    if (down) s.keyboardSeen = true;
    std::string game(name);
    auto held = std::find_if(s.heldAs.begin(), s.heldAs.end(), [&](const KeyRemap& k) { return k.device == name; });
    if (!down && held != s.heldAs.end()) {
        game = held->game;  // lets go as what it went down as, whatever the table says now
        s.heldAs.erase(held);
    } else {
        // If several rows name the same device key, the last one wins.
        for (const KeyRemap& r : s.remap)
            if (r.device == name) game = r.game;
        if (game == name)
            for (const KeyRemap& r : s.remap)
                if (r.game == name && r.device != name) game.clear();  // its action went to another key
        // Remembers what the key went down as, including the empty name of a silenced key, so its
        // release is silent too. Repeated downs of a held key add no second entry.
        if (down && held == s.heldAs.end()) s.heldAs.push_back({std::string(name), game});
    }
    Queued q;
    q.kind = QueuedKind::Key;
    q.name = std::move(game);
    q.device = std::string(name);
    q.down = down;
    Enqueue(std::move(q));
}

// Takes effect with the next press. Keys already down are released through heldAs under their old
// game name, so none sticks when the table changes.
void SetKeyRemap(std::vector<KeyRemap> remap) { S().remap = std::move(remap); }
const std::string& DeviceKeyPressed() { return S().devicePressed; }

std::span<const char* const> BindableKeys() {
    // Letters, digits, the modifiers and a few keys a hand reaches from WASD. Append only.
    static constexpr const char* kKeys[] = {
        "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
        "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "space", "left shift", "right shift",
        "left ctrl", "right ctrl", "left alt", "right alt", "tab", "capslock", ",", ".", "/", ";", "'", "[", "]",
        "-", "=", "`", "\\", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "insert", "delete",
        "home", "end", "pageup", "pagedown", "keypad 0", "keypad 1", "keypad 2", "keypad 3", "keypad 4", "keypad 5",
        "keypad 6", "keypad 7", "keypad 8", "keypad 9"};
    return kKeys;
}
// The index is the place in the table, so inserting or reordering keys would change the meaning of
// an index kept elsewhere. Unknown names give -1.
int BindableKeyIndex(std::string_view name) {
    const auto keys = BindableKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (name == keys[i]) return int(i);
    return -1;
}

void Vibrate(float strength, float seconds) {
    State& s = S();
    strength = std::clamp(strength, 0.0f, 1.0f);
    seconds = std::clamp(seconds, 0.0f, 5.0f);
    s.vibration.strength = strength;
    s.vibration.seconds = seconds;
    // Goes up with each request, so a reader can tell two equal vibrations in a row apart. The
    // request is recorded even when no applier is set.
    s.vibration.count++;
    if (s.applyVibration) s.applyVibration(strength, seconds);
}
const VibrationRequest& LastVibration() { return S().vibration; }
void InjectTouch(int id, TouchPhase phase, Vec2 position) {
    Queued q;
    q.kind = QueuedKind::Touch;
    q.code = id;
    q.phase = phase;
    q.position = position;
    Enqueue(std::move(q));
}
// Position and movement are passed separately, so a captured pointer can report motion while its
// position stands still.
void InjectMouseMotion(Vec2 position, Vec2 delta) {
    Queued q;
    q.kind = QueuedKind::MouseMotion;
    q.position = position;
    q.delta = delta;
    Enqueue(std::move(q));
}
void InjectMouseButton(int button, bool down, Vec2 position) {
    Queued q;
    q.kind = QueuedKind::MouseButton;
    q.code = button;
    q.down = down;
    q.position = position;
    Enqueue(std::move(q));
}
void InjectGamepadAxis(GamepadAxis axis, float value) {
    Queued q;
    q.kind = QueuedKind::PadAxis;
    // Neither the index nor the value is checked here; Apply drops codes out of range and clamps
    // the value.
    q.code = int(axis);
    q.value = value;
    Enqueue(std::move(q));
}
void InjectGamepadButton(GamepadButton button, bool down) {
    Queued q;
    q.kind = QueuedKind::PadButton;
    q.code = int(button);
    q.down = down;
    Enqueue(std::move(q));
}
void InjectGamepadConnected(bool connected) {
    Queued q;
    q.kind = QueuedKind::PadConnected;
    q.down = connected;
    Enqueue(std::move(q));
}

// Starts input afresh: held keys, touches, queued events, the remap table and the look scheme go.
// The appliers, the keyboard facts, the scales and the mapping table are carried over. Recorders
// and mute flags live outside State and are not touched.
void ResetInput() {
    State& s = S();
    auto apply = s.applyCapture;
    auto vibrate = s.applyVibration;
    const bool keyboardExpected = s.keyboardExpected, keyboardSeen = s.keyboardSeen;  // facts of the device
    const MappingScales scales = s.scales;
    std::vector<ControlMapping> mappings = std::move(s.mappings);  // callers may be walking the table
    s = State{};
    s.applyCapture = apply;
    s.applyVibration = vibrate;
    s.keyboardExpected = keyboardExpected;
    s.keyboardSeen = keyboardSeen;
    s.scales = scales;
    s.mappings = std::move(mappings);
    // The fresh state already says not captured, so SetPointerCaptured would see no change and
    // skip the call; the platform is told directly.
    if (apply) apply(false);
}

// --- frame ---------------------------------------------------------------------------------------
namespace input_detail {

// Opens the input frame. Last frame's edges and deltas are cleared first, then the queued events
// are applied, then the devices are mapped; in another order new edges would be wiped or the
// mapping would lag a frame behind.
void BeginInputFrame() {
    State& s = S();
    for (auto& k : s.keys) k.pressed = k.released = false;
    for (auto& b : s.buttons) b.down = b.up = false;
    for (auto& layer : s.axes)
        for (auto& a : layer) a.delta = 0;
    // Ended touches go now, not when they end, so each was visible for the rest of the frame in
    // which it was lifted.
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(),
                                   [](const Touch& t) {
                                       return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
                                   }),
                    s.touches.end());
    for (auto& t : s.touches) {
        // Fingers without news this frame count as resting; events applied below overwrite this.
        t.phase = TouchPhase::Stationary;
        t.delta = Vec2{0};
    }
    s.touchEvents.clear();
    s.mouseDelta = Vec2{0};
    s.devicePressed.clear();
    // Swap so events injected while applying (none today) wait for the next frame.
    s.applying.clear();
    std::swap(s.applying, s.queue);
    for (const Queued& q : s.applying) Apply(q);
    // Must follow the events, as it reads the pressed flags and the mouse movement they leave.
    MapDevices();
    s.inFrame = true;
}

// From here until the next BeginInputFrame, scripted presses and releases are queued.
void EndInputFrame() { S().inFrame = false; }

void NoteMutedPress() { gMutedInterrupt = true; }

// The releases wait in the queue for the next frame, but the pointer is let go at once.
void LoseFocus() {
    ReleaseEverything();
    SetPointerCaptured(false);  // back in the window, a click takes it again
}

void SetCaptureApplier(void (*apply)(bool)) { S().applyCapture = apply; }
void SetVibrationApplier(void (*apply)(float, float)) { S().applyVibration = apply; }

}  // namespace input_detail
}  // namespace gh
