// The hive's text form: every name and byte survives a write and a read,
// names compare without case, and a damaged text is refused with its line.
#include "platform/registry_hive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/linear_time.h"

namespace plat {
namespace {

using namespace std::string_literals;

// One value to write and read back. The name and data are std::string, not char pointers, so that
// a zero byte counts as data: "a\0b\0\0c"s holds six bytes, and a pointer would end it after the
// first.
struct ValueCase {
  const char* what;
  std::string name;
  TRegDataType kind;
  std::string data;
};

// All cases go into one key, so their names have to differ even without case: a second "NAME"
// would replace "Name", and the count of values read back would fall short of the table.
TEST(RegistryHiveText, EveryValueSurvivesWriteAndRead) {
  const std::vector<ValueCase> cases = {
      {"plain text", "Name", rdString, "hello"},
      {"empty text", "Empty", rdString, ""},
      {"zero bytes inside", "Zero", rdString, "a\0b\0\0c"s},
      {"only a zero byte", "JustZero", rdString, "\0"s},
      {"bytes 128 and up", "High", rdString, "\x80\xff\xe9t\xc3\xa9"},
      {"quotes, backslashes, =", "Quote\"d\\Name=", rdString, "say \"hi\" C:\\dir\\ a=b ; # [x]"},
      {"CR LF and tabs", "Lines", rdString, "one\r\ntwo\nthree\rfour\tfive"},
      {"all 256 bytes", "AllBytes", rdString,
       [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
         return s;
       }()},
      {"expandable", "Path", rdExpandString, "%HOME%\\x"},
      {"dword", "Count", rdInteger, DwordBytes(0xdeadbeef)},
      {"dword zero", "Off", rdInteger, DwordBytes(0)},
      {"binary", "Blob", rdBinary, "\x00\x01\xfe\xff"s},
      {"empty binary", "NoBytes", rdBinary, ""},
      {"default value", "", rdString, "the default"},
      {"name with high bytes", "N\xe4me", rdString, "x"},
      {"leading and trailing blanks", "  spaced  ", rdString, "  kept  "},
  };
  RegHive hive;
  bool created = false;
  RegKey* key = hive.FindOrCreate({"Software", "Quenmark Ltd", "Harborline"}, &created);
  ASSERT_TRUE(created);
  for (const ValueCase& c : cases) key->SetValue(c.name, c.kind, c.data);

  RegHive back = RegHive::Parse(hive.ToText("TEST"), "test.hive");
  const RegKey* read = back.Find({"software", "QUENMARK LTD", "harborline"});
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->Values().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const RegValue* v = read->FindValue(cases[i].name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Name, cases[i].name);
    EXPECT_EQ(v->Kind, cases[i].kind);
    EXPECT_EQ(v->Data, cases[i].data);
    EXPECT_EQ(read->Values()[i].Name, cases[i].name) << "values keep their order";
  }
}

TEST(RegistryHiveText, KeyNamesKeepTheirCaseAndOddBytes) {
  // Names that clash with the text's own marks: a bracket could end a header early, a % starts an
  // escape, and blanks and = have a part in value lines. "Caf\xe9" holds a byte above 127.
  const std::vector<std::string> names = {"Plain", "With Blank", "[Bracketed]", "100%", "Caf\xe9", " lead", "a=b"};
  RegHive hive;
  for (const std::string& n : names) hive.FindOrCreate({"Top", n}, nullptr);
  RegHive back = RegHive::Parse(hive.ToText("T"), "t");
  const RegKey* top = back.Find({"TOP"});
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->SubKeys().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(top->SubKeys()[i]->Name(), names[i]);
  EXPECT_NE(back.Find({"top", "with blank"}), nullptr);
  EXPECT_EQ(back.Find({"top", "Cafe"}), nullptr);
}

TEST(RegistryHiveText, EmptyKeysSurvive) {
  RegHive hive;
  // None of the three keys gets a value, so a writer that put out headers just for keys with
  // values would lose the whole path.
  hive.FindOrCreate({"A", "B", "C"}, nullptr);
  RegHive back = RegHive::Parse(hive.ToText("T"), "t");
  EXPECT_NE(back.Find({"a", "b", "c"}), nullptr);
}

TEST(RegistryHiveNames, CaseIsIgnoredForLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // "Proxy" against "ProxyHost" catches a comparison that stops at the end of the shorter name.
  // The bytes e9 and c9 differ by hex 20, just as "a" and "A" (61 and 41) do, yet they are no
  // ASCII letters and must stay different.
  const Case cases[] = {
      {"ProxyHost", "proxyhost", true}, {"ProxyHost", "PROXYHOST", true}, {"Proxy", "ProxyHost", false},
      {"\xe9", "\xc9", false},          {"", "", true},                   {"a b", "A B", true},
  };
  for (const Case& c : cases) EXPECT_EQ(RegNamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(RegistryHiveNames, SettingAValueAgainKeepsItsFirstSpelling) {
  RegKey key;
  key.SetValue("ProxyHost", rdString, "a");
  // The second write finds the value under the other case and replaces its kind and data; the name
  // stays as first written.
  key.SetValue("PROXYHOST", rdInteger, DwordBytes(5));
  ASSERT_EQ(key.Values().size(), 1u);
  EXPECT_EQ(key.Values()[0].Name, "ProxyHost");
  EXPECT_EQ(key.Values()[0].Kind, rdInteger);
}

TEST(RegistryHiveText, HandWrittenTextReads) {
  // Once C++ has read the escapes, the header is [Software\\Quenmark Ltd\Harborline\], and its
  // doubled and closing backslashes add no empty names. Comment lines, blank lines, CR LF endings
  // and blanks around the = are accepted, and @ stands for the value whose name is empty.
  const std::string text =
      "; a comment\r\n"
      "# another\n"
      "\n"
      "[Software\\\\Quenmark Ltd\\Harborline\\]\n"
      "  \"Passive\" = dword:1   \n"
      "\"Host\"=\"ftp.example.com\"\r\n"
      "@=\"default\"\n"
      "\"When\"=hex:00,00,00,00,00,c0,e5,40\n";
  RegHive hive = RegHive::Parse(text, "hand.hive");
  const RegKey* key = hive.Find({"Software", "Quenmark Ltd", "Harborline"});
  ASSERT_NE(key, nullptr);
  ASSERT_NE(key->FindValue("passive"), nullptr);
  EXPECT_EQ(BytesToDword(key->FindValue("passive")->Data), 1u);
  EXPECT_EQ(key->FindValue("host")->Data, "ftp.example.com");
  EXPECT_EQ(key->FindValue("")->Data, "default");
  EXPECT_EQ(key->FindValue("When")->Data.size(), 8u);
}

TEST(RegistryHiveText, DamagedTextIsRefusedNamingTheLine) {
  struct Case {
    const char* what;
    std::string text;
    int line;
  };
  const std::vector<Case> cases = {
      {"header without ]", "[Key\n", 1},
      {"value before a name", "[K]\n=\"x\"\n", 2},
      {"bare word", "[K]\nhello\n", 2},
      {"no =", "[K]\n\"a\" \"b\"\n", 2},
      {"unclosed text", "[K]\n\"a\"=\"b\n", 2},
      {"unknown escape", "[K]\n\"a\"=\"\\q\"\n", 2},
      {"short \\x", "[K]\n\"a\"=\"\\x4\"\n", 2},
      {"unknown kind", "[K]\n\"a\"=qword:1\n", 2},
      {"dword too long", "[K]\n\"a\"=dword:123456789\n", 2},
      {"dword without digits", "[K]\n\"a\"=dword:\n", 2},
      {"odd hex", "[K]\n\"a\"=hex:0\n", 2},
      {"hex trailing comma", "[K]\n\"a\"=hex:01,\n", 2},
      {"text after value", "[K]\n\"a\"=\"b\" c\n", 2},
      {"bad %", "\n\n[K%g1]\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      RegHive::Parse(c.text, "bad.hive");
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("bad.hive"), std::string::npos) << msg;
      EXPECT_NE(msg.find("line " + std::to_string(c.line)), std::string::npos) << msg;
    }
  }
}

TEST(RegistryHiveKeys, DeleteSubKeyAndValue) {
  RegHive hive;
  RegKey* k = hive.FindOrCreate({"A", "B"}, nullptr);
  k->SetValue("x", rdString, "1");
  EXPECT_TRUE(k->DeleteValue("X"));
  EXPECT_FALSE(k->DeleteValue("X"));
  EXPECT_TRUE(hive.Find({"a"})->DeleteSubKey("b"));
  EXPECT_EQ(hive.Find({"A", "B"}), nullptr);
}

TEST(RegistryHiveKeys, SplitKeyPathDropsEmptyNames) {
  EXPECT_EQ(SplitKeyPath("\\Software\\\\Quenmark Ltd\\"), (std::vector<std::string>{"Software", "Quenmark Ltd"}));
  EXPECT_TRUE(SplitKeyPath("").empty());
  EXPECT_TRUE(SplitKeyPath("\\").empty());
}

// Hives shaped to make a careless reader or writer slow or deep: each is
// read, written and read again quickly, and comes back the same.
TEST(RegistryHiveSize, LargeHivesReadAndWriteInProportion) {
  struct Case {
    const char* what;
    std::string text;
  };
  auto repeat = [](const std::string& piece, std::size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
  };
  const std::vector<Case> cases = {
      {"a key 200,000 deep", "[" + repeat("k\\", 199999) + "k]\n\"Deep\"=\"yes\"\n"},
      {"100,000 values", "[Many]\n" + [] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
         return s;
       }()},
      {"65,536 sibling keys", [] {
         std::string s;
         for (int i = 0; i < 65536; ++i) s += "[Top\\s" + std::to_string(i) + "]\n";
         return s;
       }()},
      {"32,768 nested keys, no values", "[" + repeat("a\\", 32767) + "a]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::CpuStopwatch stopwatch;
    std::string written;
    {
      // The block ends the first hive's life while the stopwatch runs, so tearing down a key
      // 200,000 deep is timed along with parsing and writing.
      RegHive hive = RegHive::Parse(c.text, "big.hive");
      written = hive.ToText("T");
    }
    std::string again = RegHive::Parse(written, "big.hive").ToText("T");
    EXPECT_LT(stopwatch.Elapsed(), testsupport::kLinearWorkLimit);
    // Compared with the first written text, not with c.text, because the writer's form may differ
    // from the hand-made input.
    EXPECT_EQ(again, written);
    // The deep key's text is about 400,000 bytes, so about 800,000 may be written. A writer that
    // gave each level a header with its full path would need 2 + 4 + ... + 400,000 bytes, some 40
    // billion.
    EXPECT_LT(written.size(), 2 * c.text.size() + 400) << "no level writes its path again";
  }
}

TEST(RegistryHiveSize, DeepKeysAreFoundAndValuesByName) {
  std::string text = "[";
  for (int i = 0; i < 200000; ++i) text += "k\\";
  text += "]\n\"Deep\"=\"yes\"\n[Many]\n";
  for (int i = 0; i < 100000; ++i) text += "\"V" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
  RegHive hive = RegHive::Parse(text, "t");
  // The header ends in "k\]", and the empty name after the last backslash is dropped, so the depth
  // is 200,000, the same as the count of names here.
  const RegKey* deep = hive.Find(std::vector<std::string>(200000, "K"));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->FindValue("deep")->Data, "yes");
  const RegKey* many = hive.Find({"many"});
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->Values().size(), 100000u);
  EXPECT_EQ(many->FindValue("v99999")->Data, "99999");
  EXPECT_EQ(many->Values()[5].Name, "V5") << "values keep their order";
  RegKey* m = hive.Find({"many"});
  // V5 stood at place 5, so the values after it move down by one. An index by name that kept the
  // old places would now find V7 at place 6 and read "7" for v6.
  EXPECT_TRUE(m->DeleteValue("v5"));
  EXPECT_EQ(m->FindValue("v6")->Data, "6") << "the index follows a deletion";
  EXPECT_EQ(m->FindValue("v5"), nullptr);
}

