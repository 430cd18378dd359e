// bake.h - the house's light, baked once by the level builder.
//
// Walls, floors, ceilings, stairs, rails and the still furniture get a light map: the lamps and
// the moon through the windows with soft shadows (the furniture, beds, doors and window frames
// cast them too), ambient occlusion and one bounce. Probes a few per room hold the light that moving things take at run time. A few lamps
// of each house flicker: their share goes into the light map's alpha, so the game can dim it.
//
// The result is the same bytes for the same scene whatever the number of threads, and it is kept
// under a hash of everything it depends on: an unchanged level is read back, not baked again.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "level.h"

namespace levelc {

struct BakeOptions {
    std::string contentDir;   // the textures, for the surfaces' colours
    std::string outputDir;    // the built content root: files go to its bake/ folder
    float texelsPerMetre = 5.0f;
    int threads = 0;          // 0: one per core
    int maxAtlasSize = 2048;  // the density drops until the charts fit
    bool ownTree = false;     // trace with our own ray tree even where the library is (to compare)
    // A folder shared by the builds of this machine (the desktop's and the browser's): a bake
    // found there under its hash is copied, not traced again; a new one is left there too.
    std::string sharedCache;
};

struct BakeReport {
    bool baked = false;             // false: found under its hash, nothing traced
    bool fromSharedCache = false;   // found in the shared cache (and copied beside the scene)
    std::string lightmapFile;       // file system paths of what the level reads
    std::string probesFile;
    std::string lightmapContent;    // the same as content paths (what the scene names)
    std::string probesContent;
    uint64_t inputHash = 0;
    int atlasWidth = 0, atlasHeight = 0;
    int charts = 0, texels = 0, probes = 0, flickering = 0;
    int pieces = 0;  // light-mapped furniture
    float texelsPerMetre = 0;
};

// Bakes the built scene's light and writes, into the scene, where each lit box finds its chart,
// which lights are baked and which flicker, and the files' names. False with a message when the
// files cannot be written.
bool BakeLighting(nlohmann::json& scene, const Level& level, const BakeOptions& options, BakeReport& report,
                  std::string& error);

}  // namespace levelc
