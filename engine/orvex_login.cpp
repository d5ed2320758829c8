// Connecting and logging in: the connect step (firewall in place of the
// server, host lookup, connect), the welcome, and the login commands of
// every firewall form with their replies.
#include <string>

#include "engine/data_channel_text.h"
#include "engine/orvex.h"
#include "engine/shared_settings.h"

namespace {

const char* const kTextUnsafeLogin =
    "Login refused: a user name, password, account or server holds a line break or a NUL byte";
const char* const kTextGatewayLogin = "Login refused: the gateway firewall form has no login commands";

std::string Trimmed(const std::string& Text) {
  std::size_t b = 0, e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
  return Text.substr(b, e - b);
}

std::string Lower(std::string Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

char First(const std::string& Reply) { return Reply.empty() ? '\0' : Reply[0]; }

}  // namespace

// ----- Connect and the connect step -----

void TOrvex::Connect() {
  BeginRun();
  Quitting = false;
  Restoring = false;
  Busy = false;
  LoggedIn = false;
  AttemptsLeft = 0;
  // Every value that goes into a login line is checked before anything
  // happens: a line break in one would add commands of its own.
  for (const std::string& value : {Username, Password, Account, ProxyUsername, ProxyPassword, ProxyServer, Server()}) {
    if (!HoldsLineBreakOrNul(value)) continue;
    PendingErrorText = kTextUnsafeLogin;
    FireError(errLoginFailed);
    Operation = opIdle;
    FinishOperation();
    return;
  }
  try {
    TOwnerCall ownerTime(*this);  // the dial-up question and the dialling
    DialIfNeeded(Owner(), false);
  } catch (...) {
    // Connecting may work all the same (a network without dial-up).
  }
  StartConnect();
}

void TOrvex::StartConnect() {
  Reconnecting = false;
  if (Busy) {
    FireInfo(infoBusy, "");
    return;
  }
  ++FConnectSteps;
  BeginRun();
  LastError = 0;
  CurrentDirectory.clear();
  ResetReplyReader();
  ErrorKind = errNone;
  OperationOK = true;
  SizeSupported = true;
  FSizeInAscii = sizeAsciiUnknown;
  FMdtmSupported = true;
  NoopSupported = true;
  LastTypeSent.clear();
  --AttemptsLeft;
  FLoginRefused = false;

  // The old connection goes without notices; until the new one is up
  // nothing may be sent and nothing kept alive.
  ResetSocket();
  ServerConnected = false;
  if (KeepAliveTimer) KeepAliveTimer->SetEnabled(false);

  // An earlier attempt through the firewall may have ended before its
  // welcome: the target goes back first, so the firewall is never taken
  // for the target.
  RestoreTarget();
  if (Trimmed(ProxyServer).empty()) {
    ProxyType = proxyNone;
  } else if (ProxyType != proxyNone) {
    TargetServer = Server();
    TargetPort = Port;
    SetServer(ProxyServer);
    Port = static_cast<std::uint16_t>(ProxyPort & 0xFFFF);
    FFirewallInPlace = true;
  }

  if (Server().empty()) {
    std::string answer;
    NeedInfo(needServer, answer);
    answer = Trimmed(answer);
    if (answer.empty() || HoldsLineBreakOrNul(answer)) {
      if (!answer.empty()) PendingErrorText = kTextUnsafeLogin;
      FireError(answer.empty() ? errNoServer : errLoginFailed);
      Operation = opIdle;
      FinishOperation();
      return;
    }
    SetServer(answer);
  }
  if (Port == 0) Port = 21;

  if (!IPAddress.empty()) {
    SetAddress(IPAddress);
    SetPort(Port);
    TOrvexSocket::Connect();
  } else {
    FireInfo(infoResolving, HostName);
    ResolveHost(HostName);
  }
  if (CheckSocketError()) ConnectAttemptFailed();
}

void TOrvex::HostResolved() {
  if (CheckSocketError()) {
    ConnectAttemptFailed();
    return;
  }
  UseResolved();
  SetPort(Port);
  IPAddress = AddressText();
  FireInfo(infoResolved, IPAddress);
  TOrvexSocket::Connect();
  if (CheckSocketError()) ConnectAttemptFailed();
}

void TOrvex::ControlConnected(plat::TObject*) {
  if (CheckSocketError()) {
    ConnectAttemptFailed();
    return;
  }
  FireInfo(infoConnected, IPAddress);
  ServerConnected = true;
  ResetReplyReader();
  Replies.ReplaceOldestHandler(&TOrvex::WelcomeReply);
  // A server that takes the connection and never greets must not hold the
  // login for ever: silence ends it with the time-out error.
  ArmInactivityWatch();
}

void TOrvex::ControlTimedOut(plat::TObject*) {
  PendingErrorText = kTextConnectionTimedOut;
  FailSession(errTimedOut);
  ConnectAttemptFailed();
}

void TOrvex::RestoreTarget() {
  if (!FFirewallInPlace) return;
  FFirewallInPlace = false;
  SetServer(TargetServer);
  Port = static_cast<std::uint16_t>(TargetPort & 0xFFFF);
}

void TOrvex::ConnectAttemptFailed() {
  RestoreTarget();
  // A reconnection attempt that never reached the server is one attempt
  // used up: the next one follows (or the question, when none are left),
  // rather than leaving the engine disconnected without a word.
  if (Restoring) {
    if (Quitting) return;
    FLoggedInAtLoss = false;
    TryReconnect();
    return;
  }
  // A login that never reached the server ends like every failed login:
  // after the error, "Disconnected", OnFtpQuit and OnFtpReady.
  ReportDisconnect();
}

// ----- Welcome and login replies -----

void TOrvex::WelcomeReply(const std::string& Reply) {
  // A preliminary reply ("120 ready in a minute"): the greeting follows.
  if (First(Reply) == '1') return;
  if (OpenPathState != 0)
    OpenPathState = 2;
  else
    Operation = opLogin;
  if (First(Reply) != '2') {
    RefuseLogin(errServerRefused, Reply);
    return;
  }
  if (Username.empty()) NeedInfo(needUsername, Username);
  if (ProxyType != proxyNone)
    RestoreTarget();
  else
    ServerHints(Reply);

  const std::string port = std::to_string(Port);
  switch (ProxyType) {
    case proxyNone:
      SendLoginLine("USER " + Username, &TOrvex::UserReply);
      break;
    case proxyHost:
      SendLoginLine("HOST " + Server(), &TOrvex::HostReply);
      break;
    case proxyHostUser:
      if (Port == 21)
        SendLoginLine("USER " + Server() + "!" + Username, &TOrvex::UserReply);
      else
        SendLoginLine("USER " + Server() + ":" + port + "!" + Username, &TOrvex::UserReply);
      break;
    case proxyOpen:
      SendLoginLine("OPEN " + Server(), &TOrvex::OpenReply);
      break;
    case proxySite:
      if (ProxyUsername.empty()) NeedInfo(needUsername, ProxyUsername);
      SendLoginLine("USER " + ProxyUsername, &TOrvex::ProxyUserReply);
      break;
    case proxyUserSite:
      if (Port == 21)
        SendLoginLine("USER " + Username + "@" + Server(), &TOrvex::UserReply);
      else
        SendLoginLine("USER " + Username + "@" + Server() + ":" + port, &TOrvex::UserReply);
      break;
    case proxyGateway:
    default:
      // No login form is known for it: waiting would never end.
      RefuseLogin(errLoginFailed, kTextGatewayLogin);
      break;
  }
}

void TOrvex::AcceptedUserStep() {
  if (ServerType == ftpstAutoDetect)
    SendLoginLine("SYST", &TOrvex::SystReply);
  else
    StartResumeProbe();
}

void TOrvex::UserReply(const std::string& Reply) {
  switch (First(Reply)) {
    case '2':
      ServerHints(Reply);
      AcceptedUserStep();
      return;
    case '3':
      ServerHints(Reply);
      if (Password.empty()) NeedInfo(needPassword, Password);
      SendLoginLine("PASS " + Password, &TOrvex::PassReply);
      return;
    default:
      RefuseLogin(errLoginFailed, Reply);
  }
}

void TOrvex::PassReply(const std::string& Reply) {
  ServerHints(Reply);
  switch (First(Reply)) {
    case '2':
      AcceptedUserStep();
      return;
    case '3':
      if (Account.empty()) NeedInfo(needAccount, Account);
      SendLoginLine("ACCT " + Account, &TOrvex::AcctReply);
      return;
    default:
      RefuseLogin(errLoginFailed, Reply);
  }
}

void TOrvex::AcctReply(const std::string& Reply) {
  ServerHints(Reply);
  if (First(Reply) == '2')
    AcceptedUserStep();
  else
    RefuseLogin(errLoginFailed, Reply);
}

void TOrvex::HostReply(const std::string& Reply) {
  ServerHints(Reply);
  // Like every FTP command, HOST succeeds with 2xx; 3xx asks for more.
  if (First(Reply) == '2' || First(Reply) == '3')
    SendLoginLine("USER " + Username, &TOrvex::UserReply);
  else
    RefuseLogin(errServerRefused, Reply);
}

void TOrvex::OpenReply(const std::string& Reply) {
  ServerHints(Reply);
  if (First(Reply) == '2')
    SendLoginLine("USER " + Username, &TOrvex::UserReply);
  else
    RefuseLogin(errServerRefused, Reply);
}

void TOrvex::ProxyUserReply(const std::string& Reply) {
  ServerHints(Reply);
  switch (First(Reply)) {
    case '2':
      SendLoginLine("SITE " + Server(), &TOrvex::SiteReply);
      return;
    case '3':
      if (ProxyPassword.empty()) NeedInfo(needPassword, ProxyPassword);
      SendLoginLine("PASS " + ProxyPassword, &TOrvex::ProxyPassReply);
      return;
    default:
      RefuseLogin(errLoginFailed, Reply);
  }
}

void TOrvex::ProxyPassReply(const std::string& Reply) {
  ServerHints(Reply);
  if (First(Reply) == '2')
    SendLoginLine("SITE " + Server(), &TOrvex::SiteReply);
  else
    RefuseLogin(errLoginFailed, Reply);
}

void TOrvex::SiteReply(const std::string& Reply) {
  ServerHints(Reply);
  if (First(Reply) == '2')
    SendLoginLine("USER " + Username, &TOrvex::UserReply);
  else
    RefuseLogin(errCommandFailed, Reply);
}

void TOrvex::ServerHints(const std::string& Reply) {
  if (ServerType != ftpstAutoDetect) return;
  if (Reply.find("NetTerm FTP server") != std::string::npos)
    ServerType = ftpstNetTerm;
  else if (Lower(Reply).find("chameleon ftp server") != std::string::npos)
    ServerType = ftpstChameleon;
}

// ----- Refusals -----

bool TOrvex::SendLoginLine(const std::string& Line, TOrvexReplyHandler Handler) {
  if (HoldsLineBreakOrNul(Line)) {
    RefuseLogin(errLoginFailed, kTextUnsafeLogin);
    return false;
  }
  return SendLine(Line, std::move(Handler));
}

void TOrvex::RefuseLogin(FtpError Kind, const std::string& Text) {
  // A refusal is the server's answer, not a broken link: it is reported
  // (also during a reconnection, which is otherwise silent) and the same
  // credentials are not tried again.
  Restoring = false;
  FLoginRefused = true;
  PendingErrorText = Text;
  FailSession(Kind);
  FLoginRefused = false;
  RestoreTarget();
}
