// The path a trigger copy carries must reach the trigger as given: the
// trigger trims its field at both ends, so a path with a blank at either
// end is refused before any copy is made.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/hang_guard.h"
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

// What stands at the trigger's name is read only when it is a plain file
// of a program's size: a FIFO or a device is never waited on.
TEST(TriggerCopyPath, ATriggerThatIsNoPlainFileIsRefusedAtOnce) {
  char pattern[] = "/tmp/trigger-copy-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir / "huge";
  fs::copy_file(KESTRIN_PROGRAM, huge);
  fs::resize_file(huge, static_cast<std::uintmax_t>(kMaxTriggerProgramBytes) + 1);
  const struct {
    fs::path trigger;
    std::string reason;
  } cases[] = {
      {fifo, "it is a named pipe (FIFO), not a plain file"},
      {"/dev/zero", "it is a device, not a plain file"},
      {dir, "it is a folder, not a plain file"},
      {huge, "it is too large (over 64 MiB)"},
      {dir / "none", "it does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger.string());
    testsupport::HangGuard guard("reading the trigger", 5);
    EXPECT_EQ(MakeTriggerCopy(c.trigger.string(), (dir / "Site").string(), "/srv/site.j4m"),
              "Cannot read the trigger program " + c.trigger.string() + ": " + c.reason);
    EXPECT_FALSE(fs::exists(dir / "Site"));
  }
  fs::remove_all(dir);
}

}  // namespace
