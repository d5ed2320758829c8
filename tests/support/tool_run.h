#pragma once
// Runs a program of the project to its end, as a user runs a tool from the
// shell: the arguments as given, a text on standard input, standard output
// and error kept. Bounded in time: a program that hangs is killed.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ToolRun {
  int ExitCode = -1;  // -1 when it did not start or end by itself
  std::string Out;
  std::string Errors;
};

// Runs Program in Folder (the caller's when empty) with the environment of
// the test program.
ToolRun RunTool(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input = "",
                const std::filesystem::path& Folder = {});

std::string ReadWholeFile(const std::filesystem::path& Path);

// Every path below Root, relative to it, sorted; folders end in "/".
std::vector<std::string> TreeBelow(const std::filesystem::path& Root);

}  // namespace testsupport
