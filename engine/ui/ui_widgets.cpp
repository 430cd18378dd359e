// ui_widgets.cpp - images, texts, buttons, sliders: their scene fields and their semantics.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/ui/ui_internal.h"

namespace gh {

// --- enum fields, written as words in scene files ----------------------------------------------
template <>
struct FieldCodec<FillMethod> : ScalarCodecBase<FillMethod> {
    // The position of a word is its enum value: Load casts the index and Save indexes with the
    // value, so this order has to match FillMethod. A new method needs its word here, a higher
    // loop bound in Load and a mention in the error text.
    static constexpr const char* kNames[] = {"none", "horizontal", "vertical", "radial"};
    static bool Load(const Json& j, FillMethod& v, LoadContext&, std::string& err) {
        if (j.is_string())
            for (int i = 0; i < 4; ++i)
                if (j.get<std::string>() == kNames[i]) return v = FillMethod(i), true;
        err = "expected \"none\", \"horizontal\", \"vertical\" or \"radial\", found " + j.dump();
        return false;
    }
    static Json Save(FillMethod v) { return kNames[int(v)]; }
};

// Nine-slice margins: four numbers (left, top, right, bottom).
template <>
struct FieldCodec<Vec4> : ScalarCodecBase<Vec4> {
    // &v.x is handed over as an array of four floats, which relies on x, y, z and w lying next to
    // each other in Vec4.
    static bool Load(const Json& j, Vec4& v, LoadContext&, std::string& err) { return LoadFloats(j, &v.x, 4, 4, err); }
    static Json Save(Vec4 v) { return Json::array({v.x, v.y, v.z, v.w}); }
};

template <>
struct FieldCodec<TextAlign> : ScalarCodecBase<TextAlign> {
    // Three rows of three, so index = row * 3 + column: "middleCenter" is 1 * 3 + 1 = 4. Load and
    // Save both depend on TextAlign numbering its values the same way.
    static constexpr const char* kNames[] = {"upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
                                             "middleRight", "lowerLeft", "lowerCenter", "lowerRight"};
    static bool Load(const Json& j, TextAlign& v, LoadContext&, std::string& err) {
        if (j.is_string())
            for (int i = 0; i < 9; ++i)
                if (j.get<std::string>() == kNames[i]) return v = TextAlign(i), true;
        err = "expected an alignment such as \"middleCenter\" or \"upperLeft\", found " + j.dump();
        return false;
    }
    static Json Save(TextAlign v) { return kNames[int(v)]; }
};

// Values are not range-checked here; AddImage clamps fillAmount to 0..1 when painting. fillOrigin
// depends on the method: 1 means from the right for horizontal and from the top for vertical,
// while radial takes 0 to 3 for top, right, bottom and left. A sized sprite with a non-zero border
// is painted as nine slices and its fill is ignored.
void Image::Describe(TypeBuilder<Image>& t) {
    t.Field("color", &Image::color)
        .Field("sprite", &Image::sprite)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("raycastTarget", &Image::raycastTarget)
        .Field("border", &Image::border)
        .Field("borderScale", &Image::borderScale)
        .Field("cover", &Image::cover);
}

// minFontSize of 0 turns shrinking off; above 0, AddText reduces the size by 7% a step until the
// text fits or reaches the floor. Color is read at every paint, while a change to one of the other
// fields makes AddText lay the text out again.
void Text::Describe(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("color", &Text::color)
        .Field("alignment", &Text::alignment)
        .Field("wrap", &Text::wrap)
        .Field("bold", &Text::bold)
        .Field("minFontSize", &Text::minFontSize);
}

// --- controls ----------------------------------------------------------------------------------
bool AcceptsInput(const Component& c) {
    // Activity comes first, so a hidden control refuses input even when interactable is set. An
    // active component that is no UiControl has no such flag and accepts.
    if (!c.IsActive()) return false;
    if (auto* control = dynamic_cast<const UiControl*>(&c)) return control->interactable;
    return true;
}

// The order is the priority: disabled beats pressed, and pressed beats hovered. AddImage
// multiplies the result into the colour of an image on the same object as the control.
Color Selectable::CurrentTint() const {
    if (!interactable) return disabledColor;
    if (pressed_) return pressedColor;
    if (hovered_) return highlightedColor;
    return normalColor;
}

template <class T>
void DescribeSelectable(TypeBuilder<T>& t) {
    // For an inherited member, &T::interactable has the base class's member-pointer type; the
    // casts turn it into a pointer to a member of T, matching the builder's own type.
    t.Field("interactable", static_cast<bool T::*>(&T::interactable))
        .Field("normalColor", static_cast<Color T::*>(&T::normalColor))
        .Field("highlightedColor", static_cast<Color T::*>(&T::highlightedColor))
        .Field("pressedColor", static_cast<Color T::*>(&T::pressedColor))
        .Field("disabledColor", static_cast<Color T::*>(&T::disabledColor));
}

// --- scene-bound calls -------------------------------------------------------------------------
bool FieldCodec<UiCall>::Load(const Json& j, UiCall& v, LoadContext& ctx, std::string& err) {
    // The comma operator sets err and then yields false, so each failure fits in one return. On
    // failure v may already be partly filled.
    if (!j.is_object()) return err = std::string("expected {target, method, arg}, found ") + JsonTypeName(j), false;
    const auto method = j.find("method");
    if (method == j.end() || !method->is_string())
        return err = "a call needs \"method\": \"Class.Operation\"", false;
    v.method = method->get<std::string>();
    // The last dot splits the name, so "A.B.Open" means class "A.B" and operation "Open". Both
    // sides must be non-empty. Whether the class and operation exist is checked only when the call
    // is invoked.
    const size_t dot = v.method.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == v.method.size())
        return err = "method \"" + v.method + "\" is not \"Class.Operation\"", false;
    // A missing or null arg leaves an empty string. Numbers and booleans are kept as their JSON
    // text, 5 as "5" and true as "true", and are converted to the operation's type at call time.
    v.arg.clear();
    if (auto a = j.find("arg"); a != j.end() && !a->is_null()) {
        if (a->is_string()) v.arg = a->get<std::string>();
        else if (a->is_number() || a->is_boolean()) v.arg = a->dump();
        else return err = std::string("arg: expected text, a number or true/false, found ") + JsonTypeName(*a), false;
    }
    const auto target = j.find("target");
    if (target == j.end()) return err = "a call needs \"target\" (an object id)", false;
    if (!FieldCodec<ObjectRef>::Load(*target, v.target, ctx, err)) return err = "target: " + err, false;
    return true;
}

