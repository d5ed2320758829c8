/*
 * Runs tables of sample texts through the FTP text helpers: reading a 227 reply, building a PORT
 * argument, taking a folder out of a quoted reply, spotting CR, LF and NUL, and cutting a listing
 * into lines. In the listing tests SplitListingText hands finished lines to a callback and leaves
 * the unfinished rest in a string the test owns, and FlushListingText hands out that rest at the
 * end of the data. The same string must therefore go to all reads of a listing and then to the
 * flush. The bounded form also carries a flag from read to read and reports dropped lines through
 * a second callback.
 */
#include "engine/data_channel_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// For a refused reply the address and port here are mere fillers: the loop checks its own starting
// values instead.
struct PasvCase {
  std::string reply;
  bool ok;
  std::string address;
  int port;
};

TEST(PasvReply, ReadsSixNumbersOrRefuses) {
  // The last two numbers are the high and low byte of the port: 19,137 gives 19 * 256 + 137 =
  // 5001, and 4,1 gives 1025. A port of 0 is refused, and a stray number before the address, as in
  // "Mode 2 ready", does not start the six. The s suffix on the last row keeps the text after the
  // NUL, which a plain literal would lose on its way into a std::string.
  const PasvCase cases[] = {
      {"227 Entering Passive Mode (192,168,1,2,19,137)", true, "192.168.1.2", 5001},
      {"227 Entering Passive Mode ( 10,0,0,7,4,1 )", true, "10.0.0.7", 1025},
      {"227 ok (10, 0, 0, 7, 4, 1).", true, "10.0.0.7", 1025},
      {"227 ok (127,0,0,1,255,255)", true, "127.0.0.1", 65535},
      {"227 Entering Passive Mode 127,0,0,1,4,1", true, "127.0.0.1", 1025},
      {"227 =127,0,0,1,4,1.", true, "127.0.0.1", 1025},
      {"227 Mode 2 ready, 127,0,0,1,4,2", true, "127.0.0.1", 1026},
      // Refused: what cannot be read as exactly six small numbers.
      {"227 Entering Passive Mode (127,0,0,1,4", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4,1,9)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,256,1)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,-4,1)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4,1x)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,,1)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,0001,1)", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,0,0)", false, "", 0},
      {"227 Entering Passive Mode (1271,0,0,1,4,1)", false, "", 0},
      {"227 Entering Passive Mode ()", false, "", 0},
      {"227 Entering Passive Mode", false, "", 0},
      {"", false, "", 0},
      {"227 (127,0,0,1,4\0,1)"s, false, "", 0},
  };
  for (const PasvCase& c : cases) {
    // Both outputs start with values that no row expects, so a refused reply that wrote even one
    // of them would show.
    std::string address = "untouched";
    std::uint16_t port = 7;
    EXPECT_EQ(ReadPasvReply(c.reply, address, port), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_EQ(address, c.address) << c.reply;
      EXPECT_EQ(port, c.port) << c.reply;
    } else {
      EXPECT_EQ(address, "untouched") << c.reply;
      EXPECT_EQ(port, 7) << c.reply;
    }
  }
}

