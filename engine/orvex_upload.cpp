// Uploads: the step chain from TYPE to STOR, the owner's overwrite or resume
// answer, and the pump that feeds the data connection at each write notice.
#include <string>
#include <string_view>

#include "engine/orvex.h"
#include "engine/orvex_paths.h"
#include "engine/upload_decision.h"
#include "platform/local_file_stream.h"
#include "platform/socket_reset.h"
#include "platform/winsock_codes.h"

namespace {

const char* const kTextUploadCutShort = "The data connection ended before the whole file was sent";
const char* const kTextBadRemoteName = "Remote file name holds a line break or a NUL byte";
const char* const kTextAsciiResumeOverwrites =
    "A file sent in ASCII mode cannot be resumed. The file will be overwritten";
const char* const kTextSiteResumeOverwrites = "This site cannot resume uploads. The file will be overwritten";

bool BeginsWith(const std::string& Reply, char c) { return !Reply.empty() && Reply[0] == c; }

// A remote name goes onto the command line as it stands: a line break or a
// NUL in it would end the line early and smuggle in a command of its own.
bool UnsafeRemoteName(const std::string& Name) {
  return Name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

// ----- Starting -----

void TOrvex::Upload(const std::string& LocalFile, const std::string& RemoteFile) {
  CurrentFile = LocalFile;
  if (Operation != opUploadNested) {
    if (!BeginOperation()) return;
    Operation = opUpload;
  }
  RemoteName = RemoteFile;
  FTheFile = LocalFile;
  RestOffset = 0;
  UploadRemoteSize = 0;
  FUploadDataUp = false;
  FStorSent = false;
  FUploadAllSent = false;
  FUploadAbortShutdown = false;
  if (!Pump) {
    Pump = std::make_unique<TUploadPump>();
    Pump->OnProgress = [this] { FireInfo(infoProgress, ""); };
    Pump->OnContinue = [this] { UploadPump(); };
  }
  Pump->Stop();
  // The one buffer of all uploads: grown once, never per chunk.
  if (DataSendBuffer.size() < UploadChunkBytes) DataSendBuffer.resize(UploadChunkBytes);

  if (RemoteName.empty() || UnsafeRemoteName(RemoteName)) {
    // Local names come from outside (a command line, a profile): say why.
    if (!RemoteName.empty()) PendingErrorText = kTextBadRemoteName;
    FireError(errNoRemoteFile);
    FinishOperation();
    WaitWhileBusy();
    return;
  }
  ReleaseLocalStream();
  std::string why;
  if (!FTheFile.empty()) {
    // Only a plain file goes up: a pipe or a device given as a file would
    // hold the uploader in open() or in a read that never ends.
    auto stream = std::make_unique<std::fstream>();
    if (plat::OpenLocalFileStream(FTheFile, plat::LocalFileAccess::Read, *stream, why)) {
      LocalStream = std::move(stream);
      OwnsLocalFile = true;
    }
  }
  if (!LocalStream) {
    PendingErrorText = why;
    FireError(errLocalFile);
    FinishOperation();
    WaitWhileBusy();
    return;
  }
  NextStep = &TOrvex::StorCommand;
  // Whether a copy is there is asked whether or not the site can resume:
  // without the answer a copy would be replaced without a question. The
  // probe goes out under TYPE I whatever the file's own type: some servers
  // refuse SIZE in ASCII mode, and a refusal there says nothing about the
  // file.
  if (SizeSupported) {
    SetType("I", &TOrvex::UploadAfterType);
  } else if (!ListingShowsRemoteFile() || AskUploadStart(kRemoteSizeUnknown)) {
    // A server without SIZE: the last listing of the folder tells of a copy.
    SetType(UploadTypeArgument(), &TOrvex::UploadAfterTransferType);
  }
  WaitWhileBusy();
}

std::string TOrvex::UploadTypeArgument() const { return TransferMode == BinaryTransfer ? "I" : "A"; }

bool TOrvex::UploadCancelled() {
  // A cancel that came meanwhile, or a session that went: the upload ends
  // as a skipped file rather than waiting for a step that never comes.
  if (DoingCancel || !LoggedIn || !ServerConnected) {
    SkipUpload();
    return true;
  }
  return false;
}

std::int64_t TOrvex::LocalStreamSize() {
  if (!LocalStream) return 0;
  LocalStream->clear();
  const std::streampos here = LocalStream->tellg();
  LocalStream->seekg(0, std::ios::end);
  const std::streamoff size = LocalStream->tellg();
  LocalStream->seekg(here < 0 ? std::streampos(0) : here);
  return size < 0 ? 0 : static_cast<std::int64_t>(size);
}

void TOrvex::SkipUpload() {
  if (Pump) Pump->Stop();
  ReleaseLocalStream();
  Operation = opIdle;
  FinishOperation();
}

void TOrvex::EndUploadWithError(FtpError Error, const std::string& Text) {
  if (Pump) Pump->Stop();
  PendingErrorText = Text;
  FireError(Error);
  ReleaseLocalStream();
  FinishTransfer();
}

// ----- The chain -----

void TOrvex::UploadAfterType(const std::string& Reply) {
  if (UploadCancelled()) return;
  // Sending a binary file in whatever type the server had would change it.
  FSizeProbeBinary = BeginsWith(Reply, '2');
  if (!FSizeProbeBinary && TransferMode == BinaryTransfer) {
    EndUploadWithError(errCommandFailed, "");
    return;
  }
  SendLine("SIZE " + RemoteName, &TOrvex::UploadSizeReply);
}

void TOrvex::UploadSizeReply(const std::string& Reply) {
  NextStep = &TOrvex::StorCommand;
  std::int64_t remoteSize = 0;
  if (BeginsWith(Reply, '2')) {
    // A size that cannot be read still says the file is there: the owner
    // decides (overwrite or keep it; a resume from an unknown size cannot
    // be right).
    if (!ParseSizeReply(Reply, remoteSize)) remoteSize = kRemoteSizeUnknown;
    if (remoteSize > 0) UploadRemoteSize = remoteSize;
  } else if (Reply.compare(0, 2, "50") == 0) {
    SizeSupported = false;
  } else if (!FSizeProbeBinary) {
    // Refused outside binary mode: the refusal may be about the mode, not
    // the file, so a copy may be there whose size is not known.
    remoteSize = kRemoteSizeUnknown;
  }
  // No size told: a copy that the last listing of the folder shows is
  // there all the same, as far as anyone knows.
  if (!BeginsWith(Reply, '2') && remoteSize == 0 && ListingShowsRemoteFile()) remoteSize = kRemoteSizeUnknown;
  if (remoteSize != 0 && !AskUploadStart(remoteSize)) return;
  SetType(UploadTypeArgument(), &TOrvex::UploadAfterTransferType);
}

bool TOrvex::AskUploadStart(std::int64_t RemoteSize) {
  std::string answer;
  NeedInfo(needOverwrite, answer);
  // The owner's handler may have aborted, cancelled or lost the session
  // while it asked.
  if (Aborting) return false;
  if (UploadCancelled()) return false;
  switch (DecideUploadStart(answer, CanResume, TransferMode == BinaryTransfer, RemoteSize, LocalStreamSize())) {
    case uploadFromStart:
      return true;
    case uploadResume:
      NextStep = &TOrvex::RestUpload;
      return true;
    case uploadSkip:
      SkipUpload();
      return false;
    case uploadResumeRefused:
      EndUploadWithError(errResumeFailed, kTextResumeUploadFailed);
      return false;
    case uploadComplete:
      // The server holds the whole file: the upload ends as done.
      FireInfo(infoNothingToDo, kTextUploadAlreadyComplete);
      ReleaseLocalStream();
      FinishOperation();
      return false;
    case uploadResumeAsNew:
      // The user wants the file up: the remote copy is replaced whole.
      FireInfo(infoCannotResume, kTextAsciiResumeOverwrites);
      return true;
    case uploadResumeUnsupported:
      FireInfo(infoCannotResume, kTextSiteResumeOverwrites);
      return true;
  }
  return false;
}

bool TOrvex::ListingShowsRemoteFile() const {
  // Only a listing of the folder the file goes into counts.
  const std::size_t cut = RemoteName.rfind('/');
  const std::string name = cut == std::string::npos ? RemoteName : RemoteName.substr(cut + 1);
  if (name.empty() || !Files || FilesFolder.empty()) return false;
  std::string folder = CurrentDirectory;
  if (cut != std::string::npos) {
    const std::string given = RemoteName.substr(0, cut);
    if (!given.empty() && given[0] == '/')
      folder = given;
    else
      folder = SetTrailingSlash(CurrentDirectory, true) + given;
  }
  if (SetTrailingSlash(folder, false) != SetTrailingSlash(FilesFolder, false)) return false;
  return Files->IndexOf(name) >= 0;
}

void TOrvex::UploadAfterTransferType(const std::string& Reply) {
  if (UploadCancelled()) return;
  // Sending a file in whatever type the server had would change it.
  if (!BeginsWith(Reply, '2')) {
    EndUploadWithError(errCommandFailed, "");
    return;
  }
  UploadDataChannel("299");
}

void TOrvex::UploadDataChannel(const std::string& Reply) {
  DataClosed = false;
  FinalReplySeen = false;
  FUploadDataUp = false;
  FStorSent = false;
  FUploadAllSent = false;
  FUploadAbortShutdown = false;
  if (Pump) Pump->Stop();
  OpenDataChannel(Reply);
}

void TOrvex::StorCommand(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    EndUploadWithError(errCommandFailed, "");
    return;
  }
  RestOffset = 0;
  BindDataHandlers({&TOrvex::UploadDrain, &TOrvex::UploadPump, &TOrvex::UploadClosed, &TOrvex::UploadConnected});
  FUploadGeneration = DataGeneration;
  SendStor();
}

void TOrvex::RestUpload(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    EndUploadWithError(errCommandFailed, "");
    return;
  }
  // The handlers go in now (a passive connection is usually up before the
  // 350 comes), but the pump sends nothing before STOR has gone out.
  BindDataHandlers({&TOrvex::UploadDrain, &TOrvex::UploadPump, &TOrvex::UploadClosed, &TOrvex::UploadConnected});
  FUploadGeneration = DataGeneration;
  RestOffset = UploadRemoteSize;
  SendLine("REST " + std::to_string(RestOffset), &TOrvex::RestUploadReply);
}

