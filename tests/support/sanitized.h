// True in the sanitizer build, where the tests that need a real GL context step aside: the GL
// driver is not instrumented and its own start-up allocations read as leaks.
#pragma once

namespace gh::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace gh::test
