#pragma once
// The local calendar clock: today's date and the time of day as the user's
// time zone sees them. Tests fix it so that dates near "now" (listing lines
// without a year, the two-digit-year window, cache ages) come out the same
// on every run.
#include <cstdint>

namespace plat {

// A moment broken down in local time. Month and Day count from 1.
struct LocalDateTime {
  int Year = 1970;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// The current local date and time (the fixed moment while one is set).
LocalDateTime LocalNow();

// Fixes the moment LocalNow answers until ClearFixedLocalNow.
void SetFixedLocalNow(const LocalDateTime& moment);
void ClearFixedLocalNow();

// Seconds since 1970-01-01 00:00:00 UTC as a local date and time, in 64 bits.
// False when the moment lies outside what the calendar functions can hold.
bool UnixSecondsToLocal(std::int64_t seconds, LocalDateTime& out);

}  // namespace plat
