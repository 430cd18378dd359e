// Widgets: layout on phone and desktop screens, hit testing, buttons, sliders, fills, texts.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/render/render.h"
#include "ui_fixture.h"

// Heap allocations so far (alloc_count.cpp), so the steady-state frame can be checked for none.
extern long g_allocations;

namespace gh {
namespace {

using test::UiFixture;

// Compares within a hundredth of a pixel, because scales such as 600 / 720 have no exact float
// value.
void ExpectBox(const UiBox& b, Vec2 min, Vec2 size) {
    EXPECT_NEAR(b.min.x, min.x, 0.01f);
    EXPECT_NEAR(b.min.y, min.y, 0.01f);
    EXPECT_NEAR(b.size.x, size.x, 0.01f);
    EXPECT_NEAR(b.size.y, size.y, 0.01f);
}

// --- layout ------------------------------------------------------------------------------------
TEST_F(UiFixture, LayoutKeepsCornersAndStretchesOnPhoneAndDesktopScreens) {
    Object* canvas = Root();
    // A run button in the bottom-right corner, a panel 40 units inside the edges, a label in it.
    Object* corner = Box(canvas, "Run", {1, 1}, {-20, -20}, {200, 100}, {1, 1});
    Object* panel = CreateObject("Panel", canvas);
    auto* pr = panel->Add<UiRect>();
    pr->anchorMin = {0, 0};
    pr->anchorMax = {1, 1};
    // Between stretched anchors the size is added to the parent's span, so -80 takes 40 units off
    // each side. At 1.5 pixels per unit the panel starts at 60 and is 120 pixels narrower than the
    // screen.
    pr->size = {-80, -80};
    Object* label = Box(panel, "Label", {0.5f, 0}, {0, 10}, {300, 50}, {0.5f, 0});
    label->Get<UiRect>()->scale = {2, 2};
    Object* icon = Box(label, "Icon", {0, 0}, {0, 0}, {10, 10}, {0, 0});

    struct Screen { const char* name; Vec2 size; };
    const Screen screens[] = {{"16:9 phone", {1920, 1080}}, {"21:9 phone", {2520, 1080}}, {"4:3 window", {800, 600}}};
    for (const Screen& sc : screens) {
        SCOPED_TRACE(sc.name);
        SetUiScreenSize(sc.size);
        ui_.BuildDrawList();
        // In these three cases the height decides the scale: 1080 / 720 = 1.5 on both phones and
        // 600 / 720 = 0.833 in the window, although the window's width alone would give 800 / 1280
        // = 0.625.
        const float s = sc.size.y / 720.0f;
        const Vec2 W = sc.size;
        // The inset of 20 plus the size of 200 by 100 puts the top-left corner 220 and 120 units
        // in from the far corner. At 1920x1080 that is (1590, 900) with a size of 300 by 150
        // pixels.
        ExpectBox(corner->Get<UiRect>()->ScreenRect(), W - Vec2{220, 120} * s, Vec2{200, 100} * s);
        ExpectBox(pr->ScreenRect(), Vec2{40} * s, W - Vec2{80} * s);
        // Scaled about its pivot (top centre), which sits 10 units below the panel's top edge.
        const Vec2 labelSize = Vec2{300, 50} * s * 2.0f;
        // The pivot stays put while the label doubles, so it grows down and to both sides. At
        // 1920x1080 it is 900 by 150 pixels, its left edge at 960 - 450 = 510 and its top at (40 +
        // 10) * 1.5 = 75.
        ExpectBox(label->Get<UiRect>()->ScreenRect(), Vec2{W.x * 0.5f - labelSize.x * 0.5f, 50 * s}, labelSize);
        // Children of a scaled rect scale with it.
        EXPECT_NEAR(icon->Get<UiRect>()->ScreenRect().size.x, 10 * s * 2, 0.01f);
    }
}

// --- hit testing -------------------------------------------------------------------------------
struct Clicks {
    int lower = 0, upper = 0;
};

TEST_F(UiFixture, TapsGoToTheTopmostShownInteractableControl) {
    Object* canvas = Root();
    Object* lowerObj = Box(canvas, "Lower", {0.5f, 0.5f}, {0, 0}, {200, 200});
    lowerObj->Add<Image>();
    auto* lower = lowerObj->Add<Button>();
    Object* upperObj = Box(canvas, "Upper", {0.5f, 0.5f}, {0, 0}, {100, 100});
    upperObj->Add<Image>();
    auto* upper = upperObj->Add<Button>();
    Object* label = Box(upperObj, "Label", {0.5f, 0.5f}, {0, 0}, {100, 100});
    label->Add<Text>()->text = "Go";
    // The counts run on through the whole test, so each expected number includes the taps of the
    // steps before it.
    Clicks n;
    lower->AddListener([&] { ++n.lower; });
    upper->AddListener([&] { ++n.upper; });
    const Vec2 centre{960, 540};
    const Vec2 lowerOnly{960 + 120, 540};  // 80 units right: inside Lower, outside Upper

    Tap(centre);  // the later sibling draws on top and takes it, through its label
    Tap(lowerOnly);
    EXPECT_EQ(n.upper, 1);
    EXPECT_EQ(n.lower, 1);

    upper->interactable = false;  // takes no touch, and its image still covers the one below
    Tap(centre);
    EXPECT_EQ(n.upper, 1);
    EXPECT_EQ(n.lower, 1);

    upper->interactable = true;
    upperObj->SetActive(false);  // hidden: the tap reaches the one below
    Tap(centre);
    EXPECT_EQ(n.upper, 1);
    EXPECT_EQ(n.lower, 2);

    // A window panel drawn over both blocks them; a decoration that is no touch target does not.
    upperObj->SetActive(true);
    Object* window = Box(canvas, "Window", {0.5f, 0.5f}, {0, 0}, {400, 400});
    auto* panel = window->Add<Image>();
    Tap(centre);
    // Still one upper and two lower clicks: an Image without a Button is enough to swallow the
    // tap.
    EXPECT_EQ(n.upper + n.lower, 3);
    panel->raycastTarget = false;
    Tap(centre);
    EXPECT_EQ(n.upper, 2);

    // A root with a higher sort order is above, whatever the creation order.
    window->SetActive(false);
    Object* overlay = Root("Overlay", 5);
    Object* top = Box(overlay, "Top", {0.5f, 0.5f}, {0, 0}, {50, 50});
    int topClicks = 0;
    // Top has no Image, so this also shows that a button takes taps over its bare rect.
    top->Add<Button>()->AddListener([&] { ++topClicks; });
    // Raising the canvas to 10, above the overlay's 5, sends the tap to Upper although Overlay was
    // created later. Setting it back to 0 hands the next tap to Top, so the order has to be read
    // when the tap is routed and not fixed at creation.
    canvas->Get<UiRoot>()->sortOrder = 10;
    Tap(centre);
    EXPECT_EQ(topClicks, 0);
    EXPECT_EQ(n.upper, 3);
    canvas->Get<UiRoot>()->sortOrder = 0;
    Tap(centre);
    EXPECT_EQ(topClicks, 1);
}

TEST_F(UiFixture, ALiftOutsideTheButtonIsNoClickButStillEndsTheHold) {
    Object* canvas = Root();
    auto* b = Box(canvas, "Throw", {0.5f, 0.5f}, {0, 0}, {100, 100})->Add<Button>();
    std::vector<std::string> log;
    b->AddListener([&] { log.push_back("click"); });
    b->AddPointerDownListener([&] { log.push_back("down"); });
    b->AddPointerUpListener([&] { log.push_back("up"); });
    // Tap would press and lift at one point, so the phases are injected by hand. The button covers
    // 885..1035 by 465..615 pixels, which leaves (100, 100) well outside.
    InjectTouch(4, TouchPhase::Began, {960, 540});
    Frame();
    EXPECT_TRUE(b->Pressed());
    InjectTouch(4, TouchPhase::Moved, {100, 100});
    InjectTouch(4, TouchPhase::Ended, {100, 100});
    Frame();
    // The press belongs to the finger, so its lift reports "up" wherever it happens; a click also
    // needs the lift to be over the button.
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up"}));
    EXPECT_FALSE(b->Pressed());
}

// --- buttons -----------------------------------------------------------------------------------
TEST_F(UiFixture, ButtonListenersAddRemoveAndRemoveAll) {
    Object* canvas = Root();
    Object* o = Box(canvas, "B", {0.5f, 0.5f}, {0, 0}, {100, 100});
    auto* b = o->Add<Button>();
    std::string log;
    const int a = b->AddListener([&] { log += "a"; });
    b->AddListener([&] { log += "b"; });
    // Declared before the listener because the lambda captures it by reference, and the id is
    // known only after AddListener returns.
    int self = 0;
    self = b->AddListener([&] {
        log += "s";
        b->RemoveListener(self);  // removing itself mid-click is safe
    });
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(log, "abs");
    b->RemoveListener(a);
    b->RemoveListener(9999);  // unknown ids are ignored
    EXPECT_TRUE(b->Click());
    // The log keeps growing through the test. The second click adds just "b", since "s" removed
    // itself during the first click and "a" was removed by its id.
    EXPECT_EQ(log, "absb");
    const int down = b->AddPointerDownListener([&] { log += "D"; });
    b->RemoveAllListeners();  // clicks only; hold listeners stay
    // True although no click listener is left: the result says that the button accepted the click,
    // not that something ran.
    EXPECT_TRUE(b->Click());
    EXPECT_TRUE(b->PressDown());
    EXPECT_EQ(log, "absbD");
    // The same call removes hold listeners by their id. PressDown is still accepted afterwards but
    // logs nothing.
    b->RemoveListener(down);
    EXPECT_TRUE(b->PressDown());
    EXPECT_EQ(log, "absbD");

    // Hidden or not interactable: false, and nothing runs.
    b->AddListener([&] { log += "x"; });
    b->interactable = false;
    EXPECT_FALSE(AcceptsInput(*b));
    EXPECT_FALSE(b->Click());
    EXPECT_FALSE(b->PressDown());
    EXPECT_FALSE(b->PressUp());
    b->interactable = true;
    o->SetActive(false);
    EXPECT_FALSE(b->Click());
    // The parent is hidden before the button is shown again, so the parent alone stands in the way
    // of the next click.
    canvas->SetActive(false);
    o->SetActive(true);
    EXPECT_FALSE(b->Click());  // shown itself, but under a hidden parent
    EXPECT_EQ(log, "absbD");
    canvas->SetActive(true);
    EXPECT_TRUE(AcceptsInput(*b));
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(log, "absbDx");
}

TEST_F(UiFixture, HotkeysPressAndReleaseShownButtonsLikeAFinger) {
    Object* canvas = Root();
    Object* o = Box(canvas, "Run", {1, 1}, {-100, -100}, {100, 100});
    auto* b = o->Add<Button>();
    b->hotkey = "left shift, gamepad right trigger";
    std::string log;
    b->AddPointerDownListener([&] { log += "D"; });
    b->AddPointerUpListener([&] { log += "U"; });
    b->AddListener([&] { log += "C"; });
    InjectKey("left shift", true);
    Frame();
    EXPECT_EQ(log, "D");
    // A second frame with the key held adds no second "D": the button answers to the change of the
    // key, not to its state.
    Frame();
    InjectKey("left shift", false);
    Frame();
    EXPECT_EQ(log, "DUC");
    // The trigger is an analogue axis, yet a full pull and a full release give the same down, up
    // and click as a key.
    InjectGamepadAxis(GamepadAxis::RightTrigger, 1.0f);
    Frame();
    EXPECT_EQ(log, "DUCD");
    InjectGamepadAxis(GamepadAxis::RightTrigger, 0.0f);
    Frame();
    o->SetActive(false);  // a hidden button has no hotkey
    InjectKey("left shift", true);
    Frame();
    // The second "UC" comes from letting go of the trigger while the button was still shown; the
    // key pressed after hiding it adds nothing.
    EXPECT_EQ(log, "DUCDUC");
    o->SetActive(true);  // shown while the key is already down: its release is no click
    Frame();
    InjectKey("left shift", false);
    Frame();
    EXPECT_EQ(log, "DUCDUC");
}

// A target of scene-bound calls.
class Counter : public Component {
public:
    int total = 0;
    void Bump(int by) { total += by; }
    void Reset() { total = 0; }
    // Lists the operations that scene files may call. Together with the type name given at
    // registration they are addressed as "Counter.Bump" and "Counter.Reset".
    static void Describe(TypeBuilder<Counter>& t) { t.Op("Bump", &Counter::Bump).Op("Reset", &Counter::Reset); }
};

// Loads scenes from text by way of a real file, so the tests pass through the same loader as a
// scene on disk. The process id in the directory name keeps test runs at the same time apart, and
// the destructor deletes the directory.
class SceneUi : public UiFixture {
protected:
    // The scenes name this component as a string, so the type must be registered before Load runs.
    SceneUi() { RegisterType<Counter>("Counter"); }
    ~SceneUi() override { std::filesystem::remove_all(dir_); }
    bool Load(const std::string& text, LoadReport& report) {
        std::filesystem::create_directories(dir_);
        const auto path = dir_ / "scene.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader opens it.
        std::ofstream(path) << text;
        return Scenes().LoadSceneFile(path.string(), {"ui", 1}, &report);
    }
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("gh_ui_test_" + std::to_string(::getpid()));
};

TEST_F(SceneUi, SceneBoundCallsRunOperationsByNameAndReportBrokenOnesOnce) {
    // The calls find their objects by the ids 1 and 2, written either as a bare number or as a
    // "ref" object, and the string "10" must still reach Bump as an int. The last click call is
    // broken on purpose: Hint has no Counter.
    const char* scene = R"({"objects": [
      {"id": 1, "name": "Player", "components": [{"type": "Counter"}]},
      {"id": 2, "name": "Hint"},
      {"name": "Canvas", "components": [{"type": "UiRoot"}], "children": [
        {"name": "Pick", "components": [
          {"type": "UiRect", "size": [100, 100]},
          {"type": "Image", "color": [1, 1, 1, 1], "fillMethod": "none"},
          {"type": "Button", "hotkey": "e",
           "onClick": [{"target": 1, "method": "Counter.Bump", "arg": 3},
                       {"target": 2, "method": "Object.SetActive", "arg": false},
                       {"target": 2, "method": "Counter.Bump", "arg": 1}],
           "onPointerDown": [{"target": {"ref": 1}, "method": "Counter.Bump", "arg": "10"}]}]}]}
    ]})";
    LoadReport report;
    // The broken call does not refuse the scene. Its target is a valid object, and the missing
    // component is reported when the call runs.
    ASSERT_TRUE(Load(scene, report)) << report.Text();
    std::vector<std::string> warnings;
    // Set after loading, so that the warnings counted below come from running the calls.
    SetLogListener([&](std::string_view text, bool warning) {
        if (warning) warnings.emplace_back(text);
    });
    Frame();
    Tap({960, 540});
    // 10 from the pointer-down call plus 3 from the click.
    EXPECT_EQ(FindObject("Player")->Get<Counter>()->total, 13);
    // FindObject passes over hidden objects, so a null result shows that the second click call
    // ran.
    EXPECT_FALSE(FindObject("Hint"));  // hidden by Object.SetActive
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Canvas/Pick: onClick[2] Counter.Bump: no Counter on Hint"), std::string::npos)
        << warnings[0];
    // Press and release fall into one frame, and the hotkey still runs the down and the click
    // calls: 13 more makes 26.
    InjectKey("e", true);
    InjectKey("e", false);
    Frame();
    EXPECT_EQ(FindObject("Player")->Get<Counter>()->total, 26);
    EXPECT_EQ(warnings.size(), 1u);  // reported once
    SetLogListener(nullptr);
}

