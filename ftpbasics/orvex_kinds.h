#pragma once
// The kinds that pass through the FTP engine's events, its enumerations and
// its operation codes. The ordinals are fixed: server types and transfer
// modes are stored in site profiles, and the server type selects the layout
// listing lines are read with, so never renumber a value.
#include <cstdint>
#include <string>

// The kind of FTP server; detected at login unless set beforehand.
enum TOrvexServerType : std::uint8_t {
  ftpstAutoDetect = 0,  // not detected yet
  ftpstDefault = 1,
  ftpstUNIX = 2,
  ftpstULTRIX = 3,
  ftpstClix = 4,
  ftpstChameleon = 5,
  ftpstNCSA = 6,
  ftpstQVT = 7,
  ftpstBSD = 8,
  ftpstSunOS = 9,
  ftpstVmsMultinet = 10,
  ftpstVmsUcx = 11,
  ftpstMVS = 12,
  ftpstVM = 13,
  ftpstVMVPS = 14,
  ftpstMSFTP = 15,
  ftpstNetTerm = 16,
  ftpstServU = 17,
  ftpstWFTPD = 18,
  ftpstWarFTPD = 19,
  ftpstNetware = 20,
  ftpstNetPresenz = 21,
  ftpstOS2 = 22,
  ftpstHP3000 = 23,
  ftpstAS400 = 24,
};
inline constexpr int OrvexServerTypeCount = 25;

// TYPE I goes out only for BinaryTransfer; AutoMode is resolved per file by
// the caller and otherwise travels as TYPE A.
enum TOrvexTransferType : std::uint8_t {
  AsciiTransfer = 0,
  BinaryTransfer = 1,
  AutoMode = 2,
};

// The forms of logging in through a firewall.
enum TOrvexProxyType : std::uint8_t {
  proxyNone = 0,
  proxyHost = 1,
  proxyHostUser = 2,
  proxyOpen = 3,
  proxySite = 4,
  proxyUserSite = 5,
  proxyGateway = 6,
};

// What the engine asks its owner for through OnFtpNeedInfo.
enum TOrvexInfoNeeded : std::uint8_t {
  needAccount = 0,
  needServer = 1,
  needLocalFile = 2,
  needOverwrite = 3,  // answer "Resume", "Overwrite"/empty (overwrite), else skip
  needPassword = 4,
  needUsername = 5,
};

// Progress and status reports (OnFtpInfo and the info listeners). Values 8,
// 16 and 19 are never reported and have no name.
enum FtpInfo : std::uint8_t {
  infoConnected = 0,
  infoDisconnected = 1,
  infoResolving = 2,
  infoReceived = 3,
  infoSent = 4,
  infoBusy = 5,
  infoCanResume = 6,
  infoProgress = 7,
  infoTransferDone = 9,
  infoListingReceived = 10,
  infoLoggedIn = 11,
  infoTransferStart = 12,
  infoListingStart = 13,
  infoFileFound = 14,
  infoCannotResume = 15,
  infoResolved = 17,
  infoNothingToDo = 18,
  infoFileListAborted = 20,
};

// Failure kinds (OnFtpError and the error listeners). Values 13, 14, 16, 19
// and 24 are never reported and have no name.
enum FtpError : std::uint8_t {
  errNone = 0,
  errNetworkDown = 1,
  errInvalidAddress = 2,
  errInternal = 3,
  errWinsock = 4,
  errConnectionAborted = 5,
  errConnectionReset = 6,
  errTimedOut = 7,
  errOutOfSockets = 8,
  errNetworkUnreachable = 9,
  errAddressNotAvailable = 10,
  errConnectionRefused = 11,
  errCommandFailed = 12,
  errResolveFailed = 15,
  errHostUnreachable = 17,
  errNoServer = 18,
  errLocalFile = 20,
  errWriteFailed = 21,
  errReadFailed = 22,
  errNoRemoteFile = 23,
  errServerRefused = 25,
  errLoginFailed = 26,
  errDataConnection = 27,
  errResumeFailed = 28,
  errAccessDenied = 29,
};

// The text FireInfo reports when a report comes without one; empty for the
// kinds that have no default.
std::string FtpInfoDefaultText(FtpInfo Info);

