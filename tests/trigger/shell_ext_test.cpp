// Reading a file type's association: the table of registrations and what
// each one reads, keys created on the way, a hive without write rights, and
// the component's properties.
#include "trigger/shell_ext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "association_fixture.h"
#include "platform/program_path.h"

namespace {

using ShellExtTest = AssociationFixture;

struct Expected {
  bool ok;
  std::string openWith;
  std::string params;
  std::string iconFile;
  int iconIndex;
};

struct Case {
  const char* what;
  std::optional<std::string> icon;     // no value: no "DefaultIcon" key
  std::optional<std::string> command;  // no value: no "open" command key
  Expected want;
};

const Case kCases[] = {
    {"complete, quoted program with blanks and placeholder", "/usr/share/icons/harbor.png,0",
     "\"/opt/Harbor Line/Ferrimo\" \"%1\"", {true, "/opt/Harbor Line/Ferrimo", "%1", "/usr/share/icons/harbor.png", 0}},
    {"negative icon index", "/i.png,-101", "/usr/bin/Ferrimo", {true, "/usr/bin/Ferrimo", "", "/i.png", -101}},
    {"blank before the icon index", "/i.png, 3", "/usr/bin/Ferrimo", {true, "/usr/bin/Ferrimo", "", "/i.png", 3}},
    {"icon file longer than 255 characters kept whole", "/" + std::string(300, 'i') + ".png,1", "/usr/bin/Ferrimo",
     {true, "/usr/bin/Ferrimo", "", "/" + std::string(300, 'i') + ".png", 1}},
    {"missing DefaultIcon", std::nullopt, "/usr/bin/Ferrimo", {false, "[Self]", "", "", 0}},
    {"DefaultIcon without comma", "/i.png", "/usr/bin/Ferrimo", {false, "[Self]", "", "", 0}},
    {"comma inside the icon path", "/icons/a,b.png,0", "/usr/bin/Ferrimo", {false, "[Self]", "", "", 0}},
    {"icon index not a number", "/i.png,abc", "/usr/bin/Ferrimo", {false, "[Self]", "", "", 0}},
    {"icon index empty", "/i.png,", "/usr/bin/Ferrimo", {false, "[Self]", "", "", 0}},
    {"icon index with trailing text", "/i.png,1x", "/usr/bin/Ferrimo", {false, "[Self]", "", "", 0}},
    {"missing open command", "/i.png,0", std::nullopt, {true, "", "", "/i.png", 0}},
    {"unquoted program cut at its first blank", "/i.png,0", "/opt/Harbor Line/Ferrimo %1",
     {true, "/opt/Harbor", "Line/Ferrimo %1", "/i.png", 0}},
    {"unquoted program, quoted parameters keep their quotes", "/i.png,0", "/usr/bin/Ferrimo \"%1\" \"%2\"",
     {true, "/usr/bin/Ferrimo", "\"%1\" \"%2\"", "/i.png", 0}},
    {"quoted program, quotes of parameters removed", "/i.png,0", "\"/usr/bin/Ferrimo\" \"%1\" \"%2\"",
     {true, "/usr/bin/Ferrimo", "%1 %2", "/i.png", 0}},
    {"quoted program, parameter right after the quote keeps its first character", "/i.png,0",
     "\"/usr/bin/Ferrimo\"%1", {true, "/usr/bin/Ferrimo", "%1", "/i.png", 0}},
    {"quoted program, nothing after it", "/i.png,0", "\"/usr/bin/Ferrimo\"", {true, "/usr/bin/Ferrimo", "", "/i.png", 0}},
    {"opening quote never closed", "/i.png,0", "\"/usr/bin/Ferrimo %1", {true, "", "/usr/bin/Ferrimo %1", "/i.png", 0}},
    {"empty command", "/i.png,0", "", {true, "", "", "/i.png", 0}},
    {"single quotes are ordinary characters", "/i.png,0", "'/opt/a b' x", {true, "'/opt/a", "b' x", "/i.png", 0}},
    {"UTF-8 program path", "/i.png,0", "\"/opt/Hafen/Ferrimo-\xc3\xbc\xe2\x82\xac\" \"%1\"",
     {true, "/opt/Hafen/Ferrimo-\xc3\xbc\xe2\x82\xac", "%1", "/i.png", 0}},
    {"shell characters are text", "/i.png,0", "\"/opt/$(x);`y`|z\" \"%1\"", {true, "/opt/$(x);`y`|z", "%1", "/i.png", 0}},
};

TEST_F(ShellExtTest, ReadsEachRegistration) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    RegisterProfileType(c.icon, c.command);
    TShellExt ext;
    ext.SetExtension(".j4m");
    EXPECT_EQ(ext.ReadAssociation(), c.want.ok);
    EXPECT_EQ(ext.ExtDescription(), "Harborline.Profile");
    EXPECT_EQ(ext.FileDescription(), "Harborline site profile");
    EXPECT_EQ(ext.OpenWith(), c.want.openWith);
    EXPECT_EQ(ext.ParamString(), c.want.params);
    EXPECT_EQ(ext.Icon().Handle().File, c.want.iconFile);
    EXPECT_EQ(ext.Icon().Handle().Index, c.want.iconIndex);
    // The "open" command is reached only after the icon was read.
    EXPECT_EQ(ext.OpenWithMe(), !c.want.ok);
  }
}

