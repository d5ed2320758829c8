// Word functions of the listing-line parser: how words are counted, names
// with blanks, the link part, the folder-link test, and linear running time
// on hostile lines.
#include "listings/list_words.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

struct WordCase {
  std::string text;
  int n;
  std::string word;
};

TEST(ListWord, CountsWordsFollowedByABlank) {
  const WordCase cases[] = {
      {"one two three", 0, "one"},
      {"one two three", 1, "two"},
      {"one two three", 2, ""},  // the last word has no blank after it
      {"one two three ", 2, "three"},
      {"one two three", 3, ""},
      {"one two three", 50, ""},
      {" lead word x", 0, ""},  // a leading blank makes word 0 empty
      {" lead word x", 1, "lead"},
      {"    lead word x", 1, "lead"},
      {"    lead word x", 2, "word"},
      {"a     b      c d", 1, "b"},
      {"a     b      c d", 2, "c"},
      {"tab\tis part x", 0, "tab\tis"},
      {"", 0, ""},
      {" ", 0, ""},
      {"   ", 1, ""},
      {"word", 0, ""},
      {"a b", -3, "a"},  // no words skipped
  };
  for (const auto& c : cases) EXPECT_EQ(ListWord(c.text, c.n), c.word) << "'" << c.text << "' " << c.n;
}

TEST(ListNameRest, GivesTheTrimmedTextAfterWordN) {
  const WordCase cases[] = {
      {"-rw-r--r-- 1 u g 5 Mar 5 12:30 my file.txt", 7, "my file.txt"},
      {"-rw-r--r-- 1 u g 5 Mar  5 12:30 two  blanks  inside ", 7, "two  blanks  inside"},
      {"lrwxrwxrwx 1 u g 7 Mar 5 12:30 bin -> usr/bin", 7, "bin"},
      {"lrwxrwxrwx 1 u g 7 Mar 5 12:30 a b->c", 7, "a b"},
      {"a b c", 2, "c"},  // no blank after word N: the rest as it is
      {"a b c", 3, ""},
      {"a b", 9, ""},
      {"", 0, ""},
      {"single", 0, "single"},
      {" x y", 0, "x y"},
      {"a b\t\r", 0, "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListNameRest(c.text, c.n), c.word) << "'" << c.text << "' " << c.n;
}

TEST(ListLinkPart, FromTheFirstArrowOnUntrimmed) {
  const std::pair<std::string, std::string> cases[] = {
      {"bin -> usr/bin", "-> usr/bin"},
      {"a -> b -> c ", "-> b -> c "},
      {"no link", ""},
      {"", ""},
      {"x->", "->"},
      {"x - > y", ""},
  };
  for (const auto& [text, link] : cases) EXPECT_EQ(ListLinkPart(text), link) << text;
}

TEST(IsFolderLink, FilePatternsMakeItAFile) {
  const std::pair<std::string, bool> cases[] = {
      {"-> usr/bin", true},      {"-> notes.txt", false},  {"-> x.tar.gz", false}, {"-> setup.exe", false},
      {"-> copying", false},     {"-> readme.md", false},  {"-> fix.diff", false}, {"-> archive.tar", false},
      {"-> README", true},  // the caller lowers the text first
      {"", true},                {"-> .gzip", false},      {"-> txt", true},
  };
  for (const auto& [link, folder] : cases) EXPECT_EQ(IsFolderLink(link), folder) << link;
  EXPECT_FALSE(IsFolderLink(LowerListText("-> README")));
}

TEST(ListWords, TrimAndLower) {
  EXPECT_EQ(TrimListText(std::string("\t\r\n a b \x01\0", 9)), "a b");
  EXPECT_EQ(TrimListText("   "), "");
  EXPECT_EQ(LowerListText("AbC\xC3\x84z"), "abc\xC3\x84z");
}

TEST(ListWords, MegabyteOfBlanksRunsInLinearTime) {
  const std::string blanks(1 << 20, ' ');
  const std::string hostile = "x" + blanks + "y" + blanks + "z";
  std::string alternating;
  for (int i = 0; i < (1 << 19); ++i) alternating += "a ";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ListWord(blanks, 0), "");
  EXPECT_EQ(ListWord(blanks, 3), "");
  EXPECT_EQ(ListWord(hostile, 1), "y");
  EXPECT_EQ(ListWord(alternating, 1000), "a");
  EXPECT_EQ(ListNameRest(hostile, 0), "y" + blanks + "z");
  EXPECT_EQ(ListNameRest(blanks, 5), "");
  EXPECT_EQ(ListNameRest(alternating, 100000), TrimListText(alternating.substr(2 * 100001)));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // A quadratic walk over a megabyte takes minutes; a linear one well under this.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
