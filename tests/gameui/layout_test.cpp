// Every screen of the game laid out at a desktop window and two phones, in all ten languages:
// texts fit their rects at a readable size without breaking words and without running into
// each other, buttons are big enough for a thumb and stay clear of the banner, and the HUD's
// groups keep apart on screens from 4:3 to 21:9.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/input/input.h"
#include "engine/render/overlay.h"
#include "engine/render/render.h"
#include "engine/services/ads_internal.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/player_settings.h"
#include "game/menus/loading_level.h"
#include "game/menus/start_menu_script.h"
#include "game/ui/bound_keys_text.h"
#include "game/ui/credits_roll.h"
#include "game/ui/control_options.h"
#include "game/ui/in_game_ui_control.h"
#include "game/ui/sound_captions.h"
#include "tests/ads/ads_test_support.h"

namespace gh {
namespace {

// Loads the game's scenes at fixed screen sizes, switches on one view after another and measures
// where its texts and buttons land. A test calls Use for the screen, then Load for the language
// and scene, shows the objects it wants, sets the banner and calls Check, which lays everything
// out and measures only what is visible under the given roots. Screen, stored language and banner
// state are shared by these steps, so the order matters. The last test does without Check and
// compares the boxes of the HUD's groups with each other at four widths.
struct Screen {
    const char* name;
    Vec2 size;
    float dotsPerInch;
};
// A desktop window, a phone's page in CSS pixels, and a phone in its own pixels.
constexpr Screen kScreens[] = {
    {"1280x720 desktop", {1280, 720}, 96},
    {"844x390 phone page", {844, 390}, 153},
    {"2340x1080 phone", {2340, 1080}, 403},
};
// The smallest allowed side of a button. At 25.4 mm to the inch this is about 34 pixels at 96 dots
// per inch, 54 at 153 and 143 at 403.
constexpr float kThumbMillimetres = 9.0f;

// Accepts null, so callers can pass an optional reference without a test of their own.
bool Shown(const Object* o) { return o && o->ActiveInHierarchy() && !o->IsDestroyed(); }
// Boxes must overlap by more than the slack on both axes. With 0.5, a box ending at x = 100 and
// one starting at 99.6 count as apart, while a start at 99 counts as overlap if they also meet
// vertically.
bool Intersects(const UiBox& a, const UiBox& b, float slack = 0.5f) {
    return a.min.x + slack < b.Max().x && b.min.x + slack < a.Max().x && a.min.y + slack < b.Max().y &&
           b.min.y + slack < a.Max().y;
}
// The inner box may stick out by up to the slack on each side, which absorbs rounding at the
// edges.
bool Within(const UiBox& inner, const UiBox& outer, float slack) {
    return inner.min.x >= outer.min.x - slack && inner.min.y >= outer.min.y - slack &&
           inner.Max().x <= outer.Max().x + slack && inner.Max().y <= outer.Max().y + slack;
}
// The walk starts at b itself, so an object counts as its own ancestor.
bool IsAncestor(const Object* a, const Object* b) {
    for (const Object* p = b; p; p = p->Parent())
        if (p == a) return true;
    return false;
}
std::string Describe(const UiBox& b) {
    std::ostringstream s;
    s << "(" << b.min.x << ", " << b.min.y << " " << b.size.x << "x" << b.size.y << ")";
    return s.str();
}
// Goes depth first, parents before children. A hidden object ends its branch, so nothing beneath
// it is measured, and a hidden root adds nothing at all.
void Collect(Object* o, std::vector<Object*>& out) {
    if (!Shown(o)) return;
    out.push_back(o);
    for (Object* c : o->Children()) Collect(c, out);
}

// Keeps the current screen and the banner's state between the steps of a test. Most layout checks
// are soft, so one run reports each misfit with its view, screen and language instead of stopping
// at the first.
class LayoutTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        AddContentOverlay(GH_TEST_FIXTURES_DIR);
        // The menus are the game's own scenes, while level 6 comes from the test fixtures, so the
        // overlay is added first.
        Scenes().SetBuildList({{"Startup", "scenes/startup.json"}, {"MainMenu", "scenes/main_menu.json"},
                               {"Loading", "scenes/loading.json"}, {"SchoolSceneMenu", "scenes/school_scene_menu.json"},
                               {"6", "level.json"}});
        // One entry per level; the texts used here are arrays indexed by the language number.
        levels = Json::parse(*ReadContentText("strings/levels.json"))["levels"];
    }
    void TearDown() override {
        // Screen size and metrics are global, so without this the last phone's values would carry
        // over into the next test.
        SetUiScreenSize({0, 0});
        SetScreenMetrics({});
        // The source's callback captures this fixture, so it must be removed before the fixture is
        // destroyed. Zero means none was added.
        if (bannerSource) RemoveReservedAreaSource(bannerSource);
        ClearContentOverlays();
        GameFixture::TearDown();
    }
    // Check measures against the copy kept here, so it has to change together with the global size
    // and density.
    void Use(const Screen& s) {
        screen = s;
        SetUiScreenSize(s.size);
        SetScreenMetrics({s.dotsPerInch, Vec4{0}});
    }
    bool Load(const char* scene, int language) {
        // Stored before the scene loads, so that the level's texts come up in this language from
        // their first frame.
        Store().SetInt("Language", language);
        LoadReport report;
        EXPECT_TRUE(Scenes().LoadSceneNow(scene, &report)) << report.Text();
        engine().RunFrame(1.0f / 60);
        return report.ok();
    }
    // The ad manager's banner (bottom-left) is on screen while the view is checked.
    void Banner(bool shown) {
        // The source is added once and reads bannerShown each time it is asked, so later calls
        // only flip the flag and the next Check sees the change.
        if (!bannerSource)
            bannerSource = AddReservedAreaSource([this](Vec2 size, std::vector<Vec4>& out) {
                if (bannerShown) out.push_back(ads::BannerRect(BannerPosition::BOTTOM_LEFT, size));
            });
        bannerShown = shown;
    }
    std::string Longest(const char* field, int language) const {
        std::string best;
        for (const auto& [n, level] : levels.items()) {
            const Json& v = level[field];
            if (v.is_array() && v.size() > size_t(language) && v[size_t(language)].is_string()) {
                std::string t = v[size_t(language)].get<std::string>();
                if (t.size() > best.size()) best = t;
            }
        }
        return best;
    }

