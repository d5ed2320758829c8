// The engine's index-file completion: the local copy of the index file is
// read into the public Folders and Files, and only a file that was read
// brings the cache write, OnIndexFileReceived and its listeners.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "platform/message_loop.h"

namespace {

using Texts = std::vector<std::string>;

// The index-file name is the engine's own TheFile; no public operation of
// this program sets it, so the test does.
struct IndexEngine : TOrvex {
  void SetIndexFile(const std::string& Name) { FTheFile = Name; }
};

Texts Descriptions(const TOrvexFileInfoList& list) {
  Texts texts;
  OrvexFileInfo info;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    list.Get(i, info);
    texts.push_back(info.Description);
  }
  return texts;
}

class IndexCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-index-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = pattern;
    ftp_.Folders->Add("pub", "d", "", "", "", "kept");
    ftp_.Files->Add("readme.txt", "-", "", "10", "", "kept");
    ftp_.WriteCacheStep = [this] { trace_.push_back("cache"); };
    ftp_.OnIndexFileReceived = [this](plat::TObject*) { trace_.push_back("received"); };
    ftp_.AddNotifyListener(ngIndexFileReceived, [this](plat::TObject*) { trace_.push_back("ng14"); });
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void Complete() {
    ftp_.Operation = opIndexFile;
    ftp_.FinishOperation();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ftp_.CompletionPending() && std::chrono::steady_clock::now() < end)
      plat::MessageLoop::Instance().HandleMessageFor(50);
    ASSERT_FALSE(ftp_.CompletionPending());
    EXPECT_EQ(ftp_.Operation, opIdle);
  }

  IndexEngine ftp_;
  std::string path_;
  Texts trace_;
};

TEST_F(IndexCompletion, ReadFileDescribesTheEngineListsThenCacheAndEvent) {
  std::ofstream(path_, std::ios::binary) << "PUB The public folder\nreadme.txt Read me first\n";
  ftp_.SetIndexFile(path_);
  Complete();
  EXPECT_EQ(Descriptions(*ftp_.Folders), (Texts{"The public folder"}));
  EXPECT_EQ(Descriptions(*ftp_.Files), (Texts{"Read me first"}));
  EXPECT_EQ(trace_, (Texts{"cache", "received", "ng14"}));
}

TEST_F(IndexCompletion, MissingFileChangesNothingAndFiresNothing) {
  ftp_.SetIndexFile(path_ + ".missing");
  Complete();
  EXPECT_EQ(Descriptions(*ftp_.Folders), (Texts{"kept"}));
  EXPECT_EQ(Descriptions(*ftp_.Files), (Texts{"kept"}));
  EXPECT_EQ(trace_, Texts{});
}

TEST_F(IndexCompletion, DescribesThePublicListsNotTheRunningOnes) {
  std::ofstream(path_, std::ios::binary) << "pub new\n";
  ftp_.NewFolders->Add("pub", "d", "", "", "", "");
  ftp_.SetIndexFile(path_);
  Complete();
  EXPECT_EQ(Descriptions(*ftp_.Folders), (Texts{"new"}));
  EXPECT_EQ(Descriptions(*ftp_.NewFolders), (Texts{""}));
  EXPECT_EQ(ftp_.Folders->Count(), 1);
}

}  // namespace
