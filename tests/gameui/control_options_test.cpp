// The controls window of the options on the real Canvas: every new setting kept through the store
// and a restart, the left-handed layout, buttons dragged per screen size, and the desktop keys
// put on other keys with conflicts refused.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/core/assets.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/player_settings.h"
#include "game/ui/bound_keys_text.h"
#include "game/ui/control_options.h"
#include "game/ui/in_game_ui_control.h"
#include "game/ui/touch_layout.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60;
constexpr Vec2 kDesktop{1280, 720};
constexpr Vec2 kPhone{844, 390};

class ControlOptionsTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ResetInput();
        AddContentOverlay(GH_TEST_FIXTURES_DIR);
        Scenes().SetBuildList({{"6", "level.json"}});
        SetUiScreenSize(kDesktop);
        Load();
    }
    void TearDown() override {
        SetUiScreenSize({0, 0});
        SetKeyboardExpected(true);
        ResetInput();
        ClearContentOverlays();
        GameFixture::TearDown();
    }
    void Load() {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneNow("6", &report)) << report.Text();
        ui = FindObject("Canvas")->Get<InGameUIControl>();
        layout = FindFirst<TouchLayout>();
        ASSERT_TRUE(ui && layout);
        controls = ui->optionsWindow->FindChild("ControlsPanel")->Get<ControlOptions>();
        ASSERT_TRUE(controls);
        Frames(1);
    }
    // The options window on its controls page, as MORE OPTIONS leaves it.
    void OpenControls() {
        ui->optionsWindow->SetActive(true);
        ui->optionsWindow->FindChild("Panel")->SetActive(false);
        controls->Owner()->SetActive(true);
        Frames(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine().RunFrame(kFrame);
    }
    UiBox Rect(const char* hudChild) {
        Object* o = FindObject("Canvas/HUD")->FindChild(hudChild);
        EXPECT_TRUE(o) << hudChild;
        UiSubsystem().BuildDrawList();
        return o ? o->Get<UiRect>()->ScreenRect() : UiBox{};
    }
    void Press(std::string_view key, bool device = false) {
        device ? InjectDeviceKey(key, true) : InjectKey(key, true);
        Frames(1);
        device ? InjectDeviceKey(key, false) : InjectKey(key, false);
        Frames(1);
    }
    void Drag(Vec2 from, Vec2 by) {
        InjectTouch(1, TouchPhase::Began, from);
        Frames(1);
        InjectTouch(1, TouchPhase::Moved, from + by * 0.5f);
        Frames(1);
        InjectTouch(1, TouchPhase::Moved, from + by);
        Frames(1);
        InjectTouch(1, TouchPhase::Ended, from + by);
        Frames(1);
    }

    InGameUIControl* ui = nullptr;
    TouchLayout* layout = nullptr;
    ControlOptions* controls = nullptr;
};

