// proftpd with a short idle limit (TimeoutIdle 3): the overwrite question
// is left open for three times that limit, then answered "Overwrite"; the
// engine's NOOPs keep the session, the file arrives, and so does the next
// file of the run. This waits real time (about ten seconds): the server's
// limit runs on its own clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "support/real_ftp_server.h"
#include "support/real_server_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kIdleLimitS = 3;

TEST(OwnerKeepAliveOnProftpd, QuestionOpenForThreeIdleLimitsThenBothFilesArrive) {
  RealFtpServer::Options options;
  options.extraConfig = {"TimeoutIdle " + std::to_string(kIdleLimitS)};
  auto started = RealFtpServer::Start(RealFtpServer::Kind::proftpd, options);
  if (started.unavailable) GTEST_SKIP() << started.message;
  ASSERT_TRUE(started.server) << started.message;
  RealFtpServer& server = *started.server;
  const fs::path dir = fs::temp_directory_path() / ("harbor-real-owner-keepalive-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto local = [&](const std::string& name, const std::string& content) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  };

  TOrvex ftp;
  AimAtRealServer(ftp, server, true);
  ftp.TransferMode = BinaryTransfer;
  std::vector<std::string> trace;
  ftp.OnFtpError = [&](plat::TObject*, FtpError e, const std::string& text) {
    trace.push_back(std::string("error ") + FtpErrorName(e) + " " + text);
  };
  ftp.OnFtpInfo = [&](plat::TObject*, FtpInfo info, const std::string& text) {
    if (info == infoSent) trace.push_back("sent " + text.substr(0, text.size() >= 2 ? text.size() - 2 : 0));
    if (info == infoDisconnected) trace.push_back("disconnected " + text);
  };
  ftp.OnFileStored = [&](plat::TObject*) { trace.push_back("stored"); };
  bool lostWhileAsked = false;
  ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
    if (need != needOverwrite) return;
    trace.push_back("asked");
    // The user thinks for three idle limits, as a modal window would: the
    // loop is served meanwhile. A session that goes ends the wait at once.
    const auto until = Clock::now() + std::chrono::seconds(3 * kIdleLimitS);
    RunLoopUntil([&] { return !ftp.ServerConnected || Clock::now() >= until; },
                 std::chrono::seconds(3 * kIdleLimitS + 2));
    lostWhileAsked = !ftp.ServerConnected;
    trace.push_back("answered");
    value = "Overwrite";
  };
  ASSERT_TRUE(LogInToRealServer(ftp, std::chrono::seconds(20))) << server.Logs();
  // The profile's keep-alive period, shorter than the server's limit.
  ftp.SetNoopInterval(1);

  server.WriteLocal("first.bin", "the old copy");
  const std::string first(300000, 'f'), second(200000, 's');
  ftp.Upload(local("first.bin", first), InUploadFolder(server, "first.bin"));
  ASSERT_TRUE(RunLoopUntil([&] { return !ftp.Busy; }, std::chrono::seconds(3 * kIdleLimitS + 20)));
  EXPECT_FALSE(lostWhileAsked) << ::testing::PrintToString(trace) << server.Logs();
  ASSERT_TRUE(ftp.ServerConnected) << ::testing::PrintToString(trace) << server.Logs();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "asked"), 1);
  EXPECT_GE(std::count(trace.begin(), trace.end(), "sent NOOP"), 3 * kIdleLimitS - 2)
      << ::testing::PrintToString(trace);
  EXPECT_TRUE(SameBytes(server.ReadLocal("first.bin"), first));

  ftp.Upload(local("second.bin", second), InUploadFolder(server, "second.bin"));
  ASSERT_TRUE(RunLoopUntil([&] { return !ftp.Busy; }, std::chrono::seconds(20)));
  EXPECT_TRUE(SameBytes(server.ReadLocal("second.bin"), second));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "stored"), 2) << ::testing::PrintToString(trace);
  EXPECT_FALSE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("error ", 0) == 0; }))
      << ::testing::PrintToString(trace);
  EXPECT_TRUE(ftp.ServerConnected);

  ftp.OnDisconnect = nullptr;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
