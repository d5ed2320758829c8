// Changing and listing remote folders: CWD with the folder learnt from the
// reply or from PWD, the listing into NewFiles/NewFolders (copied into
// Files/Folders by the completion), the keep-alive listing that keeps
// nothing, and the directory cache written after a listing.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "engine/data_channel_text.h"
#include "engine/orvex.h"
#include "ftpbasics/orvex_paths.h"
#include "listings/dir_cache.h"
#include "listings/list_parse.h"
#include "platform/socket_reset.h"

namespace {

const char* const kTextBadFolderName = "Folder name holds a line break or a NUL byte";
const char* const kTextBadFileMask = "File mask holds a line break or a NUL byte";
const char* const kTextListingLineTooLong = "Listing line longer than 64 KiB dropped";
const char* const kTextListingTooLong = "Listing too long: the entries read so far are kept";
const char* const kKeepAlivePattern = "*.nomatch.*";

bool BeginsWith(const std::string& Reply, char c) { return !Reply.empty() && Reply[0] == c; }

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool BlankOrControlOnly(const std::string& Text) {
  for (char c : Text)
    if (!IsBlankOrControl(c)) return false;
  return true;
}

}  // namespace

void TOrvex::InstallFolderSteps() {
  ChangeDirStep = [this](const std::string& Folder) { ChangeDir(Folder); };
  WriteCacheStep = [this] { SaveDirCache(); };
  CwdReplyStep = &TOrvex::CwdReply;
  KeepAliveListStep = [this] { KeepAliveList(); };
}

// ----- Changing the folder -----

void TOrvex::ChangeDir(const std::string& Folder) {
  if (!BeginOperation()) return;
  Operation = opChangeDir;
  std::string folder = Folder;
  if (BlankOrControlOnly(folder)) {
    folder = "/";
  } else if (HoldsLineBreakOrNul(folder)) {
    // Folder names come from listings that others can write: a line break
    // would add a command of its own. Nothing is sent.
    PendingErrorText = kTextBadFolderName;
    FireError(errCommandFailed);
    FinishOperation();
    return;
  } else if (ServerType == ftpstHP3000 && folder.find('/') == std::string::npos) {
    folder = SetTrailingSlash(CurrentDirectory, true) + folder;
  }
  SendLine("CWD " + SetTrailingSlash(folder, false), &TOrvex::CwdReply);
  if (!Asynchronous()) WaitWhileBusy();
}

void TOrvex::CwdReply(const std::string& Reply) {
  if (BeginsWith(Reply, '2')) {
    const std::string folder = FolderFromReply(Reply);
    if (!folder.empty()) {
      CurrentDirectory = folder;
      FolderChangeDone();
      return;
    }
    // The reply names no folder that can be read: ask for it.
    SendLine("PWD", &TOrvex::PwdReply);
    return;
  }
  // The server's folder did not change, so neither does ours.
  PendingErrorText = kTextAccessDenied;
  FireError(errAccessDenied);
  FolderChangeDone();
}

void TOrvex::PwdReply(const std::string& Reply) {
  if (BeginsWith(Reply, '2')) {
    CurrentDirectory = FolderFromReply(Reply);
    if (ServerType == ftpstNetTerm || ServerType == ftpstServU) CurrentDirectory = LocalToRemotePath(CurrentDirectory);
  } else {
    FireError(errCommandFailed);
  }
  FolderChangeDone();
}

void TOrvex::FolderChangeDone() {
  if (Operation == opFileList)
    FileListCwdDone = true;
  else
    FinishOperation();
}

// ----- Listing -----

