// difficulty.h - the difficulty levels: each a named set of the clown's numbers and the player's
// stamina drain, kept in content/settings.json under "difficulty". Normal is the game as built.
#pragma once
#include <string>
#include <string_view>

namespace gh {

class Settings;

// Stored as steps from Normal, so a store written before difficulty existed reads Normal.
enum class Difficulty : int { Easy = -1, Normal = 0, Hard = 1, Nightmare = 2 };
inline constexpr Difficulty kAllDifficulties[] = {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard,
                                                  Difficulty::Nightmare};

struct DifficultySet {
    float walkSpeed = 2.0f;               // m/s on patrol
    float runSpeed = 5.0f;                // m/s in a chase
    float sightDistance = 30.0f;          // m, length of the sight ray
    float sightAngle = 161.0f;            // degrees off the clown's forward, strictly below
    float chaseTime = 13.5f;              // s a chase lasts
    float catchReach = 3.05f;             // m, strictly below catches
    float catchStoppingDistance = 3.2f;   // m, where the clown stops once it caught
    float thrownStunMin = 3.0f, thrownStunMax = 5.0f;  // s
    float trapStunMin = 5.0f, trapStunMax = 7.0f;      // s
    float staminaDrain = 20.0f;           // per second of running
};

// "easy", "normal", "hard", "nightmare".
std::string_view DifficultyName(Difficulty d);
// The translation key of its name in the options ("Difficulty.Easy"...).
std::string DifficultyTextKey(Difficulty d);

// Reads one set from settings "difficulty.<name>". Every number must be there, finite and in
// range; otherwise false with a message naming the key. The set is left untouched then.
bool ReadDifficultySet(const Settings& settings, Difficulty d, DifficultySet* out, std::string* error);

// Finishing this many levels opens Nightmare ("difficulty.nightmareUnlockLevels", default 15).
int NightmareUnlockLevels(const Settings& settings);
bool IsDifficultyOpen(Difficulty d, int completedLevels, const Settings& settings);

// The stored choice, Normal for a value off the list or a locked Nightmare.
Difficulty ChosenDifficulty();
void StoreDifficulty(Difficulty d);
// The chosen set from the application settings; a broken set logs once and plays Normal's
// built-in numbers, so the game never stops on a bad settings file.
DifficultySet ChosenDifficultySet();

}  // namespace gh
