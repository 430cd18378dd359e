// Keys go to what a finger could reach: with one window over another, a key shared by both
// windows' buttons presses the topmost one only.
#include "tests/ui/ui_fixture.h"

namespace gh {
namespace {

using WindowKeys = test::UiFixture;

TEST_F(WindowKeys, TheTopmostWindowTakesASharedKeyAndCoveredButtonsIgnoreTheirs) {
    Object* canvas = Root();
    std::string log;
    Object* hud = Box(canvas, "Hud", {0.5f, 0.5f}, {0, 0}, {100, 100});
    auto* pick = hud->Add<Button>();
    pick->hotkey = "e";
    pick->AddListener([&] { log += "p"; });
    // A full-screen backdrop that takes touches, with a close button bound to Enter.
    auto window = [&](const char* name, char mark) {
        Object* w = CreateObject(name, canvas);
        auto* r = w->Add<UiRect>();
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 1};
        r->size = {0, 0};
        w->Add<Image>();
        auto* close = Box(w, "Close", {0.5f, 1}, {0, -60}, {200, 70})->Add<Button>();
        close->hotkey = "return, gamepad a";
        close->AddListener([&log, w, mark] {
            log += mark;
            w->SetActive(false);
        });
        return w;
    };
    Object* options = window("Options", 'o');
    Object* help = window("Help", 'h');
    auto tap = [&](const char* key) {
        InjectKey(key, true);
        InjectKey(key, false);
        Frame();
    };

    tap("return");
    EXPECT_EQ(log, "h") << "help lies over the options: only its button takes Enter";
    EXPECT_TRUE(options->ActiveSelf());
    EXPECT_FALSE(help->ActiveSelf());
    tap("e");
    EXPECT_EQ(log, "h") << "the interface under the open options takes no key";
    tap("return");
    EXPECT_EQ(log, "ho");
    tap("e");
    EXPECT_EQ(log, "hop") << "uncovered again";
}

}  // namespace
}  // namespace gh
