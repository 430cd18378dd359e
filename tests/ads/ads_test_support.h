// Shared fixture of the advertising and in-game interface tests: the whole engine headless, the
// simulated services answering from a JSON given by the test, and every log line with its game time.
#pragma once
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/services/ads_services.h"
#include "game/ads/advertise_script.h"
#include "game/foundation/shared_values.h"

namespace gh::test {

// Gives each test a fresh headless Runtime and records log lines together with the game time at
// which they came. SetUp points the log at one list, and the counting and searching helpers read
// that list by exact text. A derived fixture calls this SetUp before its own work and this
// TearDown after it, because engine() needs the Runtime that exists only between the two.
struct LogLine {
    double gameTime = 0;
    std::string text;
};

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogEcho(false);
        lines.clear();
        shared::ResetForNewRun();
        AdvertiseScript::instance = nullptr;
        RuntimeOptions options;
        options.engine.headless = true;
        options.engine.prefsPath = "-";
        options.engine.contentRoot = GH_TEST_CONTENT_DIR;
        runtime_ = std::make_unique<Runtime>(options);
        Store().SetInt("AdsRemoved", 0);
        // Set after the Runtime is made, so its start-up lines stay out of the list.
        SetLogListener([this](std::string_view text, bool) { lines.push_back({GameTime().time, std::string(text)}); });
        ResetAdServices();
    }
    void TearDown() override {
        // The listener captures this fixture, so it goes first: lines logged during shutdown are
        // not recorded, and no later log call reaches a fixture that is gone.
        SetLogListener(nullptr);
        runtime_->engine().Shutdown();
        runtime_.reset();
        AdvertiseScript::instance = nullptr;
        GameTime().scale = 1;
    }

    Engine& engine() { return runtime_->engine(); }

    // The services answer as this simulation file says (keys: content/ads/README.md).
    void UseSimulation(const nlohmann::json& sim) {
        // The running test's name is part of the file name, so differently named tests do not
        // overwrite each other's answers.
        const std::string path = ::testing::TempDir() + "/gh_ads_sim_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
        std::ofstream(path) << sim.dump(2);
        Set("ads.simulationFile", path);
        // Comes after the override, so that the reset services meet the new path and not the old
        // one.
        ResetAdServices();
    }
    void Set(const std::string& key, const std::string& value) {
        std::string error;
        // A failed ASSERT returns from Set only; the test is marked failed but its next line still
        // runs.
        ASSERT_TRUE(AppSettings().Override(key, value, &error)) << error;
    }

    AdvertiseScript* MakeAdManager(const std::string& name = "Ads") {
        return CreateObject(name)->Add<AdvertiseScript>();
    }

    int Count(const std::string& text) const {
        int n = 0;
        // Whole lines are compared, so "off" does not count a line reading " off".
        for (const LogLine& l : lines) n += l.text == text ? 1 : 0;
        return n;
    }
    bool Logged(const std::string& text) const { return Count(text) > 0; }
    std::vector<double> TimesOf(const std::string& text) const {
        std::vector<double> t;
        for (const LogLine& l : lines)
            if (l.text == text) t.push_back(l.gameTime);
        return t;
    }
    // Position of the first line with this text, or -1.
    int IndexOf(const std::string& text) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == text) return int(i);
        return -1;
    }

    std::vector<LogLine> lines;

private:
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace gh::test