Json FieldCodec<UiCall>::Save(const UiCall& v) {
    return Json{{"target", FieldCodec<ObjectRef>::Save(v.target)}, {"method", v.method}, {"arg", v.arg}};
}

// Resolves target, component and operation by name on every call, so components may come and go
// between calls. The list name and index serve only to point the warning at the right scene entry.
bool InvokeUiCall(UiCall& call, const Component& from, std::string_view list, size_t index) {
    auto fail = [&](const std::string& why) {
        // One warning per call entry: a button pressed repeatedly does not flood the log, but a
        // later failure for a different reason is silent too.
        if (!call.warned)
            LogWarning(std::string(from.TypeName()) + " on " + from.Owner()->Path() + ": " + std::string(list) + "[" +
                       std::to_string(index) + "] " + call.method + ": " + why);
        call.warned = true;
        return false;
    };
    Object* target = call.target.get();
    if (!target) return fail("its target object is gone");
    const size_t dot = call.method.rfind('.');
    if (dot == std::string::npos) return fail("not \"Class.Operation\"");
    const std::string_view cls = std::string_view(call.method).substr(0, dot);
    const std::string_view op = std::string_view(call.method).substr(dot + 1);
    // "Object" stands for the target itself rather than a component on it, so it is handled before
    // the component lookup.
    if (cls == "Object") {
        bool on = false;
        if (op != "SetActive") return fail("Object offers only SetActive");
        if (!ParseArgument(call.arg, on)) return fail("argument \"" + call.arg + "\" is not true or false");
        target->SetActive(on);
        return true;
    }
    Component* c = FindComponentByTypeName(*target, cls);
    if (!c) return fail("no " + std::string(cls) + " on " + target->Path());
    const OperationInfo* info = FindOperationOf(*c, op);
    if (!info) return fail(std::string(cls) + " has no operation " + std::string(op));
    if (!info->call(*c, call.arg)) return fail("argument \"" + call.arg + "\" does not fit");
    return true;
}

