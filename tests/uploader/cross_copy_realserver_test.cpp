// A server-to-server copy between two real servers on 127.0.0.1: a file of
// several MiB, more than the socket buffers hold, goes from the source's
// folder to the target's byte for byte while this side only talks.
#include <gtest/gtest.h>

#include <QDialog>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/orvex.h"
#include "platform/message_loop.h"
#include "support/qt_dialog_script.h"
#include "support/real_ftp_server.h"
#include "support/real_server_session.h"
#include "uploader/cross_copy_window.h"

namespace {

using Kind = RealFtpServer::Kind;

std::string Pattern(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

struct LoggedIn {
  std::unique_ptr<RealFtpServer> server;
  TOrvex ftp;
  std::vector<std::string> errors;
  ~LoggedIn() { ftp.OnDisconnect = nullptr; }
};

class CrossCopyRealServers : public ::testing::TestWithParam<std::tuple<Kind, Kind>> {
 protected:
  void SetUp() override {
    harbor_test::TestApp();
    plat::SetMessageExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        raised.push_back(x.what());
      }
    });
    Open(source, std::get<0>(GetParam()));
    if (IsSkipped() || HasFatalFailure()) return;
    Open(target, std::get<1>(GetParam()));
  }
  void TearDown() override { plat::SetMessageExceptionHandler({}); }

  void Open(LoggedIn& side, Kind kind) {
    auto started = RealFtpServer::Start(kind);
    if (started.unavailable) GTEST_SKIP() << started.message;
    ASSERT_TRUE(started.server) << started.message;
    side.server = std::move(started.server);
    AimAtRealServer(side.ftp, *side.server, side.ftp.Passive);
    side.ftp.OnFtpError = [&side](plat::TObject*, FtpError e, const std::string& text) {
      side.errors.push_back(std::string(FtpErrorName(e)) + " " + text);
    };
    ASSERT_TRUE(LogInToRealServer(side.ftp, std::chrono::seconds(20))) << side.server->Logs();
    // Both sides work in the folder that may be written to.
    side.ftp.SetAsynchronous(false);
    side.ftp.SendCommand("CWD " + side.server->UploadFolder());
    side.ftp.SetAsynchronous(true);
  }

  // Copies File from source to target in the window, answering every box
  // it shows with OK and noting the box's caption.
  void RunCopy(TfrmCrossServersScript& window, const std::string& File, std::vector<std::string>& boxes) {
    window.SourceEngine = &source.ftp;
    window.TargetEngine = &target.ftp;
    window.QueuedFile = File;
    harbor_test::ScriptedDialogs script({[&](QDialog& d) {
      boxes.push_back(d.windowTitle().toStdString());
      harbor_test::Click(QStringLiteral("OK"))(d);
    }});
    window.btnTransferClick(nullptr);
  }

  LoggedIn source, target;
  std::vector<std::string> raised;
};

TEST_P(CrossCopyRealServers, SeveralMebibytesArriveWhole) {
  const std::string content = Pattern(3 * 1024 * 1024 + 17);
  source.server->WriteLocal("big.bin", content);
  TfrmCrossServersScript window;
  std::vector<std::string> boxes;
  RunCopy(window, "big.bin", boxes);

  EXPECT_TRUE(raised.empty()) << raised.front();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window.QueuedLines(), (std::vector<std::string>{"Queueing big.bin ... Gone!"}));
  EXPECT_TRUE(target.server->HasLocal("big.bin")) << target.server->Logs();
  EXPECT_TRUE(target.server->ReadLocal("big.bin") == content);
  EXPECT_TRUE(source.ftp.ServerConnected);
  EXPECT_TRUE(target.ftp.ServerConnected);
  EXPECT_TRUE(source.ftp.Asynchronous());
  EXPECT_TRUE(target.ftp.Asynchronous());
}

TEST_P(CrossCopyRealServers, MissingFileIsTheSendersFailureAndNothingIsStored) {
  TfrmCrossServersScript window;
  std::vector<std::string> boxes;
  RunCopy(window, "absent.bin", boxes);
  EXPECT_TRUE(raised.empty()) << raised.front();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Error"}));
  EXPECT_EQ(window.QueuedLines(), (std::vector<std::string>{"Queueing absent.bin ... Failure! ... Gone!"}));
  EXPECT_FALSE(target.server->HasLocal("absent.bin"));
}

std::string PairName(const ::testing::TestParamInfo<std::tuple<Kind, Kind>>& info) {
  return RealFtpServer::Name(std::get<0>(info.param)) + "_to_" + RealFtpServer::Name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Pairs, CrossCopyRealServers,
                         ::testing::Values(std::make_tuple(Kind::proftpd, Kind::vsftpd),
                                           std::make_tuple(Kind::vsftpd, Kind::proftpd),
                                           std::make_tuple(Kind::vsftpd, Kind::vsftpd)),
                         PairName);

}  // namespace