void TOrvex::RestUploadReply(const std::string& Reply) {
  if (!BeginsWith(Reply, '3')) {
    EndUploadWithError(errResumeFailed, kTextResumeUploadFailed);
    return;
  }
  SendStor();
}

void TOrvex::SendStor() {
  FStorSent = true;
  if (!SendLine("STOR " + RemoteName, &TOrvex::StorReply)) {
    FStorSent = false;
    return;
  }
  StartPumpWhenReady();
}

void TOrvex::StorReply(const std::string& Reply) {
  if (BeginsWith(Reply, '1')) {
    ReplyHandler = &TOrvex::StorFinalReply;
    return;
  }
  if (BeginsWith(Reply, '2')) {
    FinalReplyCame();
    return;
  }
  EndUploadWithError(errAccessDenied, kTextAccessDenied);
}

void TOrvex::StorFinalReply(const std::string& Reply) {
  LastLineRecv = Reply;
  LastValue = Reply.size() >= 3 ? std::atoi(Reply.substr(0, 3).c_str()) : 0;
  if (BeginsWith(Reply, '1')) return;
  if (BeginsWith(Reply, '2')) {
    FinalReplyCame();
    return;
  }
  EndUploadWithError(errAccessDenied, kTextAccessDenied);
}

// ----- The data connection -----

