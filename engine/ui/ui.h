// ui.h - interface widgets: layout, images, texts, buttons, sliders and the on-screen controls.
//
// Offers: UiRoot (a tree of interface objects scaled to the screen height from a reference
//         resolution, with a sort order), UiRect (anchors, pivot, offset, size, scale; (0,0) is
//         the top-left of the parent), Image (colour, PNG sprite, horizontal/vertical/radial fill),
//         Text (UTF-8, the bundled DejaVu Sans baked with stb_truetype, Latin and Cyrillic),
//         Button (listeners, scene-bound calls by operation name, hold listeners, hotkey, tints),
//         Slider (range, whole numbers, listeners, drag), the on-screen controls (movement stick,
//         look stick, swipe touchpad, jump button) publishing into engine/input's virtual layers,
//         and UiSubsystem, which routes touches to widgets and paints through an overlay painter.
// Draw order is hierarchy order (lower sortOrder roots first); touches go to the topmost
// widget under the finger. Hidden or non-interactable widgets take no touch.
// Depends on: engine/core, engine/input, engine/render/overlay.h, stb_truetype and stb_image.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/field_codec.h"
#include "engine/core/object.h"
#include "engine/render/overlay.h"

namespace gh {

template <class T>
class TypeBuilder;

// A rectangle in screen pixels, origin top-left.
struct UiBox {
    Vec2 min{0};
    Vec2 size{0};
    Vec2 Max() const { return min + size; }
    Vec2 Centre() const { return min + size * 0.5f; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y; }
};

// ---------------------------------------------------------------------------------------------
// Layout

class UiRoot : public Component {
public:
    Vec2 referenceResolution{1280, 720};
    // Scale so the reference height fills the screen height (phones 16:9 to 21:9 keep their
    // height and gain width); false keeps one reference unit per pixel.
    bool scaleWithHeight = true;
    int sortOrder = 0;

    static void Describe(TypeBuilder<UiRoot>& t);
    void OnActivate() override;
    void OnDeactivate() override;
    ~UiRoot() override;
    // Screen pixels per reference unit on the current screen: the reference height fills the
    // screen, but never less than kMinMillimetresPerUnit on a small dense screen (a phone), so
    // that a 100-unit button stays 9 mm wide for a thumb.
    float Scale() const;
    static constexpr float kMinMillimetresPerUnit = 0.09f;
};

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};  // fractions of the parent rect, (0,0) top-left
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};      // fraction of this rect placed at the anchor point
    Vec2 offset{0, 0};           // reference units from the anchor point to the pivot
    Vec2 size{100, 100};         // reference units added to the anchored span
    Vec2 scale{1, 1};            // about the pivot; children scale with it
    // Lays out inside the screen's safe area (notches, rounded corners) instead of the parent;
    // avoidReserved also keeps clear of the areas something on top owns (a shown banner).
    bool safeArea = false;
    bool avoidReserved = false;

    static void Describe(TypeBuilder<UiRect>& t);
    // Where it was laid out last, in screen pixels.
    const UiBox& ScreenRect() const { return laidOut_; }

private:
    friend class UiSubsystem;
    friend struct UiLayout;
    UiBox laidOut_;
};

// ---------------------------------------------------------------------------------------------
// Graphics

// A PNG loaded through the asset layer; its overlay texture is made on first draw.
struct UiTexture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    OverlayTexture overlay;
    bool uploaded = false;
    UiTexture() = default;
    UiTexture(const UiTexture&) = delete;
    UiTexture& operator=(const UiTexture&) = delete;
    ~UiTexture();
};

enum class FillMethod : uint8_t { None, Horizontal, Vertical, Radial };

