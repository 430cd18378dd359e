// The test house loaded in a headless runtime, with handles on the player and its interface.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/shared_values.h"
#include "game/player/first_person_controller.h"
#include "game/player/music_control.h"
#include "game/ui/in_game_ui_control.h"
#include "game/world/doors_control_script.h"
#include "game/world/hide_camera_script.h"
#include "game/world/padlock_script.h"
#include "game/world/trap_script.h"
#include "game/world/windows_script.h"

namespace gh::test {

inline constexpr float kFrame = 1.0f / 60.0f;
inline constexpr float kStandHeight = 0.95f;  // the player's centre above the floor

class PlayerHouse : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        shared::ResetForNewRun();
        ResetInput();
        RuntimeOptions options;
        options.engine.prefsPath = "-";
        options.engine.seed = 11;
        runtime_ = std::make_unique<Runtime>(options);
        Store().SetFloat(keys::kSensitivity, 4.9f);
        Store().SetFloat(keys::kVolume, 1.0f);
        Store().SetFloat(keys::kMusicVolume, 1.0f);
    }
    void TearDown() override {
        runtime_.reset();
        shared::ResetForNewRun();
        ResetInput();
    }

    // Loads the house as the scene of a level and lets the player settle on the floor.
    void Load(int level = 1) {
        LoadReport report;
        ASSERT_TRUE(Scenes().LoadSceneFile(std::string(GH_TEST_FIXTURES_DIR) + "/house.json",
                                           {std::to_string(level), level}, &report))
            << report.Text();
        Frames(30);
        player = FindObject("Player")->Get<FirstPersonController>();
        ui = FindObject("Canvas")->Get<InGameUIControl>();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(ui, nullptr);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime_->engine().RunFrame(kFrame);
    }
    void Seconds(float s) { Frames(int(std::lround(s / kFrame))); }

    Object* Obj(std::string_view path) { return FindObject(path); }
    Object* Self() { return player->Owner(); }

    // Puts the player on the floor at (x, z) looking along yaw (degrees about up, 0 is +z) and
    // pitch (degrees, positive looks down).
    void Place(float x, float z, float yaw = 0.0f, float pitch = 0.0f) {
        Self()->SetPosition({x, kStandHeight, z});
        player->m_MouseLook.m_CharacterTargetRot = AngleAxisDegrees(yaw, kUp);
        player->m_MouseLook.m_CameraTargetRot = AngleAxisDegrees(pitch, kRight);
        player->moveDir = Vec3(0);
    }
    // Walks the player into a pickup's trigger volume and lets it react.
    void Visit(std::string_view name) {
        Object* o = Obj(name);
        ASSERT_NE(o, nullptr) << name;
        Vec3 p = o->Position();
        Place(p.x, p.z);
        Frames(3);
    }
    void Leave() {
        Place(30, 30);
        Frames(3);
    }
    static bool Shown(const ObjectRef& o) { return o && o->ActiveSelf(); }
    template <class W>
    static bool Shown(const Ref<W>& w) {
        return w && w->Owner()->ActiveSelf();
    }

    std::unique_ptr<Runtime> runtime_;
    FirstPersonController* player = nullptr;
    InGameUIControl* ui = nullptr;
};

}  // namespace gh::test