void TOrvex::UploadConnected() {
  const int code = DataSocket->LastError;
  if (code != 0) {
    if (Aborting) {
      EndDataConnections();
      return;
    }
    PendingErrorText = FtpErrorForWinsockCode(code).Text;
    if (Pump) Pump->Stop();
    EndDataConnections();
    FailSession(errDataConnection);
    return;
  }
  // An abort sent while the connection was on its way still holds: no
  // byte goes out on it.
  if (Aborting) {
    EndUploadDataForAbort();
    return;
  }
  // Until the last byte has gone, any close of this connection - a failure,
  // the session's end, an abort - is a reset.
  plat::SetResetOnClose(DataSocket->SocketHandle, true);
  BytesTransferred = 0;
  OperationOK = true;
  PartialListLine.clear();
  FUploadDataUp = true;
  StartPumpWhenReady();
}

void TOrvex::StartPumpWhenReady() {
  if (!FUploadDataUp || !FStorSent || FUploadAllSent || !LocalStream || !Pump || Pump->Active()) return;
  // The transfer starts when both its connection and its STOR are out (a
  // resumed upload's connection is up before the REST reply): reported
  // once, with the whole size of the local file.
  UploadSize = LocalStreamSize();
  FireInfo(infoTransferStart, std::to_string(UploadSize));
  if (!FUploadDataUp || !LocalStream || Aborting) return;  // a handler ended it
  LocalStream->clear();
  LocalStream->seekg(RestOffset);
  Pump->Begin(*LocalStream, RestOffset, UploadSize, DataSendBuffer.data(), DataSendBuffer.size());
  // The connection's first write notice may have come and gone while the
  // pump had to wait for STOR: start from the loop.
  UploadPump();
}

