// Fitting the interface to a screen: nine-slice sprites, texts that shrink to fit, the safe area
// and the areas a banner owns, the physical floor of the scale, and a stick ring that comes to
// the thumb.
#include <algorithm>

#include "engine/input/input.h"
#include "engine/core/settings.h"
#include "engine/render/overlay.h"
#include "ui_fixture.h"

namespace gh {
namespace {

using test::UiFixture;

std::vector<UiQuad> QuadsOf(UiSubsystem& ui, const Component* c) {
    ui.BuildDrawList();
    std::vector<UiQuad> out;
    for (const UiQuad& q : ui.DrawList())
        if (q.source == c) out.push_back(q);
    return out;
}

struct MetricsGuard {
    ~MetricsGuard() { SetScreenMetrics({}); }
};

TEST_F(UiFixture, NineSliceCornersKeepTheirSizeWhileTheMiddleStretches) {
    SetUiScreenSize({1280, 720});
    Object* canvas = Root();
    auto* img = Box(canvas, "Panel", {0, 0}, {0, 0}, {400, 100}, {0, 0})->Add<Image>();
    img->sprite = std::make_shared<UiTexture>();
    img->sprite->width = img->sprite->height = 64;
    img->sprite->rgba.assign(64 * 64 * 4, 255);
    img->border = {16, 16, 16, 16};
    img->borderScale = 0.5f;  // 8 units a side

    auto q = QuadsOf(ui_, img);
    ASSERT_EQ(q.size(), 9u);
    EXPECT_EQ(q[0].size, (Vec2{8, 8}));           // top-left corner
    EXPECT_EQ(q[4].size, (Vec2{384, 84}));        // the middle takes the rest
    EXPECT_EQ(q[8].position, (Vec2{392, 92}));    // bottom-right corner
    EXPECT_FLOAT_EQ(q[0].uv.z, 0.25f);            // 16 of 64 texels
    EXPECT_FLOAT_EQ(q[4].uv.x, 0.25f);
    EXPECT_FLOAT_EQ(q[4].uv.z, 0.75f);

    // Margins wider than the rect shrink together and meet: no quad turns inside out.
    img->Owner()->Get<UiRect>()->size = {10, 100};
    q = QuadsOf(ui_, img);
    float width = 0;
    for (const UiQuad& part : q) {
        EXPECT_GE(part.size.x, 0);
        if (part.position.y == 0) width += part.size.x;
    }
    EXPECT_FLOAT_EQ(width, 10);
}

TEST_F(UiFixture, TextsShrinkToFitWithoutBreakingAWordAndSayWhenTheyCannot) {
    SetUiScreenSize({1280, 720});
    Object* canvas = Root();
    Object* o = Box(canvas, "Label", {0, 0}, {0, 0}, {90, 60}, {0, 0});
    auto* t = o->Add<Text>();
    t->fontSize = 30;
    t->text = "Задание";  // one word wider than the button at full size

    QuadsOf(ui_, t);
    EXPECT_TRUE(t->Overflowing()) << "without a minimum size it keeps its size and breaks the word";
    EXPECT_EQ(t->LineCount(), 2);

    t->minFontSize = 10;
    auto glyphs = QuadsOf(ui_, t);
    EXPECT_FALSE(t->Overflowing());
    EXPECT_EQ(t->LineCount(), 1);
    EXPECT_LT(t->DrawnPixelSize(), 30);
    EXPECT_GT(t->DrawnPixelSize(), 15) << "only as small as it must";
    for (const UiQuad& g : glyphs) EXPECT_LE(g.position.x + g.size.x, 90.5f);

    // Two words wrap at the space before anything shrinks.
    t->text = "Ghost mode";
    t->minFontSize = 10;
    QuadsOf(ui_, t);
    EXPECT_FALSE(t->Overflowing());

    // The floor is both its own minimum and the readable minimum of the screen (2.5 mm).
    MetricsGuard guard;
    SetScreenMetrics({400.0f, Vec4{0}});  // a dense phone: 2.5 mm is about 39 px
    t->text = "Задание";
    t->minFontSize = 10;
    QuadsOf(ui_, t);
    EXPECT_GE(t->DrawnPixelSize(), Text::MinReadablePixels() - 0.01f);
    EXPECT_TRUE(t->Overflowing()) << "a text that cannot fit at a readable size is reported";
}

TEST_F(UiFixture, SafeAreaKeepsRectsClearOfInsetsAndOfAShownBanner) {
    MetricsGuard guard;
    SetUiScreenSize({1280, 720});
    SetScreenMetrics({96.0f, Vec4{60, 0, 30, 20}});  // a notch on the left, a home bar below
    Vec4 banner{0, 0, 0, 0};
    const int source = AddReservedAreaSource([&](Vec2, std::vector<Vec4>& out) {
        if (banner.z > 0) out.push_back(banner);
    });
    Object* canvas = Root();
    auto fill = [&](const char* name) {
        Object* o = CreateObject(name, canvas);
        auto* r = o->Add<UiRect>();
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 1};
        r->size = {0, 0};
        return r;
    };
    UiRect* plain = fill("Background");
    UiRect* hud = fill("Hud");
    hud->safeArea = true;
    UiRect* window = fill("Window");
    window->safeArea = window->avoidReserved = true;