    // Every desktop action on a key whose name (in the form the view shows) runs long in the
    // language: the longest names first, the walking keys on the keypad, as a player who walks
    // with it has them.
    void BindLongestKeys(int language, KeyLabelForm form) {
        // Counts characters rather than bytes by leaving out UTF-8 continuation bytes, whose top
        // two bits are 10. The two bytes C3 A9 of "é" count once: C3 gives C0 and is counted, A9
        // gives 80 and is not.
        auto length = [language, form](const char* key) {
            const std::string label = KeyLabel(key, language, form);
            return std::count_if(label.begin(), label.end(), [](char c) { return (c & 0xc0) != 0x80; });
        };
        std::vector<const char*> longest;
        // The keypad keys are left out because four of them go to walking below, and a key may
        // belong to one action only.
        for (const char* k : BindableKeys())
            if (!std::string_view(k).starts_with("keypad")) longest.push_back(k);
        // A stable sort keeps keys of equal length in their listed order, so every run binds the
        // same ones.
        std::stable_sort(longest.begin(), longest.end(), [&](const char* a, const char* b) { return length(a) > length(b); });
        const char* walking[] = {"keypad 8", "keypad 5", "keypad 4", "keypad 6"};
        // Actions 0 to 3 take the keypad keys, action 4 takes longest[0], action 5 longest[1] and
        // so on, so there must be at least as many other keys as actions after the fourth.
        auto keyOf = [&](size_t action) { return action < 4 ? walking[action] : longest[action - 4]; };
        // Stored all at once: one at a time, a key could still be another action's own.
        for (size_t a = 0; a < KeyActions().size(); ++a)
            Store().SetInt(std::string(keys::kKeyBindingPrefix) + KeyActions()[a].name, BindableKeyIndex(keyOf(a)) + 1);
        // Makes the stored choices take effect. Each was stored as the key's index plus one, so
        // the key at index 0 is stored as 1.
        ApplyKeyBindings();
        // Reads every binding back, because a refused or replaced key would leave a shorter name
        // on screen and the view would be checked too gently.
        for (size_t a = 0; a < KeyActions().size(); ++a) ASSERT_EQ(BoundKey(a), keyOf(a));
    }

