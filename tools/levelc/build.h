// build.h - turns a parsed level into a scene file (JSON) and a top-down plan (PNG).
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "level.h"

namespace levelc {

// The scene of a level. Problems found while placing (a doorway between rooms that do not touch,
// stairs leaving their room) are appended to errors as file:line: message.
// contentDir holds strings/levels.json (the task texts in ten languages) and the templates.
nlohmann::json BuildScene(Level& level, const std::string& contentDir, std::vector<std::string>& errors);

// A top-down plan of every storey side by side: walls, doors, padlocks and keys, beds, the clowns'
// patrol routes, the objective and the player's start. Pixels per metre as given.
bool WritePlan(const Level& level, const std::string& pngPath, int pixelsPerMetre, std::string& error);

}  // namespace levelc
