// Whole numbers with grouped digits, and the process-wide thousands
// separator.
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// The separator is shared by the whole process, so it is set before anything is formatted. The
// smallest int64 is included because its magnitude does not fit in int64, so plain negation would
// overflow.
TEST(NumberFormat, DigitsGroupedInThrees) {
  plat::SetThousandSeparator(",");
  struct Case {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, ""},  // optional digits only: zero prints nothing
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-1234, "-1,234"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::FormatGroupedDigits(c.value), c.text) << c.value;
  plat::SetThousandSeparator(" ");
  EXPECT_EQ(plat::FormatGroupedDigits(1234567), "1 234 567");
  plat::SetThousandSeparator("");
  EXPECT_EQ(plat::FormatGroupedDigits(1234567), "1234567");
  plat::UseRegionalThousandSeparator();
  // The regional separator depends on the machine, so only its presence is checked.
  EXPECT_FALSE(plat::ThousandSeparator().empty());
}

}  // namespace