    // Lays out what is shown now and checks the objects of the given roots.
    void Check(const std::string& view, std::initializer_list<Object*> roots) {
        // Building the draw list lays out the interface, so it must come before any rectangle, ink
        // box or overflow state is read below.
        UiSubsystem ui;
        ui.BuildDrawList();
        const std::string where = view + " at " + screen.name + ", language " + std::to_string(Store().GetInt("Language"));
        std::vector<Object*> objects;
        for (Object* r : roots) Collect(r, objects);
        const UiBox whole{Vec2{0}, screen.size};
        const float thumb = kThumbMillimetres * PixelsPerMillimetre();
        std::vector<Vec4> reserved;
        // Asked anew for each view, so the banner counts exactly as the last Banner call left it.
        ReservedAreas(screen.size, reserved);

        std::vector<std::pair<Object*, UiBox>> inks, buttons;
        for (Object* o : objects) {
            // Empty, disabled or fully transparent texts draw nothing and are passed over.
            if (Text* t = o->Get<Text>(); t && t->Enabled() && !t->text.empty() && t->color.a > 0) {
                EXPECT_FALSE(t->Overflowing()) << where << ": \"" << t->text << "\" does not fit " << o->Path() << " "
                                               << Describe(o->Get<UiRect>()->ScreenRect()) << ", drawn "
                                               << Describe(t->InkBox()) << " in " << t->LineCount() << " lines";
                EXPECT_GE(t->DrawnPixelSize(), Text::MinReadablePixels() - 0.5f)
                    << where << ": " << o->Path() << " too small to read";
                EXPECT_TRUE(Within(t->InkBox(), whole, 1.0f)) << where << ": " << o->Path() << " off screen";
                // The ink box holds what is really drawn. Comparing whole rects would report two
                // texts whose empty margins merely cross.
                inks.push_back({o, t->InkBox()});
            }
            if (Button* b = o->Get<Button>(); b && b->Enabled()) {
                const UiBox r = o->Get<UiRect>()->ScreenRect();
                // The shorter side decides: a wide but flat button is still hard to hit.
                EXPECT_GE(std::min(r.size.x, r.size.y), thumb - 0.5f)
                    << where << ": " << o->Path() << " is " << Describe(r) << ", under " << kThumbMillimetres << " mm";
                EXPECT_TRUE(Within(r, whole, 1.0f)) << where << ": " << o->Path() << " off screen " << Describe(r);
                // A reserved area holds x, y, width and height, which become the corner and size
                // of a box.
                for (const Vec4& a : reserved)
                    EXPECT_FALSE(Intersects(r, UiBox{{a.x, a.y}, {a.z, a.w}})) << where << ": " << o->Path() << " under the banner";
                buttons.push_back({o, r});
            }
            // A stick's ring is where the thumb rests: on the screen and clear of the banner.
            if (auto* stick = o->Get<OnScreenStick>(); stick && stick->ring && Shown(stick->ring.get())) {
                const UiBox r = stick->ring->Get<UiRect>()->ScreenRect();
                EXPECT_TRUE(Within(r, whole, 1.0f)) << where << ": " << o->Path() << "'s ring off screen " << Describe(r);
                for (const Vec4& a : reserved)
                    EXPECT_FALSE(Intersects(r, UiBox{{a.x, a.y}, {a.z, a.w}}))
                        << where << ": " << o->Path() << "'s ring " << Describe(r) << " under the banner";
            }
        }
        // Takes each pair once, as j starts after i. Texts and buttons are compared in separate
        // lists, so a label lying on its button is never a fault.
        auto apart = [&](const auto& list, const char* what) {
            for (size_t i = 0; i < list.size(); ++i)
                for (size_t j = i + 1; j < list.size(); ++j) {
                    auto [a, ra] = list[i];
                    auto [b, rb] = list[j];
                    // A parent and its descendant may share space by design, such as a button
                    // placed inside a larger one.
                    if (IsAncestor(a, b) || IsAncestor(b, a)) continue;
                    EXPECT_FALSE(Intersects(ra, rb, 1.0f)) << where << ": " << what << " " << a->Path() << " " << Describe(ra)
                                                           << " overlaps " << b->Path() << " " << Describe(rb);
                }
        };
        apart(inks, "text");
        apart(buttons, "button");
    }

