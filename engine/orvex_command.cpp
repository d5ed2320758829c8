// The engine's command channel: command lines out, reply lines in, the
// chain of reply handlers, raw commands for the owner, and the mapping of
// the control connection's socket errors onto failed sessions.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "engine/orvex.h"
#include "platform/async_socket.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"

namespace {

constexpr int kControlReadSize = 32768;
// A server that never stops talking must not hold the loop in one read
// notice; what is left waits for the next notice, which the last read
// re-armed.
constexpr int kReadsPerBurst = 64;

const char* const kTextLineTooLong = "Reply line too long";
const char* const kTextBadCommandLine = "Command refused: it holds a line break or a NUL byte";
const char* const kTextNoReply = "No reply from the server";

// The first three characters as a decimal number, 0 when they are none.
std::int32_t ReplyCode(const std::string& Reply) {
  std::string_view head = std::string_view(Reply).substr(0, 3);
  if (head.empty()) return 0;
  std::int32_t value = 0;
  for (char c : head) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The command's verb in capitals.
std::string CommandVerb(std::string_view Line) {
  std::string verb(Line.substr(0, Line.find(' ')));
  for (char& c : verb) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return verb;
}

// Commands whose preliminary reply (125, 150) means something: the data
// connection is about to carry the transfer.
bool PreliminaryReplyMeant(const std::string& Verb) {
  return Verb == "STOR" || Verb == "STOU" || Verb == "APPE" || Verb == "RETR" || Verb == "LIST" || Verb == "NLST";
}

}  // namespace

// ----- Sending -----

bool TOrvex::SendLine(const std::string& Line, TOrvexReplyHandler Handler) {
  return SendLineAwaiting(Line, std::move(Handler), false);
}

bool TOrvex::SendLineAwaiting(const std::string& Line, TOrvexReplyHandler Handler, bool KeepEarlier,
                              bool KeepAlive) {
  // Names and folders come from outside; a line break in one of them would
  // smuggle a command of its own onto the connection.
  if (Line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    RefuseLine();
    return false;
  }
  // A line still waiting for room (a handler run meanwhile wants to send):
  // the second line would be cut into the first.
  if (FSendingLine) {
    FireInfo(infoBusy, "");
    return false;
  }
  const std::string text = Line + "\r\n";
  NoteSentSecret(Line);
  FireInfo(infoSent, text);

  FSendingLine = true;
  const bool reportWouldBlock = ReportWouldBlock;
  ReportWouldBlock = true;  // tells a full send buffer apart from a failure
  std::uint32_t start = plat::GetTickCount();  // of the last progress
  std::size_t sent = 0;
  enum { sendOk, sendFailed, sessionGone } outcome = sendOk;
  while (sent < text.size()) {
    LastError = 0;
    int n = Send(text.data() + sent, static_cast<int>(text.size() - sent));
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      start = plat::GetTickCount();
      continue;
    }
    if (LastError != 0 && LastError != plat::WSAEWOULDBLOCK) {
      outcome = sendFailed;
      break;
    }
    if (!WaitForSendRoom(start)) {
      // Either the wait ran out (LastError says so) or the connection went
      // away while the loop was served, and its end has been handled.
      outcome = (Connected && SocketHandle != plat::INVALID_SOCKET) ? sendFailed : sessionGone;
      break;
    }
  }
  ReportWouldBlock = reportWouldBlock;
  FSendingLine = false;

  if (outcome == sessionGone) {
    PostUnfinishedCheck();
    return false;
  }
  if (outcome == sendFailed) {
    // Every failed send fails the session, also the codes that the error
    // table counts as harmless: the line did not go out either way.
    if (!CheckSocketError()) {
      if (!Quitting) {
        FtpErrorReport report = FtpErrorForWinsockCode(plat::WSAENOTCONN);
        PendingErrorText = report.Text;
        FailSession(report.Kind);
      } else {
        PostUnfinishedCheck();
      }
    }
    return false;
  }
  NoteActivity();
  // The server owes this command a reply, after the replies that earlier
  // commands still owe; those belong to no one now unless kept.
  if (!KeepEarlier) Replies.Abandon();
  const std::string verb = CommandVerb(Line);
  Replies.Await(verb, std::move(Handler), PreliminaryReplyMeant(verb), verb == "ABOR", KeepAlive);
  // A reply that came while the line waited for room is read now.
  if (FReadDeferred && !HandlingReply) ControlReadable(this);
  return true;
}

