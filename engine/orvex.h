#pragma once
// TOrvex: the FTP client component. The engine object is itself the control
// connection (it derives from the socket component); it owns a data socket,
// a listening socket for active mode, four entry lists and a keep-alive
// timer. The owner sets the published properties and calls the public
// operations; the engine answers with events, each one skipped when empty.
// Besides the owner's handlers, other components follow an engine through
// listener tables: 16 info slots, 16 error slots and 16 slots in each of 16
// notification groups. An event always fires first, then slots 1 to 16.
//
// Everything runs on the loop thread. Handlers and listeners may start
// further operations, and public calls made with Asynchronous false wait in
// nested loops, so handlers can run while a call is still on the stack.
//
// The class is split over several source files, one per concern; each
// concern adds its members in its own section at the end of the class.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ftpbasics/orvex_dates.h"
#include "ftpbasics/orvex_kinds.h"
#include "engine/orvex_listeners.h"
#include "engine/orvex_socket.h"
#include "engine/reconnect_question.h"
#include "engine/reply_assembler.h"
#include "engine/reply_record.h"
#include "engine/upload_pump.h"
#include "listings/file_info_list.h"
#include "platform/component.h"
#include "platform/local_file_stream.h"
#include "platform/message_loop.h"
#include "platform/win_types.h"

class TOrvex;

// Event shapes. The sender is the engine.
using TOrvexInfoEvent =
    std::function<void(plat::TObject* Sender, FtpInfo info, const std::string& addinfo)>;
using TOrvexErrorEvent =
    std::function<void(plat::TObject* Sender, FtpError error, const std::string& addinfo)>;
// The handler may change Value; an empty event leaves it as it was.
using TOrvexInfoNeededEvent =
    std::function<void(plat::TObject* Sender, TOrvexInfoNeeded need, std::string& Value)>;
using TOrvexFileFoundEvent = std::function<void(plat::TObject* Sender, const OrvexFileInfo& FileFound,
                                                const std::string& Location, bool Directory)>;

// Private messages the engine posts to its own hidden window.
inline constexpr plat::UINT WM_FTPQUITDONE = plat::WM_USER + 1102;       // 2126
inline constexpr plat::UINT WM_FTPOPERATIONDONE = plat::WM_USER + 1104;  // 2128

// Size of the data send buffer.
inline constexpr int OrvexDataBufferSize = 32768;
// Size of the data receive buffer: one read of a download or listing, with
// one byte more for the terminator the listing puts after its text. With
// reads of 32 KiB a loopback download ran level with curl at best and often
// well behind it (each read is a turn through the loop and a wake-up of the
// sender); reads of 128 KiB, near curl's own, put it ahead.
inline constexpr int OrvexReceiveBufferSize = 131072;

// What Version always reads.
inline constexpr const char* OrvexVersionText = "Quenmark's FTP Engine - 4.1.0.1";
// The password of an anonymous login until the owner sets one.
inline constexpr const char* OrvexAnonymousPassword = "anonymous@example.com";

class TOrvex : public TOrvexSocket {
 public:
  explicit TOrvex(plat::TComponent* Owner = nullptr);
  // Sets Quitting, frees the data socket and then the listening socket,
  // closes the control connection without any event, frees the entry lists
  // and the keep-alive timer. Listeners are not told.
  ~TOrvex() override;

  // ===== Published properties (initial values as the constructor sets
  // them). Server, Port and TimeOut are the socket's. =====

