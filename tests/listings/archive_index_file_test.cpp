// Reading index files from disk, and index files that are not what they
// claim: missing, no plain file, too large, binary, lines without end,
// control bytes in descriptions. None may hang, read past its text, or
// leave an entry list the cache cannot store; a file that cannot be read
// leaves both lists as they were.
#include "listings/archive_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "listings/dir_cache_file.h"

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

Texts Descriptions(const TOrvexFileInfoList& list) {
  Texts texts;
  OrvexFileInfo info;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    list.Get(i, info);
    texts.push_back(info.Description);
  }
  return texts;
}

// Every entry in full, to see that nothing but descriptions changed.
Texts Entries(const TOrvexFileInfoList& list) {
  Texts texts;
  OrvexFileInfo info;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    list.Get(i, info);
    texts.push_back(info.Attributes + "|" + info.Date + "|" + info.Size + "|" + info.Link + "|" + info.Name);
  }
  return texts;
}

bool AllPrintable(const Texts& texts) {
  for (const auto& text : texts)
    for (char c : text)
      if (static_cast<unsigned char>(c) < ' ') return false;
  return true;
}

class IndexFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/index-file-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    folders_.Add("docs", "d", "01.01.2000", "", "", "old folder text");
    folders_.Add("pub", "d", "01.01.2000", "", "", "");
    files_.Add("readme.txt", "-rw-r--r--", "02.02.2001 10:00", "1234", "", "old file text");
    files_.Add("setup.exe", "-rwxr-xr-x", "03.03.2002", "99", "-> bin/setup", "");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Reads path and expects the lists untouched and the result False.
  void ExpectRefused(const std::string& path) {
    const Texts folderEntries = Entries(folders_), fileEntries = Entries(files_);
    EXPECT_FALSE(ReadIndexFile(path, folders_, files_));
    EXPECT_EQ(Descriptions(folders_), (Texts{"old folder text", ""}));
    EXPECT_EQ(Descriptions(files_), (Texts{"old file text", ""}));
    EXPECT_EQ(Entries(folders_), folderEntries);
    EXPECT_EQ(Entries(files_), fileEntries);
  }

  std::string root_;
  TOrvexFileInfoList folders_, files_;
};

TEST_F(IndexFile, ReadsTheFileAndChangesOnlyDescriptions) {
  const Texts folderEntries = Entries(folders_), fileEntries = Entries(files_);
  ASSERT_TRUE(ReadIndexFile(Write("00index.txt", "PUB  Public area\r\nSetup.exe The installer\r\n"), folders_, files_));
  EXPECT_EQ(Descriptions(folders_), (Texts{"", "Public area"}));
  EXPECT_EQ(Descriptions(files_), (Texts{"", "The installer"}));
  EXPECT_EQ(Entries(folders_), folderEntries);
  EXPECT_EQ(Entries(files_), fileEntries);
}

TEST_F(IndexFile, WithoutAnyMatchStillTrueAndEveryDescriptionEmptied) {
  ASSERT_TRUE(ReadIndexFile(Write("index", "nothing matches this\n"), folders_, files_));
  EXPECT_EQ(Descriptions(folders_), (Texts{"", ""}));
  EXPECT_EQ(Descriptions(files_), (Texts{"", ""}));
}

TEST_F(IndexFile, MissingFileChangesNothing) { ExpectRefused(root_ + "/no-such-index"); }

TEST_F(IndexFile, EmptyOrBadFileNameChangesNothing) {
  ExpectRefused("");
  ExpectRefused(std::string("docs\0x", 6));
}

TEST_F(IndexFile, FolderChangesNothing) { ExpectRefused(root_); }