    // Each page of a controls window, with the notes of the keys page shown one after the other.
    void CheckControlPages(const std::string& view, Object* window, Object* controls, bool banner) {
        auto* options = controls->Get<ControlOptions>();
        ASSERT_TRUE(options);
        Banner(banner);
        // Page 2, the keys page, is shown last and stays up, which is why the two key notes below
        // can be checked without choosing a page again.
        for (int page = 0; page < 3; ++page) {
            options->ShowPage(page);
            Check(view + ", page " + std::to_string(page), {window});
        }
        for (Object* note : {options->pressKeyNote.get(), options->keyTakenNote.get()}) {
            note->SetActive(true);
            Check(view + ", keys page with " + note->Name(), {window});
            note->SetActive(false);
        }
        BindLongestKeys(Store().GetInt("Language"), KeyLabelForm::Full);
        // Shown again after the keys changed, so the page is checked with the new names and not
        // those it was first opened with.
        options->ShowPage(2);
        ASSERT_TRUE(options->pages[2]->ActiveSelf()) << view << ": no keys page";
        Check(view + ", keys page with long key names", {window});
        // Bindings are stored outside the scene and would otherwise lengthen the key names in
        // every view checked later.
        ResetKeyBindings();
    }

    Screen screen = kScreens[0];
    Json levels;
    int bannerSource = 0;
    bool bannerShown = false;
};