void TOrvex::List() {
  if (DoingCancel || !LoggedIn) return;
  // Served from the cache only while nothing else runs: setting the code
  // under a running operation would complete that one as a listing.
  if (Cache && !Busy) {
    TOrvexFileInfoList folders, files;
    if (ReadDirCache(DirCacheFileName(Server(), Username, CurrentDirectory, Port, true), folders, CacheExpire) &&
        ReadDirCache(DirCacheFileName(Server(), Username, CurrentDirectory, Port, false), files, CacheExpire)) {
      Folders->Assign(folders);
      Files->Assign(files);
      FilesFolder = CurrentDirectory;
      Operation = opList;
      ListedFromCache = true;
      FinishOperation();
      return;
    }
  }
  if (!BeginOperation()) return;
  Operation = opList;
  ListedFromCache = false;
  // The completion moves the new lists into Files and Folders, whatever
  // the listing's outcome.
  FilesFolder = CurrentDirectory;
  // A listing that fails before LIST must not hand the previous folder's
  // entries on as this one's.
  NewFiles->Clear();
  NewFolders->Clear();
  if (HoldsLineBreakOrNul(FileMask)) {
    PendingErrorText = kTextBadFileMask;
    FireError(errCommandFailed);
    FinishOperation();
    return;
  }
  SetType("A", &TOrvex::ListDataChannel);
  if (!Asynchronous()) WaitWhileBusy();
}

void TOrvex::KeepAliveList() {
  if (HoldsLineBreakOrNul(FileMask)) {
    PendingErrorText = kTextBadFileMask;
    FireError(errCommandFailed);
    FinishOperation();
    return;
  }
  SetType("A", &TOrvex::KeepAliveDataChannel);
}

void TOrvex::ListDataChannel(const std::string& Reply) {
  FinalReplySeen = false;
  DataClosed = false;
  NextStep = &TOrvex::ListCommand;
  OpenDataChannel(Reply);
}

void TOrvex::KeepAliveDataChannel(const std::string& Reply) {
  FinalReplySeen = false;
  DataClosed = false;
  NextStep = &TOrvex::KeepAliveListCommand;
  OpenDataChannel(Reply);
}

void TOrvex::ListCommand(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    FireError(errCommandFailed);
    FinishTransfer();
    return;
  }
  FListingKeepsEntries = true;
  FListingLineSkipped = false;
  FListingCutShort = false;
  BindDataHandlers({&TOrvex::ListingRead, nullptr, &TOrvex::ListingClosed, &TOrvex::DataConnected});
  NewFiles->Clear();
  NewFolders->Clear();
  ClearPendingVmsLine();  // a VMS name held back by an earlier listing is no part of this one
  // Formats and the time now, read once for all the listing's dates.
  FListingDates = std::make_unique<TListingDates>();
  if (!SendLine(FileMask.empty() ? std::string("LIST") : "LIST " + FileMask, &TOrvex::ListReply)) return;
  FireInfo(infoListingStart, "");
}

void TOrvex::KeepAliveListCommand(const std::string& Reply) {
  if (!BeginsWith(Reply, '2')) {
    FireError(errCommandFailed);
    FinishTransfer();
    return;
  }
  FListingKeepsEntries = false;
  FListingLineSkipped = false;
  FListingCutShort = false;
  BindDataHandlers({&TOrvex::KeepAliveListRead, nullptr, &TOrvex::ListingClosed, &TOrvex::DataConnected});
  SendLine(std::string("LIST ") + kKeepAlivePattern + FileMask, &TOrvex::KeepAliveListReply);
}

void TOrvex::ListReply(const std::string& Reply) {
  if (BeginsWith(Reply, '1')) {
    TransferCommandAnswered();  // the data connection opens; the final reply follows
    return;
  }
  if (BeginsWith(Reply, '2')) {
    if (!FTransferAnswered && !TransferCommandAnswered()) return;
    FinalReplyCame();
    return;
  }
  // Refused (or aborted: 426), in the server's words. What has arrived
  // stays in the new lists.
  RefuseTransfer(Reply);
}

void TOrvex::KeepAliveListReply(const std::string& Reply) {
  // The pattern matches nothing on purpose, and some servers answer that
  // with a refusal ("550 No such file or directory."): the exchange has
  // kept the connection alive all the same, so the reply (already in the
  // log) is no error for the user. A server that ends the session (421)
  // is still told.
  if (Reply.size() >= 1 && (Reply[0] == '4' || Reply[0] == '5') && Reply.compare(0, 3, "421") != 0) {
    FinishTransfer();
    return;
  }
  ListReply(Reply);
}

void TOrvex::ListingRead() { ReadListingData(true); }

void TOrvex::KeepAliveListRead() { ReadListingData(false); }