// --- Button ------------------------------------------------------------------------------------
void Button::Describe(TypeBuilder<Button>& t) {
    DescribeSelectable(t);
    t.Field("onClick", &Button::onClick)
        .Field("onPointerDown", &Button::onPointerDown)
        .Field("onPointerUp", &Button::onPointerUp)
        .Field("hotkey", &Button::hotkey);
}

// The three Add functions share nextId_, so an id is unique across the click, down and up lists
// and RemoveListener can search all three without knowing which list it came from.
int Button::AddListener(std::function<void()> listener) {
    click_.push_back({nextId_, std::move(listener)});
    return nextId_++;
}
int Button::AddPointerDownListener(std::function<void()> listener) {
    down_.push_back({nextId_, std::move(listener)});
    return nextId_++;
}
int Button::AddPointerUpListener(std::function<void()> listener) {
    up_.push_back({nextId_, std::move(listener)});
    return nextId_++;
}
void Button::RemoveListener(int id) {
    for (auto* list : {&click_, &down_, &up_})
        list->erase(std::remove_if(list->begin(), list->end(), [id](const Listener& l) { return l.id == id; }),
                    list->end());
}
// Clears click listeners only. Down and up listeners stay until removed by id, and the scene-bound
// calls are untouched.
void Button::RemoveAllListeners() { click_.clear(); }

// Scene-bound calls first, then code listeners; a copy, since a listener may add or remove others.
void Button::Run(std::vector<Listener>& listeners, std::vector<UiCall>& calls, const char* listName) {
    // Calls are passed by reference because InvokeUiCall stores its warned flag in them; running
    // on a copy would repeat the warning at each press.
    for (size_t i = 0; i < calls.size(); ++i) InvokeUiCall(calls[i], *this, listName, i);
    if (listeners.empty()) return;
    // Taken after the scene calls, so a listener they add runs in this round. One removed by an
    // earlier listener in the loop still runs this time.
    const std::vector<Listener> copy = listeners;
    for (const Listener& l : copy)
        if (l.fn) l.fn();
}

namespace {
std::function<void(const char*, Button&)> gButtonRecorder;
bool gRoutingInput = false;
void RecordCall(const char* verb, Button& b) {
    // BeginFrame sets gRoutingInput around touch routing and hotkeys, so the recorder hears calls
    // made by code outside that span, not those a finger or key caused.
    if (gButtonRecorder && !gRoutingInput) gButtonRecorder(verb, b);
}
}  // namespace

void SetButtonCallRecorder(std::function<void(const char*, Button&)> recorder) { gButtonRecorder = std::move(recorder); }
void SetRoutingUiInput(bool routing) { gRoutingInput = routing; }

bool Button::Click() {
    if (!AcceptsInput(*this)) return false;
    // Recorded after the input check, so refused clicks leave no entry, and before the listeners,
    // so clicks they trigger are recorded after this one.
    RecordCall("click", *this);
    Run(click_, onClick, "onClick");
    return true;
}
bool Button::PressDown() {
    if (!AcceptsInput(*this)) return false;
    RecordCall("press", *this);
    // Set before the listeners run, so they already see the pressed tint. ApplyHotkeys relies on
    // the returned true to remember that the key holds this button.
    pressed_ = true;
    Run(down_, onPointerDown, "onPointerDown");
    return true;
}
bool Button::PressUp() {
    if (!AcceptsInput(*this)) return false;
    RecordCall("release", *this);
    pressed_ = false;
    Run(up_, onPointerUp, "onPointerUp");
    return true;
}

