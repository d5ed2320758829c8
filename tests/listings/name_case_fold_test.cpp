// Case folding of UTF-8 names: the letters of the common scripts, the
// characters whose folding is not their small letter, bytes that are no
// UTF-8, and the shape of the folding table itself.
#include "listings/name_case_fold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "listings/name_case_fold_table.h"

namespace {

TEST(NameCaseFold, CodePoints) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {'A', 'a'},       {'Z', 'z'},       {'a', 'a'},       {'@', '@'},       {'[', '['},
      {0x00C4, 0x00E4},  // Ä
      {0x00D7, 0x00D7},  // × is no letter
      {0x00DE, 0x00FE},  {0x00DF, 0x00DF},  // ß stays: its full folding is two letters
      {0x1E9E, 0x00DF},  // capital sharp s
      {0x0178, 0x00FF},  {0x0100, 0x0101}, {0x0101, 0x0101}, {0x0139, 0x013A}, {0x013A, 0x013A},
      {0x0130, 0x0130},  // İ has only a full folding
      {0x00B5, 0x03BC},  // micro sign
      {0x017F, 's'},     // long s
      {0x212A, 'k'},     // Kelvin sign
      {0x2126, 0x03C9},  // Ohm sign
      {0x0391, 0x03B1},  {0x03A3, 0x03C3}, {0x03C2, 0x03C3}, {0x0386, 0x03AC},
      {0x0410, 0x0430},  {0x042F, 0x044F}, {0x0401, 0x0451}, {0x0460, 0x0461},
      {0x0531, 0x0561},  // Armenian
      {0x10A0, 0x2D00},  // Georgian
      {0x13F8, 0x13F0},  {0xAB70, 0x13A0},  // Cherokee folds to its capitals
      {0x1E00, 0x1E01},  {0x1F08, 0x1F00}, {0x1F88, 0x1F80},
      {0xFF21, 0xFF41},  // fullwidth A
      {0x10400, 0x10428},  // Deseret
      {0x1E900, 0x1E922},  // Adlam
      {0x4E2D, 0x4E2D},  {0x10FFFF, 0x10FFFF}, {0x110000, 0x110000},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(FoldCodePoint(from), to) << std::hex << from;
}

TEST(NameCaseFold, Names) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"README.TXT", "readme.txt"},
      {"\xc3\x84rger.txt", "\xc3\xa4rger.txt"},
      {"\xce\xa3\xce\x9f\xce\xa6\xce\x8a\xce\x91", "\xcf\x83\xce\xbf\xcf\x86\xce\xaf\xce\xb1"},
      {"\xe2\x84\xaa" "elvin", "kelvin"},  // a character may fold to fewer bytes
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},
      // bytes that are no UTF-8 stay as they are; the letters around them fold
      {"A\xff" "B", "a\xff" "b"},
      {"\xc3" "A", "\xc3" "a"},              // a cut-off sequence
      {"\x80" "A", "\x80" "a"},              // a lone continuation byte
      {"\xc0\x81", "\xc0\x81"},              // an overlong form of A
      {"\xe0\x81\x81", "\xe0\x81\x81"},      // another one
      {"\xed\xa0\x80", "\xed\xa0\x80"},      // a surrogate
      {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},  // beyond U+10FFFF
      {"\xc3\x84", "\xc3\xa4"},
      {"\xc3\x84\xc3", "\xc3\xa4\xc3"},
  };
  for (const auto& [name, folded] : cases) EXPECT_EQ(FoldNameCase(name), folded) << name;
  std::string out = "old text";
  FoldNameCase("AB", out);
  EXPECT_EQ(out, "ab");
}

TEST(NameCaseFold, TableIsSortedAndFoldingIsStable) {
  ASSERT_GT(kFoldRunCount, 100u);
  for (std::size_t i = 0; i < kFoldRunCount; ++i) {
    const FoldRun& run = kFoldRuns[i];
    EXPECT_LE(run.first, run.last) << i;
    EXPECT_TRUE(run.step == 1 || run.step == 2) << i;
    EXPECT_EQ((run.last - run.first) % run.step, 0u) << i;
    if (i > 0) {
      EXPECT_LT(kFoldRuns[i - 1].last, run.first) << i;
    }
  }
  // Folding a folded character changes nothing, and nothing folds to a
  // surrogate or beyond the code space.
  for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
    const std::uint32_t folded = FoldCodePoint(c);
    if (folded == c) continue;
    ASSERT_EQ(FoldCodePoint(folded), folded) << std::hex << c;
    ASSERT_TRUE(folded <= 0x10FFFF && (folded < 0xD800 || folded > 0xDFFF)) << std::hex << c;
  }
}

}  // namespace