void TOrvex::UploadPump() {
  if (!Pump) return;
  // A continuation or notice of a transfer that has ended.
  if (FUploadGeneration != DataGeneration || DataSocket->SocketHandle == plat::INVALID_SOCKET) {
    Pump->Stop();
    return;
  }
  if (Aborting) {
    OperationOK = false;
    EndUploadDataForAbort();
    return;
  }
  // Every byte is out; only the server's end of the connection is awaited.
  if (FUploadAllSent) return;
  // The session or the operation ended under the upload: nothing could
  // confirm the file any more, so no further byte goes and the data ends
  // with a reset.
  if (!Connected || !ServerConnected || !Busy || (Operation != opUpload && Operation != opUploadNested)) {
    ResetUploadData();
    return;
  }
  if (!FUploadDataUp || !FStorSent) return;  // STOR not sent yet
  if (!LocalStream || !Pump->Active()) {
    ResetUploadData();
    return;
  }
  const TUploadPump::TPumpStop stop = Pump->Run(*DataSocket, BytesTransferred);
  // A progress handler may have aborted or ended the transfer.
  if (Aborting || FUploadGeneration != DataGeneration || DataSocket->SocketHandle == plat::INVALID_SOCKET) {
    if (Aborting) EndUploadDataForAbort();
    return;
  }
  switch (stop) {
    case TUploadPump::pumpWouldBlock:
    case TUploadPump::pumpSliceUsed:
      return;
    case TUploadPump::pumpEnd:
      // All of it is in the socket, which is not yet the server's: the
      // sending side ends in order (the server reads the file's end), and
      // the file counts as stored only once the server has ended its side
      // too. A reset before that means it did not take every byte. Until
      // then any close of ours stays a reset.
      Pump->Stop();
      FUploadAllSent = true;
      ListenSocket->Close();
      if (plat::ShutdownSending(DataSocket->SocketHandle) != 0) {
        PendingErrorText = FtpErrorForWinsockCode(plat::WSAGetLastError()).Text;
        ResetUploadData();
        FailSession(errDataConnection);
      }
      return;
    case TUploadPump::pumpReadFailed:
      Pump->Stop();
      PendingErrorText.clear();
      FireError(errReadFailed);
      ReleaseLocalStream();
      ResetUploadData();
      OperationOK = false;
      return;
    case TUploadPump::pumpSendFailed: {
      const int code = Pump->SendError();
      Pump->Stop();
      PendingErrorText = FtpErrorForWinsockCode(code).Text;
      ResetUploadData();
      FailSession(errDataConnection);
      return;
    }
  }
}

void TOrvex::UploadDrain() {
  // Nothing is due from the server on an upload's connection; whatever it
  // sends is read and dropped, so that its end can still be told.
  DataSocket->Receive(DataReceiveBuffer.data(), OrvexReceiveBufferSize);
}

void TOrvex::UploadClosed() {
  // The close notice's code: 0 for the server's ordered end, else a reset.
  const int code = DataSocket->LastError;
  if (Pump && Pump->Active()) {
    // The server ended the connection while bytes were still due: whatever
    // its reply says, the file on the server is not the whole file.
    Pump->Stop();
    if (!Aborting) {
      PendingErrorText = kTextUploadCutShort;
      FireError(errDataConnection);
    }
  } else if (FUploadAllSent && code != 0 && code != plat::WSAENOTSOCK && !Aborting) {
    // Every byte was sent, but the server reset the connection instead of
    // ending it: some of them never reached it.
    PendingErrorText = FtpErrorForWinsockCode(code).Text;
    FireError(errDataConnection);
  }
  FUploadDataUp = false;
  FUploadAllSent = false;
  TransferClosed();
}

void TOrvex::EndUploadDataForAbort() {
  if (Pump) Pump->Stop();
  ListenSocket->Close();
  // Once is enough; the socket itself is closed with the transfer's end,
  // after the replies to the abort.
  if (FUploadAbortShutdown || DataSocket->SocketHandle == plat::INVALID_SOCKET) return;
  FUploadAbortShutdown = true;
  if (plat::ShutdownSending(DataSocket->SocketHandle) != 0) ResetUploadData();
}

void TOrvex::ResetUploadData() {
  if (Pump) Pump->Stop();
  if (DataSocket->SocketHandle != plat::INVALID_SOCKET) plat::SetResetOnClose(DataSocket->SocketHandle, true);
  DataSocket->Close();
  ListenSocket->Close();
}
