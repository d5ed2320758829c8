// The upload queue against the scripted server answering like a small
// server: each file in list order under its bare name into the current
// folder, ASCII or binary by its extension in passive mode, and files the
// engine refuses reported while the queue goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "components/site_profile.h"
#include "profile_fixture.h"
#include "support/fake_ftp_server.h"

namespace {

using namespace profile_test;

std::string AllBytes(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

class UploadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedSettings();
    TraceEngine(ftp, trace);
    ftp.AutoRetry = false;
    queue.Client = &ftp;
    queue.OnUploadsDone = [this](plat::TObject*) { ++uploadsDone; };
  }
  void TearDown() override {
    if (ftp.ServerConnected) {
      ftp.SetAsynchronous(true);
      ftp.Quit();
      RunUntil([&] { return !ftp.ServerConnected; }, std::chrono::seconds(2));
    }
    ftp.OnDisconnect = nullptr;
    ResetSharedSettings();
  }
  // Sets a profile for the server, waits for the login and makes the
  // engine synchronous, as the uploader does after its first ready.
  bool LogIn(FakeFtpServer& server) {
    server.Start();
    queue.SetProfile(folder.Write("site.j4m", "[HostInfo]\nHost=127.0.0.1\nUsername=anna\nPassword=\nPort=" +
                                                   std::to_string(server.Port()) + "\n"));
    if (!RunUntil([&] { return ftp.LoggedIn && !ftp.Busy && !ftp.CompletionPending(); })) return false;
    ftp.SetAsynchronous(false);
    return !ftp.Asynchronous();
  }
  // The TYPE sent last before each STOR, with the STOR line.
  std::vector<std::string> TypesAndStores() const {
    std::vector<std::string> out;
    for (const std::string& line : trace)
      if (line.rfind("sent TYPE", 0) == 0 || line.rfind("sent STOR", 0) == 0) out.push_back(line.substr(5));
    return out;
  }
  TempFolder folder;
  TOrvex ftp;
  TSiteProfileQueue queue;
  Trace trace;
  int uploadsDone = 0;
};

TEST_F(UploadQueueTest, UploadsEachFileInOrderUnderItsBareNameAsAsciiOrBinary) {
  FakeFtpServer server;
  AsciiFileTypes = {".txt|.htm", ".html"};
  ASSERT_TRUE(LogIn(server)) << ::testing::PrintToString(trace);
  const std::string text = "line one\nline two\n";
  const std::string binary = AllBytes(100000);
  const std::string page = "<html></html>\n";
  const std::vector<std::string> files = {
      folder.Write("notes.txt", text),
      folder.Write("photo.jpg", binary),
      folder.Write("Page.HTML", page),
      folder.Write("run", "#!/bin/sh\r\necho\r\n"),  // no extension: binary
  };
  queue.UploadFiles(files);
  EXPECT_EQ(uploadsDone, 1);
  EXPECT_EQ(server.StoredFile("notes.txt"), text);
  EXPECT_EQ(server.StoredFile("photo.jpg"), binary);
  EXPECT_EQ(server.StoredFile("Page.HTML"), page);
  // The probe for a copy goes out under TYPE I, then each file's own type.
  EXPECT_EQ(TypesAndStores(), (std::vector<std::string>{"TYPE I", "TYPE A", "STOR notes.txt", "TYPE I",
                                                        "STOR photo.jpg", "TYPE A", "STOR Page.HTML", "TYPE I",
                                                        "STOR run"}))
      << ::testing::PrintToString(trace);
  EXPECT_EQ(CountPrefix(trace, "sent PASV"), 4);
  EXPECT_EQ(CountPrefix(trace, "sent PORT"), 0);
  EXPECT_EQ(CountPrefix(trace, "stored"), 4);
  EXPECT_EQ(CountPrefix(trace, "error "), 0) << ::testing::PrintToString(trace);
  EXPECT_EQ(ftp.ConfiguredTransferMode, AutoMode);
}

TEST_F(UploadQueueTest, RefusedFilesAreReportedAndTheNextFileFollows) {
  FakeFtpServer server;
  ASSERT_TRUE(LogIn(server)) << ::testing::PrintToString(trace);
  const std::string first = folder.Write("first.bin", "one");
  const std::string last = folder.Write("last.bin", "three");
  const std::vector<std::string> files = {
      first,
      "",                                          // a command-line name without a match
      (folder.Path() / "missing.bin").string(),    // gone by now
      folder.Path().string(),                      // a folder, not a file
      last,
  };
  queue.UploadFiles(files);
  EXPECT_EQ(uploadsDone, 1);
  EXPECT_EQ(server.StoredFile("first.bin"), "one");
  EXPECT_EQ(server.StoredFile("last.bin"), "three");
  EXPECT_FALSE(server.HasFile("missing.bin"));
  EXPECT_EQ(CountPrefix(trace, "sent STOR"), 2) << ::testing::PrintToString(trace);
  EXPECT_EQ(CountPrefix(trace, "error "), 3) << ::testing::PrintToString(trace);
  EXPECT_EQ(CountPrefix(trace, "error errLocalFile"), 2) << ::testing::PrintToString(trace);
  EXPECT_TRUE(ftp.ServerConnected);
}

