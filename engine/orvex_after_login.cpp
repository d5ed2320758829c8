// The end of the login: server-kind detection by SYST, the resume probe
// with two "REST 0" under TYPE I, the initial folder by CWD or PWD, and
// "Logged in".
#include <string>

#include "engine/data_channel_text.h"
#include "engine/orvex.h"
#include "ftpbasics/orvex_paths.h"
#include "engine/syst_reply.h"

namespace {

const char* const kTextCanResume = "This site can resume broken downloads/uploads";
const char* const kTextUnsafeFolder = "Initial folder refused: it holds a line break or a NUL byte";

char First(const std::string& Reply) { return Reply.empty() ? '\0' : Reply[0]; }

bool Holds(const std::string& Text, const char* Word) { return Text.find(Word) != std::string::npos; }

}  // namespace

TOrvexServerType ServerTypeFromSystReply(const std::string& Reply) {
  std::string text = Reply.size() > 4 ? Reply.substr(4, 99) : std::string();
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The order matters: a text naming both UNIX and BSD is UNIX.
  struct Row {
    const char* word;
    TOrvexServerType type;
  };
  static const Row rows[] = {
      {"UNIX", ftpstUNIX},     {"HP3000", ftpstHP3000}, {"MPE", ftpstHP3000},       {"AS400", ftpstAS400},
      {"AS/400", ftpstAS400},  {"OS/400", ftpstAS400},  {"OS-400", ftpstAS400},     {"OS400", ftpstAS400},
      {"OS2", ftpstOS2},       {"OS/2", ftpstOS2},      {"BSD", ftpstBSD},          {"SUNOS", ftpstSunOS},
      {"CLIX", ftpstClix},     {"ULTRIX", ftpstULTRIX}, {"MVS", ftpstMVS},          {"QVT", ftpstQVT},
      {"NCSA", ftpstNCSA},     {"WFTPD", ftpstWFTPD},   {"WINDOWS_NT", ftpstMSFTP}, {"CHAMELEON", ftpstChameleon},
  };
  for (const Row& row : rows)
    if (Holds(text, row.word)) return row.type;
  if (Holds(text, "VMS")) return Holds(text, "MULTINET") ? ftpstVmsMultinet : ftpstVmsUcx;
  if (Holds(text, "VM")) return Holds(text, "VPS") ? ftpstVMVPS : ftpstVM;
  return ftpstDefault;
}

void TOrvex::SystReply(const std::string& Reply) {
  if (First(Reply) == '5')
    ServerType = ftpstDefault;
  else if (ServerType == ftpstAutoDetect)
    ServerType = ServerTypeFromSystReply(Reply);
  StartResumeProbe();
}

void TOrvex::StartResumeProbe() {
  // Asked under TYPE I: some servers refuse every REST in ASCII mode (the
  // mode after login), which says nothing about resuming binary transfers.
  SetType("I", &TOrvex::ResumeProbeAfterType);
}

void TOrvex::ResumeProbeAfterType(const std::string&) {
  // A refused TYPE I leaves the type unknown; the probe goes out anyway.
  SendLine("REST 0", &TOrvex::RestReply);
}

void TOrvex::RestReply(const std::string& Reply) {
  if (First(Reply) == '3') {
    CanResume = true;
    FireInfo(infoCanResume, kTextCanResume);
  } else {
    CanResume = false;
    FireInfo(infoCannotResume, "");
  }
  SendLine("REST 0", &TOrvex::SecondRestReply);
}

void TOrvex::SecondRestReply(const std::string&) {
  // A path to open takes the place of the initial folder.
  if (OpenPathState >= 1) {
    OpenPathStart();
    return;
  }
  if (!InitialDirectory.empty() && SetInitialDirOnLogin) {
    const std::string folder = SetTrailingSlash(InitialDirectory, false);
    if (!HoldsLineBreakOrNul(folder)) {
      SendLine("CWD " + folder, &TOrvex::InitialCwdReply);
      return;
    }
    // Never sent; the login stays in the server's login folder, as after a
    // refused CWD, but the owner hears why.
    PendingErrorText = kTextUnsafeFolder;
    FireError(errCommandFailed);
  }
  SendLine("PWD", &TOrvex::LoginPwdReply);
}

void TOrvex::InitialCwdReply(const std::string& Reply) {
  if (First(Reply) == '2' && Reply.find('"') != std::string::npos) {
    CurrentDirectory = FolderFromReply(Reply);
    FireInfo(infoLoggedIn, "");
    FinishOperation();
    return;
  }
  SendLine("PWD", &TOrvex::LoginPwdReply);
}

void TOrvex::LoginPwdReply(const std::string& Reply) {
  ServerHints(Reply);
  if (First(Reply) != '2') {
    // Reported like a refused PWD of a folder change: the connection stays
    // up and the login completes in whatever folder the server chose.
    PendingErrorText = Reply;
    FireError(errCommandFailed);
  } else {
    std::string lower = Reply;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool hp3000Session = ServerType == ftpstHP3000 && Holds(lower, "current session");
    if (!hp3000Session) {
      CurrentDirectory = FolderFromReply(Reply);
      if (ServerType == ftpstNetTerm || ServerType == ftpstServU) CurrentDirectory = LocalToRemotePath(CurrentDirectory);
    }
  }
  FireInfo(infoLoggedIn, "");
  FinishOperation();
}
