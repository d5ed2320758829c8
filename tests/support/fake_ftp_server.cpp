/*
 * Plays an FTP server on loopback in a thread of its own, either following a script or answering
 * by itself from files held in memory. The test queues actions before Start, and the Runner
 * carries them out in order. Most waiting goes through Service, which polls the control connection
 * along with the awaited socket, so commands are recorded even in the middle of a transfer. What
 * happened is kept under mutex_, and changed_ wakes a test waiting for it. Stop wakes the thread
 * through an eventfd and joins it.
 */
#include "support/fake_ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <sstream>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The cast to unsigned char is needed: toupper is undefined for the negative values that bytes
// above 127 have where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Without a space, find gives npos and the whole line is the verb: "retr a.txt" gives "RETR",
// "noop" gives "NOOP".
std::string VerbOf(const std::string& line) { return Upper(line.substr(0, line.find(' '))); }

// Splits at the first space only, so file names with spaces survive: "STOR my file" gives "my
// file".
std::string ArgumentOf(const std::string& line) {
  auto pos = line.find(' ');
  return pos == std::string::npos ? std::string() : line.substr(pos + 1);
}

// Removes Telnet commands: IAC IAC is a data byte 255, IAC WILL/WONT/DO/DONT
// take an option byte, every other IAC x is two bytes.
std::string StripTelnet(const std::string& raw) {
  // The bytes 255 244 255 242 followed by "ABOR" give "ABOR": both commands are dropped as pairs.
  // A lone 255 at the end is dropped as well, and an option command cut short merely moves the
  // index past the end, which ends the loop.
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c != 255) {
      out += raw[i++];
      continue;
    }
    if (i + 1 >= raw.size()) break;
    unsigned char cmd = static_cast<unsigned char>(raw[i + 1]);
    if (cmd == 255) {
      out += raw[i + 1];
      i += 2;
    } else if (cmd >= 251 && cmd <= 254) {
      i += 3;
    } else {
      i += 2;
    }
  }
  return out;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void ResetFd(int& fd) {
  if (fd < 0) return;
  // Lingering for zero seconds makes the close send a TCP reset instead of an orderly end, and
  // unsent data is thrown away.
  linger lg{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  CloseFd(fd);
}

// "h1,h2,h3,h4,p1,p2" into an address; false when it is not six numbers 0..255.
bool ParseCommaAddress(const std::string& text, sockaddr_in& out) {
  int v[6];
  std::size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    std::size_t next = text.find(',', pos);
    std::string field = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    // At most three digits are let through, so stoi below can neither throw nor overflow.
    if (field.empty() || field.size() > 3 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    v[i] = std::stoi(field);
    if (v[i] > 255) return false;
    // Each of the first five fields must be followed by a comma and the sixth must not, which
    // refuses both too few and too many numbers.
    if ((i < 5) != (next != std::string::npos)) return false;
    pos = next + 1;
  }
  out = {};
  out.sin_family = AF_INET;
  out.sin_addr.s_addr =
      htonl((uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | uint32_t(v[3]));
  out.sin_port = htons(static_cast<uint16_t>(v[4] * 256 + v[5]));
  return true;
}

int ListenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one, so servers running side by side do not collide;
  // getsockname reads the choice back.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

// Files are stored under their bare name, so "/pub/a.txt" and "/old/a.txt" both mean "a.txt"
// whatever the current directory is.
std::string FileNameOf(const std::string& path) {
  auto pos = path.rfind('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace

// Works byte by byte with the seed as its running state, so a stream can be summed in pieces: the
// sum of "ab" equals the sum of "b" seeded with the sum of "a". The transfers rely on this,
// passing the previous result in with each chunk.
std::uint64_t FakeFtpServer::Checksum(std::string_view bytes, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// ---------------------------------------------------------------------------
// The server thread.

struct FakeFtpServer::Runner {
  // Which way the next data connection is made: by accepting on the listener of the last PASV, or
  // by connecting to the address of the last PORT. The later of the two commands wins.
  enum DataMode { kNone, kPasv, kPort };
  // Which waiting command line breaks off a running transfer.
  enum StopOn { kNever, kAnyLine, kAborLine };

  explicit Runner(FakeFtpServer& server) : s(server) {}

  FakeFtpServer& s;
  Clock::time_point end;
  // Set once the wake descriptor is readable and not cleared again; from then on Expired holds and
  // the loops unwind.
  bool stop = false;

  int ctl = -1;
  // The client has ended its side while our descriptor is still open. A closed or not yet accepted
  // connection is ctl < 0 instead, so code that needs a live connection checks both.
  bool ctlEof = false;
  // Commands are still read and recorded, but SendControl sends nothing more. A new connection
  // does not lift this.
  bool silenced = false;
  std::string pending;            // control bytes not yet ended by LF
  std::deque<std::string> lines;  // command lines not yet taken
  std::string lastCommand;
  // Counts over all connections, so the limits for closing, resetting and silence refer to the nth
  // command since the start.
  int commandCount = 0;
  std::uint64_t lastHeardMs = 0;  // on the idle limit's clock
  bool inScript = true;
  bool autoMode = false;

  int pasvFd = -1;
  bool havePort = false;
  sockaddr_in portAddr{};
  DataMode mode = kNone;
  int dataFd = -1;
  bool dataPassive = true;
  int foreignFd = -1;

  // auto mode session state
  std::string cwd = "/";
  // Set by REST and used by the next transfer; FinishTransfer puts it back to 0.
  std::int64_t rest = 0;
  std::string renameFrom;
  bool asciiType = true;

  ~Runner() {
    CloseFd(ctl);
    CloseFd(pasvFd);
    CloseFd(dataFd);
    CloseFd(foreignFd);
  }

  bool Expired() { return stop || Clock::now() >= end; }

  // Never beyond the overall deadline. Adding 1 rounds up: with 0.4 ms left it gives 1, where 0
  // would make the polling loops spin until the time has passed.
  int MsLeft(Clock::time_point until) {
    auto limit = std::min(until, end);
    auto now = Clock::now();
    if (now >= limit) return 0;
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(limit - now).count()) + 1;
  }

  // Takes mutex_, which is not recursive, so it must not be called with the lock held.
  void Problem(const std::string& text) {
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.problems_.push_back(text);
    s.changed_.notify_all();
  }

  // Waits up to timeoutMs for the control connection (which is read and
  // recorded when it has bytes), for `fd` with `events`, or for Stop.
  // Returns the events seen on fd.
  short Service(int timeoutMs, int fd = -1, short events = 0) {
    pollfd p[3];
    int n = 0, ci = -1, fi = -1;
    // After the client's end of file the socket would stay readable for good and make each poll
    // return at once, so it is left out.
    if (ctl >= 0 && !ctlEof) {
      ci = n;
      p[n++] = {ctl, POLLIN, 0};
    }
    if (fd >= 0) {
      fi = n;
      p[n++] = {fd, events, 0};
    }
    int wi = n;
    // The eventfd is not read, so once Stop has written to it each later poll returns at once too.
    p[n++] = {s.wakeFd_, POLLIN, 0};
    int t = std::min(timeoutMs, MsLeft(end));
    int r = ::poll(p, n, std::max(t, 0));
    if (r <= 0) return 0;
    if (p[wi].revents) stop = true;
    // This may close ctl, when the line read is the one that a close or reset was set for. Callers
    // have to look at ctl again after Service.
    if (ci >= 0 && p[ci].revents) ReadControl();
    return fi >= 0 ? p[fi].revents : 0;
  }

  // Pauses by way of Service, so commands arriving meanwhile are recorded and Stop cuts the pause
  // short.
  void WaitMs(int ms) {
    auto until = Clock::now() + milliseconds(ms);
    while (!Expired() && Clock::now() < until) Service(MsLeft(until));
  }

  void ReadControl() {
    if (ctl < 0 || ctlEof) return;
    // Has to be asked before recv, which moves past the mark. A read does not cross the mark, so
    // when it is reached the bytes so far are exactly those before the urgent byte: with 20 bytes
    // in rawInput_, offset 20 is noted.
    int mark = ::sockatmark(ctl);
    char buf[4096];
    ssize_t n = ::recv(ctl, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      {
        std::lock_guard<std::mutex> lock(s.mutex_);
        if (mark == 1) s.urgentOffsets_.push_back(s.rawInput_.size());
        s.rawInput_.append(buf, static_cast<std::size_t>(n));
        s.changed_.notify_all();
      }
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t pos;
      // One read may hold several commands or only part of one; the unfinished rest waits in
      // pending. RecordLine can close the connection, which also empties pending, hence the check
      // of ctl on each turn.
      while (ctl >= 0 && (pos = pending.find('\n')) != std::string::npos) {
        std::string raw = pending.substr(0, pos);
        pending.erase(0, pos + 1);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        RecordLine(raw);
      }
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      // An end of file and a real error are treated alike. Waiting tests are woken, and loops that
      // check ctlEof stop waiting for commands.
      ctlEof = true;
      std::lock_guard<std::mutex> lock(s.mutex_);
      s.changed_.notify_all();
    }
  }

  void RecordLine(const std::string& raw) {
    std::string clean = StripTelnet(raw);
    ++commandCount;
    // The address is taken here, as the line arrives, so scripted sessions have it as well as auto
    // mode. A malformed PORT clears havePort and leaves the mode as it was.
    if (VerbOf(clean) == "PORT") {
      sockaddr_in a{};
      havePort = ParseCommaAddress(ArgumentOf(clean), a);
      if (havePort) {
        portAddr = a;
        mode = kPort;
      }
    }
    {
      std::lock_guard<std::mutex> lock(s.mutex_);
      s.commands_.push_back(clean);
      s.rawCommands_.push_back(raw);
      if (!inScript && !autoMode) s.unscripted_.push_back(clean);
      s.changed_.notify_all();
    }
    // Queued before the limits below are applied, so the command that triggers a close can still
    // be taken by NextLine.
    lines.push_back(clean);
    NoteHeard();
    // Commands are counted from 1 and compared for equality, so each limit takes effect once, and
    // a limit of 0 not at all. Silence starts with the nth command itself, which gets no answer
    // any more.
    if (commandCount == s.silenceAfter_) silenced = true;
    if (autoMode && s.autoAbort_ == abortSilences && VerbOf(clean) == "ABOR") silenced = true;
    if (commandCount == s.closeAfter_) CloseControl(false);
    if (commandCount == s.resetAfter_) CloseControl(true);
  }

  void CloseControl(bool reset) {
    if (reset)
      ResetFd(ctl);
    else
      CloseFd(ctl);
    // With the descriptor gone, ctl < 0 alone says that there is no connection. Lines already
    // queued are kept; AcceptControl drops them.
    ctlEof = false;
    pending.clear();
  }

  bool AcceptControl() {
    while (!Expired()) {
      if (Service(MsLeft(end), s.listenFd_, POLLIN) & POLLIN) {
        int fd = ::accept4(s.listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The client may have gone between the poll and the accept; the wait then simply goes on.
        if (fd < 0) continue;
        // TCP_NODELAY sends small replies without waiting to merge them, which matters for replies
        // sent in pieces. SO_OOBINLINE leaves the urgent byte in the normal stream, where
        // ReadControl can note its offset.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
        ctl = fd;
        ctlEof = false;
        pending.clear();
        // A new session starts without the old one's lines, directory, restart offset and type,
        // while commandCount and silenced carry over.
        lines.clear();
        NoteHeard();
        cwd = "/";
        rest = 0;
        asciiType = true;
        std::lock_guard<std::mutex> lock(s.mutex_);
        ++s.connections_;
        s.changed_.notify_all();
        return true;
      }
    }
    return false;
  }

  void NoteHeard() {
    if (s.idleNowMs_) lastHeardMs = s.idleNowMs_();
  }

  // The session has sent nothing for the idle limit: the server ends it.
  bool IdleLimitPassed() {
    if (!s.idleNowMs_ || ctl < 0 || ctlEof) return false;
    const std::uint64_t now = s.idleNowMs_();
    // The first test guards the unsigned subtraction, which would wrap to a huge idle time if the
    // clock went back. With a limit of 60000 and the last command at 1000, the limit passes at
    // 61000.
    if (now < lastHeardMs || now - lastHeardMs < static_cast<std::uint64_t>(s.idleLimit_.count())) return false;
    {
      // Counted first: a client that has seen the close finds it counted.
      std::lock_guard<std::mutex> lock(s.mutex_);
      ++s.idleClosings_;
      s.changed_.notify_all();
    }
    SendLines({"421 Idle timeout (" + std::to_string(s.idleLimit_.count() / 1000) +
               " seconds): closing control connection."});
    CloseControl(false);
    return true;
  }

  // Queued lines are handed out first, even after the connection has ended or the deadline has
  // passed; only an empty queue leads to waiting and possibly to false.
  bool NextLine(std::string& out, milliseconds timeout) {
    auto until = Clock::now() + timeout;
    while (lines.empty()) {
      if (ctl < 0 || ctlEof || Expired() || Clock::now() >= until) return false;
      if (IdleLimitPassed()) return false;
      // The idle limit's clock may jump: it is looked at every few ms.
      Service(s.idleNowMs_ ? std::min(MsLeft(until), 5) : MsLeft(until));
    }
    out = lines.front();
    lines.pop_front();
    // Kept for the transfer records and for the message about a data action without an address.
    lastCommand = out;
    return true;
  }

  // Quietly does nothing when silenced or without a connection, so callers need not check.
  void SendControl(const std::string& bytes) {
    std::size_t pos = 0;
    while (ctl >= 0 && !silenced && pos < bytes.size() && !Expired()) {
      ssize_t n = ::send(ctl, bytes.data() + pos, bytes.size() - pos, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        pos += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        // Polls only this socket, so no command is read while a reply is half sent. The wait is
        // cut into slices of at most 100 ms, after which the loop looks at the deadline again.
        pollfd p{ctl, POLLOUT, 0};
        ::poll(&p, 1, std::min(100, MsLeft(end)));
      } else {
        return;  // the client is gone; later reads will see it
      }
    }
  }

  void SendLines(const std::vector<std::string>& replyLines) {
    std::string all;
    // Joined into a single string, so a reply of several lines goes out in one send where the
    // socket has room.
    for (const auto& l : replyLines) all += l + "\r\n";
    SendControl(all);
  }

  // ---- data connections ----

  int OpenPassive() {
    // Drops the former listener and any open data connection, so a client still connected to the
    // old port cannot be taken for the new transfer.
    CloseFd(pasvFd);
    CloseFd(dataFd);
    int port = 0;
    pasvFd = ListenLoopback(port);
    if (pasvFd < 0) {
      Problem("could not open a passive listener");
      return 0;
    }
    mode = kPasv;
    return port;
  }

  std::string PasvReply(const std::string& commaAddress, int port) {
    // Port 40000 is written as 156,64. The address is printed as given and need not be the one
    // listened on.
    return "227 Entering Passive Mode (" + commaAddress + "," + std::to_string(port / 256) + "," +
           std::to_string(port % 256) + ")";
  }

  bool TakeData() {
    // A connection opened ahead by OpenData, or left open by an earlier transfer, is used again.
    if (dataFd >= 0) return true;
    auto until = Clock::now() + s.dataTimeout_;
    if (mode == kPasv && pasvFd >= 0) {
      while (!Expired() && Clock::now() < until) {
        if (Service(MsLeft(until), pasvFd, POLLIN) & POLLIN) {
          int fd = ::accept4(pasvFd, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd < 0) continue;
          dataFd = fd;
          dataPassive = true;
          break;
        }
      }
    } else if (mode == kPort && havePort) {
      // Only 127.x.x.x is connected to, so a wrong address in PORT shows up as a problem and no
      // other host is contacted.
      if ((ntohl(portAddr.sin_addr.s_addr) >> 24) != 127) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &portAddr.sin_addr, text, sizeof text);
        Problem(std::string("PORT names a non-loopback address, not connected: ") + text);
        return false;
      }
      // Non-blocking, so that commands and Stop are still served while the connection is being
      // made.
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) return false;
      int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&portAddr), sizeof portAddr);
      if (r != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return false;
      }
      while (r != 0 && !Expired() && Clock::now() < until) {
        // An event means that the attempt is over, not that it succeeded; SO_ERROR tells which.
        // When the time runs out instead, r keeps its failure value and the socket is closed
        // below.
        short ev = Service(MsLeft(until), fd, POLLOUT);
        if (ev) {
          int err = 0;
          socklen_t len = sizeof err;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
          r = err == 0 ? 0 : -2;
          break;
        }
      }
      if (r != 0) {
        ::close(fd);
        return false;
      }
      int flags = ::fcntl(fd, F_GETFL);
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      dataFd = fd;
      dataPassive = false;
    } else {
      Problem("a data action with neither a PASV listener nor a PORT address (after \"" + lastCommand +
              "\")");
      return false;
    }
    // Reached without a connection when the passive wait ran out.
    if (dataFd < 0) return false;
    // The foreign peer's connection has served its purpose once the real data connection exists.
    CloseFd(foreignFd);
    std::lock_guard<std::mutex> lock(s.mutex_);
    ++s.dataConnections_;
    s.changed_.notify_all();
    return true;
  }

  // Only looks at the queue. The line stays there for the next Expect, or for FinishTransfer to
  // take out. A line already waiting when the transfer starts stops it as well.
  bool StopWanted(StopOn stopOn) {
    if (stopOn == kAnyLine) return !lines.empty();
    if (stopOn == kAborLine)
      return std::any_of(lines.begin(), lines.end(),
                         [](const std::string& l) { return VerbOf(l) == "ABOR"; });
    return false;
  }

  void Record(Transfer t) {
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.transfers_.push_back(std::move(t));
    s.changed_.notify_all();
  }

  // Opens the record of a transfer on the data connection the last command
  // asked for; false, with the record kept, when there is no connection.
  bool StartTransfer(Transfer& t, bool received) {
    t.received = received;
    t.command = lastCommand;
    // The sum over no bytes is the starting value for the chunks; a transfer that moves nothing
    // keeps it.
    t.checksum = Checksum({});
    if (!TakeData()) {
      t.end = endNoConnection;
      Record(t);
      return false;
    }
    t.passive = dataPassive;
    return true;
  }

  Transfer SendData(const std::string& content, const SendOptions& o, StopOn stopOn) {
    Transfer t;
    if (!StartTransfer(t, false)) return t;
    std::size_t pos = 0;
    auto lastMove = Clock::now();
    bool done = false;
    while (!done) {
      // Comes before the test for the end of the content, so with 100 bytes and a reset after 100
      // the connection is reset rather than closed. A value of 0 resets before the first byte.
      if (o.resetAfterBytes >= 0 && t.bytes >= o.resetAfterBytes) {
        t.end = endResetByServer;
        break;
      }
      if (pos >= content.size()) break;
      if (StopWanted(stopOn)) {
        t.end = endStoppedByCommand;
        break;
      }
      // The time is measured from the last progress, not from the start, so a slow but steady
      // transfer may take longer than dataTimeout_.
      if (Expired() || Clock::now() - lastMove > s.dataTimeout_) {
        t.end = endTimedOut;
        break;
      }
      std::size_t limit = content.size() - pos;
      // The smallest limit wins: with chunks of 4096 and a reset after 10000, the third chunk is
      // 10000 - 8192 = 1808 bytes.
      if (o.chunkSize) limit = std::min(limit, o.chunkSize);
      if (o.resetAfterBytes >= 0)
        limit = std::min<std::size_t>(limit, static_cast<std::size_t>(o.resetAfterBytes - t.bytes));
      ssize_t n = ::send(dataFd, content.data() + pos, limit, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        t.checksum =
            Checksum(std::string_view(content.data() + pos, static_cast<std::size_t>(n)), t.checksum);
        pos += static_cast<std::size_t>(n);
        t.bytes += n;
        lastMove = Clock::now();
        if (o.chunkDelayMs > 0) WaitMs(o.chunkDelayMs);
        // No pause after the last chunk, so the end of the data is not held back by the clock.
        if (o.clockMs && o.chunkEveryClockMs > 0 && pos < content.size()) {
          const TransferEnd peer = WaitForClockOrPeer(o, stopOn);
          // Here endClosed only means to carry on with the next chunk; any other value is the way
          // the transfer ended.
          if (peer != endClosed) {
            t.end = peer;
            done = true;
          }
        }
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        // The client is not reading fast enough. Waiting in Service keeps commands coming in, so
        // an abort is noticed while the data is stuck.
        Service(std::min(200, MsLeft(end)), dataFd, POLLOUT);
      } else {
        t.end = endResetByPeer;
        done = true;
      }
    }
    // A connection is left open only when all content was sent and the options ask for it; dataFd
    // then stays for a later action. Any other end closes it.
    if (t.end == endResetByServer)
      ResetFd(dataFd);
    else if (o.close || t.end != endClosed)
      CloseFd(dataFd);
    else
      t.end = endLeftOpen;
    Record(t);
    return t;
  }

  // A drip's pause: until the test's clock has moved on by a chunk's time,
  // a stop is wanted, or the client ends the connection (its end; else
  // endClosed). Control lines are read meanwhile.
  TransferEnd WaitForClockOrPeer(const SendOptions& o, StopOn stopOn) {
    const std::uint64_t from = o.clockMs();
    while (!Expired() && !StopWanted(stopOn) && o.clockMs() - from < o.chunkEveryClockMs) {
      // The test's clock does not wake the poll, so it is looked at again at least every 5 ms.
      const short ev = Service(5, dataFd, POLLIN);
      if (!(ev & (POLLIN | POLLHUP | POLLERR))) continue;
      // The client sends nothing on this connection: readable means ended.
      char probe;
      const ssize_t n = ::recv(dataFd, &probe, 1, MSG_DONTWAIT);
      if (n == 0) return endClosedByPeer;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return endResetByPeer;
    }
    return endClosed;
  }

  Transfer ReceiveData(const ReceiveOptions& o, StopOn stopOn) {
    Transfer t;
    if (!StartTransfer(t, true)) return t;
    // A small buffer fills up early, which makes the client's sends stall after fewer bytes.
    if (o.receiveBufferBytes > 0)
      ::setsockopt(dataFd, SOL_SOCKET, SO_RCVBUF, &o.receiveBufferBytes, sizeof o.receiveBufferBytes);
    // At least one byte: a recv with room for none returns 0, which would be taken for the end of
    // the data.
    std::vector<char> buf(std::max<std::size_t>(o.readSize, 1));
    auto lastMove = Clock::now();
    for (;;) {
      if (o.resetAfterBytes >= 0 && t.bytes >= o.resetAfterBytes) {
        t.end = endResetByServer;
        break;
      }
      if (StopWanted(stopOn)) {
        t.end = endStoppedByCommand;
        break;
      }
      if (Expired() || Clock::now() - lastMove > s.dataTimeout_) {
        t.end = endTimedOut;
        break;
      }
      // The time-out above still runs in this state, as no byte moves any more. Asking for no
      // events is enough, since poll reports errors and hang-ups unasked.
      if (o.stopReadingAfterBytes >= 0 && t.bytes >= o.stopReadingAfterBytes) {
        // Stuck: nothing is read, only the client's reset is noticed.
        if (Service(std::min(200, MsLeft(end)), dataFd, 0) & (POLLERR | POLLHUP)) {
          t.end = endResetByPeer;
          break;
        }
        continue;
      }
      // Cut so that the count lands exactly on the byte where the reset or the standstill is due.
      std::size_t limit = buf.size();
      if (o.resetAfterBytes >= 0)
        limit = std::min<std::size_t>(limit, static_cast<std::size_t>(o.resetAfterBytes - t.bytes));
      if (o.stopReadingAfterBytes >= 0)
        limit = std::min<std::size_t>(limit, static_cast<std::size_t>(o.stopReadingAfterBytes - t.bytes));
      ssize_t n = ::recv(dataFd, buf.data(), limit, MSG_DONTWAIT);
      if (n > 0) {
        std::string_view got(buf.data(), static_cast<std::size_t>(n));
        if (o.checksum) t.checksum = Checksum(got, t.checksum);
        if (o.keepContent) t.content.append(got);
        t.bytes += n;
        lastMove = Clock::now();
        if (o.readDelayMs > 0) WaitMs(o.readDelayMs);
      } else if (n == 0) {
        // An orderly end from the client is how an upload finishes normally.
        t.end = endClosed;
        break;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        Service(std::min(200, MsLeft(end)), dataFd, POLLIN);
      } else {
        t.end = endResetByPeer;
        break;
      }
    }
    if (t.end == endResetByServer)
      ResetFd(dataFd);
    else
      CloseFd(dataFd);
    Record(t);
    return t;
  }

  void ConnectForeign(const std::string& source, int waitMs) {
    {
      std::lock_guard<std::mutex> lock(s.mutex_);
      // Clears the result of an earlier attempt, so the test reads only about this one.
      s.foreign_ = {};
      s.foreign_.attempted = true;
    }
    if (!havePort || (ntohl(portAddr.sin_addr.s_addr) >> 24) != 127) {
      Problem("ConnectForeignPeer without a loopback PORT address");
      return;
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        (ntohl(from.sin_addr.s_addr) >> 24) != 127) {
      Problem("ConnectForeignPeer needs a loopback source address, not " + source);
      return;
    }
    CloseFd(foreignFd);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      if (fd >= 0) ::close(fd);
      Problem("ConnectForeignPeer could not bind " + source);
      return;
    }
    // One limit for both connecting and watching what the client does with the connection.
    auto until = Clock::now() + milliseconds(waitMs);
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&portAddr), sizeof portAddr);
    if (r != 0 && errno == EINPROGRESS) {
      while (!Expired() && Clock::now() < until) {
        if (Service(MsLeft(until), fd, POLLOUT)) {
          int err = 0;
          socklen_t len = sizeof err;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
          r = err == 0 ? 0 : -2;
          break;
        }
      }
    }
    if (r != 0) {
      ::close(fd);
      return;
    }
    // Kept open after this action; TakeData closes it once the real data connection is there, or
    // Run at its end.
    foreignFd = fd;
    {
      std::lock_guard<std::mutex> lock(s.mutex_);
      s.foreign_.connected = true;
    }
    // Watches whether the client drops the stranger: an end of file or a reset counts, while bytes
    // it sends are read and discarded.
    while (!Expired() && Clock::now() < until) {
      if (Service(MsLeft(until), fd, POLLIN) & (POLLIN | POLLHUP | POLLERR)) {
        char c;
        ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          std::lock_guard<std::mutex> lock(s.mutex_);
          s.foreign_.closedByClient = true;
          s.changed_.notify_all();
          break;
        }
      }
    }
  }

  // ---- auto mode ----

  std::string JoinPath(const std::string& arg) {
    // With "/pub" as the directory, "../a/./b" first becomes "/pub/../a/./b" and is then folded to
    // "/a/b". A ".." at the root stays there, and an empty argument gives the current directory.
    std::string p = arg.empty() ? cwd : (arg[0] == '/' ? arg : (cwd == "/" ? "/" + arg : cwd + "/" + arg));
    // fold "." and ".."
    std::vector<std::string> parts;
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/')) {
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else {
        parts.push_back(part);
      }
    }
    std::string out;
    for (const auto& x : parts) out += "/" + x;
    return out.empty() ? "/" : out;
  }

  bool HasFile(const std::string& name) {
    std::lock_guard<std::mutex> lock(s.mutex_);
    return s.files_.count(name) != 0;
  }

  std::string FileContent(const std::string& name) {
    // Returns a copy made under the lock, since a test may call AddFile while the server runs.
    std::lock_guard<std::mutex> lock(s.mutex_);
    auto it = s.files_.find(name);
    return it == s.files_.end() ? std::string() : it->second;
  }

  std::string Listing(bool namesOnly) {
    // Read without the lock because SetListing refuses changes after Start. A set listing serves
    // LIST only; NLST is still made from the stored files.
    if (s.listingSet_ && !namesOnly) return s.listing_;
    std::lock_guard<std::mutex> lock(s.mutex_);
    std::string out;
    for (const auto& [name, content] : s.files_) {
      if (namesOnly)
        out += name + "\r\n";
      else
        out += "-rw-r--r--   1 ftp      ftp      " + std::to_string(content.size()) + " Jan 01 12:00 " +
               name + "\r\n";
    }
    return out;
  }

  // What stops an auto-mode transfer.
  StopOn AutoStop() const { return s.autoAbort_ == abortStopsTransfer ? kAborLine : kNever; }

  // Sends the final reply of a transfer command by how its data moved.
  void FinishTransfer(const Transfer& t) {
    if (t.end == endStoppedByCommand) {
      auto it =
          std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return VerbOf(l) == "ABOR"; });
      // The 426 and 226 sent here already answer the ABOR. Left in the queue, it would be answered
      // a second time.
      if (it != lines.end()) lines.erase(it);
      SendLines({"426 Connection closed; transfer aborted.", "226 ABOR command successful."});
    } else if (t.end == endNoConnection) {
      SendLines({"425 Can't open data connection."});
    } else if (t.end == endClosed || t.end == endLeftOpen) {
      SendLines({"226 Transfer complete."});
    } else {
      SendLines({"426 Connection closed; transfer aborted."});
    }
    // A restart offset and a PASV or PORT serve one transfer; the next needs its own or gets 425.
    rest = 0;
    mode = kNone;
    CloseFd(pasvFd);
    // The end of a transfer counts as activity, so a long one does not run straight into the idle
    // limit.
    NoteHeard();
  }

  void HandleAuto(const std::string& line) {
    if (silenced) return;  // heard, never answered
    const std::string verb = VerbOf(line);
    const std::string arg = ArgumentOf(line);
    const std::vector<std::string>* over = nullptr;
    // An exact line goes before its verb, so one file can be answered differently from all others.
    if (auto byLine = s.lineOverrides_.find(line); byLine != s.lineOverrides_.end())
      over = &byLine->second;
    else if (auto byVerb = s.overrides_.find(verb); byVerb != s.overrides_.end())
      over = &byVerb->second;
    if (over) {
      SendLines(*over);
      // An override replaces the whole handling, not just the text: an overridden PASV opens no
      // listener. Only the closing after QUIT is kept.
      if (verb == "QUIT") CloseControl(false);
      return;
    }
    auto reply = [&](const std::string& text) { SendLines({text}); };
    const std::string name = FileNameOf(arg);
    if (verb == "USER") {
      reply("331 Password required for " + arg);
    } else if (verb == "PASS" || verb == "ACCT") {
      reply("230 User logged in.");
    } else if (verb == "SYST") {
      reply("215 UNIX Type: L8");
    } else if (verb == "PWD" || verb == "XPWD") {
      reply("257 \"" + cwd + "\" is the current directory");
    } else if (verb == "CWD") {
      // No directory is checked: CWD succeeds for any path and only moves the text that PWD
      // reports.
      cwd = JoinPath(arg);
      reply("250 CWD command successful.");
    } else if (verb == "CDUP") {
      cwd = JoinPath("..");
      reply("250 CWD command successful.");
    } else if (verb == "TYPE") {
      asciiType = Upper(arg).rfind('A', 0) == 0;
      reply("200 Type set to " + arg);
    } else if (verb == "MODE" || verb == "STRU" || verb == "OPTS" || verb == "SITE" || verb == "ALLO") {
      reply("200 Command okay.");
    } else if (verb == "NOOP") {
      reply("200 NOOP command successful.");
    } else if (verb == "FEAT") {
      SendLines({"211-Features:", " MDTM", " SIZE", " REST STREAM", "211 End"});
    } else if (verb == "SIZE") {
      if (s.refuseSizeInAscii_ && asciiType)
        reply("550 SIZE not allowed in ASCII mode");
      else if (HasFile(name))
        reply("213 " + std::to_string(FileContent(name).size()));
      else
        reply("550 " + arg + ": No such file or directory");
    } else if (verb == "MDTM") {
      reply(HasFile(name) ? "213 20260101120000" : "550 " + arg + ": No such file or directory");
    } else if (verb == "REST") {
      char* endp = nullptr;
      long long v = std::strtoll(arg.c_str(), &endp, 10);
      // The argument must be a number to its last character: "12x" stops at the x and is refused,
      // as is a negative value.
      if (arg.empty() || *endp != '\0' || v < 0) {
        reply("501 REST requires a value greater than or equal to 0");
      } else if (s.refuseRestInAscii_ && asciiType) {
        reply("501 Resuming transfers not allowed in ASCII mode.");
      } else {
        rest = v;
        reply("350 Restarting at " + arg + ". Send STORE or RETRIEVE to initiate transfer");
      }
    } else if (verb == "PASV") {
      int port = OpenPassive();
      reply(PasvReply(s.pasvAddress_, port));
    } else if (verb == "EPSV") {
      int port = OpenPassive();
      reply("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
    } else if (verb == "PORT") {
      // RecordLine has already parsed the address, so only its verdict is reported here.
      reply(havePort ? "200 PORT command successful" : "501 Illegal PORT command");
    } else if (verb == "LIST" || verb == "NLST" || verb == "RETR") {
      if (verb == "RETR" && !HasFile(name)) {
        reply("550 " + arg + ": No such file or directory");
        return;
      }
      if (mode == kNone) {
        reply("425 Use PORT or PASV first");
        return;
      }
      std::string content;
      if (verb == "RETR") {
        content = FileContent(name);
        // With "abcdef" and a restart at 2, "cdef" is sent. An offset past the end is cut to the
        // size and sends nothing.
        content.erase(0, std::min<std::size_t>(content.size(), static_cast<std::size_t>(rest)));
      } else {
        content = Listing(verb == "NLST");
      }
      reply(verb == "RETR" ? "150 Opening BINARY mode data connection for " + arg
                           : "150 Opening ASCII mode data connection for file list");
      SendOptions o = s.autoSend_;
      // Forced whatever the options say, because the close is what tells the client that the data
      // is complete.
      o.close = true;
      FinishTransfer(SendData(content, o, AutoStop()));
    } else if (verb == "STOR" || verb == "APPE") {
      if (mode == kNone) {
        reply("425 Use PORT or PASV first");
        return;
      }
      reply("150 Opening BINARY mode data connection for " + arg);
      Transfer t = ReceiveData(s.autoReceive_, AutoStop());
      // Data of an aborted or reset upload is stored too, so a test can resume it. Only what the
      // receive options let into t.content gets into the file.
      if (t.end != endNoConnection) {
        std::lock_guard<std::mutex> lock(s.mutex_);
        std::string& file = s.files_[name];
        if (verb == "APPE")
          file += t.content;
        else
          file =
              file.substr(0, std::min<std::size_t>(file.size(), static_cast<std::size_t>(rest))) + t.content;
      }
      FinishTransfer(t);
    } else if (verb == "ABOR") {
      reply("226 ABOR command successful.");
    } else if (verb == "DELE") {
      std::lock_guard<std::mutex> lock(s.mutex_);
      bool erased = s.files_.erase(name) != 0;
      SendLines({erased ? "250 DELE command successful." : "550 " + arg + ": No such file or directory"});
    } else if (verb == "MKD" || verb == "XMKD") {
      reply("257 \"" + JoinPath(arg) + "\" - Directory successfully created");
    } else if (verb == "RMD" || verb == "XRMD") {
      reply("250 RMD command successful.");
    } else if (verb == "RNFR") {
      if (HasFile(name)) {
        renameFrom = name;
        reply("350 File or directory exists, ready for destination name");
      } else {
        reply("550 " + arg + ": No such file or directory");
      }
    } else if (verb == "RNTO") {
      if (renameFrom.empty()) {
        reply("503 Bad sequence of commands");
      } else {
        {
          std::lock_guard<std::mutex> lock(s.mutex_);
          auto it = s.files_.find(renameFrom);
          if (it != s.files_.end()) {
            // Taken out before the erase, which destroys the element; this way renaming a file to
            // its own name keeps its content.
            std::string content = std::move(it->second);
            s.files_.erase(it);
            s.files_[name] = std::move(content);
          }
        }
        renameFrom.clear();
        reply("250 Rename successful.");
      }
    } else if (verb == "QUIT") {
      reply("221 Goodbye.");
      CloseControl(false);
    } else if (verb.empty()) {
      reply("500 Syntax error, command unrecognized.");
    } else {
      reply("502 " + verb + " not implemented.");
    }
  }

  void RunAuto() {
    autoMode = true;
    {
      std::lock_guard<std::mutex> lock(s.mutex_);
      // Set at the start, since auto mode runs until Stop or the deadline; otherwise Verify would
      // wait in vain for an end of the script.
      s.scriptFinished_ = true;
      s.currentAction_ = "AutoReply";
      s.changed_.notify_all();
    }
    while (!Expired()) {
      // Each new connection is greeted, and a client may come back after a close. A connection the
      // script had already opened is carried on without a second welcome.
      if (ctl < 0 || ctlEof) {
        CloseControl(false);
        if (!AcceptControl()) return;
        SendLines(s.welcome_);
      }
      std::string line;
      if (NextLine(line, milliseconds(MsLeft(end)))) HandleAuto(line);
    }
  }

  void Run() {
    // The overall deadline starts with the thread, not with the first client.
    end = Clock::now() + s.deadline_;
    bool completed = true;
    for (auto& action : s.script_) {
      if (Expired()) {
        completed = false;
        break;
      }
      {
        std::lock_guard<std::mutex> lock(s.mutex_);
        s.currentAction_ = action.description;
      }
      // The first client is awaited only when an action needs one. Once any connection has been
      // counted this does not accept again, so a script that closes the connection needs
      // AcceptNext for another.
      if (action.needsConnection && ctl < 0 && s.connections_ == 0 && !AcceptControl()) {
        Problem("no client connected before " + action.description);
        completed = false;
        break;
      }
      action.run(*this);
      // RunAuto comes back only when the time is up or the server was stopped, so actions queued
      // after it do not run.
      if (autoMode) break;  // AutoReply runs to the end
    }
    if (!autoMode) {
      // From here on RecordLine itself files new commands as unscripted; those queued but not
      // taken by the script are added below.
      inScript = false;
      {
        std::lock_guard<std::mutex> lock(s.mutex_);
        if (completed) s.scriptFinished_ = true;
        // A script cut short keeps the name of its last action, which Verify shows as the place
        // where it was waiting.
        s.currentAction_ = completed ? "(script end)" : s.currentAction_;
        s.unscripted_.insert(s.unscripted_.end(), lines.begin(), lines.end());
        s.changed_.notify_all();
      }
      lines.clear();
      // Keep reading (and recording) until the client goes away.
      while (!Expired() && ctl >= 0 && !ctlEof) {
        Service(MsLeft(end));
        lines.clear();
      }
    }
    CloseFd(ctl);
    CloseFd(pasvFd);
    CloseFd(dataFd);
    CloseFd(foreignFd);
    std::lock_guard<std::mutex> lock(s.mutex_);
    // Set last, after the sockets are closed: it releases the waits whose condition can no longer
    // come true.
    s.threadDone_ = true;
    s.changed_.notify_all();
  }
};

