// ads_config.h - private: what the simulated services answer, read from the simulation file and
// the "ads.*" setting overrides.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/ads_services.h"

namespace gh::ads {

enum class ShowOutcome { Completed, Skipped, Unknown, Failed };
const char* NameOf(ShowOutcome o);
bool ParseOutcome(std::string_view text, ShowOutcome& out);

// An advertising-service placement. Lists are taken in turn, one entry per load (or show); the
// last entry repeats, so [false, false, true] fails twice and then fills for good.
struct PlacementSim {
    std::vector<bool> fill{true};
    AdLoadError loadError = AdLoadError::NO_FILL;
    std::string loadMessage = "no test advertisement for this placement";
    std::vector<ShowOutcome> show{ShowOutcome::Completed};
    AdShowError showError = AdShowError::PLAYBACK_FAILED;
    std::string showMessage = "the test video could not be played";
};

// A mediation ad unit.
struct UnitSim {
    std::vector<bool> fill{true};
    int loadErrorCode = 204;
    std::vector<bool> ready{true};  // a filled unit reports ready (per load)
    std::vector<ShowOutcome> show{ShowOutcome::Completed};
    int displayErrorCode = 500;
};

struct SimConfig {
    std::string source;  // where it was read from, for messages
    int answerDelayFrames = 6;
    float answerDelaySeconds = 0.4f;
    float adSeconds = 5.0f;         // countdown before the close button
    float autoCloseSeconds = 10.0f; // live runs: closes by itself this long after the countdown

    bool initialize = true;
    AdInitError initError = AdInitError::INTERNAL;
    std::string initMessage = "the test service refused to start";
    PlacementSim placementDefault;
    std::map<std::string, PlacementSim, std::less<>> placements;
    bool bannerFill = true;
    std::string bannerError = "no test banner for this placement";

    UnitSim unitDefault;
    std::map<std::string, UnitSim, std::less<>> units;
    bool mediationBannerFill = true;

    const PlacementSim& Placement(std::string_view id) const;
    const UnitSim& Unit(std::string_view id) const;
};

// Reads the file named by "ads.simulationFile" (a content path, or a file path for testers).
// Problems are logged as warnings naming the file and the key; what is broken keeps its default.
SimConfig LoadSimConfig();
// Parses one document; problems go to `problems` as "file: key: message".
SimConfig ParseSimConfig(const std::string& text, const std::string& source, std::vector<std::string>& problems);

// Setting overrides ("ads.fill" and friends); empty when not set or not readable (warned once).
std::optional<bool> OverrideBool(std::string_view key);
std::optional<double> OverrideNumber(std::string_view key);
std::optional<std::string> OverrideString(std::string_view key);

}  // namespace gh::ads
