#include "ftpbasics/orvex_kinds.h"

#include <cctype>

#include "ftpbasics/secret_mask.h"

std::string FtpInfoDefaultText(FtpInfo Info) {
  switch (Info) {
    case infoDisconnected:
      return "Not connected to server";
    case infoBusy:
      return "Already busy";
    case infoLoggedIn:
      return "Logged in";
    case infoCannotResume:
      return "This site cannot resume broken downloads/uploads";
    case infoFileListAborted:
      return "Building \"FileList\" abnormally terminated";
    default:
      return std::string();
  }
}

const char* FtpInfoName(FtpInfo Info) {
  switch (Info) {
    case infoConnected: return "infoConnected";
    case infoDisconnected: return "infoDisconnected";
    case infoResolving: return "infoResolving";
    case infoReceived: return "infoReceived";
    case infoSent: return "infoSent";
    case infoBusy: return "infoBusy";
    case infoCanResume: return "infoCanResume";
    case infoProgress: return "infoProgress";
    case infoTransferDone: return "infoTransferDone";
    case infoListingReceived: return "infoListingReceived";
    case infoLoggedIn: return "infoLoggedIn";
    case infoTransferStart: return "infoTransferStart";
    case infoListingStart: return "infoListingStart";
    case infoFileFound: return "infoFileFound";
    case infoCannotResume: return "infoCannotResume";
    case infoResolved: return "infoResolved";
    case infoNothingToDo: return "infoNothingToDo";
    case infoFileListAborted: return "infoFileListAborted";
  }
  return "";
}

const char* FtpErrorName(FtpError Error) {
  switch (Error) {
    case errNone: return "errNone";
    case errNetworkDown: return "errNetworkDown";
    case errInvalidAddress: return "errInvalidAddress";
    case errInternal: return "errInternal";
    case errWinsock: return "errWinsock";
    case errConnectionAborted: return "errConnectionAborted";
    case errConnectionReset: return "errConnectionReset";
    case errTimedOut: return "errTimedOut";
    case errOutOfSockets: return "errOutOfSockets";
    case errNetworkUnreachable: return "errNetworkUnreachable";
    case errAddressNotAvailable: return "errAddressNotAvailable";
    case errConnectionRefused: return "errConnectionRefused";
    case errCommandFailed: return "errCommandFailed";
    case errResolveFailed: return "errResolveFailed";
    case errHostUnreachable: return "errHostUnreachable";
    case errNoServer: return "errNoServer";
    case errLocalFile: return "errLocalFile";
    case errWriteFailed: return "errWriteFailed";
    case errReadFailed: return "errReadFailed";
    case errNoRemoteFile: return "errNoRemoteFile";
    case errServerRefused: return "errServerRefused";
    case errLoginFailed: return "errLoginFailed";
    case errDataConnection: return "errDataConnection";
    case errResumeFailed: return "errResumeFailed";
    case errAccessDenied: return "errAccessDenied";
  }
  return "";
}

const char* OrvexServerTypeName(TOrvexServerType Type) {
  static const char* const kNames[OrvexServerTypeCount] = {
      "ftpstAutoDetect", "ftpstDefault",     "ftpstUNIX",    "ftpstULTRIX",   "ftpstClix",
      "ftpstChameleon",  "ftpstNCSA",        "ftpstQVT",     "ftpstBSD",      "ftpstSunOS",
      "ftpstVmsMultinet", "ftpstVmsUcx",     "ftpstMVS",     "ftpstVM",       "ftpstVMVPS",
      "ftpstMSFTP",      "ftpstNetTerm",     "ftpstServU",   "ftpstWFTPD",    "ftpstWarFTPD",
      "ftpstNetware",    "ftpstNetPresenz",  "ftpstOS2",     "ftpstHP3000",   "ftpstAS400"};
  const int index = static_cast<int>(Type);
  return index < OrvexServerTypeCount ? kNames[index] : "";
}

FtpErrorReport FtpErrorForWinsockCode(int Code) {
  switch (Code) {
    case 0: return {errNone, ""};
    case 10013: return {errInvalidAddress, "Invalid address specified"};
    case 10022: return {errInternal, ""};
    case 10024: return {errOutOfSockets, "Out of sockets"};
    case 10049: return {errAddressNotAvailable, "Address not available"};
    case 10050: return {errNetworkDown, "Network is down"};
    case 10051: return {errNetworkUnreachable, "Network unreachable"};
    case 10052:
    case 10055: return {errWinsock, "General Winsock Error"};
    case 10053: return {errConnectionAborted, "Connection aborted due to timeout or other failure"};
    case 10054:
    case 10057: return {errConnectionReset, "Connection reset by peer"};
    case 10060: return {errTimedOut, kTextConnectionTimedOut};
    case 10061: return {errConnectionRefused, "Connection Refused"};
    case 10065: return {errHostUnreachable, "Host unreachable"};
    case 11001:
    case 11002:
    case 11003:
    case 11004: return {errResolveFailed, "Address resolution error"};
    default:
      return {errInternal,
              "Unexpected internal error (WinSock Error Code: " + std::to_string(Code) + ")"};
  }
}

namespace {

bool StartsWithCommand(const std::string& Line, const char* Command) {
  // Command is four capital letters; Line must hold them in any case and a
  // blank after them.
  if (Line.size() < 5 || Line[4] != ' ') return false;
  for (int i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(Line[i])) != Command[i]) return false;
  return true;
}

}  // namespace

std::string MaskedCommandText(const std::string& Line) {
  if (StartsWithCommand(Line, "PASS") || StartsWithCommand(Line, "ACCT"))
    return Line.substr(0, 5) + std::string(kSecretMask);
  return Line;
}
