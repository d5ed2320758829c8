// The engine's kinds keep their ordinals (site profiles store server types
// and transfer modes by number) and their texts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ftpbasics/orvex_kinds.h"

namespace {

TEST(OrvexKinds, ServerTypeOrdinalsAndNames) {
  struct Case {
    TOrvexServerType type;
    int ordinal;
    const char* name;
  };
  const Case cases[] = {
      {ftpstAutoDetect, 0, "ftpstAutoDetect"}, {ftpstDefault, 1, "ftpstDefault"},
      {ftpstUNIX, 2, "ftpstUNIX"},             {ftpstULTRIX, 3, "ftpstULTRIX"},
      {ftpstClix, 4, "ftpstClix"},             {ftpstChameleon, 5, "ftpstChameleon"},
      {ftpstNCSA, 6, "ftpstNCSA"},             {ftpstQVT, 7, "ftpstQVT"},
      {ftpstBSD, 8, "ftpstBSD"},               {ftpstSunOS, 9, "ftpstSunOS"},
      {ftpstVmsMultinet, 10, "ftpstVmsMultinet"}, {ftpstVmsUcx, 11, "ftpstVmsUcx"},
      {ftpstMVS, 12, "ftpstMVS"},              {ftpstVM, 13, "ftpstVM"},
      {ftpstVMVPS, 14, "ftpstVMVPS"},          {ftpstMSFTP, 15, "ftpstMSFTP"},
      {ftpstNetTerm, 16, "ftpstNetTerm"},      {ftpstServU, 17, "ftpstServU"},
      {ftpstWFTPD, 18, "ftpstWFTPD"},          {ftpstWarFTPD, 19, "ftpstWarFTPD"},
      {ftpstNetware, 20, "ftpstNetware"},      {ftpstNetPresenz, 21, "ftpstNetPresenz"},
      {ftpstOS2, 22, "ftpstOS2"},              {ftpstHP3000, 23, "ftpstHP3000"},
      {ftpstAS400, 24, "ftpstAS400"},
  };
  ASSERT_EQ(std::size(cases), static_cast<size_t>(OrvexServerTypeCount));
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.type), c.ordinal) << c.name;
    EXPECT_STREQ(OrvexServerTypeName(c.type), c.name);
  }
  EXPECT_STREQ(OrvexServerTypeName(static_cast<TOrvexServerType>(25)), "");
}

TEST(OrvexKinds, SmallEnumerationOrdinals) {
  struct Case {
    int value;
    int ordinal;
    const char* name;
  };
  const Case cases[] = {
      {AsciiTransfer, 0, "AsciiTransfer"}, {BinaryTransfer, 1, "BinaryTransfer"},
      {AutoMode, 2, "AutoMode"},           {proxyNone, 0, "proxyNone"},
      {proxyHost, 1, "proxyHost"},         {proxyHostUser, 2, "proxyHostUser"},
      {proxyOpen, 3, "proxyOpen"},         {proxySite, 4, "proxySite"},
      {proxyUserSite, 5, "proxyUserSite"}, {proxyGateway, 6, "proxyGateway"},
      {needAccount, 0, "needAccount"},     {needServer, 1, "needServer"},
      {needLocalFile, 2, "needLocalFile"}, {needOverwrite, 3, "needOverwrite"},
      {needPassword, 4, "needPassword"},   {needUsername, 5, "needUsername"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.ordinal) << c.name;
}

TEST(OrvexKinds, InfoOrdinalsNamesAndDefaultTexts) {
  struct Case {
    FtpInfo info;
    int ordinal;
    const char* name;
    const char* defaultText;
  };
  const Case cases[] = {
      {infoConnected, 0, "infoConnected", ""},
      {infoDisconnected, 1, "infoDisconnected", "Not connected to server"},
      {infoResolving, 2, "infoResolving", ""},
      {infoReceived, 3, "infoReceived", ""},
      {infoSent, 4, "infoSent", ""},
      {infoBusy, 5, "infoBusy", "Already busy"},
      {infoCanResume, 6, "infoCanResume", ""},
      {infoProgress, 7, "infoProgress", ""},
      {infoTransferDone, 9, "infoTransferDone", ""},
      {infoListingReceived, 10, "infoListingReceived", ""},
      {infoLoggedIn, 11, "infoLoggedIn", "Logged in"},
      {infoTransferStart, 12, "infoTransferStart", ""},
      {infoListingStart, 13, "infoListingStart", ""},
      {infoFileFound, 14, "infoFileFound", ""},
      {infoCannotResume, 15, "infoCannotResume",
       "This site cannot resume broken downloads/uploads"},
      {infoResolved, 17, "infoResolved", ""},
      {infoNothingToDo, 18, "infoNothingToDo", ""},
      {infoFileListAborted, 20, "infoFileListAborted",
       "Building \"FileList\" abnormally terminated"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.info), c.ordinal) << c.name;
    EXPECT_STREQ(FtpInfoName(c.info), c.name);
    EXPECT_EQ(FtpInfoDefaultText(c.info), c.defaultText) << c.name;
  }
  // The values that are never reported have neither a name nor a text.
  for (int unnamed : {8, 16, 19}) {
    EXPECT_STREQ(FtpInfoName(static_cast<FtpInfo>(unnamed)), "") << unnamed;
    EXPECT_EQ(FtpInfoDefaultText(static_cast<FtpInfo>(unnamed)), "") << unnamed;
  }
}

