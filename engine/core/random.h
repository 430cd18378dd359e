// random.h - the one seeded random source of a run, so a seed and an input timeline replay exactly.
#pragma once
#include <cstdint>

namespace gh {

void SeedRandom(uint64_t seed);
// Real range [a, b], both ends included.
float RandomRange(float a, float b);
// Integer range [0, n), n excluded; 0 when n <= 0.
int RandomInt(int n);
// Integer range [a, b), b excluded.
int RandomRange(int a, int b);

}  // namespace gh
