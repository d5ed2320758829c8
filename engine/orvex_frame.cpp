// The engine's frame: construction and destruction, the property writers,
// the listener tables and the two report routines.
#include "engine/orvex.h"

#include <algorithm>

#include "ftpbasics/secret_mask.h"

// The timer, lists and sockets exist before the handlers that use them are assigned. OnUserMessage
// must be set for an operation to end: FinishOperation only posts a message, and
// HandleEngineMessage then runs OperationDone.
TOrvex::TOrvex(plat::TComponent* Owner) : TOrvexSocket(Owner) {
  KeepOpen = true;
  NoopStyle = true;
  Quitting = false;
  AutoRetry = true;
  LocalStream.reset();
  // The timer component starts enabled with a default interval; the
  // NoopInterval writer leaves it disabled until a login completes.
  KeepAliveTimer = std::make_unique<plat::TTimer>();
  SetNoopInterval(120);
  Folders = std::make_unique<TOrvexFileInfoList>();
  Files = std::make_unique<TOrvexFileInfoList>();
  NewFolders = std::make_unique<TOrvexFileInfoList>();
  NewFiles = std::make_unique<TOrvexFileInfoList>();
  ListenSocket = std::make_unique<TOrvexSocket>(this);
  DataSocket = std::make_unique<TOrvexSocket>(this);
  KeepAliveTimer->OnTimer = [this] { KeepAliveTick(); };
  OnUserMessage = [this](plat::TMessage& Message) { HandleEngineMessage(Message); };
  FVersion = OrvexVersionText;
  LastTypeSent.clear();
  OpenPathState = 0;
  ListedFromCache = false;
  AbortPending = false;
  FileListAbortPending = false;
  // OperationDone calls the folder and index steps only if they are set, so without these two
  // calls a listing would complete with no cache written.
  InstallFolderSteps();
  InstallIndexFileStep();
  OnConnect = [this](plat::TObject* Sender) { ControlConnected(Sender); };
  OnDisconnect = [this](plat::TObject* Sender) { ControlDisconnected(Sender); };
  OnRead = [this](plat::TObject* Sender) { ControlReadable(Sender); };
  OnTimeOut = [this](plat::TObject* Sender) { ControlTimedOut(Sender); };
  Username = "anonymous";
  Password = OrvexAnonymousPassword;
  Port = 21;
  ProxyPort = 21;
  ProxyType = proxyNone;
  TransferMode = BinaryTransfer;
  FAsynchronous = true;
  Cache = false;
  CacheExpire = 7;
  FRetries = 5;
  RetryInterval = 5;
  // One byte longer than the most that ReadListingData asks for in a single Receive.
  DataReceiveBuffer.assign(OrvexReceiveBufferSize + 1, 0);
  DataSendBuffer.assign(OrvexDataBufferSize, 0);
}

TOrvex::~TOrvex() {
  Quitting = true;
  DataSocket.reset();
  ListenSocket.reset();
  // Close the control connection without any event: nothing may call back
  // into a half-destroyed engine.
  OnUserMessage = nullptr;
  OnResolved = nullptr;
  OnConnect = nullptr;
  OnDisconnect = nullptr;
  OnTimeOut = nullptr;
  OnRead = nullptr;
  OnWrite = nullptr;
  OnAccept = nullptr;
  Close();
  LocalStream.reset();
  Folders.reset();
  Files.reset();
  NewFolders.reset();
  NewFiles.reset();
  KeepAliveTimer.reset();
}

// Ignored while an operation runs: WaitWhileBusy tests this mode on each turn, so a switch in
// mid-operation would let a synchronous call return before its operation had ended.
void TOrvex::SetAsynchronous(bool Value) {
  if (!Busy) FAsynchronous = Value;
}

std::uint16_t TOrvex::NoopInterval() const {
  return static_cast<std::uint16_t>(NoopIntervalMs / 1000);
}

// Takes seconds and keeps milliseconds; the largest value, 65535, becomes 65535000 and still fits
// 32 bits. The timer runs afterwards only if LoggedIn is set, which is why OperationDone sets that
// flag before it calls this for a login.
void TOrvex::SetNoopInterval(std::uint16_t Value) {
  NoopIntervalMs = static_cast<std::int32_t>(Value) * 1000;
  if (!KeepAliveTimer) return;
  KeepAliveTimer->SetEnabled(false);
  KeepAliveTimer->SetInterval(static_cast<plat::UINT>(NoopIntervalMs));
  KeepAliveTimer->SetEnabled(LoggedIn);
}

void TOrvex::SetRetries(std::int32_t Value) { FRetries = Value; }

// The value is dropped; FVersion keeps the text given in the constructor.
void TOrvex::SetVersion(const std::string&) {}

// RestOffset is shown only while Operation is one of these two codes; the nested transfer codes
// and an idle engine give 0.
std::int64_t TOrvex::RestartOffset() const {
  return (Operation == opDownload || Operation == opUpload) ? RestOffset : 0;
}

// ----- Listener tables -----

int TOrvex::AddErrorListener(TOrvexErrorEvent Handler) { return FErrorListeners.Add(std::move(Handler)); }

int TOrvex::AddInfoListener(TOrvexInfoEvent Handler) { return FInfoListeners.Add(std::move(Handler)); }

// Groups count from 1, so group 1 lives at index 0. The range check must come before the
// subtraction, and a group outside the range gives -1 with nothing stored.
int TOrvex::AddNotifyListener(int Group, plat::TNotifyEvent Handler) {
  if (!TOrvexListenerTable<plat::TNotifyEvent>::ValidSlot(Group)) return -1;
  return FNotifyListeners[Group - 1].Add(std::move(Handler));
}

