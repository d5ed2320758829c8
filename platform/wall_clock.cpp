#include "platform/wall_clock.h"

#include <sys/time.h>

#include <ctime>
#include <mutex>
#include <optional>

namespace plat {
namespace {

std::mutex g_mutex;
std::optional<LocalDateTime> g_fixed;

bool FromTm(const std::tm& tm, LocalDateTime& out) {
  out.Year = tm.tm_year + 1900;
  out.Month = tm.tm_mon + 1;
  out.Day = tm.tm_mday;
  out.Hour = tm.tm_hour;
  out.Minute = tm.tm_min;
  // A leap second shows as the last second of its minute.
  out.Second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  out.Millisecond = 0;
  return true;
}

}  // namespace

LocalDateTime LocalNow() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_fixed) return *g_fixed;
  }
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t secs = tv.tv_sec;
  LocalDateTime out;
  if (localtime_r(&secs, &tm) != nullptr) {
    FromTm(tm, out);
    out.Millisecond = static_cast<int>(tv.tv_usec / 1000);
  }
  return out;
}

void SetFixedLocalNow(const LocalDateTime& moment) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fixed = moment;
}

void ClearFixedLocalNow() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fixed.reset();
}

bool UnixSecondsToLocal(std::int64_t seconds, LocalDateTime& out) {
  // Beyond about +-290 billion years time_t arithmetic inside the C library
  // overflows; the calendar only needs years 1 to 9999 anyway.
  constexpr std::int64_t kLimit = 400LL * 366 * 86400 * 25;  // ~10,000 years
  if (seconds > kLimit || seconds < -kLimit) return false;
  time_t secs = static_cast<time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return false;
  return FromTm(tm, out);
}

}  // namespace plat
