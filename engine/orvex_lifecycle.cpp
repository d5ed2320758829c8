// The life of an engine operation: admission, the completion message with
// its events by operation code, the session end, the waits of synchronous
// calls, and the watch that ends an operation the server stopped serving.
#include <algorithm>
#include <string>

#include "engine/orvex.h"
#include "ftpbasics/orvex_paths.h"
#include "platform/clock.h"
#include "platform/message_loop.h"

namespace {

// Posted after a session failed while an operation ran: when the message is
// handled and nothing has ended the operation (no disconnect report came),
// it is ended then, so no synchronous caller waits for it forever.
constexpr plat::UINT WM_FTPCHECKUNFINISHED = plat::WM_USER + 1105;  // 2129

constexpr plat::UINT kWatchTickMs = 1000;

const char* const kTextDisconnected = "Disconnected";

}  // namespace

// ----- Admission and completion -----

bool TOrvex::BeginOperation() {
  // A refusal leaves the running operation (and OperationOK, which tells
  // whether it succeeded) as it is.
  if (!ServerConnected || !Connected) {
    LastFailureText = FtpInfoDefaultText(infoDisconnected);
    FireInfo(infoDisconnected, "");
    return false;
  }
  if (Busy) {
    LastFailureText = FtpInfoDefaultText(infoBusy);
    FireInfo(infoBusy, "");
    return false;
  }
  Busy = true;
  FCompletionPending = false;
  BeginRun();
  FireNotify(OnFtpBusy, ngFtpBusy);
  OperationOK = true;
  if (KeepAliveTimer) KeepAliveTimer->SetEnabled(false);
  ErrorKind = errNone;
  ArmInactivityWatch();
  return true;
}

void TOrvex::BeginRun() {
  ++FOperationSerial;
  FEndedBySession = 0;
}

void TOrvex::FinishOperation() {
  ForgetAwaitedReply();
  if (FCompletionPending) return;
  if (FEndedBySession != 0 && FEndedBySession == FOperationSerial) return;
  FCompletionPending = true;
  plat::PostMessage(Handle(), WM_FTPOPERATIONDONE, 0, 0);
}

void TOrvex::PostUnfinishedCheck() {
  if (!Busy || FCompletionPending || FUnfinishedCheckPosted) return;
  FUnfinishedCheckPosted = true;
  plat::PostMessage(Handle(), WM_FTPCHECKUNFINISHED, 0, 0);
}

void TOrvex::HandleEngineMessage(plat::TMessage& Message) {
  switch (Message.Msg) {
    case WM_FTPQUITDONE:
      SessionEnded();
      return;
    case WM_FTPOPERATIONDONE:
      OperationDone();
      return;
    case WM_FTPCHECKUNFINISHED:
      FUnfinishedCheckPosted = false;
      if (Busy && !FCompletionPending) {
        OperationOK = false;
        EndRunningOperation();
      }
      return;
    default:
      return;  // no other engine message exists
  }
}

void TOrvex::ReportDisconnect() {
  ServerConnected = false;
  if (FDeferDisconnect) {
    FDisconnectDue = true;  // after the error of the failure that closed it
    return;
  }
  FireInfo(infoDisconnected, kTextDisconnected);
  plat::PostMessage(Handle(), WM_FTPQUITDONE, 0, 0);
  // An operation that finished just before the connection went keeps its
  // completion and its own event; only a running one ends as idle.
  if (FCompletionPending) return;
  // A transfer under way when the session went is not done, whatever it had
  // sent: no reply of the server confirmed it.
  if (Busy && TransferOutcome.Result == transferRunning) {
    OperationOK = false;
    if (ErrorKind == errNone) LastFailureText = kTextDisconnected;
  }
  EndRunningOperation();
}

void TOrvex::EndRunningOperation() {
  const bool running = Busy;
  Operation = opIdle;
  // Nothing may end it a second time: a step that goes on after an owner's
  // handler finds it over.
  FEndedBySession = 0;
  FinishOperation();
  if (running) FEndedBySession = FOperationSerial;
}