void TOrvex::ReadListingData(bool KeepEntries) {
  FListingKeepsEntries = KeepEntries;
  char* buffer = DataReceiveBuffer.data();
  DataSocket->LastError = 0;  // an orderly end reads 0 bytes and sets no code
  const int n = DataSocket->Receive(buffer, OrvexReceiveBufferSize);
  if (CheckDataSocketError()) return;
  if (n <= 0) return;
  const std::int64_t before = BytesTransferred;
  BytesTransferred += n;
  if (FListingCutShort) return;  // the rest of a listing that went past its limits
  // Only the bytes within the limit are read as lines: what is kept then
  // does not depend on how the data happened to be split into reads.
  const std::int64_t allowed = std::clamp<std::int64_t>(MaxListingBytes - before, 0, n);
  const std::uint32_t generation = DataGeneration;
  SplitListingText(
      PartialListLine, FListingLineSkipped, std::string_view(buffer, static_cast<std::size_t>(allowed)),
      [this, generation](const std::string& Line) {
        // A handler of a report may have ended the transfer.
        if (generation == DataGeneration && !FListingCutShort) TakeListingLine(Line);
      },
      [this, generation] {
        if (generation != DataGeneration || FListingCutShort) return;
        PendingErrorText = kTextListingLineTooLong;
        FireError(errDataConnection);
      });
  if (generation == DataGeneration && !FListingCutShort && BytesTransferred > MaxListingBytes) CutListingShort();
}

void TOrvex::CutListingShort() {
  // What was read is kept; the server is told by a reset that the rest is
  // not wanted, and the listing ends with its final reply as usual.
  FListingCutShort = true;
  PartialListLine.clear();
  PendingErrorText = kTextListingTooLong;
  FireError(errDataConnection);
  if (DataSocket->SocketHandle != plat::INVALID_SOCKET) plat::SetResetOnClose(DataSocket->SocketHandle, true);
  DataSocket->Close();  // ListingClosed runs
}

void TOrvex::TakeListingLine(const std::string& Line) {
  FireInfo(infoProgress, Line);
  if (!FListingKeepsEntries) return;
  if (static_cast<std::int64_t>(NewFiles->Count()) + NewFolders->Count() >= MaxListingEntries) {
    CutListingShort();
    return;
  }
  std::optional<TListingDatesInUse> dates;
  if (FListingDates) dates.emplace(*FListingDates);
  try {
    std::string name, size, date, link, attributes;
    bool isDir = false;
    if (!ParseListLine(ServerType, Line, name, size, date, link, attributes, isDir)) return;
    if (!isDir) {
      if (attributes.empty()) attributes = "-";
      NewFiles->Add(std::move(name), std::move(attributes), std::move(date), size, std::move(link), "");
      FireInfo(infoFileFound, "File");
    } else if (name != "." && name != "..") {
      if (attributes.empty()) attributes = "d";
      NewFolders->Add(std::move(name), std::move(attributes), std::move(date), size, std::move(link), "");
      FireInfo(infoFileFound, "Folder");
    }
  } catch (const std::exception&) {
    // A line that a layout cannot take (an impossible date) is dropped.
  }
}

void TOrvex::ListingClosed() {
  DataSocket->Close();
  ListenSocket->Close();
  // The last line may end without a line end; it is whole now.
  const std::uint32_t generation = DataGeneration;
  FlushListingText(
      PartialListLine,
      [this, generation](const std::string& Line) {
        if (generation == DataGeneration) TakeListingLine(Line);
      },
      [this, generation] {
        if (generation != DataGeneration) return;
        PendingErrorText = kTextListingLineTooLong;
        FireError(errDataConnection);
      });
  if (generation != DataGeneration) return;
  FireInfo(infoListingReceived, "");
  FireInfo(infoTransferDone, "");
  DataEnded();
}

void TOrvex::SaveDirCache() {
  if (!FileMask.empty() || !OperationOK) return;
  WriteDirCache(DirCacheFileName(Server(), Username, CurrentDirectory, Port, true), *Folders);
  WriteDirCache(DirCacheFileName(Server(), Username, CurrentDirectory, Port, false), *Files);
}