// Opens the write end of the pipe at Path once a reader waits at the other
// end, then closes it: an upload that waits in open() for a writer goes on
// (and reads nothing) instead of hanging the test. Bounded in time.
class PipeWriterNudge {
 public:
  explicit PipeWriterNudge(std::string Path)
      : thread_([this, path = std::move(Path)] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!stop_ && std::chrono::steady_clock::now() < end) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              ::close(fd);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~PipeWriterNudge() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A pipe or a device named as a file to upload is refused with its reason,
// without waiting in open() for a writer, and the next file goes up.
TEST_F(UploadQueueTest, APipeOrADeviceIsRefusedWithoutWaitingAndTheNextFileFollows) {
  FakeFtpServer server;
  ASSERT_TRUE(LogIn(server)) << ::testing::PrintToString(trace);
  const std::string pipe = (folder.Path() / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string next = folder.Write("next.bin", "after the pipe");
  PipeWriterNudge nudge(pipe);
  queue.UploadFiles({pipe, "/dev/null", next});
  EXPECT_EQ(uploadsDone, 1);
  EXPECT_FALSE(server.HasFile("pipe"));
  EXPECT_FALSE(server.HasFile("null"));
  EXPECT_EQ(server.StoredFile("next.bin"), "after the pipe");
  EXPECT_EQ(CountPrefix(trace, "sent STOR"), 1) << ::testing::PrintToString(trace);
  EXPECT_EQ(CountPrefix(trace, "error errLocalFile The local file is not a plain file"), 2)
      << ::testing::PrintToString(trace);
}

// A local name with a line break would end the STOR line early and add a
// command of its own: the engine refuses it and sends nothing for it.
TEST_F(UploadQueueTest, ANameWithALineBreakNeverReachesTheCommandLine) {
  FakeFtpServer server;
  ASSERT_TRUE(LogIn(server)) << ::testing::PrintToString(trace);
  const std::string bad = folder.Write("x\r\nDELE important", "evil");
  const std::string good = folder.Write("good.bin", "fine");
  queue.UploadFiles({bad, good});
  EXPECT_EQ(CountPrefix(trace, "error errNoRemoteFile Remote file name holds a line break or a NUL byte"), 1)
      << ::testing::PrintToString(trace);
  for (const std::string& command : server.Commands()) EXPECT_EQ(command.find("DELE"), std::string::npos) << command;
  EXPECT_EQ(server.StoredFile("good.bin"), "fine");
  EXPECT_EQ(CountPrefix(trace, "sent STOR"), 1);
}

TEST_F(UploadQueueTest, RemoteNamesFollowTheCaseSwitches) {
  FakeFtpServer server;
  ASSERT_TRUE(LogIn(server)) << ::testing::PrintToString(trace);
  GlobalLowerCase1 = true;
  queue.UploadFiles({folder.Write("Report.TXT", "r")});
  EXPECT_EQ(server.StoredFile("report.txt"), "r");
  EXPECT_EQ(CountPrefix(trace, "sent STOR report.txt"), 1) << ::testing::PrintToString(trace);
}

// "\\" is an ordinary character of a local name: the whole name is stored,
// and the extension after its last dot picks the transfer type.
TEST_F(UploadQueueTest, ABackslashIsPartOfTheLocalName) {
  FakeFtpServer server;
  AsciiFileTypes = {".txt"};
  ASSERT_TRUE(LogIn(server)) << ::testing::PrintToString(trace);
  queue.UploadFiles({folder.Write("a\\b.txt", "text\n"), folder.Write("c.txt\\d", "data")});
  EXPECT_EQ(server.StoredFile("a\\b.txt"), "text\n");
  EXPECT_EQ(server.StoredFile("c.txt\\d"), "data");
  EXPECT_EQ(TypesAndStores(),
            (std::vector<std::string>{"TYPE I", "TYPE A", "STOR a\\b.txt", "TYPE I", "STOR c.txt\\d"}))
      << ::testing::PrintToString(trace);
}

TEST_F(UploadQueueTest, WithoutAConnectionEachFileIsRefusedAndTheLoopGoesOn) {
  const std::vector<std::string> files = {folder.Write("a.bin", "a"), folder.Write("b.bin", "b")};
  ftp.SetAsynchronous(false);
  queue.UploadFiles(files);
  EXPECT_EQ(uploadsDone, 1);
  EXPECT_EQ(CountPrefix(trace, "info infoDisconnected"), 2) << ::testing::PrintToString(trace);
  EXPECT_EQ(CountPrefix(trace, "sent "), 0);
}

TEST_F(UploadQueueTest, AnEmptyListOnlyEnds) {
  queue.UploadFiles({});
  EXPECT_EQ(uploadsDone, 1);
  EXPECT_TRUE(trace.empty());
}

}  // namespace
