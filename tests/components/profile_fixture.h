#pragma once
// Shared pieces of the site-profile and upload-queue tests: a trace of an
// engine's events (the lines of support/engine_session.h), a bounded loop
// runner, a folder of profile files that goes away with the test, and a
// reset of the module-wide settings the profile reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "engine/shared_settings.h"
#include "platform/message_loop.h"

namespace profile_test {

using Trace = std::vector<std::string>;

inline std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

// Records every event of an engine.
inline void TraceEngine(TOrvex& ftp, Trace& trace) {
  ftp.OnFtpInfo = [&trace](plat::TObject*, FtpInfo info, const std::string& text) {
    if (info == infoReceived) {
      if (!text.empty()) trace.push_back("received " + Printable(text));
      return;
    }
    std::string t = text;
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
    if (info == infoSent)
      trace.push_back("sent " + Printable(t));
    else
      trace.push_back(std::string("info ") + FtpInfoName(info) + " " + Printable(t));
  };
  ftp.OnFtpError = [&trace](plat::TObject*, FtpError error, const std::string& text) {
    trace.push_back(std::string("error ") + FtpErrorName(error) + " " + Printable(text));
  };
  auto word = [&trace](const char* w) { return [&trace, w](plat::TObject*) { trace.push_back(w); }; };
  ftp.OnFtpReady = word("ready");
  ftp.OnLoggedIn = word("loggedin");
  ftp.OnListingDone = word("listed");
  ftp.OnFileStored = word("stored");
  ftp.OnDirectoryChanged = word("dirchanged");
}

inline int CountPrefix(const Trace& trace, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : trace) n += line.rfind(prefix, 0) == 0;
  return n;
}

inline bool TraceMentions(const Trace& trace, const std::string& text) {
  for (const std::string& line : trace)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Serves the loop until done() holds, at most `bound` of real time.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  for (int rounds = 0; rounds < 100000 && !done(); ++rounds) {
    if (std::chrono::steady_clock::now() >= end) break;
    loop.HandleMessageFor(10);
  }
  return done();
}

inline void RunRounds(int rounds) {
  for (int i = 0; i < rounds; ++i) plat::MessageLoop::Instance().HandleMessageFor(5);
}

// A folder of files for one test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "harbor-profile-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes content (bytes as they are) to name and returns the full path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = path_ / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

// The module-wide settings a profile and the upload queue read, back to a
// plain start: no firewall, no passive option, no ASCII types.
inline void ResetSharedSettings() {
  GlobalUseProxy = false;
  GlobalProxyHost.clear();
  GlobalProxyPort = 0;
  GlobalProxyType = 0;
  GlobalProxyAuth = false;
  GlobalProxyUser.clear();
  GlobalProxyPass.clear();
  GlobalUsePassive = false;
  GlobalAutoDial = false;
  GlobalLowerCase1 = GlobalLowerCase2 = GlobalUpperCase1 = GlobalUpperCase2 = false;
  AsciiFileTypes.clear();
}

}  // namespace profile_test
