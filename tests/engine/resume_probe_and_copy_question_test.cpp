// Servers that refuse REST in ASCII mode, refuse it in every mode, or know
// neither REST nor SIZE: the login's resume probe learns what holds for
// binary transfers, and a copy already on the server is never replaced
// without the owner's answer, whatever the site can resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "login_session.h"
#include "support/fake_ftp_server.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size, int seed = 1) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 37 + seed) & 0xFF);
  return s;
}

bool Holds(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class ResumeProbeAndCopyQuestion : public LocalFolderTest {
 protected:
  ResumeProbeAndCopyQuestion() : LocalFolderTest("harbor-copy-question") {}

  std::string ReadLocal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Logs in to the server (started here) and answers the overwrite
  // question with `answer`, counting the questions.
  void LogIn(FakeFtpServer& server, LoginSession& l) {
    server.Start();
    l.ftp.ServerType = ftpstUNIX;  // no SYST
    l.ftp.TransferMode = BinaryTransfer;
    l.ftp.Passive = true;
    l.ftp.OnFtpNeedInfo = [this](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
      if (need != needOverwrite) return;
      ++asked;
      value = answer;
    };
    ASSERT_TRUE(l.ConnectAndWait()) << ::testing::PrintToString(l.s.trace);
  }
  bool Upload(LoginSession& l, const std::string& name, const std::string& content) {
    l.s.trace.clear();
    asked = 0;
    l.ftp.Upload(LocalFile(name, content), name);
    return l.RunUntil([&] { return !l.ftp.Busy; });
  }
  // The commands since the given count.
  static std::vector<std::string> CommandsSince(const FakeFtpServer& server, std::size_t from) {
    const std::vector<std::string> all = server.Commands();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }

  int asked = 0;
  std::string answer;
};

TEST_F(ResumeProbeAndCopyQuestion, RestRefusedInAsciiModeIsAskedUnderTypeI) {
  FakeFtpServer server;
  server.RefuseRestInAsciiMode().AddFile("f", Pattern(1000)).AutoReply();
  LoginSession l(&server);
  LogIn(server, l);
  const std::vector<std::string> commands = server.Commands();
  const auto type = std::find(commands.begin(), commands.end(), "TYPE I");
  const auto rest = std::find(commands.begin(), commands.end(), "REST 0");
  ASSERT_NE(type, commands.end()) << ::testing::PrintToString(commands);
  EXPECT_LT(type, rest);
  EXPECT_TRUE(l.ftp.CanResume);
  EXPECT_EQ(l.Count("info infoCanResume This site can resume broken downloads/uploads"), 1);
  EXPECT_EQ(l.ftp.LastTypeSent, "I");

  // The type cache knows TYPE I: a binary upload sends none, and the copy
  // on the server is resumed.
  const std::string local = Pattern(5000);
  answer = "Resume";
  std::size_t before = server.Commands().size();
  ASSERT_TRUE(Upload(l, "f", local));
  EXPECT_EQ(CommandsSince(server, before), (std::vector<std::string>{"SIZE f", "PASV", "REST 1000", "STOR f"}));
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_TRUE(server.StoredFile("f") == local);

  // A download that resumes a partial local copy is not skipped.
  server.AddFile("g", local);
  const std::string partial = LocalFile("g", local.substr(0, 400));
  before = server.Commands().size();
  l.s.trace.clear();
  l.ftp.Download("g", partial);
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy; }));
  EXPECT_EQ(CommandsSince(server, before), (std::vector<std::string>{"SIZE g", "PASV", "REST 400", "RETR g"}));
  EXPECT_FALSE(Holds(l.s.trace, "info infoCannotResume")) << ::testing::PrintToString(l.s.trace);
  EXPECT_TRUE(ReadLocal(partial) == local);
}