// ---------------------------------------------------------------------------
// The test side.

FakeFtpServer::FakeFtpServer() {
  // Listening begins here, so the port is known before Start, and a client connecting early waits
  // in the backlog.
  listenFd_ = ListenLoopback(port_);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (listenFd_ < 0 || wakeFd_ < 0) throw std::runtime_error("FakeFtpServer: cannot listen on 127.0.0.1");
}

FakeFtpServer::~FakeFtpServer() {
  // The thread polls both descriptors, so it has to be joined before they are closed.
  Stop();
  CloseFd(listenFd_);
  CloseFd(wakeFd_);
}

void FakeFtpServer::Stop() {
  // After the join the thread is no longer joinable, so a second call, such as the destructor's,
  // does nothing. Stop does not clear started_, so the server cannot be started again.
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
}

// The server thread reads the script and the settings without the lock, which is sound only while
// nobody changes them after Start.
void FakeFtpServer::CheckNotStarted() const {
  if (started_) throw std::logic_error("FakeFtpServer: configure the script before Start()");
}

void FakeFtpServer::Start() {
  CheckNotStarted();
  // Has to come before started_ is set, because AutoReply adds to the script and would throw.
  if (script_.empty()) AutoReply();
  started_ = true;
  runner_ = std::make_unique<Runner>(*this);
  thread_ = std::thread([this] { runner_->Run(); });
}

