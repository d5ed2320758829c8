// The control connection's reading side without a network: read chunks go
// in, the reply lines that reach a handler come out.
#include "engine/reply_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct ChunkCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> dispatched;
  bool overflow = false;
};

// What the engine does with each read: append, take lines, keep the finals.
std::vector<std::string> Feed(TReplyAssembler& a, const std::vector<std::string>& chunks, bool& overflow) {
  std::vector<std::string> out;
  overflow = false;
  for (const std::string& chunk : chunks) {
    bool ok = a.Append(chunk);
    std::string line;
    while (a.NextLine(line))
      if (a.Classify(line) == TReplyAssembler::LineKind::Final) out.push_back(line);
    if (!ok) {
      overflow = true;
      break;
    }
  }
  return out;
}

const std::string kLongest(TReplyAssembler::MaxLineLength, 'x');

class ReadChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ReadChunks, DispatchTheseLines) {
  const ChunkCase& c = GetParam();
  TReplyAssembler a;
  bool overflow = false;
  EXPECT_EQ(Feed(a, c.chunks, overflow), c.dispatched);
  EXPECT_EQ(overflow, c.overflow);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadChunks,
    ::testing::Values(
        ChunkCase{"CodeSplitAcrossReads", {"22", "0 Ready\r\n"}, {"220 Ready"}},
        ChunkCase{"LineEndSplitBetweenCrAndLf", {"200 ok\r", "\n"}, {"200 ok"}},
        ChunkCase{"TwoRepliesInOneRead", {"200 A\r\n331 B\r\n"}, {"200 A", "331 B"}},
        ChunkCase{"ThreeLineReply", {"220-Welcome\r\nsome text\r\n220 Go\r\n"}, {"220 Go"}},
        ChunkCase{"InnerHyphenLinesAndOtherCodesInsideMultiLine",
                  {"220-a\r\n220-b\r\n230 other\r\n220x\r\n22\r\n220 end\r\n"}, {"220 end"}},
        ChunkCase{"MultiLineInterleavedWithReadBoundaries",
                  {"230-Hi\r\nthe", "re friend\r\n230", " done\r\n200 next\r\n"}, {"230 done", "200 next"}},
        ChunkCase{"EmptyLinesAreNotDispatched", {"\r\n\r\n200 ok\r\n\r\n"}, {"200 ok"}},
        ChunkCase{"LoneLfStaysInTheLine", {"200 a\nb\r\n"}, {"200 a\nb"}},
        ChunkCase{"LoneCrStaysInTheLine", {"200 a\rb\r\n"}, {"200 a\rb"}},
        ChunkCase{"LfThenCrIsNoLineEnd", {"200 a\n\r331 b\r\n"}, {"200 a\n\r331 b"}},
        ChunkCase{"NulByteIsDroppedByItself", {"200 o\0k\r\n331 x\r\n"s}, {"200 ok", "331 x"}},
        ChunkCase{"NulBetweenCrAndLf", {"200 ok\r\0\n"s}, {"200 ok"}},
        ChunkCase{"ShortLineIsFinal", {"20\r\n"}, {"20"}},
        ChunkCase{"LineWithoutCodeIsFinal", {"hello there\r\n"}, {"hello there"}},
        ChunkCase{"UnfinishedLineIsKept", {"200 a\r\n331 pending"}, {"200 a"}},
        ChunkCase{"LongestLineIsAccepted", {"200 " + kLongest.substr(4) + "\r\n"}, {"200 " + kLongest.substr(4)}},
        ChunkCase{"LongestLineWithCrAtReadEnd", {"200 " + kLongest.substr(4) + "\r", "\n"}, {"200 " + kLongest.substr(4)}},
        ChunkCase{"OverLongLineInOneRead", {"200 ok\r\n" + kLongest + "y\r\n331 after\r\n"}, {"200 ok"}, true},
        ChunkCase{"OverLongLineOverManyReads",
                  {"200 ok\r\n" + std::string(32768, 'a'), std::string(32768, 'b'), "c", "331 never\r\n"},
                  {"200 ok"}, true}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

TEST(ReplyAssembler, MultiLineStateAndPartialLine) {
  TReplyAssembler a;
  a.Append("257-\"/home\" is it\r\nmore\r\n257 done\r\n211 x");
  std::string line;
  ASSERT_TRUE(a.NextLine(line));
  EXPECT_EQ(a.Classify(line), TReplyAssembler::LineKind::FirstOfMultiLine);
  EXPECT_TRUE(a.InMultiLineReply());
  EXPECT_EQ(a.MultiLineCode(), "257");
  ASSERT_TRUE(a.NextLine(line));
  EXPECT_EQ(a.Classify(line), TReplyAssembler::LineKind::Ignored);
  ASSERT_TRUE(a.NextLine(line));
  EXPECT_EQ(a.Classify(line), TReplyAssembler::LineKind::Final);
  EXPECT_FALSE(a.InMultiLineReply());
  EXPECT_FALSE(a.NextLine(line));
  EXPECT_EQ(a.PartialLine(), "211 x");
  a.Reset();
  EXPECT_EQ(a.PartialLine(), "");
  EXPECT_FALSE(a.Overflowed());
}

TEST(ReplyAssembler, ResetEndsMultiLineAndClearsOverflow) {
  TReplyAssembler a;
  a.Append("220-x\r\n");
  std::string line;
  a.NextLine(line);
  a.Classify(line);
  EXPECT_FALSE(a.Append(std::string(TReplyAssembler::MaxLineLength + 1, 'z')));
  EXPECT_FALSE(a.Append("200 more\r\n"));
  a.Reset();
  EXPECT_FALSE(a.InMultiLineReply());
  EXPECT_EQ(a.MultiLineCode(), "");
  EXPECT_TRUE(a.Append("200 ok\r\n"));
  ASSERT_TRUE(a.NextLine(line));
  EXPECT_EQ(a.Classify(line), TReplyAssembler::LineKind::Final);
}

struct FolderCase {
  std::string line;
  std::string folder;
};

TEST(FolderOf257Line, Table) {
  const std::vector<FolderCase> cases = {
      {"257-\"/usr/home\" is current", "/usr/home"},
      {"257-\"C:\\work\\sub\" here", "C:/work/sub"},
      {"257-\"\"", ""},
      {"257-\"no end", ""},
      {"257-no quotes", ""},
      // 999 characters after the quote are looked at, the closing one included.
      {"257-\"" + std::string(998, 'a') + "\"", std::string(998, 'a')},
      {"257-\"" + std::string(999, 'a') + "\"", ""},
  };
  for (const FolderCase& c : cases) EXPECT_EQ(FolderOf257Line(c.line), c.folder) << c.line;
}

}  // namespace

// Reads that end exactly at a line end, reads that end between CR and LF,
// and a line cut into single bytes: each line comes out once, whole.
TEST(ReplyAssembler, LinesAcrossReadsOfEveryCut) {
  TReplyAssembler a;
  std::vector<std::string> lines;
  std::string line;
  auto feed = [&](std::string_view text) {
    a.Append(text);
    while (a.NextLine(line)) lines.push_back(line);
  };
  feed("220 a\r\n");
  feed("200 b\r");
  feed("\n200 c\r\n2");
  for (char c : std::string("50 d\r\n")) feed(std::string_view(&c, 1));
  feed("\r\n\n");
  feed("\n200 e\r\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"220 a", "200 b", "200 c", "250 d", "", "\n\n200 e"}));
  EXPECT_FALSE(a.HasPartialLine());
}

// What is shown of each read: the lines it made whole, with their CR LF,
// never a line cut in two; taken lines in between change nothing.
TEST(ReplyAssembler, WholeLinesTextShowsEachLineOnceAndWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> shown;  // per read
    bool takeLines;                  // the engine takes the lines after each read
  };
  const std::vector<Case> cases = {
      {"one line", {"530 no\r\n"}, {"530 no\r\n"}, true},
      {"a line over two reads", {"530 Login incorrect for sec", "ret123\r\n"}, {"", "530 Login incorrect for secret123\r\n"},
       true},
      {"cut between CR and LF", {"530 x\r", "\n"}, {"", "530 x\r\n"}, true},
      {"a whole line and half of the next", {"220-a\r\n220", " b\r\n"}, {"220-a\r\n", "220 b\r\n"}, true},
      {"lines not taken in between", {"200 a\r\n2", "00 b\r\n"}, {"200 a\r\n", "200 b\r\n"}, false},
      {"byte by byte", {"2", "0", "0", " ", "k", "\r", "\n"}, {"", "", "", "", "", "", "200 k\r\n"}, true},
      {"empty lines", {"\r\n\r\n"}, {"\r\n\r\n"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReplyAssembler a;
    std::vector<std::string> shown;
    std::string line;
    for (const std::string& read : c.reads) {
      a.Append(read);
      shown.push_back(a.TakeWholeLinesText());
      if (c.takeLines)
        while (a.NextLine(line)) {
        }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(a.TakeWholeLinesText(), "");
  }
}

TEST(ReplyAssembler, UnfinishedTextIsShownOnceAndNotAgainWithItsLine) {
  TReplyAssembler a;
  a.Append("200 a\r\n421 bye");
  EXPECT_EQ(a.TakeWholeLinesText(), "200 a\r\n");
  EXPECT_EQ(a.TakeUnfinishedText(), "421 bye");
  EXPECT_EQ(a.TakeUnfinishedText(), "");
  EXPECT_EQ(a.PartialLine(), "200 a\r\n421 bye");  // the lines are still there to take
  a.Reset();
  a.Append("200 a\r\n");
  EXPECT_EQ(a.TakeUnfinishedText(), "");
  EXPECT_EQ(a.TakeWholeLinesText(), "200 a\r\n");
}
