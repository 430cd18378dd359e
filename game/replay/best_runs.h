// best_runs.h - each level's best winning time, kept in the store ("BestTime1".."BestTime15",
// seconds of game time from the level's start to its win; windows that stop the game do not
// count), and how the level choice writes one.
// Depends on: engine/core (store), game/foundation (keys).
#pragma once
#include <string>

namespace gh {

// The level's best time, or 0 when it was never won (or the level is not one of the fifteen).
float BestTime(int level);
// Keeps the time when the level has none yet or it is faster; true when it was kept.
bool KeepBestTime(int level, float seconds);
// "0:42.37", "12:05.10": minutes, seconds and hundredths (cut, never rounded to a better time),
// at most "99:59.99".
std::string FormatRunTime(float seconds);

}  // namespace gh
