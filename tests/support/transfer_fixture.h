#pragma once
// What the engine's transfer tests against the scripted server share: a
// fresh local folder for each test, a session set up as after the login,
// and looks into the trace of an EngineSession.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/engine_session.h"

// Each test gets its own empty folder `dir`, named after the prefix, the
// process and the test, and removed after it.
class LocalFolderTest : public ::testing::Test {
 protected:
  explicit LocalFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override;
  void TearDown() override;

  // Writes Content as the file Name in `dir`; returns its path.
  std::string LocalFile(const std::string& name, const std::string& content) const;

  std::filesystem::path dir;

 private:
  std::string prefix_;
};

// A session as after the login: binary mode; the site knows SIZE and can
// resume when canResume says so, and knows neither otherwise.
void PrepareTransfer(EngineSession& s, bool passive, bool canResume);

// How often the trace holds exactly this line, and lines that begin so.
int CountOf(const std::vector<std::string>& trace, const std::string& line);
int CountPrefix(const std::vector<std::string>& trace, const std::string& prefix);
bool Holds(const std::vector<std::string>& trace, const std::string& prefix);
