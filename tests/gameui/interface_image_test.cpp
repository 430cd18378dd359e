// The interface as drawn through a real GL context (SDL's offscreen driver), compared with
// stored pictures: the HUD over an empty view, and the help window. Skipped where no context
// can be made. GH_UPDATE_REFERENCE=1 rewrites the pictures after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "app/runtime.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/core/settings.h"
#include "engine/render/image_io.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/foundation/shared_values.h"
#include "game/ui/in_game_ui_control.h"
#include "tests/support/sanitized.h"

namespace gh {
namespace {

using test::kSanitized;

class InterfaceImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "GL frames are not drawn under the sanitizers";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        SetLogEcho(false);
        shared::ResetForNewRun();
        RuntimeOptions o;
        o.engine.headless = false;
        o.engine.prefsPath = "-";
        o.engine.contentRoot = GH_TEST_CONTENT_DIR;
        o.width = 640;
        o.height = 360;
        runtime = std::make_unique<Runtime>(o);
        if (!runtime->WindowOk()) GTEST_SKIP() << "no GL context: " << runtime->WindowError();
        // The stored frames are of the plain scene, without the final mood pass.
        AppSettings().Override("render.mood", "false", nullptr);
        AddContentOverlay(GH_TEST_FIXTURES_DIR);
        Scenes().SetBuildList({{"MainMenu", "menu.json"}, {"6", "shot.json"}});
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneNow("6", &report)) << report.Text();
        // The control set of the scheme shows 2.2 s into the level.
        for (int i = 0; i < 150; ++i) runtime->engine().RunFrame(1.0f / 60);
        ui = FindObject("Canvas")->Get<InGameUIControl>();
        ASSERT_TRUE(ui);
    }
    void TearDown() override {
        if (runtime) runtime->engine().Shutdown();
        runtime.reset();
        ClearContentOverlays();
        std::filesystem::remove(shot);
        GameTime().scale = 1;
    }
    void Matches(const char* reference) {
        ASSERT_TRUE(runtime->render().RequestScreenshot(shot.string()));
        runtime->engine().RunFrame(1.0f / 60);
        std::string err;
        auto img = render::ReadImageFile(shot.string(), err);
        ASSERT_TRUE(img) << err;
        const std::string ref = std::string(GH_TEST_FIXTURES_DIR) + "/" + reference;
        if (std::getenv("GH_UPDATE_REFERENCE")) {
            std::filesystem::copy_file(shot, ref, std::filesystem::copy_options::overwrite_existing);
            GTEST_SKIP() << "reference image rewritten: " << ref;
        }
        auto expected = render::ReadImageFile(ref, err);
        ASSERT_TRUE(expected) << err;
        // Drivers round differently; the picture must still match almost everywhere.
        const render::ImageDiff d = render::CompareImages(*img, *expected, 16);
        ASSERT_TRUE(d.sameSize);
        const std::filesystem::path kept = std::filesystem::temp_directory_path() / (std::string("gh_") + reference);
        std::filesystem::copy_file(shot, kept, std::filesystem::copy_options::overwrite_existing);
        EXPECT_LT(d.fractionOver, 0.005) << "max difference " << d.maxDifference << "; frame kept at " << kept;
    }

    std::unique_ptr<Runtime> runtime;
    InGameUIControl* ui = nullptr;
    std::filesystem::path shot = std::filesystem::temp_directory_path() / ("gh_ui_shot_" + std::to_string(::getpid()) + ".png");
};

TEST_F(InterfaceImage, HudWithKeysCountersStaminaAndContextButtons) {
    for (Object* o : {ui->pickButton->Owner(), ui->doorButton.get(), ui->eatButton.get(), ui->goldKeyIcon.get(),
                      ui->greenKeyIcon.get(), ui->staminaPanel.get()})
        o->SetActive(true);
    ui->dropButton->Owner()->SetActive(false);
    ui->donutCountText->text = "3";
    ui->staminaBar->SetValue(0.6f);
    Matches("hud_reference.png");
}

TEST_F(InterfaceImage, HelpWindowInSectionsWithIcons) {
    ui->OpenHelpWindow();
    runtime->engine().RunFrame(1.0f / 60);
    Matches("help_reference.png");
}

}  // namespace
}  // namespace gh