TEST_F(SceneUi, MalformedWidgetFieldsRefuseTheSceneNamingTheField) {
    // One object carries four mistakes: a method without a class, an unknown fill method, a sprite
    // that cannot be loaded and an unknown alignment. The checks below want all four in a single
    // report, so the loader must go on after the first.
    const char* scene = R"({"objects": [
      {"name": "Canvas", "components": [{"type": "UiRoot"}], "children": [
        {"name": "Pick", "components": [
          {"type": "Button", "onClick": [{"target": 1, "method": "Bump"}]},
          {"type": "Image", "fillMethod": "diagonal", "sprite": "textures/none.png"},
          {"type": "Text", "alignment": "centre"}]}]}
    ]})";
    LoadReport report;
    EXPECT_FALSE(Load(scene, report));
    const std::string text = report.Text();
    EXPECT_NE(text.find("Canvas/Pick: Button.onClick: [0]: method \"Bump\" is not \"Class.Operation\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("Canvas/Pick: Image.fillMethod: expected \"none\""), std::string::npos) << text;
    EXPECT_NE(text.find("Image.sprite"), std::string::npos) << text;
    EXPECT_NE(text.find("textures/none.png"), std::string::npos) << text;
    EXPECT_NE(text.find("Canvas/Pick: Text.alignment"), std::string::npos) << text;
}