class Image : public Component {
public:
    Color color;
    std::shared_ptr<UiTexture> sprite;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.0f;
    // Horizontal: 0 from the left, 1 from the right. Vertical: 0 from the bottom, 1 from the top.
    // Radial: clockwise from 0 top, 1 right, 2 bottom, 3 left.
    int fillOrigin = 0;
    bool raycastTarget = true;  // takes (and so blocks) touches
    // Nine-slice: the sprite's margins (left, top, right, bottom, in texture pixels) keep their
    // size, drawn at borderScale reference units per texture pixel; the middle stretches.
    Vec4 border{0};
    float borderScale = 1.0f;
    // Fills the rect in the sprite's own shape, cutting off what overflows on two opposite sides
    // (a picture behind a screen of any shape) instead of stretching it.
    bool cover = false;

    static void Describe(TypeBuilder<Image>& t);
};

enum class TextAlign : uint8_t {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

class Text : public Component {
public:
    std::string text;      // UTF-8; "\n" breaks a line
    float fontSize = 24;   // reference units
    Color color;
    TextAlign alignment = TextAlign::MiddleCenter;
    bool wrap = true;      // break lines at spaces to fit the rect width
    bool bold = false;
    // Shrinks (down to this size, reference units) until the text fits its rect without breaking
    // a word; 0 keeps fontSize whatever happens. A text is never drawn below the readable
    // minimum of the screen (it grows to it when fontSize is smaller).
    float minFontSize = 0;

    static void Describe(TypeBuilder<Text>& t);
    Text();
    ~Text() override;
    // Lines of the last layout (for tests and fitting checks).
    int LineCount() const { return lines_; }
    // The last layout did not fit its rect (a line too wide, too many lines, a broken word).
    bool Overflowing() const { return overflowing_; }
    // Pixel size the last layout used (after any shrinking); 0 before the first.
    float DrawnPixelSize() const { return drawnPx_; }
    // Where the last layout's lines were drawn (pixels), inside or past the rect.
    const UiBox& InkBox() const { return ink_; }

    // Smallest readable text on this screen, in pixels (2.5 mm tall).
    static float MinReadablePixels();
    static constexpr float kMinMillimetres = 2.5f;

private:
    friend struct UiPainter;
    struct Cache;
    std::unique_ptr<Cache> cache_;
    int lines_ = 0;
    bool overflowing_ = false;
    float drawnPx_ = 0;
    UiBox ink_;
};

// ---------------------------------------------------------------------------------------------
// Controls: anything that takes a finger. The ui subsystem captures one finger per control.

class UiControl : public Component {
public:
    bool interactable = true;

    virtual void PointerDown(int touchId, Vec2 position, const UiBox& rect, float unit) {}
    virtual void PointerMove(int touchId, Vec2 position, const UiBox& rect, float unit) {}
    // inside: the finger lifted over the control; cancelled: the touch was taken away.
    virtual void PointerUp(int touchId, Vec2 position, bool inside, bool cancelled) {}
    // The tint state of a pressed/hovered control.
    bool Pressed() const { return pressed_; }
    bool Hovered() const { return hovered_; }

protected:
    friend class UiSubsystem;
    bool pressed_ = false;
    bool hovered_ = false;
};

// Shown, enabled and interactable: what a tap (or the automation) may act on.
bool AcceptsInput(const Component& c);

// Tints multiply the Image on the same object by state.
class Selectable : public UiControl {
public:
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Color CurrentTint() const;
};

// A scene-bound call: an operation of a component on the target, by "Class.Operation".
// "Object.SetActive" with "true"/"false" shows or hides the target itself.
struct UiCall {
    ObjectRef target;
    std::string method;
    std::string arg;
    bool warned = false;  // a broken binding is reported once
};
template <>
struct FieldCodec<UiCall> {
    static bool Load(const Json& j, UiCall& v, LoadContext& ctx, std::string& err);
    static Json Save(const UiCall& v);
    static Object* Referenced(const UiCall& v, int) { return v.target.get(); }
};
// Runs the call; false (and one warning naming the place) when it cannot.
bool InvokeUiCall(UiCall& call, const Component& from, std::string_view list, size_t index);

class Button : public Selectable {
public:
    std::vector<UiCall> onClick;
    std::vector<UiCall> onPointerDown;
    std::vector<UiCall> onPointerUp;
    // Key names that press it while it is shown ("e", "left shift"); several separated by commas.
    // Key down is pointer down, key up is pointer up and a click, as with a finger; a key already
    // held when the button appears does nothing until pressed again.
    std::string hotkey;

