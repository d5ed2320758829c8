// The registry object over hive files: opening and creating keys with the
// failures callers fall back on, the value kinds, the files on disk, and
// several processes sharing one hive.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "support/hang_guard.h"
#include "support/linear_time.h"

namespace plat {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Points the three hives at a fresh folder of the test's own.
class RegistryTest : public ::testing::Test {
 protected:
  // The folders system, user and classes are just named here; the first write to a hive makes its
  // folder. A test that puts a hive file in place by hand therefore has to create the folder
  // first. mkdtemp fills in the X's inside tmpl itself, so dir_ is set after it.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "harbor-reg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ::setenv("HARBOR_HKLM_DIR", (dir_ / "system").c_str(), 1);
    ::setenv("HARBOR_HKCU_DIR", (dir_ / "user").c_str(), 1);
    ::setenv("HARBOR_HKCR_DIR", (dir_ / "classes").c_str(), 1);
  }
  // Some tests call TearDown and SetUp between table cases to start each case in an empty folder,
  // so both must work repeatedly. The error_code form keeps a failed removal from throwing.
  void TearDown() override {
    ::unsetenv("HARBOR_HKLM_DIR");
    ::unsetenv("HARBOR_HKCU_DIR");
    ::unsetenv("HARBOR_HKCR_DIR");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Makes the system hive unwritable although tests run as root: its folder
  // would have to be made inside a plain file.
  void BlockSystemHive() {
    // The temporary stream creates the file and closes it at the end of the statement. Making a
    // folder beneath a plain file fails with ENOTDIR for root as well, while permission bits would
    // not hold root back.
    std::ofstream(dir_ / "blocker") << "not a folder";
    ::setenv("HARBOR_HKLM_DIR", (dir_ / "blocker" / "system").c_str(), 1);
  }

  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

// The leading backslash makes the path start at the root of the hive, whatever key is current.
// CurrentPath gives the path back without that backslash.
const char kKey[] = "\\Software\\Quenmark Ltd\\Harborline\\Default";

TEST_F(RegistryTest, OpeningAndCreatingKeys) {
  struct Case {
    const char* what;
    HKEY root;
    bool systemBlocked;
    bool keyExists;
    std::uint32_t access;
    bool canCreate;
    bool opens;
  };
  // OpenKey reports these refusals as false, not by an exception, so a caller can go on to another
  // hive. In "user hive" the system hive is blocked too, which shows that trouble with the one
  // does not reach the other. An unknown root is refused even when creating is allowed.
  const Case cases[] = {
      {"missing key, may create", HKEY_LOCAL_MACHINE, false, false, KEY_ALL_ACCESS, true, true},
      {"missing key, may not create", HKEY_LOCAL_MACHINE, false, false, KEY_ALL_ACCESS, false, false},
      {"existing key", HKEY_LOCAL_MACHINE, false, true, KEY_ALL_ACCESS, false, true},
      {"existing key, read only", HKEY_LOCAL_MACHINE, false, true, KEY_READ, false, true},
      {"missing key, read only", HKEY_LOCAL_MACHINE, false, false, KEY_READ, false, false},
      {"system hive blocked, may create", HKEY_LOCAL_MACHINE, true, false, KEY_ALL_ACCESS, true, false},
      {"system hive blocked, read only", HKEY_LOCAL_MACHINE, true, false, KEY_READ, false, false},
      {"user hive", HKEY_CURRENT_USER, true, false, KEY_ALL_ACCESS, true, true},
      {"classes hive", HKEY_CLASSES_ROOT, false, false, KEY_ALL_ACCESS, true, true},
      {"unknown root", 0x80000005u, false, false, KEY_ALL_ACCESS, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case: the key made by "missing key, may create" would otherwise be
    // there for "missing key, may not create", which must fail.
    TearDown();
    SetUp();
    if (c.systemBlocked) BlockSystemHive();
    if (c.keyExists) {
      TRegistry setup;
      setup.SetRootKey(c.root);
      ASSERT_TRUE(setup.CreateKey(kKey));
    }
    TRegistry reg(c.access);
    reg.SetRootKey(c.root);
    EXPECT_EQ(reg.OpenKey(kKey, c.canCreate), c.opens);
    EXPECT_EQ(reg.HasCurrentKey(), c.opens);
    if (c.opens) {
      EXPECT_EQ(reg.CurrentPath(), "Software\\Quenmark Ltd\\Harborline\\Default");
      EXPECT_TRUE(reg.KeyExists(kKey));
    }
  }
}

TEST_F(RegistryTest, RelativePathsStartAtTheCurrentKey) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quenmark Ltd", true));
  ASSERT_TRUE(reg.OpenKey("Harborline", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quenmark Ltd\\Harborline");
  // The path starts at the root again because of its backslash. CurrentPath then shows the
  // spelling given to OpenKey, while GetKeyNames shows the spelling stored in the hive.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE", false));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE");
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Quenmark Ltd"});
  // A failed open leaves the current key as it was.
  EXPECT_FALSE(reg.OpenKey("Nowhere", false));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE");
}

TEST_F(RegistryTest, ValuesOfEveryKindReadBack) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  const std::string withZero = "pa\0ss\xff\x80"s;
  reg.WriteString("Text", withZero);
  reg.WriteExpandString("Expand", "%HOME%/x");
  reg.WriteInteger("Number", -5);
  reg.WriteBool("Flag", true);
  reg.WriteBinaryData("Blob", "\x00\x01"s);
  reg.WriteDateTime("When", 45000.75);

  TRegistry other(KEY_READ);
  ASSERT_TRUE(other.OpenKey(kKey, false));
  EXPECT_EQ(other.ReadString("text"), withZero);
  EXPECT_EQ(other.ReadString("EXPAND"), "%HOME%/x");
  EXPECT_EQ(other.GetDataType("Expand"), rdExpandString);
  EXPECT_EQ(other.ReadInteger("Number"), -5);
  EXPECT_TRUE(other.ReadBool("Flag"));
  EXPECT_EQ(other.ReadBinaryData("Blob"), "\x00\x01"s);
  EXPECT_DOUBLE_EQ(other.ReadDateTime("When"), 45000.75);
  EXPECT_EQ(other.GetValueNames(), (std::vector<std::string>{"Text", "Expand", "Number", "Flag", "Blob", "When"}));
}

TEST_F(RegistryTest, MissingValuesAndWrongKinds) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("Text", "x");
  reg.WriteInteger("Number", 7);
  // Four bytes, as many as a dword has, so reading Blob4 as an integer must fail by its kind and
  // not by its size.
  reg.WriteBinaryData("Blob4", "abcd");
  reg.WriteInteger("Big", 2);

  enum Read { String, Integer, Bool, Binary, DateTime };
  struct Case {
    const char* name;
    Read read;
    bool raises;
  };
  // A missing string reads as empty, while the other four readers raise for a missing value. Big
  // holds 2, which ReadBool takes as true rather than refusing it.
  const Case cases[] = {
      {"Missing", String, false},  {"Missing", Integer, true},  {"Missing", Bool, true},
      {"Missing", Binary, true},   {"Missing", DateTime, true}, {"Number", String, true},
      {"Blob4", String, true},     {"Text", Integer, true},     {"Blob4", Integer, true},
      {"Text", Bool, true},        {"Text", Binary, true},      {"Number", Binary, true},
      {"Number", DateTime, true},  {"Blob4", DateTime, true},   {"Text", DateTime, true},
      {"Big", Bool, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " read as " + std::to_string(c.read));
    // The branches all return std::size_t, because a lambda without a stated return type needs one
    // type for all of them. The result is dropped; what counts is whether the call throws.
    auto run = [&] {
      switch (c.read) {
        case String: return reg.ReadString(c.name).size();
        case Integer: return static_cast<std::size_t>(reg.ReadInteger(c.name));
        case Bool: return static_cast<std::size_t>(reg.ReadBool(c.name));
        case Binary: return reg.ReadBinaryData(c.name).size();
        case DateTime: return static_cast<std::size_t>(reg.ReadDateTime(c.name));
      }
      return std::size_t{0};
    };
    if (c.raises) {
      EXPECT_THROW(run(), ERegistryException);
    } else {
      EXPECT_NO_THROW(run());
    }
  }
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_TRUE(reg.ReadBool("Big"));
}

TEST_F(RegistryTest, WritingNeedsWriteAccess) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("Text", "before");
  }
  TRegistry reg(KEY_READ);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_THROW(reg.WriteString("Text", "after"), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue("Text"));
  EXPECT_EQ(reg.ReadString("Text"), "before");
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("A", "1");
  reg.WriteString("B", "2");
  EXPECT_TRUE(reg.DeleteValue("a"));
  EXPECT_FALSE(reg.DeleteValue("a"));
  EXPECT_FALSE(reg.ValueExists("A"));
  EXPECT_TRUE(reg.ValueExists("b"));
  reg.CloseKey();
  // The key still has Harborline\Default under it, and both go with it; its parent Software stays.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Quenmark Ltd"));
  EXPECT_FALSE(reg.KeyExists(kKey));
  EXPECT_TRUE(reg.KeyExists("\\Software"));
}