  // Public operations return at once; false: they wait until done. A write
  // while Busy is ignored.
  bool Asynchronous() const { return FAsynchronous; }
  void SetAsynchronous(bool Value);
  // Keep-alive period in seconds (stored in NoopIntervalMs); the writer
  // restarts the keep-alive timer, running only while logged in.
  std::uint16_t NoopInterval() const;
  void SetNoopInterval(std::uint16_t Value);
  bool KeepOpen = true;    // keep-alive active
  bool NoopStyle = true;   // keep-alive by NOOP, else by a dummy listing
  // Local file of the running transfer (the engine writes FTheFile).
  const std::string& TheFile() const { return FTheFile; }
  bool SetInitialDirOnLogin = false;  // change to InitialDirectory at login
  bool AutoRetry = true;              // reconnect after a lost connection
  bool ErrorTrapped = false;          // set when a lost connection is given up
  std::string Username = "anonymous";
  std::string Password = OrvexAnonymousPassword;
  std::string Account;
  std::string ProxyUsername;
  std::string ProxyPassword;
  // Shown in the reconnection text.
  std::int32_t Retries() const { return FRetries; }
  void SetRetries(std::int32_t Value);
  std::uint16_t RetryInterval = 5;
  TOrvexServerType ServerType = ftpstAutoDetect;
  std::string InitialDirectory;
  std::string FileMask;  // argument of LIST
  bool Cache = false;    // directory cache
  std::int32_t CacheExpire = 7;
  TOrvexTransferType TransferMode = BinaryTransfer;
  TOrvexProxyType ProxyType = proxyNone;
  std::string ProxyServer;
  std::int32_t ProxyPort = 21;
  bool Passive = false;           // PASV instead of PORT
  std::string LastLineRecv;       // final reply line of the last raw command
  std::int32_t LastValue = 0;     // its three-digit code
  std::string TransactionReply;   // copy made by SendCommand
  // Always reads OrvexVersionText; writes are accepted and change nothing.
  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string& Value);
  std::string CurrentFile;        // local file of the last Upload or Download call
  bool StampUpload = false;       // nothing reads it
  bool DoingCancel = false;       // makes List and the transfer decisions do nothing

  // ===== Published events =====
  TOrvexInfoEvent OnFtpInfo;            // every report of FireInfo; then the info listeners
  TOrvexErrorEvent OnFtpError;          // every report of FireError; then the error listeners
  TOrvexInfoNeededEvent OnFtpNeedInfo;  // the engine needs a value
  TOrvexFileFoundEvent OnFileFound;     // never fired
  // Completion events; each is followed by the listeners of its group.
  plat::TNotifyEvent OnDirectoryChanged;   // ngDirectoryChanged
  plat::TNotifyEvent OnDirectoryCreated;   // ngDirectoryCreated
  plat::TNotifyEvent OnDirectoryDeleted;   // ngDirectoryDeleted
  plat::TNotifyEvent OnFileDeleted;        // ngFileDeleted
  plat::TNotifyEvent OnFileReceived;       // ngFileReceived
  plat::TNotifyEvent OnFileRenamed;        // ngFileRenamed
  plat::TNotifyEvent OnFileStored;         // ngFileStored
  plat::TNotifyEvent OnFtpQuit;            // ngFtpQuit
  plat::TNotifyEvent OnFtpReady;           // ngFtpReady
  plat::TNotifyEvent OnListingDone;        // ngListingDone
  plat::TNotifyEvent OnLoggedIn;           // ngLoggedIn
  plat::TNotifyEvent OnFtpBusy;            // ngFtpBusy
  plat::TNotifyEvent OnAborted;            // ngAborted
  plat::TNotifyEvent OnIndexFileReceived;  // ngIndexFileReceived
  plat::TNotifyEvent OnResolvedLinks;      // ngResolvedLinks
  plat::TNotifyEvent OnFileTransferred;    // ngFileTransferred

  // ===== Listener tables =====
  // Each Add puts the handler into the lowest empty slot and returns its
  // number (1 to 16); -1 for an empty handler or a full table (nothing
  // changes then). Removing empties the slot. Groups and slots outside 1 to
  // 16 are refused (-1) or ignored.
  int AddErrorListener(TOrvexErrorEvent Handler);
  int AddInfoListener(TOrvexInfoEvent Handler);
  int AddNotifyListener(int Group, plat::TNotifyEvent Handler);
  void RemoveErrorListener(int Slot);
  void RemoveInfoListener(int Slot);
  void RemoveNotifyListener(int Group, int Slot);
  // Calls the assigned slots of Group in rising order with the engine as
  // sender.
  void NotifyListeners(int Group);

  // ===== Reports =====
  // Reports a progress or status kind to OnFtpInfo and the info listeners.
  // An empty Text is replaced by the kind's default text. A sent line that
  // carries a secret (PASS or ACCT, any letter case) is reported masked;
  // the wire is not affected. Received text shows every secret the engine
  // holds or has sent masked (see SecretFreeText). Silent while Restoring.
  void FireInfo(FtpInfo Info, const std::string& Text);
  // Reports Error with PendingErrorText to OnFtpError and the error
  // listeners, after clearing OperationOK and setting ErrorKind; empties
  // PendingErrorText afterwards. The reported text (and the transfer's
  // outcome taken from it) shows secrets masked. While Restoring nothing
  // happens at all.
  void FireError(FtpError Error);
  // Text with every secret masked that the engine holds (Password,
  // ProxyPassword, Account) or has sent in a PASS or ACCT line: what a
  // server echoes of them goes no further than the engine. Only reports
  // are masked; the engine reads replies as they came.
  std::string SecretFreeText(std::string_view Text) const;
  // Fires Event (when assigned) with the engine as sender.
  void CallEvent(const plat::TNotifyEvent& Event);
  // Fires Event, then the listeners of Group.
  void FireNotify(const plat::TNotifyEvent& Event, int Group);
  // Asks the owner through OnFtpNeedInfo; false (Value untouched) when no
  // handler is assigned.
  bool NeedInfo(TOrvexInfoNeeded Need, std::string& Value);

  // RestOffset while a download or an upload runs, else 0.
  std::int64_t RestartOffset() const;

  // ===== Engine state. The owner reads Busy, ServerConnected,
  // CurrentDirectory, Files, Folders, BytesTransferred, Operation and
  // ConfiguredTransferMode; the rest is the engine's working state, public
  // so that tests can set up and inspect a session. =====

  // Session and operation
  bool Busy = false;             // an operation is running
  bool Reconnecting = false;     // a reconnection was decided, its connect step not begun
  bool AbortPending = false;     // an abort noted for the completion
  bool Quitting = false;         // set by Quit and the destructor, cleared by Connect
  bool Restoring = false;        // a reconnection restores the session: reports are silent
  bool LoggedIn = false;         // a login completed
  bool ServerConnected = false;  // the control connection is up
  bool OperationOK = false;      // no error reported since the operation began
  bool LoginDone = false;        // a login completed (or was aborted) since the last retry decision
  bool HandlingReply = false;    // a reply line is being handled
  bool Aborting = false;         // an abort was sent for the running transfer
  bool FileListAbortPending = false;
  bool FileListCwdDone = false;
  TOrvexOperation Operation = opIdle;
  FtpError ErrorKind = errNone;  // kind of the last error
  std::string PendingErrorText;  // text of the next FireError
  std::int32_t AttemptsLeft = 0;  // reconnection attempts before the dialog asks again

  // Connection target while a firewall stands in for the server
  std::string TargetServer;
  std::int32_t TargetPort = 0;

  // Server abilities learnt at login
  bool CanResume = false;
  bool NoopSupported = false;
  bool SizeSupported = false;

  // Command channel
  // The commands whose replies are awaited, oldest first, each with the
  // handler of its reply.
  TReplyRecord Replies;
  TOrvexReplyHandler NextStep;      // the step after the data-channel step
  bool InMultiLineReply = false;
  std::string MultiLineCode;  // three characters
  // Control text after the last CR LF, not yet a line.
  std::string PartialLine() const { return FReplyReader.PartialLine(); }
  std::size_t PartialLineLength() const { return FReplyReader.PartialLineLength(); }

  // Folders and listings
  std::string CurrentDirectory;  // with "/" separators; empty: not known
  std::string SavedDirectory;    // folder to return to after a reconnection
  // Folders of the link-resolution (18) and file-list (20) operations; no
  // operation of this program sets them.
  std::string ResolveLinksFolder;
  std::string FileListFolder;
  std::string PartialListLine;   // listing text after the last CR LF
  bool ListedFromCache = false;
  std::unique_ptr<TOrvexFileInfoList> Files;       // of the last completed listing
  std::string FilesFolder;                         // the folder that listing was of
  std::unique_ptr<TOrvexFileInfoList> Folders;
  std::unique_ptr<TOrvexFileInfoList> NewFiles;    // filled by the running listing
  std::unique_ptr<TOrvexFileInfoList> NewFolders;
  // Objects that the rename (15, 16) and file-list (20) completions release;
  // no operation of this program sets them.
  std::unique_ptr<plat::TObject> RenameObject;
  std::unique_ptr<plat::TObject> FileListObject;

  // Transfers
  std::string RemoteName;
  std::int64_t BytesTransferred = 0;  // moved on the current data connection
  std::int64_t UploadSize = 0;
  std::int64_t RestOffset = 0;        // REST offset of the running transfer
  std::int64_t DownloadRemoteSize = 0;
  std::int64_t UploadRemoteSize = 0;
  std::unique_ptr<std::fstream> LocalStream;  // local file of the running transfer
  bool OwnsLocalFile = false;                 // the engine holds that file
  bool DataClosed = false;                    // the data connection of the transfer ended
  bool FinalReplySeen = false;                // its 2xx reply came
  std::int32_t OpenPathState = 0;             // always 0 in this program
  std::string OpenPath;
  std::string LastTypeSent;  // TYPE cache: "A", "I" or empty
  // Set by the site profile loader, read when choosing a file's mode; the
  // engine itself never sets it.
  TOrvexTransferType ConfiguredTransferMode = AsciiTransfer;
  std::vector<char> DataReceiveBuffer;  // OrvexReceiveBufferSize + 1 bytes
  std::vector<char> DataSendBuffer;     // OrvexDataBufferSize bytes

  // Owned sockets and timer
  std::unique_ptr<TOrvexSocket> ListenSocket;
  std::unique_ptr<TOrvexSocket> DataSocket;
  std::unique_ptr<plat::TTimer> KeepAliveTimer;
  std::int32_t NoopIntervalMs = 120000;

 protected:
  std::string FTheFile;

 private:
  bool FAsynchronous = true;
  std::int32_t FRetries = 5;
  std::string FVersion = OrvexVersionText;
  TOrvexListenerTable<TOrvexErrorEvent> FErrorListeners;
  TOrvexListenerTable<TOrvexInfoEvent> FInfoListeners;
  TOrvexListenerTable<plat::TNotifyEvent> FNotifyListeners[16];

 public:
  // ===== Members of the later concerns. Each concern keeps to its own
  // section. The handlers that the constructor installs are declared here
  // already; until their concern is written their bodies are empty stand-ins
  // in engine/orvex_placeholder_<concern>.cpp, a file that goes away when
  // the real bodies arrive. =====

  // Command channel
  void ControlReadable(plat::TObject* Sender);  // OnRead of the control connection
  // Sends Line + CR LF, reports it (infoSent) and then installs Handler for
  // its reply. A line holding CR, LF or NUL is never sent: the running
  // operation (or the login) ends with errCommandFailed. A send that would
  // block waits for room, serving the loop, until TimeOut seconds pass
  // without progress; any send failure fails the session. True when the
  // line went out.
  bool SendLine(const std::string& Line, TOrvexReplyHandler Handler);
  // One read of the control connection (at most 32,768 bytes), NUL bytes
  // dropped.
  std::string ReadControlText();
  // Assembles multi-line replies and hands each final line to the handler
  // of the oldest command awaiting a reply (see Replies).
  void HandleReplyLine(const std::string& Line);
  // Reply handler of raw commands: records the reply in LastLineRecv and
  // LastValue, reports errAccessDenied for a 4xx or 5xx (or code-less)
  // reply, waits on after a 1xx reply, and otherwise ends the operation.
  void DefaultReply(const std::string& Reply);
  // Sends a raw command and returns at once; an empty Handler means
  // DefaultReply. An empty Command sends nothing and only brings the
  // completion, unless an operation runs or a reply is awaited (then it is
  // refused with "Already busy"). True when the command went out.
  bool Quote(const std::string& Command, TOrvexReplyHandler Handler = nullptr);
  // Quote, then WaitWhileBusy; raises plat::Exception "Command failed: "
  // with the 4xx/5xx reply line, or with the reason when the command was
  // refused or no reply came. Copies the reply to TransactionReply.
  void SendCommand(const std::string& Command);
  // Looks at LastError: true when it found an error and failed the session.
  bool CheckSocketError();
  // Closes the data, listening and control connections (each when open) and
  // reports Error with PendingErrorText. An operation that nothing else
  // ended by then (no disconnect report followed) ends here as opIdle.
  void FailSession(FtpError Error);
  // Forgets partial lines and multi-line state: call it whenever a control
  // connection comes up. Lines of an earlier connection still being handled
  // are then dropped.
  void ResetReplyReader();
  bool SendingLine() const { return FSendingLine; }
  // The replies the running steps await are no longer wanted (the
  // operation ended before they came): each is dropped when it comes.
  void ForgetAwaitedReply();
  // Text of the last failure that ended a session or refused a command.
  std::string LastFailureText;
  // end of Command channel

  // Operation lifecycle
  void HandleEngineMessage(plat::TMessage& Message);  // OnUserMessage
  // Admits an operation (marks Busy, fires OnFtpBusy, starts the inactivity
  // watch) or refuses it with infoDisconnected / infoBusy, changing nothing.
  bool BeginOperation();
  // Drops the awaited replies' handlers and posts WM_FTPOPERATIONDONE (once: a second call
  // before the completion has run changes nothing, and so does a call for
  // an operation that the session's end has ended already - a step that
  // goes on after an owner's handler, during which the session failed).
  void FinishOperation();
  bool CompletionPending() const { return FCompletionPending; }
  // With Asynchronous false: serves the loop until Busy is off.
  void WaitWhileBusy();
  // Serves the loop for whole Seconds by the tick counter, or until the
  // loop is terminated.
  void WaitSeconds(int Seconds);
  void Idle() {}
  // The disconnect report: ServerConnected off, "Disconnected", then the
  // session end (OnFtpQuit) and the completion (OnFtpReady) of a running
  // operation as opIdle; one that had already finished keeps its own.
  // Inside FailSession it comes after the failure's error.
  void ReportDisconnect();
  // Inactivity watch: while an operation runs (or a login waits for the
  // server), nothing arriving on the control connection and no data moving
  // (BytesTransferred unchanged) for TimeOut seconds ends it with
  // errTimedOut "Connection timed out" and closes the session. Data steps
  // that move bytes without counting them call NoteActivity.
  void ArmInactivityWatch();
  void NoteActivity();
  bool InactivityWatchArmed() const { return FWatchArmed; }
  // The owner's time (engine/orvex_owner_time.cpp). While a handler of the
  // owner runs - an event, a listener, a question; any of them may open a
  // window or a nested loop - the engine waits for the owner, not for the
  // server: the watch of the operation (or login) that was running stands
  // still and counts afresh from the handler's return. An operation that
  // the handler begins itself is watched as usual. Every call into owner
  // code holds one of these for its length.
  class TOwnerCall {
   public:
    explicit TOwnerCall(TOrvex& Engine);
    ~TOwnerCall();
    TOwnerCall(const TOwnerCall&) = delete;
    TOwnerCall& operator=(const TOwnerCall&) = delete;

   private:
    TOrvex& FEngine;
    std::uint32_t FWatch;        // the watch this call holds still
    std::uint32_t FOuterWatch;   // that of the call around it
  };
  // True while the watch that is armed stands still for an owner's handler.
  bool WatchPausedForOwner() const;
  // While an owner's handler takes its time (a question left open) and no
  // step waits for a reply, a NOOP goes out every OwnerKeepAliveMs() - the
  // keep-alive period, at most 20 s - so that a server with a short idle
  // limit does not end the session under the question. Its reply is taken
  // as it comes, also while the handler runs inside a reply handler; a
  // server that ends the session anyway is told once.
  std::uint32_t OwnerKeepAliveMs() const;
  // Steps of the folder, cache and index-file code that the completion
  // runs; each is skipped while empty.
  std::function<void(const std::string& Folder)> ChangeDirStep;  // a restored login returns to SavedDirectory
  std::function<void()> WriteCacheStep;                          // the directory cache is written
  std::function<bool(const std::string& IndexFile, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files)>
      ReadIndexFileStep;
  TOrvexReplyHandler CwdReplyStep;  // reply handler of the CWD of the link and file-list completions
  // Index files (engine/orvex_index.cpp): sets ReadIndexFileStep to the
  // reader of the descriptions of an index file (the constructor calls it).
  void InstallIndexFileStep();

 private:
  void OperationDone();
  void SessionEnded();
  void InactivityTick();
  void TimeOutOperation();
  void DisarmInactivityWatch();
  // The outcome of a transfer that the completion ends.
  void SettleTransferOutcome();
  void WaitForFileListCwd();
  void PostUnfinishedCheck();
  void RefuseLine();
  bool WaitForSendRoom(std::uint32_t Start);
  // A line as read; ReadMark: Replies.Mark() when its text was read (a
  // command sent after that cannot be answered by it).
  void HandleReceivedLine(const std::string& Line, std::uint64_t ReadMark);
  // Sends Line and records its reply as awaited; KeepEarlier: the replies
  // that earlier commands still owe keep their handlers (else they are
  // dropped when they come).
  // KeepAlive: the line is a keep-alive NOOP whose reply no step waits for.
  bool SendLineAwaiting(const std::string& Line, TOrvexReplyHandler Handler, bool KeepEarlier,
                        bool KeepAlive = false);
  // The reply's own deadline (engine/orvex_reply_deadline.cpp): started
  // by the first byte of a reply, stopped when it is complete.
  void WatchReplyDeadline();
  void StartReplyDeadline();
  void ReplyDeadlinePassed();
  std::unique_ptr<plat::TTimer> FReplyDeadline;
  bool FReplyDeadlineRunning = false;
  TReplyAssembler FReplyReader;
  // The secrets of the PASS and ACCT lines sent (the newest few), which
  // may differ from the fields by now.
  std::vector<std::string> FSentSecrets;
  void NoteSentSecret(const std::string& Line);
  std::uint32_t FReaderGeneration = 0;
  bool FSendingLine = false;
  std::string FLastFinalReply;  // the last final reply a command took
  std::string FServerGoodbye;   // a 421 that no step took: why the server is closing
  bool FReadDeferred = false;
  bool FRawReplySeen = false;
  bool FQuoteBegan = false;
  bool FCompletionPending = false;
  bool FUnfinishedCheckPosted = false;
  std::uint32_t FOperationSerial = 0;  // one more for each operation or login begun
  std::uint32_t FEndedBySession = 0;   // the serial of the operation the session's end ended
  // Ends the operation that runs (Busy) as idle, from outside its steps.
  void EndRunningOperation();
  void BeginRun();  // an operation or a login begins
  bool FDeferDisconnect = false;       // FailSession is closing: its error comes first
  bool FDisconnectDue = false;         // ... and the disconnect report after it
  bool FWatchArmed = false;
  std::uint32_t FWatchGeneration = 0;  // one more at each arming
  int FOwnerCallDepth = 0;
  void ArmOwnerKeepAlive();
  void DisarmOwnerKeepAlive();
  void OwnerKeepAliveTick();
  void OwnerNoopReply(const std::string& Reply);
  // Text on the control connection may be read inside a reply handler: it
  // waits for its owner and what comes is no step's reply.
  bool OwnerTimeReadable() const;
  std::unique_ptr<plat::TTimer> FOwnerKeepAlive;
  std::uint32_t FOwnerCallWatch = 0;  // the generation the innermost owner call holds still
  std::uint32_t FLastActivityTick = 0;
  std::int64_t FWatchBytes = 0;
  std::unique_ptr<plat::TTimer> FInactivityTimer;

 public:
  // end of Operation lifecycle

  // Login
  void ControlConnected(plat::TObject* Sender);  // OnConnect of the control connection
  void ControlTimedOut(plat::TObject* Sender);   // OnTimeOut of the control connection
  // Dials when needed, puts a configured firewall in place of the server,
  // looks the host up (unless it is an address), connects and logs in in
  // the form ProxyType asks for. Returns at once; the login ends with
  // OnFtpReady and OnLoggedIn, or with an error. A user name, password,
  // account, firewall user or password, or server that holds CR, LF or NUL
  // is refused (errLoginFailed) before anything is sent.
  // (It hides the socket's own Connect; the engine calls that one as
  // TOrvexSocket::Connect.)
  void Connect();
  // The connect step of Connect and of every reconnection attempt.
  void StartConnect();
  void HostResolved() override;
  // Login reply handlers.
  void WelcomeReply(const std::string& Reply);
  void UserReply(const std::string& Reply);
  void PassReply(const std::string& Reply);
  void AcctReply(const std::string& Reply);
  void HostReply(const std::string& Reply);
  void OpenReply(const std::string& Reply);
  void ProxyUserReply(const std::string& Reply);
  void ProxyPassReply(const std::string& Reply);
  void SiteReply(const std::string& Reply);
  // Server kinds told by a greeting or a login reply (only while the kind
  // is still to be detected).
  void ServerHints(const std::string& Reply);

 private:
  // Sends a login command; a line that would carry CR, LF or NUL ends the
  // login as refused instead.
  bool SendLoginLine(const std::string& Line, TOrvexReplyHandler Handler);
  // The server refused the login (or the login cannot go on): the refusal
  // is reported with Text and the session ends without a reconnection.
  void RefuseLogin(FtpError Kind, const std::string& Text);
  // Puts the target server back where a firewall stood in for it.
  void RestoreTarget();
  // An attempt ended before the control connection came up.
  void ConnectAttemptFailed();
  // SYST when the server kind is to be detected, else the resume probe.
  void AcceptedUserStep();
  bool FFirewallInPlace = false;  // Server and Port hold the firewall's values
  bool FLoginRefused = false;     // the coming close ends a refused login

 public:
  // end of Login

  // After login
  void SystReply(const std::string& Reply);
  // TYPE I (through the type cache), then the first "REST 0".
  void StartResumeProbe();
  void ResumeProbeAfterType(const std::string& Reply);
  void RestReply(const std::string& Reply);
  void SecondRestReply(const std::string& Reply);
  void InitialCwdReply(const std::string& Reply);
  void LoginPwdReply(const std::string& Reply);
  // end of After login

  // Session upkeep
  void ControlDisconnected(plat::TObject* Sender);  // OnDisconnect of the control connection
  void KeepAliveTick();                             // OnTimer of KeepAliveTimer
  // Decides after a lost connection whether (and asks the user how often)
  // to reconnect, waits, and starts the silent reconnection that returns to
  // the folder the session was in.
  void TryReconnect();
  // Sends QUIT; the session ends when the server closes the connection.
  void Quit();
  void QuitReply(const std::string& Reply);
  void NoopReply(const std::string& Reply);
  // Asked when a lost connection has used up its reconnection attempts;
  // empty counts as Cancel. The uploader answers it with its window.
  TReconnectQuestion ReconnectQuestion;
  // Starts the keep-alive listing (the folder code sets it); while empty the
  // keep-alive listing ends at once without a command.
  std::function<void()> KeepAliveListStep;

 private:
  // A running operation that the lost connection interrupted ends now.
  void EndInterruptedOperation();
  // A lost connection that is not restored: reported by its kind, unless
  // the FailSession that closed it reports its own.
  void GiveUpSession();
  bool FLoggedInAtLoss = false;  // LoggedIn when the connection closed
  std::uint32_t FConnectSteps = 0;  // connect steps begun so far

 public:
  // end of Session upkeep

  // Data connections
  // Every transfer runs on DataSocket: in passive mode the engine connects
  // it to the control connection's peer (never to an address the server
  // announces), in active mode it takes the one connection that the server
  // makes to ListenSocket. A transfer chain goes:
  //   SetType(type, its data-channel step)
  //   data-channel step: clear DataClosed/FinalReplySeen as its kind needs,
  //     set NextStep, then OpenDataChannel(reply)   -> PASV or PORT
  //   NextStep (reply to PORT, or "299" after PASV): check the reply, then
  //     BindDataHandlers({...}) and send the transfer command
  //   transfer reply 2xx: FinalReplyCame(); data end: DataEnded()
  // The handlers that BindDataHandlers installs belong to one transfer
  // (DataGeneration): a notice that reaches them after the next data channel
  // was opened, or after EndDataConnections, is ignored.
  struct TDataHandlers {
    void (TOrvex::*Read)() = nullptr;       // DataSocket.OnRead
    void (TOrvex::*Write)() = nullptr;      // DataSocket.OnWrite
    void (TOrvex::*Closed)() = nullptr;     // DataSocket.OnDisconnect
    // The data connection is up (passive: the connect ended; active: the
    // server's connection was accepted and checked). DataSocket->LastError
    // tells whether it failed.
    void (TOrvex::*Connected)() = nullptr;
  };
  // Makes sure the server's representation type is TypeArgument ("A" or
  // "I") and continues with Next: at once with "299" when the last TYPE
  // that the server accepted on this connection was the same; otherwise
  // after sending TYPE, with the server's reply.
  void SetType(const std::string& TypeArgument, TOrvexReplyHandler Next);
  // The reply handler of TYPE: remembers the type only when it was taken.
  void TypeReply(const std::string& Reply);
  // The common part of every data-channel step: a reply that does not begin
  // with "2" ends the operation with errCommandFailed; otherwise the old
  // data sockets are dropped, a new transfer generation begins, and PASV
  // (reply to PasvReply) or PORT (reply to NextStep) is sent.
  void OpenDataChannel(const std::string& Reply);
  void PasvReply(const std::string& Reply);
  // Reads the PASV reply and starts connecting DataSocket to the control
  // connection's peer at the announced port. False when the reply cannot be
  // read (nothing is connected then).
  bool PasvConnect(const std::string& Reply);
  // Listens on ListenSocket at the control connection's local address on a
  // port the system picks, arms the accept time-out, and returns the PORT
  // argument; empty when the socket could not be bound or listen.
  std::string PortArgument();
  // Installs the handlers of the running transfer (see TDataHandlers).
  void BindDataHandlers(const TDataHandlers& Handlers);
  // Connected handler of listings and downloads.
  void DataConnected();
  // The transfer command was answered with 1xx (or 2xx): false when the
  // data connection had failed before, which now fails the session.
  bool TransferCommandAnswered();
  // A data connection that fails before its command is answered is judged
  // by that answer: a refusal explains it (no failure of its own).
  void NoteEarlyDataFailure(int Code);
  // Closed handler of downloads and uploads: releases the local file,
  // reports infoTransferDone and marks the data end.
  void TransferClosed();
  // The two halves of a transfer's end: whichever comes second finishes
  // the operation (FinishTransfer).
  void FinalReplyCame();
  void DataEnded();
  // Ends the running transfer operation: both data sockets closed (no
  // handler runs), then FinishOperation.
  void FinishTransfer();
  // The server refused the transfer command (or ended it) with Reply: the
  // data connection goes without a report of its own, the refusal is
  // reported with the server's own words, and the operation ends. The
  // session stays as it was.
  void RefuseTransfer(const std::string& Reply);
  // Closes DataSocket and ListenSocket without running any handler and ends
  // the transfer generation.
  void EndDataConnections();
  // The data-socket failure rule: with LastError not 0 (and neither an
  // abort under way nor 10038) the session fails with errDataConnection.
  // True when DataSocket->LastError was not 0 (the caller stops).
  bool CheckDataSocketError();
  // Releases LocalStream (flushed and closed); false when the file did not
  // take everything written to it.
  bool ReleaseLocalStream();
  std::uint32_t DataGeneration = 0;  // of the transfer whose handlers are bound
  std::string PasvAnnouncedAddress;  // what the last PASV reply named (not used)
 private:
  void DataAccept();
  void DataAcceptTimedOut();
  // Accepts the waiting connection into DataSocket and stops listening;
  // false when the accept failed or a stranger connected (dropped; then
  // *Stranger is set).
  bool TakeDataConnection(bool* Stranger = nullptr);
  // Gives the connection taken before the handlers were bound to them.
  void HandOverHeldDataConnection();
  bool FDataConnectionHeld = false;  // accepted before the transfer's handlers were bound
  bool FHeldDataClosed = false;      // ... and the server has already ended it
  void FailDataConnection(int Code);
  bool FTransferAnswered = false;  // the running transfer command was answered 1xx/2xx
  int FEarlyDataFailCode = 0;      // the data connection failed before that answer
  std::string FTypeRequested;  // TYPE sent, reply awaited
  TOrvexReplyHandler FTypeNext;
  void (TOrvex::*FDataConnectedHandler)() = nullptr;

 public:
  // end of Data connections

  // Transfers
  // What became of the last upload or download, as its completion leaves
  // it: one outcome per transfer, for the owner to read as it stands.
  enum TTransferResult {
    transferNone,       // no transfer began (refused, or none yet)
    transferRunning,    // under way
    transferDone,       // stored (upload) or received whole (download)
    transferRefused,    // the server refused it: Text is its reply
    transferFailed,     // Error and Text say what failed
    transferCancelled,  // skipped by the owner's answer
    transferAborted,    // stopped by Abort
  };
  struct TTransferOutcome {
    TTransferResult Result = transferNone;
    FtpError Error = errNone;
    std::string Text;
  };
  TTransferOutcome TransferOutcome;
  // Stores LocalFile on the server as RemoteFile: TYPE I, SIZE and the
  // owner's overwrite or resume answer (OnFtpNeedInfo, needOverwrite) when
  // the site can resume, the file's own TYPE, PASV or PORT, REST when
  // resuming, STOR, then the pump. Progress goes out as infoTransferStart (the whole local size),
  // infoProgress (at most once per pump slice) and infoTransferDone. With
  // Asynchronous false the call returns when the operation has completed.
  void Upload(const std::string& LocalFile, const std::string& RemoteFile);
  // The steps of the chain, in order.
  // TYPE I for the SIZE probe, the probe and the owner's answer, then the
  // file's own TYPE (cached, so a binary file sends it once).
  void UploadAfterType(const std::string& Reply);
  void UploadSizeReply(const std::string& Reply);
  void UploadProbeAnswered(const std::string& Reply);
  void UploadAfterTransferType(const std::string& Reply);
  void UploadDataChannel(const std::string& Reply);
  void StorCommand(const std::string& Reply);
  void RestUpload(const std::string& Reply);
  void RestUploadReply(const std::string& Reply);
  void StorReply(const std::string& Reply);
  // The final reply of a STOR that was first answered with 1xx.
  void StorFinalReply(const std::string& Reply);
  // Data socket handlers of an upload.
  void UploadConnected();
  void UploadPump();
  void UploadDrain();
  void UploadClosed();
  // Ends the upload's data connection with a reset (the server must not
  // keep what it got as the whole file); its closed handler runs.
  void ResetUploadData();
  // Ends the sending side of an aborted upload in order (no further byte);
  // the connection itself closes with the transfer's end.
  void EndUploadDataForAbort();
  // Bytes per send of the upload pump; the send buffer has at least this
  // size once the first upload has begun. (Larger chunks of 128 and 256 KiB
  // were no faster on loopback: the time slices, not the chunks, keep the
  // send queue full.)
  static constexpr std::size_t UploadChunkBytes = 32768;
  std::unique_ptr<TUploadPump> Pump;  // made by the first upload
 private:
  void SendStor();
  void StartPumpWhenReady();
  void SkipUpload();
  bool UploadCancelled();  // ends the upload as skipped when true
  // Asks the owner about a copy of RemoteSize bytes (kRemoteSizeUnknown:
  // there may be one) and sets the next step; false when the upload ended.
  bool AskUploadStart(std::int64_t RemoteSize);
  // Whether the last listing, when it was of the folder RemoteName goes
  // into, shows a file of that name.
  bool ListingShowsRemoteFile() const;
  std::string UploadTypeArgument() const;  // "I" or "A" by TransferMode
  bool FSizeProbeBinary = false;  // the SIZE probe went out under TYPE I
  // Whether the server answers SIZE in ASCII mode, as this connection has
  // learnt: an ASCII file is then probed under TYPE A (no switch to TYPE I
  // and back); where it refuses, by MDTM under TYPE A, or by SIZE while the
  // type is I.
  enum TSizeInAscii { sizeAsciiUnknown, sizeAsciiAnswers, sizeAsciiRefuses };
  TSizeInAscii FSizeInAscii = sizeAsciiUnknown;
  std::string FSizeProbeType;     // the type the running probe went out under ("" unknown)
  bool FLearningSizeInAscii = false;  // this file is probed in both types
  std::string FFirstProbeReply;   // the reply of the first of the two probes
  std::string FFirstProbeType;
  void StartSizeProbe(const std::string& TypeArgument);
  void SecondProbeAfterType(const std::string& Reply);
  // Whether an ASCII file is there, asked by MDTM under TYPE A, for a
  // server that refuses SIZE in ASCII mode. Cleared for the connection
  // when MDTM gets neither a time nor a 550.
  bool FMdtmSupported = true;
  void ExistenceAfterType(const std::string& Reply);
  void UploadExistsReply(const std::string& Reply);
  void EndUploadWithError(FtpError Error, const std::string& Text);
  // The server said yes to STOR: the data may flow.
  void AcceptStor();
  std::int64_t LocalStreamSize();
  bool FUploadDataUp = false;   // the data connection of the upload is up
  bool FStorAccepted = false;   // the server's 1xx to STOR came: the pump may send
  bool FUploadWhole = false;    // every byte of the file was sent
  bool FUploadAllSent = false;  // every byte sent; the server's end of the data is awaited
  bool FUploadAbortShutdown = false;  // an abort has ended the sending side
  std::uint32_t FUploadGeneration = 0;  // data generation the pump belongs to

 public:
  // Download
  // Copies RemoteFile into LocalFile: TYPE, then for an existing local file
  // the owner's answer (OnFtpNeedInfo, needOverwrite: "Resume", "Overwrite"
  // or empty, anything else skips), SIZE when resuming, PASV or PORT, REST
  // when resuming, RETR, and the data written to the file as it arrives.
  // A resume continues the local file only when that can be right: a binary
  // transfer of a local copy smaller than the remote file; otherwise it ends
  // with errResumeFailed and the local file is left as it was. A name that
  // holds CR, LF or NUL is refused before anything is sent. With
  // Asynchronous false the call returns when the operation has completed.
  void Download(const std::string& RemoteFile, const std::string& LocalFile);
  // The steps of the chain, in order.
  void DownloadDecision(const std::string& Reply);
  void DownloadSizeReply(const std::string& Reply);
  void DownloadDataChannel(const std::string& Reply);
  void RestDownload(const std::string& Reply);
  void RestDownloadReply(const std::string& Reply);
  void RetrCommand(const std::string& Reply);
  void RetrReply(const std::string& Reply);
  // Data socket handlers of a download.
  void DownloadRead();
  void DownloadClosed();
  // The open-path chain: after a login with OpenPathState set, OpenPath is
  // entered as a folder, or its last part is downloaded from its parent.
  void OpenPathStart();
  void OpenPathCwdReply(const std::string& Reply);
  void OpenPathParentCwdReply(const std::string& Reply);
  // True once the last download has brought the whole file: both ends of
  // the transfer came, nothing failed, and the bytes are as many as the
  // server announced. False while a download runs and after any download
  // that ended early; the local file then holds only the part received.
  bool DownloadComplete = false;
 private:
  bool OpenDownloadFile(plat::LocalFileAccess Access, std::string& Why);
  std::int64_t DownloadLocalSize();
  void SkipDownload();
  void EndDownloadWithError(FtpError Error, const std::string& Text);
  void DownloadEndsWhole();
  std::int64_t FDownloadExpectedBytes = -1;  // bytes the data must carry; -1: not known
  int FDataResetCode = 0;                    // the data connection ended with this code (a reset)

 public:
  // end of Download
  // end of Transfers

  // Abort
  // Stops the running operation by its code: a login that has not
  // completed loses its control connection; a transfer gets the Telnet
  // interrupt sequence and ABOR (an upload's sending side ends); a few
  // codes only note the abort for their completion. Returns once the bytes
  // are handed to the socket; the operation ends through its completion,
  // after the server's replies to the transfer command and to ABOR have
  // both been taken, so that the next command's reply stays in step - or
  // when the abort's time (below) is up, whatever the server does.
  void Abort();
  // How long an abort may take from its ABOR: the server's replies to the
  // aborted command and to ABOR are awaited that long at most. Some servers
  // (pure-ftpd) answer an aborted STOR and its ABOR with one reply only,
  // others go on sending a listing as if no ABOR had come, or never answer
  // it; the abort must not wait for the inactivity time-out (which ends
  // the session), nor for the end of a listing that is still coming. When
  // the time is up the data connection is closed from this side and the
  // operation ends as aborted; replies that come later are dropped.
  int AbortSecondReplyWaitMs = 3000;
  // Sends IAC IP, IAC DM as urgent data and ABOR (once per transfer).
  void AbortTransfer();
  // Reply handler while an abort is under way.
  void AbortReply(const std::string& Reply);
  // The abort holds the replies (its ABOR is still answered to it).
  bool AbortUnderWay() const;
 private:
  bool SendTelnetBytes(const char* Bytes, int Count, bool Urgent);
  void EndAbort();
  void StartAbortDeadline();
  void AbortOverdue();
  std::unique_ptr<plat::TTimer> FAbortDeadline;

 public:
  // end of Abort

  // Folders
  // Changes the server's current folder (absolute, or relative to it); ends
  // with OnFtpReady, then OnDirectoryChanged, also when refused.
  void ChangeDir(const std::string& Folder);
  // Lists the current folder (LIST with FileMask) into Files and Folders;
  // ends with OnFtpReady, then OnListingDone.
  void List();
  // The keep-alive listing's chain, for an operation that the keep-alive
  // tick has begun (Operation opKeepAliveList): lists a pattern that
  // matches nothing and keeps no result.
  void KeepAliveList();
  void CwdReply(const std::string& Reply);
  void PwdReply(const std::string& Reply);
  void ListDataChannel(const std::string& Reply);
  void KeepAliveDataChannel(const std::string& Reply);
  void ListCommand(const std::string& Reply);
  void KeepAliveListCommand(const std::string& Reply);
  void ListReply(const std::string& Reply);
  void KeepAliveListReply(const std::string& Reply);
  void ListingRead();
  void KeepAliveListRead();
  void ListingClosed();
  // Writes Folders and Files to the directory cache, unless a mask was
  // given or an error was reported during the listing.
  void SaveDirCache();
  // Gives the operation lifecycle its folder steps (the constructor calls it).
  void InstallFolderSteps();
 private:
  void FolderChangeDone();
  void TakeListingLine(const std::string& Line);
  void ReadListingData(bool KeepEntries);
  // The listing went past its limits: it ends with an error, keeping what
  // was read.
  void CutListingShort();
  bool FListingKeepsEntries = true;
  bool FListingLineSkipped = false;  // inside a listing line too long to keep
  bool FListingCutShort = false;     // the running listing went past its limits

 public:
  // Limits of one listing (tests lower them): past either the listing ends
  // with an error and keeps the entries read so far.
  std::int64_t MaxListingEntries = 1000000;
  std::int64_t MaxListingBytes = std::int64_t{256} << 20;

 private:
  // The date formats and the time now of the running listing.
  std::unique_ptr<TListingDates> FListingDates;

 public:
  // end of Folders
};
