#pragma once
// A scripted FTP server for tests. It listens on 127.0.0.1 on a port the
// system picks, runs on a thread of its own inside the test process and
// follows a script of actions: expect a command, reply, send raw bytes or
// pieces, pause, stay silent, close or reset the control connection, open a
// passive data listener, send canned data or record what arrives on a data
// connection. Every command line it receives is recorded, whatever the
// script is doing at the time, so tests can compare the exact conversation.
//
//   FakeFtpServer server;
//   server.ScriptLogin("anna", "secret")        // welcome, USER, PASS
//       .Expect("SYST").Reply("215 UNIX Type: L8")
//       .Expect("PASV").Pasv()                  // 227 reply + data listener
//       .Expect("LIST").Reply("150 Here it comes")
//       .SendData("-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 a.txt\r\n")
//       .Reply("226 Done")
//       .Expect("QUIT").Reply("221 Bye");
//   server.Start();
//   ... connect the client to server.Port() ...
//   EXPECT_TRUE(server.Verify());               // waits (bounded) for the script end
//   EXPECT_EQ(server.Commands()[0], "USER anna");
//
// Or let it answer like a small server (see AutoReply):
//   FakeFtpServer server;
//   server.AddFile("a.txt", "abc");
//   server.Start();                             // empty script = Welcome + AutoReply
//
// The server stops by itself at its deadline (30 s unless set), and at the
// latest when it is destroyed (the destructor wakes and joins the thread).
// Data connections are made only on the loopback network: a PORT address
// outside 127.0.0.0/8 is never connected to.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class FakeFtpServer {
 public:
  // How SendData delivers its content.
  struct SendOptions {
    std::size_t chunkSize = 0;          // bytes per write; 0 = as large as the socket takes
    int chunkDelayMs = 0;               // pause after each chunk
    std::int64_t resetAfterBytes = -1;  // >= 0: reset the connection after that many bytes
    bool close = true;                  // close the data connection when done
    bool stopOnCommand = false;         // end the transfer when a command line arrives
    // A drip on a clock of the test's own (thread-safe: the test's fake
    // clock, say): after the first chunk each further one waits until
    // clockMs() has moved on by chunkEveryClockMs. Meanwhile a client that
    // closes or resets the connection is noticed at once.
    std::function<std::uint64_t()> clockMs;
    std::uint64_t chunkEveryClockMs = 0;
  };

  // How ReceiveData takes what the client sends.
  struct ReceiveOptions {
    bool keepContent = true;            // keep the bytes (else only count them: a sink for huge uploads)
    bool checksum = true;               // compute Transfer::checksum (costs time on GiB uploads)
    std::size_t readSize = 65536;       // at most this many bytes per read
    int readDelayMs = 0;                // pause after each read (a slow reader)
    int receiveBufferBytes = 0;         // > 0: shrink the socket's receive buffer
    std::int64_t resetAfterBytes = -1;  // >= 0: reset the connection after that many bytes
    bool stopOnCommand = false;         // end the transfer when a command line arrives
    // >= 0: after that many bytes nothing more is read, as from a server
    // stuck on its disk; the transfer then ends when the client resets the
    // connection, or at the data time-out.
    std::int64_t stopReadingAfterBytes = -1;
  };

  // Auto mode: what an ABOR that comes during a transfer does.
  enum AbortHandling {
    abortStopsTransfer,  // the transfer stops: 426, then 226 for the ABOR
    abortIgnored,        // the transfer goes on to its end (or the client's close), then the ABOR is answered
    abortSilences,       // the transfer goes on; from the ABOR on nothing more is sent on the control
                         // connection (no reply, not even to QUIT) and it stays open
  };

  enum TransferEnd {
    endClosed,            // the peer closed (receive) or all was sent (send)
    endResetByPeer,       // the peer reset the connection
    endClosedByPeer,      // the peer closed the connection before all was sent
    endResetByServer,     // resetAfterBytes was reached
    endStoppedByCommand,  // a command arrived (stopOnCommand, or ABOR in auto mode)
    endLeftOpen,          // SendOptions::close was false
    endNoConnection,      // the data connection could not be made
    endTimedOut,          // nothing moved for the data time-out, or the deadline came
  };

  // One data connection, sent or received.
  struct Transfer {
    bool received = false;  // true: the client sent the data
    std::string command;    // the last command line before the transfer
    std::int64_t bytes = 0;
    std::uint64_t checksum = 0;  // Checksum() of every byte moved
    std::string content;         // the bytes (received, and keepContent)
    TransferEnd end = endClosed;
    bool passive = true;  // accepted on a PASV listener (else connected to PORT)
  };

  // What ConnectForeignPeer saw.
  struct ForeignPeerResult {
    bool attempted = false;
    bool connected = false;       // the client's listener accepted the foreign connection
    bool closedByClient = false;  // ... and then closed it (EOF or reset) within the wait
  };

  // FNV-1a, 64 bits: what Transfer::checksum holds for the moved bytes.
  static std::uint64_t Checksum(std::string_view bytes, std::uint64_t seed = 14695981039346656037ull);

  // Binds 127.0.0.1 on a free port and listens; the thread starts in Start().
  FakeFtpServer();
  ~FakeFtpServer();
  FakeFtpServer(const FakeFtpServer&) = delete;
  FakeFtpServer& operator=(const FakeFtpServer&) = delete;

  int Port() const { return port_; }
  static constexpr const char* kAddress = "127.0.0.1";
  static constexpr const char* kDefaultWelcome = "220 Fake FTP server ready";

  // ---- configuration (before Start) ----
  // The server thread ends everything this long after Start.
  FakeFtpServer& SetDeadline(std::chrono::milliseconds deadline);
  // How long a data action waits for its connection, and a transfer for
  // the next byte (default 10 s).
  FakeFtpServer& SetDataTimeout(std::chrono::milliseconds timeout);
  // How long Expect waits for the next command line (default 10 s).
  FakeFtpServer& SetCommandTimeout(std::chrono::milliseconds timeout);
  // The text of Welcome() and of the greeting AutoReply sends to a new connection.
  FakeFtpServer& SetWelcome(std::vector<std::string> lines);
  // Auto mode: the reply lines for a command verb (upper case, e.g. "SIZE"),
  // in place of the built-in answer. Data commands answered this way open
  // no data connection.
  FakeFtpServer& On(const std::string& verb, std::vector<std::string> replyLines);
  // The same for one whole command line (e.g. "STOR two.txt"); it goes
  // before an override of its verb.
  FakeFtpServer& OnLine(const std::string& line, std::vector<std::string> replyLines);
  // Auto mode: a file the server holds (SIZE, RETR, LIST see it).
  FakeFtpServer& AddFile(const std::string& name, std::string content);
  // Auto mode: the text LIST sends (instead of lines built from the files).
  FakeFtpServer& SetListing(std::string listing);
  // Auto mode: how STOR/APPE receive (e.g. keepContent = false for a counting
  // sink, readDelayMs for a slow reader) and how RETR/LIST send.
  FakeFtpServer& SetAutoReceive(ReceiveOptions options);
  FakeFtpServer& SetAutoSend(SendOptions options);
  FakeFtpServer& SetAutoAbort(AbortHandling handling);
  // Auto mode: SIZE is refused while the type is ASCII (the type of a new
  // session), with "550 SIZE not allowed in ASCII mode", as proftpd does.
  FakeFtpServer& RefuseSizeInAsciiMode();
  // Auto mode: REST is refused while the type is ASCII, with "501 Resuming
  // transfers not allowed in ASCII mode.", as pyftpdlib does.
  FakeFtpServer& RefuseRestInAsciiMode();
  // Auto mode: the address PASV announces, as four comma-separated numbers
  // (default "127,0,0,1"); the listener itself is always on 127.0.0.1.
  FakeFtpServer& AnnouncePasvAddress(std::string commaAddress);
  // When the Nth command line (counted from 1 over all connections) has
  // arrived, the control connection is closed, reset (SO_LINGER 0), or the
  // server stops sending anything at all on it (in auto mode it then
  // answers nothing, and QUIT does not close the connection either).
  FakeFtpServer& CloseAfterCommand(int n);
  // The server ends a session that has sent no command for `limit`, as a
  // real server's idle limit does (proftpd's TimeoutIdle): while it waits
  // for a command it replies "421 Idle timeout (N seconds): closing control
  // connection." and closes the control connection. The time is read from
  // `nowMs` (thread-safe: the test's fake clock, say), which the server
  // looks at every few real milliseconds. The end of a transfer counts as
  // activity too.
  FakeFtpServer& SetIdleLimit(std::chrono::milliseconds limit, std::function<std::uint64_t()> nowMs);
  FakeFtpServer& ResetAfterCommand(int n);
  FakeFtpServer& SilenceAfterCommand(int n);

  // ---- script actions (before Start), run in order by the server thread ----
  // Every action but AutoReply and AcceptNext first accepts the first control
  // connection if none has been accepted yet; until then nothing is sent, so
  // a script that begins with Expect or StaySilent sends no welcome.
  FakeFtpServer& Welcome();  // the welcome lines
  // The welcome, then USER user (331) and PASS password (230).
  FakeFtpServer& ScriptLogin(const std::string& user, const std::string& password);
  FakeFtpServer& Reply(const std::string& line);                     // line + CR LF
  FakeFtpServer& ReplyLines(const std::vector<std::string>& lines);  // each + CR LF, one write
  FakeFtpServer& SendRaw(std::string bytes);                         // exactly these bytes
  // Each piece in its own write (TCP_NODELAY is on), with a pause between.
  FakeFtpServer& SendPieces(std::vector<std::string> pieces, int delayMs = 50);
  // Takes the next command line; a different one is recorded as a problem.
  // "USER" (one word) matches any line of that verb, case-insensitively;
  // anything with a blank ("USER anna") must match the whole line exactly.
  // Telnet commands (IAC ...) in the line are ignored for the comparison.
  FakeFtpServer& Expect(const std::string& verbOrLine);
  FakeFtpServer& ExpectLine(const std::string& line);  // always the whole line
  FakeFtpServer& ExpectPrefix(const std::string& prefix);
  FakeFtpServer& ExpectAny();
  // Waits until the client closes the control connection.
  FakeFtpServer& ExpectClose();
  // Waits, still reading and recording what arrives.
  FakeFtpServer& Pause(int ms);
  // Reads and records, sends nothing, until the client closes or the deadline.
  FakeFtpServer& StaySilent();
  FakeFtpServer& Close();  // closes the control connection
  FakeFtpServer& Reset();  // resets it (SO_LINGER 0)
  // Closes the current control connection, if open, and accepts the next.
  FakeFtpServer& AcceptNext();
  // Answers everything from here on like a small server, greeting each
  // connection it accepts itself: USER 331, PASS 230, SYST, PWD, CWD, CDUP,
  // TYPE, MODE, STRU, NOOP, SIZE, MDTM, REST, PASV, EPSV, PORT, LIST, NLST,
  // RETR, STOR, APPE, DELE, MKD, RMD, RNFR/RNTO, ABOR, QUIT; else 502.
  FakeFtpServer& AutoReply();
  // Opens a data listener on 127.0.0.1 and replies
  // "227 Entering Passive Mode (a,b,c,d,p1,p2)" announcing commaAddress.
  FakeFtpServer& Pasv(const std::string& commaAddress = "127,0,0,1");
  // The same with a reply of one's own: {p1}, {p2} and {port} are replaced.
  FakeFtpServer& PasvCustom(const std::string& replyTemplate);
  // Data actions: they take the data connection (accept on the last PASV
  // listener, or connect to the last PORT address, whichever came last).
  FakeFtpServer& SendData(std::string content);
  FakeFtpServer& SendData(std::string content, SendOptions options);
  FakeFtpServer& ReceiveData();
  FakeFtpServer& ReceiveData(ReceiveOptions options);
  FakeFtpServer& OpenData();  // takes the connection, moves nothing
  FakeFtpServer& CloseData();
  FakeFtpServer& ResetData();
  // Active mode: before the server connects, a stranger connects to the
  // client's PORT address from sourceAddress (a loopback address), then
  // waits up to waitMs to see whether the client drops it. The connection
  // stays open until the next data action or the end. See ForeignPeer().
  FakeFtpServer& ConnectForeignPeer(const std::string& sourceAddress = "127.0.0.1", int waitMs = 500);
  // Runs fn on the server thread (for a test's own checks between steps).
  FakeFtpServer& Do(std::function<void()> fn);

  void Start();

  // ---- what happened (thread-safe, any time) ----
  // Command lines without their line end, Telnet commands removed.
  std::vector<std::string> Commands() const;
  // The same lines exactly as they came (Telnet bytes included).
  std::vector<std::string> RawCommands() const;
  // Lines that arrived after the script had ended (no AutoReply).
  std::vector<std::string> UnscriptedCommands() const;
  // Every byte received on control connections, all connections in a row.
  std::string RawInput() const;
  // Positions in RawInput() of bytes that came as urgent (out-of-band) data.
  std::vector<std::size_t> UrgentOffsets() const;
  int ConnectionCount() const;
  // How many sessions the idle limit ended.
  int IdleClosings() const;
  int DataConnectionCount() const;
  std::vector<Transfer> Transfers() const;
  ForeignPeerResult ForeignPeer() const;
  // Script mismatches and failed actions, in words.
  std::vector<std::string> Problems() const;
  bool ScriptFinished() const;
  // Auto mode: a file's content after STOR/APPE (empty when absent).
  std::string StoredFile(const std::string& name) const;
  bool HasFile(const std::string& name) const;

  // Waits (bounded) for what the test expects to have happened.
  bool WaitForCommands(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool WaitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool WaitForTransfers(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool WaitForScriptEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits (bounded) for the script to end (or reach AutoReply); true when
  // it did and no problem was recorded. The message lists the problems.
  ::testing::AssertionResult Verify(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Stops the thread now (the destructor does it too).
  void Stop();

  struct Runner;  // the server thread's state (in the .cpp)

 private:
  struct Action {
    std::string description;
    bool needsConnection = true;
    std::function<void(Runner&)> run;
  };
  FakeFtpServer& Add(std::string description, std::function<void(Runner&)> run, bool needsConnection = true);
  FakeFtpServer& AddExpect(std::string description, std::function<bool(const std::string&)> match);
  void CheckNotStarted() const;
  template <class Pred>
  bool WaitFor(std::chrono::milliseconds timeout, Pred pred) const;
  // Sets one of the settings, which are fixed once the server runs.
  template <class T, class V>
  FakeFtpServer& SetBeforeStart(T& field, V&& value) {
    CheckNotStarted();
    field = std::forward<V>(value);
    return *this;
  }
  // A copy of one of the fields the server thread writes, taken under the lock.
  template <class T>
  T Locked(const T& field) const {
    std::lock_guard<std::mutex> l(mutex_);
    return field;
  }

  friend struct Runner;

  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  std::chrono::milliseconds deadline_{30000};
  std::chrono::milliseconds dataTimeout_{10000};
  std::chrono::milliseconds commandTimeout_{10000};
  std::vector<std::string> welcome_{kDefaultWelcome};
  std::map<std::string, std::vector<std::string>> overrides_;
  std::map<std::string, std::vector<std::string>> lineOverrides_;
  std::map<std::string, std::string> files_;  // guarded by mutex_ once started
  std::string listing_;
  bool listingSet_ = false;
  ReceiveOptions autoReceive_{};
  SendOptions autoSend_{};
  AbortHandling autoAbort_ = abortStopsTransfer;
  std::string pasvAddress_ = "127,0,0,1";
  bool refuseSizeInAscii_ = false;
  bool refuseRestInAscii_ = false;
  int closeAfter_ = 0, resetAfter_ = 0, silenceAfter_ = 0;
  std::chrono::milliseconds idleLimit_{0};
  std::function<std::uint64_t()> idleNowMs_;
  std::vector<Action> script_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> commands_, rawCommands_, unscripted_;
  std::string rawInput_;
  std::vector<std::size_t> urgentOffsets_;
  int connections_ = 0, dataConnections_ = 0, idleClosings_ = 0;
  std::vector<Transfer> transfers_;
  ForeignPeerResult foreign_;
  std::vector<std::string> problems_;
  bool scriptFinished_ = false;
  std::string currentAction_;
  bool threadDone_ = false;
  bool started_ = false;

  std::unique_ptr<Runner> runner_;
  std::thread thread_;
};