// A "\" inside a key name is not a path separator: it is written %5c.
TEST(RegistryHiveText, EveryKeyNameSurvivesParseWriteParse) {
  struct Case {
    const char* text;
    std::vector<std::string> names;  // the key's path, one name a level
  };
  // Both %5C and %5c read as a backslash inside a name, while a bare one separates levels: "a%5cb"
  // is one key, but "a%5Cb\c" is the key c under a\b.
  const std::vector<Case> cases = {
      {"[a%5cb]\n", {"a\\b"}},
      {"[a%5Cb\\c]\n", {"a\\b", "c"}},
      {"[%5c]\n", {"\\"}},
      {"[x\\%5c%5c\\y]\n", {"x", "\\\\", "y"}},
      {"[100%25\\%5b%5d]\n", {"100%", "[]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RegHive first = RegHive::Parse(c.text, "t");
    ASSERT_NE(first.Find(c.names), nullptr);
    std::string written = first.ToText("T");
    RegHive second = RegHive::Parse(written, "t");
    // Written with a bare backslash, the key a\b would come back as b under a, and this lookup
    // would give null.
    EXPECT_NE(second.Find(c.names), nullptr) << written;
    EXPECT_EQ(second.Root().SubKeys().size(), 1u) << written;
    EXPECT_EQ(second.ToText("T"), written);
  }
  RegHive made;
  made.FindOrCreate({"a\\b"}, nullptr);
  EXPECT_NE(made.ToText("T").find("\n[a%5cb]\n"), std::string::npos) << made.ToText("T");
}

TEST(RegistryHiveText, AKeyNestedTooDeepIsRefused) {
  std::string ok = "[";
  // One "k\" for each level, with the last backslash adding no name: exactly the greatest depth
  // allowed.
  for (std::size_t i = 0; i < kMaxRegKeyDepth; ++i) ok += "k\\";
  ok += "]\n";
  EXPECT_NO_THROW(RegHive::Parse(ok, "deep.hive"));
  std::string tooDeep = "; comment\n" + ok.substr(0, ok.size() - 2) + "k]\n";
  try {
    RegHive::Parse(tooDeep, "deep.hive");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("deep.hive"), std::string::npos) << msg;
    EXPECT_NE(msg.find("line 2"), std::string::npos) << msg;
    // The number is spelled out here, so it has to change together with kMaxRegKeyDepth.
    EXPECT_NE(msg.find("nested deeper than 250000 levels"), std::string::npos) << msg;
  }
  RegHive hive;
  EXPECT_THROW(hive.FindOrCreate(std::vector<std::string>(kMaxRegKeyDepth + 1, "k"), nullptr), ERegistryException);
  EXPECT_TRUE(hive.Root().SubKeys().empty()) << "nothing is made of a path too deep";
}

}  // namespace
}  // namespace plat
