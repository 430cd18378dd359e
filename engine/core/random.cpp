#include "engine/core/random.h"

#include <random>
#include <sstream>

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

std::string RandomState() {
    std::ostringstream out;
    out << Source();
    return out.str();
}

namespace {
bool ReadState(std::string_view state, std::mt19937_64& into) {
    // 312 words and the position: a few kilobytes at most.
    if (state.empty() || state.size() > 16384) return false;
    std::istringstream in{std::string(state)};
    in >> into;
    if (in.fail()) return false;
    in >> std::ws;
    return in.eof();
}
}  // namespace

bool SetRandomState(std::string_view state) {
    std::mt19937_64 read;
    if (!ReadState(state, read)) return false;
    Source() = read;
    return true;
}

bool RandomStateValid(std::string_view state) {
    std::mt19937_64 read;
    return ReadState(state, read);
}

float RandomRange(float a, float b) { return float(a + (double(b) - a) * UnitInclusive()); }

int RandomInt(int n) {
    if (n <= 0) return 0;
    int v = int(Unit() * n);
    return v >= n ? n - 1 : v;
}

int RandomRange(int a, int b) { return b <= a ? a : a + RandomInt(b - a); }

}  // namespace gh
