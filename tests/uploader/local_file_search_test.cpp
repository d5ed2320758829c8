#include "uploader/local_file_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LocalFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "harbor-search-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_ / "locked.bin", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Make(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  std::string In(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST(WildcardMatches, StarsAndQuestionMarksAgainstNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"a.txt", "a.txt", true},     {"a.txt", "A.TXT", false},   {"*", "anything", true},
      {"*", ".hidden", true},       {"*.txt", "b.txt", true},    {"*.txt", "b.txt.gz", false},
      {"?.txt", "c.txt", true},     {"?.txt", "cc.txt", false},  {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},   {"**", "", true},            {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
      {"[ab].txt", "a.txt", false}, {"[ab].txt", "[ab].txt", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(ArgumentDirectoryPart, UpToTheLastSlashAndUnchanged) {
  EXPECT_EQ(ArgumentDirectoryPart("/home/u/a.txt"), "/home/u/");
  EXPECT_EQ(ArgumentDirectoryPart("rel/./x/*.c"), "rel/./x/");
  EXPECT_EQ(ArgumentDirectoryPart("plain.txt"), "");
  EXPECT_EQ(ArgumentDirectoryPart("/"), "/");
}

TEST_F(LocalFolder, FirstMatchGivesTheFolderPartAsWrittenPlusTheName) {
  Make("one.txt", "1");
  Make(".secret", "s");
  fs::create_directory(dir_ / "sub");
  struct Case {
    std::string argument;
    std::string expected;  // empty: no match
  };
  const std::vector<Case> cases = {
      {In("one.txt"), In("one.txt")},
      {In("o?e.*"), In("one.txt")},
      {In(".sec*"), In(".secret")},
      {In("sub"), In("sub")},         // a folder counts
      {In("s?b"), In("sub")},
      {In("missing.txt"), ""},
      {In("*.none"), ""},
      {In("nofolder/*.txt"), ""},
      {dir_.string() + "/./one.txt", dir_.string() + "/./one.txt"},
      {In("."), ""},
      {In(".."), ""},
  };
  for (const Case& c : cases) {
    auto match = FirstMatch(c.argument);
    EXPECT_EQ(match.value_or(""), c.expected) << c.argument;
  }
}

TEST_F(LocalFolder, AWildcardThatMatchesSeveralGivesOneOfThemOnly) {
  Make("a1.log", "x");
  Make("a2.log", "y");
  Make("a3.log", "z");
  auto match = FirstMatch(In("a*.log"));
  ASSERT_TRUE(match.has_value());
  const std::string name = fs::path(*match).filename().string();
  EXPECT_TRUE(name == "a1.log" || name == "a2.log" || name == "a3.log") << name;
  // "." and ".." are the folder's own entries, never a match of "*".
  fs::create_directory(dir_ / "empty");
  EXPECT_FALSE(FirstMatch(In("empty/*")).has_value());
}

TEST_F(LocalFolder, ARelativeArgumentStaysRelative) {
  Make("rel.txt", "r");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  auto plain = FirstMatch("rel.txt");
  auto pattern = FirstMatch("./r*.txt");
  fs::current_path(before);
  EXPECT_EQ(plain.value_or(""), "rel.txt");
  EXPECT_EQ(pattern.value_or(""), "./rel.txt");
}

TEST_F(LocalFolder, SizesOfFilesAndOfWhatIsNoFile) {
  const std::string empty = Make("empty.bin", "");
  const std::string five = Make("five.bin", "12345");
  // A file nobody may read or write still has its size.
  const std::string locked = Make("locked.bin", "abc");
  ::chmod(locked.c_str(), 0);
  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(LocalFileSize(empty), 0);
  EXPECT_EQ(LocalFileSize(five), 5);
  EXPECT_EQ(LocalFileSize(locked), 3);
  EXPECT_EQ(LocalFileSize(In("folder")), 0);
  EXPECT_EQ(LocalFileSize(In("missing")), 0);
}

TEST_F(LocalFolder, SizesBeyondFourGibibytesStayWhole) {
  const std::string sparse = In("sparse.bin");
  {
    std::ofstream out(sparse, std::ios::binary);
  }
  fs::resize_file(sparse, (std::int64_t{5} << 30) + 7);
  EXPECT_EQ(LocalFileSize(sparse), (std::int64_t{5} << 30) + 7);
}

}  // namespace