// The level's interface: the HUD with every control it can show at once, the start notice and
// each window on its own (the options window with the banner the ad manager shows with it).
TEST_F(LayoutTest, LevelInterfaceFitsEveryScreenInEveryLanguage) {
    // Three screens by ten languages make 30 turns, and each loads the level anew, so changes to
    // texts and active objects do not reach the next turn.
    for (const Screen& s : kScreens)
        for (int language = 0; language < 10; ++language) {
            Use(s);
            Banner(false);
            ASSERT_TRUE(Load("6", language));
            Object* canvas = FindObject("Canvas");
            ASSERT_TRUE(canvas);
            auto* ui = canvas->Get<InGameUIControl>();
            Object* hud = FindObject("Canvas/HUD");
            ASSERT_TRUE(ui && hud);
            // These would seldom show together in play; switching them all on is the most crowded
            // HUD, where a shared place shows up as an overlap.
            for (Object* o : {ui->pickButton->Owner(), ui->doorButton.get(), ui->hideButton.get(), ui->activateButton.get(),
                              ui->eatButton.get(), ui->setTrapButton.get(), ui->goldKeyIcon.get(), ui->redKeyIcon.get(),
                              ui->greenKeyIcon.get(), ui->safeKeyIcon.get(), ui->itemIcon.get(), ui->staminaPanel.get(),
                              ui->throwPowerBar->Owner()})
                o->SetActive(true);
            ui->dropButton->Owner()->SetActive(false);  // shares its place with the pick control
            // Two digits, to take more room than the single digit a level starts with.
            ui->donutCountText->text = "12";
            ui->trapCountText->text = "3";
            const std::string task = Longest("task", language);
            if (Object* t = FindObject("Canvas/StartTasksNotice/TaskText")) t->Get<Text>()->text = task;
            Check("HUD and start notice", {hud, ui->timedNotice.get()});
            Banner(true);  // the level shows the banner while it is played
            Check("HUD under the banner", {hud});
            Banner(false);

            // The caption strip with as many captions as it shows at once, the longest of each
            // language, every arrow of a row shown to take the most room.
            auto* strip = canvas->Get<SoundCaptions>();
            ASSERT_TRUE(strip);
            std::vector<std::pair<size_t, Object*>> rows;
            for (size_t i = 0; i < strip->rows.size(); ++i) rows.push_back({i, strip->rows[i].get()});
            for (auto& [i, row] : rows) row->SetActive(true);  // translated on activation
            using Row = std::pair<size_t, Object*>;
            // Sorted only after the rows were switched on, because until then their texts are not
            // in this language. The longest comes first.
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return a.second->FindChild("Text")->Get<Text>()->text.size() >
                       b.second->FindChild("Text")->Get<Text>()->text.size();
            });
            for (size_t n = 0; n < rows.size(); ++n) {
                Object* row = rows[n].second;
                // Only the first maxRows rows stay on, which after sorting are the longest.
                row->SetActive(n < size_t(strip->maxRows));
                // Stacks the rows in their new order: row 0 at offset 0, row 1 at one row height
                // below, row 2 at two. Their stored places belong to the old order and could
                // overlap.
                row->Get<UiRect>()->offset.y = -strip->rowHeight * float(n);
            }
            Check("HUD with captions", {hud, canvas->FindChild("Captions")});
            for (auto& [i, row] : rows) row->SetActive(false);

            struct Window {
                const char* name;
                Object* object;
                bool banner;
            };
            // The flag tells whether the banner stands beside that window; of these five only the
            // options window has it.
            for (const Window& w : {Window{"options window", ui->optionsWindow.get(), true},
                                    Window{"help window", ui->helpWindow.get(), false},
                                    Window{"tasks window", ui->tasksWindow.get(), false},
                                    Window{"caught window", ui->gameOverWindow.get(), false},
                                    Window{"level complete window", ui->levelCompleteWindow.get(), false}}) {
                w.object->SetActive(true);
                if (Object* t = FindObject("Canvas/TasksWindow/Panel/TaskText")) t->Get<Text>()->text = task;
                Banner(w.banner);
                Check(w.name, {w.object});
                // Switched off again so that the next window is laid out alone.
                w.object->SetActive(false);
            }
            // The help window's desktop line with every action on the longest key names of the
            // language at once.
            BindLongestKeys(language, KeyLabelForm::Brief);
            // Opened after the keys were bound, so its line is made with the long names. They are
            // in the brief form here, while the controls page is measured with the full one.
            ui->helpWindow->SetActive(true);
            Check("help window with long key names", {ui->helpWindow.get()});
            ui->helpWindow->SetActive(false);
            ResetKeyBindings();

            // Each house closes its window with a line of its own.
            Object* message = ui->levelCompleteWindow->FindChild("Panel/Message");
            ASSERT_TRUE(message && message->Get<Text>());
            ui->levelCompleteWindow->SetActive(true);
            for (const auto& [n, level] : levels.items()) {
                // One closing line per language is required, which also makes the index on the
                // next line valid for languages 0 to 9.
                ASSERT_TRUE(level.contains("closing") && level["closing"].size() == 10) << "level " << n << " has no closing line";
                message->Get<Text>()->text = level["closing"][size_t(language)].get<std::string>();
                Check("level complete window of level " + n, {ui->levelCompleteWindow.get()});
            }
            ui->levelCompleteWindow->SetActive(false);

            // The last house's credits, each card over the whole screen.
            std::string error;
            // The credits are a template of their own, not part of the level scene, so they are
            // placed under the canvas by hand and given a frame to start.
            Object* credits = Instantiate(LoadAsset<Template>("templates/credits.json", &error), canvas);
            ASSERT_TRUE(credits) << error;
            engine().RunFrame(1.0f / 60);
            auto* roll = credits->Get<CreditsRoll>();
            ASSERT_TRUE(roll && roll->window && roll->cards.size() >= 3);
            // The window stays on after this block; the later checks name other roots, so it is
            // not measured with them.
            roll->window->SetActive(true);
            for (const ObjectRef& card : roll->cards) {
                // Compares the objects behind the references, leaving exactly one card on for each
                // check.
                for (const ObjectRef& other : roll->cards) other->SetActive(other.get() == card.get());
                Check("credits, " + card->Name(), {roll->window.get()});
            }

            // The controls window in the options' place, a page at a time, with both key notes.
            Object* panel = ui->optionsWindow->FindChild("Panel");
            Object* controls = ui->optionsWindow->FindChild("ControlsPanel");
            ASSERT_TRUE(panel && controls);
            ui->optionsWindow->SetActive(true);
            // Both panels belong to the options window, so the ordinary one is hidden first, or
            // their texts and buttons would be reported as overlapping.
            panel->SetActive(false);
            controls->SetActive(true);
            engine().RunFrame(1.0f / 60);
            CheckControlPages("controls window", ui->optionsWindow.get(), controls, true);
            ui->optionsWindow->SetActive(false);

            Object* editor = canvas->FindChild("LayoutEditor");
            ASSERT_TRUE(editor);
            editor->SetActive(true);
            Banner(false);
            Check("layout editor", {editor});
            editor->SetActive(false);
        }
}

