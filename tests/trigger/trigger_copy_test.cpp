// The path a trigger copy carries must reach the trigger as given: the
// trigger trims its field at both ends, so a path with a blank at either
// end is refused before any copy is made.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "trigger/trigger_copy.h"

namespace fs = std::filesystem;

namespace {

TEST(TriggerCopyPath, BlanksAtEitherEndAreRefused) {
  const struct {
    const char* what;
    std::string path;
    std::string message;
  } cases[] = {
      {"a blank at its start", " /srv/site.j4m", "The profile's path begins with a blank, which the trigger would drop."},
      {"blanks at its start", "   /srv/site.j4m", "The profile's path begins with a blank, which the trigger would drop."},
      {"a blank at its end", "/srv/site.j4m ", "The profile's path ends in a blank, which the trigger would drop."},
      {"a blank alone", " ", "The profile's path begins with a blank, which the trigger would drop."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProfileFieldProblem(c.path), c.message);
  }
  EXPECT_EQ(ProfileFieldProblem("/srv/my site.j4m"), "");
  EXPECT_EQ(ProfileFieldProblem("site.j4m"), "");
}

TEST(TriggerCopyPath, NoCopyIsMadeForAPathWithALeadingBlank) {
  char pattern[] = "/tmp/trigger-copy-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path copy = dir / "Site";
  EXPECT_EQ(MakeTriggerCopy(KESTRIN_PROGRAM, copy.string(), " /srv/site.j4m"),
            "The profile's path begins with a blank, which the trigger would drop.");
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::is_empty(dir));
  ASSERT_EQ(MakeTriggerCopy(KESTRIN_PROGRAM, copy.string(), "/srv/site.j4m"), "");
  EXPECT_TRUE(fs::exists(copy));
  fs::remove_all(dir);
}

}  // namespace
