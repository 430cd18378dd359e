// furnish.h - the furniture kit as the builder sees it, and the placing of pieces in rooms: the
// level's own furniture statements first, then what each room's kind calls for.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "level.h"

namespace levelc {

struct KitBox {
    float cx = 0, cy = 0, cz = 0;  // centre relative to the piece's origin, in the game's axes
    float hx = 0, hy = 0, hz = 0;  // half extents
};

struct KitPiece {
    std::string name;       // file name without .glb
    std::string kind;       // furniture, prop, bed, ...
    std::string placement;  // wall, corner, center, ceiling, floor
    std::vector<std::string> rooms;
    float width = 0, depth = 0, height = 0;  // footprint along the piece's x and z; height
    bool throwable = false;
    std::vector<KitBox> boxes;
};

// Reads the root extras and the COL_ boxes from a binary glTF's JSON chunk.
bool ReadKitPiece(const std::string& glbPath, KitPiece& out, std::string& error);

// Every furniture piece of DIR/models/*.glb, by name.
std::map<std::string, KitPiece> LoadKit(const std::string& contentDir);

// Places the level's furniture statements and furnishes the rooms that have a kind, into
// level.placed. The doorways must be resolved (their centres known). Automatic pieces keep clear of
// doorways, windows, stairs, the explicit pieces and everything else placed in the room, and never
// cut a room's doorways and goals off from each other. Mistakes of the source go to errors.
void Furnish(Level& level, const std::map<std::string, KitPiece>& kit, std::vector<std::string>& errors);

}  // namespace levelc