TEST_F(RegistryTest, HiveFilesAreReadableTextWithTheirModes) {
  struct Case {
    HKEY root;
    const char* file;
    unsigned mode;
  };
  // The umask of 022 set below masks no bit of 0600 or 0644, so the modes in this table can be
  // compared exactly. A stricter umask such as 077 would turn a file created with 0644 into 0600.
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, "system/HKEY_LOCAL_MACHINE.hive", 0600},
      {HKEY_CURRENT_USER, "user/HKEY_CURRENT_USER.hive", 0600},
      {HKEY_CLASSES_ROOT, "classes/HKEY_CLASSES_ROOT.hive", 0644},
  };
  ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TRegistry reg;
    reg.SetRootKey(c.root);
    ASSERT_TRUE(reg.OpenKey("\\.j4m", true));
    reg.WriteString("", "Harborline.Profile");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    std::string text = ReadFile(dir_ / c.file);
    // The value with the empty name is written as @, directly under the header of its key.
    EXPECT_NE(text.find("[.j4m]\n@=\"Harborline.Profile\"\n"), std::string::npos) << text;
  }
  // Nothing but the hives and their locks is left behind.
  for (const char* folder : {"system", "user", "classes"}) {
    for (const auto& entry : fs::directory_iterator(dir_ / folder)) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.ends_with(".hive") || name.ends_with(".hive.lock")) << name;
    }
  }
}

