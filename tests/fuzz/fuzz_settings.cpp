// Any bytes given as the game's settings file: read or refused with the file named, and what reads
// it (the HTTP limits, the difficulty sets, the ad simulation's overrides, --set on top) takes a
// value in range or its fallback, never a crash.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/net/http.h"
#include "engine/services/ads_config.h"
#include "game/foundation/difficulty.h"

namespace {
void Check(bool ok) {
    if (!ok) __builtin_trap();
}
bool Within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (gh::SetLogEcho(false), true);
    (void)quiet;
    gh::Settings& settings = gh::AppSettings();
    settings = gh::Settings{};
    std::string error;
    if (!settings.LoadText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", &error)) {
        Check(error.rfind("fuzz.json: ", 0) == 0);
        return 0;
    }

    gh::NetOptions net = gh::NetOptionsFromSettings();
    Check(net.maxBodyBytes >= 1 && net.maxBodyBytes <= gh::kMaxHttpBodyBytes);
    Check(Within(net.connectTimeoutSeconds, 0.1, 300) && Within(net.totalTimeoutSeconds, 0.1, 3600));

    for (gh::Difficulty d : gh::kAllDifficulties) {
        gh::DifficultySet set;
        if (gh::ReadDifficultySet(settings, d, &set, &error))
            for (float v : {set.walkSpeed, set.runSpeed, set.sightDistance, set.sightAngle, set.chaseTime, set.catchReach,
                            set.catchStoppingDistance, set.thrownStunMin, set.thrownStunMax, set.trapStunMin,
                            set.trapStunMax, set.staminaDrain})
                Check(std::isfinite(v));
        (void)gh::IsDifficultyOpen(d, 15, settings);
    }
    (void)gh::NightmareUnlockLevels(settings);
    for (float v : {gh::ChosenDifficultySet().walkSpeed, gh::ChosenDifficultySet().chaseTime}) Check(std::isfinite(v));

    if (auto v = gh::ads::OverrideNumber("ads.adSeconds")) Check(std::isfinite(*v));
    (void)gh::ads::OverrideBool("ads.fill");
    (void)gh::ads::OverrideString("ads.loadError");
    for (const char* key : {"layers", "screen.width", "render.scale", "ads.testMode"}) {
        (void)settings.GetNumber(key);
        (void)settings.GetString(key);
        (void)settings.GetBool(key);
    }

    // The command line's overrides over whatever the file holds: a non-finite number never gets in.
    for (const char* key : {"http.maxBodyBytes", "screen.width", "ads.fill", "a..b", "render"}) {
        (void)settings.Override(key, "12", &error);
        Check(!settings.Override(key, "nan", &error) || !settings.Find(key) || !settings.Find(key)->is_number());
    }
    return 0;
}
