// Aborting the running operation: the login is cut off, a transfer gets the
// Telnet interrupt sequence and ABOR, and some codes only note the abort.
#include <string>

#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"

namespace {

constexpr char kInterruptProcess[] = {'\xFF', '\xF4'};  // IAC IP
constexpr char kDataMark[] = {'\xFF', '\xF2'};          // IAC DM

}  // namespace

void TOrvex::Abort() {
  switch (Operation) {
    case opIdle:
    case opLogin:
      if (LoggedIn) return;
      // Nothing to cut off: no connection is open or being made.
      if (SocketHandle == plat::INVALID_SOCKET && !LookupPending()) return;
      AttemptsLeft = -1;
      LoginDone = true;
      Close();
      FireNotify(OnAborted, ngAborted);
      return;
    case opMakeDirNested:
    case opRemoveDirNested:
    case opDeleteFileNested:
    case opRenameNested:
      AbortPending = true;
      return;
    case opIndexFile:
    case opDownload:
    case opDownloadNested:
    case opUpload:
    case opUploadNested:
    case opList:
    case opKeepAliveList:
      AbortTransfer();
      return;
    case opFileList:
      FileListAbortPending = true;
      OperationOK = false;
      FileListCwdDone = true;
      return;
    default:
      return;  // a folder change, a NOOP: nothing to stop
  }
}

void TOrvex::AbortTransfer() {
  // Once per transfer: a data connection that came up meanwhile may have
  // cleared Aborting, but the abort still holds the replies.
  if (Aborting || AbortUnderWay()) return;
  // The operation is over already (its completion is on its way): an ABOR
  // now would only leave a reply for the next command.
  if (!Busy || CompletionPending() || !Connected) return;
  Aborting = true;
  if (!SendTelnetBytes(kInterruptProcess, 2, false)) return;
  if (!SendTelnetBytes(kDataMark, 2, true)) return;
  // The abort takes every reply from here: those the chain's commands
  // still owe (the aborted command's own, 426 as a rule) and then the one
  // to ABOR. Only then does the operation end. Nothing follows the ABOR
  // line: a byte after it would be read as the start of the next command
  // line.
  Replies.HandOver(&TOrvex::AbortReply);
  if (!SendLineAwaiting("ABOR", &TOrvex::AbortReply, true)) return;
  // Only the two replies end the operation now, not the end of the data -
  // or the abort's own time: a server may go on sending a listing line by
  // line as if nothing had come, or never answer the ABOR at all.
  FinalReplySeen = false;
  StartAbortDeadline();
  // An upload stops sending at once. Its connection ends in order rather
  // than by a reset: a reset that overtakes the ABOR makes some servers
  // (pure-ftpd) answer the STOR alone and leave the ABOR unanswered, and
  // a server that reads the data before it looks at the control
  // connection needs the data's end to get to the ABOR at all.
  if ((Operation == opUpload || Operation == opUploadNested) && DataSocket->SocketHandle != plat::INVALID_SOCKET) {
    OperationOK = false;
    EndUploadDataForAbort();
  }
}

bool TOrvex::AbortUnderWay() const { return Replies.AwaitsAbort(); }

void TOrvex::AbortReply(const std::string& Reply) {
  if (!Reply.empty() && Reply[0] == '1') return;  // a late preliminary reply
  // The aborted command's own reply (426 as a rule, 226 from a server that
  // had all of it) is no failure of its own: the abort is what is reported.
  // The ABOR's reply may still come within the abort's time; some servers
  // answer the aborted command and the ABOR in one reply, and the abort's
  // deadline ends it then.
  if (Replies.AwaitsAbort()) return;
  EndAbort();
}

void TOrvex::StartAbortDeadline() {
  if (!FAbortDeadline) {
    FAbortDeadline = std::make_unique<plat::TTimer>();
    FAbortDeadline->SetEnabled(false);
    FAbortDeadline->OnTimer = [this] { AbortOverdue(); };
  }
  FAbortDeadline->SetEnabled(false);
  FAbortDeadline->SetInterval(static_cast<plat::UINT>(std::max(1, AbortSecondReplyWaitMs)));
  FAbortDeadline->SetEnabled(true);
}

void TOrvex::AbortOverdue() {
  FAbortDeadline->SetEnabled(false);
  if (!AbortUnderWay()) return;
  // The server has not finished with the abort in its time: the data
  // connection is closed from this side, and the operation ends as
  // aborted. Replies still owed stay owed, so that a late one is dropped
  // when it comes instead of answering the next command. An upload's data
  // that the server no longer takes is thrown away (a reset) rather than
  // left for the system to push at a server that does not read.
  if ((Operation == opUpload || Operation == opUploadNested) && DataSocket->SocketHandle != plat::INVALID_SOCKET)
    ResetUploadData();
  EndAbort();  // closes the data connections
}

void TOrvex::EndAbort() {
  if (FAbortDeadline) FAbortDeadline->SetEnabled(false);
  if (Pump) Pump->Stop();
  ReleaseLocalStream();
  // An aborted transfer is never reported as a success.
  OperationOK = false;
  if (TransferOutcome.Result != transferNone) TransferOutcome = {transferAborted, errNone, std::string()};
  AbortPending = true;
  FinishTransfer();
}

bool TOrvex::SendTelnetBytes(const char* Bytes, int Count, bool Urgent) {
  const bool reportWouldBlock = ReportWouldBlock;
  ReportWouldBlock = true;
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const std::uint32_t start = plat::GetTickCount();
  const std::uint32_t limitMs = TimeOut > 0 ? static_cast<std::uint32_t>(TimeOut) * 1000u : 20000u;
  int sent = 0;
  // Bounded: the control connection's buffer is nearly always free; when
  // it is not, the loop is served until it is, for at most TimeOut.
  for (int rounds = 0; sent < Count && rounds < 100000; ++rounds) {
    LastError = 0;
    const int n = Urgent ? SendUrgent(Bytes + sent, Count - sent) : Send(Bytes + sent, Count - sent);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (LastError != plat::WSAEWOULDBLOCK) break;
    if (plat::GetTickCount() - start >= limitMs) {
      LastError = plat::WSAETIMEDOUT;
      break;
    }
    loop.HandleMessageFor(50);
    if (!Connected || SocketHandle == plat::INVALID_SOCKET) {
      LastError = plat::WSAENOTCONN;
      break;
    }
  }
  ReportWouldBlock = reportWouldBlock;
  if (sent >= Count) return true;
  if (!CheckSocketError()) {
    PendingErrorText = FtpErrorForWinsockCode(plat::WSAENOTCONN).Text;
    FailSession(FtpErrorForWinsockCode(plat::WSAENOTCONN).Kind);
  }
  return false;
}
