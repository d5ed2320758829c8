/*
 * Pins down the exact results of the path, number and file-name helpers. Most tests hold a table
 * of inputs with their expected texts and run it through one loop, so a new case is usually one
 * new row. The checks are EXPECT ones, so a failing row is reported with its input and the later
 * rows still run.
 */
#include "ftpbasics/orvex_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/convert_error.h"

namespace {

using namespace std::string_literals;

// The switch over these values has no default: a value added here needs its own case there, or its
// rows check nothing.
enum class Fn { Slash, Backslash, Delimiter };

struct TrailingCase {
  Fn fn;
  std::string path;
  bool add;
  std::string expected;
};

TEST(PathHelpers, TrailingSeparators) {
  // Just one separator is removed: "/pub//" becomes "/pub/". Adding does not double one already
  // there, and each function looks for its own separator only, so "C:\x\" still gets a "/". Empty
  // text with add false stays empty, except that SetTrailingSlash answers "/".
  const TrailingCase cases[] = {
      {Fn::Slash, "/pub/", false, "/pub"},
      {Fn::Slash, "/pub", true, "/pub/"},
      {Fn::Slash, "/pub/", true, "/pub/"},
      {Fn::Slash, "/", false, "/"},
      {Fn::Slash, "", false, "/"},
      {Fn::Slash, "", true, "/"},
      {Fn::Slash, "/pub//", false, "/pub/"},
      {Fn::Slash, "C:\\x\\", true, "C:\\x\\/"},
      {Fn::Backslash, "C:\\Data", true, "C:\\Data\\"},
      {Fn::Backslash, "C:\\Data\\", false, "C:\\Data"},
      {Fn::Backslash, "", false, ""},
      {Fn::Backslash, "", true, "\\"},
      {Fn::Backslash, "/pub/", false, "/pub/"},
      {Fn::Delimiter, "/home/u/app", true, "/home/u/app/"},
      {Fn::Delimiter, "/home/u/app/", true, "/home/u/app/"},
      {Fn::Delimiter, "/home/u/app/", false, "/home/u/app"},
      {Fn::Delimiter, "", false, ""},
      {Fn::Delimiter, "", true, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.add ? " add" : " remove"));
    switch (c.fn) {
      case Fn::Slash: EXPECT_EQ(SetTrailingSlash(c.path, c.add), c.expected); break;
      case Fn::Backslash: EXPECT_EQ(SetTrailingBackslash(c.path, c.add), c.expected); break;
      case Fn::Delimiter: EXPECT_EQ(SetTrailingPathDelimiter(c.path, c.add), c.expected); break;
    }
  }
}

TEST(PathHelpers, BackslashToSlash) {
  EXPECT_EQ(BackslashToSlash("/pub/x"), "/pub/x");
  EXPECT_EQ(BackslashToSlash("\\\\server\\x"), "//server/x");
  EXPECT_EQ(BackslashToSlash(""), "");
}

TEST(PathHelpers, LocalToRemotePathDropsOnlyADrivePrefix) {
  // A prefix is "C:" or "/C:" with a letter, so "/1:/x" stays whole. Backslashes turn into slashes
  // only in the form without a leading slash: "C:\data\web" gives "/data/web". A bare drive leaves
  // empty text, not "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"/C:/data", "/data"},
      {"/C:/", "/"},
      {"/c:/Web Site/x", "/Web Site/x"},
      {"C:\\data\\web", "/data/web"},
      {"D:\\", "/"},
      {"C:", ""},
      {"/C:", ""},
      // No drive prefix: nothing is cut.
      {"/pub/x", "/pub/x"},
      {"/", "/"},
      {"pub", "pub"},
      {"/1:/x", "/1:/x"},
      // Outside a Windows path "\" is part of a name.
      {"/C:/a\\b", "/a\\b"},
      {"/pub/a\\b", "/pub/a\\b"},
      {"\\data\\web", "\\data\\web"},
      {"C:\\data/a b\\c", "/data/a b/c"},
      // Long paths are kept whole.
      {"/C:/" + std::string(2000, 'a'), "/" + std::string(2000, 'a')},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(LocalToRemotePath(path), expected) << path;
}

TEST(NumberHelpers, HexBothWays) {
  EXPECT_EQ(StrToHex(""), "");
  EXPECT_EQ(StrToHex("abc"), "616263");
  // The s suffix keeps the length, so the leading NUL counts as a byte; a plain literal would
  // arrive as empty text.
  EXPECT_EQ(StrToHex("\0\x0f\xff"s), "000FFF");
  EXPECT_EQ(HexToStr("616263"), "abc");
  EXPECT_EQ(HexToStr("61626"), "ab");  // a last odd digit is ignored
  EXPECT_EQ(HexToStr("000fFf"), "\0\x0f\xff"s);
  EXPECT_EQ(HexToStr(""), "");
  for (const char* bad : {"6G", "4G", " 1", "0x", "-1", "6162g3"}) EXPECT_THROW(HexToStr(bad), plat::EConvertError) << bad;
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(HexToStr(StrToHex(all)), all);
}

