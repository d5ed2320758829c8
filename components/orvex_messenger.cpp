#include "components/orvex_messenger.h"

#include "components/field_list.h"
#include "platform/date_time.h"

namespace {

const char* const CRLF = "\r\n";

struct KindLook {
  const char* Prefix;
  plat::TColor Classic;
  plat::TColor Orvex;  // msgOrvex and msgOrvexTime
};

KindLook LookOf(int Kind) {
  switch (Kind) {
    case mkSent:
      return {kMsgPrefixSent, plat::clGreen, plat::clBlue};
    case mkError:
      return {kMsgPrefixError, plat::clRed, plat::clRed};
    case mkException:
      return {kMsgPrefixException, plat::clRed, plat::clRed};
    case mkReceived:
      return {kMsgPrefixReceived, plat::clBlack, plat::clGreen};
    case mkStatus:
      return {kMsgPrefixStatus, plat::clBlue, plat::clPurple};
    default:
      return {"", plat::clBlack, plat::clBlack};
  }
}

}  // namespace

TOrvexMessenger::TOrvexMessenger(plat::TComponent* Owner) : TQKRichEdit(Owner) {
  SetInputMethodEnabled(false);
  SetReadOnly(true);
  SetWordWrap(false);
  FConnectionShown = false;
  FBinding.OnEngineGone = [this] {
    FInfoSlot = -1;
    FErrorListenerSlot = -1;
  };
}

TOrvexMessenger::~TOrvexMessenger() {
  FBinding.OnEngineGone = nullptr;
  FBinding.Withdraw();
}

void TOrvexMessenger::SetClient(TOrvex* Value) {
  if (Value == FBinding.Engine()) return;
  // Both listeners leave the old engine: an error slot left behind would
  // call into this messenger after it has gone.
  FBinding.Follow(Value);
  FInfoSlot = -1;
  FErrorListenerSlot = -1;
  if (!Value) return;
  FInfoSlot = FBinding.AddInfoListener(
      [this](plat::TObject* Sender, FtpInfo Info, const std::string& Text) { ClientInfo(Sender, Info, Text); });
  FErrorListenerSlot = FBinding.AddErrorListener(
      [this](plat::TObject* Sender, FtpError Error, const std::string& Text) { ClientError(Sender, Error, Text); });
}

void TOrvexMessenger::SetStyle(TMessengerStyle Value) {
  FStyle = Value;
  SetFontName(Value == msgClassic ? "Courier New" : "MS Sans Serif");
}

std::string TOrvexMessenger::StripControlChars(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (char ch : Text)
    if (static_cast<unsigned char>(ch) >= 32) out += ch;
  return out;
}

void TOrvexMessenger::AddMessage(const std::string& Text, int Kind) {
  if (TrimControlAndBlank(Text).empty()) return;
  try {
    // msgOrvex, and received text in msgOrvexTime, keep the line breaks.
    if (FStyle == msgOrvex || (FStyle == msgOrvexTime && Kind == mkReceived)) {
      AddMessageLine(Text, Kind);
      return;
    }
    // The other layouts strip control characters, which would run the
    // lines of one text together: two replies read at once would show as
    // "220 ready226 Done". Each line of the text is a log line of its own.
    for (std::size_t at = 0; at < Text.size();) {
      std::size_t end = Text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = Text.size();
      const std::string part = Text.substr(at, end - at);
      if (!TrimControlAndBlank(part).empty()) AddMessageLine(part, Kind);
      at = end + 1;
    }
  } catch (...) {
    // A log line is not worth a failure of whatever reported it.
  }
}

void TOrvexMessenger::AddMessageLine(const std::string& Text, int Kind) {
  const KindLook look = LookOf(Kind);
  SetSelStart(-1);
  SetSelColor(FStyle == msgClassic ? look.Classic : look.Orvex);

  std::string line;
  if (FStyle == msgClassic)
    line = StripControlChars(look.Prefix + Text);
  else if (FStyle == msgOrvexTime && Kind != mkReceived)
    line = StripControlChars("[" + plat::DateTimeToStr(plat::Now()) + "] " + Text);
  else
    line = Text;
  AddLine(line);

  bool show = true;
  if (Kind == mkError) {
    if (OnErrorShow) {
      TMessengerShowEventE handler = OnErrorShow;
      handler(this, static_cast<FtpError>(0), show, line);
    }
  } else if (OnMessageShow) {
    TMessengerShowEvent handler = OnMessageShow;
    handler(this, static_cast<FtpInfo>(0), show, line);
  }

  while (LineCount() > MaxLines) DeleteLine(0);
  ShowEndOfText();
}

std::string TOrvexMessenger::ConnectionLine(const std::string& Address) const {
  const TOrvex* engine = FBinding.Engine();
  const std::string server = engine ? engine->Server() : std::string();
  std::string shown;
  if (server.empty())
    shown = Address.empty() ? kMsgSpecifiedServer : Address;
  else if (Address.empty() || server == Address)
    shown = server;
  else
    shown = server + "(ip: " + Address + ")";
  return kMsgConnectedTo + shown + kMsgWaitingForWelcome + CRLF;
}

void TOrvexMessenger::ClientInfo(plat::TObject*, FtpInfo info, const std::string& addinfo) {
  if (const TOrvex* engine = FBinding.Engine()) {
    if (engine->Operation == opNoop || engine->Operation == opKeepAliveList) return;
  }
  if (OnMessageShow) {
    bool show = true;
    TMessengerShowEvent handler = OnMessageShow;
    handler(this, info, show, std::string());
    if (!show) return;
  }
  switch (static_cast<int>(info)) {
    case infoConnected:
      AddMessage(ConnectionLine(addinfo), mkStatus);
      FConnectionShown = true;
      break;
    case infoDisconnected:
      if (FConnectionShown) AddMessage(std::string(kMsgDisconnected) + CRLF, mkStatus);
      FConnectionShown = false;
      break;
    case infoReceived:
      AddMessage(addinfo, mkReceived);
      break;
    case infoSent:
      // The engine masks secrets already; masking again here keeps a
      // password out of the log whoever reports the line.
      AddMessage(MaskedCommandText(addinfo), mkSent);
      break;
    case infoLoggedIn:
      AddMessage(std::string(kMsgLoginSuccessful) + CRLF, mkStatus);
      break;
    case infoCanResume:
    case infoCannotResume:
    case 16:  // a kind this engine never reports
    case infoNothingToDo:
      AddMessage(addinfo + CRLF, mkStatus);
      break;
    default:
      break;
  }
}

void TOrvexMessenger::ClientError(plat::TObject*, FtpError error, const std::string& addinfo) {
  if (OnErrorShow) {
    bool show = true;
    TMessengerShowEventE handler = OnErrorShow;
    handler(this, error, show, std::string());
    if (!show) return;
  }
  AddMessage(addinfo + CRLF, mkError);
}