// Each setting set the way the player sets it, then the store written, the process's state gone
// and the level started again from the file: the value is there and it is applied.
TEST_F(ControlOptionsTest, EveryNewSettingRoundTripsThroughTheStoreAndARestart) {
    const std::string path = ::testing::TempDir() + "/gh_controls_prefs.json";
    std::remove(path.c_str());
    Store().Open(path);
    Load();
    OpenControls();
    const UiBox jump = Rect("JumpButton");
    struct Row {
        const char* key;
        std::function<void()> set;    // as the player does it
        std::function<bool()> check;  // read after the restart
    };
    const Row rows[] = {
        {"LookScaleX", [&] { controls->lookXSlider->SetValue(2.5f); },
         [&] { return Store().GetFloat("LookScaleX") == 2.5f && controls->lookXSlider->Value() == 2.5f; }},
        {"LookScaleY", [&] { controls->lookYSlider->SetValue(0.5f); },
         [&] { return Store().GetFloat("LookScaleY") == 0.5f && controls->lookYSlider->Value() == 0.5f; }},
        {"FieldOfView", [&] { controls->fieldOfViewSlider->SetValue(80.0f); },
         [&] { return Store().GetFloat("FieldOfView") == 80.0f && controls->fieldOfViewSlider->Value() == 80.0f; }},
        {"InvertLookY", [&] { controls->ToggleInvertLook(); },
         [&] { return Store().GetInt("InvertLookY") == 1 && controls->invertLookButton->Owner()->FindChild("Sign")->ActiveSelf(); }},
        {"ReduceFlashes", [&] { controls->ToggleReduceFlashes(); },
         [&] { return Store().GetInt("ReduceFlashes") == 1 && AppSettings().GetBool("render.reduceFlashes"); }},
        {"Vibration", [&] { controls->ToggleVibration(); },
         [&] { return Store().GetInt("Vibration") == 0 && !controls->vibrationButton->Owner()->FindChild("Sign")->ActiveSelf(); }},
        {"LeftHanded", [&] { controls->ToggleLeftHanded(); },
         [&] { return Store().GetInt("LeftHanded") == 1 && Rect("JumpButton").min.x == kDesktop.x - jump.Max().x; }},
        {"Key.Take",
         [&] {
             controls->ListenForKey(6);
             Press("k");
         },
         [&] {
             InjectDeviceKey("k", true);
             Frames(1);
             const bool took = KeyHeld("e");
             InjectDeviceKey("k", false);
             Frames(1);
             return BoundKey(6) == "k" && took;
         }},
        {"TouchLayout.1280x720.RunButton.y", [&] { layout->Drag(FindObject("Canvas/HUD/RunButton"), {0, -100}, 1.0f); },
         [&] { return Store().GetFloat("TouchLayout.1280x720.RunButton.y") == -100.0f; }},
    };
    // First-run values where the table changes them.
    EXPECT_FLOAT_EQ(Store().GetFloat("LookScaleX"), 1.0f);
    EXPECT_FLOAT_EQ(Store().GetFloat("FieldOfView"), 65.0f);
    EXPECT_EQ(Store().GetInt("Vibration"), 1);
    EXPECT_EQ(Store().GetInt("InvertLookY"), 0);
    for (const Row& r : rows) r.set();
    ASSERT_TRUE(Store().Flush());

    ResetInput();
    AppSettings().Override("render.reduceFlashes", "false", nullptr);
    Store().Open(path);
    Load();
    OpenControls();
    for (const Row& r : rows) EXPECT_TRUE(r.check()) << r.key;
    EXPECT_FLOAT_EQ(Rect("RunButton").min.y, kDesktop.y - 36 - 118 - 100) << "the dragged run button, 100 up";
    std::remove(path.c_str());
}

// Left-handed: each control's rectangle is the right-handed one reflected about the screen's
// middle, at once when switched, and the minimap swaps sides with the buttons.
TEST_F(ControlOptionsTest, LeftHandedMirrorsEveryControlAtOnce) {
    const char* names[] = {"JumpButton", "RunButton", "PickButton", "EatButton", "SetTrapButton", "MovementStick",
                           "MovementStick/Ring", "SwipeControls/SwipeTouchpad"};
    for (const char* shown : {"PickButton", "EatButton", "SetTrapButton"})
        FindObject("Canvas/HUD")->FindChild(shown)->SetActive(true);
    std::vector<UiBox> right;
    for (const char* n : names) right.push_back(Rect(n));
    Camera* minimap = FindObject("MinimapCamera")->Get<Camera>();
    const float minimapX = minimap->viewport.x;
    OpenControls();
    controls->ToggleLeftHanded();
    for (size_t i = 0; i < std::size(names); ++i) {
        const UiBox left = Rect(names[i]);
        EXPECT_NEAR(left.min.x, kDesktop.x - right[i].Max().x, 0.01f) << names[i];
        EXPECT_NEAR(left.min.y, right[i].min.y, 0.01f) << names[i];
        EXPECT_EQ(left.size, right[i].size) << names[i];
    }
    EXPECT_NEAR(minimap->viewport.x, 1.0f - minimapX - minimap->viewport.w, 1e-6f);
    controls->ToggleLeftHanded();
    EXPECT_EQ(Rect("JumpButton").min, right[0].min);
    EXPECT_FLOAT_EQ(minimap->viewport.x, minimapX);
}

