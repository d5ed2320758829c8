// Every Connect and every reconnection offers to dial first (against the
// fake dial-up service): Connect goes on when the dial fails, while a
// failed dial before a reconnection ends that reconnection.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include <QMessageBox>

#include "engine/orvex.h"
#include "engine/shared_settings.h"
#include "login_session.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "platform/qt/message_box.h"
#include "support/fake_ftp_server.h"
#include "support/qt_dialog_script.h"
#include "tests/dialup/fake_ras_fixture.h"

namespace {

// The text holds bare CRs, as it reaches the question callback before a message box has shown it.
const char* const kDialQuestion = "You are not connected to the Internet.\r\rDo you want to connect to \"Home\" ?";

// Sets up process-wide settings with one dial entry, "Home", and a question callback that records
// the text and gives the answer chosen by the test.
class DialBeforeConnect : public ::testing::Test {
 protected:
  DialBeforeConnect() {
    ras.SetEntries({"Home"});
    GlobalAutoDial = true;
    GlobalDialEntry = "Home";
    SharedSettingsStartUp();
    GlobalConfirmQuestion = [this](const std::string& text) {
      questions.push_back(text);
      return answer;
    };
  }
  ~DialBeforeConnect() override {
    // A test may have set a handler that refers to its own local variables, and the question
    // callback below holds a pointer to this fixture, so neither may stay in the globals.
    plat::SetMessageExceptionHandler(nullptr);
    SharedSettingsShutDown();
    GlobalAutoDial = false;
    GlobalDialedByUs = false;
    GlobalConfirmQuestion = nullptr;
  }

  // Hands the server back so that a test can append its own steps after the login.
  static FakeFtpServer& ScriptLogin(FakeFtpServer& server) {
    return server.Welcome()
        .Expect("USER anna").Reply("230 ok")
        .Expect("TYPE I").Reply("200 Type set to I")
        .Expect("REST 0").Reply("350 ok")
        .Expect("REST 0").Reply("350 ok")
        .Expect("PWD").Reply("257 \"/\"");
  }

  FakeRas ras;  // outlives the dial-up component
  std::vector<std::string> questions;
  bool answer = false;
};

TEST_F(DialBeforeConnect, ConnectAsksAndGoesOnWhenTheDialFails) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "dial answered Yes, and it fails" : "dial answered No");
    // Both rounds share one fixture, so the questions of the first must go before the second is
    // counted.
    questions.clear();
    answer = yes;
    ras.SetDialOutcome(678, false);
    FakeFtpServer server;
    ScriptLogin(server);
    server.Start();
    LoginSession l(&server);
    l.ftp.ServerType = ftpstUNIX;
    ASSERT_TRUE(l.ConnectAndWait());
    EXPECT_EQ(questions, (std::vector<std::string>{kDialQuestion}));
    EXPECT_EQ(l.Count("error errLoginFailed "), 0);
  }
}

TEST_F(DialBeforeConnect, TheQuestionShowsItsTwoSentencesOnLinesOfTheirOwn) {
  harbor_test::TestApp();
  // Replaces the recording callback, so a real message box opens and the script below has to
  // answer it.
  GlobalConfirmQuestion = [](const std::string& text) { return plat::ConfirmYesNo(text); };  // as the uploader asks
  std::string shown;
  harbor_test::ScriptedDialogs script({[&](QDialog& dialog) {
    shown = qobject_cast<QMessageBox*>(&dialog)->text().toStdString();
    harbor_test::Click("&No")(dialog);
  }});
  DialIfNeeded(nullptr, false);
  EXPECT_EQ(script.Shown(), 1);
  // Each CR of the question has become a line feed in the box.
  EXPECT_EQ(shown, "You are not connected to the Internet.\n\nDo you want to connect to \"Home\" ?");
  EXPECT_FALSE(GlobalDialedByUs);
}

TEST_F(DialBeforeConnect, EveryReconnectionAsksAgain) {
  FakeFtpServer server;
  // The server drops the first connection after NOOP, then waits for a second one and expects a
  // full login there.
  ScriptLogin(server).Expect("NOOP").Close().AcceptNext();
  ScriptLogin(server);
  server.Start();
  LoginSession l(&server);
  l.UseFakeClock();
  l.ftp.ServerType = ftpstUNIX;
  l.answer = TReconnectAnswer{true, "5"};
  ASSERT_TRUE(l.ConnectAndWait());
  ASSERT_TRUE(l.RunUntil([&] { return server.ConnectionCount() == 2 && server.ScriptFinished() && l.ftp.LoggedIn; }));
  // One question came from Connect and one from the reconnection; both got No, and the login went
  // on without a dial.
  EXPECT_EQ(questions, (std::vector<std::string>{kDialQuestion, kDialQuestion}));
}

TEST_F(DialBeforeConnect, FailedDialEndsTheReconnection) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close();
  server.Start();
  LoginSession l(&server);
  l.UseFakeClock();
  l.ftp.ServerType = ftpstUNIX;
  l.answer = TReconnectAnswer{true, "5"};
  ASSERT_TRUE(l.ConnectAndWait());
  std::string raised;
  // The handler gets just an exception_ptr, so it must rethrow to reach the text.
  plat::SetMessageExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const plat::Exception& x) {
      raised = x.what();
    }
  });
  // Changed after the login, so that Connect's own question was answered No and the reconnection
  // is the first to dial.
  answer = true;
  ras.SetDialOutcome(678, false);
  ASSERT_TRUE(l.RunUntil([&] { return !raised.empty(); }));
  EXPECT_EQ(raised, "Unable to connect to \"Home\".");
  // Runs on after the failure, so that a further attempt would have time to show up as a second
  // connection.
  l.RunFor(20000);
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_FALSE(l.ftp.Restoring);
}

}  // namespace
