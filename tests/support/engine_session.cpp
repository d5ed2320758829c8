/*
 * Runs an engine on the message loop of the test's own thread and turns its events into trace
 * lines. The constructor hooks up the handlers before anything connects; Open then brings up the
 * control connection and clears the trace, so a test sees only what it caused itself. Nothing
 * happens between calls: the engine moves on only while RunUntil, RunRounds or RunFor serves the
 * loop.
 */
#include "support/engine_session.h"

#include "platform/clock.h"
#include "platform/message_loop.h"

namespace {

// Takes off a single line end; a second one would stay and show up in the trace.
std::string Strip(const std::string& text) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) return text.substr(0, text.size() - 2);
  return text;
}

}  // namespace

std::string EngineSession::Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

EngineSession::EngineSession() {
  ftp.AutoRetry = false;
  ftp.OnFtpInfo = [this](plat::TObject*, FtpInfo info, const std::string& text) {
    if (info == infoSent)
      Record("sent " + Printable(Strip(text)));
    else if (info == infoReceived) {
      if (!text.empty()) Record("received " + Printable(text));
    } else
      Record(std::string("info ") + FtpInfoName(info) + " " + text);
  };
  ftp.OnFtpError = [this](plat::TObject*, FtpError error, const std::string& text) {
    Record(std::string("error ") + FtpErrorName(error) + " " + text);
  };
  // The inner handler keeps only the pointer, so the words must be string literals or otherwise
  // outlive the engine.
  auto word = [this](const char* w) { return [this, w](plat::TObject*) { Record(w); }; };
  ftp.OnFtpBusy = word("busy");
  ftp.OnFtpReady = word("ready");
  ftp.OnFtpQuit = word("quit");
  ftp.OnLoggedIn = word("loggedin");
  ftp.OnDirectoryChanged = word("dirchanged");
  ftp.OnListingDone = word("listed");
  ftp.OnFileStored = word("stored");
  ftp.OnFileReceived = word("received-file");
  ftp.OnAborted = word("aborted");
  ftp.OnDisconnect = [this](plat::TObject*) { ReportLostConnection(); };
}

// Delegates first, so the handlers are in place before the connection opens. With connect false
// the server is only remembered and has to be started by the test.
EngineSession::EngineSession(FakeFtpServer& s, bool connect) : EngineSession() {
  server = &s;
  if (!connect) return;
  s.Start();
  Open(s.Port());
}

EngineSession::~EngineSession() {
  // Nothing of the engine may run while it is being taken apart.
  ftp.OnDisconnect = nullptr;
}

void EngineSession::ReportLostConnection() { ftp.ReportDisconnect(); }

bool EngineSession::Open(int port, bool welcome) {
  // Marks the connection as the login would; the wait below depends on ServerConnected being set
  // here.
  ftp.OnConnect = [this](plat::TObject*) {
    ftp.ServerConnected = ftp.Connected;
    ftp.ResetReplyReader();
  };
  ftp.SetAddress(FakeFtpServer::kAddress);
  ftp.SetPort(static_cast<std::uint16_t>(port));
  ftp.CreateSocket();
  ftp.TOrvexSocket::Connect();
  if (!RunUntil([this] { return ftp.ServerConnected; })) return false;
  if (!welcome) {
    trace.clear();
    return true;
  }
  bool welcomed = false;
  // The handler writes to a local variable, so it must not be run after Open returns; the replies
  // are reset before that.
  ftp.Replies.ReplaceOldestHandler([&welcomed](TOrvex*, const std::string&) { welcomed = true; });
  bool ok = RunUntil([&] { return welcomed; });
  ftp.Replies.Reset();
  trace.clear();
  return ok;
}

// The condition is looked at before the bound, so one that already holds returns true without
// serving a round. The bound is real time even when the loop's own clock is a fake one.
bool EngineSession::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Returns as soon as anything was served; the slice only bounds how
    // far a fake clock jumps while nothing happens.
    loop.HandleMessageFor(250);
  }
  return true;
}

void EngineSession::RunRounds(int rounds) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  for (int i = 0; i < rounds; ++i) loop.HandleMessageFor(10);
}

void EngineSession::RunFor(std::uint64_t loopMs) {
  plat::Clock& clock = plat::CurrentClock();
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const std::uint64_t end = clock.NowMs() + loopMs;
  // The time left is worked out anew each round, as a round may return early. The count ends the
  // loop should the clock stand still.
  for (int rounds = 0; rounds < 100000; ++rounds) {
    const std::uint64_t now = clock.NowMs();
    if (now >= end) return;
    loop.HandleMessageFor(static_cast<std::uint32_t>(end - now));
  }
}
