/*
 * Drives an engine against a running server from the test's own thread. AimAtRealServer fills in
 * the settings and has to come before LogInToRealServer, which starts the connection and then
 * waits in RunLoopUntil, where the message loop is served in short slices between looks at the
 * condition.
 */
#include "support/real_server_session.h"

#include "platform/message_loop.h"
#include "support/fake_ftp_server.h"

std::string RealServerCaseName(const ::testing::TestParamInfo<RealServerCase>& info) {
  return RealFtpServer::Name(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_passive" : "_active");
}

void AimAtRealServer(TOrvex& ftp, const RealFtpServer& server, bool passive) {
  ftp.AutoRetry = false;
  ftp.SetServer(RealFtpServer::kAddress);
  ftp.Port = static_cast<std::uint16_t>(server.Port());
  ftp.Username = server.User();
  ftp.Password = server.Password();
  ftp.Passive = passive;
}

bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  // The condition is asked before the clock, so one that already holds succeeds even with a bound
  // of zero.
  for (int rounds = 0; rounds < 10000000 && !done(); ++rounds) {
    if (std::chrono::steady_clock::now() >= end) return false;
    loop.HandleMessageFor(10);
  }
  return done();
}

bool LogInToRealServer(TOrvex& ftp, std::chrono::milliseconds bound) {
  ftp.Connect();
  return RunLoopUntil([&] { return ftp.LoggedIn && !ftp.Busy; }, bound);
}

std::string InUploadFolder(const RealFtpServer& server, const std::string& name) {
  std::string up = server.UploadFolder();
  // Joins with a single slash: "/" gives "/a.bin", "/upload" gives "/upload/a.bin".
  if (up.empty() || up.back() != '/') up += '/';
  return up + name;
}

::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes (checksum " << FakeFtpServer::Checksum(got)
                                       << "), want " << want.size() << " bytes (checksum "
                                       << FakeFtpServer::Checksum(want) << ")";
}