TEST_F(IndexFile, PipeIsRefusedWithoutWaiting) {
  const std::string path = root_ + "/pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  ExpectRefused(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(IndexFile, UnreadableFileChangesNothing) {
  const std::string path = Write("locked", "docs Documents\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running with the right to read any file";
  ExpectRefused(path);
}

TEST_F(IndexFile, FileOverTheLimitIsRefusedNotCut) {
  std::string text = "docs Documents\n";
  text += std::string(static_cast<std::size_t>(MaxIndexFileSize) - text.size(), '\n');
  const std::string atLimit = Write("at-limit", text);
  const std::string overLimit = Write("over-limit", text + "pub Public\n");
  ExpectRefused(overLimit);
  ASSERT_TRUE(ReadIndexFile(atLimit, folders_, files_));
  EXPECT_EQ(Descriptions(folders_), (Texts{"Documents", ""}));
}

TEST_F(IndexFile, LoadTakesFilesUpToTheGivenSizeOnly) {
  const std::string path = Write("small", "0123456789");
  std::string text = "left over";
  EXPECT_TRUE(LoadIndexFileText(path, text, 10));
  EXPECT_EQ(text, "0123456789");
  EXPECT_FALSE(LoadIndexFileText(path, text, 9));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(LoadIndexFileText(Write("empty", ""), text, 0));
  EXPECT_EQ(text, "");
}

// Control bytes inside a line stay in its description as blanks: no NUL,
// tab or escape reaches the list, the cache file or the list view. A NUL
// does not end the file either: later lines are still read.
TEST_F(IndexFile, ControlBytesInDescriptionsBecomeBlanks) {
  const std::string text = std::string("docs Doc\0u\tments\x1b[2J here\n", 26) + "setup.exe In\x01stall\x7f\n" +
                           std::string("pub P\0", 6);
  ASSERT_TRUE(ReadIndexFile(Write("control", text), folders_, files_));
  EXPECT_EQ(Descriptions(folders_), (Texts{"Doc u ments [2J here", "P"}));
  EXPECT_EQ(Descriptions(files_), (Texts{"", "In stall\x7f"}));
  EXPECT_TRUE(CanStoreInDirCache(folders_));
  EXPECT_TRUE(CanStoreInDirCache(files_));
}

// A CR alone ends a line, so no description can carry a line break that
// would shift the entries of a cache file.
TEST_F(IndexFile, LoneCarriageReturnsSplitLines) {
  ASSERT_TRUE(ReadIndexFile(Write("cr", "docs first\rpub second\r\rsetup.exe third"), folders_, files_));
  EXPECT_EQ(Descriptions(folders_), (Texts{"first", "second"}));
  EXPECT_EQ(Descriptions(files_), (Texts{"", "third"}));
  EXPECT_TRUE(CanStoreInDirCache(folders_));
}

TEST_F(IndexFile, LineWithoutEndIsReadOnce) {
  std::string text = "docs ";
  text += std::string(4 * 1024 * 1024, 'z');
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ReadIndexFile(Write("long", text), folders_, files_));
  EXPECT_EQ(Descriptions(folders_)[0], std::string(999, 'z'));
  // A name of megabytes, and no blank at all.
  ASSERT_TRUE(ReadIndexFile(Write("longname", std::string(4 * 1024 * 1024, 'n') + " x"), folders_, files_));
  ASSERT_TRUE(ReadIndexFile(Write("noblank", std::string(4 * 1024 * 1024, 'n')), folders_, files_));
  EXPECT_EQ(Descriptions(folders_), (Texts{"", ""}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Random bytes in each layout's frame: never a crash or a read past the
// text (the sanitizer build watches), always True, lists still storable.
TEST_F(IndexFile, BinaryFilesInEveryLayoutAreHarmless) {
  const std::string frames[] = {
      "",
      "keeper do not edit by hand!\n" + std::string(78, '-') + "\n",
      "x\nSome files may have been added or deleted since that date.  See\n\n\n\n\n\n\n\n",
      "x\n** WinSite (tm):  The Planet's Largest Software Archive for Windows\n",
      "x\n\nFile     Ext     Size   Date     Time   Description\n\n",
  };
  std::mt19937 random(20261231);
  for (const auto& frame : frames) {
    for (int round = 0; round < 20; ++round) {
      std::string text = frame;
      std::string tail(static_cast<std::size_t>(random() % 4000), '\0');
      for (char& c : tail) c = static_cast<char>(random() % 256);
      // Some of the folder's names, so that matches happen too.
      text += tail + "\ndocs " + tail.substr(0, 50) + "\nsetup.exe\x01\xff\r\n";
      SCOPED_TRACE(round);
      ASSERT_TRUE(ReadIndexFile(Write("binary", text), folders_, files_));
      EXPECT_TRUE(AllPrintable(Descriptions(folders_)));
      EXPECT_TRUE(AllPrintable(Descriptions(files_)));
      EXPECT_TRUE(CanStoreInDirCache(folders_));
      EXPECT_TRUE(CanStoreInDirCache(files_));
      EXPECT_EQ(folders_.Count(), 2);
      EXPECT_EQ(files_.Count(), 2);
    }
  }
}

// Many lines against a large folder: the lookup must not cost lines times
// entries (100,000 by 50,000 would take minutes so).
TEST(IndexFileSize, ManyLinesAgainstALargeFolderStayLinear) {
  TOrvexFileInfoList folders, files;
  constexpr int kEntries = 50000;
  for (int i = 0; i < kEntries; ++i) files.Add("file" + std::to_string(i) + ".zip", "-", "", "1", "", "");
  std::string text;
  for (int i = 0; i < 2 * kEntries; ++i) text += "FILE" + std::to_string(i) + ".ZIP Archive number " + std::to_string(i) + "\n";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ReadIndexText(text, folders, files));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  OrvexFileInfo info;
  files.Get(kEntries - 1, info);
  EXPECT_EQ(info.Description, "Archive number " + std::to_string(kEntries - 1));
  files.Get(0, info);
  EXPECT_EQ(info.Description, "Archive number 0");
}

// A file of nothing but line breaks is many empty lines, skipped.
TEST(IndexFileSize, NothingButLineBreaks) {
  TOrvexFileInfoList folders, files;
  folders.Add("docs", "d", "", "", "", "x");
  ASSERT_TRUE(ReadIndexText(std::string(2 * 1024 * 1024, '\n'), folders, files));
  ASSERT_TRUE(ReadIndexText(std::string(2 * 1024 * 1024, '\r'), folders, files));
  OrvexFileInfo info;
  folders.Get(0, info);
  EXPECT_EQ(info.Description, "");
}

}  // namespace