// The layout editor: a button dragged with a finger stays where it was put on this screen size,
// a phone's screen keeps its own layout, the button never leaves the screen, and RESET forgets.
TEST_F(ControlOptionsTest, ADraggedButtonIsKeptPerScreenSize) {
    const UiBox home = Rect("JumpButton");
    OpenControls();
    controls->EditTouchLayout();
    EXPECT_FALSE(ui->optionsWindow->ActiveSelf()) << "the window makes way for the editor";
    EXPECT_TRUE(layout->Editing());
    Frames(1);
    EXPECT_TRUE(FindObject("Canvas/HUD")->FindChild("PickButton")->ActiveSelf()) << "every button shows while it is edited";

    Drag(home.Centre(), {-300, -200});
    EXPECT_EQ(Rect("JumpButton").min, home.min + Vec2(-300, -200));
    ASSERT_TRUE(FindObject("Canvas/LayoutEditor/Banner/DoneButton")->Get<Button>()->Click());
    EXPECT_FALSE(layout->Editing());
    EXPECT_TRUE(ui->optionsWindow->ActiveSelf()) << "back to the options";
    EXPECT_EQ(Rect("JumpButton").min, home.min + Vec2(-300, -200));

    SetUiScreenSize(kPhone);
    Frames(1);
    const UiBox phone = Rect("JumpButton");
    EXPECT_NEAR(phone.Max().x, kPhone.x - 36 * phone.size.x / 124, 0.01f) << "the phone keeps the authored place";
    SetUiScreenSize(kDesktop);
    Frames(1);
    EXPECT_EQ(Rect("JumpButton").min, home.min + Vec2(-300, -200)) << "and the desktop its own";

    // Dragged far past the corner, it stops at the screen's edge.
    controls->EditTouchLayout();
    Frames(1);
    Drag(Rect("JumpButton").Centre(), {-5000, 5000});
    const UiBox edge = Rect("JumpButton");
    EXPECT_FLOAT_EQ(edge.min.x, 0.0f);
    EXPECT_FLOAT_EQ(edge.Max().y, kDesktop.y);

    ASSERT_TRUE(FindObject("Canvas/LayoutEditor/Banner/ResetButton")->Get<Button>()->Click());
    EXPECT_EQ(Rect("JumpButton").min, home.min);
    EXPECT_EQ(Store().GetFloat("TouchLayout.1280x720.JumpButton.x"), 0.0f);
}

// "~" for the no-break space that ties a key to its word.
std::string Tied(std::string s) {
    std::string out;
    for (char c : s) c == '~' ? out += "\xc2\xa0" : out += c;
    return out;
}