TEST(PortArgument, BuildsAddressAndPortBytes) {
  // The port is split the other way round here: 5001 / 256 = 19 with 137 left over, and 255 gives
  // 0,255. Anything but a dotted address gives an empty argument, as a host name has no four
  // numbers to send and a line break would end the PORT line and begin another command.
  const struct {
    std::string address;
    int port;
    std::string expected;
  } cases[] = {
      {"192.168.1.5", 5001, "192,168,1,5,19,137"},
      {"10.1.2.3", 1024, "10,1,2,3,4,0"},
      {"127.0.0.1", 65535, "127,0,0,1,255,255"},
      {"127.0.0.1", 255, "127,0,0,1,0,255"},
      {"", 21, ""},
      {"example.com", 21, ""},
      {"1.2.3.4\r\nDELE x", 21, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PortCommandArgument(c.address, static_cast<std::uint16_t>(c.port)), c.expected) << c.address;
}

TEST(FolderFromReply, QuotedNameWithDoubledQuotesUndone) {
  // Inside the quotes a doubled quote stands for one, so four quotes in a row are the opening one,
  // a pair and the closing one, and give a single quote. In the "doubled at end" row the last two
  // quotes form a pair, which leaves the name unclosed. An empty result stands both for an empty
  // name and for no name, and backslashes come back as slashes.
  const struct {
    std::string reply;
    std::string expected;
  } cases[] = {
      {"257 \"/pub/incoming\" is current directory.", "/pub/incoming"},
      {"250 CWD ok, now \"/pub\"", "/pub"},
      {"257 \"/a \"\"quoted\"\" name\" created", "/a \"quoted\" name"},
      {"257 \"/ends with quote\"\"\"", "/ends with quote\""},
      {"257 \"\"\"\"", "\""},
      {"257 \"\"", ""},
      {"257 \"C:\\data\\web\"", "C:/data/web"},
      {"257 \"/name with blanks/ünïcødé\"", "/name with blanks/ünïcødé"},
      // Hostile or broken replies name no folder.
      {"257 no quotes here", ""},
      {"257 \"/never closed", ""},
      {"257 \"/doubled at end\"\"", ""},
      {"257 \"/a\0b\""s, ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderFromReply(c.reply), c.expected) << c.reply;
}

TEST(LineBreakCheck, FindsCrLfAndNul) {
  const struct {
    std::string text;
    bool holds;
  } cases[] = {
      {"", false}, {"/pub/a b", false}, {"a\rb", true}, {"a\nb", true}, {"a\0b"s, true}, {"*.txt", false},
  };
  // The size is printed in place of the text, which may hold control bytes.
  for (const auto& c : cases) EXPECT_EQ(HoldsLineBreakOrNul(c.text), c.holds) << c.text.size();
}

// The lines handed out while reads still come are kept apart from those that appear at the flush,
// so a line given out too early or too late fails.
struct SplitCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> linesBeforeClose;
  std::vector<std::string> linesAtClose;
};

TEST(ListingLines, KeepsEveryByteAcrossReads) {
  // A CR at the end of a read cannot be judged yet: in "cr lf across reads" the LF comes with the
  // next read and the line is "a", while a CR with other text after it stays in the line.
  const SplitCase cases[] = {
      {"crlf", {"a\r\nb\r\n"}, {"a", "b"}, {}},
      {"lf only", {"a\nb\n"}, {"a", "b"}, {}},
      {"mixed", {"a\r\nb\nc\r\n"}, {"a", "b", "c"}, {}},
      {"last line without end", {"a\r\nlast"}, {"a"}, {"last"}},
      {"last line ends in cr", {"a\r\nlast\r"}, {"a"}, {"last"}},
      {"line across reads", {"-rw-r--r-- 1 u g 3 Jan", " 01 12:00 a.txt\r\n"}, {"-rw-r--r-- 1 u g 3 Jan 01 12:00 a.txt"}, {}},
      {"cr lf across reads", {"a\r", "\nb\r\n"}, {"a", "b"}, {}},
      {"nul kept", {"a\0b\r\nc\r\n"s}, {"a\0b"s, "c"}, {}},
      {"nul at end of read", {"ab\0"s, "cd\r\n"}, {"ab\0cd"s}, {}},
      {"empty lines skipped", {"\r\n\na\r\n\r\n"}, {"a"}, {}},
      {"lone cr inside line", {"a\rb\r\n"}, {"a\rb"}, {}},
      {"nothing", {}, {}, {}},
      {"many reads of one byte", {"x", "y", "\r", "\n", "z"}, {"xy"}, {"z"}},
  };
  for (const SplitCase& c : cases) {
    std::string pending;
    std::vector<std::string> lines;
    auto take = [&](const std::string& line) { lines.push_back(line); };
    for (const std::string& read : c.reads) SplitListingText(pending, read, take);
    EXPECT_EQ(lines, c.linesBeforeClose) << c.name;
    // Emptied so that the next comparison sees just what the flush hands out.
    lines.clear();
    FlushListingText(pending, take);
    EXPECT_EQ(lines, c.linesAtClose) << c.name;
    EXPECT_TRUE(pending.empty()) << c.name;
  }
}

TEST(ListingLines, LargeListingInSmallReadsLosesNothing) {
  std::string all;
  for (int i = 0; i < 5000; ++i) all += "-rw-r--r-- 1 u g " + std::to_string(i) + " Jan 01 12:00 file" + std::to_string(i) + "\r\n";
  // Reads of 1 and 7 bytes cut the lines at changing places, CR and LF included, while the largest
  // size takes the roughly 220,000 bytes in two reads.
  for (std::size_t readSize : {1u, 7u, 4096u, 32768u, 131072u}) {
    std::string pending;
    std::size_t count = 0;
    std::string last;
    for (std::size_t pos = 0; pos < all.size(); pos += readSize)
      SplitListingText(pending, std::string_view(all).substr(pos, readSize), [&](const std::string& line) {
        ++count;
        last = line;
      });
    // No flush is needed before counting, because the text ends in CR LF.
    EXPECT_EQ(count, 5000u) << readSize;
    EXPECT_EQ(last, "-rw-r--r-- 1 u g 4999 Jan 01 12:00 file4999") << readSize;
  }
}

}  // namespace