// --- sliders -----------------------------------------------------------------------------------
TEST_F(UiFixture, SliderClampsNotifiesOnChangeAndFollowsADrag) {
    Object* canvas = Root();
    Object* o = Box(canvas, "Volume", {0.5f, 0.5f}, {0, 0}, {400, 40});
    auto* s = o->Add<Slider>();
    Object* fill = CreateObject("Fill", o);
    auto* fillRect = fill->Add<UiRect>();
    fillRect->anchorMax = {1, 1};
    fillRect->size = {0, 0};
    // The slider sizes this object to show its value. The track is 400 units or 600 pixels wide,
    // so 10 out of 20 fills 300 pixels of it.
    s->fillRect = fill;
    s->SetMaxValue(100);
    std::vector<float> heard;
    const int id = s->AddListener([&](float v) { heard.push_back(v); });

    struct Case { float set; float expect; };
    // Six calls but four notifications. The repeated 50 changes nothing, and the NaN ends at 0,
    // which the value already was after -3 had been clamped.
    const Case cases[] = {{50, 50}, {50, 50}, {150, 100}, {-3, 0}, {std::nanf(""), 0}, {25.5f, 25.5f}};
    for (const Case& c : cases) {
        s->SetValue(c.set);
        EXPECT_FLOAT_EQ(s->Value(), c.expect);
    }
    EXPECT_EQ(heard, (std::vector<float>{50, 100, 0, 25.5f}));  // only changes are heard
    s->SetWholeNumbers(true);
    // Turning whole numbers on rounds the present value at once, from 25.5 to 26.
    EXPECT_FLOAT_EQ(s->Value(), 26);
    s->SetMaxValue(20);  // narrowing the range pulls the value in
    EXPECT_FLOAT_EQ(s->Value(), 20);
    s->SetValueWithoutNotify(5);
    // The last value heard is the 20 from narrowing the range, so that step did notify, while the
    // silent 5 did not.
    EXPECT_EQ(heard.back(), 20);
    s->SetWholeNumbers(false);
    s->RemoveListener(id);

    // Dragging: a quarter of the way along, then past the end.
    heard.clear();
    s->AddListener([&](float v) { heard.push_back(v); });
    // The comma operator builds the draw list first, so that ScreenRect is read after a layout
    // that includes this slider.
    const UiBox r = (ui_.BuildDrawList(), o->Get<UiRect>()->ScreenRect());
    // A quarter of 0..20 is 5, the value already set silently above. The touch therefore changes
    // nothing, and the list of heard values holds just the 20 from the drag.
    InjectTouch(1, TouchPhase::Began, {r.min.x + r.size.x * 0.25f, r.Centre().y});
    Frame();
    EXPECT_FLOAT_EQ(s->Value(), 5);
    InjectTouch(1, TouchPhase::Moved, {r.Max().x + 500, r.Centre().y + 300});  // the finger stays captured
    Frame();
    EXPECT_FLOAT_EQ(s->Value(), 20);
    ui_.BuildDrawList();
    EXPECT_NEAR(fillRect->ScreenRect().size.x, r.size.x, 0.01f);  // the fill follows the value
    // Lifting at the far left does not pull the value back to 0: the position of the lift is not
    // taken as a drag.
    InjectTouch(1, TouchPhase::Ended, {0, 0});
    Frame();
    EXPECT_EQ(heard, (std::vector<float>{20}));

    s->interactable = false;
    InjectTouch(2, TouchPhase::Began, {r.min.x + 1, r.Centre().y});
    Frame();
    EXPECT_FLOAT_EQ(s->Value(), 20);
    s->SetValue(10);  // code still sets it
    ui_.BuildDrawList();
    EXPECT_NEAR(fillRect->ScreenRect().size.x, r.size.x * 0.5f, 0.01f);
}