FakeFtpServer& FakeFtpServer::Add(std::string description, std::function<void(Runner&)> run,
                                  bool needsConnection) {
  CheckNotStarted();
  script_.push_back({std::move(description), needsConnection, std::move(run)});
  return *this;
}

FakeFtpServer& FakeFtpServer::SetDeadline(std::chrono::milliseconds d) {
  return SetBeforeStart(deadline_, d);
}
FakeFtpServer& FakeFtpServer::SetDataTimeout(std::chrono::milliseconds t) {
  return SetBeforeStart(dataTimeout_, t);
}
FakeFtpServer& FakeFtpServer::SetCommandTimeout(std::chrono::milliseconds t) {
  return SetBeforeStart(commandTimeout_, t);
}
FakeFtpServer& FakeFtpServer::SetWelcome(std::vector<std::string> lines) {
  return SetBeforeStart(welcome_, std::move(lines));
}
FakeFtpServer& FakeFtpServer::On(const std::string& verb, std::vector<std::string> replyLines) {
  CheckNotStarted();
  // Stored in upper case, as VerbOf yields it, so "retr" and "RETR" set the same entry.
  overrides_[Upper(verb)] = std::move(replyLines);
  return *this;
}
FakeFtpServer& FakeFtpServer::OnLine(const std::string& line, std::vector<std::string> replyLines) {
  CheckNotStarted();
  // Compared exactly, case included, with the line after its line end and Telnet commands are
  // removed.
  lineOverrides_[line] = std::move(replyLines);
  return *this;
}
FakeFtpServer& FakeFtpServer::AddFile(const std::string& name, std::string content) {
  // Locks instead of refusing, so files can also be added while the server is running.
  std::lock_guard<std::mutex> lock(mutex_);
  files_[name] = std::move(content);
  return *this;
}
FakeFtpServer& FakeFtpServer::SetListing(std::string listing) {
  CheckNotStarted();
  listing_ = std::move(listing);
  listingSet_ = true;
  return *this;
}
FakeFtpServer& FakeFtpServer::SetAutoReceive(ReceiveOptions o) { return SetBeforeStart(autoReceive_, o); }
FakeFtpServer& FakeFtpServer::SetAutoSend(SendOptions o) { return SetBeforeStart(autoSend_, o); }
FakeFtpServer& FakeFtpServer::SetAutoAbort(AbortHandling h) { return SetBeforeStart(autoAbort_, h); }
FakeFtpServer& FakeFtpServer::AnnouncePasvAddress(std::string a) {
  return SetBeforeStart(pasvAddress_, std::move(a));
}
FakeFtpServer& FakeFtpServer::RefuseSizeInAsciiMode() { return SetBeforeStart(refuseSizeInAscii_, true); }
FakeFtpServer& FakeFtpServer::RefuseRestInAsciiMode() { return SetBeforeStart(refuseRestInAscii_, true); }
FakeFtpServer& FakeFtpServer::CloseAfterCommand(int n) { return SetBeforeStart(closeAfter_, n); }

