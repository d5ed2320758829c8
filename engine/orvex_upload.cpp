// Uploads: the step chain from TYPE to STOR, the owner's overwrite or resume
// answer, and the pump that feeds the data connection at each write notice.
#include <string>
#include <string_view>

#include "engine/orvex.h"
#include "ftpbasics/orvex_paths.h"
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
  TransferOutcome = {transferRunning, errNone, std::string()};
  RemoteName = RemoteFile;
  FTheFile = LocalFile;
  RestOffset = 0;
  UploadRemoteSize = 0;
  FUploadDataUp = false;
  FStorAccepted = false;
  FUploadWhole = false;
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
  FLearningSizeInAscii = false;
  FFirstProbeType.clear();
  FFirstProbeReply.clear();
  // Whether a copy is there is asked whether or not the site can resume:
  // without the answer a copy would be replaced without a question.
  if (SizeSupported) {
    // The probe for a copy on the server: a binary file under TYPE I. Some
    // servers refuse SIZE in ASCII mode, and a refusal there says nothing
    // about the file. An ASCII file while the type is A: until the
    // connection knows, it is probed in ASCII mode and, unless that gave a
    // size, in binary mode too; after that in the type that serves, so a
    // run of ASCII files on a server that answers switches type no more.
    if (TransferMode == BinaryTransfer || (FSizeInAscii == sizeAsciiUnknown && LastTypeSent != "A")) {
      StartSizeProbe("I");
    } else if (FSizeInAscii == sizeAsciiRefuses) {
      // A server that answers SIZE in binary mode only. The text file goes
      // in ASCII mode and is never resumed, so only whether a copy is there
      // matters: asked by MDTM in ASCII mode, or by SIZE while the type is
      // still I; either way the one switch of type is the file's own.
      if (LastTypeSent == "I" || !FMdtmSupported)
        StartSizeProbe("I");
      else
        SetType("A", &TOrvex::ExistenceAfterType);
    } else {
      FLearningSizeInAscii = FSizeInAscii == sizeAsciiUnknown;
      StartSizeProbe("A");
    }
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
  // The owner's answer (or a cancel); a session that went is a failure.
  if (TransferOutcome.Result == transferRunning) {
    if (LoggedIn && ServerConnected)
      TransferOutcome = {transferCancelled, errNone, std::string()};
    else
      TransferOutcome = {transferFailed, ErrorKind, LastFailureText};
  }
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

void TOrvex::StartSizeProbe(const std::string& TypeArgument) {
  FSizeProbeType = TypeArgument;
  SetType(TypeArgument, &TOrvex::UploadAfterType);
}

void TOrvex::UploadAfterType(const std::string& Reply) {
  if (UploadCancelled()) return;
  if (!BeginsWith(Reply, '2')) FSizeProbeType.clear();  // the server's type is not known
  FSizeProbeBinary = FSizeProbeType == "I";
  // Sending a binary file in whatever type the server had would change it.
  if (!FSizeProbeBinary && TransferMode == BinaryTransfer) {
    EndUploadWithError(errCommandFailed, "");
    return;
  }
  SendLine("SIZE " + RemoteName, &TOrvex::UploadSizeReply);
}

void TOrvex::SecondProbeAfterType(const std::string& Reply) {
  if (UploadCancelled()) return;
  if (!BeginsWith(Reply, '2')) FSizeProbeType.clear();
  SendLine("SIZE " + RemoteName, &TOrvex::UploadSizeReply);
}

void TOrvex::UploadSizeReply(const std::string& Reply) {
  NextStep = &TOrvex::StorCommand;
  std::string reply = Reply;
  if (FLearningSizeInAscii) {
    if (BeginsWith(Reply, '2') && FSizeProbeType == "A" && FFirstProbeType.empty()) {
      FSizeInAscii = sizeAsciiAnswers;  // a size in ASCII mode
    } else if (FFirstProbeType.empty() && FSizeProbeType == "A" && Reply.compare(0, 2, "50") != 0) {
      // The same file asked in the other type too.
      FFirstProbeReply = Reply;
      FFirstProbeType = FSizeProbeType;
      FSizeProbeType = FFirstProbeType == "A" ? "I" : "A";
      SetType(FSizeProbeType, &TOrvex::SecondProbeAfterType);
      return;
    }
    FLearningSizeInAscii = false;
    if (!FFirstProbeType.empty() && !FSizeProbeType.empty()) {
      const std::string& ascii = FFirstProbeType == "A" ? FFirstProbeReply : Reply;
      const std::string& binary = FFirstProbeType == "A" ? Reply : FFirstProbeReply;
      // The server answers in ASCII mode when it gives a size there, or the
      // same answer as in binary mode (the file is not there); a refusal in
      // ASCII mode that binary mode does not give is about the mode.
      FSizeInAscii = BeginsWith(ascii, '2') || ascii == binary ? sizeAsciiAnswers : sizeAsciiRefuses;
      // The binary answer tells about the file, unless only ASCII gave one.
      const bool asciiOnly = BeginsWith(ascii, '2') && !BeginsWith(binary, '2');
      reply = asciiOnly ? ascii : binary;
      FSizeProbeType = asciiOnly ? "A" : "I";
      FSizeProbeBinary = !asciiOnly;
    }
    FFirstProbeType.clear();
    FFirstProbeReply.clear();
  }
  UploadProbeAnswered(reply);
}

void TOrvex::UploadProbeAnswered(const std::string& Reply) {
  std::int64_t remoteSize = 0;
  if (BeginsWith(Reply, '2')) {
    // A size that cannot be read still says the file is there: the owner
    // decides (overwrite or keep it; a resume from an unknown size cannot
    // be right).
    if (!ParseSizeReply(Reply, remoteSize)) remoteSize = kRemoteSizeUnknown;
    if (remoteSize > 0) UploadRemoteSize = remoteSize;
  } else if (Reply.compare(0, 2, "50") == 0) {
    SizeSupported = false;
  } else if (!FSizeProbeBinary && !(FSizeProbeType == "A" && FSizeInAscii == sizeAsciiAnswers)) {
    // Refused outside binary mode (by a server not known to answer there):
    // the refusal may be about the mode, not the file, so a copy may be
    // there whose size is not known.
    remoteSize = kRemoteSizeUnknown;
  }
  // No size told: a copy that the last listing of the folder shows is
  // there all the same, as far as anyone knows.
  if (!BeginsWith(Reply, '2') && remoteSize == 0 && ListingShowsRemoteFile()) remoteSize = kRemoteSizeUnknown;
  if (remoteSize != 0 && !AskUploadStart(remoteSize)) return;
  SetType(UploadTypeArgument(), &TOrvex::UploadAfterTransferType);
}

void TOrvex::ExistenceAfterType(const std::string& Reply) {
  if (UploadCancelled()) return;
  // Sending a text file in whatever type the server had would change it.
  if (!BeginsWith(Reply, '2')) {
    EndUploadWithError(errCommandFailed, "");
    return;
  }
  SendLine("MDTM " + RemoteName, &TOrvex::UploadExistsReply);
}

void TOrvex::UploadExistsReply(const std::string& Reply) {
  if (UploadCancelled()) return;
  NextStep = &TOrvex::StorCommand;
  const bool there = BeginsWith(Reply, '2');
  if (!there && Reply.compare(0, 3, "550") != 0) {
    // MDTM not served here (500, 502, or a reply that says neither yes nor
    // no): this file and the rest of the session are probed by SIZE in
    // binary mode.
    FMdtmSupported = false;
    StartSizeProbe("I");
    return;
  }
  // A time means a copy is there, of a size not told; "not there" is
  // weighed against the last listing of the folder, as a SIZE reply is.
  if ((there || ListingShowsRemoteFile()) && !AskUploadStart(kRemoteSizeUnknown)) return;
  SetType("A", &TOrvex::UploadAfterTransferType);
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
  FStorAccepted = false;
  FUploadWhole = false;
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
  // The data waits for the server's answer (StorReply).
  SendLine("STOR " + RemoteName, &TOrvex::StorReply);
}

void TOrvex::StorReply(const std::string& Reply) {
  if (BeginsWith(Reply, '1')) {
    Replies.ReplaceOldestHandler(&TOrvex::StorFinalReply);
    AcceptStor();
    return;
  }
  if (BeginsWith(Reply, '2')) {
    // Done at once, without a preliminary reply: the server still takes
    // whatever the data connection brings.
    AcceptStor();
    FinalReplyCame();
    return;
  }
  // Refused before any byte went: the data connection goes quietly and
  // the session goes on with the next file.
  if (Pump) Pump->Stop();
  RefuseTransfer(Reply);
}

void TOrvex::AcceptStor() {
  FStorAccepted = true;
  if (!TransferCommandAnswered()) {
    if (Pump) Pump->Stop();
    return;
  }
  StartPumpWhenReady();
}

void TOrvex::StorFinalReply(const std::string& Reply) {
  LastLineRecv = Reply;
  LastValue = Reply.size() >= 3 ? std::atoi(Reply.substr(0, 3).c_str()) : 0;
  if (BeginsWith(Reply, '1')) return;
  if (BeginsWith(Reply, '2')) {
    // A success reply does not make a whole file of data that never went
    // (the connection ended before the server's yes).
    if (DataClosed && !FUploadWhole && OperationOK) {
      PendingErrorText = kTextUploadCutShort;
      FireError(errDataConnection);
    }
    FinalReplyCame();
    return;
  }
  if (Pump) Pump->Stop();
  RefuseTransfer(Reply);
}

// ----- The data connection -----

void TOrvex::UploadConnected() {
  const int code = DataSocket->LastError;
  if (code != 0) {
    if (Aborting) {
      EndDataConnections();
      return;
    }
    // Before the server has answered STOR: its answer tells what happened
    // (a refusal, as a rule).
    if (!FStorAccepted) {
      if (Pump) Pump->Stop();
      NoteEarlyDataFailure(code);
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
  // No byte goes before the server has said yes to STOR: a refused file's
  // data would only make the server reset the connection.
  if (!FUploadDataUp || !FStorAccepted || FUploadAllSent || !LocalStream || !Pump || Pump->Active()) return;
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
  if (!FUploadDataUp || !FStorAccepted) return;  // STOR not answered yet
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
      FUploadWhole = true;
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
  if (!FStorAccepted && !Aborting) {
    // The server closed the connection before it answered STOR (a refusal
    // is on its way, as a rule): no byte went, nothing failed yet.
    FUploadDataUp = false;
    ListenSocket->Close();
    DataClosed = true;
    return;
  }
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
