// Downloads from real servers in passive and active mode: files of sizes
// around the 128 KiB read and of a few MiB arrive byte for byte, and a
// partial local copy is continued with REST to the whole file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "support/real_ftp_server.h"
#include "support/real_server_session.h"

namespace {

namespace fs = std::filesystem;

// Repeatable bytes from a linear congruential generator; the unsigned arithmetic wraps by
// definition. The top byte is taken because the low bits of such a generator repeat after a short
// period, which could hide a block written at the wrong place.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parameter is a pair: the kind of server, and true for passive or false for active mode.
class DownloadFromRealServer : public ::testing::TestWithParam<RealServerCase> {
 protected:
  void SetUp() override {
    auto started = RealFtpServer::Start(std::get<0>(GetParam()));
    // A server that is not available here skips the test, while one that fails to start is a
    // failure. In both cases the body is not run but TearDown is, so TearDown has to cope with an
    // empty server pointer.
    if (started.unavailable) GTEST_SKIP() << started.message;
    ASSERT_TRUE(started.server) << started.message;
    server = std::move(started.server);
    local = fs::temp_directory_path() / ("harbor-real-download-" + std::to_string(::getpid()) + "-" +
                                         (std::get<1>(GetParam()) ? "p" : "a"));
    fs::remove_all(local);
    fs::create_directories(local);

    AimAtRealServer(ftp, *server, std::get<1>(GetParam()));
    ftp.TransferMode = BinaryTransfer;
    ftp.OnFtpError = [this](plat::TObject*, FtpError e, const std::string& text) {
      errors.push_back(std::string(FtpErrorName(e)) + " " + text);
    };
    // The answer is read when the question comes, so a test can change it between two downloads.
    ftp.OnFtpNeedInfo = [this](plat::TObject*, TOrvexInfoNeeded, std::string& value) { value = answer; };
    ftp.OnFileReceived = [this](plat::TObject*) { ++received; };
    ftp.OnFtpInfo = [this](plat::TObject*, FtpInfo info, const std::string& text) {
      // Progress is left out, or the failure messages would be flooded by a line for every read.
      if (info != infoProgress) log += std::string(FtpInfoName(info)) + " " + text + "\n";
    };
    ASSERT_TRUE(LogInToRealServer(ftp, kBound)) << Errors() << server->Logs();
    ASSERT_TRUE(ftp.CanResume);
  }
  void TearDown() override {
    // The handler goes first, so that a disconnect caused by stopping the server does not call
    // into a fixture that is being taken down.
    ftp.OnDisconnect = nullptr;
    server.reset();
    std::error_code ec;
    fs::remove_all(local, ec);
  }

  static constexpr std::chrono::seconds kBound{20};
  bool RunUntil(const std::function<bool()>& done) { return RunLoopUntil(done, kBound); }
  std::string Errors() const {
    std::string out = log;
    for (const auto& e : errors) out += e + "\n";
    return out;
  }
  std::string RemotePath(const std::string& name) const { return InUploadFolder(*server, name); }
  // Waits for a rise in the count, not for a fixed value, so an earlier download cannot satisfy
  // it. A download that ends without OnFileReceived makes this return false after kBound, even if
  // nothing went wrong.
  bool DownloadAndWait(const std::string& name, const fs::path& to) {
    const int before = received;
    ftp.Download(RemotePath(name), to.string());
    return RunUntil([&] { return received > before && !ftp.Busy; });
  }

  std::unique_ptr<RealFtpServer> server;
  fs::path local;
  TOrvex ftp;
  std::vector<std::string> errors;
  std::string answer = "Overwrite";
  int received = 0;
  std::string log;  // what the engine reported, for failure messages
};

TEST_P(DownloadFromRealServer, FilesArriveByteForByte) {
  // 131072 is exactly one full read of 128 KiB and 131073 leaves a single byte for the next; 0
  // opens a data connection that carries nothing.
  const std::size_t sizes[] = {0, 1, 131072, 131073, 3u * 1024 * 1024 + 17};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string name = "file-" + std::to_string(size) + ".bin";
    const std::string content = Pattern(size, static_cast<unsigned>(size) + 1);
    server->WriteLocal(name, content);
    errors.clear();
    ASSERT_TRUE(DownloadAndWait(name, local / name)) << Errors() << server->Logs();
    EXPECT_TRUE(errors.empty()) << Errors();
    EXPECT_TRUE(ftp.DownloadComplete);
    EXPECT_EQ(ftp.BytesTransferred, static_cast<std::int64_t>(size));
    EXPECT_TRUE(SameBytes(ReadFile(local / name), content));
  }
}

TEST_P(DownloadFromRealServer, PartialLocalCopyIsContinuedToTheWholeFile) {
  const std::size_t size = 2u * 1024 * 1024 + 5;
  // An odd offset, aligned to no buffer: 2097157 - 700001 leaves 1397156 bytes to fetch, which is
  // what BytesTransferred must show.
  const std::size_t have = 700001;
  const std::string content = Pattern(size, 11);
  server->WriteLocal("resume.bin", content);
  {
    // The inner block closes the stream, so all 700001 bytes are in the file before the engine
    // looks at its size.
    std::ofstream out(local / "resume.bin", std::ios::binary);
    out << content.substr(0, have);
  }
  answer = "Resume";
  ASSERT_TRUE(DownloadAndWait("resume.bin", local / "resume.bin")) << Errors() << server->Logs();
  EXPECT_TRUE(errors.empty()) << Errors();
  EXPECT_EQ(ftp.RestOffset, static_cast<std::int64_t>(have));
  EXPECT_EQ(ftp.DownloadRemoteSize, static_cast<std::int64_t>(size));
  EXPECT_EQ(ftp.BytesTransferred, static_cast<std::int64_t>(size - have));
  EXPECT_TRUE(ftp.DownloadComplete);
  EXPECT_TRUE(SameBytes(ReadFile(local / "resume.bin"), content));

  // The whole copy now: a second resume has nothing to do.
  const int before = received;
  // DownloadAndWait cannot be used here: with nothing to do OnFileReceived does not fire, and it
  // would wait in vain.
  ftp.Download(RemotePath("resume.bin"), (local / "resume.bin").string());
  ASSERT_TRUE(RunUntil([&] { return !ftp.Busy; }));
  EXPECT_EQ(received, before);
  EXPECT_TRUE(errors.empty()) << Errors();
  EXPECT_EQ(ReadFile(local / "resume.bin").size(), size);
}

TEST_P(DownloadFromRealServer, MissingFileIsRefused) {
  // OnFileReceived also fires for a refused download, so the wait succeeds; the error list and
  // DownloadComplete tell the failure.
  ASSERT_TRUE(DownloadAndWait("no-such-file.bin", local / "x.bin")) << Errors() << server->Logs();
  ASSERT_EQ(errors.size(), 1u) << Errors();
  // In the server's own words.
  EXPECT_EQ(errors[0].rfind("errAccessDenied 550 ", 0), 0u) << errors[0];
  EXPECT_FALSE(ftp.DownloadComplete);
  // The session goes on.
  server->WriteLocal("after.bin", "after");
  errors.clear();
  ASSERT_TRUE(DownloadAndWait("after.bin", local / "after.bin")) << Errors();
  EXPECT_EQ(ReadFile(local / "after.bin"), "after");
}

// Each kind of server runs in both modes, as Bool() yields false and true.
INSTANTIATE_TEST_SUITE_P(Each, DownloadFromRealServer,
                         ::testing::Combine(::testing::ValuesIn(RealFtpServerKinds()), ::testing::Bool()), RealServerCaseName);

}  // namespace
