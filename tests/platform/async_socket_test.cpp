/*
 * Checks a socket layer with WinSock calls on Linux, where readiness seen through epoll arrives as
 * window messages, and a read, write or accept notice comes again only after a matching call has
 * re-armed it. The fixture owns a window whose handler records notices; tests run the message loop
 * with PumpUntil or PumpFor and then compare the record. Sockets of the layer and plain
 * descriptors are kept in two lists, so that teardown closes each by its own route. Silence is
 * tested as much as arrival: many tests pump on after the expected notice to show that no second
 * one follows.
 */
#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "support/loopback.h"

namespace {

using namespace plat;
using testsupport::PumpFor;
using testsupport::PumpUntil;

constexpr UINT kNotice = WM_USER + 77;
constexpr UINT kMarker = WM_USER + 78;
// FD_ACCEPT is left out, as listening sockets ask for it on their own.
constexpr long kClient = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

struct Notice {
  SOCKET socket;
  int event;  // FD_... or -1 for the marker
  int error;
  // Lets a test compare the whole record at once, so order, count and error codes are all checked
  // together.
  bool operator==(const Notice&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Notice& n) {
  return os << "{socket " << n.socket << ", event " << n.event << ", error " << n.error << "}";
}

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port and address are stored in network byte order; port 0 in a bind lets the system choose a
  // free one.
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

class AsyncSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The socket travels in WParam, the event in the low word of LParam and the error in its high
    // word: a refused connect has FD_CONNECT below and 10061 above.
    wnd_ = AllocateHWnd([this](HWND, TMessage& m) {
      if (m.Msg == kNotice)
        notices_.push_back({static_cast<SOCKET>(m.WParam), LoWord(static_cast<std::uint64_t>(m.LParam)),
                            HiWord(static_cast<std::uint64_t>(m.LParam))});
      else if (m.Msg == kMarker)
        notices_.push_back({-1, -1, 0});
    });
  }
  void TearDown() override {
    // Sockets go first, then the window, and the queue is emptied last, so that no leftover
    // message reaches the next test. The count then fails the test if it left a socket of the
    // layer open outside the list.
    for (SOCKET s : layer_) CloseSocket(s);
    for (int fd : raw_) close(fd);
    DeallocateHWnd(wnd_);
    ProcessMessages();
    EXPECT_EQ(TrackedSocketCount(), 0);
  }

  SOCKET Open() {
    SOCKET s = OpenStreamSocket();
    EXPECT_NE(s, INVALID_SOCKET);
    layer_.push_back(s);
    return s;
  }
  // Takes over the descriptor and hands it back, so a call can be wrapped in place. A failed one
  // is reported but still recorded.
  int Raw(int fd) {
    EXPECT_GE(fd, 0);
    raw_.push_back(fd);
    return fd;
  }
  // For a socket the test has closed itself. Otherwise teardown would close the same number again,
  // by then perhaps in use by another socket.
  void Forget(SOCKET s) { std::erase(layer_, s); }

  int Count(int event) const {
    int n = 0;
    // Adds 1 for each match, whatever its error; the marker's -1 is not counted for a real event.
    for (auto& x : notices_) n += x.event == event;
    return n;
  }

  // A client socket of the layer connected to a raw peer; the connect and
  // first write notices are taken out of the list.
  SOCKET ConnectedPair(int* peer, bool small = false) {
    std::uint16_t port = 0;
    int listener = Raw(testsupport::ListenLoopback(&port));
    SOCKET s = Open();
    if (small) testsupport::SetSmallBuffers(s);
    // Selected before connecting, so the notices of the connect itself go to the window.
    WSAAsyncSelect(s, wnd_, kNotice, kClient);
    ConnectSocket(s, LoopbackAddress(port));
    *peer = Raw(testsupport::AcceptWithin(listener, 2000));
    // The write notice follows the connect notice, so waiting for it covers both. A fatal
    // assertion is not possible here, because the function returns a value.
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_WRITE) == 1; }));
    notices_.clear();
    return s;
  }

  HWND wnd_ = 0;
  std::vector<Notice> notices_;
  std::vector<SOCKET> layer_;
  std::vector<int> raw_;
};

