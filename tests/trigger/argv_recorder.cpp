// A stand-in for the uploader in the trigger's tests: writes the arguments
// it was started with (argv[1] on) to the file named by
// $TRIGGER_RECORD_FILE, each followed by a zero byte. The file appears
// whole, by a rename, so a test that sees it sees all of it.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("TRIGGER_RECORD_FILE");
  if (!target || !*target) return 2;
  std::string part = std::string(target) + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return 3;
  for (int i = 1; i < argc; ++i) {
    std::string a(argv[i]);
    std::fwrite(a.data(), 1, a.size() + 1, f);  // with its zero byte
  }
  if (std::fclose(f) != 0) return 4;
  return std::rename(part.c_str(), target) == 0 ? 0 : 5;
}