// Walks through the scenes outside a level in the order startup, main menu, school and loading
// screen, each loaded afresh for every screen and language.
TEST_F(LayoutTest, MenusSplashAndLoadingScreenFitEveryScreenInEveryLanguage) {
    for (const Screen& s : kScreens)
        for (int language = 0; language < 10; ++language) {
            Use(s);
            Banner(false);
            ASSERT_TRUE(Load("Startup", language));
            Check("splash", {FindObject("MenuCanvas")});

            ASSERT_TRUE(Load("MainMenu", language));
            auto* menu = FindFirst<StartMenuScript>();
            ASSERT_TRUE(menu);
            // Every house open, so every name shows, each with the longest best time there is.
            for (auto& b : menu->levelButtons)
                if (b && !b->Owner()->Children().empty()) {
                    // The first child of a level button holds what an open house shows, so it is
                    // switched on whatever progress is stored.
                    b->Owner()->Children()[0]->SetActive(true);
                    if (Object* best = b->Owner()->FindChild("Open/Best")) {
                        best->SetActive(true);
                        best->FindChild("Value")->Get<Text>()->text = "99:59.99";
                    }
                }
            Banner(true);
            // Names the three visible parts instead of the whole canvas, so nothing else under it
            // enters the check.
            Check("main menu", {menu->generalMenu.get(), FindObject("MenuCanvas/Title"), FindObject("MenuCanvas/Tagline")});
            // Each page is hidden before the next one shows, as their buttons share the same part
            // of the screen.
            menu->generalMenu->SetActive(false);
            menu->startGameWindow->SetActive(true);
            Check("level choice", {menu->startGameWindow.get()});
            menu->startGameWindow->SetActive(false);
            menu->optionsWindow->SetActive(true);
            Banner(false);  // the options hide the banner
            Check("menu options", {menu->optionsWindow.get()});
            Object* general = menu->optionsWindow->FindChild("GeneralPage");
            Object* controls = menu->optionsWindow->FindChild("ControlsPanel");
            ASSERT_TRUE(general && controls);
            general->SetActive(false);
            controls->SetActive(true);
            engine().RunFrame(1.0f / 60);
            // The banner is off here, unlike in a level, where the controls window is checked with
            // it.
            CheckControlPages("menu controls window", menu->optionsWindow.get(), controls, false);

            ASSERT_TRUE(Load("SchoolSceneMenu", language));
            Check("the school", {FindObject("MenuCanvas")});

            ASSERT_TRUE(Load("Loading", language));
            auto* loading = FindFirst<LoadingLevel>();
            ASSERT_TRUE(loading);
            Banner(true);
            // Clears every hint first, so that the loop below measures the screen with exactly one
            // hint showing.
            for (const ObjectRef& h : loading->hints) h->SetActive(false);
            for (const ObjectRef& h : loading->hints) {
                h->SetActive(true);
                Check("loading screen, " + h->Name(), {FindObject("MenuCanvas")});
                h->SetActive(false);
            }
        }
}