    static void Describe(TypeBuilder<Button>& t);

    int AddListener(std::function<void()> listener);
    int AddPointerDownListener(std::function<void()> listener);
    int AddPointerUpListener(std::function<void()> listener);
    void RemoveListener(int id);  // any of the three kinds
    void RemoveAllListeners();    // click listeners added in code; scene-bound calls stay

    // False and nothing happens while hidden or not interactable.
    bool Click();
    bool PressDown();
    bool PressUp();

    void PointerDown(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerUp(int touchId, Vec2 position, bool inside, bool cancelled) override;
    void OnDeactivate() override;

private:
    friend class UiSubsystem;
    struct Listener {
        int id;
        std::function<void()> fn;
    };
    bool hotkeyDown_ = false;  // pressed by its key while shown; only then does the release count
    void Run(std::vector<Listener>& listeners, std::vector<UiCall>& calls, const char* listName);
    std::vector<Listener> click_, down_, up_;
    int nextId_ = 1;
};

class Slider : public Selectable {
public:
    static void Describe(TypeBuilder<Slider>& t);

    float Value() const { return value_; }
    float MinValue() const { return minValue_; }
    float MaxValue() const { return maxValue_; }
    // 0..1 along the range.
    float NormalizedValue() const;
    // Clamped to the range (and rounded with wholeNumbers); listeners hear a change.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool whole);

    int AddListener(std::function<void(float)> listener);
    void RemoveListener(int id);
    void RemoveAllListeners();

