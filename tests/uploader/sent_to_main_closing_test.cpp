// Closing the main window while the engine is busy, against servers that do
// not let go: one that drips a listing line by line and goes on after the
// ABOR, one that has stopped reading an upload; each either answering once
// its data connection is gone or never answering again (the control
// connection left open). "Yes" to the abort question hides the window at
// once and ends the run, the session and both connections within 5 s.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "main_window_fixture.h"
#include "platform/winsock_codes.h"
#include "support/fake_ftp_server.h"
#include "support/listing_lines.h"
#include "support/qt_dialog_script.h"
#include "uploader/send_to_splash.h"
#include "uploader/sent_to_main.h"

namespace {

using harbor_test::Click;
using harbor_test::ScriptedDialogs;
using main_window_test::Contains;
using main_window_test::MainWindowTest;
using Clock = std::chrono::steady_clock;

// The server stops on its own this long after its start: a client that
// does not let go is found out by then, and the test still ends.
constexpr std::chrono::seconds kServerLife{12};
constexpr std::chrono::seconds kEndedWithin{5};

std::string ListingLine(int i) { return harbor_test::FixedListingLine(i); }

std::uint64_t RealMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

struct TServerKind {
  const char* name;
  FakeFtpServer::AbortHandling abort;
};
const TServerKind kServers[] = {
    {"answers once its data connection is gone", FakeFtpServer::abortIgnored},
    {"never answers again, the connection left open", FakeFtpServer::abortSilences},
};

class ClosingWhileBusy : public MainWindowTest {
 protected:
  // Presses "Yes" and notes when; a moment later, whether the window is
  // still shown.
  ScriptedDialogs::Step Yes() {
    return [this](QDialog& d) {
      yesAt_ = Clock::now();
      QTimer::singleShot(100, [this] {
        shownAfterYes_ = window_ && window_->isVisible();
        splashAfterYes_ = SplashShown;
      });
      Click("&Yes")(d);
    };
  }

  // Closes the window once Ready holds, checked every 20 ms.
  void CloseWhen(TfrmSentToMain& w, std::function<bool()> Ready) {
    auto* poll = new QTimer(&w);
    QObject::connect(poll, &QTimer::timeout, &w, [&w, poll, Ready] {
      if (!Ready()) return;
      poll->stop();
      w.close();
    });
    poll->start(20);
  }

  // The run and the session are over: the stack is back in the test, the
  // engine has no connection left.
  void ExpectEndedInTime(TfrmSentToMain& w, FakeFtpServer& server) {
    const Clock::time_point ended = Clock::now();
    ASSERT_NE(yesAt_, Clock::time_point{}) << "no abort question";
    EXPECT_LT(ended - yesAt_, kEndedWithin)
        << std::chrono::duration_cast<std::chrono::milliseconds>(ended - yesAt_).count() << " ms";
    EXPECT_TRUE(w.Closed());
    EXPECT_FALSE(shownAfterYes_) << "the window stayed while the session ended";
    EXPECT_FALSE(w.theFtp.Connected);
    EXPECT_EQ(w.theFtp.SocketHandle, plat::INVALID_SOCKET);
    EXPECT_EQ(w.theFtp.DataSocket->SocketHandle, plat::INVALID_SOCKET);
    EXPECT_TRUE(Contains(server.Commands(), "ABOR"));
    // The QUIT went out before the close; the server may read it a moment later.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    while (!Contains(server.Commands(), "QUIT") && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Contains(server.Commands(), "QUIT")) << "the session ended without QUIT";
    // The client ended the data connection, not the server's end of life.
    ASSERT_TRUE(server.WaitForTransfers(1, std::chrono::seconds(3)));
    const FakeFtpServer::TransferEnd end = server.Transfers().back().end;
    EXPECT_TRUE(end == FakeFtpServer::endResetByPeer || end == FakeFtpServer::endClosedByPeer) << end;
  }

