// alloc_count.h - counts every heap allocation of the main thread while switched on: malloc,
// calloc, realloc and the aligned kinds (operator new, Bullet, Detour and stb all end there).
// Link alloc_count.cpp into the binary; it replaces the C allocator's entry points. Not
// available under the address sanitizer, which owns those entry points itself.
#pragma once
#include <cstdint>

namespace gh::alloc_count {

// False in sanitizer builds: Count() then stays 0 and callers should skip their check.
bool Available();
// Counting covers the calling thread (the one that switched it on) only.
void Start();
void Stop();
uint64_t Count();

}  // namespace gh::alloc_count
