/*
 * Speaks FTP as a client over loopback sockets, with poll and a deadline ahead of each read and
 * write. Bytes from the control connection go into buffer_, from which ReadLine cuts lines and
 * ReadReply builds replies; Login, OpenPassive, OpenActive and Transfer are made of such command
 * and reply pairs, so each reply has to be read before the next command is sent. The control
 * socket and the active listener belong to the object, while data sockets handed out belong to the
 * caller, who closes them.
 */
#include "support/blocking_ftp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down, so a remainder below one millisecond gives 0 and poll then only looks once without
// waiting.
int MsUntil(Clock::time_point t) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Any event counts as ready, also a hang-up or an error, so that the recv or send that follows
// reports it. After a signal the remaining time is worked out again, so interruptions do not
// stretch the deadline.
bool WaitReady(int fd, short events, Clock::time_point until) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, MsUntil(until));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

std::string BlockingFtpClient::Reply::Text() const {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

BlockingFtpClient::BlockingFtpClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

BlockingFtpClient::~BlockingFtpClient() { Close(); }

void BlockingFtpClient::CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void BlockingFtpClient::Close() {
  CloseFd(ctl_);
  CloseFd(listen_);
}

bool BlockingFtpClient::Connect(int port, const std::string& address) {
  Close();
  ctl_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (ctl_ < 0 || ::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      ::connect(ctl_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    CloseFd(ctl_);
    return false;
  }
  return true;
}

// One deadline covers the whole line, however many reads it takes. The buffer is searched first:
// lines that arrived together are handed out one by one without touching the socket. On failure a
// partial line stays in the buffer.
bool BlockingFtpClient::ReadLine(std::string& line) {
  auto until = Clock::now() + timeout_;
  for (;;) {
    auto pos = buffer_.find('\n');
    if (pos != std::string::npos) {
      line = buffer_.substr(0, pos);
      buffer_.erase(0, pos + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (ctl_ < 0 || !WaitReady(ctl_, POLLIN, until)) return false;
    char buf[4096];
    ssize_t n = ::recv(ctl_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<std::size_t>(n));
    received_.append(buf, static_cast<std::size_t>(n));
  }
}

// The code is set last, so a reply cut short keeps the lines read so far but still has code 0.
BlockingFtpClient::Reply BlockingFtpClient::ReadReply() {
  Reply r;
  std::string line;
  if (!ReadLine(line)) return r;
  r.lines.push_back(line);
  auto isCode = [](const std::string& l) {
    return l.size() >= 3 && std::isdigit(static_cast<unsigned char>(l[0])) &&
           std::isdigit(static_cast<unsigned char>(l[1])) && std::isdigit(static_cast<unsigned char>(l[2]));
  };
  if (!isCode(line)) return r;
  if (line.size() > 3 && line[3] == '-') {
    // For "211-Features:" the end mark is "211 ", so a line such as " SIZE" is collected and "211
    // End" finishes the reply. A bare "211" finishes it too.
    const std::string end = line.substr(0, 3) + " ";
    for (int guard = 0; guard < 10000; ++guard) {
      if (!ReadLine(line)) return r;
      r.lines.push_back(line);
      if (line.rfind(end, 0) == 0 || line == end.substr(0, 3)) break;
    }
  }
  r.code = std::stoi(r.lines.front().substr(0, 3));
  return r;
}

bool BlockingFtpClient::SendRaw(std::string_view bytes, bool urgent) {
  auto until = Clock::now() + timeout_;
  std::size_t pos = 0;
  while (ctl_ >= 0 && pos < bytes.size()) {
    if (!WaitReady(ctl_, POLLOUT, until)) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process. With MSG_OOB, TCP treats the last byte of the send as the
    // urgent one.
    ssize_t n = ::send(ctl_, bytes.data() + pos, bytes.size() - pos, MSG_NOSIGNAL | (urgent ? MSG_OOB : 0));
    if (n <= 0) return false;
    pos += static_cast<std::size_t>(n);
  }
  return ctl_ >= 0;
}

bool BlockingFtpClient::SendLine(const std::string& line) { return SendRaw(line + "\r\n"); }

// Reads the welcome itself, so it must be the first read after Connect; with the 220 already taken
// it would wait for another one and fail.
bool BlockingFtpClient::Login(const std::string& user, const std::string& password) {
  Reply welcome = ReadReply();
  if (welcome.code != 220) return false;
  Reply r = Command("USER " + user);
  if (r.code == 331) r = Command("PASS " + password);
  return r.code == 230;
}

int BlockingFtpClient::OpenPassive(Reply* pasvReply) {
  Reply r = Command("PASV");
  if (pasvReply) *pasvReply = r;
  if (r.code != 227) return -1;
  const std::string& text = r.lines.front();
  auto open = text.find('(');
  if (open == std::string::npos) return -1;
  int h1, h2, h3, h4, p1, p2;
  if (std::sscanf(text.c_str() + open + 1, "%d,%d,%d,%d,%d,%d", &h1, &h2, &h3, &h4, &p1, &p2) != 6) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port comes as two bytes, high one first: 156 and 64 give 156 * 256 + 64 = 40000.
  a.sin_port = htons(static_cast<uint16_t>(p1 * 256 + p2));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // tests only ever talk to loopback
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    CloseFd(fd);
    return -1;
  }
  return fd;
}

// Binding to port 0 lets the system pick a free port, which getsockname then reads back for the
// PORT command; 40000 is sent as 156,64. The listener is returned even when the server refuses
// PORT, so look at portReply. It stays owned by the object: do not close it.
int BlockingFtpClient::OpenActive(Reply* portReply) {
  CloseFd(listen_);
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    CloseFd(listen_);
    return -1;
  }
  int port = ntohs(a.sin_port);
  Reply r = Command("PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256));
  if (portReply) *portReply = r;
  return listen_;
}

int BlockingFtpClient::AcceptActive() {
  if (listen_ < 0 || !WaitReady(listen_, POLLIN, Clock::now() + timeout_)) return -1;
  return ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
}

bool BlockingFtpClient::WriteAll(int fd, std::string_view bytes) {
  auto until = Clock::now() + timeout_;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!WaitReady(fd, POLLOUT, until)) return false;
    ssize_t n = ::send(fd, bytes.data() + pos, bytes.size() - pos, MSG_NOSIGNAL);
    if (n <= 0) return false;
    pos += static_cast<std::size_t>(n);
  }
  return true;
}

// The deadline is for the whole read, not for each piece. A time-out, an error and a proper end
// all return what has come so far, so the caller cannot tell them apart here.
std::string BlockingFtpClient::ReadAll(int fd) {
  auto until = Clock::now() + timeout_;
  std::string out;
  char buf[65536];
  while (WaitReady(fd, POLLIN, until)) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

BlockingFtpClient::Reply BlockingFtpClient::Transfer(const std::string& command, const std::string* upload,
                                                     std::string* download, Reply* first) {
  int fd = OpenPassive();
  if (fd < 0) return {};
  Reply r = Command(command);
  if (first) *first = r;
  // Without a 1xx reply this is already the final one; reading another would only wait for the
  // time-out.
  if (r.code / 100 != 1) {
    CloseFd(fd);
    return r;
  }
  if (upload) WriteAll(fd, *upload);
  if (download) *download = ReadAll(fd);
  // Must come before the final reply is read: for an upload, this close is what tells the server
  // that the data has ended.
  CloseFd(fd);
  return ReadReply();
}

// What is still read goes to received_ but not to buffer_, so ReadReply does not see replies that
// arrive here. A reset counts as closed; having no control connection returns false.
bool BlockingFtpClient::WaitForServerClose() {
  auto until = Clock::now() + timeout_;
  char buf[4096];
  while (ctl_ >= 0 && WaitReady(ctl_, POLLIN, until)) {
    ssize_t n = ::recv(ctl_, buf, sizeof buf, 0);
    if (n <= 0) return true;
    received_.append(buf, static_cast<std::size_t>(n));
  }
  return false;
}
