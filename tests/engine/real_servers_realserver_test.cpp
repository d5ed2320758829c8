// The real-server fixture: each server comes up on 127.0.0.1 with its own
// folder, takes a login, lists, stores a file over PASV and gives it back.
#include <gtest/gtest.h>

#include <string>

#include "support/blocking_ftp_client.h"
#include "support/real_ftp_server.h"

class RealServers : public RealFtpServerTest {};

TEST_P(RealServers, LogsInListsAndStoresAFileOverPasv) {
  RealFtpServer& s = Server();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(s.Port())) << s.Logs();
  ASSERT_TRUE(c.Login(s.User(), s.Password())) << c.Received() << s.Logs();
  EXPECT_EQ(c.Command("SYST").Text(), "215 UNIX Type: L8");
  auto pwd = c.Command("PWD");
  EXPECT_EQ(pwd.code, 257);
  EXPECT_NE(pwd.Text().find("\"/\""), std::string::npos) << pwd.Text();
  EXPECT_EQ(c.Command("CWD " + s.UploadFolder()).code, 250);
  EXPECT_EQ(c.Command("TYPE I").code, 200);

  const std::string body = "Harborline upload\r\nsecond line\n";
  BlockingFtpClient::Reply first;
  auto stored = c.Transfer("STOR small.txt", &body, nullptr, &first);
  EXPECT_EQ(first.code / 100, 1) << first.Text();
  EXPECT_EQ(stored.code, 226) << stored.Text() << s.Logs();
  EXPECT_EQ(s.ReadLocal("small.txt"), body);
  EXPECT_EQ(c.Command("SIZE small.txt").Text(), "213 " + std::to_string(body.size()));

  s.WriteLocal("placed.bin", "put there by the test");
  std::string got;
  EXPECT_EQ(c.Transfer("RETR placed.bin", nullptr, &got).code, 226);
  EXPECT_EQ(got, "put there by the test");

  EXPECT_EQ(c.Command("TYPE A").code, 200);
  std::string listing;
  EXPECT_EQ(c.Transfer("LIST", nullptr, &listing).code, 226);
  EXPECT_NE(listing.find("small.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("placed.bin"), std::string::npos) << listing;

  EXPECT_EQ(c.Command("QUIT").code, 221);
  EXPECT_TRUE(c.WaitForServerClose());
}

TEST_P(RealServers, AnnouncesTheLoopbackAddressAndItsOwnPassiveRange) {
  RealFtpServer& s = Server();
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(s.Port()));
  ASSERT_TRUE(c.Login(s.User(), s.Password()));
  BlockingFtpClient::Reply pasv;
  int fd = c.OpenPassive(&pasv);
  ASSERT_GE(fd, 0) << pasv.Text();
  BlockingFtpClient::CloseFd(fd);
  const std::string text = pasv.Text();
  auto open = text.find("(127,0,0,1,");
  ASSERT_NE(open, std::string::npos) << text;
  int p1 = 0, p2 = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + open + 11, "%d,%d", &p1, &p2), 2);
  EXPECT_GE(p1 * 256 + p2, s.PassivePortMin());
  EXPECT_LE(p1 * 256 + p2, s.PassivePortMax());
}

TEST_P(RealServers, TwoInstancesKeepTheirOwnPortsAndFolders) {
  auto other = RealFtpServer::Start(GetParam());
  ASSERT_TRUE(other.server) << other.message;
  RealFtpServer& a = Server();
  RealFtpServer& b = *other.server;
  EXPECT_NE(a.Port(), b.Port());
  EXPECT_NE(a.UploadDirectory(), b.UploadDirectory());
  a.WriteLocal("only-a.txt", "a");
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(b.Port()));
  ASSERT_TRUE(c.Login(b.User(), b.Password()));
  EXPECT_EQ(c.Command("CWD " + b.UploadFolder()).code, 250);
  std::string listing;
  EXPECT_EQ(c.Transfer("LIST", nullptr, &listing).code, 226);
  EXPECT_EQ(listing.find("only-a.txt"), std::string::npos) << listing;
}

TEST_P(RealServers, StopEndsTheServerAndItsOpenSessions) {
  auto started = RealFtpServer::Start(GetParam());
  ASSERT_TRUE(started.server) << started.message;
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(started.server->Port()));
  ASSERT_TRUE(c.Login(started.server->User(), started.server->Password()));
  auto folder = started.server->UploadDirectory();
  started.server.reset();  // an open session must not keep anything alive
  EXPECT_TRUE(c.WaitForServerClose());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// What an upload of a text file may ask in ASCII mode without a switch of
// type: some servers refuse SIZE there, but MDTM tells of a file in either
// type (213 with a time when it is there, 550 when it is not).
TEST_P(RealServers, InAsciiModeMdtmTellsWhetherAFileIsThere) {
  RealFtpServer& s = Server();
  s.WriteLocal("there.txt", "line\r\n");
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(s.Port()));
  ASSERT_TRUE(c.Login(s.User(), s.Password()));
  EXPECT_EQ(c.Command("CWD " + s.UploadFolder()).code, 250);
  EXPECT_EQ(c.Command("TYPE A").code, 200);
  const auto there = c.Command("MDTM there.txt");
  EXPECT_EQ(there.code, 213) << there.Text();
  const auto absent = c.Command("MDTM absent.txt");
  EXPECT_EQ(absent.code, 550) << absent.Text();
  const auto size = c.Command("SIZE there.txt");
  // proftpd and pyftpdlib refuse SIZE in ASCII mode, the others answer it.
  const bool refuses = s.GetKind() == RealFtpServer::Kind::proftpd || s.GetKind() == RealFtpServer::Kind::pyftpdlib;
  EXPECT_EQ(size.code, refuses ? 550 : 213) << size.Text();
}

INSTANTIATE_TEST_SUITE_P(Each, RealServers, ::testing::ValuesIn(RealFtpServerKinds()), RealFtpServerKindName);

TEST(RealProftpd, RefusesAWrongPassword) {
  auto started = RealFtpServer::Start(RealFtpServer::Kind::proftpd);
  if (started.unavailable) GTEST_SKIP() << started.message;
  ASSERT_TRUE(started.server) << started.message;
  BlockingFtpClient c;
  ASSERT_TRUE(c.Connect(started.server->Port()));
  EXPECT_EQ(c.ReadReply().code, 220);
  EXPECT_EQ(c.Command("USER " + started.server->User()).code, 331);
  EXPECT_EQ(c.Command("PASS wrong").code, 530);
}
