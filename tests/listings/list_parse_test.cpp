// Listing lines of Unix, DOS and EPLF servers. Every output starts as a
// sentinel, so a test sees both what a layout sets and what it must leave
// alone. Dates are compared with what the date converters make of the
// line's date words; a separate table pins the date texts themselves.
#include "listings/list_parse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ftpbasics/orvex_dates.h"
#include "ftpbasics/orvex_kinds.h"
#include "list_line_cases.h"
#include "platform/locale_formats.h"
#include "platform/wall_clock.h"

namespace {

using namespace std::string_literals;
using namespace listing_cases;

// Fixed formats, clock and time zone: the date texts come out the same on
// every run and every machine.
using ListingDates = FixedListingDates;

constexpr int kAuto = ftpstAutoDetect, kUnix = ftpstUNIX, kMvs = ftpstMVS,
              kMsFtp = ftpstMSFTP, kNetTerm = ftpstNetTerm, kNetware = ftpstNetware, kNetPresenz = ftpstNetPresenz,
              kAs400 = ftpstAS400;

std::string U(const std::string& words) { return UnixListDateToStr(words); }
std::string D(const std::string& date, const std::string& time) { return DosListDateToStr(date, time); }
std::string T(const std::string& seconds) { return UnixTimeToDateStr(seconds); }
std::string Fallback() { return DateTimeToStrY2K(EncodeDateY2K(1980, 1, 1)); }

TEST_F(ListingDates, UnixLinesOfRealServers) {
  CheckAll({
      // vsftpd, a file of this year (time form) and one of an earlier year
      {kUnix, "-rw-r--r--    1 1000     1000         1234 Dec 30 10:12 report.txt", true,
       {"report.txt", "1234", U("Dec 30 10:12"), "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r--    1 ftp      ftp          5120 Mar 05  2019 my  holiday photo.jpg", true,
       {"my  holiday photo.jpg", "5120", U("Mar 05 2019"), "", "-rw-r--r--", Dir::No}},
      {kUnix, "drwxr-xr-x    2 0        0            4096 Jan 01  2020 pub", true,
       {"pub", "4096", U("Jan 01 2020"), "", "drwxr-xr-x", Dir::Yes}},
      // proftpd and pure-ftpd spacing, day padded with a blank
      {kAuto, "-rw-r--r--   1 user     group      10485760 Feb  3 09:05 big file.iso", true,
       {"big file.iso", "10485760", U("Feb 3 09:05"), "", "-rw-r--r--", Dir::No}},
      {kAuto, "drwxr-xr-x    3 1000       1000             4096 Nov 11  2011 old stuff ", true,
       {"old stuff ", "4096", U("Nov 11 2011"), "", "drwxr-xr-x", Dir::Yes}},
      // links: to a folder, and to targets that look like files
      {kUnix, "lrwxrwxrwx    1 0        0               7 Mar 05  2019 bin -> usr/bin", true,
       {"bin", "7", U("Mar 05 2019"), "-> usr/bin", "lrwxrwxrwx", Dir::Yes}},
      {kUnix, "lrwxrwxrwx 1 u g 9 Jun 17 12:00 notes -> Notes.TXT", true,
       {"notes", "9", U("Jun 17 12:00"), "-> Notes.TXT", "lrwxrwxrwx", Dir::No}},
      {kUnix, "lrwxrwxrwx 1 u g 6 Jun 17 12:00 read me -> docs/ReadMe", true,
       {"read me", "6", U("Jun 17 12:00"), "-> docs/ReadMe", "lrwxrwxrwx", Dir::No}},
      {kUnix, "lrwxrwxrwx 1 u g 6 Jun 17 12:00 src -> ../pkg/src.tar.gz", true,
       {"src", "6", U("Jun 17 12:00"), "-> ../pkg/src.tar.gz", "lrwxrwxrwx", Dir::No}},
      {kUnix, "lrwxrwxrwx 1 u g 6 Jun 17 12:00 a->b -> c", true,
       {"a->b", "6", U("Jun 17 12:00"), "-> c", "lrwxrwxrwx", Dir::Yes}},
      {kUnix, "lrwxrwxrwx 1 u g 6 Jun 17 12:00 dangling", true,
       {"dangling", "6", U("Jun 17 12:00"), "", "lrwxrwxrwx", Dir::Yes}},
      {kUnix, "frw-r--r-- 1 u g 5 Jun 17 12:00 plain", true,
       {"plain", "5", U("Jun 17 12:00"), "", "frw-r--r--", Dir::No}},
      // ls marks access lists, security contexts and extended attributes
      // after the ten permission letters; the link count still follows
      {kUnix, "-rw-r--r--+ 1 user group 77 Dec 30 10:12 acl.txt", true,
       {"acl.txt", "77", U("Dec 30 10:12"), "", "-rw-r--r--+", Dir::No}},
      {kUnix, "drwxr-xr-x. 2 root root 6 Apr 11  2018 data", true,
       {"data", "6", U("Apr 11 2018"), "", "drwxr-xr-x.", Dir::Yes}},
      {kUnix, "-rw-r--r--@ 1 me staff 1024 Jan  2 2015 mac.txt", true,
       {"mac.txt", "1024", U("Jan 2 2015"), "", "-rw-r--r--@", Dir::No}},
      // a link count that runs into the permissions, a bracketed owner
      {kUnix, "-rw-r--r--123 owner group 999 Mar  5  1999 x", true,
       {"x", "999", U("Mar 5 1999"), "", "-rw-r--r--123", Dir::No}},
      {kUnix, "-rw-r--r-- [RWCEAFMS] owner 1234 Mar 5 1999 file", true,
       {"file", "1234", U("Mar 5 1999"), "", "-rw-r--r--", Dir::No}},
      // a stray CR at the end is trimmed off the name
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 12:00 file\r", true,
       {"file", "5", U("Jun 17 12:00"), "", "-rw-r--r--", Dir::No}},
  });
}

// Lines as servers write them that were once misread: a year that lies
// ahead, a year before 1900, names with blanks at their ends or an arrow,
// lines with a column fewer or more, and a name in UTF-8. Dates are given
// as texts here (the clock stands at 2026-06-15 12:00).
TEST_F(ListingDates, LinesThatSayWhatTheServerWrote) {
  CheckAll({
      // a stated year stays, also when it lies ahead; a time form that lies
      // more than two days ahead is last year's
      {kUnix, "-rw-r--r--    1 1000     1000            3 Jan 03  2027 future_3d", true,
       {"future_3d", "3", "2027-01-03", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r-- 1 u g 1 Feb 03  2030 f", true, {"f", "1", "2030-02-03", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r-- 1 u g 1 Dec 30 10:12 f", true, {"f", "1", "2025-12-30 10:12:00", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r-- 1 u g 1 Jun 17 12:01 f", true, {"f", "1", "2025-06-17 12:01:00", "", "-rw-r--r--", Dir::No}},
      // four-digit years are the year
      {kUnix, "-rw-r--r-- 1 u g 0 Jan  1  1601 zero", true, {"zero", "0", "1601-01-01", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r-- 1 u g 0 Dec 31  1899 old", true, {"old", "0", "1899-12-31", "", "-rw-r--r--", Dir::No}},
      {kMsFtp, "01-01-1601  12:00AM                    0 zero time.txt", true,
       {"zero time.txt", "0", "1601-01-01", std::nullopt, "-", Dir::No}},
      // exactly one blank stands between the date and the name
      {kUnix, "-rw-r--r--    1 1000     1000            5 Mar 05  2019  leading blank", true,
       {" leading blank", "5", "2019-03-05", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r--    1 1000     1000            5 Mar 05  2019 trailing blank ", true,
       {"trailing blank ", "5", "2019-03-05", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 14 09:05   ", true, {"  ", "5", "2026-06-14 09:05:00", "", "-rw-r--r--", Dir::No}},
      {kUnix, "lrwxrwxrwx 1 u g 5 Jun 14 09:05  a  -> b ", true,
       {" a ", "5", "2026-06-14 09:05:00", "-> b ", "lrwxrwxrwx", Dir::Yes}},
      // only a link line has a link part
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 14 09:05 x -> y", true,
       {"x -> y", "5", "2026-06-14 09:05:00", "", "-rw-r--r--", Dir::No}},
      {kUnix, "drwxr-xr-x 2 u g 4096 Jun 14 09:05 a -> b.txt", true,
       {"a -> b.txt", "4096", "2026-06-14 09:05:00", "", "drwxr-xr-x", Dir::Yes}},
      // no group column, and one column more: the date is where the month is
      {kUnix, "dr-xr-xr-x 2 root 512 Apr  8  1994 03-unix-nogroup dir", true,
       {"03-unix-nogroup dir", "512", "1994-04-08", "", "dr-xr-xr-x", Dir::Yes}},
      {kUnix, "-rw-r--r-- 1 owner 1234 Mar 5 1999 file.txt", true,
       {"file.txt", "1234", "1999-03-05", "", "-rw-r--r--", Dir::No}},
      {kUnix, "lrwxrwxrwx 1 root 7 Mar 05 2019 bin -> usr/bin", true,
       {"bin", "7", "2019-03-05", "-> usr/bin", "lrwxrwxrwx", Dir::Yes}},
      {kUnix, "-rw-r--r-- 1 owner group staff 77 Jun 14 09:05 extra column", true,
       {"extra column", "77", "2026-06-14 09:05:00", "", "-rw-r--r--", Dir::No}},
      // a date in the name does not count when the usual columns hold one
      {kUnix, "-rw-r--r-- 1 u g 5 Mar 05  2019 copy 1 Jun 1 2000 x", true,
       {"copy 1 Jun 1 2000 x", "5", "2019-03-05", "", "-rw-r--r--", Dir::No}},
      // nor one after a word that is no size, when no column holds a date
      {kUnix, "-rw-r--r-- 1 u g 5 mars  5  2019 alt Jun 1 2000 x", true,
       {"alt Jun 1 2000 x", "5", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      // names in UTF-8 come back byte for byte
      {kUnix, "-rw-r--r-- 1 u g 9 Jun 14 09:05 \xc3\x84rger.txt", true,
       {"\xc3\x84rger.txt", "9", "2026-06-14 09:05:00", "", "-rw-r--r--", Dir::No}},
  });
}

// Dates without a month word: the usual columns hold the size and the date,
// whose text is the fallback date; a one-word date (ISO, dotted, numeric,
// also with a short month inside) and a time after it end where they end,
// so the name is all that follows them.
TEST_F(ListingDates, LinesWithoutAMonthWord) {
  CheckAll({
      // ls -l --time-style=long-iso: one blank before the name, as always
      {kUnix, "-rw-r--r--   1 owner group 1234 2020-01-05 10:00 iso.txt", true,
       {"iso.txt", "1234", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      {kUnix, "drwxr-xr-x   2 owner group 4096 2020-01-05 10:00 isodir", true,
       {"isodir", "4096", "1980-01-01", "", "drwxr-xr-x", Dir::Yes}},
      {kAuto, "-rw-r--r--   1 owner group 1234 2020-01-05 10:00 two words", true,
       {"two words", "1234", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r--   1 owner group 1234 2020-01-05 10:00  leading blank", true,
       {" leading blank", "1234", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      {kUnix, "lrwxrwxrwx   1 owner group 7 2020-01-05 10:00 bin -> usr/bin", true,
       {"bin", "7", "1980-01-01", "-> usr/bin", "lrwxrwxrwx", Dir::Yes}},
      {kUnix, "-rw-r--r-- 1 owner group 1234 2020-01-05 10:00:16.563104790 +0000 full time", true,
       {"full time", "1234", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r--   1 owner 1234 2020-01-05 10:00 nogroup.txt", true,
       {"nogroup.txt", "1234", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      // a lone date is padded where a time would stand
      {kUnix, "-rw-r--r--   1 root other 96 2004.07.15   35-dotted-date file", true,
       {"35-dotted-date file", "96", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      {kUnix, "-rw-r--r--   1 root other 4512 01-jun-99 47_unix_shortdatemonth file", true,
       {"47_unix_shortdatemonth file", "4512", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      {kUnix, "drwxr-xr-x 2 root other 512 15-JUN-1999 upper month", true,
       {"upper month", "512", "1980-01-01", "", "drwxr-xr-x", Dir::Yes}},
      {kUnix, "-rw-r--r-- 1 root other 7 01/05/20 slashed", true,
       {"slashed", "7", "1980-01-01", "", "-rw-r--r--", Dir::No}},
      // neither a month nor a one-word date: the usual columns, and a last
      // date word that ends the line leaves that word as the name
      {kUnix, "-rw-r--r-- 1 u g 5 mars 5 name", true, {"name", "5", "1980-01-01", "", "-rw-r--r--", Dir::No}},
  });
}

// Netware pads its name column; the name begins after the padding, under
// the Netware kind and for the bracketed-rights line of any Unix kind.
TEST_F(ListingDates, NetwareNamesBeginAfterThePadding) {
  for (int kind : {kNetware, kUnix}) {
    CheckAll({
        {kind, "d [R----F--] supervisor            512       Jan 16 18:53    09-netware dir", true,
         {"09-netware dir", "512", "2026-01-16 18:53:00", "", "d", Dir::Yes}},
        {kind, "- [R----F--] rhesus             214059       Oct 20 15:27    10-netware file", true,
         {"10-netware file", "214059", "2025-10-20 15:27:00", "", "-", Dir::No}},
        {kind, "- [R----F--] rhesus             214059       Oct 20 15:27    ", false, {}},
    });
  }
}

TEST_F(ListingDates, LinesThatAreNoEntries) {
  CheckAll({
      {kUnix, "", false, {}},
      {kUnix, "total 24", false, {}},
      {kUnix, "brw-r--r-- 1 root disk 8, 0 Jun 17 12:00 sda", false, {}},
      {kUnix, "crw-rw-rw- 1 root tty 5, 0 Jun 17 12:00 tty", false, {}},
      {kUnix, "prw-r--r-- 1 u g 0 Jun 17 12:00 fifo", false, {}},
      {kUnix, "srwxr-xr-x 1 u g 0 Jun 17 12:00 sock", false, {}},
      {kUnix, " -rw-r--r-- 1 u g 5 Jun 17 12:00 indented", false, {}},
      {kUnix, "Directory listing of /pub", false, {}},
      // fewer than three words
      {kUnix, "drwx 2", false, {}},
      {kUnix, "-rw-r--r-- 1", false, {}},
      {kUnix, "d", false, {}},
      // names that must never reach a command line or the cache file
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 12:00 bad\rname", false, {}},
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 12:00 bad\nname", false, {}},
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 12:00 a\0b"s, false, {}},
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 12:00 ", false, {}},
      {kUnix, "lrwxrwxrwx 1 u g 5 Jun 17 12:00 -> target", false, {}},
      // a date that ends the line leaves no name
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 12:00", false, {}},
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 2019", false, {}},
      {kUnix, "-rw-r--r-- 1 u g 5 2020-01-05 10:00", false, {}},
      {kUnix, "-rw-r--r-- 1 u g 5 2020-01-05 10:00 ", false, {}},
      {kUnix, "-rw-r--r-- 1 u g 5 2004.07.15   ", false, {}},
      {kNetTerm, "d", false, {}},
      {kMsFtp, "02-09-02  03:47PM       <DIR>", false, {}},
      {kMsFtp, "02-09-02  03:47PM       <DIR>          ", false, {}},
      {kMsFtp, "02-09-02  03:47PM                 4608 a\0b"s, false, {}},
      {kMsFtp, "02-09-02  03:47PM                 4608 a\nb", false, {}},
  });
}

TEST_F(ListingDates, SizeWordOfNetTermNetwareAndNetPresenz) {
  CheckAll({
      {kNetTerm, "-rw-r--r-- 1 5120 Mar 5 1999 net term.txt", true,
       {"net term.txt", "5120", U("Mar 5 1999"), "", "-rw-r--r--", Dir::No}},
      {kNetware, "- [RWCEAFMS] owner 1234 Mar 5 1999 report.doc", true,
       {"report.doc", "1234", U("Mar 5 1999"), "", "-", Dir::No}},
      {kNetware, "d [RWCEAFMS] owner 512 Mar 5 1999 SYSTEM", true,
       {"SYSTEM", "512", U("Mar 5 1999"), "", "d", Dir::Yes}},
      {kNetPresenz, "drwxrwxr-x      folder        2 May 10  1996 network", true,
       {"network", "2", U("May 10 1996"), "", "drwxrwxr-x", Dir::Yes}},
      {kNetPresenz, "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", true,
       {"MegaPhone.sit", "1392298", U("Nov 22 1995"), "", "-------r--", Dir::No}},
  });
}

TEST_F(ListingDates, KindsWithoutALayoutOfTheirOwnReadUnixAndDosLines) {
  for (int kind : {int{ftpstDefault}, int{ftpstServU}, int{ftpstWarFTPD}, 25, 99, -1}) {
    CheckAll({
        {kind, "-rw-r--r-- 1 u g 5 Jun 17 12:00 plain file", true,
         {"plain file", "5", U("Jun 17 12:00"), "", "-rw-r--r--", Dir::No}},
        {kind, "02-09-02  03:47PM       <DIR>          aspnet_client", true,
         {"aspnet_client", "0", D("02-09-02", "03:47PM"), std::nullopt, "d", Dir::Yes}},
        {kind, "total 3", false, {}},
    });
  }
}

TEST_F(ListingDates, DosLinesOfWindowsServers) {
  CheckAll({
      {kMsFtp, "02-09-02  03:47PM       <DIR>          aspnet_client", true,
       {"aspnet_client", "0", D("02-09-02", "03:47PM"), std::nullopt, "d", Dir::Yes}},
      {kMsFtp, "11-16-01  03:07PM                 4608 read me.txt", true,
       {"read me.txt", "4608", D("11-16-01", "03:07PM"), std::nullopt, "-", Dir::No}},
      {kMsFtp, "12-05-03  12:09AM                  120 midnight.log", true,
       {"midnight.log", "120", D("12-05-03", "12:09AM"), std::nullopt, "-", Dir::No}},
      {kMsFtp, "12-05-03  12:30PM                  120 noon.log", true,
       {"noon.log", "120", D("12-05-03", "12:30PM"), std::nullopt, "-", Dir::No}},
      // the name keeps its blanks, also leading and trailing ones
      {kMsFtp, "11-16-01  03:07PM                 4608   two lead, one trail ", true,
       {"  two lead, one trail ", "4608", D("11-16-01", "03:07PM"), std::nullopt, "-", Dir::No}},
      // four-digit years, year first, 24-hour times, unpadded fields
      {kMsFtp, "2002-09-02  18:48       <DIR>          DOS dir 1", true,
       {"DOS dir 1", "0", D("2002-09-02", "18:48"), std::nullopt, "d", Dir::Yes}},
      {kMsFtp, "09-02-2002  06:48PM                 8192 big file.bin", true,
       {"big file.bin", "8192", D("09-02-2002", "06:48PM"), std::nullopt, "-", Dir::No}},
      {kMsFtp, "6-5-99  3:47PM  1234 short.txt", true,
       {"short.txt", "1234", D("6-5-99", "3:47PM"), std::nullopt, "-", Dir::No}},
      {kUnix, "01-02-26  10:00AM                   77 this year.txt", true,
       {"this year.txt", "77", D("01-02-26", "10:00AM"), std::nullopt, "-", Dir::No}},
      // a size word that is no number is kept as it is
      {kMsFtp, "11-16-01  03:07PM                 n/a odd", true,
       {"odd", "n/a", D("11-16-01", "03:07PM"), std::nullopt, "-", Dir::No}},
  });
}

TEST_F(ListingDates, EplfLines) {
  for (int kind : {kUnix, kMsFtp, kMvs, kAs400}) {
    CheckAll({
        {kind, "+i8388621.48594,m825718503,r,s280,\tdjb.html", true,
         {"djb.html", "280", T("825718503"), "8388621.48594", std::nullopt, Dir::No}},
        {kind, "+i8388621.44468,m839956783,/,\t514", true,
         {"514", "0", T("839956783"), "8388621.44468", std::nullopt, Dir::Yes}},
        {kind, "+/,\tpub", true, {"pub", "0", Fallback(), std::nullopt, std::nullopt, Dir::Yes}},
        {kind, "+s1,\tkeeps dir", true, {"keeps dir", "1", Fallback(), std::nullopt, std::nullopt, Dir::Keep}},
        // the facts end at the tab: a name may hold commas
        {kind, "+s10,r,\tname, with, commas", true,
         {"name, with, commas", "10", Fallback(), std::nullopt, std::nullopt, Dir::No}},
        {kind, "+s5,xunknown,,,\t  spaced  ", true,
         {"spaced", "5", Fallback(), std::nullopt, std::nullopt, Dir::Keep}},
        {kind, "+r,/,\tlater wins", true, {"later wins", "0", Fallback(), std::nullopt, std::nullopt, Dir::Yes}},
        {kind, "+s5,abc", true, {"abc", "5", Fallback(), std::nullopt, std::nullopt, Dir::Keep}},
        {kind, "+plain", true, {"plain", "0", Fallback(), std::nullopt, std::nullopt, Dir::Keep}},
        {kind, "+m4102444800,r,\tafter 2038", true,
         {"after 2038", "0", T("4102444800"), std::nullopt, std::nullopt, Dir::No}},
        {kind, "+mabc,r,\tbad time", true, {"bad time", "0", T("abc"), std::nullopt, std::nullopt, Dir::No}},
        {kind, "+m1700000000,\t", false, {}},
        {kind, "+", false, {}},
        {kind, "+r,/,", false, {}},
        {kind, "+r,\ta\rb", false, {}},
        {kind, "+r,\ta\0b"s, false, {}},
    });
  }
}

TEST_F(ListingDates, EplfSetsOnlyItsOwnOutputs) {
  std::string name = kSentinel, size = kSentinel, date = kSentinel, link = kSentinel;
  bool isDir = true;
  EXPECT_TRUE(ParseEplfLine("+s7,\tx", name, size, date, link, isDir));
  EXPECT_EQ(name, "x");
  EXPECT_EQ(size, "7");
  EXPECT_EQ(date, Fallback());
  EXPECT_EQ(link, kSentinel);
  EXPECT_TRUE(isDir);
}

TEST_F(ListingDates, HostileLinesRunInLinearTime) {
  const std::string blanks(1 << 20, ' ');
  std::string words;
  for (int i = 0; i < (1 << 19); ++i) words += "a ";
  const std::vector<std::string> lines = {
      "-" + blanks + "x",      "d" + words, "-rw-r--r-- 1 u g 5 Jun 17 12:00 " + blanks + "name" + blanks,
      "0" + blanks + "x",      "0" + words, "+" + std::string(1 << 20, ',') + "\tname",
      "l" + words + "-> " + words,
  };
  const auto start = std::chrono::steady_clock::now();
  for (const auto& line : lines) {
    std::string name, size, date, link, attributes;
    bool isDir = false;
    ParseListLine(kUnix, line, name, size, date, link, attributes, isDir);
  }
  // A walk that deletes one blank at a time would take minutes here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ListingDates, ListDateWordsJoinsTwoOrThreeWords) {
  EXPECT_EQ(ListDateWords("-rw-r--r-- 1 u g 5 Mar  5  1999 x", 5, false), U("Mar 5 1999"));
  EXPECT_EQ(ListDateWords("a b Mar 5 1999 x", 2, true), U("Mar 5"));
  EXPECT_EQ(ListDateWords("", 0, false), U("  "));
}

// The date texts themselves, on 2026-06-15 12:00 in UTC.
TEST_F(ListingDates, DateTextsOfEachLayout) {
  const struct {
    int serverType;
    std::string line, date;
  } cases[] = {
      // Unix: this year's time form, last year's when that lies ahead, years
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 14 09:05 a", "2026-06-14 09:05:00"},
      {kUnix, "-rw-r--r-- 1 u g 5 Jun 17 12:00 a", "2026-06-17 12:00:00"},
      {kUnix, "-rw-r--r-- 1 u g 5 Dec 30 10:12 a", "2025-12-30 10:12:00"},
      {kUnix, "-rw-r--r-- 1 u g 5 Mar 05  2019 a", "2019-03-05"},
      {kUnix, "-rw-r--r-- 1 u g 5 Jan  1  2021 a", "2021-01-01"},
      {kUnix, "-rw-r--r-- 1 u g 5 Xyz  1  2021 a", "1980-01-01"},
      {kUnix, "-rw-r--r-- 1 u g 5 Jan 03  2027 a", "2027-01-03"},
      {kUnix, "-rw-r--r-- 1 u g 5 Jan  1  1601 a", "1601-01-01"},
      // DOS: 12-hour times, four-digit and year-first dates, unpadded fields
      {kMsFtp, "02-09-02  03:47PM       <DIR>          a", "2002-02-09 15:47:00"},
      {kMsFtp, "12-05-03  12:09AM                  120 a", "2003-12-05 00:09:00"},
      {kMsFtp, "12-05-03  12:30PM                  120 a", "2003-12-05 12:30:00"},
      {kMsFtp, "2002-09-02  18:48       <DIR>          a", "2002-09-02 18:48:00"},
      {kMsFtp, "09-02-2002  06:48PM                 8192 a", "2002-09-02 18:48:00"},
      {kMsFtp, "6-5-99  3:47PM  1234 a", "1999-06-05 15:47:00"},
      {kMsFtp, "01-02-26  10:00AM                   77 a", "2026-01-02 10:00:00"},
      {kMsFtp, "13-02-26  10:00AM                   77 a", "1980-01-01"},
      {kMsFtp, "01-01-1601  12:00AM                    0 a", "1601-01-01"},
      // EPLF: seconds since 1970 in UTC, also after 2038
      {kUnix, "+m825718503,r,\ta", "1996-03-01 22:15:03"},
      {kUnix, "+m1700000000,r,\ta", "2023-11-14 22:13:20"},
      {kUnix, "+m4102444800,r,\ta", "2100-01-01"},
      {kUnix, "+m-1,r,\ta", "1969-12-31 23:59:59"},
      {kUnix, "+mjunk,r,\ta", "1980-01-01"},
      {kUnix, "+r,\ta", "1980-01-01"},
  };
  for (const auto& c : cases) {
    std::string name, size, date, link, attributes;
    bool isDir = false;
    ASSERT_TRUE(ParseListLine(c.serverType, c.line, name, size, date, link, attributes, isDir)) << c.line;
    EXPECT_EQ(date, c.date) << c.line;
  }
}

TEST_F(ListingDates, EplfTimesAreShownInLocalTime) {
  ::setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
  ::tzset();
  std::string name, size, date, link, attributes;
  bool isDir = false;
  ASSERT_TRUE(ParseListLine(kUnix, "+m825718503,r,\tdjb.html", name, size, date, link, attributes, isDir));
  EXPECT_EQ(date, "1996-03-01 23:15:03");
}

}  // namespace
