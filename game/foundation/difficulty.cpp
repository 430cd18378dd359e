/*
 * Turns the stored difficulty choice into a checked set of numbers. ChosenDifficulty reads the
 * choice from the store, and ChosenDifficultySet passes it to ReadDifficultySet, which takes the
 * matching block from the settings whole or not at all. The choice and the numbers are looked up
 * again on each call, so a caller holding a set, as ClownsAI does from its start, keeps the old
 * numbers until it asks again.
 */
#include "game/foundation/difficulty.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "game/foundation/keys.h"

namespace gh {

// These names are also the keys under "difficulty" in the settings, so changing one here means
// renaming its block there.
std::string_view DifficultyName(Difficulty d) {
    switch (d) {
        case Difficulty::Easy: return "easy";
        case Difficulty::Normal: return "normal";
        case Difficulty::Hard: return "hard";
        case Difficulty::Nightmare: return "nightmare";
    }
    // Reached only by a value cast from outside the enum.
    return "normal";
}

std::string DifficultyTextKey(Difficulty d) {
    switch (d) {
        case Difficulty::Easy: return "Difficulty.Easy";
        case Difficulty::Normal: return "Difficulty.Normal";
        case Difficulty::Hard: return "Difficulty.Hard";
        case Difficulty::Nightmare: return "Difficulty.Nightmare";
    }
    return "Difficulty.Normal";
}

bool ReadDifficultySet(const Settings& settings, Difficulty d, DifficultySet* out, std::string* error) {
    const std::string base = "difficulty." + std::string(DifficultyName(d));
    const nlohmann::json* block = settings.Find(base);
    if (!block || !block->is_object()) {
        if (error) *error = "settings.json: \"" + base + "\" is missing or not an object";
        return false;
    }
    // Filled on the side and copied to the caller after the last check, so a failure halfway
    // through cannot leave a mix of old and new numbers.
    DifficultySet s;
    struct Number {
        const char* key;
        float* value;
        float min, max;
    };
    // Ties each key to its member and limits. A member added to DifficultySet needs a row here, or
    // it keeps its default without any error.
    const Number numbers[] = {
        {"walkSpeed", &s.walkSpeed, 0.1f, 20},           {"runSpeed", &s.runSpeed, 0.1f, 20},
        {"sightDistance", &s.sightDistance, 0.5f, 500},   {"sightAngle", &s.sightAngle, 1, 180},
        {"chaseTime", &s.chaseTime, 0.1f, 600},           {"catchReach", &s.catchReach, 0.1f, 20},
        {"catchStoppingDistance", &s.catchStoppingDistance, 0, 20},
        {"thrownStunMin", &s.thrownStunMin, 0, 60},       {"thrownStunMax", &s.thrownStunMax, 0, 60},
        {"trapStunMin", &s.trapStunMin, 0, 60},           {"trapStunMax", &s.trapStunMax, 0, 60},
        {"staminaDrain", &s.staminaDrain, 0, 1000},
    };
    for (const Number& n : numbers) {
        const std::string where = "settings.json: \"" + base + "." + n.key + "\"";
        auto it = block->find(n.key);
        if (it == block->end() || !it->is_number()) {
            if (error) *error = where + " is missing or not a number";
            return false;
        }
        const double v = it->get<double>();
        // NaN compares false against both limits and would pass the range test, hence the separate
        // finite check.
        if (!std::isfinite(v) || v < n.min || v > n.max) {
            if (error) *error = where + " is " + it->dump() + ", outside " + std::to_string(n.min) + ".." + std::to_string(n.max);
            return false;
        }
        *n.value = float(v);
    }
    // Needs both ends of each pair, so it waits until the loop has read them all. Equal ends are
    // accepted.
    if (s.thrownStunMin > s.thrownStunMax || s.trapStunMin > s.trapStunMax) {
        if (error) *error = "settings.json: \"" + base + "\": a stun minimum is above its maximum";
        return false;
    }
    *out = s;
    return true;
}

int NightmareUnlockLevels(const Settings& settings) {
    // The fraction is cut off: 15.9 counts as 15.
    return int(settings.GetNumber("difficulty.nightmareUnlockLevels", 15));
}

// With the default of 15, Nightmare is closed at 14 completed levels and open at 15.
bool IsDifficultyOpen(Difficulty d, int completedLevels, const Settings& settings) {
    return d != Difficulty::Nightmare || completedLevels >= NightmareUnlockLevels(settings);
}

Difficulty ChosenDifficulty() {
    const int stored = Store().GetInt(keys::kDifficulty);
    // Matching against the list keeps a stray number such as 7 from becoming a Difficulty. A
    // locked Nightmare is played as Normal but stays in the store, so it takes effect once enough
    // levels are completed.
    for (Difficulty d : kAllDifficulties)
        if (int(d) == stored)
            return IsDifficultyOpen(d, Store().GetInt(keys::kCompletedLevels), AppSettings()) ? d : Difficulty::Normal;
    return Difficulty::Normal;
}

// Stores the choice without asking whether it is open; ChosenDifficulty decides that on reading.
void StoreDifficulty(Difficulty d) { Store().SetInt(keys::kDifficulty, int(d)); }

DifficultySet ChosenDifficultySet() {
    DifficultySet set;
    std::string error;
    if (!ReadDifficultySet(AppSettings(), ChosenDifficulty(), &set, &error)) {
        // Static, so the warning appears once per run of the program however many clowns ask for
        // their numbers.
        static bool told = false;
        if (!told) LogWarning(error + "; playing Normal's built-in numbers");
        told = true;
        return DifficultySet{};
    }
    return set;
}

}  // namespace gh
