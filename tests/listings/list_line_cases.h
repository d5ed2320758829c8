#pragma once
// What the listing-line tables share: the expected outputs of one line, a
// check that runs it with IsDir set both ways, and a fixture with a fixed
// clock, time zone and formats so that date texts come out the same on every
// run and every machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse.h"
#include "platform/locale_formats.h"
#include "platform/wall_clock.h"

namespace listing_cases {

// Every output starts as this, so a test sees both what a layout sets and
// what it must leave alone.
inline const std::string kSentinel = "<untouched>";

enum class Dir { Keep, Yes, No };

// Expected outputs; nullopt means "stays as the caller passed it".
struct Expect {
  std::optional<std::string> name, size, date, link, attributes;
  Dir isDir = Dir::Keep;
};

struct LineCase {
  int serverType;
  std::string line;
  bool entry;
  Expect out;  // ignored when entry is false: then nothing may change
};

inline void Check(const LineCase& c, bool dirBefore) {
  std::string name = kSentinel, size = kSentinel, date = kSentinel, link = kSentinel, attributes = kSentinel;
  bool isDir = dirBefore;
  const bool result = ParseListLine(c.serverType, c.line, name, size, date, link, attributes, isDir);
  SCOPED_TRACE("kind " + std::to_string(c.serverType) + " line '" + c.line + "' IsDir before " +
               (dirBefore ? "true" : "false"));
  ASSERT_EQ(result, c.entry);
  const Expect keep;
  const Expect& e = c.entry ? c.out : keep;
  EXPECT_EQ(name, e.name.value_or(kSentinel));
  EXPECT_EQ(size, e.size.value_or(kSentinel));
  EXPECT_EQ(date, e.date.value_or(kSentinel));
  EXPECT_EQ(link, e.link.value_or(kSentinel));
  EXPECT_EQ(attributes, e.attributes.value_or(kSentinel));
  EXPECT_EQ(isDir, e.isDir == Dir::Keep ? dirBefore : e.isDir == Dir::Yes);
}

inline void CheckAll(const std::vector<LineCase>& cases) {
  for (const auto& c : cases) {
    Check(c, false);
    Check(c, true);
  }
}

// The clock stands at 2026-06-15 12:00 UTC; dates read yyyy-mm-dd hh:nn:ss.
class FixedListingDates : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    ASSERT_TRUE(plat::SetShortDateFormat("yyyy-mm-dd"));
    ASSERT_TRUE(plat::SetLongTimeFormat("hh:nn:ss"));
    plat::LocalDateTime now;
    now.Year = 2026, now.Month = 6, now.Day = 15, now.Hour = 12;
    plat::SetFixedLocalNow(now);
    SetCurrentYearText("2026");
  }
  void TearDown() override {
    plat::ClearFixedLocalNow();
    plat::UseRegionalFormats();
    ::unsetenv("TZ");
    ::tzset();
  }
};

}  // namespace listing_cases
