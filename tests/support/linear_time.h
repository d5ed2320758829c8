#pragma once
// The time a test gives work that must take time in proportion to its
// input, sized so that the same work done quadratically takes many times
// longer. The sanitizer build runs such work several times slower.
#include <chrono>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
#define HARBOR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARBOR_TEST_SANITIZED 1
#endif
#endif

#ifdef HARBOR_TEST_SANITIZED
inline constexpr std::chrono::milliseconds kLinearWorkLimit{5000};
#else
inline constexpr std::chrono::milliseconds kLinearWorkLimit{1000};
#endif

}  // namespace testsupport
