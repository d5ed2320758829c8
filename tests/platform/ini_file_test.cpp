// Reading initialisation files by the private-profile rules: quotes,
// blanks, hexadecimal numbers, missing and misplaced keys, duplicates and
// overlong values.
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/linear_time.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "harbor-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Write(const std::string& text) {
    std::string path = (dir_ / "site.j4m").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path dir_;
};

TEST_F(IniFileTest, TextValues) {
  const std::string longValue(3000, 'x');
  const std::string path = Write(
      "; a site profile\r\n"
      "[Other]\r\n"
      "Elsewhere=only here\r\n"
      "  [ HostInfo ]  \r\n"
      "Host = ftp.example.com   \r\n"
      "Quoted=\"  inner blanks  \"\r\n"
      "Single='single'\r\n"
      "Mismatched=\"open'\r\n"
      "OneQuote=\"\r\n"
      "Twice=\"\"x\"\"\r\n"
      "Inside=a \"b\" c\r\n"
      "Empty=\r\n"
      "Tabbed=\tvalue\t\r\n"
      "Equals=a=b=c\r\n"
      "Commas=a,b,c\r\n"
      "Backslash=C:\\dir\\file\r\n"
      "HighBytes=caf\xe9\r\n"
      "Dup=first\r\n"
      "dup=second\r\n"
      "NoEquals\r\n"
      ";Commented=yes\r\n"
      "Long=" + longValue + "\r\n"
      "QuotedLong=\"" + longValue + "\"\r\n"
      "[HostInfo]\r\n"
      "Later=in a second section of the same name\r\n"
      "[Third]\n"
      "Unix=line ends\n"
      "Last=no line end");
  TIniFile ini(path);
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"HostInfo", "Host", "ftp.example.com"},
      {"hostinfo", "HOST", "ftp.example.com"},
      {"HostInfo", "Quoted", "  inner blanks  "},
      {"HostInfo", "Single", "single"},
      {"HostInfo", "Mismatched", "\"open'"},
      {"HostInfo", "OneQuote", "\""},
      {"HostInfo", "Twice", "\"x\""},
      {"HostInfo", "Inside", "a \"b\" c"},
      {"HostInfo", "Empty", ""},
      {"HostInfo", "Tabbed", "value"},
      {"HostInfo", "Equals", "a=b=c"},
      {"HostInfo", "Commas", "a,b,c"},
      {"HostInfo", "Backslash", "C:\\dir\\file"},
      {"HostInfo", "HighBytes", "caf\xe9"},
      {"HostInfo", "Dup", "first"},
      {"HostInfo", "NoEquals", "<default>"},
      {"HostInfo", "Commented", "<default>"},
      {"HostInfo", "Missing", "<default>"},
      {"HostInfo", "Elsewhere", "<default>"},
      {"HostInfo", "Later", "<default>"},
      {"Other", "Elsewhere", "only here"},
      {"Missing", "Host", "<default>"},
      {"Third", "Unix", "line ends"},
      {"Third", "Last", "no line end"},
      {"HostInfo", "Long", std::string(2047, 'x')},
      {"HostInfo", "QuotedLong", std::string(2047, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetPrivateProfileString("HOSTINFO", "host", "", path), "ftp.example.com");
  EXPECT_TRUE(ini.SectionExists("hostINFO"));
  EXPECT_FALSE(ini.SectionExists("Host"));
  EXPECT_TRUE(ini.ValueExists("HostInfo", "empty"));
}

TEST_F(IniFileTest, IntegerValues) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"21", 21},          {"0x15", 21},        {"0X15", 21},         {"0x", -7},
      {"0xG1", -7},        {"abc", -7},         {"", -7},             {"65557", 65557},
      {"-12", -12},        {"+12", 12},         {"\"21\"", 21},       {"  21  ", 21},
      {"21abc", -7},       {"2147483647", 2147483647},                {"2147483648", -7},
      {"-2147483648", -2147483647 - 1},         {"-2147483649", -7},  {"0xFFFFFFFF", -1},
      {"0x100000000", -7}, {"0x0000000015", 21}, {"$15", -7},          {"1.5", -7},
      {"015", 15},         {"- 1", -7},
  };
  std::string text = "[N]\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
  TIniFile ini(Write(text));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ini.ReadInteger("N", "k" + std::to_string(i), -7), cases[i].expected) << cases[i].text;
  }
  EXPECT_EQ(ini.ReadInteger("N", "absent", 21), 21);
}

TEST_F(IniFileTest, BooleanValues) {
  struct Case {
    const char* text;
    bool defaultValue;
    bool expected;
  };
  const Case cases[] = {
      {"0", true, false}, {"1", false, true},  {"2", false, true},  {"-1", false, true},
      {"yes", false, false}, {"yes", true, true}, {"0x0", true, false}, {"", true, true},
  };
  std::string text = "[B]\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
  TIniFile ini(Write(text));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ini.ReadBool("B", "k" + std::to_string(i), cases[i].defaultValue), cases[i].expected)
        << cases[i].text;
  }
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefaults) {
  const std::string fifo = (dir_ / "fifo.j4m").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO nobody writes to must not block the read.
  const std::vector<std::string> paths = {(dir_ / "absent.j4m").string(), dir_.string(), "", fifo};
  for (const std::string& p : paths) {
    TIniFile ini(p);
    EXPECT_EQ(ini.ReadString("HostInfo", "Host", "dflt"), "dflt") << p;
    EXPECT_EQ(ini.ReadInteger("HostInfo", "Port", 21), 21) << p;
    EXPECT_FALSE(ini.ReadBool("HostInfo", "EIP", false)) << p;
  }
}

TEST_F(IniFileTest, ByteOrderMarkAndKeysBeforeAnySection) {
  TIniFile ini(Write("\xEF\xBB\xBFOrphan=1\n[HostInfo]\nHost=h\n"));
  EXPECT_EQ(ini.ReadString("HostInfo", "Host", ""), "h");
  EXPECT_EQ(ini.ReadString("", "Orphan", "none"), "none");
}

// Profiles shaped to make a careless reader slow: each is read, and the
// values a site profile needs looked up, in time proportional to its size.
TEST_F(IniFileTest, LargeFilesAreReadInProportion) {
  auto repeat = [](const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"1,000,000 sections before it", repeat("[S]\n", 1000000) + "[HostInfo]\nHost=h\n"},
      {"1,000,000 keys before it", "[HostInfo]\n" + repeat("K=v\n", 1000000) + "Host=h\n"},
      {"1,000,000 lines without =", "[HostInfo]\n" + repeat("junk\n", 1000000) + "Host=h\n"},
      {"1,000,000 open brackets", repeat("[\n", 1000000) + "[HostInfo]\nHost=h\n"},
      {"one 32 MiB line", "[HostInfo]\nHost=h\nLong=" + std::string(32 << 20, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.text);
    testsupport::CpuStopwatch stopwatch;
    // Far over a profile's bound: the parser itself is timed here.
    TIniFile ini(path, std::int64_t{64} << 20);
    ASSERT_TRUE(ini.FileRead()) << ini.FaultText();
    EXPECT_EQ(ini.ReadString("HostInfo", "Host", ""), "h");
    for (const char* key : {"DefaultDirectory", "DefaultFolder", "Port", "Password", "Username", "EIP",
                            "ServerType", "ActiveOverrides", "OverrideProxy", "Long"}) {
      ini.ReadString("HostInfo", key, "");
    }
    EXPECT_LT(stopwatch.Elapsed(), testsupport::kLinearWorkLimit);
  }
}

}  // namespace
}  // namespace plat
