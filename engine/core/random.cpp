#include "engine/core/random.h"

#include <random>

namespace gh {

namespace {
std::mt19937_64& Source() {
    static std::mt19937_64 rng(1);
    return rng;
}
// Our own mapping from raw bits, so runs replay identically whatever the standard library does.
double Unit() { return double(Source()() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
double UnitInclusive() { return double(Source()() >> 11) * (1.0 / 9007199254740991.0); }  // [0, 1]
}  // namespace

void SeedRandom(uint64_t seed) { Source().seed(seed); }

float RandomRange(float a, float b) { return float(a + (double(b) - a) * UnitInclusive()); }

int RandomInt(int n) {
    if (n <= 0) return 0;
    int v = int(Unit() * n);
    return v >= n ? n - 1 : v;
}

int RandomRange(int a, int b) { return b <= a ? a : a + RandomInt(b - a); }

}  // namespace gh