TEST_F(RegistryTest, ADamagedHiveIsNeitherReadNorOverwritten) {
  struct Case {
    const char* what;
    std::string text;
    const char* complaint;
  };
  const std::vector<Case> cases = {
      {"bad value", "[Software]\n\"x\"=bogus\n", "line 2"},
      {"key too deep", "\n[" + [] {
         std::string s;
         // The loop runs from 0 through kMaxRegKeyDepth, so it makes one level more than the
         // limit.
         for (std::size_t i = 0; i <= kMaxRegKeyDepth; ++i) s += "k\\";
         return s;
       }() + "]\n", "nested deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(dir_ / "user");
    std::ofstream(dir_ / "user" / "HKEY_CURRENT_USER.hive") << c.text;
    // No root key is set, so the registry works on HKEY_CURRENT_USER, the hive damaged above.
    TRegistry reg;
    // Twice: the complaint is kept with the file, not forgotten.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        // A damaged hive raises here, even with creating allowed, whereas a hive whose folder
        // cannot be made gives false. The difference keeps a caller from taking a broken text for
        // a key that is not there.
        reg.OpenKey(kKey, true);
        ADD_FAILURE() << "opened a damaged hive";
      } catch (const ERegistryException& e) {
        EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("HKEY_CURRENT_USER.hive"), std::string::npos) << e.what();
      }
    }
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
    EXPECT_FALSE(reg.CreateKey("\\Other"));
    EXPECT_FALSE(reg.DeleteKey("\\Software"));
    EXPECT_EQ(ReadFile(dir_ / "user" / "HKEY_CURRENT_USER.hive"), c.text);
  }
}

// A deep key and a key of many values, written by hand into the hive: the
// registry reads and changes them quickly.
TEST_F(RegistryTest, LargeHivesAreReadAndWrittenQuickly) {
  std::string deepPath;
  for (int i = 0; i < 200000; ++i) deepPath += "\\k";
  std::string text = "[" + deepPath.substr(1) + "]\n\"Deep\"=\"yes\"\n[Many]\n";
  for (int i = 0; i < 100000; ++i) text += "\"V" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
  fs::create_directories(dir_ / "user");
  std::ofstream(dir_ / "user" / "HKEY_CURRENT_USER.hive") << text;

  testsupport::CpuStopwatch stopwatch;
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(deepPath, false));
  EXPECT_EQ(reg.ReadString("Deep"), "yes");
  reg.WriteString("Written", "too");
  ASSERT_TRUE(reg.OpenKey("\\Many", false));
  EXPECT_EQ(reg.ReadInteger("v99999"), 9);
  reg.WriteInteger("V100000", 1);
  EXPECT_EQ(reg.GetValueNames().size(), 100001u);
  EXPECT_LT(stopwatch.Elapsed(), testsupport::kLinearWorkLimit);

  TRegistry other(KEY_READ);
  ASSERT_TRUE(other.OpenKey(deepPath, false));
  EXPECT_EQ(other.ReadString("written"), "too");
  EXPECT_LT(fs::file_size(dir_ / "user" / "HKEY_CURRENT_USER.hive"), 2 * text.size());
}