// The help window's desktop line names the keys in force: a remap made while it is open shows at
// once, in every language with that language's key names, and RESET KEYS brings the old line back.
TEST_F(ControlOptionsTest, HelpNamesTheKeysInForceInEveryLanguage) {
    const Text* line = ui->helpWindow->FindChild("Panel/Section6/Text")->Get<Text>();
    ui->OpenHelpWindow();
    EXPECT_EQ(line->text, Tied("Desktop: WASD~move, Space~jump, Shift~run, E~take, Q~throw, F~door, R~unlock, "
                               "H~hide, G~eat, X~trap, C/V~use. Mouse: click to look, Esc frees it."));

    ASSERT_EQ(BindKey(0, "keypad 8"), BindResult::Bound);  // forward
    ASSERT_EQ(BindKey(4, "right ctrl"), BindResult::Bound);
    ASSERT_EQ(BindKey(6, "k"), BindResult::Bound);
    Frames(1);
    EXPECT_EQ(line->text, Tied("Desktop: Num~8/A/S/D~move, Right~Ctrl~jump, Shift~run, K~take, Q~throw, F~door, "
                               "R~unlock, H~hide, G~eat, X~trap, C/V~use. Mouse: click to look, Esc frees it."));
    for (int language = 0; language < 10; ++language) {
        Store().SetInt("Language", language);
        Frames(1);
        const std::string& t = line->text;
        EXPECT_EQ(t.find('{'), std::string::npos) << language << ": " << t;
        EXPECT_NE(t.find(Tied("Num~8/A/S/D")), std::string::npos) << language << ": " << t;
        std::string label = KeyLabel("right ctrl", language, KeyLabelForm::Brief);
        std::replace(label.begin(), label.end(), ' ', '~');
        EXPECT_NE(t.find(Tied(label)), std::string::npos) << language << ": " << t;
    }
    Store().SetInt("Language", 2);
    Frames(1);
    EXPECT_NE(line->text.find(Tied("Strg~rechts~springen, Shift~rennen, K~nehmen")), std::string::npos) << line->text;
    Store().SetInt("Language", 1);  // the short form of a long name, where the line runs long
    Frames(1);
    EXPECT_NE(line->text.find(Tied("Num~8/A/S/D~— движение, Пр.~Ctrl~— прыжок")), std::string::npos) << line->text;

    ResetKeyBindings();
    Store().SetInt("Language", 3);
    Frames(1);
    EXPECT_NE(line->text.find(Tied("Ordinateur : WASD~déplacement, Espace~sauter, Maj~courir")), std::string::npos)
        << line->text;

    // A template naming no action keeps the braces, and says which name it did not know.
    std::string unknown;
    EXPECT_EQ(FillBoundKeys("{Sprint} run, {Jump}", 0, &unknown), "{Sprint} run, Space");
    EXPECT_EQ(unknown, "Sprint");
}

// The KEYS page names the keys as the help window does, in the player's language (the full
// names, where the help line may use short ones), and follows a language chosen or a key bound
// while it is open.
TEST_F(ControlOptionsTest, KeysPageNamesTheKeysInThePlayersLanguage) {
    OpenControls();
    controls->ShowPage(2);
    auto key = [&](size_t action) { return controls->keyButtons[action]->Owner()->FindChild("Key")->Get<Text>()->text; };
    const size_t jump = 4, run = 5;
    EXPECT_EQ(key(0), "W");
    EXPECT_EQ(key(jump), "Space");
    EXPECT_EQ(key(run), "Shift");

    Store().SetInt("Language", 2);
    Frames(1);
    EXPECT_EQ(key(jump), "Leertaste");
    ASSERT_EQ(BindKey(run, "right ctrl"), BindResult::Bound);
    Frames(1);
    EXPECT_EQ(key(run), "Strg rechts");
    Store().SetInt("Language", 1);
    Frames(1);
    EXPECT_EQ(key(run), "Правый Ctrl");
    Store().SetInt("Language", 3);
    Frames(1);
    EXPECT_EQ(key(jump), "Espace");
    EXPECT_EQ(key(run), "Ctrl droite");

    controls->ListenForKey(int(jump));
    EXPECT_EQ(key(jump), "...");
    Press("pagedown");
    EXPECT_EQ(key(jump), "Pg suiv");
    controls->ResetKeys();
    EXPECT_EQ(key(run), "Maj");
}

