/*
 * Drives TOrvexSocket over real loopback connections and checks events, LastError and the socket
 * handle after each step. Events arrive only while the message loop is pumped, so a typical test
 * starts an operation, pumps until a counter changes, then pumps a little longer to catch doubled
 * events. Host lookups go to scripted resolvers, some of which hold their answer until released.
 * The countdown tests replace the clock, so that seconds pass without waiting.
 */
#include "engine/orvex_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"
#include "support/loopback.h"

namespace {

using testsupport::Ipv4;
using testsupport::PumpFor;
using testsupport::PumpUntil;

// Counts every event of one socket.
struct Events {
  // The count for timeOut stays at 0 unless a test sets OnTimeOut itself; Attach leaves that event
  // alone because a handler changes what the socket does when time runs out.
  int resolved = 0, connect = 0, disconnect = 0, timeOut = 0, read = 0, write = 0, accept = 0;
  // LastError as it stood during each connect event: 0 for a connection, an error code for a
  // failed attempt.
  std::vector<int> connectErrors;
  // The handlers keep the address of this object, so it must stay where it is while the socket can
  // still fire. Tests declare it after the socket and thus destroy it first, which works because
  // the socket's destructor fires no events.
  void Attach(TOrvexSocket& s) {
    s.OnResolved = [this](plat::TObject*) { ++resolved; };
    s.OnConnect = [this, &s](plat::TObject* sender) {
      EXPECT_EQ(sender, &s);
      ++connect;
      connectErrors.push_back(s.LastError);
    };
    s.OnDisconnect = [this](plat::TObject*) { ++disconnect; };
    s.OnRead = [this](plat::TObject*) { ++read; };
    s.OnWrite = [this](plat::TObject*) { ++write; };
    s.OnAccept = [this](plat::TObject*) { ++accept; };
  }
};

class OrvexSocketTest : public ::testing::Test {
 protected:
  // The order matters. Held lookups are released before the wait, which could not finish
  // otherwise, and the resolver is replaced when none is running. The last call handles messages
  // still queued, so they do not reach the next test.
  void TearDown() override {
    for (int fd : raw_) close(fd);
    lookups_.Release();
    PumpUntil([] { return plat::RunningLookupCount() == 0; });
    plat::SetHostResolver({});
    plat::ProcessMessages();
  }
  // Hands the descriptor to the fixture, which closes it in TearDown; the caller must not close it
  // too. It returns its argument so that it can wrap the call that creates the descriptor.
  int Raw(int fd) {
    EXPECT_GE(fd, 0);
    raw_.push_back(fd);
    return fd;
  }
  // A socket connected to a raw peer, its first write notice seen.
  void ConnectTo(TOrvexSocket& s, Events& e, std::uint16_t port) {
    s.CreateSocket();
    s.SetAddress("127.0.0.1");
    s.SetPort(port);
    s.Connect();
    // Connect does not wait. LastError 0 means that the attempt is under way, guarded by the
    // countdown; the result follows with the connect event.
    EXPECT_EQ(s.LastError, 0);
    EXPECT_TRUE(s.CountdownRunning());
    ASSERT_TRUE(PumpUntil([&] { return e.connect == 1 && e.write == 1; }));
  }
  // Connects s to a fresh loopback listener (closed with the test) and
  // returns the accepted peer, which the caller closes.
  int ConnectToPeer(TOrvexSocket& s, Events& e) {
    std::uint16_t port = 0;
    int listener = Raw(testsupport::ListenLoopback(&port));
    // Connecting before accepting works in one thread because the system completes the connection
    // from the listener's queue.
    ConnectTo(s, e, port);
    return testsupport::AcceptWithin(listener, 2000);
  }

  std::vector<int> raw_;
  // Resolver answers that wait for Release, so a test can act while a lookup is certain to be
  // pending.
  testsupport::HeldLookups lookups_;
};

// Pins the state of a new socket. It already has a window for its messages, but no system socket
// until CreateSocket is called.
TEST_F(OrvexSocketTest, StartsWithoutSocketAndWithTheDefaults) {
  TOrvexSocket s;
  EXPECT_EQ(s.SocketHandle, -1);
  EXPECT_FALSE(s.Connected);
  EXPECT_EQ(s.TimeOut, 20);
  EXPECT_FALSE(s.ReportWouldBlock);
  EXPECT_EQ(s.Port, 0);
  EXPECT_EQ(s.LastError, 0);
  EXPECT_EQ(s.AddressText(), "0.0.0.0");
  EXPECT_EQ(s.PeerAddress().sin_family, AF_INET);
  EXPECT_TRUE(plat::IsWindow(s.Handle()));
  EXPECT_FALSE(s.CountdownRunning());
}

TEST_F(OrvexSocketTest, ServerTextIsSortedIntoAddressOrHostName) {
  struct Case {
    const char* value;
    const char* server;
    const char* ip;
    const char* host;
  } cases[] = {
      {"  192.168.1.5  ", "192.168.1.5", "192.168.1.5", ""},
      {"\t10.0.0.1\r\n", "10.0.0.1", "10.0.0.1", ""},
      {"ftp.example.com", "ftp.example.com", "", "ftp.example.com"},
      // A name that begins with a digit is still a name and is looked up.
      {"3dhost.example", "3dhost.example", "", "3dhost.example"},
      {"1.2.3", "1.2.3", "", "1.2.3"},
      {"256.1.1.1", "256.1.1.1", "", "256.1.1.1"},
      // Empty after trimming: the earlier address and name stay.
      {"", "", "old.ip", "old.host"},
      {" \t ", "", "old.ip", "old.host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TOrvexSocket s;
    // Markers that tell a field that was emptied from one that was left untouched.
    s.IPAddress = "old.ip";
    s.HostName = "old.host";
    s.SetServer(c.value);
    EXPECT_EQ(s.Server(), c.server);
    if (std::string(c.server).empty()) {
      EXPECT_EQ(s.IPAddress, "old.ip");
      EXPECT_EQ(s.HostName, "old.host");
    } else {
      EXPECT_EQ(s.IPAddress, c.ip);
      EXPECT_EQ(s.HostName, c.host);
    }
  }
}

TEST_F(OrvexSocketTest, PeerAddressAndPortFromText) {
  struct Case {
    std::string text;
    const char* address;
  } cases[] = {
      {"192.168.1.2", "192.168.1.2"},
      {"not an address", "255.255.255.255"},
      {"", "255.255.255.255"},
      {std::string(200, '1'), "255.255.255.255"},
      {"10.0.0.7" + std::string(40, ' '), "255.255.255.255"},
  };
  // One socket serves all cases, so an earlier good address is there to be replaced by the failed
  // ones.
  TOrvexSocket s;
  for (const Case& c : cases) {
    s.SetAddress(c.text);
    EXPECT_EQ(s.AddressText(), c.address) << c.text;
  }
  s.SetPort(5001);
  // The address structure holds the port in network byte order, hence htons.
  EXPECT_EQ(s.PeerAddress().sin_port, htons(5001));
}

TEST_F(OrvexSocketTest, ConnectBringsOneConnectThenOneWrite) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  Raw(ConnectToPeer(s, e));
  // Further pumping would bring out a second connect or write event.
  PumpFor(100);
  EXPECT_EQ(e.connect, 1);
  EXPECT_EQ(e.connectErrors, std::vector<int>{0});
  EXPECT_TRUE(s.Connected);
  EXPECT_FALSE(s.CountdownRunning()) << "the connect stopped the countdown";
  EXPECT_EQ(e.write, 1);
  EXPECT_EQ(s.LocalAddress(), "127.0.0.1");
  EXPECT_NE(s.LocalPort(), 0);
}

// The refusal is reported through the connect event with LastError set. There is no disconnect,
// since nothing was connected.
TEST_F(OrvexSocketTest, RefusedConnectGivesOneFailedConnect) {
  std::uint16_t port = 0;
  Raw(testsupport::RefusingLoopbackPort(&port));
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.CreateSocket();
  s.SetAddress("127.0.0.1");
  s.SetPort(port);
  s.Connect();
  // Still 0 here: the refusal becomes known in the loop, not in Connect.
  EXPECT_EQ(s.LastError, 0);
  ASSERT_TRUE(PumpUntil([&] { return e.connect > 0; }));
  PumpFor(100);
  EXPECT_EQ(e.connect, 1);
  EXPECT_FALSE(s.Connected);
  EXPECT_EQ(s.LastError, plat::WSAECONNREFUSED);
  EXPECT_EQ(e.disconnect, 0);
  EXPECT_EQ(e.write, 0);
}

TEST_F(OrvexSocketTest, ReceiveAndTheOrderlyEnd) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  int peer = ConnectToPeer(s, e);
  ASSERT_GE(peer, 0);

  char buf[64];
  // A marker that Receive must reset to 0. Returning 0 with LastError 0 means that nothing waits,
  // as opposed to the end of the connection tested further down.
  s.LastError = 123;
  EXPECT_EQ(s.Receive(buf, sizeof buf), 0) << "nothing waits";
  EXPECT_EQ(s.LastError, 0);

  std::string got;
  // Reads until nothing waits, with a bound of 100 rounds so that a Receive that never returns 0
  // cannot hang the test.
  s.OnRead = [&](plat::TObject*) {
    ++e.read;
    for (int i = 0; i < 100; ++i) {
      int n = s.Receive(buf, sizeof buf);
      if (n == 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  };
  ASSERT_TRUE(testsupport::SendAll(peer, "220 Welcome\r\n"));
  // Closing right after sending puts the data and the end on the way together. The socket must
  // deliver the data first and report the end afterwards.
  close(peer);
  ASSERT_TRUE(PumpUntil([&] { return e.disconnect == 1; }));
  PumpFor(50);
  EXPECT_EQ(got, "220 Welcome\r\n") << "the last reply comes before the close";
  EXPECT_EQ(e.disconnect, 1);
  EXPECT_EQ(s.SocketHandle, -1);
  EXPECT_FALSE(s.Connected);
  EXPECT_EQ(s.LastError, 0);
}

// When the peer has closed, Receive also returns 0 but leaves LastError alone. With the marker 77
// the two zero results can be told apart: 0 after "nothing waits", 77 after the end.
TEST_F(OrvexSocketTest, ReceiveAfterThePeerEndedLeavesLastError) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.OnDisconnect = nullptr;
  int peer = ConnectToPeer(s, e);
  close(peer);
  // Waits on the descriptor directly rather than pumping, so the socket does not handle the close
  // itself before Receive is called.
  pollfd p{s.SocketHandle, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char buf[8];
  s.LastError = 77;
  EXPECT_EQ(s.Receive(buf, sizeof buf), 0);
  EXPECT_EQ(s.LastError, 77);
}

// A reset is an error and not an orderly end: disconnect fires as usual, but LastError carries the
// reset code instead of 0.
TEST_F(OrvexSocketTest, AResetPeerGivesDisconnectWith10054) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  testsupport::CloseWithReset(ConnectToPeer(s, e));
  ASSERT_TRUE(PumpUntil([&] { return e.disconnect == 1; }));
  EXPECT_EQ(s.LastError, plat::WSAECONNRESET);
  EXPECT_EQ(s.SocketHandle, -1);
}

// Fills the send buffer, checks what Send reports then, and checks that the write event comes
// once, after the peer has made room.
TEST_F(OrvexSocketTest, SendIntoAFullBufferAndTheWriteThatFollows) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.CreateSocket();
  // Small buffers fill after a few sends; the default sizes would take far more data.
  testsupport::SetSmallBuffers(s.SocketHandle);
  int peer = Raw(ConnectToPeer(s, e));
  testsupport::SetSmallBuffers(peer);

  std::string chunk(4096, 'U');
  struct Case {
    bool reportWouldBlock;
    // With ReportWouldBlock off a full buffer gives 0 bytes and no error; with it on, the same 0
    // comes with WSAEWOULDBLOCK.
    int lastError;
  } cases[] = {{false, 0}, {true, plat::WSAEWOULDBLOCK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reportWouldBlock);
    e.write = 0;
    s.ReportWouldBlock = c.reportWouldBlock;
    int result = 1;
    // Ends at the first send that takes nothing. The bound of 10000 chunks of 4096 bytes, about 40
    // MB, stops a buffer that never fills.
    for (int i = 0; i < 10000 && result > 0; ++i) result = s.Send(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.LastError, c.lastError);
    s.ReportWouldBlock = false;
    PumpFor(30);
    EXPECT_EQ(e.write, 0);
    ASSERT_TRUE(PumpUntil([&] {
      // Reading at the peer frees the room the write event waits for; before this the count has to
      // stay at 0.
      testsupport::ReadFor(peer, 5);
      return e.write > 0;
    }));
    PumpFor(50);
    EXPECT_EQ(e.write, 1);
  }
}

TEST_F(OrvexSocketTest, UrgentDataReachesThePeerOutOfBand) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  int peer = Raw(ConnectToPeer(s, e));
  EXPECT_EQ(s.SendUrgent("\xF2", 1), 1);
  EXPECT_EQ(s.LastError, 0);
  // POLLPRI signals urgent data, and MSG_OOB then fetches the single urgent byte, which is kept
  // apart from the normal stream.
  pollfd p{peer, POLLPRI, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char b = 0;
  ASSERT_EQ(recv(peer, &b, 1, MSG_OOB), 1);
  // Where char is signed, 0xF2 would be read as -14 and never compare equal without the cast.
  EXPECT_EQ(static_cast<unsigned char>(b), 0xF2);
}

TEST_F(OrvexSocketTest, ListenAndAcceptIntoAnotherSocket) {
  TOrvexSocket listener, data;
  Events le, de;
  le.Attach(listener);
  de.Attach(data);
  listener.CreateSocket();
  listener.SetAddress("127.0.0.1");
  // Port 0 lets the system choose a free port, which LocalPort then reports.
  listener.SetPort(0);
  listener.Listen();
  ASSERT_EQ(listener.LastError, 0);
  EXPECT_EQ(listener.LocalAddress(), "127.0.0.1");
  std::uint16_t port = listener.LocalPort();
  ASSERT_NE(port, 0);
  EXPECT_FALSE(listener.Connected);

  int client = Raw(testsupport::ConnectLoopback(port));
  ASSERT_GE(client, 0);
  // Replaces the counting handler and keeps its count. Accepting into a second socket leaves the
  // listener free for further connections.
  listener.OnAccept = [&](plat::TObject*) {
    ++le.accept;
    data.Accept(listener);
  };
  ASSERT_TRUE(PumpUntil([&] { return de.write == 1; }));
  EXPECT_EQ(le.accept, 1);
  EXPECT_TRUE(data.Connected);
  EXPECT_EQ(data.LastError, 0);
  EXPECT_EQ(data.AddressText(), "127.0.0.1");
  EXPECT_NE(data.SocketHandle, listener.SocketHandle);

  ASSERT_TRUE(testsupport::SendAll(client, "listing"));
  ASSERT_TRUE(PumpUntil([&] { return de.read == 1; }));
  char buf[16];
  // The seven bytes of "listing".
  EXPECT_EQ(data.Receive(buf, sizeof buf), 7);
  data.Close();
  EXPECT_EQ(de.disconnect, 1);
  EXPECT_EQ(listener.SocketHandle >= 0, true) << "the listener keeps listening";
}

// The port is taken by the raw listener, so binding fails. Listening must not be tried after that:
// the system would give an unbound socket a port of its own choice, and the failure would go
// unnoticed.
TEST_F(OrvexSocketTest, BindFailureSkipsListening) {
  std::uint16_t port = 0;
  Raw(testsupport::ListenLoopback(&port));
  TOrvexSocket s;
  s.CreateSocket();
  s.SetAddress("127.0.0.1");
  s.SetPort(port);
  s.Listen();
  EXPECT_EQ(s.LastError, plat::WSAEADDRINUSE);
}

TEST_F(OrvexSocketTest, WithoutSocketLocalAddressIsEmptyAndLastErrorStays) {
  TOrvexSocket s;
  // A marker: asking for the local address or port without a socket must not look like a failed
  // call.
  s.LastError = 42;
  EXPECT_EQ(s.LocalAddress(), "");
  EXPECT_EQ(s.LocalPort(), 0);
  EXPECT_EQ(s.LastError, 42);
}