// --- drawing -----------------------------------------------------------------------------------
float AreaOf(std::span<const UiQuad> quads, const Component* src, UiBox* bounds = nullptr) {
    float area = 0;
    // Inverted limits let the first match set both corners. Without a match the area is 0 and the
    // box keeps a negative size, so the bounds mean something only when a quad was found.
    Vec2 lo{1e9f}, hi{-1e9f};
    for (const UiQuad& q : quads)
        if (q.source == src) {
            area += q.size.x * q.size.y;
            lo = glm::min(lo, q.position);
            hi = glm::max(hi, q.position + q.size);
        }
    if (bounds) *bounds = UiBox{lo, hi - lo};
    return area;
}

TEST_F(UiFixture, FillsCoverTheirShareOfTheImage) {
    // At this size one unit is one pixel, so the expected boxes can be written in units.
    SetUiScreenSize({1280, 720});
    Object* canvas = Root();
    auto* img = Box(canvas, "Bar", {0, 0}, {0, 0}, {200, 100}, {0, 0})->Add<Image>();
    const float full = 200 * 100;
    struct Case { FillMethod method; int origin; float amount; Vec2 min; Vec2 size; };
    const Case cases[] = {
        {FillMethod::None, 0, 0.3f, {0, 0}, {200, 100}},
        {FillMethod::Horizontal, 0, 0.25f, {0, 0}, {50, 100}},
        {FillMethod::Horizontal, 1, 0.25f, {150, 0}, {50, 100}},
        {FillMethod::Vertical, 0, 0.4f, {0, 60}, {200, 40}},  // from the bottom
        {FillMethod::Vertical, 1, 0.4f, {0, 0}, {200, 40}},
        {FillMethod::Radial, 0, 0.5f, {100, 0}, {100, 100}},  // clockwise from the top: the right half
        {FillMethod::Radial, 1, 0.25f, {100, 50}, {100, 50}},  // from the right: the bottom-right quarter
    };
    for (const Case& c : cases) {
        // The tens of this number give the fill method and the last digit the origin.
        SCOPED_TRACE(int(c.method) * 10 + c.origin);
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillAmount = c.amount;
        ui_.BuildDrawList();
        UiBox b;
        const float area = AreaOf(ui_.DrawList(), img, &b);
        // The two checks complete each other: the box alone would miss a hole or an overlap inside
        // it, and the area alone would miss a fill on the wrong side.
        EXPECT_NEAR(area, c.size.x * c.size.y, 1.0f);
        ExpectBox(b, c.min, c.size);
    }
    // A partial quarter follows the edge: an eighth of a turn covers an eighth of the image.
    img->fillMethod = FillMethod::Radial;
    img->fillOrigin = 0;
    img->fillAmount = 0.125f;
    ui_.BuildDrawList();
    // The sweep follows the image's proportions, not true degrees. An eighth of a turn ends at the
    // corner and covers half of the 100 by 50 quarter, 2500 of 20000 pixels; a real 45 degree line
    // would cover 1250.
    EXPECT_NEAR(AreaOf(ui_.DrawList(), img) / full, 0.125f, 0.01f);
    // 0.6 of a turn is 2.4 quarters: two whole ones and part of a third.
    img->fillAmount = 0.6f;
    ui_.BuildDrawList();
    EXPECT_NEAR(AreaOf(ui_.DrawList(), img) / full, 0.6f, 0.01f);
    img->fillAmount = 0;
    ui_.BuildDrawList();
    EXPECT_EQ(AreaOf(ui_.DrawList(), img), 0.0f);
}