// Several errno values may share one code: EAGAIN and EINPROGRESS both become 10035, so a caller
// has a single code for "not now". EDOM and ENOENT stand for values without a counterpart, which
// get the general failure code.
TEST(WinSockCodes, ErrnoValuesMapToWinSockCodes) {
  struct Case {
    int err;
    int code;
  } cases[] = {
      {0, 0},
      {EAGAIN, 10035},
      {EINPROGRESS, 10035},
      {EBADF, 10038},
      {ENOTSOCK, 10038},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ENOTCONN, 10057},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065},
      {ENETUNREACH, 10051},
      {ENETDOWN, 10050},
      {EADDRNOTAVAIL, 10049},
      {EACCES, 10013},
      {EINVAL, 10022},
      {EMFILE, 10024},
      {ENOBUFS, 10055},
      {EADDRINUSE, 10048},
      // The network errors Linux reports, each to its nearest WinSock code.
      {EHOSTDOWN, 10064},
      {ENONET, 10050},
      {ENETRESET, 10052},
      {ESHUTDOWN, 10058},
      {EDESTADDRREQ, 10039},
      {EPROTOTYPE, 10041},
      {ENOPROTOOPT, 10042},
      {EPROTONOSUPPORT, 10043},
      {ESOCKTNOSUPPORT, 10044},
      {EOPNOTSUPP, 10045},
      {EPFNOSUPPORT, 10046},
      {EAFNOSUPPORT, 10047},
      {EMSGSIZE, 10040},
      {ETOOMANYREFS, 10059},
      {ELOOP, 10062},
      {ENAMETOOLONG, 10063},
      {EUSERS, 10068},
      {EDQUOT, 10069},
      {ESTALE, 10070},
      {EREMOTE, 10071},
      {EDOM, WSASYSCALLFAILURE},
      {ENOENT, WSASYSCALLFAILURE},
  };
  for (const Case& c : cases) EXPECT_EQ(WinSockCodeFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST_F(AsyncSocketTest, SocketsAreNonBlockingAndCloseOnExec) {
  SOCKET s = Open();
  EXPECT_EQ(WSAGetLastError(), 0);
  EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(s, F_GETFL) & O_NONBLOCK);

  std::uint16_t port = 0;
  SOCKET listener = Open();
  ASSERT_EQ(BindSocket(listener, LoopbackAddress(0)), 0);
  ASSERT_EQ(ListenOnSocket(listener, 2), 0);
  sockaddr_in local{};
  ASSERT_EQ(GetSockName(listener, &local), 0);
  port = ntohs(local.sin_port);
  int client = Raw(testsupport::ConnectLoopback(port));
  ASSERT_GE(client, 0);
  pollfd p{listener, POLLIN, 0};
  // Waits until the connection is in the queue; the listener does not block, so an earlier accept
  // could find nothing.
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  SOCKET accepted = AcceptSocket(listener, nullptr);
  ASSERT_NE(accepted, INVALID_SOCKET);
  layer_.push_back(accepted);
  // On Linux an accepted socket does not inherit these flags from its listener, so the layer has
  // to set them for each one.
  EXPECT_TRUE(fcntl(accepted, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(accepted, F_GETFL) & O_NONBLOCK);
}

TEST_F(AsyncSocketTest, RefusedConnectGivesOneConnectNoticeWith10061) {
  std::uint16_t port = 0;
  Raw(testsupport::RefusingLoopbackPort(&port));
  SOCKET s = Open();
  ASSERT_EQ(WSAAsyncSelect(s, wnd_, kNotice, kClient), 0);
  EXPECT_EQ(ConnectSocket(s, LoopbackAddress(port)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_TRUE(notices_.empty()) << "never delivered inside the call";
  ASSERT_TRUE(PumpUntil([&] { return !notices_.empty(); }));
  // Runs on after the first notice, so that a repeated connect notice or an added write or close
  // notice would show in the comparison below.
  PumpFor(100);
  EXPECT_EQ(notices_, (std::vector<Notice>{{s, FD_CONNECT, WSAECONNREFUSED}}));
}

TEST_F(AsyncSocketTest, ConnectGivesOneConnectNoticeThenOneWriteNotice) {
  std::uint16_t port = 0;
  int listener = Raw(testsupport::ListenLoopback(&port));
  SOCKET s = Open();
  WSAAsyncSelect(s, wnd_, kNotice, kClient);
  int r = ConnectSocket(s, LoopbackAddress(port));
  // Either outcome of the call (up at once, or going on) gives the same notices.
  EXPECT_TRUE(r == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
  Raw(testsupport::AcceptWithin(listener, 2000));
  ASSERT_TRUE(PumpUntil([&] { return notices_.size() >= 2; }));
  // A connected, writable, idle socket must now stay quiet: nothing is
  // dispatched at all, so level-triggered readiness does not leak through.
  EXPECT_FALSE(MessageLoop::Instance().HandleMessageFor(100));
  EXPECT_EQ(notices_, (std::vector<Notice>{{s, FD_CONNECT, 0}, {s, FD_WRITE, 0}}));
}

TEST_F(AsyncSocketTest, ReadNoticeOnceAndRearmedByReceiveWhileDataRemains) {
  int peer = -1;
  SOCKET s = ConnectedPair(&peer);
  ASSERT_TRUE(testsupport::SendAll(peer, "0123456789"));
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_READ) == 1; }));
  // The handler left the data unread: no storm of notices or handler calls.
  EXPECT_FALSE(MessageLoop::Instance().HandleMessageFor(100));
  EXPECT_EQ(Count(FD_READ), 1);

  char buf[4];
  // Takes 4 of the 10 bytes. The 6 left behind are what makes this receive bring a second notice.
  ASSERT_EQ(RecvSocket(s, buf, 4, 0), 4);
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_READ) == 2; }));
  char rest[64];
  ASSERT_EQ(RecvSocket(s, rest, sizeof rest, 0), 6);
  PumpFor(100);
  EXPECT_EQ(Count(FD_READ), 2) << "nothing remains, so no new notice";
  // A receive that finds nothing reports would-block, and the next data to arrive still gives a
  // notice.
  EXPECT_EQ(RecvSocket(s, rest, sizeof rest, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  ASSERT_TRUE(testsupport::SendAll(peer, "x"));
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_READ) == 3; }));
}