// A phone has no keyboard to remap: the KEYS tab is not there and its page cannot be shown, until
// a key comes from a keyboard (one plugged into a tablet); the other tabs keep their places.
TEST_F(ControlOptionsTest, KeysTabShowsOnlyWhereAKeyboardIs) {
    SetUiScreenSize(kPhone);
    SetKeyboardExpected(false);
    OpenControls();
    ASSERT_EQ(controls->tabs.size(), 3u);
    std::vector<UiBox> places;
    UiSubsystem().BuildDrawList();
    for (const auto& tab : controls->tabs) places.push_back(tab->Owner()->Get<UiRect>()->ScreenRect());
    EXPECT_TRUE(controls->tabs[0]->Owner()->ActiveInHierarchy());
    EXPECT_TRUE(controls->tabs[1]->Owner()->ActiveInHierarchy());
    EXPECT_FALSE(controls->tabs[2]->Owner()->ActiveInHierarchy());
    controls->ShowPage(2);
    EXPECT_TRUE(controls->pages[0]->ActiveSelf()) << "the look page instead";
    EXPECT_FALSE(controls->pages[2]->ActiveSelf());

    Press("w", true);
    EXPECT_TRUE(controls->tabs[2]->Owner()->ActiveInHierarchy()) << "a key from a keyboard";
    controls->ShowPage(2);
    EXPECT_TRUE(controls->pages[2]->ActiveSelf());
    UiSubsystem().BuildDrawList();
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(controls->tabs[i]->Owner()->Get<UiRect>()->ScreenRect().min, places[i].min) << "tab " << i;
}

// A desktop key put on another key: the action follows it, its old key goes quiet, a key another
// action has is refused with a note, keys that cannot be bound end the wait, reset brings all back.
TEST_F(ControlOptionsTest, KeyBindingsRefuseConflictsAndReset) {
    OpenControls();
    controls->ShowPage(2);
    const size_t take = 6, throwing = 7;
    controls->ListenForKey(int(take));
    EXPECT_TRUE(controls->pressKeyNote->ActiveSelf());
    Press("k");
    EXPECT_EQ(BoundKey(take), "k");
    EXPECT_EQ(controls->ListeningAction(), -1);
    EXPECT_EQ(controls->keyButtons[take]->Owner()->FindChild("Key")->Get<Text>()->text, "K");

    InjectDeviceKey("k", true);
    Frames(1);
    EXPECT_TRUE(KeyHeld("e")) << "K takes";
    EXPECT_FALSE(KeyHeld("k"));
    InjectDeviceKey("k", false);
    InjectDeviceKey("e", true);
    Frames(1);
    EXPECT_FALSE(KeyHeld("e")) << "E takes no more";
    InjectDeviceKey("e", false);
    Frames(1);

    controls->ListenForKey(int(throwing));
    Press("k");
    EXPECT_EQ(BoundKey(throwing), "q") << "K already takes";
    EXPECT_TRUE(controls->keyTakenNote->ActiveSelf());
    EXPECT_EQ(Store().GetInt("Key.Throw"), 0);
    size_t takenBy = 99;
    EXPECT_EQ(BindKey(throwing, "w", &takenBy), BindResult::Taken);
    EXPECT_EQ(takenBy, 0u) << "forward has W";
    EXPECT_EQ(BindKey(throwing, "escape"), BindResult::NotBindable);

    controls->ListenForKey(int(throwing));
    Press("return");
    EXPECT_EQ(controls->ListeningAction(), -1) << "a key that cannot be bound ends the wait";
    EXPECT_EQ(BoundKey(throwing), "q");

    // A key held while its binding changes lets go as what it went down as.
    InjectDeviceKey("k", true);
    Frames(1);
    controls->ResetKeys();
    InjectDeviceKey("k", false);
    Frames(1);
    EXPECT_FALSE(KeyHeld("e"));
    EXPECT_EQ(BoundKey(take), "e");
    InjectDeviceKey("e", true);
    Frames(1);
    EXPECT_TRUE(KeyHeld("e"));
    InjectDeviceKey("e", false);
    Frames(1);
}

}  // namespace
}  // namespace gh