void TOrvex::RemoveErrorListener(int Slot) { FErrorListeners.Remove(Slot); }

void TOrvex::RemoveInfoListener(int Slot) { FInfoListeners.Remove(Slot); }

void TOrvex::RemoveNotifyListener(int Group, int Slot) {
  if (!TOrvexListenerTable<plat::TNotifyEvent>::ValidSlot(Group)) return;
  FNotifyListeners[Group - 1].Remove(Slot);
}

void TOrvex::NotifyListeners(int Group) {
  if (!TOrvexListenerTable<plat::TNotifyEvent>::ValidSlot(Group)) return;
  plat::TObject* sender = this;
  TOwnerCall ownerTime(*this);
  FNotifyListeners[Group - 1].Fire(sender);
}

// ----- Reports -----

void TOrvex::FireInfo(FtpInfo Info, const std::string& Text) {
  // While Restoring is set, neither the event nor the listeners hear anything; the completion of a
  // listing clears the flag.
  if (Restoring) return;
  std::string report;
  if (Text.empty())
    report = FtpInfoDefaultText(Info);
  else if (Info == infoSent)
    report = MaskedCommandText(Text);
  else if (Info == infoReceived)
    report = SecretFreeText(Text);
  else
    report = Text;
  plat::TObject* sender = this;
  TOwnerCall ownerTime(*this);
  if (OnFtpInfo) {
    TOrvexInfoEvent handler = OnFtpInfo;  // the handler may replace itself
    handler(sender, Info, report);
  }
  FInfoListeners.Fire(sender, Info, report);
}

// FSentSecrets is added to the current properties because a password may have been changed since
// it was sent, and a later reply could still repeat the old one.
std::string TOrvex::SecretFreeText(std::string_view Text) const {
  std::vector<std::string> secrets = FSentSecrets;
  secrets.push_back(Password);
  secrets.push_back(ProxyPassword);
  secrets.push_back(Account);
  return MaskedSecrets(Text, secrets);
}

void TOrvex::NoteSentSecret(const std::string& Line) {
  // A line that masking leaves unchanged carries no secret. Otherwise the first five characters
  // are cut off, so "PASS abc" gives "abc"; a shorter line must not get that far, as substr throws
  // when it starts past the end.
  if (MaskedCommandText(Line) == Line) return;
  std::string secret = Line.substr(5);
  if (secret.empty()) return;
  // A known secret is removed and added again at the end, which keeps the list ordered from oldest
  // to newest without duplicates. Erasing the front below therefore drops the one sent longest
  // ago.
  auto known = std::find(FSentSecrets.begin(), FSentSecrets.end(), secret);
  if (known != FSentSecrets.end()) FSentSecrets.erase(known);
  // A few suffice (the password, the firewall's, an account); an owner
  // that sends many keeps the newest.
  constexpr std::size_t kKept = 8;
  if (FSentSecrets.size() >= kKept) FSentSecrets.erase(FSentSecrets.begin());
  FSentSecrets.push_back(std::move(secret));
}

// Reports a failure but does not end the operation: the caller still has to call FinishOperation
// or FinishTransfer. Callers put their words in PendingErrorText first, and OperationOK stays
// false for OperationDone to read.
void TOrvex::FireError(FtpError Error) {
  if (Restoring) return;
  OperationOK = false;
  ErrorKind = Error;
  // The text is a reply of the server as often as not.
  const std::string text = SecretFreeText(PendingErrorText);
  // The first failure of a transfer is what became of it; a refused step
  // of its chain says why in the server's reply.
  if (TransferOutcome.Result == transferRunning) {
    // With no text pending and a last reply of "550 No such file", a command failure stores that
    // reply in the outcome, while the handlers still receive the empty text.
    const bool refusedStep = Error == errCommandFailed && text.empty() && !FLastFinalReply.empty() &&
                             (FLastFinalReply[0] == '4' || FLastFinalReply[0] == '5');
    // Result is no longer transferRunning after this, so later errors and SettleTransferOutcome
    // leave the first cause in place.
    TransferOutcome = {transferFailed, Error, refusedStep ? SecretFreeText(FLastFinalReply) : text};
  }
  plat::TObject* sender = this;
  {
    TOwnerCall ownerTime(*this);
    if (OnFtpError) {
      TOrvexErrorEvent handler = OnFtpError;
      handler(sender, Error, text);
    }
    FErrorListeners.Fire(sender, Error, text);
  }
  // Cleared so that the next error without words of its own does not repeat this text.
  PendingErrorText.clear();
}

// Runs the owner's event without the listeners; OperationDone uses it where listeners are to be
// skipped during Restoring.
void TOrvex::CallEvent(const plat::TNotifyEvent& Event) {
  if (!Event) return;
  plat::TNotifyEvent handler = Event;  // the handler may replace the event
  TOwnerCall ownerTime(*this);
  handler(this);
}

void TOrvex::FireNotify(const plat::TNotifyEvent& Event, int Group) {
  CallEvent(Event);
  NotifyListeners(Group);
}

// True means only that a handler ran; Value may come back unchanged, so the caller has to check
// it.
bool TOrvex::NeedInfo(TOrvexInfoNeeded Need, std::string& Value) {
  if (!OnFtpNeedInfo) return false;
  TOrvexInfoNeededEvent handler = OnFtpNeedInfo;
  TOwnerCall ownerTime(*this);
  handler(this, Need, Value);
  return true;
}
