// The directory cache: file names (also for hostile folders and names),
// the file format, the age rule, and a reader and writer that stand up to
// damaged files and planted links.
#include "listings/dir_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listings/dir_cache_file.h"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

// Runs the directory cache against real files. Each fixture test gets its own new folder under
// /tmp, passed on through HARBORLINE_APP_FOLDER, so that names, writes and reads stay inside it. A
// test either lets WriteDirCache store a list or writes raw bytes itself, then checks both the
// result of ReadDirCache and what is left in the list. SetUp has to set the variable before it
// creates the cache folder; TearDown unsets it and deletes the tree. The age tests need no folder,
// as they work on date numbers alone.
class DirCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dircache-test-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array, and root_ may
    // be copied from it only after this call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::setenv("HARBORLINE_APP_FOLDER", root_.c_str(), 1);
    CreateDirCacheFolder();
  }
  void TearDown() override {
    ::unsetenv("HARBORLINE_APP_FOLDER");
    // With an error code, remove_all reports trouble instead of throwing, so a failed clean-up
    // does not fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A file that cannot be opened gives an empty text, so a comparison with expected content fails
  // instead of throwing.
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The text goes out by its length, so NUL bytes in it are written too. The temporary stream
  // closes at the end of the statement, which puts the bytes in the file before a reader opens it.
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Sets both the access and the modification time to noon, local time. struct tm counts years
  // from 1900 and months from 0, so 2001, 1, 10 becomes 101, 0, 10; tm_isdst = -1 leaves it to
  // mktime whether summer time applies.
  static void SetFileDate(const std::string& path, int year, int month, int day) {
    struct tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // A list with one recognisable entry, to see that a reader left it alone.
  static void FillWithMarker(TOrvexFileInfoList& list) {
    // Clearing first makes the count exactly 1, so a later count of 1 with the name "marker" means
    // that the reader changed nothing.
    list.Clear();
    list.Add("marker", "m", "m", "1", "m", "m");
  }
  std::string CacheFile(const std::string& name) const { return DirCacheFolder() + name; }

  std::string root_;
};

TEST_F(DirCacheTest, FolderLiesInTheApplicationFolder) {
  EXPECT_EQ(DirCacheFolder(), root_ + "/DirCache/");
  struct stat st{};
  ASSERT_EQ(::stat(DirCacheFolder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  CreateDirCacheFolder();  // a second time changes nothing
  EXPECT_EQ(DirCacheFolder(), root_ + "/DirCache/");
  // Today has the same form as a file's stamp, year, month and day in one number, because the age
  // rule compares the two.
  EXPECT_EQ(DirCacheToday(), DateStamp(TodayDate()));
}

// A name is server[port], then -(user), then a dash, the path and the ending: .cached with folders
// true, .cachef with false. The users ftp, FTP and Anonymous are left out, but an empty user still
// gives "-()". Slashes and backslashes become dashes; colon, question mark, asterisk, double quote
// and NUL become tildes. In "--pub-docs" the first dash is the separator and the second is the
// path's leading slash.
TEST_F(DirCacheTest, FileNames) {
  const struct {
    std::string server, user, path;
    std::uint16_t port;
    bool folders;
    std::string name;
  } cases[] = {
      {"host1", "user1", "/pub/docs", 21, true, "host1[21]-(user1)--pub-docs.cached"},
      {"host1", "user1", "/pub/docs", 21, false, "host1[21]-(user1)--pub-docs.cachef"},
      {"host1", "ftp", "/pub", 21, true, "host1[21]--pub.cached"},
      {"host1", "FTP", "/pub", 21, true, "host1[21]--pub.cached"},
      {"host1", "Anonymous", "/pub", 2121, false, "host1[2121]--pub.cachef"},
      {"host1", "anonymous1", "/pub", 21, true, "host1[21]-(anonymous1)--pub.cached"},
      {"host1", "", "/pub", 21, true, "host1[21]-()--pub.cached"},
      {"host1", "u", "/", 21, true, "host1[21]-(u)--.cached"},
      {"host1", "u", "", 65535, true, "host1[65535]-(u)-.cached"},
      {"host1", "u", "/../../x", 21, true, "host1[21]-(u)--..-..-x.cached"},
      {"host1", "u", "/a\\b:c?d*e\"f<g>|h", 21, true, "host1[21]-(u)--a-b~c~d~e~f<g>|h.cached"},
      {"C:", "u", "\\..\\win", 21, true, "C~[21]-(u)--..-win.cached"},
      {"../../etc", "../x", "/y", 21, false, "..-..-etc[21]-(..-x)--y.cachef"},
      {"host1", std::string("u\0v", 3), std::string("/a\0b", 4), 21, true, "host1[21]-(u~v)--a~b.cached"},
  };
  for (const auto& c : cases) {
    const std::string name = DirCacheFileName(c.server, c.user, c.path, c.port, c.folders);
    EXPECT_EQ(name, DirCacheFolder() + c.name) << c.path;
    // The folder is cut off first, since its own slashes are legitimate. A slash in the rest would
    // make the name a path into another folder, as with the server "../../etc".
    const std::string own = name.substr(DirCacheFolder().size());
    EXPECT_EQ(own.find('/'), std::string::npos) << own;
    EXPECT_EQ(own.find('\0'), std::string::npos) << own;
  }
}

// The file starts with the number of entries, followed by six lines for each: name, attributes,
// date, size, link, description. Six entries therefore give 1 + 6 * 6 = 37 lines, and the entry
// with nothing in it still takes its six blank ones.
TEST_F(DirCacheTest, WriteAndReadBack) {
  TOrvexFileInfoList list;
  // The size loses its comma on the way into the list, so the file holds 1024.
  list.Add("read me.txt", "-rw-r--r--", "2005-03-05 12:30", "1,024", "", "");
  list.Add("bin", "lrwxrwxrwx", "1999-03-15", "7", "-> usr/bin", "binaries");
  list.Add("", "", "", "", "", "");
  // Names keep their blanks at either end and their arrows, as listed.
  list.Add(" lead", "-", "", "1", "", "");
  list.Add("trail  ", "-", "", "2", "", " described ");
  list.Add("x -> y", "-", "", "3", "", "");
  const std::string file = DirCacheFileName("host1", "user1", "/pub", 21, false);
  WriteDirCache(file, list);
  EXPECT_EQ(ReadText(file),
            "6\r\n"
            "read me.txt\r\n-rw-r--r--\r\n2005-03-05 12:30\r\n1024\r\n\r\n\r\n"
            "bin\r\nlrwxrwxrwx\r\n1999-03-15\r\n7\r\n-> usr/bin\r\nbinaries\r\n"
            "\r\n\r\n\r\n\r\n\r\n\r\n"
            " lead\r\n-\r\n\r\n1\r\n\r\n\r\n"
            "trail  \r\n-\r\n\r\n2\r\n\r\n described \r\n"
            "x -> y\r\n-\r\n\r\n3\r\n\r\n\r\n");
  TOrvexFileInfoList back;
  FillWithMarker(back);
  // The marker is in the list beforehand, so a reader that appended instead of replacing would end
  // with seven entries, not six.
  ASSERT_TRUE(ReadDirCache(file, back, 7));
  ASSERT_EQ(back.Count(), list.Count());
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    OrvexFileInfo a, b;
    list.Get(i, a);
    back.Get(i, b);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Attributes, b.Attributes);
    EXPECT_EQ(a.Date, b.Date);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Link, b.Link);
    EXPECT_EQ(a.Description, b.Description);
  }
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(DirCacheFolder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(DirCacheTest, EmptyAndSingleEntryLists) {
  TOrvexFileInfoList list;
  const std::string file = CacheFile("empty.cachef");
  WriteDirCache(file, list);
  // An empty listing is stored too, as a count of zero. That keeps a folder known to be empty
  // apart from one that was not cached.
  EXPECT_EQ(ReadText(file), "0\r\n");
  TOrvexFileInfoList back;
  FillWithMarker(back);
  EXPECT_TRUE(ReadDirCache(file, back, 0));
  EXPECT_EQ(back.Count(), 0);

  list.Add("n", "a", "d", "5", "l", "x");
  // The second write replaces the whole file: the earlier "0" line must be gone.
  WriteDirCache(file, list);
  EXPECT_EQ(ReadText(file), "1\r\nn\r\na\r\nd\r\n5\r\nl\r\nx\r\n");
}

// The rule adds the days to the stamp as a plain integer, and the file is stale once today reaches
// the sum. 20050130 + 5 = 20050135: 20050131 is below it, but 20050201 is above, so the file
// expires after two days instead of five. 20050610 + 7 = 20050617 is stale on that very day. Zero
// or a negative number of days switches the rule off.
TEST(DirCacheAge, PlainSumOfDateStamps) {
  const struct {
    // In the last case 20261231 + 2147483647 does not fit in 32 bits. The file must still count as
    // fresh, so the sum may not wrap to a negative number.
    std::int32_t file, expire, today;
    bool stale;
  } cases[] = {
      {20050130, 5, 20050131, false}, {20050130, 5, 20050201, true},   // across a month: sooner
      {20050130, 100, 20050228, false}, {20050130, 100, 20050301, true},
      {20050615, 1, 20050615, false}, {20050615, 1, 20050616, true},   // Expire 1: today only
      {20050610, 7, 20050616, false}, {20050610, 7, 20050617, true},
      {19991231, 0, 20261231, false}, {19991231, -3, 20261231, false},  // any age
      {20261231, 2147483647, 20261231, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsDirCacheStale(c.file, c.expire, c.today), c.stale) << c.file << " + " << c.expire << " vs " << c.today;
}

TEST(DirCacheAge, DateStamp) {
  // Year * 10000 + month * 100 + day: 20050000 + 600 + 15.
  EXPECT_EQ(DateStamp(EncodeDateParts(2005, 6, 15)), 20050615);
  // The fraction is the time of day, here 18:00, and does not reach the stamp.
  EXPECT_EQ(DateStamp(EncodeDateParts(1980, 1, 1) + 0.75), 19800101);
  // Day 0 of this date count is 30 December 1899.
  EXPECT_EQ(DateStamp(0), 18991230);
  // No year window: 2021 stays 2021.
  EXPECT_EQ(DateStamp(EncodeDateParts(2021, 5, 1)), 20210501);
  EXPECT_EQ(DateStamp(EncodeDateParts(2026, 12, 31)), 20261231);
}

TEST_F(DirCacheTest, ExpiredAndMissingFiles) {
  TOrvexFileInfoList list;
  list.Add("old", "-", "", "1", "", "");
  const std::string file = CacheFile("old.cachef");
  WriteDirCache(file, list);
  TOrvexFileInfoList back;
  FillWithMarker(back);
  EXPECT_TRUE(ReadDirCache(file, back, 1));  // written today
  EXPECT_EQ(back.Count(), 1);

  // The age is taken from the file's date, not from its text. With 7 days the limit is 20010110 +
  // 7 = 20010117, long past.
  SetFileDate(file, 2001, 1, 10);
  FillWithMarker(back);
  EXPECT_FALSE(ReadDirCache(file, back, 1));
  EXPECT_FALSE(ReadDirCache(file, back, 7));
  OrvexFileInfo info;
  back.Get(0, info);
  EXPECT_EQ(info.Name, "marker");  // untouched
  // The same old file is read when the limit is 0, which shows that age alone caused the two
  // refusals.
  EXPECT_TRUE(ReadDirCache(file, back, 0));
  back.Get(0, info);
  EXPECT_EQ(info.Name, "old");

  FillWithMarker(back);
  EXPECT_FALSE(ReadDirCache(CacheFile("missing.cachef"), back, 0));
  EXPECT_EQ(back.Count(), 1);
}

TEST_F(DirCacheTest, DamagedFiles) {
  const struct {
    std::string text;
    // False does not mean that nothing was read: whole entries before the damage stay in the list.
    bool result;
    // Where 0 is expected, the marker must be gone as well. A damaged file thus empties the list,
    // unlike a missing or expired one, which leaves it alone.
    int entries;
  } cases[] = {
      {"", true, 0},                                   // no count: nothing announced
      {"\r\n  \r\n 2 and the rest\r\na\r\n\r\n\r\n\r\n\r\n\r\nb\r\n\r\n\r\n\r\n\r\n\r\n", true, 2},
      {"1\na\nb\nc\n4\ne\nf\n", true, 1},              // LF line ends
      {"1\r\na\r\nb\r\nc\r\n4\r\ne\r\nf", true, 1},    // no line end after the last line
      {"3\r\nn\r\na\r\nd\r\n1\r\nl\r\nx\r\n", false, 1},  // announces three, holds one
      {"2\r\nn\r\na\r\nd\r\n", false, 0},              // ends inside the first group
      {"2000000000\r\nn\r\na\r\nd\r\n1\r\nl\r\nx\r\n", false, 1},
      {"2147483648\r\n", false, 0},
      {"99999999999999999999\r\n", false, 0},
      {"abc\r\n", false, 0},
      {"12abc\r\n", false, 0},
      {"-3\r\n", false, 0},
      {"0x10\r\n", false, 0},
      // names no listing gives: the file is damaged from there on
      {"2\r\na\r\n\r\n\r\n\r\n\r\n\r\nb\0c\r\n\r\n\r\n\r\n\r\n\r\n"s, false, 1},
      {"1\r\n\0\r\n\r\n\r\n\r\n\r\n\r\n"s, false, 0},
      {"1\r\nb\rc\r\n\r\n\r\n\r\n\r\n\r\n", false, 0},
      {"1\r\nb\r\r\n\r\n\r\n\r\n\r\n\r\n", false, 0},
      // other texts are not names: a NUL there is read as it stands
      {"1\r\nname\r\n-\0\r\n\r\n\r\n\r\nd\0\r\n"s, true, 1},
  };
  for (const auto& c : cases) {
    const std::string file = CacheFile("damaged.cachef");
    WriteText(file, c.text);
    TOrvexFileInfoList list;
    FillWithMarker(list);
    // A count of 2000000000 fits in 32 bits although the file holds one entry. The reader has to
    // stop at the end of the text; working through the announced number would break the time
    // limit.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadDirCache(file, list, 0), c.result) << c.text;
    EXPECT_EQ(list.Count(), c.entries) << c.text;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

TEST_F(DirCacheTest, AShortFileKeepsTheEntriesItHolds) {
  const std::string file = CacheFile("short.cachef");
  // The second group has a name and nothing more, so it is dropped whole. The blank fifth line is
  // the empty link, which keeps "desc" in its place, and "1,5" is reduced to 15 on reading.
  WriteText(file, "3\r\nfirst\r\n-rw\r\ndate\r\n1,5\r\n\r\ndesc\r\nsecond\r\n");
  TOrvexFileInfoList list;
  EXPECT_FALSE(ReadDirCache(file, list, 0));
  ASSERT_EQ(list.Count(), 1);
  OrvexFileInfo info;
  list.Get(0, info);
  EXPECT_EQ(info.Name, "first");
  EXPECT_EQ(info.Size, "15");
  EXPECT_EQ(info.Description, "desc");
}

TEST_F(DirCacheTest, AReaderIsNotHeldByAPipe) {
  const std::string file = CacheFile("pipe.cachef");
  // A plain open of a pipe for reading waits until somebody opens it for writing. Nobody does
  // here, so such a reader would hang the test.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  TOrvexFileInfoList list;
  FillWithMarker(list);
  EXPECT_FALSE(ReadDirCache(file, list, 0));
  EXPECT_EQ(list.Count(), 1);
}

// What is no cache file is passed over at once and left as it stands: a
// device, a folder, a loop of links, a good file with far more after it.
TEST_F(DirCacheTest, AReaderPassesOverWhatIsNoCacheFileAtOnce) {
  const std::string good = "1\r\nfirst\r\n-\r\n\r\n15\r\n\r\n\r\n";
  const std::string huge = CacheFile("huge.cachef");
  WriteText(huge, good);
  // Growing the file fills it with zero bytes to one byte above the limit. The listing at its
  // start stays valid, so the size is what has to cause the refusal.
  fs::resize_file(huge, static_cast<std::uintmax_t>(kMaxDirCacheFileBytes) + 1);
  const std::string zero = CacheFile("zero.cachef");
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const std::string loop = CacheFile("loop.cachef");
  // The two links name each other, so following them never reaches a file. The first may be made
  // before its target exists.
  ASSERT_EQ(::symlink(CacheFile("loop2.cachef").c_str(), loop.c_str()), 0);
  ASSERT_EQ(::symlink(loop.c_str(), CacheFile("loop2.cachef").c_str()), 0);
  const std::string folder = CacheFile("folder.cachef");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // /dev/null would read as an empty text, which counts as success in a regular file, so the kind
  // of file has to be checked before its content.
  for (const std::string& file : {huge, zero, loop, folder, std::string("/dev/null")}) {
    SCOPED_TRACE(file);
    TOrvexFileInfoList list;
    FillWithMarker(list);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadDirCache(file, list, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(list.Count(), 1);
  }
  EXPECT_EQ(fs::file_size(huge), static_cast<std::uintmax_t>(kMaxDirCacheFileBytes) + 1);
  // The same text within the bound is read.
  fs::resize_file(huge, good.size());
  TOrvexFileInfoList list;
  EXPECT_TRUE(ReadDirCache(huge, list, 0));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(DirCacheTest, AWriterDoesNotFollowAPlantedLink) {
  const std::string outside = root_ + "/outside.txt";
  WriteText(outside, "precious");
  const std::string file = CacheFile("host[21]--.cached");
  ASSERT_EQ(::symlink(outside.c_str(), file.c_str()), 0);
  TOrvexFileInfoList list;
  list.Add("x", "-", "", "", "", "");
  // The link itself must be replaced. Opening the name and writing through it would put the
  // listing into outside.txt.
  WriteDirCache(file, list);
  EXPECT_EQ(ReadText(outside), "precious");
  struct stat st{};
  // lstat looks at the name itself; stat would follow a remaining link and report the regular file
  // behind it.
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadText(file), "1\r\nx\r\n-\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(DirCacheTest, AReaderDoesNotFollowAPlantedLink) {
  const std::string outside = root_ + "/outside.cached";
  // The target holds a valid listing, so the link is the one reason left to refuse it.
  WriteText(outside, "1\r\nplanted\r\n-\r\n\r\n\r\n\r\n\r\n");
  const std::string file = CacheFile("host[21]--.cached");
  ASSERT_EQ(::symlink(outside.c_str(), file.c_str()), 0);
  TOrvexFileInfoList list;
  FillWithMarker(list);
  EXPECT_FALSE(ReadDirCache(file, list, 0));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(DirCacheTest, FailedWritesAreSilentAndRecreateTheFolder) {
  TOrvexFileInfoList list;
  list.Add("x", "-", "", "", "", "");
  const std::string file = DirCacheFileName("host1", "u", "/pub", 21, true);
  fs::remove_all(DirCacheFolder());
  // This first listing is lost; the call merely prepares the folder, and the repeated write below
  // succeeds.
  WriteDirCache(file, list);  // the folder is gone: fails, creates it again
  EXPECT_TRUE(fs::is_directory(DirCacheFolder()));
  EXPECT_FALSE(fs::exists(file));
  WriteDirCache(file, list);
  EXPECT_EQ(ReadText(file), "1\r\nx\r\n-\r\n\r\n\r\n\r\n\r\n");

  // A folder standing at the name: nothing is raised.
  const std::string blocked = CacheFile("blocked.cached");
  fs::create_directory(blocked);
  WriteDirCache(blocked, list);
  EXPECT_TRUE(fs::is_directory(blocked));
  // The usual limit for one name is 255 bytes, so the file cannot be created. Returning without an
  // exception is all that is checked.
  WriteDirCache(CacheFile(std::string(300, 'n')), list);  // longer than a file name may be
}

// Each text takes one line of the file, so a CR or LF inside one would shift all the lines after
// it. The writer therefore gives up the whole list, not just the entry.
TEST_F(DirCacheTest, ATextWithALineBreakIsNeverStored) {
  const std::string file = CacheFile("breaks.cachef");
  TOrvexFileInfoList good;
  good.Add("a", "-", "", "", "", "");
  WriteDirCache(file, good);
  ASSERT_TRUE(fs::exists(file));
  for (const std::string bad : {"-> x\ry", "line\nbreak"}) {
    TOrvexFileInfoList list;
    list.Add("fine", "-", "", "", bad, "");
    WriteDirCache(file, list);
    // The listing cannot be kept, and the one before it is outdated now.
    EXPECT_FALSE(fs::exists(file));
    // Puts a valid file back, so that the next bad text again has an older listing to remove.
    WriteDirCache(file, good);
  }
}

}  // namespace
