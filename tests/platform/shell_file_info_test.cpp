// The type of a file by its name alone: a name that no pattern of the
// type database can match gets the generic type without asking the
// database and without being remembered, and every other name gets what
// the database says, exactly as if it had been asked.
#include "platform/qt/shell_file_info.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QMimeType>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/qt/name_patterns.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "shell_file_info_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

std::string Utf8(const QString& Text) { return Text.toUtf8().toStdString(); }

// Past the first names, which are asked of the database whatever they are:
// until an unknown extension asks nothing.
void PastTheFirstNames() {
  bool past = false;
  for (int i = 0; !past && i < 2000; ++i) {
    const int before = plat::ShellTypeLookups();
    plat::TShellFileInfo info;
    plat::ShellFileInfo("warm.w" + std::to_string(i) + "x", true, info);
    past = plat::ShellTypeLookups() == before;
  }
  ASSERT_TRUE(past);
}

void ExpectAsTheDatabaseSays(const std::string& Name) {
  SCOPED_TRACE(Name);
  plat::TShellFileInfo quick, asked;
  plat::ShellFileInfo(Name, true, quick);
  plat::ShellFileInfoFromDatabase(Name, asked);
  EXPECT_EQ(quick.TypeName, asked.TypeName);
  EXPECT_EQ(quick.IconIndex, asked.IconIndex);
  EXPECT_EQ(quick.GenericType, asked.GenericType);
  EXPECT_EQ(quick.DisplayName, asked.DisplayName);
  if (quick.GenericType) {
    EXPECT_EQ(quick.TypeName, plat::GenericTypeName(Name));
  }
}

TEST(ShellFileInfo, EveryNameGetsWhatTheDatabaseSays) {
  App();
  PastTheFirstNames();
  const std::vector<std::string> names = {
      // Whole names the database knows, in any case, and near misses.
      "Makefile", "makefile", "MAKEFILE", "GNUmakefile", "Makefile.am", "Makefile.in", "core", "CORE", "README",
      "readme", "README.md", "README.txt", "ReadMe1", "CREDITS", "AUTHORS", "ChangeLog", "COPYING", "INSTALL",
      "SConstruct", "SConscript.py", "CMakeLists.txt", "meson.build", "gmon.out", "winmail.dat", "Makefil",
      "corex", "xcore",
      // Patterns with wildcards of their own.
      "file~", "file%", "file,v", "libx.so", "libx.so.1", "libx.so.1.2.3", "libx.so.x", "page.1", "page.9",
      "page.0", "page.10", "001.vdr", "12.vdr", "abc.vdr", "x.anim1", "x.animj", "x.anim0",
      // Extensions, known and not, of every case.
      "a.txt", "A.TXT", "a.tar.gz", "a.TAR.GZ", "a.gz", "x.c", "x.C", "x.cc", "x.h", "x.qqqzz", "x.QQQZZ", "x.",
      ".bashrc", ".hidden.txt", "..", "...", "a..b", "x.e0000001", "file0000001",
      // Outside ASCII: folded as the database folds them.
      "x.\xc3\x84\xc3\x96", "x.stra\xc3\x9f" "e", "\xc3\x84rger", "x.\xe2\x84\xaaml", "x.KML", "\xe2\x84\xaaore",
      "x.t\xc3\xa4r.gz", "x.\xc3",
  };
  for (const std::string& name : names) ExpectAsTheDatabaseSays(name);
}

TEST(ShellFileInfo, EveryWholeNamePatternOfTheDatabaseKeepsItsType) {
  App();
  PastTheFirstNames();
  QMimeDatabase db;
  int literals = 0;
  for (const QMimeType& type : db.allMimeTypes()) {
    for (const QString& pattern : type.globPatterns()) {
      if (pattern.contains('*') || pattern.contains('?') || pattern.contains('[')) continue;
      ++literals;
      ExpectAsTheDatabaseSays(Utf8(pattern));
      ExpectAsTheDatabaseSays(Utf8(pattern.toUpper()));
    }
  }
  EXPECT_GT(literals, 0) << "the database names no file whole";
}

