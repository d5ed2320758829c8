#pragma once
// TDialUp: the dial-up networking component. Lists the phone-book entries,
// dials one (synchronously, holding the calling thread, or asynchronously
// with progress reported through OnAsyncEvent), tells whether any dial-up
// connection is active and hangs connections up. It reaches the service
// only through dialup/ras_functions.h; on a machine without it, Installed
// stays false and the other operations raise plat::Exception.
//
// Everything runs on the thread that made the component (the GUI thread)
// except RasDialCallback, which the service calls on a thread of its own
// during an asynchronous dial.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialup/ras_api.h"
#include "dialup/ras_functions.h"
#include "platform/component.h"
#include "platform/message_loop.h"

enum TDialMode : std::int32_t { dmAsync = 0, dmSync = 1 };

class TDialUp;

// The entry name arrives zero-terminated.
using TOnEntryGet = std::function<void(plat::TObject* Sender, const char* EntryName)>;
using TStandartEv = std::function<void(plat::TObject* Sender)>;
using TOnNotConn = std::function<void(plat::TObject* Sender, std::int32_t ErrorCode, const std::string& ErrorMessage)>;
using TOnAsyncEvent =
    std::function<void(plat::TObject* Sender, std::int32_t State, std::int32_t Error, const std::string& MessageText)>;
using TOnError = std::function<void(plat::TObject* Sender, std::int32_t ErrorCode, const std::string& ErrorMessage)>;
using TOnActiveConn =
    std::function<void(plat::TObject* Sender, std::int32_t Handle, TRasConnStatusA& Status, const std::string& StatusString,
                       const char* EntryName, const char* DeviceType, const char* DeviceName)>;

// How long a hang-up waits for the connection to go away.
inline constexpr std::uint32_t HangUpWaitLimitMs = 3000;
// The pause between two looks at a connection that is being hung up.
inline constexpr std::uint32_t HangUpPollIntervalMs = 10;

class TDialUp : public plat::TComponent {
 public:
  // Reads the phone book (a missing service counts as an empty one) and
  // sets Installed.
  explicit TDialUp(plat::TComponent* Owner = nullptr);
  // Hangs nothing up. A component freed while its asynchronous dial runs
  // first stops taking notifications, so the service's thread neither
  // touches it nor stays blocked.
  ~TDialUp() override;

  // Properties.
  bool Installed() const { return installed_; }
  void SetInstalled(bool value) { installed_ = value; }
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value) { password_ = value; }
  const std::string& Username() const { return username_; }
  void SetUsername(const std::string& value) { username_ = value; }
  TDialMode DialMode() const { return dialMode_; }
  void SetDialMode(TDialMode value) { dialMode_ = value; }
  const std::vector<std::string>& Entries() const { return entries_; }
  // At most RasMaxEntryName bytes are kept (cut at a whole character).
  const std::string& Entry() const { return entry_; }
  void SetEntry(const std::string& value);
  TLanguage Language() const { return language_; }
  void SetLanguage(TLanguage value) { language_ = value; }
  const std::string& ServerIP() const { return serverIP_; }  // never filled
  const std::string& ClientIP() const { return clientIP_; }  // never filled
  const std::vector<std::string>& DUNA() const { return duna_; }
  const std::string& DUNA_Key() const { return dunaKey_; }
  void SetDUNA_Key(const std::string& value) { dunaKey_ = value; }
  std::uint32_t BytesXmit() const { return bytesXmit_; }              // never filled
  std::uint32_t BytesRecv() const { return bytesRecv_; }              // never filled
  std::uint32_t ConnectionSpeed() const { return connectionSpeed_; }  // never filled
  // The handle of the last dial (0 before any); kept after a hang-up.
  HRASCONN DialedHandle() const { return dialedHandle_; }

  // Events; each is skipped when empty.
  TOnEntryGet OnEntryGet;
  TStandartEv OnDialing;
  TStandartEv OnConnect;
  TOnNotConn OnNotConnected;
  TOnAsyncEvent OnAsyncEvent;
  TOnError OnError;
  TOnActiveConn OnActiveConnection;  // offered, never fired

  // 0 or a RAS error code.
  std::int32_t Dial();
  std::int32_t GetEntries();
  // The network adapters exist only on a platform this program does not
  // run on: DUNA is left empty and the result is false.
  bool GetDUNA();
  bool IsConnected();
  std::int32_t HangUp();
  // Hangs one connection up and waits, processing window messages, until
  // it is gone, the service reports anything else, or HangUpWaitLimitMs has
  // passed. The result is that of the hang-up itself.
  std::int32_t HangUpHandle(HRASCONN handle);
  void HangUpAll();

  // Hands a waiting notification of an asynchronous dial to OnAsyncEvent.
  virtual void AsyncEventTimer();

  // The notification procedure (kind 0) given to the service.
  static void RasDialCallback(std::uint32_t message, std::uint32_t state, std::uint32_t error);

 private:
  void HandleMessage(plat::TMessage& msg);
  void EnumConnections(std::vector<HRASCONN>& handles, std::uint32_t& result);

  std::vector<std::string> entries_;
  TDialMode dialMode_ = dmAsync;
  std::string entry_;
  std::string password_;
  std::string username_;
  TLanguage language_ = English;
  std::string serverIP_;
  std::string clientIP_;
  std::vector<std::string> duna_;
  std::string dunaKey_;
  plat::TTimer asyncTimer_;
  std::uint32_t bytesXmit_ = 0;
  std::uint32_t bytesRecv_ = 0;
  std::uint32_t connectionSpeed_ = 0;
  bool installed_ = false;
  HRASCONN dialedHandle_ = 0;
  // Shared with the service's thread, under the module's lock.
  bool asyncPending_ = false;
  std::uint32_t asyncError_ = 0;
  std::uint32_t asyncState_ = 0;

  plat::HWND wnd_ = 0;  // receives the wake-up from the service's thread
  // Cleared by the destructor, so that an event handler that frees the
  // component is noticed after it returns.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The component whose asynchronous dial is running, or nullptr.
TDialUp* DialingComponent();