FakeFtpServer& FakeFtpServer::SetIdleLimit(std::chrono::milliseconds limit, std::function<std::uint64_t()> nowMs) {
  // The limit is measured on the clock given here, which the server thread calls, so the function
  // must bear being called from there.
  SetBeforeStart(idleLimit_, limit);
  return SetBeforeStart(idleNowMs_, std::move(nowMs));
}
FakeFtpServer& FakeFtpServer::ResetAfterCommand(int n) { return SetBeforeStart(resetAfter_, n); }
FakeFtpServer& FakeFtpServer::SilenceAfterCommand(int n) { return SetBeforeStart(silenceAfter_, n); }

FakeFtpServer& FakeFtpServer::Welcome() {
  return Add("Welcome", [](Runner& r) { r.SendLines(r.s.welcome_); });
}

FakeFtpServer& FakeFtpServer::ScriptLogin(const std::string& user, const std::string& password) {
  return Welcome()
      .ExpectLine("USER " + user)
      .Reply("331 Password required for " + user)
      .ExpectLine("PASS " + password)
      .Reply("230 User " + user + " logged in");
}

FakeFtpServer& FakeFtpServer::Reply(const std::string& line) {
  return Add("Reply " + line, [line](Runner& r) { r.SendControl(line + "\r\n"); });
}

