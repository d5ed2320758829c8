/*
 * Each helper starts an engine operation, then pumps the message loop until the engine's state
 * shows the outcome or a steady-clock deadline passes.
 */
#include "bench/bench_session.h"

#include <chrono>
#include <cstdlib>

#include "platform/message_loop.h"

namespace bench {

using Clock = std::chrono::steady_clock;

bool LogIn(TOrvex& ftp, const Login& login, bool& failed, std::string& errors) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  ftp.SetServer(login.host);
  ftp.Port = static_cast<std::uint16_t>(std::atoi(login.port));
  ftp.Username = login.user;
  ftp.Password = login.password;
  ftp.Passive = login.passive;
  ftp.AutoRetry = false;
  ftp.TransferMode = BinaryTransfer;
  // The handler holds references to the caller's variables and stays installed after the return,
  // so both must outlive its use.
  ftp.OnFtpError = [&failed, &errors](plat::TObject*, FtpError e, const std::string& text) {
    failed = true;
    errors += std::string(FtpErrorName(e)) + " " + text + "; ";
  };
  ftp.Connect();
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!(ftp.LoggedIn && !ftp.Busy) && !failed && Clock::now() < end) loop.HandleMessageFor(50);
  return ftp.LoggedIn && !failed;
}

double Quit(TOrvex& ftp) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  // Callers make the engine synchronous after LogIn; switching back leaves the waiting to the loop
  // below, with its 5 s bound.
  ftp.SetAsynchronous(true);
  const auto start = Clock::now();
  ftp.Quit();
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (ftp.ServerConnected && Clock::now() < end) loop.HandleMessageFor(50);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace bench
