// The end of a connection and its upkeep: what happens when the control
// connection closes, the reconnection (with its question to the user, its
// waits and the silent login that returns to the folder), the keep-alive
// by NOOP or by an empty listing, and QUIT.
#include <string>

#include "engine/orvex.h"
#include "ftpbasics/orvex_paths.h"
#include "engine/shared_settings.h"
#include "platform/clock.h"
#include "platform/message_loop.h"

int ReconnectCount(const TReconnectAnswer& Answer) {
  const std::string& text = Answer.RetryCountText;
  if (text.empty() || text.size() > 9) return 5;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return 5;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 5;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// ----- Lost connection -----

void TOrvex::ControlDisconnected(plat::TObject*) {
  // Nothing can be sent on a closed connection: whatever follows, the
  // engine no longer counts as connected or logged in, and the keep-alive
  // stops. LoggedIn as it was still decides whether a quit is under way.
  FLoggedInAtLoss = LoggedIn;
  // The server's last words, when they came without their CR LF, are still
  // shown: received text is told a whole line at a time.
  const std::string unfinished = FReplyReader.TakeUnfinishedText();
  if (!unfinished.empty()) FireInfo(infoReceived, unfinished);
  // A data connection of this session has no one left to finish it.
  EndDataConnections();
  ServerConnected = false;
  LoggedIn = false;
  Replies.Reset();  // nothing is owed on a closed connection
  if (KeepAliveTimer) KeepAliveTimer->SetEnabled(false);
  // A login that had not completed can no longer complete.
  if (Operation == opLogin) Operation = opIdle;
  // A keep-alive NOOP in flight is simply over; it never brings a
  // completion of its own.
  if (Busy && Operation == opNoop) Busy = false;

  if (Reconnecting) return;
  // The server refused the login, or stayed silent through it: the session
  // ends here and the refusal (or the time-out) is what gets reported.
  if (FLoginRefused || (ErrorKind == errTimedOut && !FLoggedInAtLoss)) {
    Restoring = false;
    ReportDisconnect();
    return;
  }
  const std::uint32_t steps = FConnectSteps;
  TryReconnect();
  // The session is over, unless a connection of the owner's began while
  // the reconnection waited: that one must not be reported as ended.
  if (LoginDone && FConnectSteps == steps) ReportDisconnect();
}

void TOrvex::EndInterruptedOperation() {
  if (!Busy) return;
  OperationOK = false;
  EndRunningOperation();
}

void TOrvex::GiveUpSession() {
  // The failure that closed the connection is reported by its own kind.
  if (FDeferDisconnect) return;
  // The server closed it: a login that had not completed failed; a
  // session that was logged in was lost.
  if (!FLoggedInAtLoss) {
    FailSession(errLoginFailed);
    return;
  }
  if (PendingErrorText.empty()) PendingErrorText = FServerGoodbye.empty() ? kTextClosedByServer : FServerGoodbye;
  FailSession(errConnectionReset);
}

void TOrvex::TryReconnect() {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  // A quit is no lost connection, whatever AutoRetry says.
  if (Quitting && !(!FLoggedInAtLoss && AttemptsLeft >= 0 && ErrorKind != errNone)) return;
  if (!AutoRetry || loop.Terminated()) {
    Restoring = false;  // giving up is reported, also during a reconnection
    GiveUpSession();
    ErrorTrapped = true;
    return;
  }

  Reconnecting = true;
  LoginDone = false;
  Restoring = false;
  // An operation the loss interrupted ends now (its waiting caller returns),
  // so the connect step is not refused as busy.
  EndInterruptedOperation();

  if (AttemptsLeft <= 0) {
    TReconnectAnswer answer;  // no one to ask: Cancel
    if (ReconnectQuestion) {
      TReconnectQuestion question = ReconnectQuestion;
      TOwnerCall ownerTime(*this);
      answer = question();
    }
    if (!answer.Retry) {
      GiveUpSession();
      return;
    }
    AttemptsLeft = ReconnectCount(answer);
    if (AttemptsLeft <= 0) {
      GiveUpSession();
      return;
    }
  }

  FireError(errConnectionReset);
  FireInfo(infoDisconnected, "Reconnecting (" + std::to_string(Retries() - AttemptsLeft + 1) + "/" +
                                 std::to_string(Retries()) + ").");

  WaitSeconds(5);
  if (RetryInterval != 0) {
    const std::uint32_t start = plat::GetTickCount();
    for (std::uint32_t elapsed = 0; !LoginDone && !loop.Terminated() && elapsed < 1000u;
         elapsed = plat::GetTickCount() - start)
      loop.HandleMessageFor(1000u - elapsed);
  }
  // The program is ending: no new connection is started for it (the loss
  // was reported before the wait).
  if (loop.Terminated()) {
    Reconnecting = false;
    ErrorTrapped = true;
    return;
  }
  // A login completed meanwhile, or the owner started a connection of its
  // own (its connect step cleared Reconnecting): this one is not needed.
  if (LoginDone || !Reconnecting) {
    Reconnecting = false;
    return;
  }

  {
    TOwnerCall ownerTime(*this);  // the dial-up question and the dialling
    DialIfNeeded(Owner(), false);
  }
  Restoring = true;
  SavedDirectory = SetTrailingSlash(CurrentDirectory, false);
  StartConnect();
}

// ----- Quit -----

void TOrvex::Quit() {
  Quitting = true;
  if (!BeginOperation()) return;
  SendLine("QUIT", &TOrvex::QuitReply);
}

void TOrvex::QuitReply(const std::string& Reply) {
  LoggedIn = false;
  if (Reply.empty() || Reply[0] != '2') {
    FailSession(errNone);
    return;
  }
  // The server closes after its goodbye; one that keeps the connection open
  // would hold the quit until a time-out reported a failure. The session
  // ends the same way either way.
  if (Connected) Close();
}

// ----- Keep-alive -----

void TOrvex::KeepAliveTick() {
  if (Busy || !LoggedIn || (NoopStyle && !NoopSupported) || !KeepOpen) return;
  // Never on a connection that is not up, and never in the middle of a
  // login or a reconnection: the tick would take over the reply handler
  // that step is waiting with.
  if (!ServerConnected || !Connected || Reconnecting || Operation == opLogin || Replies.Awaiting()) return;
  KeepAliveTimer->SetEnabled(false);
  if (NoopStyle) {
    Busy = true;
    Operation = opNoop;
    // A server that never answers the NOOP would keep the engine busy for
    // ever; the inactivity watch ends the session then.
    ArmInactivityWatch();
    // A line that did not go out leaves no exchange to wait for.
    if (!SendLine("NOOP", &TOrvex::NoopReply) && Busy && Operation == opNoop) Busy = false;
  } else {
    Operation = opKeepAliveList;
    if (BeginOperation()) {
      if (KeepAliveListStep) {
        std::function<void()> step = KeepAliveListStep;
        step();
      } else {
        FinishOperation();
      }
      WaitWhileBusy();
    }
  }
  if (KeepAliveTimer && ServerConnected) {
    KeepAliveTimer->SetInterval(static_cast<plat::UINT>(NoopIntervalMs));
    KeepAliveTimer->SetEnabled(true);
  }
}

void TOrvex::NoopReply(const std::string& Reply) {
  if (Reply.compare(0, 2, "50") == 0) NoopSupported = false;
  // The exchange is over (its entry went with the reply).
  Busy = false;
}
