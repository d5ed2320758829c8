// The owner's time: the inactivity watch stands still while the engine
// waits for one of its owner's handlers rather than for the server, and the
// control connection is kept open meanwhile, so that a question left open
// for minutes does not cost the session on a server with a short idle limit.
#include <algorithm>

#include "engine/orvex.h"

namespace {

// However long the keep-alive period, a question may stay open for longer
// than a server's idle limit: this period keeps inside the limits servers
// commonly set (30 s and more).
constexpr std::uint32_t kOwnerKeepAliveLongestMs = 20000;

}  // namespace

TOrvex::TOwnerCall::TOwnerCall(TOrvex& Engine)
    : FEngine(Engine), FWatch(Engine.FWatchGeneration), FOuterWatch(Engine.FOwnerCallWatch) {
  ++FEngine.FOwnerCallDepth;
  FEngine.FOwnerCallWatch = FWatch;
  // A handler nested in an outer one (a question asked from inside an
  // event) may be the first to find nothing awaited.
  FEngine.ArmOwnerKeepAlive();
}

TOrvex::TOwnerCall::~TOwnerCall() {
  --FEngine.FOwnerCallDepth;
  FEngine.FOwnerCallWatch = FOuterWatch;
  if (FEngine.FOwnerCallDepth == 0) FEngine.DisarmOwnerKeepAlive();
  // The server has had nothing to do while the owner took its time: the
  // operation's silence is counted from now. A watch armed meanwhile (an
  // operation the handler began) counts on as it is.
  if (FEngine.FWatchGeneration == FWatch) FEngine.NoteActivity();
}

bool TOrvex::WatchPausedForOwner() const {
  return FOwnerCallDepth > 0 && FOwnerCallWatch == FWatchGeneration;
}

std::uint32_t TOrvex::OwnerKeepAliveMs() const {
  if (NoopIntervalMs <= 0) return kOwnerKeepAliveLongestMs;
  return std::min(static_cast<std::uint32_t>(NoopIntervalMs), kOwnerKeepAliveLongestMs);
}

void TOrvex::ArmOwnerKeepAlive() {
  if (FOwnerKeepAlive && FOwnerKeepAlive->Enabled()) return;
  // Only a session that is up and has nothing under way: while a step waits
  // for its reply, or data moves (a transfer's progress), nothing is due.
  // Most handlers return at once; the timer costs nothing unless one takes
  // its time.
  if (!LoggedIn || !ServerConnected || !Connected || !KeepOpen || !NoopSupported || Replies.Awaiting() ||
      DataSocket->Connected)
    return;
  if (!FOwnerKeepAlive) {
    FOwnerKeepAlive = std::make_unique<plat::TTimer>();
    FOwnerKeepAlive->SetEnabled(false);
    FOwnerKeepAlive->OnTimer = [this] { OwnerKeepAliveTick(); };
  }
  FOwnerKeepAlive->SetInterval(OwnerKeepAliveMs());
  FOwnerKeepAlive->SetEnabled(true);
}

void TOrvex::DisarmOwnerKeepAlive() {
  if (FOwnerKeepAlive) FOwnerKeepAlive->SetEnabled(false);
}

void TOrvex::OwnerKeepAliveTick() {
  if (FOwnerCallDepth == 0) {
    DisarmOwnerKeepAlive();
    return;
  }
  if (!LoggedIn || !ServerConnected || !Connected || Reconnecting || Quitting || !KeepOpen || !NoopSupported)
    return;
  // A step waits for its reply or data moves (the server is busy for it
  // anyway), or a line is on its way out, or the last NOOP is still
  // unanswered.
  if (Operation == opLogin || FSendingLine || Replies.Awaiting() || DataSocket->Connected) return;
  // No inactivity watch is armed for it: the owner's time is the owner's,
  // and a server that does not answer a NOOP is no reason to end a session
  // the user still has a question open on. The operation that waits for the
  // owner keeps its own code and its busy mark.
  SendLineAwaiting("NOOP", &TOrvex::OwnerNoopReply, false, true);
}

void TOrvex::OwnerNoopReply(const std::string& Reply) {
  if (Reply.compare(0, 2, "50") == 0) {
    NoopSupported = false;  // no keep-alive by NOOP on this connection
    return;
  }
  if (Reply.compare(0, 3, "421") == 0) {
    // The server ends the session: told once, in its own words, and the
    // step that waits for the owner finds the session gone.
    PendingErrorText = Reply;
    FailSession(errConnectionReset);
  }
}

bool TOrvex::OwnerTimeReadable() const {
  return FOwnerCallDepth > 0 && FOwnerKeepAlive && FOwnerKeepAlive->Enabled() && Replies.OnlyKeepAliveAwaits();
}
