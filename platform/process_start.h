#pragma once
// Starting another program. The program gets its arguments as a vector,
// each one exactly as given: nothing goes through a shell, so no blank,
// quote, "$", ";" or other character in an argument can split it or make
// anything else run.
#include <sys/types.h>

#include <string>
#include <vector>

namespace plat {

struct ProgramStart {
  bool Started = false;
  pid_t Pid = -1;
  int Error = 0;          // errno of the failure, 0 when started
  std::string Message;    // the failure as a text, empty when started
};

// Starts Program with Arguments (argv[0] is Program itself) and returns at
// once, without waiting for it. A Program without "/" is looked for in the
// folders of PATH. An empty WorkingFolder keeps the caller's current folder.
// The new program inherits the environment, with every signal at its
// default and none blocked. A program that can't be run (missing, not
// executable, empty name) is reported as not started, with the reason.
// The caller reaps the child (waitpid) when it outlives the start.
ProgramStart StartProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                          const std::string& WorkingFolder = std::string());

}  // namespace plat