FakeFtpServer& FakeFtpServer::ReplyLines(const std::vector<std::string>& lines) {
  return Add("ReplyLines " + (lines.empty() ? std::string() : lines.front()),
             [lines](Runner& r) { r.SendLines(lines); });
}

FakeFtpServer& FakeFtpServer::SendRaw(std::string bytes) {
  return Add("SendRaw", [bytes = std::move(bytes)](Runner& r) { r.SendControl(bytes); });
}

FakeFtpServer& FakeFtpServer::SendPieces(std::vector<std::string> pieces, int delayMs) {
  return Add("SendPieces", [pieces = std::move(pieces), delayMs](Runner& r) {
    for (std::size_t i = 0; i < pieces.size() && !r.Expired(); ++i) {
      // The delay lies between pieces, not before the first.
      if (i > 0) r.WaitMs(delayMs);
      r.SendControl(pieces[i]);
    }
  });
}

FakeFtpServer& FakeFtpServer::AddExpect(std::string description,
                                        std::function<bool(const std::string&)> match) {
  // The line is used up even when it does not match, and the script goes on either way. One
  // unexpected command is therefore noted as a problem, and the next Expect sees the command after
  // it.
  return Add(description, [description, match = std::move(match)](Runner& r) {
    std::string line;
    if (!r.NextLine(line, r.s.commandTimeout_)) {
      r.Problem(description + ": " +
                (r.ctl < 0 || r.ctlEof ? "the control connection was closed" : "no command came in time"));
      return;
    }
    if (!match(line)) r.Problem(description + ": got \"" + line + "\"");
  });
}

