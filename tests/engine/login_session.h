#pragma once
// A TOrvex engine that logs in with Connect against the scripted server,
// with its whole event trace (see support/engine_session.h for the trace
// lines) and the lost-connection handling of the engine itself. Waits run
// on the real clock, or on a fake one (UseFakeClock) so that the
// reconnection's seconds and the keep-alive's minutes take no real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

using Trace = std::vector<std::string>;

// The login LoginSession's engine makes against the scripted server (user
// "anna", password "secret"), with the resume probe, ending in Folder.
inline FakeFtpServer& ScriptLoginIntoFolder(FakeFtpServer& server, const std::string& Folder) {
  return server.Welcome()
      .Expect("USER anna").Reply("331 pw")
      .Expect("PASS secret").Reply("230 ok")
      .Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("350 ok")
      .Expect("REST 0").Reply("350 ok")
      .Expect("PWD").Reply("257 \"" + Folder + "\"");
}

class LoginSession {
 public:
  explicit LoginSession(FakeFtpServer* server = nullptr) {
    ftp.OnDisconnect = [this](plat::TObject* sender) { ftp.ControlDisconnected(sender); };
    ftp.AutoRetry = true;
    ftp.Username = "anna";
    ftp.Password = "secret";
    ftp.ReconnectQuestion = [this] {
      ++questions;
      return answer;
    };
    if (server) {
      ftp.SetServer(FakeFtpServer::kAddress);
      ftp.Port = static_cast<std::uint16_t>(server->Port());
    }
  }
  ~LoginSession() {
    ftp.OnDisconnect = nullptr;
    if (fake) plat::SetClock(nullptr);
    plat::MessageLoop::Instance().ResetTerminated();
  }

  // From here on the loop, the tick counter and the engine's waits run on
  // a fake clock.
  void UseFakeClock() {
    fake = std::make_unique<plat::FakeClock>(1000, 30);
    plat::SetClock(fake.get());
  }
  std::uint64_t NowMs() const { return plat::CurrentClock().NowMs(); }

  // Serves the loop until done() holds, at most `bound` of real time. On
  // the fake clock, time jumps to the next timer whenever nothing else is
  // ready.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    plat::MessageLoop& loop = plat::MessageLoop::Instance();
    for (int rounds = 0; rounds < 200000 && !done(); ++rounds) {
      if (std::chrono::steady_clock::now() >= end) return false;
      loop.HandleMessageFor(fake ? 3600000u : 10u);
    }
    return done();
  }
  // Runs until the loop clock has moved on by ms (or the real bound).
  bool RunFor(std::uint64_t ms, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const std::uint64_t until = NowMs() + ms;
    const auto end = std::chrono::steady_clock::now() + bound;
    plat::MessageLoop& loop = plat::MessageLoop::Instance();
    for (int rounds = 0; rounds < 200000 && NowMs() < until; ++rounds) {
      if (std::chrono::steady_clock::now() >= end) return false;
      // Never beyond the end: a fake clock would jump to the next timer.
      loop.HandleMessageFor(static_cast<std::uint32_t>(std::min<std::uint64_t>(until - NowMs(), fake ? 3600000u : 10u)));
    }
    return NowMs() >= until;
  }
  // Logs in and waits for the completion.
  bool ConnectAndWait() {
    ftp.Connect();
    return RunUntil([&] { return ftp.LoggedIn; });
  }

  // The trace without the text as received (its splitting into reads is
  // the network's business).
  Trace Events() const {
    Trace out;
    for (const std::string& line : s.trace)
      if (line.rfind("received ", 0) != 0) out.push_back(line);
    return out;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : s.trace) n += l == line;
    return n;
  }

  std::unique_ptr<plat::FakeClock> fake;
  EngineSession s;
  TOrvex& ftp = s.ftp;
  TReconnectAnswer answer;  // what the reconnect question answers
  int questions = 0;
};
