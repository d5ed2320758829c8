// A data connection that the server opens only after ABOR went out must
// carry nothing into the stopped listing or download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

namespace {

namespace fs = std::filesystem;

// Finds the text anywhere in a trace line, so a caller need not know how the line begins.
bool Holds(const std::vector<std::string>& trace, const std::string& text) {
  for (const std::string& line : trace)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Fifty well-formed listing lines, late0 to late49, each ended by CR LF. If they were taken in
// they would parse as entries and show in the file counts.
std::string Listing() {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "-rw-r--r--   1 ftp      ftp      100 Jan 01 12:00 late" + std::to_string(i) + "\r\n";
  return text;
}

// SendData stands behind Expect("ABOR") in the script, so the server connects to the client's port
// only once the abort is under way.
TEST(AbortLateData, ActiveListingConnectionAfterAbortCarriesNothing) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("TYPE")
      .Reply("200 ok")
      .ExpectPrefix("PORT")
      .Reply("200 PORT ok")
      .Expect("LIST")
      .Reply("150 here it comes")
      .Expect("ABOR")
      .SendData(Listing())
      .Reply("426 aborted")
      .Reply("226 ABOR ok")
      .Expect("NOOP")
      .Reply("200 noop");
  EngineSession s(server);
  s.ftp.LoggedIn = true;
  s.ftp.Passive = false;
  s.ftp.List();
  // The 150 must be in before Abort(): the server has then accepted LIST and the client is waiting
  // for a data connection that has not come.
  ASSERT_TRUE(s.RunUntil([&] { return Holds(s.trace, "received 150 here it comes"); }));
  s.ftp.Abort();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_TRUE(Holds(s.trace, "aborted"));
  EXPECT_FALSE(s.ftp.OperationOK);
  // Both lists are checked, the one being built and the finished one, so late lines can hide in
  // neither.
  EXPECT_EQ(s.ftp.NewFiles->Count(), 0);
  EXPECT_EQ(s.ftp.Files->Count(), 0);
  // The abort is answered twice, by 426 and 226. Had one of them been left unread, it would be
  // taken as the answer to NOOP and LastLineRecv would differ.
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
  EXPECT_TRUE(server.WaitForScriptEnd());
}

// The same order of events as for the listing, but with 200000 bytes that would end up in a local
// file.
TEST(AbortLateData, ActiveDownloadConnectionAfterAbortWritesNothing) {
  // The process id keeps test processes that run side by side out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("abort_late_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path local = dir / "r.bin";
  FakeFtpServer server;
  server.Welcome()
      .Expect("TYPE")
      .Reply("200 ok")
      .ExpectPrefix("PORT")
      .Reply("200 PORT ok")
      .Expect("RETR r.bin")
      .Reply("150 opening")
      .Expect("ABOR")
      .SendData(std::string(200000, 'x'))
      .Reply("426 aborted")
      .Reply("226 ABOR ok")
      .Expect("NOOP")
      .Reply("200 noop");
  EngineSession s(server);
  s.ftp.LoggedIn = true;
  s.ftp.Passive = false;
  s.ftp.Download("r.bin", local.string());
  ASSERT_TRUE(s.RunUntil([&] { return Holds(s.trace, "received 150 opening"); }));
  s.ftp.Abort();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_TRUE(Holds(s.trace, "aborted"));
  EXPECT_FALSE(s.ftp.DownloadComplete);
  std::error_code ec;
  // Either no file or an empty one will do. Should file_size fail, it returns the largest value of
  // its type, so the check fails instead of passing by accident.
  EXPECT_EQ(fs::exists(local, ec) ? fs::file_size(local, ec) : 0u, 0u);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
  EXPECT_TRUE(server.WaitForScriptEnd());
  fs::remove_all(dir, ec);
}

}  // namespace
