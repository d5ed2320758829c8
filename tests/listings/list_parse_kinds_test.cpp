// Listing lines of the less common server kinds: Chameleon, VMS, MVS, VM,
// VM/VPS, OS/2, HP3000 and AS/400. Every output starts as a sentinel, so a
// test sees both what a layout sets and what it must leave alone. The clock
// stands at 2026-06-15 12:00 UTC and the formats are fixed, so date texts
// are written out in full.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ftpbasics/orvex_dates.h"
#include "ftpbasics/orvex_kinds.h"
#include "list_line_cases.h"
#include "listings/list_parse.h"
#include "listings/list_words.h"
#include "platform/locale_formats.h"
#include "platform/wall_clock.h"

namespace {

using namespace std::string_literals;
using namespace listing_cases;

const std::string kFallback = "1980-01-01";
const std::string kToday = "2026-06-15";

constexpr int kChameleon = ftpstChameleon, kMultinet = ftpstVmsMultinet, kUcx = ftpstVmsUcx, kMvs = ftpstMVS,
              kVm = ftpstVM, kVmVps = ftpstVMVPS, kOs2 = ftpstOS2, kHp3000 = ftpstHP3000, kAs400 = ftpstAS400;

std::string U(const std::string& words) { return UnixListDateToStr(words); }

// A line with each text starting at the given column (counted from 1), blanks
// between: the fixed-column layouts of HP3000 and AS/400.
std::string AtColumns(const std::map<std::size_t, std::string>& parts) {
  std::string line;
  for (const auto& [column, text] : parts) {
    if (line.size() < column - 1) line.resize(column - 1, ' ');
    line.replace(column - 1, std::string::npos, text);
  }
  return line;
}

// A VMS name alone on its line waits for the next one: no test starts or
// leaves one waiting.
class OtherKinds : public FixedListingDates {
 protected:
  void SetUp() override {
    FixedListingDates::SetUp();
    ClearPendingVmsLine();
  }
  void TearDown() override {
    ClearPendingVmsLine();
    FixedListingDates::TearDown();
  }
};

TEST_F(OtherKinds, ChameleonLines) {
  CheckAll({
      // a folder shown by "<DIR>" in the size word
      {kChameleon, "DOCS  <DIR>  Nov 16 1994 17:17 ----", true,
       {"DOCS", "0", "1994-11-16 17:17:00", "", "", Dir::Yes}},
      // a file: size from word 1, attribute letters from word 6
      {kChameleon, "README.TXT  1234  Nov 16 1994 17:17 A--- ", true,
       {"README.TXT", "1234", "1994-11-16 17:17:00", "", "A---", Dir::No}},
      {kChameleon, "f.txt 5 Mar 3 94 08:05 A ", true, {"f.txt", "5", "1994-03-03 08:05:00", "", "A", Dir::No}},
      // a day or a year that is no number keeps today's; an unreadable
      // time is midnight
      {kChameleon, "f.txt 5 Mar x 1994 08:05 A ", true, {"f.txt", "5", "1994-03-15 08:05:00", "", "A", Dir::No}},
      {kChameleon, "f.txt 5 Mar 3 y 08:05 A ", true, {"f.txt", "5", "2026-03-03 08:05:00", "", "A", Dir::No}},
      {kChameleon, "f.txt 5 Mar 3 1994 late A ", true, {"f.txt", "5", "1994-03-03", "", "A", Dir::No}},
      // no month, a part of a month name, or no date of the calendar: the
      // fallback date, not today's
      {kChameleon, "old.txt 99 Xyz 1 1994 10:00 R ", true, {"old.txt", "99", kFallback, "", "R", Dir::No}},
      {kChameleon, "odd.txt 99 a 1 1994 10:00 R ", true, {"odd.txt", "99", kFallback, "", "R", Dir::No}},
      {kChameleon, "odd.txt 99 ebM 1 1994 10:00 R ", true, {"odd.txt", "99", kFallback, "", "R", Dir::No}},
      {kChameleon, "bad.txt 99 Nov 31 1994 10:00 R ", true, {"bad.txt", "99", kFallback, "", "R", Dir::No}},
      {kChameleon, "bad.txt 99 Feb 29 99999 10:00 R ", true, {"bad.txt", "99", kFallback, "", "R", Dir::No}},
      // a DOS-style folder line: name from column 40 without its "\"
      {kChameleon, "11-16-94  05:17PM       <DIR>          WINDOWS\\", true,
       {"WINDOWS", "0", "1994-11-16 17:17:00", std::nullopt, "d---", Dir::Yes}},
      {kChameleon, "11-16-94  05:17PM       <DIR>          My Stuff", true,
       {"My Stuff", "0", "1994-11-16 17:17:00", std::nullopt, "d---", Dir::Yes}},
      {kChameleon, "11-16-94  05:17PM  <DIR>  short", true,
       {"short", "0", "1994-11-16 17:17:00", std::nullopt, "d---", Dir::Yes}},
      {kChameleon, "", false, {}},
      {kChameleon, "    ", false, {}},
      {kChameleon, "\t\r", false, {}},
      // word 0 of a line that begins with a blank is empty: no name
      {kChameleon, " lead.txt 5 Mar 3 1994 08:05 A ", false, {}},
      {kChameleon, "11-16-94  05:17PM       <DIR>          \\", false, {}},
      // "<DIR>" as the last word is no word: a file line of the odd words
      {kChameleon, "11-16-94  05:17PM       <DIR>", true, {"11-16-94", "05:17PM", kFallback, "", "", Dir::No}},
      {kChameleon, "bad\rname 5 Mar 3 1994 08:05 A ", false, {}},
  });
}

TEST_F(OtherKinds, VmsLines) {
  for (int kind : {kMultinet, kUcx}) {
    CheckAll({
        {kind, "CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)", true,
         {"CII-MANUAL.TEX;1", "213/216", "1996-01-29 03:33:12", "", std::nullopt, Dir::No}},
        // a folder: the name before ".DIR", the version dropped
        {kind, "ANONYMOUS.DIR;1   1   1-JAN-2000 12:00 [X] (RWE)", true,
         {"ANONYMOUS", "1", "2000-01-01 12:00:00", "", std::nullopt, Dir::Yes}},
        // a type that merely begins with DIR is a file
        {kind, "NOTES.DIRECTIONS;2  4  2-FEB-2001 00:00:00 [X]", true,
         {"NOTES.DIRECTIONS;2", "4", "2001-02-02", "", std::nullopt, Dir::No}},
        {kind, "file.txt;3  12  15-jun-2026 10:00:00.25 [x]", true,
         {"file.txt;3", "12", "2026-06-15 10:00:00", "", std::nullopt, Dir::No}},
        {kind, "OLD.TXT;1  12  5-MAR-99 7:05 [x]", true,
         {"OLD.TXT;1", "12", "1999-03-05 07:05:00", "", std::nullopt, Dir::No}},
        {kind, "NOTIME.TXT;1  12  5-MAR-1999 [x]", true,
         {"NOTIME.TXT;1", "12", "1999-03-05", "", std::nullopt, Dir::No}},
        // dates of no calendar, and dates not in the VMS form
        {kind, "A.B;1 3 31-FEB-1996 10:00 x", true, {"A.B;1", "3", kFallback, "", std::nullopt, Dir::No}},
        {kind, "A.B;1 3 1-XYZ-1996 10:00 x", true, {"A.B;1", "3", U("1-XYZ-1996 10:00"), "", std::nullopt, Dir::No}},
        {kind, "A.B;1 3 Mar 5 1999", true, {"A.B;1", "3", U("Mar 5"), "", std::nullopt, Dir::No}},
        {kind, "LINK.DIR;1 3 1-JAN-2000 -> SOME.TXT", true,
         {"LINK", "3", "2000-01-01", "-> SOME.TXT", std::nullopt, Dir::No}},
        // headers, totals and blank lines
        {kind, "Directory DISK$USER:[ANONYMOUS]", false, {}},
        {kind, "Total of 3 files, 220/232 blocks.", false, {}},
        {kind, "   ", false, {}},
        {kind, ".DIR;1 3 1-JAN-2000 x", false, {}},
        {kind, "A;\0B 3 1-JAN-2000 x"s, false, {}},
    });
  }
}

struct Step {
  int serverType;
  std::string line;
  bool entry;
  std::string name;  // when entry
};

void RunSteps(const std::vector<Step>& steps) {
  for (const auto& s : steps) {
    std::string name = kSentinel, size = kSentinel, date = kSentinel, link = kSentinel, attributes = kSentinel;
    bool isDir = false;
    SCOPED_TRACE("line '" + s.line + "'");
    ASSERT_EQ(ParseListLine(s.serverType, s.line, name, size, date, link, attributes, isDir), s.entry);
    EXPECT_EQ(name, s.entry ? s.name : kSentinel);
  }
}

TEST_F(OtherKinds, VmsNameAloneOnItsLineJoinsTheNextLine) {
  std::string name = kSentinel, size = kSentinel, date = kSentinel, link = kSentinel, attributes = kSentinel;
  bool isDir = true;
  EXPECT_FALSE(
      ParseListLine(kMultinet, "VERY-LONG-FILE-NAME-INDEED.TXT;12", name, size, date, link, attributes, isDir));
  EXPECT_EQ(name, kSentinel);
  ASSERT_TRUE(ParseListLine(kMultinet, "        2/3  29-JAN-1996 03:33:12  [X]  (RWED)", name, size, date, link,
                            attributes, isDir));
  EXPECT_EQ(name, "VERY-LONG-FILE-NAME-INDEED.TXT;12");
  EXPECT_EQ(size, "2/3");
  EXPECT_EQ(date, "1996-01-29 03:33:12");
  EXPECT_EQ(link, "");
  EXPECT_EQ(attributes, kSentinel);
  EXPECT_FALSE(isDir);
  // the held line is used once
  EXPECT_FALSE(
      ParseListLine(kMultinet, "        2/3  29-JAN-1996 03:33:12 (R;W)", name, size, date, link, attributes, isDir));
}

TEST_F(OtherKinds, VmsHeldLinesCostAtMostTheNextLine) {
  const std::string entry = "C.TXT;1 5 1-JAN-2000 10:00 x";
  // a line that begins with a blank is never held: it can gain no name
  RunSteps({{kMultinet, " ;stray", false, ""}, {kMultinet, entry, true, "C.TXT;1"}});
  // only a line that begins with a blank continues a held name: the held
  // name is never glued to a header or to the next entry's name
  RunSteps({{kMultinet, "A;1", false, ""}, {kMultinet, "B", false, ""}, {kMultinet, entry, true, "C.TXT;1"}});
  RunSteps({{kUcx, "A;1", false, ""}, {kUcx, "Total of 1 file", false, ""}, {kUcx, entry, true, "C.TXT;1"}});
  RunSteps({{kUcx, "A;1", false, ""}, {kUcx, entry, true, "C.TXT;1"}});
  RunSteps({{kUcx, "A;1", false, ""}, {kUcx, "B;2", false, ""}, {kUcx, " 5 1-JAN-2000 10:00 x", true, "B;2"}});
  // a held name is used once, also when its rest is blank
  RunSteps({{kUcx, "A;1", false, ""}, {kUcx, "   ", true, "A;1"}, {kUcx, " 5 1-JAN-2000 x;", false, ""}});
  // the two VMS kinds share the held line; other kinds leave it alone
  RunSteps({{kMultinet, "SHARED.TXT;1", false, ""},
            {ftpstUNIX, "-rw-r--r-- 1 u g 5 Jun 17 12:00 unix", true, "unix"},
            {kUcx, " 5 1-JAN-2000 10:00 x", true, "SHARED.TXT;1"}});
}

TEST_F(OtherKinds, ClearingTheHeldVmsLineStartsAFreshListing) {
  RunSteps({{kMultinet, "LEFTOVER.TXT;1", false, ""}});
  ClearPendingVmsLine();
  RunSteps({{kMultinet, "FRESH.TXT;1 5 1-JAN-2000 10:00 x", true, "FRESH.TXT;1"}});
}

TEST_F(OtherKinds, MvsLines) {
  CheckAll({
      // the name is the data set's, the date the one last referred to
      {kMvs, "WYOSPT 3420   2003/05/21  1  200  FB      80  8000  PS  BACKUP.DATA", true,
       {"BACKUP.DATA", "FB", "2003-05-21", "", "----------", Dir::No}},
      {kMvs, "PUBLIC 3390   2018/09/13  1   15  FB      80 27920  PO  SOURCE.LIB", true,
       {"SOURCE.LIB", "FB", "2018-09-13", "", "d---------", Dir::Yes}},
      {kMvs, "PUBLIC 3390   2018/09/13  1   15  FB      80 27920  PO  SOURCE.LIB  ", true,
       {"SOURCE.LIB", "FB", "2018-09-13", "", "d---------", Dir::Yes}},
      // a library listed without a date at column 15 shows today; a data
      // set whose date cannot be read gets the fallback date
      {kMvs, "PUBLIC 3390   **NONE**    1   15  FB      80 27920  PO  NEVER.USED", true,
       {"NEVER.USED", "FB", kToday, "", "d---------", Dir::Yes}},
      {kMvs, "PUBLIC 3390   **NONE**    1   15  FB      80 27920  PS  NEVER.READ", true,
       {"NEVER.READ", "FB", kFallback, "", "----------", Dir::No}},
      // four asterisks stand for this year, two for its last two digits
      {kMvs, "WYOSPT 3420   ****/05/21  1  200  FB      80  8000  PS  A.B", true,
       {"A.B", "FB", "2026-05-21", "", "----------", Dir::No}},
      // a date in the short date format
      {kMvs, "WYOSPT 3420   2001-02-03  1  200  FB      80  8000  PS  A.B", true,
       {"A.B", "FB", "2001-02-03", "", "----------", Dir::No}},
      // a part that is no number keeps today's
      {kMvs, "WYOSPT 3420   2003/xx/21  1  200  FB      80  8000  PS  A.B", true,
       {"A.B", "FB", "2003-06-21", "", "----------", Dir::No}},
      // nothing readable, or no date of the calendar: the fallback date,
      // and the entry stays
      {kMvs, "WYOSPT 3420   2never      1  200  FB      80  8000  PS  A.B", true,
       {"A.B", "FB", kFallback, "", "----------", Dir::No}},
      {kMvs, "WYOSPT 3420   2003/13/21  1  200  FB      80  8000  PS  A.B", true,
       {"A.B", "FB", kFallback, "", "----------", Dir::No}},
      {kMvs, "WYOSPT 3420   2003/04/31  1  200  FB      80  8000  PO  A.B", true,
       {"A.B", "FB", kFallback, "", "d---------", Dir::Yes}},
      {kMvs, "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname", false, {}},
      {kMvs, "Migrated                                                HSM.FILE", false, {}},
      {kMvs, "WYOSPT MIGRATED 2003/05/21  1  200  FB  80  8000  PS  A.B", false, {}},
      {kMvs, "ERROR: no data sets found", false, {}},
      {kMvs, "Error x", false, {}},
      {kMvs, "LONELY", false, {}},
      {kMvs, "   PO   ", false, {}},
  });
}

TEST_F(OtherKinds, VmAndVmVpsLines) {
  CheckAll({
      // VM: word 0, ".", word 1; never a folder
      {kVm, "PROFILE  EXEC  A1 1234 V 80 Jun 14 10:15:32 x", true,
       {"PROFILE.EXEC", "1234", U("Jun 14"), "", std::nullopt, Dir::No}},
      {kVm, "README TXT A1 9 V 80 Jun 14:30 x", true, {"README.TXT", "9", U("Jun 14:30"), "", std::nullopt, Dir::No}},
      {kVm, "TITLE", false, {}},
      {kVm, "ONLY TWO", false, {}},
      {kVm, " LEADING WORD x", false, {}},
      // VM/VPS: "." and word 1; words 7 and 6 give the date
      {kVmVps, "x FILE 1234 a b c Jun 14 y", true, {".FILE", "1234", U("14 Jun"), "", std::nullopt, Dir::No}},
      {kVmVps, "x FILE 1234 a b c 14:30 Jun y", true, {".FILE", "1234", U("Jun 14:30"), "", std::nullopt, Dir::No}},
      {kVmVps, "summary totals: 12", false, {}},
      {kVmVps, "a = b", false, {}},
      {kVmVps, "used rf trks 5", false, {}},
      {kVmVps, "over track limit x", false, {}},
      {kVmVps, "lone", false, {}},
  });
}

TEST_F(OtherKinds, Os2Lines) {
  CheckAll({
      {kOs2, "       0           DIR   05-12-97   16:44  PSFONTS", true,
       {"PSFONTS", "0", "1997-05-12 16:44:00", "", "d---------", Dir::Yes}},
      {kOs2, "   16548      A          05-12-97   16:44  my  file.txt", true,
       {"my  file.txt", "16548", "1997-05-12 16:44:00", "", "----------", Dir::No}},
      // a size that fills its field: the name still follows the time
      {kOs2, "123456789012 A 05-12-97 16:44 BIG.DAT", true,
       {"BIG.DAT", "123456789012", "1997-05-12 16:44:00", "", "----------", Dir::No}},
      // no attribute word, or an attribute word and "DIR"
      {kOs2, "    2512                 05-12-97   16:44  STARTUP.CMD", true,
       {"STARTUP.CMD", "2512", "1997-05-12 16:44:00", "", "----------", Dir::No}},
      {kOs2, "       0      A    DIR   05-12-97   16:44  ARCHIVE", true,
       {"ARCHIVE", "0", "1997-05-12 16:44:00", "", "d---------", Dir::Yes}},
      {kOs2, "   36611      A          04-23-103  10:57  OS2KRNL", true,
       {"OS2KRNL", "36611", "2003-04-23 10:57:00", "", "----------", Dir::No}},
      // an unreadable date gets the fallback date
      {kOs2, "  5  A  someday  noon  x.txt", true, {"x.txt", "5", kFallback, "", "----------", Dir::No}},
      {kOs2, "  5  DIR  99-99-99  16:44  x", true, {"x", "5", kFallback, "", "d---------", Dir::Yes}},
      {kOs2, "  9  DIR  05-12-97  16:44  folder -> elsewhere", true,
       {"folder -> elsewhere", "9", "1997-05-12 16:44:00", "-> elsewhere", "d---------", Dir::Yes}},
      {kOs2, "  9  DIR  05-12-97  16:44  notes -> README", true,
       {"notes -> README", "9", "1997-05-12 16:44:00", "-> README", "d---------", Dir::No}},
      {kOs2, "   ", false, {}},
      {kOs2, "  9  DIR  05-12-97  16:44  ", false, {}},
      {kOs2, "9 DIR 05-12-97 16:44", false, {}},
  });
}

TEST_F(OtherKinds, Hp3000Lines) {
  const std::string name62 = "DATA1.PUB.SYS";
  const std::string file = AtColumns({{1, "DATA1"}, {11, "128W"}, {16, "FB   14   1023  1  128  1  8"}, {62, name62}});
  // empty first columns: two stand-in letters keep the words in place
  const std::string indented = AtColumns({{8, "1024W"}, {16, "FB   77   500  9"}, {62, "LOG FILE  "}});
  const std::string folder = AtColumns({{1, "PUB"}, {20, "x y z"}, {62, "PUB"}});
  CheckAll({
      {kHp3000, file, true, {name62, "14", kToday, "", "----------", Dir::No}},
      {kHp3000, indented, true, {"LOG FILE  ", "77", kToday, "", "----------", Dir::No}},
      {kHp3000, folder, true, {"PUB", "0", kToday, "", "d---------", Dir::Yes}},
      // shorter than column 16: a folder, but with no name it is dropped
      {kHp3000, "SHORT", false, {}},
      {kHp3000, AtColumns({{1, "ACCOUNT"}, {16, "F"}}), false, {}},
      {kHp3000, "FILENAME  CODE  ------------LOGICAL RECORD-----------  ----SPACE----", false, {}},
      {kHp3000, "                  SIZE  TYP        EOF      LIMIT R/B  SECTORS #X MX", false, {}},
      {kHp3000, "PATH= /SYS/PUB/", false, {}},
      {kHp3000, "     ", false, {}},
  });
}

TEST_F(OtherKinds, As400Lines) {
  CheckAll({
      {kAs400, AtColumns({{1, "                 8192"}, {41, "*FLR"}, {51, "QDLS/"}}), true,
       {"QDLS", "8192", std::nullopt, "", "d---------", Dir::Yes}},
      // a logged-in user sees the owner before the size
      {kAs400, AtColumns({{1, "BAILEYSE"}, {15, "5263360"}, {23, "06/11/97"}, {32, "12:27:39"}, {41, "*FILE"},
                          {51, "BPTFSAVF"}}),
       true, {"BPTFSAVF", "5263360", std::nullopt, "", "----------", Dir::No}},
      {kAs400, AtColumns({{1, "QSYS"}, {17, "77824"}, {23, "02/23/00"}, {32, "15:09:55"}, {41, "*FLR"}, {51, "QDLS/"}}),
       true, {"QDLS", "77824", std::nullopt, "", "d---------", Dir::Yes}},
      {kAs400, AtColumns({{1, "BAILEYSE"}, {23, "06/11/97"}, {32, "12:27:39"}, {41, "*FILE"}, {51, "NOSIZE"}}), true,
       {"NOSIZE", "0", std::nullopt, "", "----------", Dir::No}},
      {kAs400, AtColumns({{1, "12345"}, {41, "*STMF"}, {51, "report.txt  "}}), true,
       {"report.txt", "12345", std::nullopt, "", "----------", Dir::No}},
      // no number in columns 1 to 21
      {kAs400, AtColumns({{1, "QSYS"}, {41, "*STMF"}, {51, "x.dat"}}), true,
       {"x.dat", "0", std::nullopt, "", "----------", Dir::No}},
      // sizes beyond 32 bits
      {kAs400, AtColumns({{1, "5000000000"}, {41, "*STMF"}, {51, "big.iso"}}), true,
       {"big.iso", "5000000000", std::nullopt, "", "----------", Dir::No}},
      // only the folder mark goes from a folder name
      {kAs400, AtColumns({{1, "1"}, {41, "*FLR"}, {51, "DOCS"}}), true,
       {"DOCS", "1", std::nullopt, "", "d---------", Dir::Yes}},
      {kAs400, AtColumns({{1, "1"}, {41, "*FLR"}, {51, "/"}}), false, {}},
      {kAs400, "AS400 FTP listing", false, {}},
      {kAs400, "------------------ ---- -----", false, {}},
      {kAs400, "abc", false, {}},
      {kAs400, AtColumns({{1, "1"}, {41, "*FLR"}}), false, {}},
  });
}

TEST(TextAfterWord, CutsThroughTheFirstOccurrenceAndOneMore) {
  const struct {
    std::string text, word, rest;
  } cases[] = {
      {"a b c", "b", "c"},
      {"a b  c d ", "b", "c d"},
      {"a b c", "", "a b c"},
      {"  x  ", "", "x"},
      {"abcabd rest", "abd", "rest"},
      {"aab aaab rest", "aaab", "rest"},
      {"word", "word", ""},
      {"wordX", "word", ""},
      {"wordXY", "word", "Y"},
      {"a  b", "zzz", "a  b"},
      {"", "x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextAfterWord(c.text, c.word), c.rest) << c.text << " / " << c.word;
}

TEST(TextAfterWord, RunsInLinearTime) {
  const std::string run(1 << 19, 'a');
  const std::string text = run + " " + run + " " + run + "b rest";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TextAfterWord(text, run + "b"), "rest");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Lines of each kind cut short at every length: no read beyond the end, no
// exception, and an entry only with a usable name.
TEST_F(OtherKinds, TruncatedLinesOfEveryKind) {
  const std::vector<std::pair<int, std::string>> samples = {
      {kChameleon, "README.TXT  1234  Nov 16 1994 17:17 A--- "},
      {kChameleon, "11-16-94  05:17PM       <DIR>          WINDOWS\\"},
      {kMultinet, "CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU]   (RWED,RWED,,)"},
      {kUcx, "ANONYMOUS.DIR;1   1   1-JAN-2000 12:00 [X] (RWE)"},
      {kMvs, "PUBLIC 3390   ****/09/13  1   15  FB      80 27920  PO  SOURCE.LIB"},
      {kVm, "PROFILE  EXEC  A1 1234 V 80 Jun 14 10:15:32 x"},
      {kVmVps, "x FILE 1234 a b c Jun 14 y"},
      {kOs2, "       0           DIR   05-12-97   16:44  PSFONTS"},
      {kHp3000, AtColumns({{1, "   "}, {8, "1024W"}, {16, "FB   77   500  9"}, {62, "LOG"}})},
      {kAs400, AtColumns({{1, "                 8192"}, {41, "*FLR"}, {51, "QDLS/"}})},
  };
  for (const auto& [kind, line] : samples) {
    for (std::size_t length = 0; length <= line.size(); ++length) {
      std::string name = kSentinel, size, date = kSentinel, link, attributes;
      bool isDir = false;
      const std::string cut = line.substr(0, length);
      bool entry = false;
      ASSERT_NO_THROW(entry = ParseListLine(kind, cut, name, size, date, link, attributes, isDir))
          << kind << " '" << cut << "'";
      if (entry) {
        EXPECT_FALSE(name.empty()) << kind << " '" << cut << "'";
        EXPECT_FALSE(date.empty()) << kind << " '" << cut << "'";
      } else {
        EXPECT_EQ(name, kSentinel) << kind << " '" << cut << "'";
      }
    }
    ClearPendingVmsLine();
  }
}

// Megabyte lines of blanks, of short words and of long words, for every
// kind: a walk that deletes one blank at a time, or searches a long word
// naively, would take minutes here.
TEST_F(OtherKinds, HostileLinesRunInLinearTime) {
  const std::string blanks(1 << 20, ' ');
  std::string words;
  for (int i = 0; i < (1 << 19); ++i) words += "a ";
  const std::string run(1 << 18, 'a');
  const std::vector<std::string> lines = {
      "x" + blanks + "y",
      words,
      blanks + words + ";",
      run + " " + run + " " + run + " " + run + " " + run + "b name",
      "  " + run + " DIR " + run + " " + run + " " + run + "b x",
      std::string(1 << 20, ';'),
      std::string(1 << 20, '*') + " PO ",
      "A;1 " + words + "-> " + words,
      std::string(1 << 20, '-') + ">",
  };
  const auto start = std::chrono::steady_clock::now();
  for (int kind : {kChameleon, kMultinet, kUcx, kMvs, kVm, kVmVps, kOs2, kHp3000, kAs400}) {
    for (const auto& line : lines) {
      std::string name, size, date, link, attributes;
      bool isDir = false;
      ParseListLine(kind, line, name, size, date, link, attributes, isDir);
    }
    ClearPendingVmsLine();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