    ui_.BuildDrawList();
    EXPECT_EQ(plain->ScreenRect().size, (Vec2{1280, 720}));
    EXPECT_EQ(hud->ScreenRect().min, (Vec2{60, 0}));
    EXPECT_EQ(hud->ScreenRect().Max(), (Vec2{1250, 700}));
    EXPECT_EQ(window->ScreenRect().Max(), (Vec2{1250, 700}));

    // A bottom banner takes its strip off the window, not off the HUD; a top one its own.
    banner = {0, 640, 640, 80};
    ui_.BuildDrawList();
    EXPECT_EQ(window->ScreenRect().Max().y, 640);
    EXPECT_EQ(hud->ScreenRect().Max().y, 700);
    banner = {320, 0, 640, 50};
    ui_.BuildDrawList();
    EXPECT_EQ(window->ScreenRect().min.y, 50);
    EXPECT_EQ(window->ScreenRect().Max().y, 700);
    RemoveReservedAreaSource(source);
}

TEST_F(UiFixture, ScaleNeverDropsBelowTheThumbFloorOnASmallDenseScreen) {
    MetricsGuard guard;
    Object* canvas = Root();
    auto* root = canvas->Get<UiRoot>();
    SetUiScreenSize({844, 390});
    EXPECT_FLOAT_EQ(root->Scale(), 390.0f / 720.0f);  // a desktop window of that size
    SetScreenMetrics({326.0f, Vec4{0}});              // a small phone in real pixels
    SetUiScreenSize({1136, 640});
    const float pxPerMm = 326.0f / 25.4f;
    EXPECT_NEAR(root->Scale(), pxPerMm * UiRoot::kMinMillimetresPerUnit, 1e-4f);
    EXPECT_GE(100 * root->Scale() / pxPerMm, 9.0f - 1e-3f) << "a 100-unit button is at least 9 mm";
}

TEST_F(UiFixture, StickRingComesToTheThumbInsideItsZoneAndGoesHome) {
    SetUiScreenSize({1280, 720});
    Object* canvas = Root();
    // The zone: the left third of the lower half.
    Object* zone = CreateObject("Zone", canvas);
    auto* zr = zone->Add<UiRect>();
    zr->anchorMin = {0, 0.5f};
    zr->anchorMax = {0.33f, 1};
    zr->size = {0, 0};
    auto* stick = zone->Add<MovementStick>();
    Object* ring = Box(zone, "Ring", {0, 1}, {40, -40}, {200, 200}, {0, 1});
    Object* knob = Box(ring, "Knob", {0.5f, 0.5f}, {0, 0}, {80, 80});
    stick->followFinger = true;
    stick->ring = ring;
    stick->knob = knob;
    stick->radius = 80;
    stick->deadZone = 0;
    Frame();
    const Vec2 home = ring->Get<UiRect>()->ScreenRect().Centre();
    EXPECT_EQ(home, (Vec2{140, 580}));

    // A thumb in the middle of the zone: the ring centres on it, and the stick reads zero there.
    InjectTouch(1, TouchPhase::Began, {300, 500});
    Frame();
    Frame();
    EXPECT_EQ(ring->Get<UiRect>()->ScreenRect().Centre(), (Vec2{300, 500}));
    EXPECT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
    InjectTouch(1, TouchPhase::Moved, {380, 500});
    Frame();
    EXPECT_NEAR(VirtualInput::GetAxis("Horizontal"), 1.0f, 1e-4f);
    InjectTouch(1, TouchPhase::Ended, {380, 500});
    Frame();
    Frame();
    EXPECT_EQ(ring->Get<UiRect>()->ScreenRect().Centre(), home);

    // A thumb at the zone's very corner: the ring stays whole inside the zone and already pulls.
    InjectTouch(2, TouchPhase::Began, {2, 718});
    Frame();
    Frame();
    const UiBox r = ring->Get<UiRect>()->ScreenRect();
    EXPECT_GE(r.min.x, 0);
    EXPECT_LE(r.Max().y, 720);
    EXPECT_LT(VirtualInput::GetAxis("Horizontal"), -0.5f);
    InjectTouch(2, TouchPhase::Ended, {2, 718});
    Frame();

    // With hideRingWhenIdle the ring shows only under a thumb.
    stick->hideRingWhenIdle = true;
    InjectTouch(3, TouchPhase::Began, {200, 600});
    Frame();
    EXPECT_TRUE(ring->ActiveSelf());
    InjectTouch(3, TouchPhase::Ended, {200, 600});
    Frame();
    EXPECT_FALSE(ring->ActiveSelf());
}

}  // namespace
}  // namespace gh

