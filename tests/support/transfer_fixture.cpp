/*
 * Gives each transfer test a folder on disk and a session whose flags are set directly, with no
 * login exchanged. The trace helpers then count what was recorded: CountOf compares whole lines,
 * while CountPrefix and Holds look only at how a line begins.
 */
#include "support/transfer_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

void LocalFolderTest::SetUp() {
  dir = fs::temp_directory_path() / (prefix_ + "-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // A run that was cut short may have left a folder of the same name, as process ids come round
  // again.
  fs::remove_all(dir);
  fs::create_directories(dir);
}

void LocalFolderTest::TearDown() {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

std::string LocalFolderTest::LocalFile(const std::string& name, const std::string& content) const {
  const fs::path p = dir / name;
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

void PrepareTransfer(EngineSession& s, bool passive, bool canResume) {
  s.ftp.LoggedIn = true;
  s.ftp.Passive = passive;
  s.ftp.TransferMode = BinaryTransfer;
  s.ftp.CanResume = canResume;
  // A site that cannot resume answers no SIZE either here: its uploads go
  // straight to the data channel (unless a listing shows the file).
  s.ftp.SizeSupported = canResume;
}

int CountOf(const std::vector<std::string>& trace, const std::string& line) {
  return static_cast<int>(std::count(trace.begin(), trace.end(), line));
}

// For the lines "STOR a" and "STOR b" the prefix "STOR" counts 2, where CountOf gives 0.
int CountPrefix(const std::vector<std::string>& trace, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

bool Holds(const std::vector<std::string>& trace, const std::string& prefix) { return CountPrefix(trace, prefix) > 0; }