// Reads keep the hive they parsed until the file changes, however it
// changes.
TEST_F(RegistryTest, AHiveIsReadAgainOnlyWhenItsFileChanged) {
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  writer.WriteString("A", "1");
  HiveFile file(HKEY_CURRENT_USER);
  // This pointer keeps the first hive alive after the file changes. Without it the newly parsed
  // hive could be placed at the old address, and comparing the two pointers below would prove
  // nothing.
  std::shared_ptr<const RegHive> first = file.Load();
  EXPECT_EQ(file.Load(), first) << "an unchanged file is not parsed again";
  // A new HiveFile gets the very same hive, so the parsed form is shared between objects and not
  // kept in each one.
  EXPECT_EQ(HiveFile(HKEY_CURRENT_USER).Load(), first);

  writer.WriteString("A", "2");
  std::shared_ptr<const RegHive> second = file.Load();
  EXPECT_NE(second, first);
  EXPECT_EQ(writer.ReadString("A"), "2");

  // Changed in place, by hand, to a text of the same length.
  std::string text = ReadFile(file.Path());
  std::size_t at = text.find("\"A\"=\"2\"");
  ASSERT_NE(at, std::string::npos) << text;
  // Counted from the first quote, "A"=" takes places 0 to 4, so the digit is at place 5.
  text[at + 5] = '3';
  auto written = fs::last_write_time(file.Path());
  // Opening with in and out together writes over the bytes without truncating, so the file stays
  // the same file with the same length. Its size alone cannot show this change.
  std::ofstream(file.Path(), std::ios::binary | std::ios::in | std::ios::out) << text;
  // File times move in clock ticks of a few milliseconds: make sure this
  // edit does not share one with the write before it.
  fs::last_write_time(file.Path(), written + std::chrono::seconds(1));
  EXPECT_EQ(writer.ReadString("A"), "3");
}

