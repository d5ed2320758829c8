/*
 * Checks that secrets are replaced by the mask wherever they occur in a text, and that the mask is
 * the one shown for a PASS command. The main test is a table of text, secrets and expected result;
 * its expected texts are built from the mask constant instead of spelling it out.
 */
#include "ftpbasics/secret_mask.h"

#include "ftpbasics/orvex_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string M(kSecretMask);

TEST(SecretMask, EveryOccurrenceOfASecretBecomesTheMask) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> secrets;
    std::string shown;
  };
  // Secrets are matched as plain bytes, with letter case, and those under three bytes are skipped.
  // The search goes on behind each match: in "aaaaaa" the secret "aaaa" matches once and "aa"
  // remains. Where one secret contains another, the longer must win whatever the list order;
  // masking "pass123" first would leave the "45" of "pass12345" readable.
  const std::vector<Case> cases = {
      {"the password alone", "secret123", {"secret123"}, M},
      {"at the end of a reply", "530 Login incorrect for secret123\r\n", {"secret123"},
       "530 Login incorrect for " + M + "\r\n"},
      {"inside a word", "530 user annasecret123x unknown", {"secret123"}, "530 user anna" + M + "x unknown"},
      {"twice in one line", "530 secret123 is not secret123", {"secret123"}, "530 " + M + " is not " + M},
      {"back to back", "secret123secret123", {"secret123"}, M + M},
      {"a multi-line reply", "530-Login incorrect\r\n530-you sent secret123\r\n530 secret123 again\r\n",
       {"secret123"}, "530-Login incorrect\r\n530-you sent " + M + "\r\n530 " + M + " again\r\n"},
      {"letter case counts", "530 SECRET123", {"secret123"}, "530 SECRET123"},
      {"part of the secret only", "530 secret12 and ecret123", {"secret123"}, "530 secret12 and ecret123"},
      {"no secret", "230 Logged in", {}, "230 Logged in"},
      {"an empty secret", "230 Logged in", {""}, "230 Logged in"},
      {"one byte: not looked for", "230 a b c", {"a"}, "230 a b c"},
      {"two bytes: not looked for", "230 ab ab", {"ab"}, "230 ab ab"},
      {"three bytes", "230 abc abcd", {"abc"}, "230 " + M + " " + M + "d"},
      {"regex characters", "530 bad .*+?[a](b)|^$ for you", {".*+?[a](b)|^$"}, "530 bad " + M + " for you"},
      {"not a pattern", "530 bad xxxxx", {".*"}, "530 bad xxxxx"},
      {"backslashes and percent", "530 no c:\\%s\\%d", {"c:\\%s\\%d"}, "530 no " + M},
      {"asterisks of its own", "530 *** and ****", {"***"}, "530 " + M + " and " + M + "*"},
      {"a secret inside the other", "530 pass12345 pass123", {"pass123", "pass12345"}, "530 " + M + " " + M},
      {"two secrets", "530 user secret123 acct acct-42", {"secret123", "acct-42"}, "530 user " + M + " acct " + M},
      {"overlapping occurrences", "aaaaaa", {"aaaa"}, M + "aa"},
      {"bytes above 127", "530 f\xc3\xbcr p\xc3\xa4ss!", {"p\xc3\xa4ss!"}, "530 f\xc3\xbcr " + M},
      {"empty text", "", {"secret123"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskedSecrets(c.text, c.secrets), c.shown);
  }
}

// Two separate functions produce these texts, so this ties them together: a password repeated in a
// reply must look the same as in the sent command.
TEST(SecretMask, TheMaskIsThatOfASentPassLine) {
  EXPECT_EQ(MaskedCommandText("PASS secret123"), "PASS " + M);
  EXPECT_EQ(MaskedSecrets("secret123", {"secret123"}), M);
}

}  // namespace
