// The engine lists prepared folders of real servers, in passive and active
// mode: every entry it reports must be what the server's file system holds
// (name, size, kind), a missing folder is refused, and the directory cache
// is written under the folder's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "listings/dir_cache.h"
#include "support/real_ftp_server.h"
#include "support/real_server_session.h"

namespace {

namespace fs = std::filesystem;

const char* const kTree = "tree";
constexpr int kManyFiles = 2000;

// What the file system says of one entry: its size and its kind
// ('-' file, 'd' folder, 'l' link), by lstat (the server lists the link).
std::map<std::string, std::pair<std::string, char>> OnDisk(const fs::path& folder) {
  std::map<std::string, std::pair<std::string, char>> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    const char kind = S_ISLNK(st.st_mode) ? 'l' : S_ISDIR(st.st_mode) ? 'd' : '-';
    out[e.path().filename().string()] = {std::to_string(st.st_size), kind};
  }
  return out;
}

std::map<std::string, std::pair<std::string, char>> Listed(const TOrvex& ftp) {
  std::map<std::string, std::pair<std::string, char>> out;
  for (const TOrvexFileInfoList* list : {ftp.Files.get(), ftp.Folders.get()}) {
    for (int i = 0; i < list->Count(); ++i) {
      OrvexFileInfo info;
      list->Get(i, info);
      const char kind = info.Attributes.empty() ? '?' : info.Attributes[0];
      // Folders and files go to their own lists; a link goes with what
      // its target looks like.
      if (kind != 'l') {
        EXPECT_EQ(list == ftp.Folders.get(), kind == 'd') << info.Name;
      }
      out[info.Name] = {info.Size, kind};
    }
  }
  return out;
}

class ListingOnRealServer : public ::testing::TestWithParam<RealServerCase> {
 protected:
  void SetUp() override {
    auto started = RealFtpServer::Start(std::get<0>(GetParam()));
    if (started.unavailable) GTEST_SKIP() << started.message;
    ASSERT_TRUE(started.server) << started.message;
    server = std::move(started.server);
    cacheRoot = fs::temp_directory_path() / ("harbor-real-listing-" + std::to_string(::getpid()));
    fs::create_directories(cacheRoot);
    ::setenv("HARBORLINE_APP_FOLDER", cacheRoot.c_str(), 1);
    CreateDirCacheFolder();
    PrepareTree();

    AimAtRealServer(ftp, *server, std::get<1>(GetParam()));
    ftp.OnFtpError = [this](plat::TObject*, FtpError e, const std::string& text) {
      errors.push_back(std::string(FtpErrorName(e)) + " " + text);
    };
    ftp.OnListingDone = [this](plat::TObject*) { ++listed; };
    ftp.OnDirectoryChanged = [this](plat::TObject*) { ++changed; };
    ASSERT_TRUE(LogInToRealServer(ftp, kBound)) << Errors() << server->Logs();
  }
  void TearDown() override {
    ftp.OnDisconnect = nullptr;
    server.reset();
    std::error_code ec;
    fs::remove_all(cacheRoot, ec);
  }

  void PrepareTree() {
    const fs::path tree = server->UploadDirectory() / kTree;
    fs::create_directories(tree / "sub folder");
    fs::create_directories(tree / "ünïcødé-ordner");
    auto write = [&](const std::string& name, std::size_t size) {
      server->WriteLocal(std::string(kTree) + "/" + name, std::string(size, 'x'));
    };
    write("a file with blanks.txt", 12);
    write("two  blanks  inside", 3);
    write("grüße-名前.txt", 777);
    write("target.txt", 5);
    write("empty", 0);
    fs::create_symlink("target.txt", tree / "link to target");
    fs::create_symlink("sub folder", tree / "folderlink");
    for (int i = 0; i < kManyFiles; ++i) write("many-" + std::to_string(i) + ".dat", static_cast<std::size_t>(i % 97));
  }

