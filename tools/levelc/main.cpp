// levelc: builds a level source into its scene file, bakes its navigation mesh and draws its plan.
//
//   levelc SOURCE.level OUT.json [--plan OUT.png] [--bake NAVCACHE] [--content DIR] [--overlay DIR] [--files LIST]
//          [--light-cache DIR]
// With --overlay the house's light is baked into the overlay's bake/ folder (kept under a hash
// of its inputs; --light-cache names a folder the machine's builds share, the browser build's
// builder too, which traces far slower). --files writes the files the level reads at run time (its navigation mesh, its
// light map and probes), one a line.
//
// Mistakes in the source are reported as file:line: message, and the exit status is 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/runtime.h"
#include "bake.h"
#include "build.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::fputs("usage: levelc SOURCE.level OUT.json [--plan OUT.png] [--bake NAVCACHE] [--content DIR] [--overlay DIR] [--files LIST]"
               " [--light-cache DIR]\n",
               stderr);
    return 2;
}

// Loads the built scene headless: templates and fields are checked, the navigation mesh is baked
// into the cache, and every goal must be reachable from the player's start.
bool Bake(const std::string& scenePath, const std::string& navCache, const std::string& content,
          const std::string& overlay, const levelc::Level& level, std::vector<std::string>& cacheFiles) {
    gh::SetLogEcho(false);
    std::vector<std::string> warnings;
    gh::SetLogListener([&](std::string_view text, bool warning) {
        if (warning) warnings.emplace_back(text);
    });
    gh::RuntimeOptions ro;
    ro.engine.prefsPath = "-";
    ro.engine.contentRoot = content;
    ro.navCacheFolder = navCache;
    gh::Runtime runtime(ro);
    if (!overlay.empty()) gh::AddContentOverlay(overlay);
    gh::LoadReport report;
    if (!gh::Scenes().LoadSceneFile(scenePath, {std::to_string(level.number), level.number + 2}, &report)) {
        std::fprintf(stderr, "%s: the built scene does not load:\n%s", level.file.c_str(), report.Text().c_str());
        return false;
    }
    if (const std::string& f = runtime.nav().LastBake().cacheFile; !f.empty()) cacheFiles.push_back(f);
    bool ok = true;
    for (auto& w : warnings) {
        std::fprintf(stderr, "%s: %s\n", level.file.c_str(), w.c_str());
    }
    gh::Object* player = gh::FindObject("Player");
    if (!player) {
        std::fprintf(stderr, "%s: the scene has no object named \"Player\"\n", level.file.c_str());
        return false;
    }
    const char* goals[] = {"GoldKey", "RedKey", "GreenKey", "SafeKey", "ItemForActivate", "ItemForDisactivate",
                           "Loot",    "Home",   "ActivateObj", "DisActivateObj"};
    gh::Vec3 start = player->Position();
    for (const char* name : goals) {
        gh::Object* goal = gh::FindObject(name);
        if (!goal) continue;
        std::vector<gh::Vec3> corners;
        if (!gh::FindPath(start, goal->Position(), corners)) {
            std::fprintf(stderr, "%s: \"%s\" cannot be reached from the player's start\n", level.file.c_str(), name);
            ok = false;
        }
    }
    // Each clown walks its patrol: every point must be in reach of the path from where it starts
    // (the furniture is in the bake: it must leave the way open).
    auto world = [&](const std::string& room, float x, float z) {
        const levelc::Room* r = level.FindRoom(room);
        return gh::Vec3(r->x + x, level.Elevation(r->storey), r->z + z);
    };
    for (auto& t : level.things) {
        if (t.kind != "clown") continue;
        gh::Vec3 from = world(t.room, t.x, t.z);
        for (size_t i = 0; i < t.patrol.size(); ++i) {
            gh::Vec3 to = world(t.patrol[i].first, t.patrol[i].second.x, t.patrol[i].second.z);
            std::vector<gh::Vec3> corners;
            bool found = gh::FindPath(from, to, corners);
            if (!found || corners.empty() || glm::distance(corners.back(), to) >= 0.5f) {
                std::fprintf(stderr, "%s:%d: the clown cannot walk to its patrol point %zu (in \"%s\")\n", level.file.c_str(),
                             t.line, i + 1, t.patrol[i].first.c_str());
                ok = false;
            }
        }
    }
    return ok;
}