TEST(ShellFileInfo, RandomNamesGetWhatTheDatabaseSays) {
  App();
  PastTheFirstNames();
  // Names of the letters the patterns are made of, a few of them dots.
  std::mt19937 random(20270102);
  const std::string letters = "aAbcCdeEgGhiIkKlLmMnoOpPrRsStTuvxXyz0123456789._~%,-";
  for (int n = 0; n < 3000; ++n) {
    std::string name;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) name += letters[random() % letters.size()];
    ExpectAsTheDatabaseSays(name);
  }
}

TEST(ShellFileInfo, NamesNoPatternMatchesAskNothingAndLeaveNothingBehind) {
  App();
  PastTheFirstNames();
  plat::TShellFileInfo plain;
  plat::ShellFileInfoFromDatabase("x.qqqzz", plain);
  const int lookups = plat::ShellTypeLookups();
  for (int i = 0; i < 200000; ++i) {
    char dotless[32], odd[32];
    std::snprintf(dotless, sizeof dotless, "file%07d", i);
    std::snprintf(odd, sizeof odd, "file.q%07d", i);
    plat::TShellFileInfo a, b;
    plat::ShellFileInfo(dotless, true, a);
    plat::ShellFileInfo(odd, true, b);
    if (i % 50000 == 0) {
      EXPECT_EQ(a.TypeName, "File");
      EXPECT_EQ(b.TypeName, "Q" + std::string(odd + 6) + " File");
      EXPECT_TRUE(a.GenericType);
      EXPECT_TRUE(b.GenericType);
      EXPECT_EQ(a.IconIndex, plain.IconIndex);
      EXPECT_EQ(b.IconIndex, plain.IconIndex);
    }
  }
  // Only a lookup makes an entry of the cache: none was made.
  EXPECT_EQ(plat::ShellTypeLookups(), lookups);
}

TEST(ShellFileInfo, TheGenericTypeNameIsTheExtensionsAsQtReadsIt) {
  struct Case {
    const char* name;
    const char* typeName;
  } cases[] = {
      {"noextension", "File"}, {"a.zip", "ZIP File"},     {"a.tar.gz", "GZ File"},    {".bashrc", "BASHRC File"},
      {"a.", "File"},          {"..", "File"},            {".", "File"},              {"/pub/a.b/c", "File"},
      {"/pub/x.y.Zz", "ZZ File"}, {"x.a b", "A B File"}, {"x.stra\xc3\x9f" "e", "STRASSE File"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::GenericTypeName(c.name), c.typeName) << c.name;
  const std::string longName = "x." + std::string(100, 'q');
  EXPECT_EQ(plat::GenericTypeName(longName).size(), 80u);
}

// The quick test itself, on patterns of its own: it may say yes wrongly,
// never no.
TEST(NamePatterns, ANameMayMatchOnlyWhereSomePatternCould) {
  App();
  const plat::TNamePatterns patterns({"*.txt", "Makefile", "README*", "*~", "*.so.[0-9]*", "[0-9][0-9][0-9].vdr",
                                      "*.[1-9]", "*.anim[1-9j]", "*.C"});
  struct Case {
    const char* name;
    bool may;
  } cases[] = {
      {"a.txt", true},      {"A.TXT", true},     {".txt", true},      {"txt", false},       {"a.txt.bak", false},
      {"makefile", true},   {"MAKEFILE", true},  {"makefiles", false}, {"readme", true},     {"README.first", true},
      {"xreadme", false},   {"a~", true},        {"~", true},         {"a~b", false},       {"libx.so.1", true},
      {"libx.so.", false},  {"libx.so.x", false}, {"123.vdr", true},  {"12.vdr", false},    {"abc.vdr", false},
      {"page.1", true},     {"page.0", false},   {"page.10", false},  {"x.anim2", true},    {"x.animj", true},
      {"x.anim0", false},   {"x.c", true},       {"x.cc", false},     {"file0000001", false}, {"", false},
      {"x.\xc3\x84", false}, {"\xc3\x84.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(patterns.MayMatch(c.name), c.may) << c.name;

  // A '?' counts characters, not bytes: outside ASCII it may match.
  const plat::TNamePatterns question({"*.?"});
  EXPECT_TRUE(question.MayMatch("x.a"));
  EXPECT_FALSE(question.MayMatch("x.ab"));
  EXPECT_TRUE(question.MayMatch("x.\xc3\x84"));
  // "*" alone matches every name.
  EXPECT_TRUE(plat::TNamePatterns({"*"}).MayMatch("anything"));
}

}  // namespace