void Button::PointerDown(int, Vec2, const UiBox&, float) { PressDown(); }
// The up listeners run before the click, and a finger that slid off or was cancelled gets only the
// former. Click checks AcceptsInput again, so an up listener that disables the button also stops
// the click.
void Button::PointerUp(int, Vec2, bool inside, bool cancelled) {
    if (!PressUp()) return;
    if (inside && !cancelled) Click();
}
// Hidden while held: it shows unpressed when it comes back (the hold listeners do not run).
void Button::OnDeactivate() {
    // With hotkeyDown_ cleared, releasing the key after the button returns does not count as a
    // click.
    pressed_ = false;
    hotkeyDown_ = false;
    hovered_ = false;
}

// --- Slider ------------------------------------------------------------------------------------
void Slider::Describe(TypeBuilder<Slider>& t) {
    DescribeSelectable(t);
    t.Field("value", &Slider::value_)
        .Field("minValue", &Slider::minValue_)
        .Field("maxValue", &Slider::maxValue_)
        .Field("wholeNumbers", &Slider::wholeNumbers_)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect);
}

// The limits may be given in either order; they are sorted because std::clamp needs lo <= hi. NaN
// would pass through the clamp, so it becomes the lower limit first. Halves round away from zero:
// 2.5 in 0..10 becomes 3.
float Slider::Constrain(float v) const {
    const float lo = std::min(minValue_, maxValue_);
    const float hi = std::max(minValue_, maxValue_);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers_) v = std::round(v);
    return v;
}
float Slider::NormalizedValue() const {
    // Equal limits would divide by zero. Reversed limits work, since both differences change sign:
    // min 10, max 0, value 7.5 gives -2.5 / -10 = 0.25.
    if (maxValue_ == minValue_) return 0.0f;
    return Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}
void Slider::Set(float v, bool notify) {
    v = Constrain(v);
    // Compared after constraining, so dragging within one whole-number step, or past an end,
    // notifies nobody. It also ends the recursion when a listener sets the same value again.
    if (v == value_) return;
    value_ = v;
    if (!notify || listeners_.empty()) return;
    const auto copy = listeners_;
    // Passes value_ rather than v: if a listener sets another value, the remaining ones receive
    // that newer value.
    for (const Listener& l : copy)
        if (l.fn) l.fn(value_);
}
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
// Narrowing the range moves the value inside it, and listeners hear it, as with a drag.
void Slider::SetMinValue(float v) {
    minValue_ = v;
    Set(value_, true);
}
// Moving both limits constrains the value twice. With 0..10 and value 8, SetMinValue(20) makes the
// range 10..20 and the value 10; SetMaxValue(30) then makes it 20, and listeners hear both
// changes.
void Slider::SetMaxValue(float v) {
    maxValue_ = v;
    Set(value_, true);
}
void Slider::SetWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    Set(value_, true);
}
int Slider::AddListener(std::function<void(float)> listener) {
    listeners_.push_back({nextId_, std::move(listener)});
    return nextId_++;
}
void Slider::RemoveListener(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; }),
                     listeners_.end());
}
void Slider::RemoveAllListeners() { listeners_.clear(); }

// A scene may carry a value outside its range; it starts clamped, without telling anyone.
void Slider::OnCreate() { value_ = Constrain(value_); }

// Maps the finger's x across the rect to the range, ignoring y; beyond an edge the value stays at
// that end. With the left edge at 100, width 200 and range 0..8, x = 150 gives t = 0.25 and value
// 2. A rect without width is skipped to avoid dividing by zero.
void Slider::DragTo(Vec2 position, const UiBox& rect) {
    if (rect.size.x <= 0) return;
    const float t = Clamp01((position.x - rect.min.x) / rect.size.x);
    SetValue(Lerp(minValue_, maxValue_, t));
}
// The value jumps to the finger at once, before any movement. Interactable is not checked here;
// Route does that before it calls PointerDown.
void Slider::PointerDown(int, Vec2 position, const UiBox& rect, float) {
    pressed_ = true;
    DragTo(position, rect);
}
void Slider::PointerMove(int, Vec2 position, const UiBox& rect, float) { DragTo(position, rect); }
// The release position is not applied, and a cancelled drag keeps the last value it set.
void Slider::PointerUp(int, Vec2, bool, bool) { pressed_ = false; }

}  // namespace gh