// The bounded cut: a line of exactly the limit is kept, one byte more is
// dropped with one report, however the reads cut it, and the next line
// comes whole.
TEST(ListingLineLimit, LongLinesAreDroppedOnceAcrossAnyReads) {
  const std::string atLimit(kMaxListingLineBytes, 'a');
  const std::string over(kMaxListingLineBytes + 1, 'b');
  const std::string text = atLimit + "\r\n" + over + "\r\nnext\n" + over + "\n" + "last";
  for (std::size_t readSize : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
    SCOPED_TRACE(readSize);
    std::string pending;
    // Must live as long as pending: a line over the limit can span many reads, and its later parts
    // must neither come out as a line nor be reported again.
    bool skipping = false;
    std::vector<std::string> lines;
    int dropped = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += readSize)
      SplitListingText(
          pending, skipping, std::string_view(text).substr(pos, readSize),
          [&](const std::string& line) { lines.push_back(line); }, [&] { ++dropped; });
    // "last" has no line end, so it comes out here and not in the loop.
    FlushListingText(
        pending, [&](const std::string& line) { lines.push_back(line); }, [&] { ++dropped; });
    EXPECT_EQ(lines, (std::vector<std::string>{atLimit, "next", "last"}));
    // One report for the long line ended by CR LF and one for that ended by a bare LF.
    EXPECT_EQ(dropped, 2);
    EXPECT_LE(pending.size(), kMaxListingLineBytes + 1);
  }
}

// The last line, ended by the end of the data instead of a LF, obeys the
// same limit: a CR at its end does not count, one byte more is dropped.
TEST(ListingLineLimit, LastLineWithoutLineEndObeysTheLimit) {
  const std::string atLimit(kMaxListingLineBytes, 'a');
  const std::string over(kMaxListingLineBytes + 1, 'b');
  const struct {
    std::string text;
    std::vector<std::string> lines;
    int dropped;
  } cases[] = {
      {"first\n" + over, {"first"}, 1},
      {"first\n" + atLimit, {"first", atLimit}, 0},
      {"first\n" + atLimit + "\r", {"first", atLimit}, 0},
      {"first\n" + over + "\r", {"first"}, 1},
  };
  for (const auto& c : cases) {
    for (std::size_t readSize : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
      SCOPED_TRACE(std::to_string(c.text.size()) + " bytes in reads of " + std::to_string(readSize));
      std::string pending;
      bool skipping = false;
      std::vector<std::string> lines;
      int dropped = 0;
      // Split and flush share both callbacks, so the counts hold whichever of the two hands out or
      // drops the last line.
      const auto take = [&](const std::string& line) { lines.push_back(line); };
      const auto tooLong = [&] { ++dropped; };
      for (std::size_t pos = 0; pos < c.text.size(); pos += readSize)
        SplitListingText(pending, skipping, std::string_view(c.text).substr(pos, readSize), take, tooLong);
      FlushListingText(pending, take, tooLong);
      EXPECT_EQ(lines, c.lines);
      EXPECT_EQ(dropped, c.dropped);
      EXPECT_TRUE(pending.empty());
    }
  }
}