// A link planted under the lock file's name is refused, never followed.
TEST_F(RegistryTest, APlantedLockLinkIsRefused) {
  struct Case {
    const char* what;
    bool targetExists;
  };
  const Case cases[] = {{"dangling link", false}, {"link to a file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    fs::create_directories(dir_ / "system");
    fs::create_directories(dir_ / "elsewhere");
    const fs::path target = dir_ / "elsewhere" / "target";
    // In the dangling case the target stays absent. A lock opened for creation through the link
    // would make it, and the check at the end of the loop would see that.
    if (c.targetExists) std::ofstream(target) << "keep";
    fs::create_symlink(target, dir_ / "system" / "HKEY_LOCAL_MACHINE.hive.lock");

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey(kKey, true));
    EXPECT_FALSE(reg.CreateKey(kKey));
    try {
      HiveFile(HKEY_LOCAL_MACHINE).Update([](RegHive&) { return true; });
      ADD_FAILURE() << "locked through a link";
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find("HKEY_LOCAL_MACHINE.hive.lock is a symbolic link"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(fs::exists(target), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(ReadFile(target), "keep");
    }
    EXPECT_FALSE(fs::exists(dir_ / "system" / "HKEY_LOCAL_MACHINE.hive"));
  }
}

// A hive file that is no plain file, or larger than a hive can be, is read
// at once as an empty hive and never written over: a key is not made in
// it, and a change says why it can't be made.
TEST_F(RegistryTest, AHiveThatIsNoPlainFileOrTooLargeIsLeftAsItIs) {
  // Each case has a folder of its own; the cases' steps name the hive here.
  fs::path hive = dir_ / "system" / "HKEY_LOCAL_MACHINE.hive";
  // The bytes of a good hive are kept in memory, because the first case's TearDown deletes the
  // folder they came from.
  std::string stored;
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("EmailAddress", "kept@example.com");
    stored = ReadFile(hive);
  }
  struct Case {
    const char* what;
    // Puts the odd file in place. It has to run after hive is set to the case's new folder: the
    // lambdas hold hive by reference and so see the path it has by then.
    std::function<void()> make;
    std::string reason;
  };
  const std::string big = "it is too large (over " + std::to_string(kMaxHiveFileBytes >> 20) + " MiB)";
  const std::vector<Case> cases = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0); }, "it is a named pipe (FIFO), not a plain file"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", hive); }, "it is a device, not a plain file"},
      {"link loop",
       [&] {
         fs::create_symlink(dir_ / "system" / "other", hive);
         fs::create_symlink(hive, dir_ / "system" / "other");
       },
       "it is a loop of symbolic links"},
      {"folder", [&] { fs::create_directory(hive); }, "it is a folder, not a plain file"},
      {"a good hive and 1 GiB after it",
       [&] {
         std::ofstream(hive, std::ios::binary) << stored;
         // The file grows by zero bytes after the good text, so a reader that took just the
         // beginning would find a valid hive and miss that the file is too large.
         fs::resize_file(hive, std::uintmax_t{1} << 30);
       },
       big},
      {"one byte over the bound",
       [&] {
         std::ofstream(hive, std::ios::binary) << stored;
         fs::resize_file(hive, static_cast<std::uintmax_t>(kMaxHiveFileBytes) + 1);
       },
       big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    fs::create_directories(dir_ / "system");
    hive = dir_ / "system" / "HKEY_LOCAL_MACHINE.hive";
    c.make();
    // symlink_status looks at the link itself, so the check at the end can tell whether a link was
    // replaced by a file. The size is taken for plain files alone, since it says nothing useful
    // about a FIFO, a device or a folder.
    const auto status = fs::symlink_status(hive);
    const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(hive) : 0;
    // Opening a FIFO for reading can block until a writer comes, and /dev/zero never ends, so a
    // reader that did not check what the file is would hang the run here.
    testsupport::HangGuard guard(c.what, 5);
    const auto start = std::chrono::steady_clock::now();

    const HiveFile file(HKEY_LOCAL_MACHINE);
    // Load gives an empty hive instead of throwing, and OpenKey below answers false, where a
    // damaged text would make it raise.
    EXPECT_TRUE(file.Load()->Root().SubKeys().empty());
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, true));
    try {
      file.Update([](RegHive&) { return true; });
      ADD_FAILURE() << "written over";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot read the registry file " + hive.string() + ": " + c.reason);
    }
    // The user's hive takes the key instead.
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    EXPECT_EQ(fs::symlink_status(hive).type(), status.type());
    if (fs::is_regular_file(status)) {
      EXPECT_EQ(fs::file_size(hive), size);
      std::ifstream in(hive, std::ios::binary);
      std::string head(stored.size(), '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      EXPECT_EQ(head, stored);
    }
  }
}

// A change that would make the hive too large to read back is refused, and
// the file keeps what it held.
TEST_F(RegistryTest, AChangeThatWouldOutgrowTheHiveIsRefused) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("EmailAddress", "kept@example.com");
  const std::string before = ReadFile(HiveFile(HKEY_CURRENT_USER).Path());
  // The value alone has as many bytes as a hive file may have, so with its name and its key's
  // header the text must go over the limit.
  EXPECT_THROW(reg.WriteString("Huge", std::string(static_cast<std::size_t>(kMaxHiveFileBytes), 'x')),
               ERegistryException);
  EXPECT_EQ(ReadFile(HiveFile(HKEY_CURRENT_USER).Path()), before);
  EXPECT_EQ(reg.ReadString("EmailAddress"), "kept@example.com");
}