// The HUD's groups (keys, stamina, the top buttons, each context button, the stick, jump and
// run, the crosshair and throw power, the task band and the minimap) keep apart on every shape.
TEST_F(LayoutTest, HudGroupsKeepApartFromFourByThreeToTwentyOneByNine) {
    // The minimap is drawn by a camera and has no UI rect, so its place is read from the camera's
    // viewport in the template.
    std::ifstream f(std::string(GH_TEST_CONTENT_DIR) + "/templates/minimap_camera.json");
    Json minimapTemplate = Json::parse(f);
    Vec4 minimap{0};
    // The four numbers are x, y, width and height as fractions of the screen.
    for (const Json& c : minimapTemplate["components"])
        if (c["type"] == "Camera") minimap = Vec4{c["viewport"][0], c["viewport"][1], c["viewport"][2], c["viewport"][3]};
    // The width stays 0 if the template has no camera, and a box without size would pass every
    // overlap test unnoticed.
    ASSERT_GT(minimap.z, 0);

    for (int leftHanded : {0, 1})
    for (float width : {960.0f, 1280.0f, 1560.0f, 1680.0f}) {
        // At a height of 720 the widths give 960:720 = 4:3, 1280:720 = 16:9, 1560:720 = 19.5:9 and
        // 1680:720 = 21:9.
        Use(Screen{"a 720-high screen", {width, 720}, 96});
        Banner(false);
        // Stored before the level loads, so the HUD is laid out for that hand from the start.
        Store().SetInt("LeftHanded", leftHanded);
        ASSERT_TRUE(Load("6", 0));
        SCOPED_TRACE(leftHanded ? "left-handed" : "right-handed");
        auto* ui = FindObject("Canvas")->Get<InGameUIControl>();
        // For the stick the ring is taken and not the whole MovementStick object, since the ring
        // is the part that is seen and has to stay clear.
        const char* groups[] = {"KeyIcons", "StaminaPanel", "OptionsButton", "HelpButton", "TasksButton", "PickButton",
                                "DoorButton", "HideButton", "ActivateButton", "EatButton", "SetTrapButton", "JumpButton",
                                "RunButton", "MovementStick/Ring", "ThrowPowerBar"};
        for (Object* o : {ui->pickButton->Owner(), ui->doorButton.get(), ui->hideButton.get(), ui->activateButton.get(),
                          ui->eatButton.get(), ui->setTrapButton.get(), ui->goldKeyIcon.get(), ui->itemIcon.get(),
                          ui->staminaPanel.get(), ui->throwPowerBar->Owner()})
            o->SetActive(true);
        ui->dropButton->Owner()->SetActive(false);
        // Lays out the objects just switched on; the rects read below are only valid after it.
        UiSubsystem layout;
        layout.BuildDrawList();
        std::vector<std::pair<std::string, UiBox>> boxes;
        for (const char* g : groups) {
            Object* o = FindObject(std::string("Canvas/HUD/") + g);
            ASSERT_TRUE(o) << g;
            // Uses whole rects rather than ink, so one language is enough: the places of the
            // groups are compared, not their texts.
            boxes.push_back({g, o->Get<UiRect>()->ScreenRect()});
        }
        boxes.push_back({"StartTasksNotice", ui->timedNotice->Get<UiRect>()->ScreenRect()});
        Object* captions = FindObject("Canvas/Captions");
        ASSERT_TRUE(captions);
        boxes.push_back({"Captions", captions->Get<UiRect>()->ScreenRect()});
        Object* cross = FindObject("Canvas/Crosshair");
        ASSERT_TRUE(cross);
        boxes.push_back({"Crosshair", cross->Get<UiRect>()->ScreenRect()});
        // Compared exactly, without slack: at width 1560 the centre must be (780, 360).
        EXPECT_EQ(cross->Get<UiRect>()->ScreenRect().Centre(), (Vec2{width / 2, 360})) << "where the view ray goes";
        // The viewport's y counts from the top, as the minimap template draws it.
        // Where the minimap is drawn now (a left-handed layout moves it).
        if (Object* m = FindObject("MinimapCamera"))
            if (auto* cam = m->Get<Camera>()) minimap.x = cam->viewport.x;
        // Fractions become pixels: an x of 0.75 at width 1280 gives 960. Only x is taken from the
        // live camera; y and the size stay as the template has them.
        boxes.push_back({"minimap", UiBox{{minimap.x * width, minimap.y * 720}, {minimap.z * width, minimap.w * 720}}});
        // Fifteen HUD groups, the notice, the captions, the crosshair and the minimap make 19
        // boxes, so 171 pairs are compared for every width and hand, each pair once.
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(Within(boxes[i].second, UiBox{{0, 0}, {width, 720}}, 1.0f)) << boxes[i].first << " at width " << width;
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(Intersects(boxes[i].second, boxes[j].second, 1.0f))
                    << boxes[i].first << " " << Describe(boxes[i].second) << " overlaps " << boxes[j].first << " "
                    << Describe(boxes[j].second) << " at width " << width;
        }
    }
}

}  // namespace
}  // namespace gh