TEST_F(AsyncSocketTest, ReadNoticesTakeNoEpollChangeOrWakeUpPerReceive) {
  int peer = -1;
  SOCKET s = ConnectedPair(&peer);
  int received = 0;
  // This window reads inside its handler, as a real client would, where the fixture's window only
  // records.
  HWND reader = AllocateHWnd([&](HWND, TMessage& m) {
    if (LoWord(static_cast<std::uint64_t>(m.LParam)) != FD_READ) return;
    char buf[64];
    int n = RecvSocket(s, buf, sizeof buf, 0);
    if (n > 0) received += n;
  });
  // Selecting again moves the socket's notices from the fixture's window to this one.
  WSAAsyncSelect(s, reader, kNotice, kClient);
  // One byte goes through before counting starts, so the cost of the new selection stays out of
  // the figures.
  ASSERT_TRUE(testsupport::SendAll(peer, "0"));
  ASSERT_TRUE(PumpUntil([&] { return received == 1; }));
  const LoopCallCounts before = CurrentLoopCallCounts();
  constexpr int kChunks = 50;
  for (int i = 1; i <= kChunks; ++i) {
    ASSERT_TRUE(testsupport::SendAll(peer, "0123456789"));
    // Each chunk must be received before the next is sent, so the chunks cannot merge into one
    // notice; after the third round the total is 31.
    ASSERT_TRUE(PumpUntil([&] { return received == 1 + 10 * i; }));
  }
  const LoopCallCounts after = CurrentLoopCallCounts();
  // Dropping and restoring the read interest around each receive would cost at least 50 changes
  // here, so a limit of 2 tells the two ways apart.
  EXPECT_LE(after.epollChanges - before.epollChanges, 2u) << "the read interest stays in epoll";
  EXPECT_EQ(after.wakeWrites - before.wakeWrites, 0u) << "FD_READ is dispatched in the round that saw the data";
  // The handler refers to a local variable, so its window must go before the function returns.
  DeallocateHWnd(reader);
}

