#pragma once
// Fixed date formats, clock and time zone for targets that read dates, so
// that a run gives the same result for the same input.
#include <cstdlib>
#include <ctime>

#include "ftpbasics/orvex_dates.h"
#include "platform/locale_formats.h"
#include "platform/wall_clock.h"

namespace fuzzing {

inline bool FixDates() {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  plat::SetShortDateFormat("yyyy-mm-dd");
  plat::SetLongTimeFormat("hh:nn:ss");
  plat::LocalDateTime now;
  now.Year = 2026, now.Month = 6, now.Day = 15, now.Hour = 12;
  plat::SetFixedLocalNow(now);
  SetCurrentYearText("2026");
  return true;
}

}  // namespace fuzzing