// At most this many problems are listed; the rest are counted.
constexpr size_t kMaxListedErrors = 20;

// Makes the folder a file goes in; a bare file name needs none.
bool MakeFolderOf(const std::string& file, std::string& why) {
    fs::path parent = fs::path(file).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) why = "cannot create folder " + parent.string() + ": " + ec.message();
    return !ec;
}

int Run(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string source = argv[1], out = argv[2], plan, navCache, content, overlay, filesList, lightCache;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--plan") plan = next();
        else if (a == "--bake") navCache = next();
        else if (a == "--content") content = next();
        else if (a == "--overlay") overlay = next();
        else if (a == "--files") filesList = next();
        else if (a == "--light-cache") lightCache = next();
        else return Usage();
    }
    std::string readError;
    auto read = gh::ReadTextFile(source, &readError);
    if (!read) {
        std::fprintf(stderr, "%s (the level source)\n", readError.c_str());
        return 1;
    }
    const std::string& text = *read;
    std::vector<std::string> errors;
    auto level = levelc::Parse(text, source, errors);
    nlohmann::json scene;
    std::string contentDir = content.empty() ? gh::DefaultContentRoot() : content;
    if (level) scene = levelc::BuildScene(*level, contentDir, errors);
    if (!errors.empty()) {
        for (size_t i = 0; i < errors.size() && i < kMaxListedErrors; ++i) std::fprintf(stderr, "%s\n", errors[i].c_str());
        if (errors.size() > kMaxListedErrors)
            std::fprintf(stderr, "%s: ... and %zu more problem(s)\n", source.c_str(), errors.size() - kMaxListedErrors);
        return 1;
    }
    // The scene says which level it is, so a copy of it runs as that level with --scene-file.
    scene["level"] = level->number;
    std::vector<std::string> cacheFiles;
    if (!overlay.empty()) {
        levelc::BakeOptions bo;
        bo.contentDir = contentDir;
        bo.outputDir = overlay;
        bo.sharedCache = lightCache;
        levelc::BakeReport bake;
        std::string bakeError;
        if (!levelc::BakeLighting(scene, *level, bo, bake, bakeError)) {
            std::fprintf(stderr, "%s: light bake: %s\n", source.c_str(), bakeError.c_str());
            return 1;
        }
        cacheFiles.push_back(bake.lightmapFile);
        cacheFiles.push_back(bake.probesFile);
    }
    std::string why;
    if (!MakeFolderOf(out, why)) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), why.c_str());
        return 1;
    }
    std::string tmp = out + ".tmp";
    {
        // Compact: the browser build downloads every scene.
        std::ofstream file(tmp);
        file << scene.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        file.close();
        if (!file) {
            std::fprintf(stderr, "%s: cannot write %s\n", source.c_str(), tmp.c_str());
            fs::remove(tmp);
            return 1;
        }
    }
    if (!plan.empty()) {
        std::string err;
        if (!MakeFolderOf(plan, err) || !levelc::WritePlan(*level, plan, 24, err))
            std::fprintf(stderr, "%s: plan: %s\n", source.c_str(), err.c_str());
        // The minimap's plans go beside it, where the scene's content paths find them.
        for (auto& [storey, b] : levelc::StoreyBounds(*level)) {
            fs::path floor = fs::path(plan).parent_path() / fs::path(levelc::FloorPlanPath(level->number, storey)).filename();
            if (!levelc::WriteFloorPlan(*level, storey, floor.string(), 8, err))
                std::fprintf(stderr, "%s: plan: %s\n", source.c_str(), err.c_str());
        }
    }
    if (!navCache.empty() &&
        !Bake(tmp, navCache, content.empty() ? gh::DefaultContentRoot() : content, overlay, *level, cacheFiles)) {
        fs::remove(tmp);
        return 1;
    }
    // The cache files this level reads at run time (the browser build packs them with the level).
    if (!filesList.empty()) {
        std::string why;
        if (!MakeFolderOf(filesList, why)) {
            std::fprintf(stderr, "%s: %s\n", source.c_str(), why.c_str());
            return 1;
        }
        std::ofstream list(filesList);
        for (const std::string& f : cacheFiles) list << f << "\n";
    }
    std::error_code ec;
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", source.c_str(), out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever a source holds, the builder ends with a message, never an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "levelc: %s: %s\n", argc > 1 ? argv[1] : "", e.what());
        return 1;
    }
}