struct PermCase {
  std::string text;
  TPermissionSet special;
  std::string number;  // ZeroPad(PermissionsToNumber(...), 3)
};

TEST(NumberHelpers, PermissionTextsAsNumbers) {
  // A small s or t means the special bit plus execute, a capital one the special bit alone:
  // "rwSr-xr-x" has 4+2 for the owner, hence 655. The number leaves the special bits out, so
  // "rwsr-xr-x" is 755. Missing places count as unset, and a tenth character is ignored.
  const PermCase cases[] = {
      {"rwxr-xr-x", 0, "755"},
      {"rw-r--r--", 0, "644"},
      {"RWXRWXRWX", 0, "777"},
      {"", 0, "000"},
      {"---------", 0, "000"},
      {"rw-", 0, "600"},
      {"rwxr-xr-x@", 0, "755"},
      {"rwsr-xr-x", kPermSetUserId, "755"},
      {"rwSr-xr-x", kPermSetUserId, "655"},
      {"rwxr-sr-x", kPermSetGroupId, "755"},
      {"rwxr-Sr-x", kPermSetGroupId, "745"},
      {"rwxrwxrwt", kPermSticky, "777"},
      {"rwxrwxrwT", kPermSticky, "776"},
      {"rwsr-sr-t", kPermSetUserId | kPermSetGroupId | kPermSticky, "755"},
      // The special letters count only in their own places.
      {"rwtr-xr-x", 0, "655"},
      {"rwxr-xr-s", 0, "754"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TPermissionSet set = PermissionBits(c.text);
    EXPECT_EQ(set & (kPermSetUserId | kPermSetGroupId | kPermSticky), c.special);
    EXPECT_EQ(ZeroPad(PermissionsToNumber(set), 3), c.number);
  }
  // The set is not the octal number: the owner's three bits are the lowest here, while 0755 would
  // be 0b111101101.
  EXPECT_EQ(PermissionBits("rwxr-xr-x"), 0b101101111);
}

TEST(NumberHelpers, ZeroPad) {
  // The width is a minimum that includes the sign: -5 at width 4 gives "-005". The smallest value
  // is written as a subtraction because 2147483648 does not fit a 32-bit int.
  const std::tuple<std::int32_t, std::int32_t, std::string> cases[] = {
      {7, 3, "007"},     {755, 3, "755"},  {1234, 3, "1234"}, {0, 3, "000"},  {0, 0, "0"},
      {5, -2, "5"},      {-5, 4, "-005"},  {-5, 1, "-5"},      {-2147483647 - 1, 3, "-2147483648"},
  };
  for (const auto& [value, width, expected] : cases) EXPECT_EQ(ZeroPad(value, width), expected) << value << " " << width;
}

TEST(NameHelpers, NameWithoutExt) {
  // The last four characters of the name are cut whatever they are, so "index.html" keeps its dot
  // and "abcd" becomes empty.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/Sites/Home.j4m", "Home"},
      {"Home.j4m", "Home"},
      {"index.html", "index."},
      {"/x/.j4m", ""},
      {"/x/abcd", ""},
      {"", ""},
      {"/sites/", ""},
      {"/my sites/My Site.j4m", "My Site"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(NameWithoutExt(path), expected) << path;
}

TEST(NameHelpers, SanitizeFileName) {
  // Both kinds of slash become "-" whatever the replacement character is; that one stands in for
  // the colon, "?", "*", the double quote and NUL. Dots, brackets, "<", ">" and "|" stay.
  const std::tuple<std::string, char, std::string> cases[] = {
      {"site/pub:x?", '~', "site-pub~x~"},
      {"host1[21]-(user1)-/pub/docs", '~', "host1[21]-(user1)--pub-docs"},
      {"a\\b\"c*d", '_', "a-b_c_d"},
      {"<a>|b", '~', "<a>|b"},
      {"/../../x", '~', "-..-..-x"},
      {"nul\0here"s, '~', "nul~here"},
      {"", '~', ""},
  };
  for (const auto& [name, repl, expected] : cases) EXPECT_EQ(SanitizeFileName(name, repl), expected) << name;
}

TEST(SystemValues, FixedAnswers) {
  EXPECT_EQ(WindowsDir(), "/");
  EXPECT_TRUE(IsWinNT());
}

}  // namespace
