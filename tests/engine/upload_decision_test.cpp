#include "engine/upload_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UploadDecision, SizeReplies) {
  struct Case {
    std::string reply;
    bool ok;
    std::int64_t size;
  } cases[] = {
      {"213 0", true, 0},
      {"213 1048576", true, 1048576},
      {"213 3221225472", true, 3221225472LL},       // 3 GiB: past 32 bits
      {"213 6442450944", true, 6442450944LL},       // 6 GiB
      {"213 9223372036854775807", true, 9223372036854775807LL},
      {"213 9223372036854775808", false, 0},        // does not fit
      {"213 99999999999999999999", false, 0},
      {"213 ", false, 0},
      {"213", false, 0},
      {"213 12 bytes", false, 0},
      {"213 -5", false, 0},
      {"213 +5", false, 0},
      {"213  5", false, 0},
      {"213 5\t", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::int64_t size = -1;
    EXPECT_EQ(ParseSizeReply(c.reply, size), c.ok);
    if (c.ok) {
      EXPECT_EQ(size, c.size);
    }
  }
}

TEST(UploadDecision, AnswersSizesAndTypes) {
  constexpr std::int64_t GiB = 1024LL * 1024 * 1024;
  struct Case {
    std::string answer;
    bool binary;
    std::int64_t remote, local;
    TUploadStart expected;
  } cases[] = {
      {"Resume", true, 1000, 5000, uploadResume},
      {"Resume", true, 3 * GiB, 5 * GiB, uploadResume},
      {"Resume", true, 5000, 5000, uploadComplete},       // nothing left to send
      {"Resume", false, 5000, 5000, uploadResumeAsNew},  // ASCII: equal counts prove nothing
      {"Resume", true, 6000, 5000, uploadResumeRefused},  // not a part of this file
      {"Resume", false, 1000, 5000, uploadResumeAsNew},  // ASCII counts differ: the whole file
      {"Resume", false, 6000, 5000, uploadResumeAsNew},
      {"Resume", false, kRemoteSizeUnknown, 5000, uploadResumeAsNew},
      {"Resume", true, kRemoteSizeUnknown, 5000, uploadResumeRefused},  // no offset known
      {"Overwrite", false, kRemoteSizeUnknown, 5000, uploadFromStart},
      {"Resume", true, 5 * GiB, 3 * GiB, uploadResumeRefused},
      {"Overwrite", true, 1000, 5000, uploadFromStart},
      {"Overwrite", false, 9000, 5000, uploadFromStart},
      {"", true, 1000, 5000, uploadFromStart},
      {"resume", true, 1000, 5000, uploadSkip},  // compared exactly
      {"Cancel", true, 1000, 5000, uploadSkip},
      {"Skip", false, 1000, 5000, uploadSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + " binary " + std::to_string(c.binary) + " remote " + std::to_string(c.remote) +
                 " local " + std::to_string(c.local));
    EXPECT_EQ(DecideUploadStart(c.answer, c.binary, c.remote, c.local), c.expected);
    // A site that can resume decides the same.
    EXPECT_EQ(DecideUploadStart(c.answer, true, c.binary, c.remote, c.local), c.expected);
  }
}

TEST(UploadDecision, SiteThatCannotResumeSendsTheWholeFileForAResume) {
  struct Case {
    std::string answer;
    bool binary;
    std::int64_t remote;
    TUploadStart expected;
  } cases[] = {
      {"Resume", true, 1000, uploadResumeUnsupported},
      {"Resume", true, 5000, uploadResumeUnsupported},  // no claim that the copy is whole
      {"Resume", false, 1000, uploadResumeUnsupported},
      {"Resume", true, kRemoteSizeUnknown, uploadResumeUnsupported},
      {"Overwrite", true, 1000, uploadFromStart},
      {"", true, kRemoteSizeUnknown, uploadFromStart},
      {"Cancel", true, 1000, uploadSkip},
      {"resume", true, 1000, uploadSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + " binary " + std::to_string(c.binary) + " remote " + std::to_string(c.remote));
    EXPECT_EQ(DecideUploadStart(c.answer, false, c.binary, c.remote, 5000), c.expected);
  }
}

}  // namespace
