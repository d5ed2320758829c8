// The line that tells which files of a run did not go up and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uploader/run_summary.h"

namespace {

// Feeds hand-built result lists to RunSummaryText and compares the whole line, so wording, order
// and punctuation are all pinned.
TEST(RunSummary, CountsNamesAndReasons) {
  using O = TFileOutcome;
  struct Case {
    std::vector<TFileResult> results;
    std::string text;
  };
  // The noun follows the total and the verb the count that did not go up: "1 of 3 files was", "2
  // of 2 files were". A cancelled file without a reason shows "cancelled".
  const Case cases[] = {
      {{}, ""},
      {{{"a.txt", O::uploaded, ""}}, ""},
      {{{"b.txt", O::failed, "550 b.txt: Permission denied"}},
       "1 of 1 file was not uploaded: b.txt (550 b.txt: Permission denied)"},
      {{{"a.txt", O::uploaded, ""}, {"b.txt", O::failed, "550 b.txt: Permission denied"}, {"c.txt", O::uploaded, ""}},
       "1 of 3 files was not uploaded: b.txt (550 b.txt: Permission denied)"},
      {{{"a.txt", O::failed, "aborted"}, {"b.txt", O::cancelled, ""}},
       "2 of 2 files were not uploaded: a.txt (aborted), b.txt (cancelled)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunSummaryText(c.results), c.text);
  }
}

}  // namespace
