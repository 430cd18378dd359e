// best_runs.cpp - best times per level.
#include "game/replay/best_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/core/store.h"
#include "game/foundation/keys.h"

namespace gh {

namespace {
bool IsLevel(int level) { return level >= 1 && level <= int(std::size(keys::kBestTime)); }
}  // namespace

float BestTime(int level) {
    if (!IsLevel(level)) return 0.0f;
    const float t = Store().GetFloat(keys::kBestTime[level - 1]);
    // A hand-edited store may hold nonsense; it counts as no time at all.
    return std::isfinite(t) && t > 0.0f ? t : 0.0f;
}

bool KeepBestTime(int level, float seconds) {
    if (!IsLevel(level) || !std::isfinite(seconds) || seconds <= 0.0f) return false;
    const float best = BestTime(level);
    if (best > 0.0f && seconds >= best) return false;
    Store().SetFloat(keys::kBestTime[level - 1], seconds);
    return true;
}

std::string FormatRunTime(float seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0f) seconds = 0.0f;
    // A house takes minutes; anything past 99:59.99 shows as that, so the tile's row holds it.
    const long long hundredths = std::min(static_cast<long long>(std::floor(double(seconds) * 100.0)), 599999LL);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

}  // namespace gh