TEST_F(ShellExtTest, MissingKeysAreCreatedEmpty) {
  RegisterProfileType(std::nullopt, "/usr/bin/Ferrimo");
  TShellExt ext;
  ext.SetExtension(".j4m");
  EXPECT_FALSE(ext.ReadAssociation());
  EXPECT_TRUE(KeyExists("\\Harborline.Profile\\DefaultIcon"));

  TShellExt other;
  other.SetExtension(".unknown");
  EXPECT_FALSE(other.ReadAssociation());
  EXPECT_EQ(other.ExtDescription(), "");
  EXPECT_TRUE(KeyExists("\\.unknown"));
}

TEST_F(ShellExtTest, ValueOfAnotherKindFails) {
  struct KindCase {
    const char* what;
    const char* key;
    std::string extDescription;
    bool openWithMe;
  };
  const KindCase cases[] = {
      {"type name", "\\.j4m", "", true},
      {"open command", "\\Harborline.Profile\\Shell\\Open\\Command", "Harborline.Profile", false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    RegisterProfileType("/i.png,0", "/usr/bin/Ferrimo");
    SetDefaultNumber(c.key, 7);
    TShellExt ext;
    ext.SetExtension(".j4m");
    EXPECT_FALSE(ext.ReadAssociation());
    EXPECT_EQ(ext.ExtDescription(), c.extDescription);
    EXPECT_EQ(ext.OpenWithMe(), c.openWithMe);
    EXPECT_EQ(ext.OpenWith(), "[Self]");
  }
}

TEST_F(ShellExtTest, ExpandableCommandIsReadUnexpanded) {
  RegisterProfileType("/i.png,0", std::nullopt);
  SetDefault("\\Harborline.Profile\\Shell\\Open\\Command", "$HOME/bin/Ferrimo %1", true);
  TShellExt ext;
  ext.SetExtension(".j4m");
  EXPECT_TRUE(ext.ReadAssociation());
  EXPECT_EQ(ext.OpenWith(), "$HOME/bin/Ferrimo");
}

TEST_F(ShellExtTest, HiveWithoutWriteRightsIsStillRead) {
  RegisterProfileType("/i.png,0", "\"/usr/bin/Ferrimo\" \"%1\"");
  MakeHiveReadOnly();
  TShellExt ext;
  ext.SetExtension(".j4m");
  EXPECT_TRUE(ext.ReadAssociation());
  EXPECT_EQ(ext.OpenWith(), "/usr/bin/Ferrimo");
}

TEST_F(ShellExtTest, KeyThatCannotBeOpenedReadsEmptyNotAnotherKeysValue) {
  // The command key is missing and can't be created: the icon key opened
  // before must not be read as the command.
  RegisterProfileType("/usr/bin/not-the-program,0", std::nullopt);
  MakeHiveReadOnly();
  TShellExt ext;
  ext.SetExtension(".j4m");
  EXPECT_TRUE(ext.ReadAssociation());
  EXPECT_EQ(ext.OpenWith(), "");
  EXPECT_FALSE(KeyExists("\\Harborline.Profile\\Shell\\Open\\Command"));
}

TEST_F(ShellExtTest, UnreadableHiveFails) {
  std::filesystem::create_directories(dir_ / "classes");
  std::ofstream(dir_ / "classes" / "HKEY_CLASSES_ROOT.hive") << "this is not a hive\n";
  TShellExt ext;
  ext.SetExtension(".j4m");
  EXPECT_FALSE(ext.ReadAssociation());
}

TEST(ShellExtProperties, StartsAsTheRunningProgramsOwn) {
  TShellExt ext;
  EXPECT_EQ(ext.OpenWith(), "[Self]");
  EXPECT_TRUE(ext.OpenWithMe());
  EXPECT_TRUE(ext.Icon().Empty());
  ext.SetOpenWith("/usr/bin/other");
  EXPECT_EQ(ext.OpenWith(), "[Self]") << "ignored while OpenWithMe";

  plat::SetProgramFilePath("/opt/harbor/Kestrin");
  ext.SetOpenWithMe(true);
  EXPECT_EQ(ext.OpenWith(), "/opt/harbor/Kestrin");
  plat::SetProgramFilePath("");
  ext.SetOpenWithMe(false);
  EXPECT_EQ(ext.OpenWith(), "/opt/harbor/Kestrin");
  ext.SetOpenWith("/usr/bin/other");
  EXPECT_EQ(ext.OpenWith(), "/usr/bin/other");
}

TEST(ShellExtProperties, IconIsCopiedIn) {
  TShellExt ext;
  TIcon icon;
  icon.SetHandle(ExtractIcon("/i.png", 4));
  ext.SetIcon(icon);
  EXPECT_EQ(ext.Icon().Handle(), (TIconHandle{"/i.png", 4}));
  ext.SetIcon(ext.Icon());
  EXPECT_EQ(ext.Icon().Handle(), (TIconHandle{"/i.png", 4}));
}

}  // namespace
