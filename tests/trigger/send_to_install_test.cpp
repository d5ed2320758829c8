// The Send-To installer (trigger/send_to_install, trigger/trigger_copy and
// the program harbor-send-to), in a data folder and a classes hive of the
// test's own: the trigger copy it makes starts the uploader with the
// profile and the files, the trigger reads the association it writes, the
// file managers' entries start the copy, and --uninstall leaves nothing of
// it behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "association_fixture.h"
#include "support/tool_run.h"
#include "trigger/kestrin.h"
#include "trigger/send_to_install.h"
#include "trigger/shell_ext.h"
#include "trigger/trigger_copy.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using testsupport::ReadWholeFile;
using testsupport::RunTool;
using testsupport::TreeBelow;

// A program of that name in a folder of PATH, or an empty text.
std::string OnPath(const std::string& Name) {
  const char* path = ::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t colon = dirs.find(':', from);
    if (colon == std::string::npos) colon = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(from, colon - from)) / Name;
    if (colon > from && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = colon + 1;
  }
  return std::string();
}

class SendToInstallTest : public AssociationFixture {
 protected:
  void SetUp() override {
    AssociationFixture::SetUp();
    data_ = dir_ / "data";
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    record_ = dir_ / "record";
    ::setenv("TRIGGER_RECORD_FILE", record_.c_str(), 1);
    fs::create_directories(dir_ / "My Sites");
    profile_ = (dir_ / "My Sites" / "Site one.j4m").string();
    std::ofstream(profile_) << "[HostInfo]\nHost=127.0.0.1\n";
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    ::unsetenv("TRIGGER_RECORD_FILE");
    AssociationFixture::TearDown();
  }

  testsupport::ToolRun Install(const Args& extra) {
    Args args{"--uploader", ARGV_RECORDER_PROGRAM};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(SEND_TO_PROGRAM, args);
  }

  // The arguments the uploader's stand-in received, once its record is there.
  std::optional<Args> Received() {
    for (int i = 0; i < 2000 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!fs::exists(record_)) return std::nullopt;
    Args got;
    const std::string text = ReadWholeFile(record_);
    std::size_t from = 0;
    for (std::size_t zero; (zero = text.find('\0', from)) != std::string::npos; from = zero + 1)
      got.push_back(text.substr(from, zero - from));
    fs::remove(record_);
    return got;
  }

  std::string Copy(const std::string& name = "Site one") const { return SendToCopyPath(data_.string(), name); }

  fs::path data_;
  fs::path record_;
  std::string profile_;
};

TEST_F(SendToInstallTest, TriggerCopyStartsTheUploaderWithProfileAndFiles) {
  testsupport::ToolRun run = Install({profile_});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const Args files = {"/home/ann/a file.txt", "/home/ann/say \"hi\" $(x).txt", "/home/ann/\xc3\xa9t\xc3\xa9.txt"};
  testsupport::ToolRun copy = RunTool(Copy(), files);
  EXPECT_EQ(copy.ExitCode, 0) << copy.Errors;
  Args want{profile_};
  want.insert(want.end(), files.begin(), files.end());
  EXPECT_EQ(Received(), want);
}

TEST_F(SendToInstallTest, TriggerReadsTheAssociation) {
  ASSERT_EQ(Install({profile_}).ExitCode, 0);
  EXPECT_EQ(ProgramForType(ProfileFileType), ARGV_RECORDER_PROGRAM);
  TShellExt ext;
  ext.SetExtension(ProfileFileType);
  ASSERT_TRUE(ext.ReadAssociation());
  EXPECT_EQ(ext.Icon().Handle(), (TIconHandle{ARGV_RECORDER_PROGRAM, 0}));
  EXPECT_EQ(ext.ExtDescription(), kProfileTypeName);
  EXPECT_EQ(ext.FileDescription(), kProfileTypeDescription);
}