TEST_F(AsyncSocketTest, CloseNoticeComesOnceAndOnlyAfterTheDataIsDrained) {
  int peer = -1;
  SOCKET s = ConnectedPair(&peer);
  // Sent from a thread, since a send of this size may wait for the reader, and the reader is this
  // test.
  const std::string tail(100000, 'L');
  ASSERT_TRUE(testsupport::SendAll(peer, "226 Transfer complete\r\n"));
  // The thread closes this descriptor, so teardown must not close it as well.
  std::erase(raw_, peer);
  // The peer writes the tail in the background of the kernel and closes.
  std::thread writer([peer, tail] {
    testsupport::SendAll(peer, tail);
    close(peer);
  });
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_READ) == 1; }));
  PumpFor(100);
  EXPECT_EQ(Count(FD_CLOSE), 0) << "data still waits, so no close yet";

  std::string got;
  // The condition itself does the reading: each check drains what has arrived and then looks for
  // the close notice.
  ASSERT_TRUE(PumpUntil(
      [&] {
        char buf[8192];
        for (int i = 0; i < 1000; ++i) {
          int n = RecvSocket(s, buf, sizeof buf, 0);
          // Stops both when nothing waits at the moment and when the peer has finished; only the
          // close notice ends the outer wait.
          if (n <= 0) break;
          got.append(buf, static_cast<std::size_t>(n));
        }
        return Count(FD_CLOSE) > 0;
      },
      3000));
  writer.join();
  PumpFor(50);
  EXPECT_EQ(got, "226 Transfer complete\r\n" + tail);
  EXPECT_EQ(Count(FD_CLOSE), 1);
  EXPECT_EQ(notices_.back(), (Notice{s, FD_CLOSE, 0}));
}

TEST_F(AsyncSocketTest, ResetArrivesAsCloseWith10054) {
  int peer = -1;
  SOCKET s = ConnectedPair(&peer);
  std::erase(raw_, peer);
  testsupport::CloseWithReset(peer);
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_CLOSE) == 1; }));
  EXPECT_FALSE(MessageLoop::Instance().HandleMessageFor(100));
  // The reset shows up as the error of the one close notice, with no read notice before it.
  EXPECT_EQ(notices_, (std::vector<Notice>{{s, FD_CLOSE, WSAECONNRESET}}));
}

TEST_F(AsyncSocketTest, WriteNoticeAgainOnlyAfterASendThatWouldBlock) {
  int peer = -1;
  // Small buffers on both ends make the sends block after little data.
  SOCKET s = ConnectedPair(&peer, true);
  testsupport::SetSmallBuffers(peer);
  // Sends that go through arm nothing.
  ASSERT_EQ(SendSocket(s, "abc", 3, 0), 3);
  PumpFor(50);
  EXPECT_EQ(Count(FD_WRITE), 0);

  // Fill the buffers until a send would block.
  std::string chunk(4096, 'D');
  // Starts at 3 for the "abc" already sent, so the sum can be compared with all the peer reads.
  int sent = 3;
  bool blocked = false;
  // The bound stops the test if no send ever blocks.
  for (int i = 0; i < 10000 && !blocked; ++i) {
    int n = SendSocket(s, chunk.data(), static_cast<int>(chunk.size()), 0);
    if (n == SOCKET_ERROR) {
      ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
      blocked = true;
    } else {
      // A send may take only part of the chunk, so the returned count is added and not 4096.
      sent += n;
    }
  }
  ASSERT_TRUE(blocked);
  PumpFor(50);
  EXPECT_EQ(Count(FD_WRITE), 0) << "no room yet";

  // The peer reads everything: exactly one write notice.
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    // Reading makes the room that brings the write notice, and the bytes are kept for the count at
    // the end.
    got += testsupport::ReadFor(peer, 5);
    return Count(FD_WRITE) > 0;
  }));
  PumpFor(100);
  EXPECT_EQ(Count(FD_WRITE), 1);
  // Small windows make the rest trickle in; wait for it, within bounds.
  for (int i = 0; i < 200 && static_cast<int>(got.size()) < sent; ++i) got += testsupport::ReadFor(peer, 10);
  EXPECT_EQ(static_cast<int>(got.size()), sent);
}

