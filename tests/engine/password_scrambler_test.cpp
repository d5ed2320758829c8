#include "engine/password_scrambler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ftpbasics/orvex_paths.h"
#include "engine/scrambler_settings.h"
#include "platform/convert_error.h"

namespace {

using namespace std::string_literals;

// Every test starts from the built-in defaults, whatever the environment.
class Scrambler : public ::testing::Test {
 protected:
  void SetUp() override { SetScramblerSettings(DefaultScramblerSettings()); }
  void TearDown() override { ResetScramblerSettings(); }
};

TEST_F(Scrambler, DefaultsAreANineCharacterKeyAndTheTwoConstants) {
  TScramblerSettings s = DefaultScramblerSettings();
  EXPECT_EQ(s.Key, "quenmark.");
  EXPECT_EQ(s.Multiplier, 52845);
  EXPECT_EQ(s.Addend, 22719);
  EXPECT_EQ(ScrambleKey(), "quenmark.");
}

TEST_F(Scrambler, KeyToHexAndSeed) {
  EXPECT_EQ(KeyToHex("quenmark."), "7175656E6D61726B2E");
  EXPECT_EQ(ScrambleSeed(KeyToHex("quenmark.")), 0x2629);
  EXPECT_EQ(ScrambleSeed(""), 0);
  // Position weights: 'A' * 1 + 'B' * 2.
  EXPECT_EQ(ScrambleSeed("AB"), 65 + 2 * 66);
  // Upper-case digits matter: the seed of lower-case hex differs.
  EXPECT_NE(ScrambleSeed("2E"), ScrambleSeed("2e"));
}

TEST_F(Scrambler, SeedWrapsAtSixteenBits) {
  std::string text(1000, '\xFF');
  std::uint32_t expected = 0;
  for (std::uint32_t i = 1; i <= 1000; ++i) expected = (expected + 255 * i) % 65536;
  EXPECT_EQ(ScrambleSeed(text), expected);
}

struct Vector {
  std::string plain;
  std::string hex;
};

TEST_F(Scrambler, VectorsWithTheDefaultKey) {
  const Vector vectors[] = {
      {"", ""},
      {"a", "47"},
      {"secret", "55456E42C461"},
      {"password", "568F20595A103A0E"},
      {"\0"s, "26"},
      {"&x", "00EE"},           // the first scrambled byte is zero
      {"s ", "5500"},           // a zero byte after feedback
      {"\0\xFF"s, "26C5"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.hex);
    EXPECT_EQ(EncodePassword(v.plain, ScrambleKey()), v.hex);
    EXPECT_EQ(DecodePassword(v.hex, ScrambleKey()), v.plain);
    EXPECT_EQ(ScrambleEncode(v.plain, ScrambleKey()), HexToStr(v.hex));
    EXPECT_EQ(ScrambleDecode(HexToStr(v.hex), ScrambleKey()), v.plain);
  }
}

TEST_F(Scrambler, LowerCaseHexAndAnOddLastDigit) {
  EXPECT_EQ(DecodePassword("568f20595a103a0e", ScrambleKey()), "password");
  EXPECT_EQ(DecodePassword("568F20595A103A0E7", ScrambleKey()), "password");
  EXPECT_EQ(DecodePassword("5", ScrambleKey()), "");
}

TEST_F(Scrambler, DecodeOfNonHexRaises) {
  EXPECT_THROW(DecodePassword("4G", ScrambleKey()), plat::EConvertError);
  EXPECT_THROW(DecodePassword("5545zz", ScrambleKey()), plat::EConvertError);
}

TEST_F(Scrambler, EveryByteRoundTripsAndLengthIsKept) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += all;
  std::string scrambled = ScrambleEncode(all, ScrambleKey());
  EXPECT_EQ(scrambled.size(), all.size());
  EXPECT_EQ(ScrambleDecode(scrambled, ScrambleKey()), all);
  EXPECT_EQ(EncodePassword("12345678", ScrambleKey()).size(), 16u);
}

TEST_F(Scrambler, ChangingOneScrambledByteChangesItAndEveryByteAfter) {
  std::string plain = "abcdefgh";
  std::string scrambled = ScrambleEncode(plain, ScrambleKey());
  scrambled[3] = static_cast<char>(scrambled[3] ^ 0x01);
  std::string decoded = ScrambleDecode(scrambled, ScrambleKey());
  EXPECT_EQ(decoded.substr(0, 3), "abc");
  for (std::size_t i = 3; i < plain.size(); ++i) EXPECT_NE(decoded[i], plain[i]) << i;
}

TEST_F(Scrambler, TextsReadBackOnlyWithTheirOwnConfiguration) {
  std::string stored = EncodePassword("secret", ScrambleKey());
  EXPECT_NE(DecodePassword(stored, "other.key"), "secret");

  TScramblerSettings other = DefaultScramblerSettings();
  other.Multiplier = 12345;
  SetScramblerSettings(other);
  // The first byte only depends on the seed; the rest on the constants.
  EXPECT_NE(DecodePassword(stored, ScrambleKey()), "secret");
  EXPECT_EQ(DecodePassword(EncodePassword("secret", ScrambleKey()), ScrambleKey()), "secret");
}

TEST_F(Scrambler, EnvironmentReplacesTheDefaults) {
  setenv("HARBORLINE_SCRAMBLE_KEY", "other.key", 1);
  setenv("HARBORLINE_SCRAMBLE_MULTIPLIER", "1", 1);
  setenv("HARBORLINE_SCRAMBLE_ADDEND", "70000", 1);  // out of range: default kept
  ResetScramblerSettings();
  TScramblerSettings s = CurrentScramblerSettings();
  unsetenv("HARBORLINE_SCRAMBLE_KEY");
  unsetenv("HARBORLINE_SCRAMBLE_MULTIPLIER");
  unsetenv("HARBORLINE_SCRAMBLE_ADDEND");
  EXPECT_EQ(s.Key, "other.key");
  EXPECT_EQ(s.Multiplier, 1);
  EXPECT_EQ(s.Addend, 22719);
}

}  // namespace