TEST_F(ResumeProbeAndCopyQuestion, SiteThatCannotResumeButAnswersSizeAsksTheOwner) {
  const std::string remote = Pattern(31, 7);
  const std::string local = Pattern(136000);
  struct Case {
    const char* answer;
    std::vector<std::string> commands;  // of the upload
    bool replaced;
    bool toldResumeOverwrites;
  } cases[] = {
      {"Cancel", {"SIZE f"}, false, false},
      {"Overwrite", {"SIZE f", "PASV", "STOR f"}, true, false},
      // No resume is possible here: the whole file goes, and the owner is told.
      {"Resume", {"SIZE f", "PASV", "STOR f"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FakeFtpServer server;
    server.On("REST", {"502 Command 'REST' not implemented"}).AddFile("f", remote).AutoReply();
    LoginSession l(&server);
    LogIn(server, l);
    EXPECT_FALSE(l.ftp.CanResume);
    answer = c.answer;
    const std::size_t before = server.Commands().size();
    ASSERT_TRUE(Upload(l, "f", local));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CommandsSince(server, before), c.commands);
    if (c.replaced) {
      ASSERT_TRUE(server.WaitForTransfers(1));
    }
    EXPECT_TRUE(server.StoredFile("f") == (c.replaced ? local : remote)) << server.StoredFile("f").size();
    EXPECT_EQ(Holds(l.s.trace, "info infoCannotResume This site cannot resume uploads. The file will be overwritten"),
              c.toldResumeOverwrites)
        << ::testing::PrintToString(l.s.trace);
    EXPECT_FALSE(Holds(l.s.trace, "error")) << ::testing::PrintToString(l.s.trace);
  }
}

TEST_F(ResumeProbeAndCopyQuestion, WithNeitherRestNorSizeTheListingTellsOfTheCopy) {
  const std::string remote = Pattern(31, 7);
  const std::string local = Pattern(6000);
  FakeFtpServer server;
  server.On("REST", {"502 Command 'REST' not implemented"})
      .On("SIZE", {"502 Command 'SIZE' not implemented"})
      .AddFile("f", remote)
      .AutoReply();
  LoginSession l(&server);
  LogIn(server, l);
  EXPECT_FALSE(l.ftp.CanResume);

  // Before any listing nothing tells of the copy.
  answer = "Cancel";
  l.ftp.Files->Clear();
  std::size_t before = server.Commands().size();
  ASSERT_TRUE(Upload(l, "unlisted", local));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(CommandsSince(server, before), (std::vector<std::string>{"SIZE unlisted", "PASV", "STOR unlisted"}));
  EXPECT_FALSE(l.ftp.SizeSupported);

  l.ftp.List();
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy; }));
  ASSERT_GE(l.ftp.Files->IndexOf("f"), 0);
  std::string folder = l.ftp.CurrentDirectory;
  if (folder.empty() || folder.back() != '/') folder += '/';

  struct Case {
    const char* name;
    std::string remoteName;
    std::string answer;
    int asked;
    bool stored;
  } cases[] = {
      {"listed copy, cancel keeps it", "f", "Cancel", 1, false},
      {"listed copy in the same folder by its full path, cancel", folder + "f", "Cancel", 1, false},
      {"listed copy, resume cannot resume: the whole file", "f", "Resume", 1, true},
      {"a name the listing does not show: no question", "new", "Cancel", 0, true},
      {"another folder's file of that name: no question", "/elsewhere/f", "Cancel", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.AddFile("f", remote);
    answer = c.answer;
    before = server.Commands().size();
    l.s.trace.clear();
    asked = 0;
    l.ftp.Upload(LocalFile("up", local), c.remoteName);
    ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy; }));
    EXPECT_EQ(asked, c.asked);
    // SIZE is not asked again on this connection.
    const std::vector<std::string> commands = CommandsSince(server, before);
    EXPECT_FALSE(Holds(commands, "SIZE")) << ::testing::PrintToString(commands);
    EXPECT_EQ(Holds(commands, "STOR"), c.stored) << ::testing::PrintToString(commands);
    if (c.remoteName == "f" && !c.stored) {
      EXPECT_TRUE(server.StoredFile("f") == remote);
    }
  }
}

}  // namespace
