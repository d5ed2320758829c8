#pragma once
// The time a test gives work that must take time in proportion to its
// input, sized so that the same work done quadratically takes many times
// longer. It is counted in processor time of the calling thread, so that a
// busy machine or a slow disk does not count; the sanitizer build runs such
// work several times slower.
#include <time.h>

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

// Processor time this thread has used since the stopwatch was made.
class CpuStopwatch {
 public:
  CpuStopwatch() : start_(Now()) {}
  std::chrono::nanoseconds Elapsed() const { return Now() - start_; }

 private:
  static std::chrono::nanoseconds Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
  std::chrono::nanoseconds start_;
};

}  // namespace testsupport
