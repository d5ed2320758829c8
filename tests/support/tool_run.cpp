/*
 * Runs a child program with its three standard streams tied to files in a temporary folder, polls
 * until it ends or its time is up, and then reads the files back into the result. With files in
 * place of pipes, a child that writes a lot can't block on a full pipe. TreeBelow stands apart and
 * lists a folder for comparison.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

ToolRun RunTool(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input,
                const fs::path& Folder) {
  ToolRun result;
  std::string pattern = (fs::temp_directory_path() / "harbor-tool-run-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return result;
  const fs::path io = pattern;
  // The unnamed stream is closed at the end of this statement, so the input is complete before the
  // child opens it.
  std::ofstream(io / "in", std::ios::binary) << Input;

  std::vector<std::string> words{Program};
  words.insert(words.end(), Args.begin(), Args.end());
  // The pointers lead into the strings of words, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, (io / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, (io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Added after the redirections, since the actions run in order; a relative Program is then
  // looked up from Folder.
  if (!Folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, Folder.c_str());
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, Program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc == 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal keeps the exit code -1, as does one killed at the deadline.
    if (status != -1 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    result.Out = ReadWholeFile(io / "out");
    result.Errors = ReadWholeFile(io / "err");
  }
  std::error_code ec;
  fs::remove_all(io, ec);
  return result;
}

std::vector<std::string> TreeBelow(const fs::path& Root) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), Root).string();
    // A link to a folder gets no slash, and the walk does not enter it.
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    paths.push_back(rel);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace testsupport