bool TOrvex::WaitForSendRoom(std::uint32_t Start) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  std::uint32_t waitMs = 1000;
  if (TimeOut > 0) {
    const std::uint32_t limit = static_cast<std::uint32_t>(TimeOut) * 1000u;
    const std::uint32_t elapsed = plat::GetTickCount() - Start;
    if (elapsed >= limit || loop.Terminated()) {
      LastError = plat::WSAETIMEDOUT;
      return false;
    }
    waitMs = std::min(waitMs, limit - elapsed);
  } else if (loop.Terminated()) {
    LastError = plat::WSAETIMEDOUT;
    return false;
  }
  // The next FD_WRITE notice, a reply, a timer: whatever comes is served.
  loop.HandleMessageFor(waitMs);
  return Connected && SocketHandle != plat::INVALID_SOCKET;
}

void TOrvex::RefuseLine() {
  PendingErrorText = kTextBadCommandLine;
  LastFailureText = kTextBadCommandLine;
  if (Busy) {
    // A transfer step may have its data connection under way already.
    DataSocket->Close();
    ListenSocket->Close();
    FireError(errCommandFailed);
    FinishOperation();
  } else {
    // The login cannot go on without its command.
    FailSession(errCommandFailed);
  }
}

// ----- Reading -----

std::string TOrvex::ReadControlText() {
  // One buffer for every read: the text is copied out before any handler
  // can run, so engines on this thread never share it at the same time.
  thread_local std::array<char, kControlReadSize> buffer;
  LastError = 0;  // an orderly end returns 0 and leaves LastError alone
  int n = Receive(buffer.data(), kControlReadSize);
  return TReplyAssembler::WithoutNulBytes(std::string_view(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
}

void TOrvex::ControlReadable(plat::TObject*) {
  // A handler (or a line waiting for room) is on the stack: the text stays
  // in the socket and is read when that returns. While that handler waits
  // for its owner and no step waits for a reply, what comes can only be a
  // keep-alive's reply or the server's end of the session: it is read now.
  if (FSendingLine || (HandlingReply && !OwnerTimeReadable())) {
    FReadDeferred = true;
    return;
  }
  const bool outerHandling = HandlingReply;
  FReadDeferred = false;
  const std::uint32_t generation = FReaderGeneration;
  for (int reads = 0; reads < kReadsPerBurst; ++reads) {
    FReadDeferred = false;  // this read takes what a deferred notice left
    std::string text = ReadControlText();
    if (CheckSocketError()) return;
    // The reader keeps the unfinished line itself: the text of each read
    // is added once and searched once.
    const bool fits = text.empty() || FReplyReader.Append(text);
    // Each read is told, with the lines it made whole: a secret the server
    // echoes is masked only in a whole line, never half in one read and
    // half in the next.
    FireInfo(infoReceived, FReplyReader.TakeWholeLinesText());
    if (text.empty() || generation != FReaderGeneration) return;
    NoteActivity();

    // Text read before a command went out cannot be that command's reply.
    const std::uint64_t readMark = Replies.Mark();
    std::string line;
    while (FReplyReader.NextLine(line)) {
      HandlingReply = true;
      HandleReceivedLine(line, readMark);
      HandlingReply = outerHandling;
      // The handler ended the session, or a new connection came up inside
      // it: the rest of this text belongs to no one.
      if (generation != FReaderGeneration || !Connected) return;
    }
    WatchReplyDeadline();
    if (!fits) {
      FReplyReader.Reset();
      PendingErrorText = kTextLineTooLong;
      FailSession(errCommandFailed);
      return;
    }
  }
}

void TOrvex::HandleReplyLine(const std::string& Line) { HandleReceivedLine(Line, TReplyRecord::kAnyEntry); }

void TOrvex::HandleReceivedLine(const std::string& Line, std::uint64_t ReadMark) {
  switch (TReplyAssembler::ClassifyLine(Line, InMultiLineReply, MultiLineCode)) {
    case TReplyAssembler::LineKind::Ignored:
      return;
    case TReplyAssembler::LineKind::FirstOfMultiLine:
      // HP3000 servers name the current folder only in the first line.
      if (ServerType == ftpstHP3000 && Line.compare(0, 4, "257-") == 0) CurrentDirectory = FolderOf257Line(Line);
      return;
    case TReplyAssembler::LineKind::Final:
      break;
  }
  // Every reply is in the log already (infoReceived); one that no command
  // awaits, or that is owed to a step that has gone, goes no further.
  TReplyRecord::TTake take = Replies.Take(Line, ReadMark);
  if (take.Outcome == TReplyRecord::replyFinal) FLastFinalReply = Line;
  // A server that ends the session says why first (421, an idle limit, as
  // a rule) also when no step is there to hear it: its close is then told
  // in the server's own words.
  if (take.Outcome != TReplyRecord::replyFinal && Line.compare(0, 3, "421") == 0) FServerGoodbye = Line;
  if (take.Outcome != TReplyRecord::replyFinal && take.Outcome != TReplyRecord::replyPreliminary) return;
  if (take.Handler) take.Handler(this, Line);
}

void TOrvex::ForgetAwaitedReply() { Replies.Abandon(); }

void TOrvex::ResetReplyReader() {
  FLastFinalReply.clear();
  FServerGoodbye.clear();
  FReplyReader.Reset();
  InMultiLineReply = false;
  MultiLineCode.clear();
  HandlingReply = false;
  FReadDeferred = false;
  ++FReaderGeneration;
  WatchReplyDeadline();
  // A new connection owes its greeting and nothing else.
  Replies.Reset();
  Replies.Await("", nullptr, false);
}

// ----- Raw commands -----

void TOrvex::DefaultReply(const std::string& Reply) {
  LastLineRecv = Reply;
  LastValue = ReplyCode(Reply);
  FRawReplySeen = true;
  const char first = Reply.empty() ? '\0' : Reply[0];
  // A preliminary reply: the final one is still to come, to this handler.
  if (first == '1') return;
  if (first != '2' && first != '3') {
    PendingErrorText = kTextAccessDenied;
    FireError(errAccessDenied);
  }
  LocalStream.reset();
  OwnsLocalFile = false;
  FinishOperation();
}

bool TOrvex::Quote(const std::string& Command, TOrvexReplyHandler Handler) {
  FQuoteBegan = false;
  if (Command.empty()) {
    // Taking the handler away from a running operation or a login would
    // leave it waiting for a reply no one hears.
    if (Busy || Replies.Awaiting()) {
      LastFailureText = FtpInfoDefaultText(infoBusy);
      FireInfo(infoBusy, "");
      return false;
    }
    // No operation runs, and none is begun; the completion still comes,
    // also after a session whose end finished the last one.
    BeginRun();
    FinishOperation();
    return false;
  }
  if (!BeginOperation()) return false;
  FQuoteBegan = true;
  LastTypeSent.clear();
  FRawReplySeen = false;
  if (!Handler) Handler = &TOrvex::DefaultReply;
  return SendLine(Command, std::move(Handler));
}

void TOrvex::SendCommand(const std::string& Command) {
  LastFailureText.clear();
  FRawReplySeen = false;
  if (Command.empty()) {
    Quote(Command);
    TransactionReply.clear();
    return;
  }
  Quote(Command);
  // Refused before anything began: there is no reply of this command to
  // judge, and the previous one says nothing about it.
  if (!FQuoteBegan) throw plat::Exception("Command failed: " + LastFailureText);
  WaitWhileBusy();
  // Ended without a reply (refused line, lost connection), also when
  // asynchronous: the completion is only still on its way.
  if (!FRawReplySeen && (!Busy || FCompletionPending))
    throw plat::Exception("Command failed: " + (LastFailureText.empty() ? kTextNoReply : LastFailureText));
  if (Busy) {
    // Asynchronous: the reply comes later, to DefaultReply.
    TransactionReply.clear();
    return;
  }
  TransactionReply = LastLineRecv;
  if (LastValue >= 400 && LastValue <= 599) throw plat::Exception("Command failed: " + SecretFreeText(LastLineRecv));
}

// ----- Socket errors -----

bool TOrvex::CheckSocketError() {
  const int code = LastError;
  if (code == 0 || code == plat::WSAENOTSOCK || (code == plat::WSAENOTCONN && Quitting)) {
    ErrorKind = errNone;
    return false;
  }
  FtpErrorReport report = FtpErrorForWinsockCode(code);
  ErrorKind = report.Kind;
  PendingErrorText = report.Text;
  FailSession(report.Kind);
  return true;
}

void TOrvex::FailSession(FtpError Error) {
  ErrorKind = Error;
  const std::string text = PendingErrorText;
  LastFailureText = SecretFreeText(text);
  if (DataSocket->Connected) DataSocket->Close();
  if (ListenSocket->Connected) ListenSocket->Close();
  // Closing runs the lost-connection handling at once, which may report
  // (and so empty) the pending text: this error keeps its own. The owner
  // hears the failure first and then that the session is over.
  const bool outer = !FDeferDisconnect;
  FDeferDisconnect = true;
  if (Connected) Close();
  FDeferDisconnect = !outer;
  PendingErrorText = text;
  FireError(Error);
  if (outer && FDisconnectDue) {
    FDisconnectDue = false;
    ReportDisconnect();
  }
  PostUnfinishedCheck();
}
