// The remote list view's Profile: the profile goes into the view's engine,
// the view keeps the default folder and shows the file's name, and the
// engine connects; an empty name does nothing, a connected engine refuses.
#include <gtest/gtest.h>

#include <QWidget>
#include <string>

#include "components/orvex_list_view.h"
#include "components/qk_nmftp.h"
#include "platform/exception.h"
#include "profile_fixture.h"
#include "qt_app.h"
#include "support/fake_ftp_server.h"

namespace {

using namespace profile_test;

// Widgets need the application before they are made.
struct WithApp {
  // The base is constructed before the fixture's members, so the application exists by the time
  // the view makes its widget.
  WithApp() { TestApp(); }
};

class ListViewProfile : public ::testing::Test, private WithApp {
 protected:
  void SetUp() override {
    ResetSharedSettings();
    // Traced before a test hands over a profile, so the trace holds the session from its first
    // event.
    TraceEngine(ftp, trace);
    ftp.AutoRetry = false;
    view.SetClient(&ftp);
  }
  void TearDown() override {
    // A test may end while logged in. The loop has to run for the disconnect to be seen, and two
    // seconds bound the wait if it never is.
    if (ftp.ServerConnected) {
      ftp.Quit();
      RunUntil([&] { return !ftp.ServerConnected; }, std::chrono::seconds(2));
    }
    view.SetClient(nullptr);
    // Members are destroyed in reverse order, the trace first and the engine last, so a handler
    // left on the engine could still run after the trace is gone.
    ftp.OnDisconnect = nullptr;
    ResetSharedSettings();
  }
  TempFolder folder;
  TQKNMFTP ftp;
  TOrvexListView view;
  Trace trace;
};

TEST_F(ListViewProfile, SettingTheProfileConfiguresTheEngineAndLogsIn) {
  FakeFtpServer server;
  server.Start();
  // The spaces around /upload are deliberate: the view and the engine are both expected to hold
  // the folder without them.
  const std::string file = folder.Write(
      "Harbor Site.j4m", "[HostInfo]\nHost=127.0.0.1\nUsername=anna\nDefaultDirectory=  /upload  \nPort=" +
                             std::to_string(server.Port()) + "\n");
  view.SetProfile(file);
  EXPECT_EQ(view.Profile(), file);
  EXPECT_EQ(view.DefaultDirectory, "/upload");
  EXPECT_EQ(view.WindowText(), "Harbor Site.j4m");
  EXPECT_EQ(view.Widget()->windowTitle().toStdString(), "Harbor Site.j4m");
  // The profile names neither the passive setting nor the transfer mode, so these are the values
  // that hold when their keys are missing.
  EXPECT_TRUE(ftp.Passive);
  EXPECT_EQ(ftp.InitialDirectory, "/upload");
  EXPECT_EQ(ftp.ConfiguredTransferMode, AutoMode);
  // SetProfile returns before the login is done; the server's first command can be read once the
  // loop has brought the session that far.
  ASSERT_TRUE(RunUntil([&] { return ftp.LoggedIn; })) << ::testing::PrintToString(trace);
  EXPECT_EQ(server.Commands().at(0), "USER anna");
}

TEST_F(ListViewProfile, UploadFilesStoresEachFileInTheCurrentFolder) {
  FakeFtpServer server;
  server.Start();
  AsciiFileTypes = {".txt"};
  view.SetProfile(folder.Write(
      "a.j4m", "[HostInfo]\nHost=127.0.0.1\nUsername=anna\nPort=" + std::to_string(server.Port()) + "\n"));
  // Being logged in is not enough here: the engine must also be idle, with no completion still
  // queued, before it is switched to synchronous calls.
  ASSERT_TRUE(RunUntil([&] { return ftp.LoggedIn && !ftp.Busy && !ftp.CompletionPending(); }))
      << ::testing::PrintToString(trace);
  ftp.SetAsynchronous(false);
  // The explicit length 3 keeps the leading NUL byte; built from the bare literal the string would
  // be empty. The empty name in the middle must not stop the file after it.
  view.UploadFiles({folder.Write("one.txt", "1\n"), "", folder.Write("two.bin", std::string("\0\1\2", 3))});
  EXPECT_EQ(server.StoredFile("one.txt"), "1\n");
  EXPECT_EQ(server.StoredFile("two.bin"), std::string("\0\1\2", 3));
  // One line for each of the three entries handed over, the empty name included.
  EXPECT_EQ(CountPrefix(trace, "stored"), 3) << ::testing::PrintToString(trace);
  EXPECT_EQ(ftp.TransferMode, BinaryTransfer);  // the last file's
  ftp.SetAsynchronous(true);
}

// A default folder from the profile with a line break in it would add a
// command of its own when the uploader changes into it after login.
TEST_F(ListViewProfile, ADefaultFolderWithALineBreakIsRefusedWhenChangedInto) {
  FakeFtpServer server;
  server.Start();
  view.SetProfile(folder.Write("a.j4m", "[HostInfo]\nHost=127.0.0.1\nUsername=anna\nDefaultDirectory=/www\rDELE x\nPort=" +
                                            std::to_string(server.Port()) + "\n"));
  ASSERT_TRUE(RunUntil([&] { return ftp.LoggedIn && !ftp.Busy && !ftp.CompletionPending(); }))
      << ::testing::PrintToString(trace);
  // The view keeps the text as the profile gives it, carriage return included; the refusal belongs
  // to ChangeDirectory.
  EXPECT_EQ(view.DefaultDirectory, "/www\rDELE x");
  ftp.SetAsynchronous(false);
  ftp.ChangeDirectory(view.DefaultDirectory);
  ftp.SetAsynchronous(true);
  // The refusal arrives as an error event, so no exception has to be caught around the call.
  EXPECT_EQ(CountPrefix(trace, "error errCommandFailed Folder name holds a line break or a NUL byte"), 1)
      << ::testing::PrintToString(trace);
  EXPECT_TRUE(RunUntil([&] { return CountPrefix(trace, "dirchanged") == 1; })) << ::testing::PrintToString(trace);
  // Checked at the server as well as in the trace, so a command smuggled in behind the carriage
  // return would show even if the engine did not trace it.
  for (const std::string& command : server.Commands()) EXPECT_EQ(command.find("DELE"), std::string::npos) << command;
  EXPECT_EQ(CountPrefix(trace, "sent CWD"), 0);
  EXPECT_TRUE(ftp.ServerConnected);
}

TEST_F(ListViewProfile, AnEmptyProfileDoesNothing) {
  view.SetProfile("");
  EXPECT_EQ(view.Profile(), "");
  EXPECT_EQ(view.DefaultDirectory, "");
  // A few rounds of the loop give anything queued by the call the chance to reach the trace.
  RunRounds(3);
  EXPECT_TRUE(trace.empty());
}

TEST_F(ListViewProfile, AConnectedEngineRaisesAlreadyConnected) {
  FakeFtpServer server;
  server.Start();
  const std::string first = folder.Write(
      "a.j4m", "[HostInfo]\nHost=127.0.0.1\nUsername=anna\nPort=" + std::to_string(server.Port()) + "\n");
  view.SetProfile(first);
  ASSERT_TRUE(RunUntil([&] { return ftp.LoggedIn; })) << ::testing::PrintToString(trace);
  // The second profile differs in host and folder, so any part of it taken over before the refusal
  // would show in the checks below.
  const std::string second = folder.Write("b.j4m", "[HostInfo]\nHost=127.0.0.2\nDefaultDirectory=/b\n");
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the text and throws again, because EXPECT_THROW has to see the
          // exception itself to check its type.
          view.SetProfile(second);
        } catch (const plat::Exception& e) {
          EXPECT_STREQ(e.what(), "Already connected.");
          throw;
        }
      },
      plat::Exception);
  EXPECT_EQ(view.Profile(), first);
  EXPECT_EQ(view.DefaultDirectory, "");
  EXPECT_EQ(view.WindowText(), "a.j4m");
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(ListViewProfile, AViewWithoutAnEngineRaises) {
  // Without an engine the call must fail before the view keeps the profile's name.
  view.SetClient(nullptr);
  EXPECT_THROW(view.SetProfile(folder.Write("a.j4m", "[HostInfo]\nHost=h\n")), plat::Exception);
  EXPECT_EQ(view.Profile(), "");
}

}  // namespace