// Names of the values, for logs and test messages; "" for a value without
// a name.
const char* FtpInfoName(FtpInfo Info);
const char* FtpErrorName(FtpError Error);
const char* OrvexServerTypeName(TOrvexServerType Type);

// The error kind and the text that go with a WinSock code of the control
// connection. Code 0 gives errNone and an empty text; a code without a kind
// of its own gives errInternal with the code in its text. Whether a code is a
// failure at all (10038, or 10057 while quitting, are not) is the caller's
// decision, made before it asks here.
struct FtpErrorReport {
  FtpError Kind = errNone;
  std::string Text;
};
FtpErrorReport FtpErrorForWinsockCode(int Code);

// Error texts that several steps of the engine report.
inline constexpr const char* kTextAccessDenied = "Access denied or file not found";
inline constexpr const char* kTextConnectionTimedOut = "Connection timed out";
inline constexpr const char* kTextClosedByServer = "Connection closed by the server";
inline constexpr const char* kTextResumeDownloadFailed = "Failed to resume download of file";
inline constexpr const char* kTextResumeUploadFailed = "Failed to resume upload of file";
inline constexpr const char* kTextUploadAlreadyComplete = "The file on the server is already complete: nothing to resume";

// Operation codes, held in the engine's byte field Operation while an
// operation runs; the completion dispatches on them. Only the named ones in
// the first group are set by an operation of this program; the others keep
// their completions so that the component stays whole.
using TOrvexOperation = std::uint8_t;
inline constexpr TOrvexOperation opIdle = 0;
inline constexpr TOrvexOperation opLogin = 1;
inline constexpr TOrvexOperation opChangeDir = 2;
inline constexpr TOrvexOperation opDownload = 10;
inline constexpr TOrvexOperation opUpload = 12;
inline constexpr TOrvexOperation opList = 14;
inline constexpr TOrvexOperation opNoop = 19;
inline constexpr TOrvexOperation opKeepAliveList = 23;
// Set by no operation of this program.
inline constexpr TOrvexOperation opMakeDir = 3;
inline constexpr TOrvexOperation opMakeDirNested = 4;
inline constexpr TOrvexOperation opRemoveDir = 5;
inline constexpr TOrvexOperation opRemoveDirNested = 6;
inline constexpr TOrvexOperation opDeleteFile = 7;
inline constexpr TOrvexOperation opDeleteFileNested = 8;
inline constexpr TOrvexOperation opIndexFile = 9;           // Download runs inside it
inline constexpr TOrvexOperation opDownloadNested = 11;     // Download skips its own start
inline constexpr TOrvexOperation opUploadNested = 13;       // Upload skips its own start
inline constexpr TOrvexOperation opRename = 15;
inline constexpr TOrvexOperation opRenameNested = 16;
inline constexpr TOrvexOperation opChangeDirNested = 17;
inline constexpr TOrvexOperation opResolveLinks = 18;
inline constexpr TOrvexOperation opFileList = 20;
inline constexpr TOrvexOperation opFileTransfer = 21;
inline constexpr TOrvexOperation opFileTransferNested = 22;

// Notification groups of the listener tables, numbered 1 to 16; each one
// follows the event of the same name.
enum TOrvexNotifyGroup : std::uint8_t {
  ngDirectoryChanged = 1,
  ngDirectoryCreated = 2,
  ngDirectoryDeleted = 3,
  ngFileDeleted = 4,
  ngFileReceived = 5,
  ngFileRenamed = 6,
  ngFileStored = 7,
  ngFtpQuit = 8,
  ngFtpReady = 9,
  ngListingDone = 10,
  ngLoggedIn = 11,
  ngFtpBusy = 12,
  ngAborted = 13,
  ngIndexFileReceived = 14,
  ngResolvedLinks = 15,
  ngFileTransferred = 16,
};

// The form in which a sent command line is reported. A line that begins
// with "PASS " or "ACCT " (the command in any letter case) carries a secret
// and is reported as the command word as sent, a blank and 15 asterisks,
// without its CR LF; every other line is reported as it is.
std::string MaskedCommandText(const std::string& Line);