// A covering picture keeps its shape on any screen: the middle of a 16:9 sprite, cut at the top
// and bottom of a wider rect or at the sides of a narrower one; a stretched one shows it all.
TEST_F(UiFixture, ACoveringImageKeepsTheSpritesShape) {
    SetUiScreenSize({1280, 720});
    Object* box = Box(Root(), "Backdrop", {0, 0}, {0, 0}, {160, 90}, {0, 0});
    auto* img = box->Add<Image>();
    img->sprite = std::make_shared<UiTexture>();
    img->sprite->width = 160;
    img->sprite->height = 90;
    img->sprite->rgba.assign(160 * 90 * 4, 255);
    struct Case { Vec2 size; bool cover; Vec4 uv; };
    // The share cut from each side. A 2:1 rect shows (16 / 9) / 2 = 0.889 of the sprite's height
    // and loses 0.056 at the top and at the bottom. A square shows 9 / 16 = 0.5625 of the width
    // and loses 0.219 on the left and on the right.
    const float wide = 0.5f * (1 - (16.0f / 9) / 2), narrow = 0.5f * (1 - 1 / (16.0f / 9));
    const Case cases[] = {
        {{200, 100}, true, {0, wide, 1, 1 - wide}},        // a wide phone: top and bottom cut
        {{100, 100}, true, {narrow, 0, 1 - narrow, 1}},    // square: the sides cut
        {{160, 90}, true, {0, 0, 1, 1}},                   // the sprite's own shape
        {{200, 100}, false, {0, 0, 1, 1}},                 // stretched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y << (c.cover ? " cover" : ""));
        box->Get<UiRect>()->size = c.size;
        img->cover = c.cover;
        ui_.BuildDrawList();
        int quads = 0;
        for (const UiQuad& q : ui_.DrawList())
            if (q.source == img) {
                ++quads;
                for (int i = 0; i < 4; ++i) EXPECT_NEAR(q.uv[i], c.uv[i], 1e-4f) << "uv " << i;
                ExpectBox(UiBox{q.position, q.size}, {0, 0}, c.size);
            }
        // The cut is made in the texture coordinates, so the picture stays one quad that fills its
        // rect exactly.
        EXPECT_EQ(quads, 1);
    }
}

