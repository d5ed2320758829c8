// Downloads: the step chain from TYPE to RETR, the owner's overwrite or
// resume answer for an existing local file, the data written to the local
// file as it arrives, the check that the whole file came, and the open-path
// chain that ends in a download.
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/data_channel_text.h"
#include "engine/download_target.h"
#include "engine/orvex.h"
#include "ftpbasics/orvex_paths.h"
#include "engine/upload_decision.h"
#include "platform/local_file_stream.h"
#include "platform/winsock_codes.h"

namespace {

namespace fs = std::filesystem;

const char* const kTextUnsafeRemoteName = "The remote file name holds a line break or a NUL byte";
const char* const kTextUnsafeLocalName = "The local file name holds a line break or a NUL byte";
const char* const kTextResumeUnknown = "Resume method is unknown. The file will be overwritten";
const char* const kTextNothingToDo = "Nothing to do";
const char* const kTextDownloadCutShort =
    "The data connection ended before the whole file arrived; the local file is incomplete";

bool BeginsWith(const std::string& Reply, char c) { return !Reply.empty() && Reply[0] == c; }

bool AllDigits(const std::string& Text) {
  if (Text.empty()) return false;
  for (char c : Text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// ----- Starting -----

void TOrvex::Download(const std::string& RemoteFile, const std::string& LocalFile) {
  CurrentFile = LocalFile;
  if (Operation != opIndexFile && Operation != opDownloadNested) {
    if (!BeginOperation()) return;
    Operation = opDownload;
    TransferOutcome = {transferRunning, errNone, std::string()};
  }
  // Only an admitted download takes NextStep: a refused call must not
  // change the step that a running transfer waits for.
  NextStep = &TOrvex::RestDownload;
  RemoteName = RemoteFile;
  FTheFile = LocalFile;
  RestOffset = 0;
  DownloadRemoteSize = 0;
  DownloadComplete = false;
  FDownloadExpectedBytes = -1;
  FDataResetCode = 0;

  auto refuse = [this](FtpError Error, const char* Text) {
    PendingErrorText = Text;
    FireError(Error);
    FinishOperation();
    WaitWhileBusy();
  };
  if (RemoteName.empty()) return refuse(errNoRemoteFile, "");
  // The name goes onto the command line as it stands: a line break would
  // end the line early and add a command of its own.
  if (HoldsLineBreakOrNul(RemoteName)) return refuse(errNoRemoteFile, kTextUnsafeRemoteName);
  ReleaseLocalStream();
  if (FTheFile.empty()) return refuse(errLocalFile, "");
  // The file system stops a name at its NUL: another file would be written.
  if (HoldsLineBreakOrNul(FTheFile)) return refuse(errLocalFile, kTextUnsafeLocalName);

  // A link counts as something at the name, even when it leads nowhere:
  // it is refused, never followed, so nothing outside the folder is made.
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(FTheFile, ec));
  std::string why;
  if (!OpenDownloadFile(exists ? plat::LocalFileAccess::Update : plat::LocalFileAccess::CreateNew, why))
    return refuse(errLocalFile, why.c_str());
  DataClosed = false;
  FinalReplySeen = false;
  const std::string type = TransferMode == BinaryTransfer ? "I" : "A";
  if (exists) {
    SetType(type, &TOrvex::DownloadDecision);
  } else {
    NextStep = &TOrvex::RetrCommand;
    SetType(type, &TOrvex::DownloadDataChannel);
  }
  WaitWhileBusy();
}

bool TOrvex::OpenDownloadFile(plat::LocalFileAccess Access, std::string& Why) {
  ReleaseLocalStream();
  auto stream = std::make_unique<std::fstream>();
  // Unbuffered: each block reaches the file as it is written, so a full
  // disk shows at that write, and what arrived is on disk whenever the
  // transfer stops.
  stream->rdbuf()->pubsetbuf(nullptr, 0);
  if (!plat::OpenLocalFileStream(FTheFile, Access, *stream, Why)) return false;
  LocalStream = std::move(stream);
  OwnsLocalFile = true;
  return true;
}

std::int64_t TOrvex::DownloadLocalSize() {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(FTheFile, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

void TOrvex::SkipDownload() {
  ReleaseLocalStream();
  Operation = opIdle;
  FinishOperation();
}

void TOrvex::EndDownloadWithError(FtpError Error, const std::string& Text) {
  ReleaseLocalStream();
  PendingErrorText = Text;
  FireError(Error);
  FinishTransfer();
}

// ----- The decision for an existing local file -----

void TOrvex::DownloadDecision(const std::string& Reply) {
  // A cancel that came meanwhile, or a session that went: the download
  // ends as a skipped file rather than waiting for a step that never comes.
  if (DoingCancel || !LoggedIn || !ServerConnected) {
    SkipDownload();
    return;
  }
  // A binary file received in whatever type the server had would change.
  if (!BeginsWith(Reply, '2')) {
    EndDownloadWithError(errCommandFailed, "");
    return;
  }
  DownloadRemoteSize = 0;
  std::string answer;
  NeedInfo(needOverwrite, answer);
  // The owner's handler may have aborted, cancelled or lost the session
  // meanwhile (an operation that the session's end ended is not ended
  // again, but its file is let go).
  if (Aborting) return;
  if (DoingCancel || !LoggedIn || !ServerConnected || !Busy) {
    SkipDownload();
    return;
  }
  if (answer == "Resume") {
    if (!CanResume) {
      FireInfo(infoCannotResume, "");
      SkipDownload();
      return;
    }
    // In ASCII mode the byte counts of the two sides differ: the local size
    // is no offset into the remote file. An empty local copy has nothing to
    // lose and starts over whatever the mode.
    if (TransferMode != BinaryTransfer && DownloadLocalSize() > 0) {
      EndDownloadWithError(errResumeFailed, kTextResumeDownloadFailed);
      return;
    }
    if (SizeSupported) {
      SendLine("SIZE " + RemoteName, &TOrvex::DownloadSizeReply);
      return;
    }
    DownloadSizeReply("500");
    return;
  }
  if (answer == "Overwrite" || answer.empty()) {
    std::string why;
    if (!OpenDownloadFile(plat::LocalFileAccess::Replace, why)) {
      EndDownloadWithError(errLocalFile, why);
      return;
    }
    NextStep = &TOrvex::RetrCommand;
    DownloadDataChannel("299");
    return;
  }
  SkipDownload();
}

void TOrvex::DownloadSizeReply(const std::string& Reply) {
  if (Reply.compare(0, 2, "50") == 0) SizeSupported = false;
  std::int64_t remoteSize = 0;
  const bool known = BeginsWith(Reply, '2') && ParseSizeReply(Reply, remoteSize);
  if (known) DownloadRemoteSize = remoteSize;
  const std::int64_t localSize = DownloadLocalSize();

  if (localSize == 0) {
    // Nothing to continue: the whole file comes anew.
    FireInfo(infoCannotResume, kTextResumeUnknown);
    std::string why;
    if (!OpenDownloadFile(plat::LocalFileAccess::Replace, why)) {
      EndDownloadWithError(errLocalFile, why);
      return;
    }
    if (known && TransferMode == BinaryTransfer) FDownloadExpectedBytes = remoteSize;
    NextStep = &TOrvex::RetrCommand;
    DownloadDataChannel("299");
    return;
  }
  // Continuing is right only for a local copy shorter than the remote file
  // whose size the server told: without the size nothing shows that the
  // copy is partial, and a longer copy is not a part of this file. Either
  // way the local file stays as it was.
  if (!known || localSize > remoteSize) {
    EndDownloadWithError(errResumeFailed, kTextResumeDownloadFailed);
    return;
  }
  if (localSize == remoteSize) {
    FireInfo(infoNothingToDo, kTextNothingToDo);
    SkipDownload();
    return;
  }
  LocalStream->clear();
  LocalStream->seekp(0, std::ios::end);
  FDownloadExpectedBytes = remoteSize - localSize;
  NextStep = &TOrvex::RestDownload;
  DownloadDataChannel("299");
}

void TOrvex::DownloadDataChannel(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    EndDownloadWithError(errCommandFailed, "");
    return;
  }
  DataClosed = false;
  FinalReplySeen = false;
  OpenDataChannel(Reply);
}

// ----- REST and RETR -----

void TOrvex::RestDownload(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    EndDownloadWithError(errCommandFailed, "");
    return;
  }
  BindDataHandlers({&TOrvex::DownloadRead, nullptr, &TOrvex::DownloadClosed, &TOrvex::DataConnected});
  RestOffset = DownloadLocalSize();
  SendLine("REST " + std::to_string(RestOffset), &TOrvex::RestDownloadReply);
}

void TOrvex::RestDownloadReply(const std::string& Reply) {
  if (!BeginsWith(Reply, '3')) {
    EndDownloadWithError(errResumeFailed, kTextResumeDownloadFailed);
    return;
  }
  // The data goes on at the end of the local file.
  SendLine("RETR " + RemoteName, &TOrvex::RetrReply);
}

void TOrvex::RetrCommand(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    EndDownloadWithError(errCommandFailed, "");
    return;
  }
  RestOffset = 0;
  BindDataHandlers({&TOrvex::DownloadRead, nullptr, &TOrvex::DownloadClosed, &TOrvex::DataConnected});
  SendLine("RETR " + RemoteName, &TOrvex::RetrReply);
}

void TOrvex::RetrReply(const std::string& Reply) {
  if (BeginsWith(Reply, '1')) {
    if (!TransferCommandAnswered()) return;
    // "150 Opening BINARY mode data connection for a.bin (1048576 bytes)."
    const std::size_t open = Reply.find('(');
    if (open == std::string::npos) return;
    const std::size_t blank = Reply.find(' ', open);
    if (blank == std::string::npos) return;
    const std::string sizeText = Reply.substr(open + 1, blank - open - 1);
    // The announced size is the count of bytes the data must carry only for
    // a whole binary file; a resumed one is measured against SIZE.
    std::int64_t announced = 0;
    if (RestOffset == 0 && FDownloadExpectedBytes < 0 && TransferMode == BinaryTransfer && AllDigits(sizeText) &&
        ParseSizeReply("213 " + sizeText, announced))
      FDownloadExpectedBytes = announced;
    FireInfo(infoTransferStart, sizeText);
    return;
  }
  if (BeginsWith(Reply, '2')) {
    if (!FTransferAnswered && !TransferCommandAnswered()) return;
    if (DataClosed) DownloadEndsWhole();
    FinalReplyCame();
    return;
  }
  // Refused, or ended early by the server (426), in the server's words:
  // what arrived stays in the local file, which is not complete.
  RefuseTransfer(Reply);
}

// ----- The data connection -----

void TOrvex::DownloadRead() {
  char* buffer = DataReceiveBuffer.data();
  DataSocket->LastError = 0;  // an orderly end reads 0 bytes and sets no code
  const int n = DataSocket->Receive(buffer, OrvexReceiveBufferSize);
  const int code = DataSocket->LastError;
  if (code != 0) {
    // A failure (a reset) ends the data early, like a close with a code:
    // what arrived stays on disk and the final reply decides the report.
    if (code == plat::WSAENOTSOCK) return;
    if (!Aborting) FDataResetCode = code;
    DataSocket->Close();  // DownloadClosed runs
    return;
  }
  if (n <= 0) return;
  BytesTransferred += n;
  if (LocalStream) {
    LocalStream->write(buffer, n);
    if (!*LocalStream) {
      // The rest of the transfer is received and dropped.
      ReleaseLocalStream();
      PendingErrorText.clear();
      FireError(errWriteFailed);
    }
  }
  FireInfo(infoProgress, "");
}

void TOrvex::DownloadClosed() {
  // A close that carries a code (a reset) ends the data early. Some servers
  // reset the data connection of a refused RETR just before they send the
  // refusal, so the session goes on and the final reply decides what is
  // reported: a refusal as such, a success as this early end.
  const int code = DataSocket->LastError;
  if (code != 0 && code != plat::WSAENOTSOCK && !Aborting) FDataResetCode = code;
  const bool replyCame = FinalReplySeen;
  TransferClosed();
  if (replyCame) DownloadEndsWhole();
}

void TOrvex::DownloadEndsWhole() {
  // Both ends of the transfer have come. Anything reported on the way, or
  // an abort, means the local file is not the whole file.
  if (!OperationOK || Aborting) return;
  if (FDataResetCode != 0) {
    PendingErrorText = FtpErrorForWinsockCode(FDataResetCode).Text;
    FireError(errDataConnection);
    return;
  }
  if (FDownloadExpectedBytes >= 0 && BytesTransferred < FDownloadExpectedBytes) {
    PendingErrorText = kTextDownloadCutShort;
    FireError(errDataConnection);
    return;
  }
  DownloadComplete = true;
}

// ----- The open-path chain -----

void TOrvex::OpenPathStart() {
  OpenPathState = 0;
  if (HoldsLineBreakOrNul(OpenPath)) {
    Operation = opChangeDir;
    PendingErrorText = kTextAccessDenied;
    FireError(errAccessDenied);
    FinishOperation();
    return;
  }
  if (OpenPath.empty()) {
    SendLine("PWD", &TOrvex::OpenPathCwdReply);
    return;
  }
  std::string folder = SetTrailingSlash(OpenPath, false);
  if (folder.empty()) folder = "/";
  SendLine("CWD " + folder, &TOrvex::OpenPathCwdReply);
}

void TOrvex::OpenPathCwdReply(const std::string& Reply) {
  if (BeginsWith(Reply, '2')) {
    // The path is a folder.
    Operation = opChangeDir;
    CurrentDirectory = FolderFromReply(Reply);
    if (!LoggedIn) {
      LoggedIn = true;
      LoginDone = true;
      FireInfo(infoLoggedIn, "");
    }
    CwdReply(Reply);
    return;
  }
  // No folder: a path that ends with "/", or has no folder part to enter
  // (an empty path whose PWD failed, a bare name), ends here.
  const std::size_t cut = OpenPath.rfind('/');
  if (OpenPath.empty() || OpenPath.back() == '/' || cut == std::string::npos) {
    Operation = opChangeDir;
    PendingErrorText = kTextAccessDenied;
    FireError(errAccessDenied);
    FinishOperation();
    return;
  }
  RemoteName = OpenPath.substr(cut + 1);
  OpenPath = OpenPath.substr(0, cut + 1);
  std::string parent = SetTrailingSlash(OpenPath, false);
  if (parent.empty()) parent = "/";
  SendLine("CWD " + parent, &TOrvex::OpenPathParentCwdReply);
}

void TOrvex::OpenPathParentCwdReply(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    FailSession(errNoRemoteFile);
    return;
  }
  if (!LoggedIn) {
    LoggedIn = true;
    LoginDone = true;
    FireInfo(infoLoggedIn, "");
  }
  if (RemoteName.empty() || !OnFtpNeedInfo) {
    Close();
    return;
  }
  FTheFile = RemoteName;
  std::string answer = FTheFile;
  NeedInfo(needLocalFile, answer);
  if (answer.empty()) {
    Close();
    return;
  }
  // The owner may keep the proposed name or name a folder: the file then
  // goes in under the remote file's own name, which must stay inside that
  // folder. Anything else is the owner's own path. A name that cannot stay
  // inside gives no local file, and Download reports it.
  std::string local = answer;
  std::error_code ec;
  if (answer == RemoteName) {
    if (!LocalPathInFolder("", RemoteName, local)) local.clear();
  } else if (fs::is_directory(answer, ec)) {
    if (!LocalPathInFolder(answer, RemoteName, local)) local.clear();
  }
  Busy = false;
  Download(RemoteName, local);
}
