#pragma once
// TOrvexMessenger: a read-only log of one FTP engine's conversation. Every
// command sent, every reply received, the status lines of connecting,
// login, disconnection and resuming, and every error become lines in a
// colour that tells their kind; at most 300 lines are kept and the newest
// one is always brought into view. It follows its engine (Client) through
// the engine's info and error listener tables, so it works beside the
// owner's own handlers of the same engine. Keep-alive exchanges are not
// shown.
#include <cstdint>
#include <functional>
#include <string>

#include "components/client_binding.h"
#include "components/qk_rich_edit.h"
#include "engine/orvex.h"

enum TMessengerStyle : std::uint8_t {
  msgClassic = 0,    // a 12-character prefix per kind, one line per message
  msgOrvex = 1,      // the texts as they are, line breaks kept
  msgOrvexTime = 2,  // each line but received text led by the date and time
};

// The kinds of line AddMessage takes.
enum TMessageKind : std::uint8_t {
  mkSent = 0,
  mkError = 1,
  mkException = 2,
  mkReceived = 3,
  mkStatus = 4,
};

// Asked before an info (error) event is shown, with an empty sMessage: a
// handler that sets Show false keeps it out of the log. Told after each line
// is added, with the line; Show is then not read.
using TMessengerShowEvent =
    std::function<void(plat::TObject* Sender, FtpInfo info, bool& Show, const std::string& sMessage)>;
using TMessengerShowEventE =
    std::function<void(plat::TObject* Sender, FtpError error, bool& Show, const std::string& sMessage)>;

class TOrvexMessenger : public TQKRichEdit {
 public:
  static constexpr int MaxLines = 300;

  explicit TOrvexMessenger(plat::TComponent* Owner = nullptr);
  // Withdraws the listeners from the engine when it still exists.
  ~TOrvexMessenger() override;

  // The engine shown; empty also once that engine has been destroyed. The
  // writer withdraws both listeners from the old engine and registers them
  // in the new one.
  TOrvex* Client() const { return FBinding.Engine(); }
  void SetClient(TOrvex* Value);

  // The writer also sets the font ("Courier New" for msgClassic, "MS Sans
  // Serif" otherwise); lines already shown keep their look.
  TMessengerStyle Style() const { return FStyle; }
  void SetStyle(TMessengerStyle Value);

  TMessengerShowEvent OnMessageShow;
  TMessengerShowEventE OnErrorShow;

  // Appends a line of Kind (a TMessageKind; other numbers get no prefix and
  // black); in the layouts that strip control characters, each line of a
  // text of several lines becomes a log line of its own. A text of only
  // blanks and control characters adds nothing. A failure while adding is
  // swallowed: the line is then missing.
  void AddMessage(const std::string& Text, int Kind);

  // The listeners.
  void ClientInfo(plat::TObject* Sender, FtpInfo info, const std::string& addinfo);
  void ClientError(plat::TObject* Sender, FtpError error, const std::string& addinfo);

  // Text without any character of code below 32 (line breaks and tabs too).
  static std::string StripControlChars(const std::string& Text);

  // Slot numbers the engine returned (-1: none).
  int InfoSlot() const { return FInfoSlot; }
  int ErrorListenerSlot() const { return FErrorListenerSlot; }
  bool ConnectionShown() const { return FConnectionShown; }

 private:
  std::string ConnectionLine(const std::string& Address) const;
  void AddMessageLine(const std::string& Text, int Kind);

  TMessengerStyle FStyle = msgClassic;
  bool FConnectionShown = false;
  int FInfoSlot = -1;
  int FErrorListenerSlot = -1;
  TClientBinding FBinding;
};

// Texts of the log.
inline constexpr const char* kMsgPrefixSent = "SENT:       ";
inline constexpr const char* kMsgPrefixError = "ERROR:      ";
inline constexpr const char* kMsgPrefixException = "Exception:  ";
inline constexpr const char* kMsgPrefixReceived = "            ";
inline constexpr const char* kMsgPrefixStatus = "STATUS:     ";
inline constexpr const char* kMsgConnectedTo = "Connected to ";
inline constexpr const char* kMsgSpecifiedServer = "specified server";
inline constexpr const char* kMsgWaitingForWelcome = ", waiting for welcome message";
inline constexpr const char* kMsgDisconnected = "Disconnected";
inline constexpr const char* kMsgLoginSuccessful = "Login successful";