TEST_F(AsyncSocketTest, AcceptNoticeOnceAndRearmedByAccept) {
  SOCKET listener = Open();
  ASSERT_EQ(BindSocket(listener, LoopbackAddress(0)), 0);
  ASSERT_EQ(WSAAsyncSelect(listener, wnd_, kNotice, FD_ACCEPT), 0);
  ASSERT_EQ(ListenOnSocket(listener, 2), 0);
  PumpFor(20);
  EXPECT_TRUE(notices_.empty()) << "nobody has connected yet";
  sockaddr_in local{};
  ASSERT_EQ(GetSockName(listener, &local), 0);
  // The system completes both connects against the backlog before any accept, so two connections
  // wait while only one notice is given.
  Raw(testsupport::ConnectLoopback(ntohs(local.sin_port)));
  Raw(testsupport::ConnectLoopback(ntohs(local.sin_port)));
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_ACCEPT) == 1; }));
  EXPECT_FALSE(MessageLoop::Instance().HandleMessageFor(100));
  EXPECT_EQ(Count(FD_ACCEPT), 1);

  sockaddr_in peer{};
  // Takes the first of two connections. As one still waits, this call brings the second notice;
  // the next accept empties the queue and brings none.
  SOCKET a = AcceptSocket(listener, &peer);
  ASSERT_NE(a, INVALID_SOCKET);
  layer_.push_back(a);
  EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_ACCEPT) == 2; }));
  SOCKET b = AcceptSocket(listener, nullptr);
  ASSERT_NE(b, INVALID_SOCKET);
  layer_.push_back(b);
  PumpFor(100);
  EXPECT_EQ(Count(FD_ACCEPT), 2);
  EXPECT_EQ(AcceptSocket(listener, nullptr), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(AsyncSocketTest, SelectingAReadySocketPostsItsNoticesAtOnce) {
  std::uint16_t port = 0;
  SOCKET listener = Open();
  ASSERT_EQ(BindSocket(listener, LoopbackAddress(0)), 0);
  ASSERT_EQ(ListenOnSocket(listener, 2), 0);
  sockaddr_in local{};
  GetSockName(listener, &local);
  port = ntohs(local.sin_port);
  int client = Raw(testsupport::ConnectLoopback(port));
  ASSERT_TRUE(testsupport::SendAll(client, "hello"));
  // The listener must be ready before it is selected, or the test would only show an ordinary
  // later notice.
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  // Selected while a connection waits: the accept notice is in the queue
  // before anything posted after the call.
  WSAAsyncSelect(listener, wnd_, kNotice, FD_ACCEPT);
  PostMessage(wnd_, kMarker, 0, 0);
  ProcessMessages();
  // Exactly the accept notice and the marker, in that order.
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0], (Notice{listener, FD_ACCEPT, 0}));

  SOCKET a = AcceptSocket(listener, nullptr);
  ASSERT_NE(a, INVALID_SOCKET);
  layer_.push_back(a);
  pollfd q{a, POLLIN, 0};
  ASSERT_EQ(poll(&q, 1, 2000), 1);
  notices_.clear();
  WSAAsyncSelect(a, wnd_, kNotice, FD_READ | FD_WRITE | FD_CLOSE);
  PostMessage(wnd_, kMarker, 0, 0);
  ProcessMessages();
  // Read, write and marker make three. The marker must be last, which shows that both notices were
  // queued by the call itself.
  ASSERT_GE(notices_.size(), 3u);
  EXPECT_EQ(notices_.back().event, -1) << "both notices came before the marker";
  EXPECT_EQ(Count(FD_READ), 1);
  EXPECT_EQ(Count(FD_WRITE), 1);
}