    void OnCreate() override;
    void PointerDown(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerMove(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerUp(int touchId, Vec2 position, bool inside, bool cancelled) override;

    // Filled part (its anchors follow the value) and handle (centred on the value); optional.
    ObjectRef fillRect;
    ObjectRef handleRect;

private:
    friend struct UiLayout;
    float Constrain(float v) const;
    void Set(float v, bool notify);
    void DragTo(Vec2 position, const UiBox& rect);
    float value_ = 0;
    float minValue_ = 0;
    float maxValue_ = 1;
    bool wholeNumbers_ = false;
    struct Listener {
        int id;
        std::function<void(float)> fn;
    };
    std::vector<Listener> listeners_;
    int nextId_ = 1;
};

// ---------------------------------------------------------------------------------------------
// On-screen controls (engine/input's virtual layers)

// A stick: the finger's offset from the centre over the radius, published as two axes.
class OnScreenStick : public UiControl {
public:
    float radius = 0;           // reference units; 0 is half the rect's width
    float deadZone = 0.1f;      // fraction of the radius
    bool followFinger = false;  // the centre is where the finger lands
    ObjectRef knob;             // moved with the finger (its UiRect offset)
    // With followFinger: the ring (the knob's parent) jumps to where the thumb lands, kept whole
    // inside the stick's rect (the zone), and goes back home when the thumb lifts.
    ObjectRef ring;
    bool hideRingWhenIdle = false;  // the ring shows only while a thumb holds the stick

    Vec2 Axes() const { return axes_; }
    void PointerDown(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerMove(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerUp(int touchId, Vec2 position, bool inside, bool cancelled) override;
    void OnDeactivate() override;
    void OnStart() override;

protected:
    virtual const char* AxisX() const = 0;
    virtual const char* AxisY() const = 0;
    void Publish(Vec2 axes);
    Vec2 centre_{0};
    Vec2 ringHome_{0};
    bool ringMoved_ = false;
    float radiusPx_ = 0;
    float unit_ = 1;
    Vec2 axes_{0};
};

// Publishes "Horizontal"/"Vertical" into VirtualInput.
class MovementStick : public OnScreenStick {
public:
    static void Describe(TypeBuilder<MovementStick>& t);

protected:
    const char* AxisX() const override { return "Horizontal"; }
    const char* AxisY() const override { return "Vertical"; }
};

// Publishes "Horizontal1"/"Vertical1" into VirtualInput (the joystick scheme).
class LookStick : public OnScreenStick {
public:
    static void Describe(TypeBuilder<LookStick>& t);

protected:
    const char* AxisX() const override { return "Horizontal1"; }
    const char* AxisY() const override { return "Vertical1"; }
};

// Publishes this frame's swipe of its finger, in reference units (up positive), into the
// JoystickKit axes "Horizontal1"/"Vertical1" (the swipe scheme).
class SwipeTouchpad : public UiControl {
public:
    float sensitivity = 1.0f;

    static void Describe(TypeBuilder<SwipeTouchpad>& t);
    void PointerDown(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerMove(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerUp(int touchId, Vec2 position, bool inside, bool cancelled) override;

private:
    Vec2 last_{0};
};

// Holds the VirtualInput button "Jump" while a finger is on it (down this frame on touch).
class JumpButton : public UiControl {
public:
    static void Describe(TypeBuilder<JumpButton>& t);
    void PointerDown(int touchId, Vec2 position, const UiBox& rect, float unit) override;
    void PointerUp(int touchId, Vec2 position, bool inside, bool cancelled) override;
    void OnDeactivate() override;
};

// ---------------------------------------------------------------------------------------------
// The subsystem

// One quad of the last painted frame (tests and checks read these; the overlay draws them).
struct UiQuad {
    Vec2 position{0};
    Vec2 size{0};
    Color color;
    OverlayTexture texture;
    Vec4 uv{0, 0, 1, 1};
    const Component* source = nullptr;
};

class UiSubsystem : public Subsystem {
public:
    // Add it after InputSubsystem: it routes the touches that subsystem applied this frame.
    UiSubsystem();
    ~UiSubsystem() override;
    const char* Name() const override { return "ui"; }
    void BeginFrame() override;
    void SceneUnloading() override;
    // Bakes the glyph atlases of every text of the scene, shown or not, while it loads.
    void SceneLoaded() override;
    void Shutdown() override;

    // Lays out and builds the quads of every active root (the overlay painter calls this and draws).
    void BuildDrawList();
    std::span<const UiQuad> DrawList() const { return quads_; }
    // The control under a screen point (topmost first), or null.
    UiControl* ControlAt(Vec2 screenPoint);

private:
    struct Capture {
        int touchId = 0;
        Ref<UiControl> control;
    };
    void Layout();
    void Route();
    void ApplyHotkeys();
    void ReleaseCapture(size_t index, Vec2 position, bool cancelled);
    int painter_ = 0;
    std::vector<UiQuad> quads_;
    std::vector<Capture> captures_;
    Ref<UiControl> hovered_;
    bool layoutValid_ = false;
    bool screenSettingsApplied_ = false;
};

// Screen size the interface lays out for; a test may fix it (0 by 0 follows the overlay).
void SetUiScreenSize(Vec2 size);
Vec2 UiScreenSize();

// Hides o, and the shown rects on its row (its siblings with the same anchors, top and height)
// share its room evenly, keeping the row's ends and the gap between them: a row of buttons that
// loses one closes up instead of showing a hole.
void HideClosingUpRow(Object& o);

// Registers UiRoot, UiRect, Image, Text, Button, Slider and the on-screen controls, and the
// PNG loader for sprites.
// Presses and clicks a script makes itself rather than through a finger, a key or the pointer
// (the autopilot's taps), handed over as "press", "release" or "click" with the button.
void SetButtonCallRecorder(std::function<void(const char* verb, Button& button)> recorder);

void RegisterUiTypes();

}  // namespace gh