void TOrvex::SessionEnded() {
  Busy = false;
  if (KeepAliveTimer) KeepAliveTimer->SetEnabled(false);
  LoggedIn = false;
  DisarmInactivityWatch();
  FireNotify(OnFtpQuit, ngFtpQuit);
}

void TOrvex::OperationDone() {
  FCompletionPending = false;
  // The code is taken before any handler runs: a handler of OnFtpReady may
  // start the next operation, which must neither be completed here under
  // its own code nor lose that code afterwards.
  const TOrvexOperation code = Operation;
  const std::uint32_t serial = FOperationSerial;
  auto toIdle = [&] {
    if (FOperationSerial == serial && Operation == code) Operation = opIdle;
  };

  Busy = false;
  SettleTransferOutcome();
  if (KeepAliveTimer) KeepAliveTimer->SetEnabled(true);  // each tick decides whether to act
  if (AbortPending) {
    AbortPending = false;
    FireNotify(OnAborted, ngAborted);
  }
  FireNotify(OnFtpReady, ngFtpReady);
  if (Aborting) {
    DataSocket->Close();
    ListenSocket->Close();
    Aborting = false;
  }

  switch (code) {
    case opLogin:
      toIdle();
      LoggedIn = true;
      LoginDone = true;
      CallEvent(OnLoggedIn);
      SetNoopInterval(120);
      if (Restoring) {
        if (ChangeDirStep) ChangeDirStep(SavedDirectory);
      } else {
        NotifyListeners(ngLoggedIn);
      }
      break;
    case opChangeDir:
    case opChangeDirNested:
      toIdle();
      CallEvent(OnDirectoryChanged);
      if (!Restoring) NotifyListeners(ngDirectoryChanged);
      break;
    case opMakeDir:
    case opMakeDirNested:
      toIdle();
      FireNotify(OnDirectoryCreated, ngDirectoryCreated);
      break;
    case opRemoveDir:
    case opRemoveDirNested:
      toIdle();
      FireNotify(OnDirectoryDeleted, ngDirectoryDeleted);
      break;
    case opDeleteFile:
    case opDeleteFileNested:
      toIdle();
      FireNotify(OnFileDeleted, ngFileDeleted);
      break;
    case opIndexFile:
      toIdle();
      if (ReadIndexFileStep && ReadIndexFileStep(FTheFile, *Folders, *Files)) {
        if (WriteCacheStep) WriteCacheStep();
        FireNotify(OnIndexFileReceived, ngIndexFileReceived);
      }
      break;
    case opDownload:
    case opDownloadNested:
      toIdle();
      FireNotify(OnFileReceived, ngFileReceived);
      break;
    case opUpload:
    case opUploadNested:
      toIdle();
      FireNotify(OnFileStored, ngFileStored);
      break;
    case opList:
      toIdle();
      if (!ListedFromCache) {
        // Moved, not copied: the running lists are not needed any more,
        // and a large folder is held once.
        Files->TakeFrom(*NewFiles);
        Folders->TakeFrom(*NewFolders);
        FListingDates.reset();
        if (WriteCacheStep) WriteCacheStep();
      }
      CallEvent(OnListingDone);
      if (Restoring)
        Restoring = false;
      else
        NotifyListeners(ngListingDone);
      break;
    case opRename:
    case opRenameNested:
      RenameObject.reset();
      toIdle();
      FireNotify(OnFileRenamed, ngFileRenamed);
      break;
    case opResolveLinks:
      toIdle();
      if (WriteCacheStep) WriteCacheStep();
      SendLine("CWD " + SetTrailingSlash(ResolveLinksFolder, false), CwdReplyStep);
      FireNotify(OnResolvedLinks, ngResolvedLinks);
      break;
    case opFileList:
      FileListCwdDone = false;
      if (SendLine("CWD " + SetTrailingSlash(FileListFolder, false), CwdReplyStep) && CwdReplyStep)
        WaitForFileListCwd();
      toIdle();
      FileListObject.reset();
      if (FileListAbortPending) {
        FileListAbortPending = false;
        FireNotify(OnAborted, ngAborted);
      }
      if (!OperationOK) FireInfo(infoFileListAborted, "");
      break;
    case opFileTransfer:
    case opFileTransferNested:
      toIdle();
      FireNotify(OnFileTransferred, ngFileTransferred);
      break;
    case opKeepAliveList:
      toIdle();
      break;
    default:
      break;  // opIdle, opNoop and unknown codes keep their value
  }
}

