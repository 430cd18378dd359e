// build.h - turns a parsed level into a scene file (JSON) and a top-down plan (PNG).
#pragma once
#include <array>
#include <map>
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

// One storey's floor plan for the minimap: floors, walls, doorways and furniture outlines, the
// image covering exactly the storey's bounds (StoreyBounds: x0, z0, x1, z1) with north up.
bool WriteFloorPlan(const Level& level, int storey, const std::string& pngPath, int pixelsPerMetre, std::string& error);
std::map<int, std::array<float, 4>> StoreyBounds(const Level& level);

// Where the scene looks for the minimap's plan of a storey (a content path).
inline std::string FloorPlanPath(int level, int storey) {
    return "plans/" + std::to_string(level) + "_storey" + std::to_string(storey) + ".png";
}

}  // namespace levelc
