#include "platform/process_start.h"

#include <signal.h>
#include <spawn.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace plat {

namespace {

ProgramStart Failed(const std::string& Program, int error) {
  ProgramStart r;
  r.Error = error;
  r.Message = "Cannot start \"" + Program + "\": " + std::strerror(error);
  return r;
}

}  // namespace

ProgramStart StartProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                          const std::string& WorkingFolder) {
  if (Program.empty()) return Failed(Program, ENOENT);
  // An embedded zero byte would silently cut the name or an argument.
  if (Program.find('\0') != std::string::npos || WorkingFolder.find('\0') != std::string::npos) {
    return Failed(Program, EINVAL);
  }
  for (const std::string& a : Arguments) {
    if (a.find('\0') != std::string::npos) return Failed(Program, EINVAL);
  }

  std::vector<char*> argv;
  argv.reserve(Arguments.size() + 2);
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawnattr_init(&attr)) return Failed(Program, e);
  if (int e = posix_spawn_file_actions_init(&actions)) {
    posix_spawnattr_destroy(&attr);
    return Failed(Program, e);
  }
  // A program started from here must not inherit ignored or blocked signals
  // (a caller may ignore SIGPIPE, for instance).
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  int error = posix_spawnattr_setsigdefault(&attr, &all);
  if (!error) error = posix_spawnattr_setsigmask(&attr, &none);
  if (!error) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!error && !WorkingFolder.empty()) {
    error = posix_spawn_file_actions_addchdir_np(&actions, WorkingFolder.c_str());
  }
  pid_t pid = -1;
  if (!error) {
    // glibc reports a failed exec (missing file, no execute right) here.
    error = posix_spawnp(&pid, Program.c_str(), &actions, &attr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error) return Failed(Program, error);

  ProgramStart r;
  r.Started = true;
  r.Pid = pid;
  return r;
}

}  // namespace plat
