// random.h - the one seeded random source of a run, so a seed and an input timeline replay exactly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace gh {

void SeedRandom(uint64_t seed);
// The source's whole state as text, to go on from the same point later (a kept run).
std::string RandomState();
// False (and nothing changes) for text that is not a state RandomState wrote.
bool SetRandomState(std::string_view state);
bool RandomStateValid(std::string_view state);
// Real range [a, b], both ends included.
float RandomRange(float a, float b);
// Integer range [0, n), n excluded; 0 when n <= 0.
int RandomInt(int n);
// Integer range [a, b), b excluded.
int RandomRange(int a, int b);

}  // namespace gh
