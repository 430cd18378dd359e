// Any bytes given as an input timeline: parsed or refused with file:line, never a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "app/automation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<gh::TimelineAction> actions;
    std::string error;
    if (!gh::ParseTimeline(text, "fuzz.txt", actions, error) && error.rfind("fuzz.txt:", 0) != 0) __builtin_trap();
    return 0;
}