void TOrvex::SettleTransferOutcome() {
  if (TransferOutcome.Result != transferRunning) return;
  if (OperationOK)
    TransferOutcome = {transferDone, errNone, std::string()};
  else
    TransferOutcome = {transferFailed, ErrorKind, LastFailureText};
}

void TOrvex::WaitForFileListCwd() {
  // The folder-change reply sets FileListCwdDone. The wait ends as well
  // when the connection goes or the server stays silent for TimeOut.
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const std::uint32_t start = plat::GetTickCount();
  while (!FileListCwdDone && Connected && !loop.Terminated()) {
    if (TimeOut > 0 && plat::GetTickCount() - start >= static_cast<std::uint32_t>(TimeOut) * 1000u) break;
    loop.HandleMessageFor(kWatchTickMs);
  }
}

// ----- Waits -----

void TOrvex::WaitWhileBusy() {
  // Each turn blocks until a notice, a message or a timer (the inactivity
  // watch runs while Busy) has been served; also while the program ends,
  // so that the operation still comes to its end.
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  while (Busy && !Asynchronous()) loop.ServeFor(UINT32_MAX);
}

void TOrvex::WaitSeconds(int Seconds) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const std::uint32_t start = plat::GetTickCount();
  if (Seconds <= 0) return;
  const std::uint32_t span = static_cast<std::uint32_t>(std::min(Seconds, 2000000)) * 1000u;
  for (;;) {
    if (loop.Terminated()) return;
    // Unsigned difference: right across the wrap of the counter.
    const std::uint32_t elapsed = plat::GetTickCount() - start;
    if (elapsed >= span) return;
    loop.HandleMessageFor(span - elapsed);
  }
}

// ----- Inactivity watch -----

void TOrvex::ArmInactivityWatch() {
  if (!FInactivityTimer) {
    FInactivityTimer = std::make_unique<plat::TTimer>();
    FInactivityTimer->SetEnabled(false);
    FInactivityTimer->SetInterval(kWatchTickMs);
    FInactivityTimer->OnTimer = [this] { InactivityTick(); };
  }
  FWatchArmed = true;
  ++FWatchGeneration;
  FWatchBytes = BytesTransferred;
  NoteActivity();
  FInactivityTimer->SetEnabled(true);
}

void TOrvex::DisarmInactivityWatch() {
  FWatchArmed = false;
  if (FInactivityTimer) FInactivityTimer->SetEnabled(false);
}

void TOrvex::NoteActivity() { FLastActivityTick = plat::GetTickCount(); }

void TOrvex::InactivityTick() {
  if (!FWatchArmed) {
    DisarmInactivityWatch();
    return;
  }
  if (FCompletionPending) return;  // ending anyway
  if (WatchPausedForOwner()) return;
  // An operation runs, or a login waits for the server.
  const bool waiting = Busy || (Connected && !LoggedIn);
  if (!waiting) {
    DisarmInactivityWatch();
    return;
  }
  // Data that moves keeps a long transfer alive.
  if (BytesTransferred != FWatchBytes) {
    FWatchBytes = BytesTransferred;
    NoteActivity();
    return;
  }
  if (TimeOut <= 0) return;
  if (plat::GetTickCount() - FLastActivityTick < static_cast<std::uint32_t>(TimeOut) * 1000u) return;
  TimeOutOperation();
}

void TOrvex::TimeOutOperation() {
  DisarmInactivityWatch();
  PendingErrorText = kTextConnectionTimedOut;
  OperationOK = false;
  FailSession(errTimedOut);
}
