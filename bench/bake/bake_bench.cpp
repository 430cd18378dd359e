// The light bake of the fifteen houses, as the build runs it (with Embree, on 1 or 2 threads), and
// one house with our own ray tree (what the browser build's builder uses) beside the library.
// Each run bakes from scratch into a fresh folder: nothing comes from the cache.
//   taskset -c 0,1 build/release/bench/bake/bake_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bake.h"
#include "build.h"

namespace {

namespace fs = std::filesystem;
const std::string kContent = GH_BENCH_CONTENT_DIR;

struct Source {
    levelc::Level level;
    nlohmann::json scene;
};

// Parsed and built once: the bench times the bake alone.
const std::vector<Source>& Levels() {
    static const std::vector<Source> levels = [] {
        std::vector<Source> out;
        for (int n = 1; n <= 15; ++n) {
            const std::string file = kContent + "/levels/" + std::to_string(n) + ".level";
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            std::vector<std::string> errors;
            auto level = levelc::Parse(text.str(), file, errors);
            if (!level) continue;
            Source s{*level, levelc::BuildScene(*level, kContent, errors)};
            s.level = *level;
            if (errors.empty()) out.push_back(std::move(s));
        }
        return out;
    }();
    return levels;
}

bool BakeOne(const Source& s, int threads, bool ownTree, const fs::path& dir, levelc::BakeReport& report) {
    nlohmann::json scene = s.scene;
    levelc::BakeOptions o;
    o.contentDir = kContent;
    o.outputDir = dir.string();
    o.threads = threads;
    o.ownTree = ownTree;
    std::string error;
    return levelc::BakeLighting(scene, s.level, o, report, error);
}

void BM_BakeAllLevels(benchmark::State& state) {
    const int threads = int(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("gh_bake_bench_" + std::to_string(::getpid()));
    int64_t texels = 0, pieces = 0;
    for (auto _ : state) {
        fs::remove_all(dir);
        for (const Source& s : Levels()) {
            levelc::BakeReport r;
            if (!BakeOne(s, threads, false, dir, r)) state.SkipWithError("bake failed");
            texels += r.texels;
            pieces += r.pieces;
        }
    }
    fs::remove_all(dir);
    state.counters["levels"] = double(Levels().size());
    state.counters["texels"] = benchmark::Counter(double(texels), benchmark::Counter::kAvgIterations);
    state.counters["furniture"] = benchmark::Counter(double(pieces), benchmark::Counter::kAvgIterations);  // light-mapped pieces
}
BENCHMARK(BM_BakeAllLevels)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_BakeLevel14(benchmark::State& state) {
    const bool own = state.range(0) != 0;
    const fs::path dir = fs::temp_directory_path() / ("gh_bake_bench14_" + std::to_string(::getpid()));
    const Source* s = nullptr;
    for (const Source& l : Levels())
        if (l.level.number == 14) s = &l;
    if (!s) return state.SkipWithError("no level 14");
    for (auto _ : state) {
        fs::remove_all(dir);
        levelc::BakeReport r;
        if (!BakeOne(*s, 1, own, dir, r)) state.SkipWithError("bake failed");
    }
    fs::remove_all(dir);
    state.SetLabel(own ? "own ray tree" : "library");
}
BENCHMARK(BM_BakeLevel14)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