  Clock::time_point yesAt_{};
  bool shownAfterYes_ = true;
  bool splashAfterYes_ = false;
};

TEST_F(ClosingWhileBusy, YesDuringAListingThatDripsOnEndsTheRunWithinFiveSeconds) {
  for (const TServerKind& kind : kServers) {
    SCOPED_TRACE(kind.name);
    yesAt_ = {};
    shownAfterYes_ = true;
    FakeFtpServer server;
    server.SetDeadline(kServerLife);
    std::string listing;
    for (int i = 0; i < 400; ++i) listing += ListingLine(i);
    server.SetListing(listing);
    // One line every half second, as long as the client lets it.
    FakeFtpServer::SendOptions drip;
    drip.chunkSize = ListingLine(0).size();
    drip.clockMs = RealMs;
    drip.chunkEveryClockMs = 500;
    server.SetAutoSend(drip).SetAutoAbort(kind.abort);
    server.Start();
    // The first listing has not come: the splash is still up.
    ShowSplash();
    TfrmSentToMain& w = Open({ProfileFor(server)});
    CloseWhen(w, [&w] {
      return w.theFtp.Operation == opList && w.theFtp.Busy &&
             w.theFtp.BytesTransferred >= 2 * static_cast<std::int64_t>(ListingLine(0).size());
    });
    ScriptedDialogs dialogs({Yes()});
    // The listing runs inside the login's completion: only once it has let
    // go does the stack come back here.
    ASSERT_TRUE(RunUntil([&] { return w.Closed() && !w.theFtp.Connected; }, std::chrono::seconds(20)));
    ASSERT_EQ(dialogs.Shown(), 1);
    ExpectEndedInTime(w, server);
    EXPECT_FALSE(splashAfterYes_) << "the splash stayed while the session ended";
    CloseSplash();
    window_.reset();
  }
}

TEST_F(ClosingWhileBusy, YesDuringAnUploadToAServerThatStoppedReadingEndsTheRunWithinFiveSeconds) {
  for (const TServerKind& kind : kServers) {
    SCOPED_TRACE(kind.name);
    yesAt_ = {};
    shownAfterYes_ = true;
    FakeFtpServer server;
    server.SetDeadline(kServerLife);
    FakeFtpServer::ReceiveOptions stuck;
    stuck.stopReadingAfterBytes = 65536;
    stuck.receiveBufferBytes = 4096;
    server.SetAutoReceive(stuck).SetAutoAbort(kind.abort);
    server.Start();
    const std::string big = WriteFile("big.bin", std::string(32 << 20, 'b'));
    TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), big});
    // Closed once the sending has stalled: the server takes nothing more.
    std::int64_t last = -1;
    int still = 0;
    CloseWhen(w, [&w, &last, &still] {
      if (w.theFtp.Operation != opUpload || w.theFtp.BytesTransferred <= 65536) return false;
      if (w.theFtp.BytesTransferred != last) {
        last = w.theFtp.BytesTransferred;
        still = 0;
        return false;
      }
      return ++still >= 5;
    });
    ScriptedDialogs dialogs({Yes()});
    w.btnStart->click();  // the whole run, the closing included
    ASSERT_EQ(dialogs.Shown(), 1);
    ExpectEndedInTime(w, server);
    EXPECT_EQ(w.theFtp.TransferOutcome.Result, TOrvex::transferAborted);
    window_.reset();
  }
}

// A folder change or a login that ends while the window closes starts no
// listing: nothing would abort it, and it would hold up the session's end.
TEST_F(ClosingWhileBusy, AFolderChangeOrLoginEndingAfterTheCloseListsNothing) {
  FakeFtpServer server;
  server.AddFile("remote.txt", "abc");
  server.Start();
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server)});
  ASSERT_TRUE(RunUntil([&] { return w.FTPListView.ItemCount() > 0 && !w.theFtp.Busy; }));
  w.close();
  ASSERT_TRUE(w.Closed());
  const std::size_t before = server.Commands().size();
  w.theFtpDirectoryChanged(&w.theFtp);
  w.theFtpLoggedIn(&w.theFtp);
  EXPECT_FALSE(w.theFtp.Busy);
  RunUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(server.Commands().size(), before);
}

}  // namespace
