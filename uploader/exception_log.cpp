#include "uploader/exception_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine/shared_settings.h"
#include "platform/app_folder.h"
#include "platform/date_time.h"
#include "platform/message_loop.h"
#include "platform/program_faults.h"
#include "platform/qt/message_box.h"
#include "platform/text_case.h"

namespace {

std::function<std::vector<std::string>()>& ExtraSecrets() {
  static std::function<std::vector<std::string>()> source;
  return source;
}

void MaskAll(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  static const std::string mask = "********";
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size()))
    text.replace(at, secret.size(), mask);
}

// A word that starts a command carrying a secret, in any letter case.
bool StartsSecretCommand(const std::string& text, std::size_t at) {
  if (at > 0 && static_cast<unsigned char>(text[at - 1]) > ' ') return false;
  if (text.size() < at + 5 || text[at + 4] != ' ') return false;
  std::string word = plat::AnsiUpperCase(text.substr(at, 4));
  return word == "PASS" || word == "ACCT";
}

// What follows "PASS " or "ACCT " up to the end of its line is masked.
void MaskSecretCommands(std::string& text) {
  for (std::size_t at = 0; at + 5 <= text.size(); ++at) {
    if (!StartsSecretCommand(text, at)) continue;
    std::size_t start = at + 5;
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) text.replace(start, end - start, "********");
    at = start;
  }
}

std::string LogSafeMessage(const std::string& message) {
  std::string text = message;
  MaskSecretCommands(text);
  std::vector<std::string> secrets = {GlobalProxyPass, GlobalDialPassword};
  if (ExtraSecrets()) {
    try {
      for (std::string& s : ExtraSecrets()()) secrets.push_back(std::move(s));
    } catch (...) {
    }
  }
  for (const std::string& secret : secrets) MaskAll(text, secret);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = ' ';
  }
  return text;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void LogException(const std::string& message) noexcept {
  try {
    AppendExceptionLogLine(plat::OwnAppFolder("Data"), ExceptionLogLine(message));
  } catch (...) {
    // Logging a fault must never become a fault of its own.
  }
}

}  // namespace

std::string ExceptionLogPath() { return plat::OwnAppFolder("Data") + "/" + ExceptionLogName; }

bool IsLoggedException(const std::exception_ptr& E) {
  if (!E) return false;
  if (plat::ProgramFaultKind(E) != nullptr) return true;
  return plat::AnsiLowerCase(plat::ExceptionMessage(E)).find("out of bounds") != std::string::npos;
}

std::string ExceptionLogLine(const std::string& Message) {
  plat::TDateTime now = plat::Now();
  return plat::DateToStr(now) + " " + plat::TimeToStr(now) + ": " + LogSafeMessage(Message);
}

bool AppendExceptionLogLine(const std::string& DataFolder, const std::string& Line) noexcept {
  try {
    int dir = ::open(DataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    int fd = ::openat(dir, ExceptionLogName,
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    ::close(dir);
    if (fd < 0) return false;
    // One write for the whole line, so that lines of two programs don't mix.
    bool written = WriteAll(fd, Line + "\r\n");
    bool closed = ::close(fd) == 0;
    return written && closed;
  } catch (...) {
    return false;
  }
}

void AppException(plat::TObject* /*Sender*/, const std::exception_ptr& E) noexcept {
  try {
    if (!E) return;
    std::string message = plat::ExceptionMessage(E);
    if (IsLoggedException(E)) {
      LogException(message);
      return;
    }
    plat::ShowExceptionBox(message);
  } catch (...) {
    // The handler itself never raises.
  }
}

void InstallAppException() {
  plat::SetMessageExceptionHandler([](std::exception_ptr E) { AppException(nullptr, E); });
}

void RemoveAppException() { plat::SetMessageExceptionHandler({}); }

void RunGuarded(const std::function<void()>& Action) noexcept {
  try {
    if (Action) Action();
  } catch (...) {
    AppException(nullptr, std::current_exception());
  }
}

void SetExceptionLogSecrets(std::function<std::vector<std::string>()> Source) {
  ExtraSecrets() = std::move(Source);
}
