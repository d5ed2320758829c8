// Letter case of UTF-8 texts: beyond ASCII, and bytes that are no UTF-8
// kept as they are.
#include <gtest/gtest.h>

#include "platform/text_case.h"

namespace {

TEST(TextCase, LowerAndUpper) {
  struct {
    const char* text;
    const char* lower;
    const char* upper;
  } cases[] = {
      {"", "", ""},
      {"File.TXT", "file.txt", "FILE.TXT"},
      {"\xC3\x84pfel", "\xC3\xA4pfel", "\xC3\x84PFEL"},                       // Äpfel
      {"\xC5\x98\xC3\xAD\xC4\x8D", "\xC5\x99\xC3\xAD\xC4\x8D", "\xC5\x98\xC3\x8D\xC4\x8C"},  // Říč
      {"\xCE\xA9mega", "\xCF\x89mega", "\xCE\xA9MEGA"},                        // Greek omega
      {"1-2_3 !", "1-2_3 !", "1-2_3 !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plat::AnsiLowerCase(c.text), c.lower);
    EXPECT_EQ(plat::AnsiUpperCase(c.text), c.upper);
  }
}

TEST(TextCase, BytesThatAreNoUtf8StayAsTheyAre) {
  // A lone continuation byte, a cut sequence, an overlong form and a code
  // page 1252 letter among ASCII ones.
  EXPECT_EQ(plat::AnsiLowerCase("A\x80" "B"), "a\x80" "b");
  EXPECT_EQ(plat::AnsiLowerCase("A\xC3"), "a\xC3");
  EXPECT_EQ(plat::AnsiUpperCase("\xC0\xC1z"), "\xC0\xC1Z");
  EXPECT_EQ(plat::AnsiUpperCase("caf\xE9"), "CAF\xE9");
  EXPECT_EQ(plat::AnsiLowerCase(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