// A row of buttons that loses one closes up: the shown ones share the row's width evenly, with
// the row's own gap, whatever their pivot; rects on another row or already hidden stay as they
// are, and hiding the same one twice changes nothing more.
TEST_F(UiFixture, HidingAButtonClosesUpItsRow) {
    struct Case { const char* name; Vec2 pivot; int hide; std::vector<float> lefts, widths; };
    // Three 200-wide buttons from x 20 with a gap of 12: the row spans 20..644.
    const Case cases[] = {
        {"last of three", {0, 0}, 2, {20, 338}, {306, 306}},
        {"middle of three", {0, 0}, 1, {20, 338}, {306, 306}},
        {"centred pivots", {0.5f, 0}, 0, {20, 338}, {306, 306}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* panel = Box(Root(), "Panel", {0, 0}, {0, 0}, {700, 400}, {0, 0});
        std::vector<Object*> row;
        // The step of 212 is a width of 200 plus the gap of 12. Adding pivot.x * 200 keeps the
        // left edges equal for each pivot: a centred first button has offset 120 and still starts
        // at 20.
        for (int i = 0; i < 3; ++i)
            row.push_back(Box(panel, "Button", {0, 0}, {20 + i * 212.0f + c.pivot.x * 200, 250}, {200, 100}, c.pivot));
        Object* above = Box(panel, "Above", {0, 0}, {20, 20}, {660, 100}, {0, 0});
        HideClosingUpRow(*row[size_t(c.hide)]);
        HideClosingUpRow(*row[size_t(c.hide)]);
        EXPECT_FALSE(row[size_t(c.hide)]->ActiveSelf());
        std::vector<float> lefts, widths;
        for (Object* b : row)
            if (b->ActiveSelf()) {
                const UiRect* r = b->Get<UiRect>();
                // Turns the offset of the pivot back into a left edge. Two buttons share 624 - 12
                // = 612 units, so each is 306 wide and the second starts at 20 + 306 + 12 = 338.
                lefts.push_back(r->offset.x - r->pivot.x * r->size.x);
                widths.push_back(r->size.x);
            }
        EXPECT_EQ(lefts, c.lefts);
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(above->Get<UiRect>()->size.x, 660.0f);
        panel->SetActive(false);
    }
}

TEST_F(UiFixture, DrawOrderIsHierarchyOrderAndHiddenObjectsAreNotDrawn) {
    Object* canvas = Root();
    Object* back = Box(canvas, "Back", {0.5f, 0.5f}, {0, 0}, {10, 10});
    auto* a = back->Add<Image>();
    auto* b = Box(back, "Child", {0.5f, 0.5f}, {0, 0}, {10, 10})->Add<Image>();
    Object* front = Box(canvas, "Front", {0.5f, 0.5f}, {0, 0}, {10, 10});
    auto* c = front->Add<Image>();
    auto* hidden = Box(canvas, "Hidden", {0.5f, 0.5f}, {0, 0}, {10, 10});
    hidden->Add<Image>();
    hidden->SetActive(false);
    auto* clear = Box(canvas, "Clear", {0.5f, 0.5f}, {0, 0}, {10, 10})->Add<Image>();
    clear->color.a = 0;  // still a touch target, but nothing to draw
    ui_.BuildDrawList();
    std::vector<const Component*> order;
    for (const UiQuad& q : ui_.DrawList()) order.push_back(q.source);
    // A parent comes before its child, and the child before the parent's next sibling. Plain
    // images give one quad each, so the list can be compared directly.
    EXPECT_EQ(order, (std::vector<const Component*>{a, b, c}));
}

TEST_F(UiFixture, TextsWrapAlignAndCoverLatinAndCyrillic) {
    SetUiScreenSize({1280, 720});
    Object* canvas = Root();
    Object* o = Box(canvas, "Hint", {0, 0}, {0, 0}, {300, 200}, {0, 0});
    auto* t = o->Add<Text>();
    t->fontSize = 20;
    t->alignment = TextAlign::UpperLeft;
    // Lays the text out afresh on each call. The calls below that drop the result are there to
    // bring LineCount up to date.
    auto glyphs = [&] {
        ui_.BuildDrawList();
        std::vector<UiQuad> out;
        for (const UiQuad& q : ui_.DrawList())
            if (q.source == t) out.push_back(q);
        return out;
    };
    t->text = "?";
    // Characters without a glyph are drawn as '?', so these coordinates mark a fallback.
    const Vec4 questionUv = glyphs().at(0).uv;

    // Every letter of these has its own glyph (none falls back to '?').
    for (const char* s : {"Привет, мир! Ёж", "Größe ÇŞĞ ąę", "Не закрывайте дверь — клоун рядом…"}) {
        t->text = s;
        size_t letters = 0;
        for (size_t i = 0; i < t->text.size();) {
            const uint32_t cp = [&] {
                unsigned char c = static_cast<unsigned char>(t->text[i]);
                // The lead byte gives the length of the UTF-8 sequence: below 0x80 one byte,
                // 110xxxxx two, 1110xxxx three, otherwise four. Returning the lead byte alone is
                // enough, since it is compared just with a space; "П" is the bytes D0 9F and
                // counts as one letter.
                size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
                uint32_t v = c;
                i += n;
                return v;
            }();
            letters += cp != ' ';
        }
        const auto g = glyphs();
        // Spaces produce no quad, so the quads must match the count of the other characters.
        EXPECT_EQ(g.size(), letters) << s;
        for (const UiQuad& q : g) EXPECT_NE(q.uv, questionUv) << s;
    }

    t->text = "The clown is near. Hide under the bed and wait until the footsteps fade away.";
    glyphs();
    EXPECT_GE(t->LineCount(), 3);
    for (const UiQuad& q : glyphs()) EXPECT_LE(q.position.x + q.size.x, 300.5f);
    t->wrap = false;
    glyphs();
    EXPECT_EQ(t->LineCount(), 1);
    t->text = "one\ntwo";
    glyphs();
    EXPECT_EQ(t->LineCount(), 2);

    // Right and lower alignment push the glyphs to those edges.
    t->text = "Key";
    t->alignment = TextAlign::LowerRight;
    float right = 0, bottom = 0;
    for (const UiQuad& q : glyphs()) right = std::max(right, q.position.x + q.size.x), bottom = std::max(bottom, q.position.y + q.size.y);
    EXPECT_NEAR(right, 300, 3);
    // The box is 200 high and the font size is 20, so a bottom edge below 180 puts the line at the
    // floor of the box.
    EXPECT_GT(bottom, 180);
    EXPECT_LE(bottom, 201);
    // Malformed UTF-8 shows a '?' rather than failing.
    t->text = std::string("a\xFF") + "b";
    // "a", the replacement and "b". The byte FF cannot occur in UTF-8, and "b" is joined on
    // separately because it is a hex digit and would otherwise become part of the escape.
    EXPECT_EQ(glyphs().size(), 3u);
}

TEST_F(UiFixture, SpritesLoadFromPngsAndBrokenOnesSayWhy) {
    std::string err;
    // This file exists but holds text, while the next path does not exist. Both must give null and
    // name the path.
    EXPECT_EQ(LoadAsset<UiTexture>("fonts/LICENSE-DejaVu.txt", &err), nullptr);
    EXPECT_NE(err.find("fonts/LICENSE-DejaVu.txt: not a readable image"), std::string::npos) << err;
    // Emptied so that the second check cannot pass on the first message.
    err.clear();
    EXPECT_EQ(LoadAsset<UiTexture>("textures/missing.png", &err), nullptr);
    EXPECT_NE(err.find("missing.png"), std::string::npos) << err;
}

// --- cost --------------------------------------------------------------------------------------
TEST_F(UiFixture, SteadyFramesRouteAndPaintWithoutAllocating) {
    Object* canvas = Root();
    for (int i = 0; i < 20; ++i) {
        Object* o = Box(canvas, "B", {0.1f + 0.04f * float(i), 0.5f}, {0, 0}, {40, 40});
        o->Add<Image>();
        o->Add<Button>()->hotkey = "e, gamepad x";
        Box(o, "Label", {0.5f, 0.5f}, {0, 0}, {40, 40})->Add<Text>()->text = "Взять " + std::to_string(i);
    }
    auto* bar = Box(canvas, "Stamina", {0.5f, 0.1f}, {0, 0}, {300, 20})->Add<Image>();
    bar->fillMethod = FillMethod::Radial;
    // A finger resting beside the controls stays down, so the measured frames have a touch to
    // route as well.
    InjectTouch(0, TouchPhase::Began, {10, 10});
    for (int i = 0; i < 5; ++i) {
        Frame();
        ui_.BuildDrawList();
    }
    // The second pass over the same fills must find all storage warm.
    long during = 0;
    // Each pass overwrites the count, so the second one is what gets checked. The first runs
    // through the same fill amounts and lets the buffers grow to their largest size.
    for (int pass = 0; pass < 2; ++pass) {
        const long before = g_allocations;
        for (int i = 0; i < 30; ++i) {
            // The subsystems are stepped by hand instead of through Frame, which keeps the
            // engine's other work out of the count.
            input_.EndFrame();
            input_.BeginFrame();
            ui_.BeginFrame();
            bar->fillAmount = float(i) / 30.0f;
            ui_.BuildDrawList();
        }
        during = g_allocations - before;
    }
    EXPECT_EQ(during, 0);
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

// The whole path: the headless window answers the screen size and runs the painter each frame.
TEST(UiWithRender, PaintsThroughTheOverlayPainterAtTheWindowsSize) {
    SetLogEcho(false);
    EngineOptions o;
    o.prefsPath = "-";
    o.contentRoot = GH_TEST_CONTENT_DIR;
    Engine engine(o);
    SetContentRoot(GH_TEST_CONTENT_DIR);
    RegisterUiTypes();
    RenderSubsystem render;  // headless
    // No SetUiScreenSize in this test: the interface has to take its size from the window.
    render.SetHeadlessSize(2520, 1080);
    InputSubsystem input;
    UiSubsystem ui;
    engine.AddSubsystem(&render);
    engine.AddSubsystem(&input);
    engine.AddSubsystem(&ui);
    Object* canvas = CreateObject("Canvas");
    canvas->Add<UiRoot>();
    Object* button = CreateObject("Pick", canvas);
    auto* r = button->Add<UiRect>();
    r->anchorMin = r->anchorMax = {1, 1};
    r->pivot = {1, 1};
    r->size = {200, 100};
    button->Add<Image>();
    button->Add<Text>()->text = "Взять";
    engine.RunFrame(1.0f / 60.0f);
    // The painter must have received as many quads as the interface built for the frame.
    EXPECT_EQ(render.Stats().overlayQuads, int(ui.DrawList().size()));
    EXPECT_EQ(ui.DrawList().size(), 1u + 5u);  // the panel and five letters
    // Anchor and pivot at {1, 1} put the button's corner on the screen's corner. At 1080 / 720 =
    // 1.5 its 200 by 100 units are 300 by 150 pixels, starting at (2220, 930).
    ExpectBox(r->ScreenRect(), Vec2{2520 - 300, 1080 - 150}, Vec2{300, 150});
    // These locals are destroyed before the engine, which was given their addresses, so they are
    // taken out first, in the reverse of the order they went in.
    engine.RemoveSubsystem(&ui);
    engine.RemoveSubsystem(&input);
    engine.RemoveSubsystem(&render);
}

}  // namespace
}  // namespace gh
