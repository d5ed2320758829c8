// The uploader's road against real FTP servers on 127.0.0.1: a site profile
// file set on the list view connects its engine and logs in, the engine
// changes to the profile's default folder, and three files of different
// kinds go up into that folder and arrive byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/orvex_list_view.h"
#include "components/qk_nmftp.h"
#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "profile_fixture.h"
#include "qt_app.h"
#include "support/real_ftp_server.h"

namespace {

using namespace profile_test;

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7 + i / 4099) & 0xFF);
  return s;
}

// Text with plain line feeds: an ASCII transfer leaves it as it is.
std::string Lines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "line " + std::to_string(i) + " of the notes\n";
  return s;
}

class ProfileUploadOnRealServer : public RealFtpServerTest {
 protected:
  void TearDown() override {
    if (ftp && ftp->ServerConnected) {
      ftp->SetAsynchronous(true);
      ftp->Quit();
      RunUntil([&] { return !ftp->ServerConnected; }, std::chrono::seconds(3));
    }
    if (view) view->SetClient(nullptr);
    if (ftp) ftp->OnDisconnect = nullptr;
    view.reset();
    ftp.reset();
    ResetSharedSettings();
    RealFtpServerTest::TearDown();
  }
  std::unique_ptr<TQKNMFTP> ftp;
  std::unique_ptr<TOrvexListView> view;
  Trace trace;
  TempFolder folder;
};

TEST_P(ProfileUploadOnRealServer, ProfileConnectsAndThreeFilesArriveByteForByte) {
  TestApp();
  ResetSharedSettings();
  AsciiFileTypes = {".txt|.htm"};
  RealFtpServer& s = Server();
  ftp = std::make_unique<TQKNMFTP>();
  view = std::make_unique<TOrvexListView>();
  TraceEngine(*ftp, trace);
  ftp->AutoRetry = false;
  view->SetClient(ftp.get());

  const std::string profile = folder.Write(
      "Real Site.j4m", "[HostInfo]\r\nHost=" + std::string(RealFtpServer::kAddress) + "\r\nPort=" +
                           std::to_string(s.Port()) + "\r\nUsername=" + s.User() + "\r\nPassword=" +
                           EncodePassword(s.Password(), ScrambleKey()) + "\r\nDefaultDirectory=" + s.UploadFolder() +
                           "\r\nEIP=1\r\n");
  view->SetProfile(profile);
  ASSERT_TRUE(RunUntil([&] { return ftp->LoggedIn && !ftp->Busy && !ftp->CompletionPending(); },
                       std::chrono::seconds(10)))
      << ::testing::PrintToString(trace) << s.Logs();
  EXPECT_EQ(view->DefaultDirectory, s.UploadFolder());

  // What the uploader does after login: synchronous, then into the folder.
  ftp->SetAsynchronous(false);
  ftp->ChangeDirectory(view->DefaultDirectory);
  ASSERT_EQ(ftp->CurrentDirectory, s.UploadFolder()) << ::testing::PrintToString(trace);

  const std::string notes = Lines(2000);
  const std::string photo = Pattern(300000);
  const std::string empty;
  const std::vector<std::string> files = {
      folder.Write("notes.txt", notes),
      folder.Write("photo.jpg", photo),
      folder.Write("empty.dat", empty),
  };
  view->UploadFiles(files);

  EXPECT_EQ(CountPrefix(trace, "error "), 0) << ::testing::PrintToString(trace) << s.Logs();
  EXPECT_EQ(CountPrefix(trace, "stored"), 3) << ::testing::PrintToString(trace);
  ASSERT_TRUE(s.HasLocal("notes.txt"));
  ASSERT_TRUE(s.HasLocal("photo.jpg"));
  ASSERT_TRUE(s.HasLocal("empty.dat"));
  EXPECT_TRUE(s.ReadLocal("notes.txt") == notes);
  EXPECT_TRUE(s.ReadLocal("photo.jpg") == photo);
  EXPECT_TRUE(s.ReadLocal("empty.dat").empty());
  // Passive always, the text as ASCII and the others as binary; the probe
  // for a copy in binary mode before each.
  EXPECT_EQ(CountPrefix(trace, "sent PORT"), 0);
  EXPECT_GE(CountPrefix(trace, "sent PASV"), 3);
  std::vector<std::string> types;
  for (const std::string& line : trace)
    if (line.rfind("sent TYPE", 0) == 0 || line.rfind("sent STOR", 0) == 0) types.push_back(line.substr(5));
  EXPECT_EQ(types, (std::vector<std::string>{"TYPE I", "TYPE A", "STOR notes.txt", "TYPE I", "STOR photo.jpg",
                                              "STOR empty.dat"}))
      << ::testing::PrintToString(trace);
  if (!s.Password().empty()) {
    EXPECT_FALSE(TraceMentions(trace, s.Password())) << ::testing::PrintToString(trace);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ProfileUploadOnRealServer, ::testing::ValuesIn(RealFtpServerKinds()),
                         RealFtpServerKindName);

}  // namespace