TEST_F(RegistryTest, CollectedWritesArriveTogether) {
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  TRegistry reader(KEY_READ);
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  writer.BeginUpdate();
  writer.WriteString("A", "1");
  writer.WriteInteger("B", 2);
  // Writes still being collected match by name without case as well: this one replaces the data of
  // A, and the value keeps its first name and its place, as the list of names at the end shows.
  writer.WriteString("a", "again");
  EXPECT_EQ(writer.ReadString("A"), "again") << "the writer sees its own writes";
  EXPECT_FALSE(reader.ValueExists("A")) << "others see none before the end";
  writer.EndUpdate();
  EXPECT_EQ(reader.ReadString("A"), "again");
  EXPECT_EQ(reader.ReadInteger("B"), 2);
  EXPECT_EQ(reader.GetValueNames(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(RegistryTest, CollectedWritesThatCannotBeWrittenRaiseAtTheEnd) {
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  writer.BeginUpdate();
  writer.WriteString("A", "1");
  const std::string damaged = "garbage\n";
  // The file is damaged between the collecting and the end, so EndUpdate has to fail on what is on
  // disk now, not go by what OpenKey read earlier.
  std::ofstream(dir_ / "user" / "HKEY_CURRENT_USER.hive") << damaged;
  EXPECT_THROW(writer.EndUpdate(), ERegistryException);
  EXPECT_EQ(ReadFile(dir_ / "user" / "HKEY_CURRENT_USER.hive"), damaged);
  EXPECT_THROW(writer.ReadString("A"), ERegistryException) << "the writes are dropped; the hive is damaged";
}

// Runs body in a child process; returns its exit status.
template <typename Body>
int InChild(Body body) {
  // The child must leave through _exit. If it returned or let an exception out, it would go on
  // with the remaining tests as a second copy of the program, and a plain exit would run cleanup
  // inherited from the parent. Hence the catch-all, which gives 2. A child ended by a signal gives
  // 100.
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 1;
    try {
      rc = body();
    } catch (...) {
      rc = 2;
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(RegistryTest, AHiveWrittenByOneProcessIsReadByAnother) {
  const std::string secret = "\x01\0\xfe zero"s;
  int rc = InChild([&] {
    TRegistry reg;
    if (!reg.OpenKey(kKey, true)) return 3;
    reg.WriteString("Secret", secret);
    reg.WriteInteger("ProxyPort", 2121);
    return 0;
  });
  ASSERT_EQ(rc, 0);
  TRegistry reg(KEY_READ);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("SECRET"), secret);
  EXPECT_EQ(reg.ReadInteger("proxyport"), 2121);

  // And back: the child checks what this process wrote.
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(kKey, false));
  writer.WriteString("Reply", "from parent");
  EXPECT_EQ(InChild([&] {
              TRegistry r;
              return r.OpenKey(kKey, false) && r.ReadString("reply") == "from parent" ? 0 : 4;
            }),
            0);
}

TEST_F(RegistryTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kValuesEach = 40;
  std::vector<pid_t> children;
  // The children are all started before the first is waited for, so their writes can overlap. They
  // race to create the same key, then each makes forty separate changes to the same file. If a
  // change read the hive, altered it and wrote it back without holding a lock, one writer could
  // wipe out another's values.
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        TRegistry reg;
        if (!reg.OpenKey(kKey, true)) rc = 3;
        for (int i = 0; i < kValuesEach && rc == 0; ++i) {
          // The numbers tell the writers apart: value 39 of writer 3 is 3039. As i stays below
          // 1000, no two values are the same and a mix-up shows.
          reg.WriteInteger("w" + std::to_string(w) + "_" + std::to_string(i), w * 1000 + i);
        }
      } catch (...) {
        rc = 2;
      }
      ::_exit(rc);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TRegistry reg(KEY_READ);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.GetValueNames().size(), static_cast<std::size_t>(kWriters * kValuesEach));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValuesEach; ++i) {
      EXPECT_EQ(reg.ReadInteger("w" + std::to_string(w) + "_" + std::to_string(i)), w * 1000 + i);
    }
  }
}

TEST(RegistryLocations, XdgConfigHomeHoldsTheUserHives) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // An empty or relative XDG_CONFIG_HOME counts as not set, and the path falls back to .config
  // under HOME.
  const Case cases[] = {
      {"/tmp/xdg", "/tmp/home", "/tmp/xdg/Harborline/HKEY_CURRENT_USER.hive"},
      {"", "/tmp/home", "/tmp/home/.config/Harborline/HKEY_CURRENT_USER.hive"},
      {"relative/ignored", "/tmp/home", "/tmp/home/.config/Harborline/HKEY_CURRENT_USER.hive"},
  };
  // getenv points into the environment, which setenv may change, so the old values are copied into
  // strings. This test has no fixture to clean up after it and puts both variables back itself.
  // HARBOR_HKCU_DIR is unset before the loop because it wins over both.
  std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("HARBOR_HKCU_DIR");
  for (const Case& c : cases) {
    ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(HiveFile(HKEY_CURRENT_USER).Path(), c.expected);
  }
  ::setenv("HARBOR_HKCU_DIR", "/tmp/override/", 1);
  // The override is taken as the folder itself, with no Harborline beneath it, and its closing
  // slash is not doubled.
  EXPECT_EQ(HiveFile(HKEY_CURRENT_USER).Path(), "/tmp/override/HKEY_CURRENT_USER.hive");
  ::unsetenv("HARBOR_HKCU_DIR");
  ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  // An unset variable was saved as an empty string, and leaving it set to "" would differ from how
  // it was found.
  if (oldXdg.empty()) ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
}  // namespace plat