namespace gh {
namespace {

// A phone's page passes its density and insets as settings; the interface takes them at its first
// frame, and says so when the insets cannot be read.
TEST(UiScreenSettings, DensityAndInsetsComeFromTheSettingsAndBadInsetsAreReported) {
    SetLogEcho(false);
    std::vector<std::string> warnings;
    SetLogListener([&](std::string_view line, bool warning) {
        if (warning) warnings.emplace_back(line);
    });
    AppSettings() = Settings{};
    std::string error;
    ASSERT_TRUE(AppSettings().LoadFile(std::string(GH_TEST_CONTENT_DIR) + "/settings.json", &error)) << error;
    ASSERT_TRUE(AppSettings().Override("screen.dotsPerInch", "460", &error)) << error;
    ASSERT_TRUE(AppSettings().Override("screen.safeInsets", "132,0,132,63", &error)) << error;
    {
        UiSubsystem ui;
        ui.BeginFrame();
        EXPECT_FLOAT_EQ(GetScreenMetrics().dotsPerInch, 460);
        EXPECT_EQ(GetScreenMetrics().safeInsets, (Vec4{132, 0, 132, 63}));
    }
    SetScreenMetrics({});
    ASSERT_TRUE(AppSettings().Override("screen.safeInsets", "notch", &error)) << error;
    {
        UiSubsystem ui;
        ui.BeginFrame();
        EXPECT_EQ(GetScreenMetrics().safeInsets, Vec4{0});
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("screen.safeInsets \"notch\""), std::string::npos) << warnings[0];
    }
    SetLogListener(nullptr);
    SetScreenMetrics({});
    AppSettings() = Settings{};
}

}  // namespace
}  // namespace gh