TEST_F(AsyncSocketTest, NoticesOfAClosedSocketAreDroppedEvenWhenItsNumberIsReused) {
  int peer = -1;
  SOCKET s = ConnectedPair(&peer);
  ASSERT_TRUE(testsupport::SendAll(peer, "stale"));
  pollfd q{s, POLLIN, 0};
  // The data must have arrived before the socket is selected again, or there would be no stale
  // notice to drop.
  ASSERT_EQ(poll(&q, 1, 2000), 1);
  // Re-selecting posts the read notice at once; it is still queued when
  // the socket is closed.
  WSAAsyncSelect(s, wnd_, kNotice, kClient);
  ASSERT_EQ(CloseSocket(s), 0);
  Forget(s);
  SOCKET reused = Open();
  EXPECT_EQ(reused, s) << "the system hands out the lowest free number";
  // Same number, window and message as before, so a stale notice would look like one for the new
  // socket. The layer has to tell them apart by more than the number.
  WSAAsyncSelect(reused, wnd_, kNotice, kClient);
  ProcessMessages();
  PumpFor(50);
  EXPECT_TRUE(notices_.empty());
}

TEST_F(AsyncSocketTest, SendToAClosedPeerFailsWithoutSignal) {
  int peer = -1;
  SOCKET s = ConnectedPair(&peer);
  std::erase(raw_, peer);
  close(peer);
  ASSERT_TRUE(PumpUntil([&] { return Count(FD_CLOSE) == 1; }));
  int code = 0;
  // The first send can still succeed, because the peer's reset only comes back in answer to it;
  // the loop sends until the failure shows. A broken pipe and a reset share one code, so either
  // gives the expected result.
  for (int i = 0; i < 100 && code == 0; ++i) {
    if (SendSocket(s, "data", 4, 0) == SOCKET_ERROR) code = WSAGetLastError();
    PumpFor(2);
  }
  // Still alive: without MSG_NOSIGNAL the broken pipe would have ended us.
  EXPECT_EQ(code, WSAECONNRESET);
}

TEST_F(AsyncSocketTest, UrgentDataGoesOutOfBand) {
  int peer = -1;
  SOCKET s = ConnectedPair(&peer);
  ASSERT_EQ(SendSocket(s, "ab", 2, 0), 2);
  ASSERT_EQ(SendSocket(s, "\xF2", 1, MSG_OOB), 1);
  // POLLPRI reports urgent data, so the wait ends when the marked byte is there and not merely
  // when "ab" is.
  pollfd p{peer, POLLPRI, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char urgent = 0;
  ASSERT_EQ(recv(peer, &urgent, 1, MSG_OOB), 1);
  EXPECT_EQ(static_cast<unsigned char>(urgent), 0xF2);
  // The urgent byte is kept out of the normal stream, so an ordinary read gives just the two plain
  // bytes.
  EXPECT_EQ(testsupport::ReadFor(peer, 100), "ab");
}

TEST_F(AsyncSocketTest, LocalAddressAndPortComeFromTheSystem) {
  SOCKET s = Open();
  ASSERT_EQ(BindSocket(s, LoopbackAddress(0)), 0);
  sockaddr_in local{};
  ASSERT_EQ(GetSockName(s, &local), 0);
  EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_NE(local.sin_port, 0);
  EXPECT_EQ(GetSockName(-1, &local), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(AsyncSocketTest, CallsOnNoSocketReportNotASocket) {
  char buf[4];
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"send", SendSocket(-1, "x", 1, 0)},
      {"recv", RecvSocket(-1, buf, 4, 0)},
      {"select", WSAAsyncSelect(-1, wnd_, kNotice, kClient)},
      {"connect", ConnectSocket(-1, LoopbackAddress(1))},
      {"close", CloseSocket(-1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, SOCKET_ERROR) << c.name;
  // The table's initializers run from top to bottom before the loop, so this is the code left by
  // the last call, the close.
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace
