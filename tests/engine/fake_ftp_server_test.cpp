// The scripted FTP test server, driven by a plain blocking client: what it
// sends, what it records, and that it always ends in bounded time.
#include "support/fake_ftp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/blocking_ftp_client.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// What the control connection does next from the client's side, within 1 s.
enum class Peer { closed, reset, silent, data };

// Waits for the socket to become readable and then takes one byte to tell the cases apart: no
// event in time is silence, a read of 0 is an orderly close, and ECONNRESET is a reset. Other read
// errors count as closed. The byte is consumed, so a reply cannot be read whole afterwards.
Peer Observe(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 1000) == 0) return Peer::silent;
  char c;
  ssize_t n = ::recv(fd, &c, 1, 0);
  if (n == 0) return Peer::closed;
  if (n < 0) return errno == ECONNRESET ? Peer::reset : Peer::closed;
  return Peer::data;
}

}  // namespace

TEST(FakeFtpServer, ScriptedLoginRecordsTheExactConversation) {
  FakeFtpServer server;
  server.ScriptLogin("anna", "secret")
      .Expect("SYST")
      .Reply("215 UNIX Type: L8")
      .Expect("QUIT")
      .Reply("221 Bye")
      .Close();
  server.Start();

  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  ASSERT_TRUE(c.Login("anna", "secret"));
  auto syst = c.Command("SYST");
  EXPECT_EQ(syst.code, 215);
  EXPECT_EQ(syst.Text(), "215 UNIX Type: L8");
  EXPECT_EQ(c.Command("QUIT").code, 221);
  // Waiting for the close first means that the script has reached its last step before the records
  // are compared.
  EXPECT_TRUE(c.WaitForServerClose());

  EXPECT_TRUE(server.Verify());
  // Commands come without their line ends, while the raw input keeps each byte as it was sent.
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER anna", "PASS secret", "SYST", "QUIT"}));
  EXPECT_EQ(server.RawInput(), "USER anna\r\nPASS secret\r\nSYST\r\nQUIT\r\n");
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// A bare verb matches whatever arguments follow and in either case of letters; an expectation with
// an argument must equal the whole line, so "user anna" does not match "USER anna".
TEST(FakeFtpServer, ExpectMatchesByVerbOrByWholeLine) {
  struct Case {
    std::string expected;
    std::string sent;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"USER", "USER anna", true},       {"user", "USER anna", true},
      {"USER", "PASS x", false},         {"NOOP", "NOOP", true},
      {"USER anna", "USER anna", true},  {"USER anna", "USER anna2", false},
      {"USER anna", "user anna", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.expected + " <- " + tc.sent);
    FakeFtpServer server;
    server.Expect(tc.expected).Reply("200 ok");
    server.Start();
    BlockingFtpClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    // The reply comes even after a mismatch: the server notes the problem and carries on, so the
    // client is not left waiting.
    EXPECT_EQ(c.Command(tc.sent).code, 200);
    EXPECT_EQ(bool(server.Verify()), tc.matches);
    EXPECT_EQ(server.Problems().empty(), tc.matches);
  }
}

TEST(FakeFtpServer, MissingCommandIsAProblemAfterTheCommandTimeout) {
  FakeFtpServer server;
  // The client never sends USER, so the 200 ms limit on the wait for a command is what ends this
  // script.
  server.SetCommandTimeout(200ms).Welcome().Expect("USER").Reply("331 go on");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.ReadReply().code, 220);
  // The wait is much longer than the command timeout, so the result reflects the script's own
  // failure and not an impatient Verify.
  auto result = server.Verify(3s);
  EXPECT_FALSE(result);
  ASSERT_EQ(server.Problems().size(), 1u);
  EXPECT_NE(server.Problems()[0].find("no command came"), std::string::npos);
}

TEST(FakeFtpServer, RepliesAsMultiLinePiecesAndRawBytes) {
  FakeFtpServer server;
  // A hyphen after the code means that more lines follow, so the first three lines make one reply.
  // The pieces after them cut the code, a word and even the CR LF, and the client must still read
  // one line.
  server.ReplyLines({"220-Welcome", "220-second line", "220 ready"})
      .SendPieces({"33", "1 Pass", "word required\r", "\n"}, 20)
      .SendRaw("230 in\r\n");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  auto welcome = c.ReadReply();
  EXPECT_EQ(welcome.code, 220);
  EXPECT_EQ(welcome.lines.size(), 3u);
  auto pass = c.ReadReply();
  EXPECT_EQ(pass.Text(), "331 Password required");
  EXPECT_EQ(c.ReadReply().Text(), "230 in");
  EXPECT_TRUE(server.Verify());
}

TEST(FakeFtpServer, PausesBeforeAReply) {
  FakeFtpServer server;
  server.Pause(150).Reply("220 late");
  server.Start();
  BlockingFtpClient c;
  // Taken before connecting, as the pause may begin as soon as the server has the connection. The
  // check below allows 10 ms less than the pause for timer rounding.
  auto start = Clock::now();
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.ReadReply().code, 220);
  EXPECT_GE(Clock::now() - start, 140ms);
}

TEST(FakeFtpServer, ClosesResetsOrFallsSilentAfterCommandN) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*configure)(FakeFtpServer&);
    Peer expected;
  };
  const Case cases[] = {
      {"close", [](FakeFtpServer& s) { s.CloseAfterCommand(2); }, Peer::closed},
      {"reset", [](FakeFtpServer& s) { s.ResetAfterCommand(2); }, Peer::reset},
      {"silence", [](FakeFtpServer& s) { s.SilenceAfterCommand(2); }, Peer::silent},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeFtpServer server;
    tc.configure(server);
    server.Start();  // auto mode
    BlockingFtpClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    EXPECT_EQ(c.ReadReply().code, 220);
    EXPECT_EQ(c.Command("USER anna").code, 331);
    // PASS is the second command, the one after which the server acts, so it is sent without
    // waiting for a reply.
    ASSERT_TRUE(c.SendLine("PASS secret"));
    EXPECT_EQ(Observe(c.ControlFd()), tc.expected);
    // The command is recorded even though no answer to it was read.
    EXPECT_TRUE(server.WaitForCommands(2));
  }
}

TEST(FakeFtpServer, ScriptedCloseAndResetOfTheControlConnection) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    FakeFtpServer server;
    server.Expect("NOOP");
    if (reset)
      server.Reset();
    else
      server.Close();
    server.Start();
    BlockingFtpClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.SendLine("NOOP"));
    EXPECT_EQ(Observe(c.ControlFd()), reset ? Peer::reset : Peer::closed);
  }
}

TEST(FakeFtpServer, PassiveListingWithAForeignAnnouncedAddress) {
  FakeFtpServer server;
  const std::string listing = "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 a.txt\r\n";
  // The reply announces a foreign address while the listener is on loopback, which lets a test see
  // whether a client follows the announced address.
  server.Welcome()
      .Expect("PASV")
      .Pasv("10,1,2,3")
      .Expect("LIST")
      .Reply("150 Here it comes")
      .SendData(listing)
      .Reply("226 Done");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.ReadReply().code, 220);
  BlockingFtpClient::Reply pasv;
  int fd = c.OpenPassive(&pasv);  // connects to 127.0.0.1 whatever the reply says
  ASSERT_GE(fd, 0);
  // rfind with position 0 tests for a prefix. The text is compared only up to the address, as the
  // port differs from run to run.
  EXPECT_EQ(pasv.Text().rfind("227 Entering Passive Mode (10,1,2,3,", 0), 0u) << pasv.Text();
  EXPECT_EQ(c.Command("LIST").code, 150);
  // Reads until the server closes the data connection, which is how the end of a listing is marked
  // in this mode.
  EXPECT_EQ(c.ReadAll(fd), listing);
  BlockingFtpClient::CloseFd(fd);
  EXPECT_EQ(c.ReadReply().code, 226);
  EXPECT_TRUE(server.Verify());
  // A fatal check, because the lines below index the first transfer.
  ASSERT_EQ(server.Transfers().size(), 1u);
  EXPECT_EQ(server.Transfers()[0].command, "LIST");
  EXPECT_TRUE(server.Transfers()[0].passive);
  EXPECT_EQ(server.Transfers()[0].bytes, static_cast<std::int64_t>(listing.size()));
}

TEST(FakeFtpServer, PasvCustomFillsInThePort) {
  FakeFtpServer server;
  server.Expect("PASV").PasvCustom("227 =127,0,0,1,{p1},{p2} port {port}");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  auto r = c.Command("PASV");
  ASSERT_EQ(r.code, 227);
  // The plain port is the number after the last space. The same port must appear split as
  // {p1},{p2}: 5001 would read "19,137". The space at the end of the searched text keeps a low
  // byte of 13 from matching 137.
  auto port = std::stoi(r.Text().substr(r.Text().rfind(' ') + 1));
  EXPECT_NE(r.Text().find("," + std::to_string(port / 256) + "," + std::to_string(port % 256) + " "),
            std::string::npos);
}

TEST(FakeFtpServer, ActiveDownloadAndUploadConnectToThePortAddress) {
  FakeFtpServer server;
  server.Expect("PORT")
      .Reply("200 PORT ok")
      .Expect("RETR")
      .Reply("150 go")
      .SendData("file body")
      .Reply("226 Done")
      .Expect("PORT")
      .Reply("200 PORT ok")
      .Expect("STOR")
      .Reply("150 go")
      .ReceiveData()
      .Reply("226 Stored");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));

  // In active mode the client listens first and names its port with PORT; the server connects once
  // the transfer command has come, so accepting follows the 150.
  ASSERT_GE(c.OpenActive(), 0);
  EXPECT_EQ(c.Command("RETR a").code, 150);
  int fd = c.AcceptActive();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(c.ReadAll(fd), "file body");
  BlockingFtpClient::CloseFd(fd);
  EXPECT_EQ(c.ReadReply().code, 226);

  ASSERT_GE(c.OpenActive(), 0);
  EXPECT_EQ(c.Command("STOR b").code, 150);
  fd = c.AcceptActive();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(c.WriteAll(fd, "uploaded"));
  // Closing the data connection marks the end of the upload. It has to come before the wait for
  // 226, since the server receives until then.
  BlockingFtpClient::CloseFd(fd);
  EXPECT_EQ(c.ReadReply().code, 226);

  EXPECT_TRUE(server.Verify());
  auto t = server.Transfers();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FALSE(t[0].passive);
  EXPECT_FALSE(t[1].passive);
  EXPECT_TRUE(t[1].received);
  EXPECT_EQ(t[1].content, "uploaded");
  EXPECT_EQ(t[1].checksum, FakeFtpServer::Checksum("uploaded"));
  EXPECT_EQ(t[1].end, FakeFtpServer::endClosed);
}

TEST(FakeFtpServer, NeverConnectsToANonLoopbackPortAddress) {
  FakeFtpServer server;
  // The short data timeout bounds the wait for a connection that is never made.
  server.SetDataTimeout(300ms).Expect("PORT").Reply("200 ok").Expect("LIST").SendData("x");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.Command("PORT 10,1,2,3,4,1").code, 200);
  ASSERT_TRUE(c.SendLine("LIST"));
  EXPECT_FALSE(server.Verify());
  // The failed transfer is still recorded, with an end that says no data connection existed.
  ASSERT_EQ(server.Transfers().size(), 1u);
  EXPECT_EQ(server.Transfers()[0].end, FakeFtpServer::endNoConnection);
}

TEST(FakeFtpServer, ForeignPeerConnectsToTheClientListenerFirst) {
  FakeFtpServer server;
  server.Expect("PORT").Reply("200 ok").Expect("LIST").ConnectForeignPeer("127.0.0.1", 1000).SendData("real");
  server.Start();
  BlockingFtpClient c(2s);
  ASSERT_TRUE(c.Connect(server.Port()));
  ASSERT_GE(c.OpenActive(), 0);
  ASSERT_TRUE(c.SendLine("LIST"));
  // The foreign peer connects ahead of the server, so the first connection accepted is not the one
  // that carries the data.
  int stranger = c.AcceptActive();
  ASSERT_GE(stranger, 0);
  BlockingFtpClient::CloseFd(stranger);  // what a careful client does
  int fd = c.AcceptActive();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(c.ReadAll(fd), "real");
  BlockingFtpClient::CloseFd(fd);
  EXPECT_TRUE(server.Verify());
  // closedByClient can be true because the stranger's connection was closed above without being
  // used.
  auto foreign = server.ForeignPeer();
  EXPECT_TRUE(foreign.attempted);
  EXPECT_TRUE(foreign.connected);
  EXPECT_TRUE(foreign.closedByClient);
}

TEST(FakeFtpServer, SendDataInChunksResetsOrLeavesOpen) {
  FakeFtpServer::SendOptions chunks;
  // Eight bytes in chunks of three go out as 3, 3 and 2. The second transfer is instead reset
  // after four bytes.
  chunks.chunkSize = 3;
  chunks.chunkDelayMs = 5;
  FakeFtpServer::SendOptions reset;
  reset.resetAfterBytes = 4;
  FakeFtpServer server;
  server.Expect("PASV")
      .Pasv()
      .Expect("RETR")
      .SendData("abcdefgh", chunks)
      .Expect("PASV")
      .Pasv()
      .Expect("RETR")
      .SendData("abcdefgh", reset);
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  int fd = c.OpenPassive();
  ASSERT_GE(fd, 0);
  // The script holds no replies around the data, so the command is sent without reading one.
  ASSERT_TRUE(c.SendLine("RETR a"));
  EXPECT_EQ(c.ReadAll(fd), "abcdefgh");
  BlockingFtpClient::CloseFd(fd);
  fd = c.OpenPassive();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(c.SendLine("RETR a"));
  // The bytes that arrived before the reset are still returned, so the read gives the first half.
  EXPECT_EQ(c.ReadAll(fd), "abcd");
  BlockingFtpClient::CloseFd(fd);
  EXPECT_TRUE(server.Verify());
  auto t = server.Transfers();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].end, FakeFtpServer::endClosed);
  EXPECT_EQ(t[1].end, FakeFtpServer::endResetByServer);
  EXPECT_EQ(t[1].bytes, 4);
}

TEST(FakeFtpServer, CountingSinkTakesLargeUploadsWithoutKeepingThem) {
  FakeFtpServer::ReceiveOptions sink;
  // Without stored content or a checksum only the byte count is left to check, and the upload
  // takes no memory in the records.
  sink.keepContent = false;
  sink.checksum = false;
  sink.readSize = 1 << 18;
  FakeFtpServer server;
  server.Expect("PASV").Pasv().Expect("STOR").Reply("150 go").ReceiveData(sink).Reply("226 ok");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  int fd = c.OpenPassive();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(c.Command("STOR big").code, 150);
  const std::string block(1 << 20, 'x');
  const int blocks = 64;
  for (int i = 0; i < blocks; ++i) ASSERT_TRUE(c.WriteAll(fd, block));
  BlockingFtpClient::CloseFd(fd);
  EXPECT_EQ(c.ReadReply().code, 226);
  EXPECT_TRUE(server.Verify());
  auto t = server.Transfers();
  ASSERT_EQ(t.size(), 1u);
  // 64 blocks of 1 MiB make 67,108,864 bytes. The count is widened to 64 bits before the shift, so
  // a larger block count would not overflow an int.
  EXPECT_EQ(t[0].bytes, std::int64_t(blocks) << 20);
  EXPECT_TRUE(t[0].content.empty());
}

TEST(FakeFtpServer, SlowReaderHoldsTheUploadBack) {
  FakeFtpServer::ReceiveOptions slow;
  // With at most 1000 bytes a read, the 5000 bytes need at least five reads, and the four pauses
  // of 20 ms between them make 80 ms. The limit of 60 ms below leaves some slack.
  slow.readSize = 1000;
  slow.readDelayMs = 20;
  slow.receiveBufferBytes = 4096;
  FakeFtpServer server;
  server.Expect("PASV").Pasv().Expect("STOR").ReceiveData(slow);
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  int fd = c.OpenPassive();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(c.SendLine("STOR x"));
  const std::string body(5000, 'y');
  auto start = Clock::now();
  ASSERT_TRUE(c.WriteAll(fd, body));
  BlockingFtpClient::CloseFd(fd);
  // The script sends no final reply, so the record of the transfer is what shows that the server
  // has read everything.
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_GE(Clock::now() - start, 60ms);  // at least four paced reads
  EXPECT_EQ(server.Transfers()[0].content, body);
}

// Aborts the running transfer as a Telnet client does (IP, then DM sent
// urgent, then ABOR closed by a DM), reads the two replies and goes on
// with a NOOP.
void AbortTransferAndCarryOn(BlockingFtpClient& c) {
  // The fatal checks leave just this helper when they fail, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(c.SendRaw("\xff\xf4"));
  ASSERT_TRUE(c.SendRaw("\xff\xf2", true));
  // The closing DM comes after the line end of ABOR, so in the byte stream it stands in front of
  // the next command.
  ASSERT_TRUE(c.SendRaw("ABOR\r\n\xff\xf2"));
  EXPECT_EQ(c.ReadReply().code, 426);
  EXPECT_EQ(c.ReadReply().code, 226);
  EXPECT_EQ(c.Command("NOOP").code, 200);
}

TEST(FakeFtpServer, RecordsTelnetAbortBytesAndTheUrgentByte) {
  FakeFtpServer server;
  server.Expect("PASV")
      .Pasv()
      .Expect("STOR")
      .Reply("150 go")
      .ReceiveData({.stopOnCommand = true})
      .Expect("ABOR")
      .ReplyLines({"426 aborted", "226 abort ok"})
      .Expect("NOOP")
      .Reply("200 ok");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  int fd = c.OpenPassive();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(c.Command("STOR x").code, 150);
  ASSERT_TRUE(c.WriteAll(fd, "partial"));
  ASSERT_NO_FATAL_FAILURE(AbortTransferAndCarryOn(c));
  BlockingFtpClient::CloseFd(fd);

  EXPECT_TRUE(server.Verify());
  const std::string prefix = "PASV\r\nSTOR x\r\n";
  // The literals are split because a hex escape takes all hex digits after it: written together,
  // the A and B of ABOR would become part of \xf2.
  EXPECT_EQ(server.RawInput(), prefix +
                                   "\xff\xf4\xff\xf2"
                                   "ABOR\r\n\xff\xf2"
                                   "NOOP\r\n");
  // The prefix is 14 bytes long and the four Telnet bytes follow at 14 to 17. The last of them,
  // sent urgent, is at 14 + 3 = 17.
  EXPECT_EQ(server.UrgentOffsets(), (std::vector<std::size_t>{prefix.size() + 3}));
  auto raw = server.RawCommands();
  ASSERT_EQ(raw.size(), 4u);
  // The raw form keeps the Telnet bytes in front of the verb; the parsed list below has them
  // removed.
  EXPECT_EQ(raw[2],
            "\xff\xf4\xff\xf2"
            "ABOR");
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"PASV", "STOR x", "ABOR", "NOOP"}));
  EXPECT_EQ(server.Transfers().at(0).end, FakeFtpServer::endStoppedByCommand);
}

TEST(FakeFtpServer, AutoModeServesASession) {
  // With no script steps the server answers by itself from the files it holds.
  FakeFtpServer server;
  server.AddFile("old.txt", "0123456789");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  ASSERT_TRUE(c.Login("anna", "pw"));
  EXPECT_EQ(c.Command("SYST").Text(), "215 UNIX Type: L8");
  EXPECT_EQ(c.Command("CWD /up/load").code, 250);
  EXPECT_EQ(c.Command("PWD").Text(), "257 \"/up/load\" is the current directory");
  EXPECT_EQ(c.Command("TYPE I").code, 200);
  EXPECT_EQ(c.Command("SIZE old.txt").Text(), "213 10");
  EXPECT_EQ(c.Command("SIZE none.txt").code, 550);

  const std::string body = "new content";
  EXPECT_EQ(c.Transfer("STOR new.txt", &body, nullptr).code, 226);
  EXPECT_EQ(server.StoredFile("new.txt"), body);

  // The restart offset applies to the next transfer. Storing "ABC" at 4 keeps "0123" and drops the
  // old tail, so the file shrinks from ten bytes to seven.
  EXPECT_EQ(c.Command("REST 4").code, 350);
  const std::string tail = "ABC";
  EXPECT_EQ(c.Transfer("STOR old.txt", &tail, nullptr).code, 226);
  EXPECT_EQ(server.StoredFile("old.txt"), "0123ABC");

  // The same offset rule for a download: reading "0123ABC" from 2 gives "23ABC".
  EXPECT_EQ(c.Command("REST 2").code, 350);
  std::string got;
  EXPECT_EQ(c.Transfer("RETR old.txt", nullptr, &got).code, 226);
  EXPECT_EQ(got, "23ABC");

  std::string listing;
  EXPECT_EQ(c.Transfer("LIST", nullptr, &listing).code, 226);
  // The listing shows the size after the restarted upload, seven bytes and not the original ten.
  EXPECT_NE(listing.find(" 7 Jan 01 12:00 old.txt\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" new.txt\r\n"), std::string::npos);

  EXPECT_EQ(c.Command("RETR none").code, 550);
  EXPECT_EQ(c.Command("LIST").code, 425);  // no PASV before it
  EXPECT_EQ(c.Command("XYZZY").code, 502);
  EXPECT_EQ(c.Command("QUIT").code, 221);
  EXPECT_TRUE(c.WaitForServerClose());

  // A second connection gets its own welcome.
  BlockingFtpClient c2;
  ASSERT_TRUE(c2.Connect(server.Port()));
  EXPECT_EQ(c2.ReadReply().Text(), FakeFtpServer::kDefaultWelcome);
  EXPECT_TRUE(server.WaitForConnections(2));
  EXPECT_TRUE(server.Problems().empty());
}

TEST(FakeFtpServer, AutoModeOverridesAndAbortDuringUpload) {
  FakeFtpServer server;
  // A canned reply takes the place of the automatic one for that verb, so SIZE gives this text
  // whether or not the file exists.
  server.On("SIZE", {"550 SIZE not allowed in ASCII mode"}).SetWelcome({"220-Hi", "220 there"});
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.ReadReply().lines.size(), 2u);
  EXPECT_EQ(c.Command("SIZE a").Text(), "550 SIZE not allowed in ASCII mode");
  int fd = c.OpenPassive();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(c.Command("STOR part").code, 150);
  ASSERT_TRUE(c.WriteAll(fd, "some"));
  ASSERT_NO_FATAL_FAILURE(AbortTransferAndCarryOn(c));
  BlockingFtpClient::CloseFd(fd);
  // An aborted upload still leaves a file under its name.
  EXPECT_TRUE(server.HasFile("part"));
}

TEST(FakeFtpServer, SizeRefusedInAsciiModeOnly) {
  FakeFtpServer server;
  server.RefuseSizeInAsciiMode().AddFile("a", "abc");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  // The welcome must be read off first, or the replies below would each be taken for the answer to
  // the command before.
  c.ReadReply();
  EXPECT_EQ(c.Command("SIZE a").Text(), "550 SIZE not allowed in ASCII mode");  // a new session is ASCII
  EXPECT_EQ(c.Command("TYPE I").code, 200);
  EXPECT_EQ(c.Command("SIZE a").Text(), "213 3");
  EXPECT_EQ(c.Command("TYPE A").code, 200);
  EXPECT_EQ(c.Command("SIZE a").code, 550);
}

TEST(FakeFtpServer, AcceptNextServesASecondConnection) {
  FakeFtpServer server;
  // The script has no welcome for the first connection, so its first reply is the answer to QUIT.
  // AcceptNext then ends that connection and waits for another.
  server.Expect("QUIT").Reply("221 bye").AcceptNext().Reply("220 again").Expect("NOOP").Reply("200 ok");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.Command("QUIT").code, 221);
  EXPECT_TRUE(c.WaitForServerClose());
  // The same client object connects again once it has seen the first connection end.
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.ReadReply().code, 220);
  EXPECT_EQ(c.Command("NOOP").code, 200);
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(FakeFtpServer, StaySilentRecordsButNeverAnswers) {
  FakeFtpServer server;
  server.StaySilent();
  server.Start();
  // The short timeout bounds the wait below; a reply code of 0 means that no reply came.
  BlockingFtpClient c(300ms);
  ASSERT_TRUE(c.Connect(server.Port()));
  ASSERT_TRUE(c.SendLine("USER anna"));
  EXPECT_EQ(c.ReadReply().code, 0);
  EXPECT_TRUE(server.WaitForCommands(1));
  EXPECT_EQ(server.Commands(), std::vector<std::string>{"USER anna"});
}

TEST(FakeFtpServer, LinesAfterTheScriptAreKeptApart) {
  FakeFtpServer server;
  server.Expect("NOOP").Reply("200 ok");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.Command("NOOP").code, 200);
  ASSERT_TRUE(c.SendLine("QUIT"));
  EXPECT_TRUE(server.WaitForCommands(2));
  // A line that comes after the last step does not fail the script; it goes to a list of its own.
  EXPECT_TRUE(server.Verify());
  // Polls for up to half a second, as the line may be counted as a command a moment before it is
  // listed as unscripted.
  for (int i = 0; i < 50 && server.UnscriptedCommands().empty(); ++i) usleep(10000);
  EXPECT_EQ(server.UnscriptedCommands(), std::vector<std::string>{"QUIT"});
}

TEST(FakeFtpServer, EndsByItselfAtTheDeadlineAndStopsAtOnce) {
  auto start = Clock::now();
  {
    FakeFtpServer server;
    // The silent script would not end by itself, so the deadline is what closes the connection.
    server.SetDeadline(200ms).StaySilent();
    server.Start();
    BlockingFtpClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    EXPECT_TRUE(c.WaitForServerClose());  // the deadline closes the connection
  }
  EXPECT_LT(Clock::now() - start, 3s);

  start = Clock::now();
  {
    FakeFtpServer server;  // 30 s deadline, but the destructor stops it
    server.StaySilent();
    server.Start();
    BlockingFtpClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    // Makes sure that the server has taken the connection, so the destructor has to stop a session
    // in progress.
    ASSERT_TRUE(server.WaitForConnections(1));
  }
  EXPECT_LT(Clock::now() - start, 2s);

  FakeFtpServer never;  // never started: the destructor has nothing to join
}

namespace {

// The idle limit runs on the clock it is given: a command keeps the session,
// silence for the limit ends it with 421 and a close.
TEST(FakeFtpServer, IdleLimitEndsASilentSessionOnItsClock) {
  // Atomic because the server calls the clock from its own thread while the test moves it forward.
  // It counts milliseconds, so the limit of 30 seconds is 30000.
  std::atomic<std::uint64_t> now{1000};
  FakeFtpServer server;
  server.SetIdleLimit(std::chrono::seconds(30), [&now] { return now.load(); });
  server.AutoReply();
  server.Start();
  BlockingFtpClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  EXPECT_EQ(client.ReadReply().code, 220);
  now += 29000;
  EXPECT_EQ(client.Command("NOOP").code, 200);  // in time: counts afresh
  // 58 seconds have now passed since the start but 29 since the last NOOP, so the session lives on
  // only because that command restarted the count.
  now += 29000;
  // Gives the server real time to look at the moved clock, so a wrong early close would show in
  // the next reply.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(client.Command("NOOP").code, 200);
  EXPECT_EQ(server.IdleClosings(), 0);
  // Exactly the limit since the last command, which is already enough to end the session.
  now += 30000;
  const BlockingFtpClient::Reply ended = client.ReadReply();
  EXPECT_EQ(ended.code, 421);
  EXPECT_EQ(ended.Text(), "421 Idle timeout (30 seconds): closing control connection.");
  EXPECT_EQ(client.ReadReply().code, 0);  // closed
  EXPECT_EQ(server.IdleClosings(), 1);
}

}  // namespace

namespace {

// Whether Fd has something to read (or its end) within Ms.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  // A hang-up or an error also makes the result positive, so true does not promise that there are
  // bytes to read.
  return ::poll(&p, 1, ms) > 0;
}

// A drip on the test's clock: one chunk per step of that clock, nothing
// while it stands still, and the client's early close ends the transfer.
TEST(FakeFtpServer, DripsOnTheTestClockAndNoticesTheClientsClose) {
  std::atomic<std::uint64_t> now{1000};
  FakeFtpServer::SendOptions drip;
  // Six bytes are one line with its CR LF, so each chunk of this listing is a whole line.
  drip.chunkSize = 6;
  drip.clockMs = [&now] { return now.load(); };
  drip.chunkEveryClockMs = 500;
  FakeFtpServer server;
  server.Welcome().Expect("PASV").Pasv().Expect("LIST").Reply("150 here").SendData("aaaa\r\nbbbb\r\ncccc\r\n", drip)
      .Reply("426 cut");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.ReadReply().code, 220);
  int data = c.OpenPassive();
  ASSERT_GE(data, 0);
  EXPECT_EQ(c.Command("LIST").code, 150);
  char buf[64];
  // The first chunk comes without moving the clock; the later ones wait for its steps.
  ASSERT_TRUE(Readable(data, 2000));
  EXPECT_EQ(::recv(data, buf, sizeof buf, 0), 6);
  EXPECT_FALSE(Readable(data, 200)) << "a chunk came while the clock stood still";
  // One step of the clock releases one more chunk.
  now += 500;
  ASSERT_TRUE(Readable(data, 2000));
  EXPECT_EQ(::recv(data, buf, sizeof buf, 0), 6);
  // Closed after 12 of the 18 bytes. The server notices, ends the transfer and goes on with the
  // script, which is why the 426 comes.
  BlockingFtpClient::CloseFd(data);
  EXPECT_EQ(c.ReadReply().code, 426);
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_EQ(server.Transfers()[0].end, FakeFtpServer::endClosedByPeer);
  EXPECT_EQ(server.Transfers()[0].bytes, 12);
}

// A receiver stuck after so many bytes reads no more and sees the client's
// reset.
TEST(FakeFtpServer, StuckReceiverStopsReadingAndSeesTheReset) {
  FakeFtpServer::ReceiveOptions stuck;
  // The client sends 5000 bytes, of which the server reads 1000. The write can still succeed
  // because the socket buffers take the rest.
  stuck.stopReadingAfterBytes = 1000;
  FakeFtpServer server;
  server.Welcome().Expect("PASV").Pasv().Expect("STOR x").Reply("150 go").ReceiveData(stuck).Reply("426 cut");
  server.Start();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(server.Port()));
  EXPECT_EQ(c.ReadReply().code, 220);
  int data = c.OpenPassive();
  ASSERT_GE(data, 0);
  EXPECT_EQ(c.Command("STOR x").code, 150);
  ASSERT_TRUE(c.WriteAll(data, std::string(5000, 'x')));
  std::this_thread::sleep_for(200ms);
  // Here a timeout is the wanted result: the transfer must still be open while the client holds
  // its connection.
  EXPECT_FALSE(server.WaitForTransfers(1, 100ms)) << "the stuck receiver ended by itself";
  // Lingering switched on with a time of zero makes close drop unsent data and send a reset in
  // place of the normal end, so it must be set before the close.
  linger reset{1, 0};
  ::setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  BlockingFtpClient::CloseFd(data);
  EXPECT_EQ(c.ReadReply().code, 426);
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_EQ(server.Transfers()[0].end, FakeFtpServer::endResetByPeer);
  EXPECT_EQ(server.Transfers()[0].bytes, 1000);
}

// In auto mode an ABOR may be ignored until the transfer's end, or silence
// the server for good: no reply, not even to QUIT, and no close.
TEST(FakeFtpServer, AutoModeAbortIgnoredOrSilencing) {
  for (FakeFtpServer::AbortHandling h : {FakeFtpServer::abortIgnored, FakeFtpServer::abortSilences}) {
    SCOPED_TRACE(h);
    FakeFtpServer::SendOptions slow;
    // 200 bytes in chunks of 10 make 20 chunks with pauses of 20 ms, some 400 ms in all, so the
    // ABOR arrives while the listing is still running.
    slow.chunkSize = 10;
    slow.chunkDelayMs = 20;
    FakeFtpServer server;
    server.SetListing(std::string(200, 'l')).SetAutoSend(slow).SetAutoAbort(h);
    server.Start();
    BlockingFtpClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.Login("anna", "secret"));
    int data = c.OpenPassive();
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.Command("LIST").code, 150);
    // Sent without waiting for a reply, because in neither mode does one come before the listing
    // has ended.
    ASSERT_TRUE(c.SendLine("ABOR"));
    // The listing comes whole all the same.
    EXPECT_EQ(c.ReadAll(data).size(), 200u);
    BlockingFtpClient::CloseFd(data);
    if (h == FakeFtpServer::abortIgnored) {
      EXPECT_EQ(c.ReadReply().code, 226);  // the listing's
      EXPECT_EQ(c.ReadReply().code, 226);  // the ABOR's
      EXPECT_EQ(c.Command("QUIT").code, 221);
    } else {
      ASSERT_TRUE(c.SendLine("QUIT"));
      // The connection stays open and quiet; a close would be reported as Peer::closed and fail
      // here.
      EXPECT_EQ(Observe(c.ControlFd()), Peer::silent);
      EXPECT_TRUE(server.WaitForCommands(6));  // USER, PASS, PASV, LIST, ABOR, QUIT: all heard
    }
  }
}

}  // namespace