FakeFtpServer& FakeFtpServer::Expect(const std::string& verbOrLine) {
  // Without a space only the verb counts: "RETR" accepts "retr a.txt". With a space the whole line
  // must be equal.
  if (verbOrLine.find(' ') == std::string::npos) {
    std::string verb = Upper(verbOrLine);
    return AddExpect("Expect " + verbOrLine, [verb, verbOrLine](const std::string& l) {
      return l == verbOrLine || VerbOf(l) == verb;
    });
  }
  return ExpectLine(verbOrLine);
}

FakeFtpServer& FakeFtpServer::ExpectLine(const std::string& line) {
  return AddExpect("Expect \"" + line + "\"", [line](const std::string& l) { return l == line; });
}

FakeFtpServer& FakeFtpServer::ExpectPrefix(const std::string& prefix) {
  return AddExpect("ExpectPrefix \"" + prefix + "\"",
                   [prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

FakeFtpServer& FakeFtpServer::ExpectAny() {
  return AddExpect("ExpectAny", [](const std::string&) { return true; });
}

FakeFtpServer& FakeFtpServer::ExpectClose() {
  return Add("ExpectClose", [](Runner& r) {
    auto until = Clock::now() + r.s.commandTimeout_;
    while (r.ctl >= 0 && !r.ctlEof && !r.Expired() && Clock::now() < until) r.Service(r.MsLeft(until));
    // Commands that came while waiting are recorded but are not a problem by themselves; only a
    // connection still open is.
    if (r.ctl >= 0 && !r.ctlEof) r.Problem("ExpectClose: the client did not close the control connection");
    r.CloseControl(false);
  });
}

FakeFtpServer& FakeFtpServer::Pause(int ms) {
  return Add("Pause " + std::to_string(ms), [ms](Runner& r) { r.WaitMs(ms); });
}

FakeFtpServer& FakeFtpServer::StaySilent() {
  return Add("StaySilent", [](Runner& r) {
    while (r.ctl >= 0 && !r.ctlEof && !r.Expired()) r.Service(r.MsLeft(r.end));
    r.CloseControl(false);
  });
}

FakeFtpServer& FakeFtpServer::Close() {
  return Add("Close", [](Runner& r) { r.CloseControl(false); });
}

FakeFtpServer& FakeFtpServer::Reset() {
  return Add("Reset", [](Runner& r) { r.CloseControl(true); });
}

FakeFtpServer& FakeFtpServer::AcceptNext() {
  return Add(
      "AcceptNext",
      [](Runner& r) {
        // Closes the old connection first, as a session has a single control connection. It
        // accepts by itself, so Run need not provide one.
        r.CloseControl(false);
        if (!r.AcceptControl()) r.Problem("AcceptNext: no further connection came");
      },
      false);
}

FakeFtpServer& FakeFtpServer::AutoReply() {
  return Add(
      "AutoReply", [](Runner& r) { r.RunAuto(); }, false);
}

FakeFtpServer& FakeFtpServer::Pasv(const std::string& commaAddress) {
  return Add("Pasv " + commaAddress, [commaAddress](Runner& r) {
    // The listener has to be open before the reply goes out, since the client connects as soon as
    // it reads the port.
    int port = r.OpenPassive();
    r.SendControl(r.PasvReply(commaAddress, port) + "\r\n");
  });
}

FakeFtpServer& FakeFtpServer::PasvCustom(const std::string& replyTemplate) {
  return Add("PasvCustom", [replyTemplate](Runner& r) {
    int port = r.OpenPassive();
    std::string text = replyTemplate;
    auto replace = [&text](const std::string& key, const std::string& value) {
      // Repeats until the key is gone, so each occurrence is filled in; that ends because the
      // values are plain digits. For port 40000, {p1} is 156, {p2} is 64 and {port} is 40000.
      for (std::size_t pos; (pos = text.find(key)) != std::string::npos;)
        text.replace(pos, key.size(), value);
    };
    replace("{p1}", std::to_string(port / 256));
    replace("{p2}", std::to_string(port % 256));
    replace("{port}", std::to_string(port));
    r.SendControl(text + "\r\n");
  });
}

FakeFtpServer& FakeFtpServer::SendData(std::string content) {
  return SendData(std::move(content), SendOptions{});
}
FakeFtpServer& FakeFtpServer::ReceiveData() { return ReceiveData(ReceiveOptions{}); }

FakeFtpServer& FakeFtpServer::SendData(std::string content, SendOptions options) {
  return Add("SendData", [content = std::move(content), options](Runner& r) {
    auto t = r.SendData(content, options, options.stopOnCommand ? Runner::kAnyLine : Runner::kNever);
    // Only a missing connection is a problem here. Resets, time-outs and stops are kept in the
    // transfer record for the test to judge.
    if (t.end == endNoConnection) r.Problem("SendData: no data connection");
  });
}

FakeFtpServer& FakeFtpServer::ReceiveData(ReceiveOptions options) {
  return Add("ReceiveData", [options](Runner& r) {
    auto t = r.ReceiveData(options, options.stopOnCommand ? Runner::kAnyLine : Runner::kNever);
    if (t.end == endNoConnection) r.Problem("ReceiveData: no data connection");
  });
}

FakeFtpServer& FakeFtpServer::OpenData() {
  return Add("OpenData", [](Runner& r) {
    // Makes the connection now; a later SendData or ReceiveData finds it in dataFd and starts at
    // once.
    if (!r.TakeData()) r.Problem("OpenData: no data connection");
  });
}

FakeFtpServer& FakeFtpServer::CloseData() {
  return Add("CloseData", [](Runner& r) {
    CloseFd(r.dataFd);
    CloseFd(r.pasvFd);
    // Without a mode the next data action needs a new PASV or PORT and is otherwise noted as a
    // problem.
    r.mode = Runner::kNone;
  });
}

FakeFtpServer& FakeFtpServer::ResetData() {
  return Add("ResetData", [](Runner& r) {
    ResetFd(r.dataFd);
    CloseFd(r.pasvFd);
    r.mode = Runner::kNone;
  });
}

FakeFtpServer& FakeFtpServer::ConnectForeignPeer(const std::string& sourceAddress, int waitMs) {
  return Add("ConnectForeignPeer",
             [sourceAddress, waitMs](Runner& r) { r.ConnectForeign(sourceAddress, waitMs); });
}

FakeFtpServer& FakeFtpServer::Do(std::function<void()> fn) {
  // Runs on the server thread without mutex_ held, so it may call the reading methods, but not
  // Stop, which would join the thread it runs on. Data shared with the test needs its own
  // protection.
  return Add(
      "Do", [fn = std::move(fn)](Runner&) { fn(); }, false);
}

// ---- what happened ----

std::vector<std::string> FakeFtpServer::Commands() const { return Locked(commands_); }
std::vector<std::string> FakeFtpServer::RawCommands() const { return Locked(rawCommands_); }
std::vector<std::string> FakeFtpServer::UnscriptedCommands() const { return Locked(unscripted_); }
std::string FakeFtpServer::RawInput() const { return Locked(rawInput_); }
std::vector<std::size_t> FakeFtpServer::UrgentOffsets() const { return Locked(urgentOffsets_); }
int FakeFtpServer::ConnectionCount() const { return Locked(connections_); }
int FakeFtpServer::IdleClosings() const { return Locked(idleClosings_); }
int FakeFtpServer::DataConnectionCount() const { return Locked(dataConnections_); }
std::vector<FakeFtpServer::Transfer> FakeFtpServer::Transfers() const { return Locked(transfers_); }
FakeFtpServer::ForeignPeerResult FakeFtpServer::ForeignPeer() const { return Locked(foreign_); }
std::vector<std::string> FakeFtpServer::Problems() const { return Locked(problems_); }
bool FakeFtpServer::ScriptFinished() const { return Locked(scriptFinished_); }

std::string FakeFtpServer::StoredFile(const std::string& name) const {
  std::lock_guard<std::mutex> l(mutex_);
  auto it = files_.find(name);
  // A missing file and an empty one both give an empty string; HasFile tells them apart.
  return it == files_.end() ? std::string() : it->second;
}

bool FakeFtpServer::HasFile(const std::string& name) const {
  std::lock_guard<std::mutex> l(mutex_);
  return files_.count(name) != 0;
}

// The condition runs with mutex_ held, so it must read the members directly; calling a method that
// locks would deadlock. The end of the thread cuts the wait short, and the condition then decides
// the result.
template <class Pred>
bool FakeFtpServer::WaitFor(std::chrono::milliseconds timeout, Pred pred) const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return pred() || threadDone_; });
  return pred();
}

bool FakeFtpServer::WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
  return WaitFor(timeout, [&] { return commands_.size() >= count; });
}
bool FakeFtpServer::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
  return WaitFor(timeout, [&] { return connections_ >= count; });
}
bool FakeFtpServer::WaitForTransfers(std::size_t count, std::chrono::milliseconds timeout) const {
  return WaitFor(timeout, [&] { return transfers_.size() >= count; });
}
bool FakeFtpServer::WaitForScriptEnd(std::chrono::milliseconds timeout) const {
  return WaitFor(timeout, [&] { return scriptFinished_; });
}

::testing::AssertionResult FakeFtpServer::Verify(std::chrono::milliseconds timeout) const {
  // Waits before taking the lock, as the wait locks the same mutex. In auto mode this returns as
  // soon as that mode has begun, so only problems noted up to then are seen.
  bool finished = WaitForScriptEnd(timeout);
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished && problems_.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (!finished) failure << "script did not finish; waiting at: " << currentAction_ << "\n";
  for (const auto& p : problems_) failure << "problem: " << p << "\n";
  failure << "commands received:";
  for (const auto& c : commands_) failure << "\n  " << c;
  return failure;
}