TEST_F(SendToInstallTest, FileManagerEntriesStartTheCopy) {
  ASSERT_EQ(Install({"--name", "Site one", profile_}).ExitCode, 0);
  const std::string exec = "Exec=\"" + Copy() + "\" %F\n";
  for (const char* entry :
       {"applications/harborline-sendto-site-one.desktop", "Thunar/sendto/harborline-sendto-site-one.desktop",
        "kio/servicemenus/harborline-sendto-site-one.desktop", "nemo/actions/harborline-sendto-site-one.nemo_action",
        "file-manager/actions/harborline-sendto-site-one.desktop"}) {
    SCOPED_TRACE(entry);
    EXPECT_NE(ReadWholeFile(data_ / entry).find(exec), std::string::npos) << ReadWholeFile(data_ / entry);
  }
  // Nautilus runs its script in the folder shown, with the names relative
  // to it.
  fs::create_directories(dir_ / "shown");
  testsupport::ToolRun script =
      RunTool("/bin/sh", {(data_ / "nautilus/scripts/Send to Site one").string(), "a b.txt", "/abs/c.txt", "-n"}, "",
              dir_ / "shown");
  EXPECT_EQ(script.ExitCode, 0) << script.Errors;
  const std::string shown = fs::canonical(dir_ / "shown").string();
  EXPECT_EQ(Received(), (Args{profile_, shown + "/a b.txt", "/abs/c.txt", shown + "/-n"}));
}