TEST(OrvexKinds, ErrorOrdinalsAndNames) {
  struct Case {
    FtpError error;
    int ordinal;
    const char* name;
  };
  const Case cases[] = {
      {errNone, 0, "errNone"},
      {errNetworkDown, 1, "errNetworkDown"},
      {errInvalidAddress, 2, "errInvalidAddress"},
      {errInternal, 3, "errInternal"},
      {errWinsock, 4, "errWinsock"},
      {errConnectionAborted, 5, "errConnectionAborted"},
      {errConnectionReset, 6, "errConnectionReset"},
      {errTimedOut, 7, "errTimedOut"},
      {errOutOfSockets, 8, "errOutOfSockets"},
      {errNetworkUnreachable, 9, "errNetworkUnreachable"},
      {errAddressNotAvailable, 10, "errAddressNotAvailable"},
      {errConnectionRefused, 11, "errConnectionRefused"},
      {errCommandFailed, 12, "errCommandFailed"},
      {errResolveFailed, 15, "errResolveFailed"},
      {errHostUnreachable, 17, "errHostUnreachable"},
      {errNoServer, 18, "errNoServer"},
      {errLocalFile, 20, "errLocalFile"},
      {errWriteFailed, 21, "errWriteFailed"},
      {errReadFailed, 22, "errReadFailed"},
      {errNoRemoteFile, 23, "errNoRemoteFile"},
      {errServerRefused, 25, "errServerRefused"},
      {errLoginFailed, 26, "errLoginFailed"},
      {errDataConnection, 27, "errDataConnection"},
      {errResumeFailed, 28, "errResumeFailed"},
      {errAccessDenied, 29, "errAccessDenied"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.error), c.ordinal) << c.name;
    EXPECT_STREQ(FtpErrorName(c.error), c.name);
  }
  for (int unnamed : {13, 14, 16, 19, 24})
    EXPECT_STREQ(FtpErrorName(static_cast<FtpError>(unnamed)), "") << unnamed;
}

TEST(OrvexKinds, WinsockCodesGiveTheirKindAndText) {
  struct Case {
    int code;
    FtpError kind;
    const char* text;
  };
  const Case cases[] = {
      {0, errNone, ""},
      {10013, errInvalidAddress, "Invalid address specified"},
      {10022, errInternal, ""},
      {10024, errOutOfSockets, "Out of sockets"},
      {10049, errAddressNotAvailable, "Address not available"},
      {10050, errNetworkDown, "Network is down"},
      {10051, errNetworkUnreachable, "Network unreachable"},
      {10052, errWinsock, "General Winsock Error"},
      {10055, errWinsock, "General Winsock Error"},
      {10053, errConnectionAborted, "Connection aborted due to timeout or other failure"},
      {10054, errConnectionReset, "Connection reset by peer"},
      {10057, errConnectionReset, "Connection reset by peer"},
      {10060, errTimedOut, "Connection timed out"},
      {10061, errConnectionRefused, "Connection Refused"},
      {10065, errHostUnreachable, "Host unreachable"},
      {11001, errResolveFailed, "Address resolution error"},
      {11002, errResolveFailed, "Address resolution error"},
      {11003, errResolveFailed, "Address resolution error"},
      {11004, errResolveFailed, "Address resolution error"},
      {10040, errInternal, "Unexpected internal error (WinSock Error Code: 10040)"},
      {11005, errInternal, "Unexpected internal error (WinSock Error Code: 11005)"},
      {10000, errInternal, "Unexpected internal error (WinSock Error Code: 10000)"},
  };
  for (const auto& c : cases) {
    const FtpErrorReport report = FtpErrorForWinsockCode(c.code);
    EXPECT_EQ(report.Kind, c.kind) << c.code;
    EXPECT_EQ(report.Text, c.text) << c.code;
  }
}

TEST(OrvexKinds, SharedErrorTexts) {
  EXPECT_STREQ(kTextAccessDenied, "Access denied or file not found");
  EXPECT_STREQ(kTextConnectionTimedOut, "Connection timed out");
  EXPECT_STREQ(kTextResumeDownloadFailed, "Failed to resume download of file");
  EXPECT_STREQ(kTextResumeUploadFailed, "Failed to resume upload of file");
}

TEST(OrvexKinds, OperationCodes) {
  struct Case {
    TOrvexOperation code;
    int value;
  };
  const Case cases[] = {
      {opIdle, 0},          {opLogin, 1},          {opChangeDir, 2},          {opMakeDir, 3},
      {opMakeDirNested, 4}, {opRemoveDir, 5},      {opRemoveDirNested, 6},    {opDeleteFile, 7},
      {opDeleteFileNested, 8}, {opIndexFile, 9},   {opDownload, 10},          {opDownloadNested, 11},
      {opUpload, 12},       {opUploadNested, 13},  {opList, 14},              {opRename, 15},
      {opRenameNested, 16}, {opChangeDirNested, 17}, {opResolveLinks, 18},    {opNoop, 19},
      {opFileList, 20},     {opFileTransfer, 21},  {opFileTransferNested, 22}, {opKeepAliveList, 23},
  };
  std::set<int> seen;
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.code), c.value);
    EXPECT_TRUE(seen.insert(c.code).second) << "code used twice: " << c.value;
  }
}

TEST(OrvexKinds, NotifyGroupNumbers) {
  const TOrvexNotifyGroup groups[] = {
      ngDirectoryChanged, ngDirectoryCreated, ngDirectoryDeleted, ngFileDeleted,
      ngFileReceived,     ngFileRenamed,      ngFileStored,       ngFtpQuit,
      ngFtpReady,         ngListingDone,      ngLoggedIn,         ngFtpBusy,
      ngAborted,          ngIndexFileReceived, ngResolvedLinks,   ngFileTransferred,
  };
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<int>(groups[i]), i + 1);
}

}  // namespace
