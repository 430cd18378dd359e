// Any bytes given as a level source: the builder names each problem as file:line, or builds a scene
// that is valid JSON with every number finite and draws its plans. Nothing is written to disk (the
// plans go to /dev/null), so a long run leaves no files around.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build.h"
#include "level.h"

namespace {
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool AllFinite(const nlohmann::json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& e : j)
            if (!AllFinite(e)) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = "fuzz.level";
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    auto level = levelc::Parse(text, file, errors);
    nlohmann::json scene;
    if (level) scene = levelc::BuildScene(*level, GH_FUZZ_CONTENT_DIR, errors);
    for (const std::string& e : errors) Check(e.rfind(file + ":", 0) == 0);
    if (!errors.empty()) return 0;
    Check(level.has_value());
    Check(AllFinite(scene));
    (void)scene.dump();  // strict: a text that is not UTF-8 throws, and the fuzzer reports it

    std::string why;
    (void)levelc::WritePlan(*level, "/dev/null", 24, why);
    for (auto& [storey, bounds] : levelc::StoreyBounds(*level)) {
        for (float b : bounds) Check(std::isfinite(b));
        (void)levelc::WriteFloorPlan(*level, storey, "/dev/null", 8, why);
    }
    return 0;
}