// Close may be called at any time. It reports a disconnect when it really closes a socket, so the
// calls before CreateSocket and after the first Close add nothing.
TEST_F(OrvexSocketTest, CloseFiresDisconnectOnlyWithAnOpenSocket) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.Close();
  EXPECT_EQ(e.disconnect, 0);
  s.CreateSocket();
  ASSERT_NE(s.SocketHandle, -1);
  s.Close();
  EXPECT_EQ(e.disconnect, 1);
  EXPECT_EQ(s.SocketHandle, -1);
  s.Close();
  EXPECT_EQ(e.disconnect, 1);
}

TEST_F(OrvexSocketTest, ResetSocketGivesAFreshHandle) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.CreateSocket();
  // Taken while one socket is open. The same count afterwards shows that ResetSocket closed the
  // old handle; the handle number itself proves nothing, since the system may hand out the same
  // one again.
  int before = plat::TrackedSocketCount();
  s.ResetSocket();
  EXPECT_NE(s.SocketHandle, -1);
  EXPECT_EQ(s.LastError, 0);
  EXPECT_EQ(plat::TrackedSocketCount(), before);
  EXPECT_EQ(e.disconnect, 0);
}

// A finished lookup fires one event and stops the countdown whether it succeeded or not. With
// several addresses the first is used; after a failure UseResolved gives 0.0.0.0.
TEST_F(OrvexSocketTest, LookupResultsReachHostResolved) {
  struct Case {
    int error;
    std::vector<std::uint32_t> addresses;
    int lastError;
    const char* resolved;
  } cases[] = {
      {0, {Ipv4("192.0.2.9"), Ipv4("192.0.2.10")}, 0, "192.0.2.9"},
      {plat::WSAHOST_NOT_FOUND, {}, 11001, "0.0.0.0"},
      {plat::WSATRY_AGAIN, {}, 11002, "0.0.0.0"},
      {plat::WSANO_DATA, {}, 11004, "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastError);
    plat::SetHostResolver([&](const std::string& name, std::vector<std::uint32_t>& out) {
      EXPECT_EQ(name, "ftp.example");
      out = c.addresses;
      return c.error;
    });
    TOrvexSocket s;
    Events e;
    e.Attach(s);
    s.ResolveHost("ftp.example");
    // The lookup has only started; its error, if there is one, arrives with the event.
    EXPECT_EQ(s.LastError, 0);
    EXPECT_TRUE(s.LookupPending());
    EXPECT_TRUE(s.CountdownRunning());
    ASSERT_TRUE(PumpUntil([&] { return e.resolved > 0; }));
    EXPECT_EQ(e.resolved, 1);
    EXPECT_EQ(s.LastError, c.lastError);
    EXPECT_FALSE(s.LookupPending());
    EXPECT_FALSE(s.CountdownRunning());
    s.UseResolved();
    EXPECT_EQ(s.AddressText(), c.resolved);
  }
}

TEST_F(OrvexSocketTest, LongHostNamesAreLookedUpWhole) {
  // 128 characters, to show that the name is not cut on its way to the resolver. The first part is
  // longer than DNS allows, which does not matter to a scripted resolver.
  const std::string name = std::string(120, 'a') + ".example";
  std::string seen;
  plat::SetHostResolver([&](const std::string& n, std::vector<std::uint32_t>& out) {
    seen = n;
    out = {Ipv4("192.0.2.1")};
    return 0;
  });
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.ResolveHost(name);
  ASSERT_TRUE(PumpUntil([&] { return e.resolved > 0; }));
  EXPECT_EQ(seen, name);
}

// The second request is dropped without an error and without replacing the first: LastError keeps
// its marker, the resolver is called once and one event arrives.
TEST_F(OrvexSocketTest, ASecondLookupWhileOneIsPendingChangesNothing) {
  plat::SetHostResolver(lookups_.Answer(0, {Ipv4("192.0.2.4")}));
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.ResolveHost("one.example");
  // Makes sure that the first lookup has reached the resolver, where its answer is held back.
  PumpUntil([&] { return lookups_.Calls() == 1; });
  s.LastError = 55;
  s.ResolveHost("two.example");
  EXPECT_EQ(s.LastError, 55);
  lookups_.Release();
  ASSERT_TRUE(PumpUntil([&] { return e.resolved > 0 && plat::RunningLookupCount() == 0; }));
  PumpFor(30);
  EXPECT_EQ(e.resolved, 1);
  EXPECT_EQ(lookups_.Calls(), 1);
}

// Close also gives up a lookup. No disconnect is fired because no socket was open, and the
// abandoned answer must not be taken for that of the second lookup.
TEST_F(OrvexSocketTest, CloseCancelsAPendingLookupAndANewOneCanStart) {
  plat::SetHostResolver(lookups_.Answer(0, {Ipv4("192.0.2.5")}));
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.ResolveHost("first.example");
  s.Close();
  EXPECT_FALSE(s.LookupPending());
  EXPECT_FALSE(s.CountdownRunning());
  EXPECT_EQ(e.disconnect, 0);
  s.ResolveHost("second.example");
  EXPECT_TRUE(s.LookupPending());
  // Frees held answers after the second lookup has begun, which is when a mix-up could show.
  lookups_.Release();
  ASSERT_TRUE(PumpUntil([&] { return e.resolved > 0 && plat::RunningLookupCount() == 0; }));
  PumpFor(30);
  EXPECT_EQ(e.resolved, 1) << "only the second lookup answers";
}

// Messages that the socket uses itself must not reach OnUserMessage. The value the handler puts
// into Result becomes the return value of SendMessage, and the query about the end of the session
// is answered with 1 without the handler.
TEST_F(OrvexSocketTest, WindowMessagesAboveTheSocketNoticesGoToOnUserMessage) {
  TOrvexSocket s;
  std::vector<plat::UINT> seen;
  EXPECT_EQ(plat::SendMessage(s.Handle(), WM_SOCKETEVENT + 1, 0, 0), 0) << "unassigned: default handling";
  s.OnUserMessage = [&](plat::TMessage& m) {
    seen.push_back(m.Msg);
    m.Result = 7;
  };
  EXPECT_EQ(plat::SendMessage(s.Handle(), WM_SOCKETEVENT + 1, 0, 0), 7);
  plat::SendMessage(s.Handle(), WM_SOCKETEVENT, 12345, plat::MakeLParam(plat::FD_READ, 0));
  plat::SendMessage(s.Handle(), WM_HOSTLOOKUPDONE, 0, 0);
  EXPECT_EQ(plat::SendMessage(s.Handle(), plat::WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(seen, std::vector<plat::UINT>{WM_SOCKETEVENT + 1});
}

// A notice names the handle it was made for. One still queued for an earlier handle must not act
// on the present socket; here an FD_CLOSE taken at its word would close it.
TEST_F(OrvexSocketTest, NoticesForAnotherHandleAreIgnored) {
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.CreateSocket();
  const plat::WPARAM other = static_cast<plat::WPARAM>(s.SocketHandle + 1000);
  for (long ev : {plat::FD_READ, plat::FD_WRITE, plat::FD_CONNECT, plat::FD_CLOSE, plat::FD_ACCEPT})
    plat::SendMessage(s.Handle(), WM_SOCKETEVENT, other, plat::MakeLParam(static_cast<plat::WORD>(ev), 0));
  EXPECT_EQ(e.read + e.write + e.connect + e.disconnect + e.accept, 0);
  EXPECT_NE(s.SocketHandle, -1);
}

TEST_F(OrvexSocketTest, DestructorClosesTheSocketSilently) {
  std::uint16_t port = 0;
  int listener = Raw(testsupport::ListenLoopback(&port));
  int before = plat::TrackedSocketCount();
  int peer = -1;
  Events e;
  {
    TOrvexSocket s;
    e.Attach(s);
    ConnectTo(s, e, port);
    peer = Raw(testsupport::AcceptWithin(listener, 2000));
    // Leaves data in the socket that it never reads, so it is destroyed with a filled receive
    // buffer.
    ASSERT_TRUE(testsupport::SendAll(peer, "unread"));
    PumpUntil([&] { return e.read == 1; });
    e = Events();
  }
  PumpFor(30);
  EXPECT_EQ(plat::TrackedSocketCount(), before);
  char b;
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  // Closing with unread data can reach the peer as a reset, giving -1, instead of an orderly end,
  // giving 0. Both are accepted.
  EXPECT_LE(recv(peer, &b, 1, 0), 0) << "the peer sees the end";
}

// The answer is released after the socket is gone, so it has to be dropped rather than delivered
// to an object that no longer exists.
TEST_F(OrvexSocketTest, DestroyedDuringALookupNothingArrives) {
  plat::SetHostResolver(lookups_.Answer(0, {Ipv4("192.0.2.6")}));
  int resolved = 0;
  {
    TOrvexSocket s;
    s.OnResolved = [&](plat::TObject*) { ++resolved; };
    s.ResolveHost("gone.example");
  }
  lookups_.Release();
  ASSERT_TRUE(PumpUntil([] { return plat::RunningLookupCount() == 0; }));
  PumpFor(30);
  EXPECT_EQ(resolved, 0);
}

// A descendant overrides HostResolved, as the engine does.
class Resolving : public TOrvexSocket {
 public:
  int calls = 0;
  // Starts at -1, a value no test expects, so a call that never came cannot pass for a lookup
  // result.
  int error = -1;

 protected:
  // Does not call the base method, so OnResolved stays silent; a descendant that wants the event
  // as well has to call it.
  void HostResolved() override {
    ++calls;
    error = LastError;
  }
};

TEST_F(OrvexSocketTest, DescendantsHearOfLookupsThroughHostResolved) {
  plat::SetHostResolver([](const std::string&, std::vector<std::uint32_t>&) { return plat::WSAHOST_NOT_FOUND; });
  Resolving s;
  int fired = 0;
  s.OnResolved = [&](plat::TObject*) { ++fired; };
  s.ResolveHost("x.example");
  ASSERT_TRUE(PumpUntil([&] { return s.calls > 0; }));
  EXPECT_EQ(s.error, 11001);
  EXPECT_EQ(fired, 0);
}

// --- the countdown, on a fake clock ---

class OrvexSocketTimeOutTest : public OrvexSocketTest {
 protected:
  void SetUp() override { plat::SetClock(&clock_); }
  // The real clock comes back first, because the base TearDown pumps the loop while it waits for
  // lookups to end.
  void TearDown() override {
    plat::SetClock(nullptr);
    OrvexSocketTest::TearDown();
  }
  // Runs the loop until pred holds; at most `seconds` of fake time.
  bool RunUntil(const std::function<bool()>& pred, int seconds) {
    // Two bounds apply: the span of fake time, and 10000 rounds in case the clock does not move.
    // The condition is evaluated once more at the end, so it must tolerate being called
    // repeatedly.
    const std::uint64_t end = clock_.NowMs() + static_cast<std::uint64_t>(seconds) * 1000;
    for (int i = 0; i < 10000 && !pred() && clock_.NowMs() <= end; ++i)
      plat::MessageLoop::Instance().HandleMessageFor(1000);
    return pred();
  }
  // A connect that stays under way: the listener's queue is full.
  std::uint16_t SilentPort() {
    // Listens with a queue of length 0 and fills it with four connections that are never accepted.
    // On Linux a further attempt then gets no answer, neither accepted nor refused, which is what
    // a connect time-out needs.
    std::uint16_t port = 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 0);
    // The port was bound as 0; this reads the one the system chose, and the filling connections
    // below use it through the same structure.
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    Raw(fd);
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, because a connect into the full queue would otherwise hold up the test
      // itself.
      int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      Raw(c);
    }
    return port;
  }
  plat::FakeClock clock_{1000, 5};
};

TEST_F(OrvexSocketTimeOutTest, ALookupThatTakesTooLongIsGivenUp) {
  plat::SetHostResolver(lookups_.Answer(0, {Ipv4("192.0.2.7")}));
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.TimeOut = 3;
  // Records the lookup's state during the handler: it must already be given up, so that the
  // handler can start a new one.
  std::vector<bool> pendingAtTimeOut;
  s.OnTimeOut = [&](plat::TObject*) {
    ++e.timeOut;
    pendingAtTimeOut.push_back(s.LookupPending());
  };
  const std::uint64_t start = clock_.NowMs();
  s.ResolveHost("slow.example");
  ASSERT_TRUE(RunUntil([&] { return e.timeOut > 0; }, 10));
  // TimeOut is in seconds: 3 must run out between 3000 and 4000 ms of fake time.
  EXPECT_GE(clock_.NowMs() - start, 3000u);
  EXPECT_LT(clock_.NowMs() - start, 4000u);
  EXPECT_EQ(pendingAtTimeOut, std::vector<bool>{false}) << "given up before the handler runs";
  EXPECT_FALSE(s.CountdownRunning());
  EXPECT_EQ(s.LastError, plat::WSAETIMEDOUT);
  // The answer comes after the time-out. Two more stretches of the loop give it the chance to
  // arrive wrongly.
  lookups_.Release();
  RunUntil([] { return plat::RunningLookupCount() == 0; }, 5);
  RunUntil([] { return false; }, 5);
  EXPECT_EQ(e.resolved, 0) << "a late result never arrives";
  EXPECT_EQ(e.timeOut, 1);
}

TEST_F(OrvexSocketTimeOutTest, AConnectThatTakesTooLongIsClosedBeforeTheHandlerHears) {
  std::uint16_t port = SilentPort();
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.TimeOut = 2;
  // Starts at 0, so the -1 checked below can only have been stored by the handler, after the
  // socket was closed.
  int handleAtTimeOut = 0;
  s.OnTimeOut = [&](plat::TObject*) {
    ++e.timeOut;
    handleAtTimeOut = s.SocketHandle;
  };
  s.CreateSocket();
  s.SetAddress("127.0.0.1");
  s.SetPort(port);
  s.Connect();
  ASSERT_EQ(s.LastError, 0);
  ASSERT_TRUE(RunUntil([&] { return e.timeOut > 0; }, 10));
  EXPECT_EQ(handleAtTimeOut, -1);
  EXPECT_FALSE(s.Connected);
  RunUntil([] { return false; }, 5);
  EXPECT_EQ(e.timeOut, 1);
  EXPECT_EQ(e.connect, 0) << "the connect was given up, it never reports";
  EXPECT_EQ(e.disconnect, 0) << "a socket that never came up is not reported lost";
}

// With OnTimeOut unset, the failure is reported as a disconnect, so that the owner still learns of
// it. With a handler set, as in the test above, disconnect stays silent.
TEST_F(OrvexSocketTimeOutTest, WithoutAHandlerTheTimedOutConnectIsClosed) {
  std::uint16_t port = SilentPort();
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.CreateSocket();
  s.SetAddress("127.0.0.1");
  s.SetPort(port);
  s.Connect();
  const std::uint64_t start = clock_.NowMs();
  // The bound of 30 fake seconds leaves room for the default countdown of 20.
  ASSERT_TRUE(RunUntil([&] { return e.disconnect > 0; }, 30));
  EXPECT_GE(clock_.NowMs() - start, 20000u) << "20 seconds by default";
  EXPECT_EQ(s.SocketHandle, -1);
  RunUntil([] { return false; }, 3);
  EXPECT_EQ(e.disconnect, 1);
  EXPECT_EQ(e.connect, 0);
}

TEST_F(OrvexSocketTimeOutTest, TimeOutZeroArmsNoCountdown) {
  plat::SetHostResolver(lookups_.Answer(0, {Ipv4("192.0.2.8")}));
  TOrvexSocket s;
  Events e;
  e.Attach(s);
  s.TimeOut = 0;
  s.OnTimeOut = [&](plat::TObject*) { ++e.timeOut; };
  s.ResolveHost("never.example");
  EXPECT_FALSE(s.CountdownRunning());
  // Moves the clock by 100 seconds, five times the default, so that a countdown started in spite
  // of the 0 would run out in the next rounds.
  clock_.Advance(100000);
  RunUntil([] { return false; }, 2);
  EXPECT_EQ(e.timeOut, 0);
  // Without a countdown nothing gives the lookup up; the fixture releases it in TearDown.
  EXPECT_TRUE(s.LookupPending());
}

}  // namespace