  static constexpr std::chrono::seconds kBound{20};
  bool RunUntil(const std::function<bool()>& done) { return RunLoopUntil(done, kBound); }
  std::string Errors() const {
    std::string out;
    for (const auto& e : errors) out += e + "\n";
    return out;
  }
  std::string TreeFolder() const { return InUploadFolder(*server, kTree); }
  bool ChangeDirAndWait(const std::string& folder) {
    const int before = changed;
    ftp.ChangeDir(folder);
    return RunUntil([&] { return changed > before && !ftp.Busy; });
  }
  bool ListAndWait() {
    const int before = listed;
    ftp.List();
    return RunUntil([&] { return listed > before && !ftp.Busy; });
  }

  std::unique_ptr<RealFtpServer> server;
  fs::path cacheRoot;
  TOrvex ftp;
  std::vector<std::string> errors;
  int listed = 0, changed = 0;
};

TEST_P(ListingOnRealServer, ListsPreparedTreeAsTheFileSystemHoldsIt) {
  ASSERT_TRUE(ChangeDirAndWait(TreeFolder())) << Errors();
  EXPECT_EQ(ftp.CurrentDirectory, TreeFolder());
  ASSERT_TRUE(ListAndWait()) << Errors() << server->Logs();
  EXPECT_TRUE(errors.empty()) << Errors();

  const auto disk = OnDisk(server->UploadDirectory() / kTree);
  const auto listed = Listed(ftp);
  ASSERT_EQ(disk.size(), static_cast<std::size_t>(kManyFiles + 9));
  for (const auto& [name, entry] : disk) {
    auto it = listed.find(name);
    ASSERT_NE(it, listed.end()) << "missing: " << name;
    EXPECT_EQ(it->second.second, entry.second) << name;
    if (entry.second != 'd') {
      EXPECT_EQ(it->second.first, entry.first) << name;
    }
  }
  EXPECT_EQ(listed.size(), disk.size());

  // A link names its target: one to a file is a file, one to a folder a
  // folder.
  const int at = ftp.Files->IndexOf("link to target");
  ASSERT_GE(at, 0);
  OrvexFileInfo link;
  ftp.Files->Get(at, link);
  EXPECT_EQ(link.Link, "-> target.txt");
  const int folderLink = ftp.Folders->IndexOf("folderlink");
  ASSERT_GE(folderLink, 0);
  ftp.Folders->Get(folderLink, link);
  EXPECT_EQ(link.Link, "-> sub folder");

  // The cache files of this folder hold the listing.
  TOrvexFileInfoList files, folders;
  EXPECT_TRUE(ReadDirCache(DirCacheFileName(ftp.Server(), ftp.Username, TreeFolder(), ftp.Port, false), files, 0));
  EXPECT_TRUE(ReadDirCache(DirCacheFileName(ftp.Server(), ftp.Username, TreeFolder(), ftp.Port, true), folders, 0));
  EXPECT_EQ(files.Count(), ftp.Files->Count());
  EXPECT_EQ(folders.Count(), ftp.Folders->Count());
  EXPECT_GE(files.IndexOf("grüße-名前.txt"), 0);
}

TEST_P(ListingOnRealServer, MissingFolderIsRefusedAndTheFolderStays) {
  ASSERT_TRUE(ChangeDirAndWait(TreeFolder())) << Errors();
  errors.clear();
  ASSERT_TRUE(ChangeDirAndWait("no such folder"));
  ASSERT_EQ(errors.size(), 1u) << Errors();
  EXPECT_EQ(errors[0], "errAccessDenied Access denied or file not found");
  EXPECT_EQ(ftp.CurrentDirectory, TreeFolder());
  // The session goes on: the folder still lists.
  errors.clear();
  ASSERT_TRUE(ChangeDirAndWait("sub folder"));
  EXPECT_EQ(ftp.CurrentDirectory, TreeFolder() + "/sub folder");
  ASSERT_TRUE(ListAndWait()) << Errors();
  EXPECT_TRUE(errors.empty()) << Errors();
  EXPECT_EQ(ftp.Files->Count() + ftp.Folders->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Each, ListingOnRealServer,
                         ::testing::Combine(::testing::ValuesIn(RealFtpServerKinds()), ::testing::Bool()), RealServerCaseName);

}  // namespace