TEST_F(SendToInstallTest, DesktopExecEscapes) {
  struct Case {
    std::string program, exec;
  };
  const Case cases[] = {
      {"/opt/send", "\"/opt/send\""},
      {"/my files/send", "\"/my files/send\""},
      {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
      {"/a\\b", "\"/a\\\\\\\\b\""},
      {"/100%/x", "\"/100%%/x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecProgram(c.program), c.exec) << c.program;
}

TEST_F(SendToInstallTest, UninstallLeavesNoFileBehind) {
  ASSERT_EQ(Install({"--name", "Site one", profile_}).ExitCode, 0);
  ASSERT_EQ(Install({"--name", "Site two", profile_}).ExitCode, 0);
  ASSERT_TRUE(fs::exists(Copy("Site two")));

  testsupport::ToolRun run = RunTool(SEND_TO_PROGRAM, {"--uninstall", "--name", "Site one"});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(fs::exists(Copy("Site one")));
  EXPECT_TRUE(fs::exists(Copy("Site two")));
  EXPECT_TRUE(KeyExists("\\.j4m")) << "the other entry still needs the association";

  run = RunTool(SEND_TO_PROGRAM, {"--uninstall", profile_, "--name", "Site two"});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(TreeBelow(data_), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(data_));
  EXPECT_FALSE(KeyExists("\\.j4m"));
  EXPECT_FALSE(KeyExists(std::string("\\") + kProfileTypeName));

  run = RunTool(SEND_TO_PROGRAM, {"--uninstall", "--name", "Site two"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Errors.rfind("harbor-send-to: No Send-To entry \"Site two\" is installed", 0), 0u) << run.Errors;
}

// The shared list of the installations is read back and written again
// with the new entry: one that stands there and can't be read (a FIFO, a
// file far too large) is neither waited on nor written over.
TEST_F(SendToInstallTest, ASharedListThatCanNotBeReadIsLeftAsItIs) {
  const fs::path shared = data_ / "Harborline" / "SendTo" / "shared.installed";
  fs::create_directories(shared.parent_path());
  ASSERT_EQ(::mkfifo(shared.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  testsupport::ToolRun run = Install({profile_});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Errors.find("Cannot read the list " + shared.string() + ": it is a named pipe (FIFO), not a plain file"),
            std::string::npos)
      << run.Errors;
  EXPECT_TRUE(fs::is_fifo(shared));
  // What was written is listed in the entry's own list, so that an
  // uninstallation takes it back.
  EXPECT_EQ(RunTool(SEND_TO_PROGRAM, {"--uninstall", "--name", "Site one"}).ExitCode, 0);
  EXPECT_FALSE(fs::exists(Copy()));
  EXPECT_TRUE(fs::is_fifo(shared));
}

TEST_F(SendToInstallTest, UninstallKeepsWhatWasThereBefore) {
  fs::create_directories(data_ / "applications");
  std::ofstream(data_ / "applications" / "editor.desktop") << "[Desktop Entry]\n";
  RegisterProfileType("/opt/other/icon,0", "\"/opt/other/Ferrimo\" \"%1\"");
  ASSERT_EQ(Install({profile_}).ExitCode, 0);
  EXPECT_EQ(RunTool(SEND_TO_PROGRAM, {"--uninstall", profile_}).ExitCode, 0);
  EXPECT_EQ(TreeBelow(data_), (std::vector<std::string>{"applications/", "applications/editor.desktop"}));
  EXPECT_TRUE(KeyExists("\\.j4m")) << "an association it did not make stays";
}

TEST_F(SendToInstallTest, ForeignFileAtAnEntrysPlaceStopsTheInstallation) {
  fs::create_directories(data_ / "nautilus/scripts");
  std::ofstream(data_ / "nautilus/scripts/Send to Site one") << "#!/bin/sh\necho mine\n";
  testsupport::ToolRun run = Install({profile_});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Errors.find("exists already and was not written by this installer"), std::string::npos) << run.Errors;
  EXPECT_EQ(TreeBelow(data_), (std::vector<std::string>{"nautilus/", "nautilus/scripts/", "nautilus/scripts/Send to Site one"}));
  EXPECT_EQ(ReadWholeFile(data_ / "nautilus/scripts/Send to Site one"), "#!/bin/sh\necho mine\n");
}

TEST_F(SendToInstallTest, ProfilePathsTheTriggerCanNotPassOnAreRefused) {
  struct Case {
    const char* what;
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"over 200 bytes", std::string(200, 'p') + ".j4m", "The profile's path is "},
      {"a double quote", "say \"hi\".j4m", "The profile's path holds a double quote"},
      {"a line break", "a\nb.j4m", "The profile's path holds a control character"},
      {"a tab", "a\tb.j4m", "The profile's path holds a control character"},
      {"a blank at its end", "site.j4m ", "The profile's path ends in a blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path profile = dir_ / c.name;
    std::ofstream(profile) << "[HostInfo]\nHost=h\n";
    testsupport::ToolRun run = Install({"--name", "Site", profile.string()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Errors.rfind("harbor-send-to: " + c.message, 0), 0u) << run.Errors;
    EXPECT_FALSE(fs::exists(data_)) << "something was installed";
    fs::remove(profile);
  }
  const std::string longest = "/" + std::string(199, 'p');
  EXPECT_EQ(ProfileFieldProblem(longest), "");
  EXPECT_NE(ProfileFieldProblem(longest + "p"), "");
}

TEST_F(SendToInstallTest, CopyIsMadeOnlyFromTheTriggerAsBuilt) {
  const std::string built = ReadWholeFile(KESTRIN_PROGRAM);
  EXPECT_NE(FindProfileField(built), std::string::npos);
  const fs::path copy = dir_ / "copy";
  ASSERT_EQ(MakeTriggerCopy(KESTRIN_PROGRAM, copy, "/srv/s.j4m"), "");
  EXPECT_EQ(FindProfileField(ReadWholeFile(copy)), std::string::npos) << "a filled-in field is found again";
  EXPECT_EQ(MakeTriggerCopy(copy, dir_ / "copy2", "/srv/t.j4m"),
            copy.string() + " is not the trigger program as built (its profile field is missing or was filled in).");
  EXPECT_EQ(MakeTriggerCopy(ARGV_RECORDER_PROGRAM, dir_ / "copy2", "/srv/t.j4m").rfind(ARGV_RECORDER_PROGRAM, 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "copy2"));
}

// The "Open With" entry as GIO-based file managers find it: through the
// desktop database of its folder, for a text, a picture, a PDF and a file
// of no known type alike. The system's folders give GIO the MIME database;
// their application entries list nothing of ours.
TEST_F(SendToInstallTest, OpenWithOffersTheEntryForFilesOfAnyType) {
  const std::string gio = OnPath("gio");
  if (gio.empty() || OnPath("update-desktop-database").empty())
    GTEST_SKIP() << "gio (libglib2.0-bin) or update-desktop-database (desktop-file-utils) is not installed";
  ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
  ASSERT_EQ(Install({"--name", "Site one", profile_}).ExitCode, 0);
  EXPECT_TRUE(fs::exists(data_ / "applications/mimeinfo.cache"));
  for (const char* type : {"text/plain", "image/jpeg", "application/pdf", "application/octet-stream"}) {
    SCOPED_TRACE(type);
    const testsupport::ToolRun run = RunTool(gio, {"mime", type});
    EXPECT_NE(run.Out.find("harborline-sendto-site-one.desktop"), std::string::npos) << run.Out << run.Errors;
  }
  const std::string entry = ReadWholeFile(data_ / "applications/harborline-sendto-site-one.desktop");
  EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos) << "it stays out of the application menus";
  EXPECT_NE(entry.find("\nMimeType=application/octet-stream;"), std::string::npos) << "KDE: every file";
}

// desktop-file-validate on every desktop entry written; Caja's action is
// in the FileManager-Actions format (Type=Action), which it does not know.
TEST_F(SendToInstallTest, DesktopEntriesValidateAndShowTheIcon) {
  const std::string validate = OnPath("desktop-file-validate");
  if (validate.empty()) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
  const fs::path icon = dir_ / "my icons" / "harbor.svg";
  fs::create_directories(icon.parent_path());
  std::ofstream(icon) << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n";
  ASSERT_EQ(Install({"--name", "Site one", "--icon", icon.string(), profile_}).ExitCode, 0);
  for (const char* entry : {"applications/harborline-sendto-site-one.desktop",
                            "Thunar/sendto/harborline-sendto-site-one.desktop",
                            "kio/servicemenus/harborline-sendto-site-one.desktop"}) {
    SCOPED_TRACE(entry);
    const testsupport::ToolRun run = RunTool(validate, {(data_ / entry).string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Errors;
    EXPECT_EQ(run.Out + run.Errors, "");
    EXPECT_NE(ReadWholeFile(data_ / entry).find("\nIcon=" + icon.string() + "\n"), std::string::npos);
  }
  EXPECT_NE(ReadWholeFile(data_ / "file-manager/actions/harborline-sendto-site-one.desktop").find("\nIcon=" + icon.string() + "\n"),
            std::string::npos);
  EXPECT_NE(ReadWholeFile(data_ / "nemo/actions/harborline-sendto-site-one.nemo_action").find("\nIcon-Name=" + icon.string() + "\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(data_ / "nautilus/scripts/Send to Site one").find("Icon"), std::string::npos);

  testsupport::ToolRun run = Install({"--name", "Site two", "--icon", (dir_ / "none.svg").string(), profile_});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Errors.find("The icon \"" + (dir_ / "none.svg").string() + "\" is not a file"), std::string::npos) << run.Errors;
}

TEST_F(SendToInstallTest, MimeTypesCoverTheMimeDatabase) {
  fs::create_directories(dir_ / "share/mime");
  std::ofstream(dir_ / "share/mime/types") << "image/x-own\ninode/directory\ntext/plain\nx-content/foo\nbad type\napplication/x;y\n";
  const std::vector<std::string> types = SendToMimeTypes(data_.string(), "relative:" + (dir_ / "share").string());
  EXPECT_EQ(types.front(), "application/octet-stream");
  for (const char* want : {"text/plain", "image/jpeg", "application/pdf", "image/x-own"})
    EXPECT_EQ(std::count(types.begin(), types.end(), want), 1) << want;
  for (const char* not_listed : {"inode/directory", "x-content/foo", "bad type", "application/x;y"})
    EXPECT_EQ(std::count(types.begin(), types.end(), not_listed), 0) << not_listed;
}

// Two entries into empty folders, then both uninstalled: the data folder
// and the classes folder are as before, down to the hive's lock.
TEST_F(SendToInstallTest, UninstallLeavesTheTreeAsItWas) {
  ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
  const std::vector<std::string> before = TreeBelow(dir_);
  ASSERT_EQ(Install({"--name", "Site one", profile_}).ExitCode, 0);
  ASSERT_EQ(Install({"--name", "Site two", profile_}).ExitCode, 0);
  ASSERT_TRUE(fs::exists(dir_ / "classes/HKEY_CLASSES_ROOT.hive"));
  EXPECT_EQ(RunTool(SEND_TO_PROGRAM, {"--uninstall", "--name", "Site one"}).ExitCode, 0);
  if (!OnPath("update-desktop-database").empty()) {
    EXPECT_EQ(ReadWholeFile(data_ / "applications/mimeinfo.cache").find("site-one"), std::string::npos);
    EXPECT_NE(ReadWholeFile(data_ / "applications/mimeinfo.cache").find("site-two"), std::string::npos);
  }
  EXPECT_EQ(RunTool(SEND_TO_PROGRAM, {"--uninstall", "--name", "Site two"}).ExitCode, 0);
  EXPECT_EQ(TreeBelow(dir_), before);
}

// A hive and a desktop database that were there keep what they held: the
// hive its exact text (its own layout, the association it had), the cache
// the other application's types.
TEST_F(SendToInstallTest, UninstallGivesBackTheHiveAndTheCacheThatWereThere) {
  ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
  fs::create_directories(dir_ / "classes");
  const std::string hive = "[.j4m]\n@=\"Old.Profile\"\n[Old.Profile]\n[Old.Profile\\DefaultIcon]\n@=\"/opt/old,0\"\n"
                           "[Old.Profile\\Shell\\Open\\Command]\n@=\"/opt/old %1\"\n[.txt]\n@=\"txtfile\"\n";
  std::ofstream(dir_ / "classes/HKEY_CLASSES_ROOT.hive") << hive;
  fs::create_directories(data_ / "applications");
  std::ofstream(data_ / "applications/viewer.desktop")
      << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=image/png;\n";
  const bool database = !OnPath("update-desktop-database").empty();
  if (database) {
    ASSERT_EQ(RunTool(OnPath("update-desktop-database"), {(data_ / "applications").string()}).ExitCode, 0);
  }
  const std::vector<std::string> before = TreeBelow(dir_);

  ASSERT_EQ(Install({profile_}).ExitCode, 0);
  EXPECT_EQ(ProgramForType(ProfileFileType), ARGV_RECORDER_PROGRAM);
  testsupport::ToolRun run = RunTool(SEND_TO_PROGRAM, {"--uninstall", profile_});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(TreeBelow(dir_), before);
  EXPECT_EQ(ReadWholeFile(dir_ / "classes/HKEY_CLASSES_ROOT.hive"), hive);
  if (database) {
    const std::string cache = ReadWholeFile(data_ / "applications/mimeinfo.cache");
    EXPECT_NE(cache.find("image/png=viewer.desktop;"), std::string::npos) << cache;
    EXPECT_EQ(cache.find("harborline"), std::string::npos) << cache;
  }
}

// Someone else wrote to the hive after the installation: that stays, and
// only the association goes.
TEST_F(SendToInstallTest, UninstallKeepsLaterChangesOfTheHive) {
  ASSERT_EQ(Install({profile_}).ExitCode, 0);
  SetDefault("\\.png", "pngfile");
  testsupport::ToolRun run = RunTool(SEND_TO_PROGRAM, {"--uninstall", profile_});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(KeyExists("\\.j4m"));
  EXPECT_FALSE(KeyExists(std::string("\\") + kProfileTypeName));
  EXPECT_TRUE(KeyExists("\\.png"));
}

}  // namespace
