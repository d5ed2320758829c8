// Downloads one file with the engine and reports how fast it went.
//
//   download HOST PORT USER PASSWORD REMOTE-NAME LOCAL-FILE [--active]
//
// Prints one line: "engine seconds=S bytes=N MB/s=R (login L s, quit Q s)"
// (MB = 10^6 bytes; S from the Download call to its completion). Exit
// status 0 only for a whole download.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_session.h"
#include "engine/orvex.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD REMOTE-NAME LOCAL-FILE [--active]\n", argv[0]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const bool active = argc > 7 && std::string(argv[7]) == "--active";
  TOrvex ftp;
  bool failed = false;
  std::string errors;
  const auto loginStart = Clock::now();
  if (!bench::LogIn(ftp, {argv[1], argv[2], argv[3], argv[4], !active}, failed, errors)) {
    std::fprintf(stderr, "login failed: %s\n", errors.c_str());
    return 1;
  }
  const double loginSeconds = std::chrono::duration<double>(Clock::now() - loginStart).count();
  bool received = false;
  ftp.OnFileReceived = [&](plat::TObject*) { received = true; };
  ftp.SetAsynchronous(false);
  const auto start = Clock::now();
  ftp.Download(argv[5], argv[6]);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::int64_t bytes = ftp.BytesTransferred;
  const double quitSeconds = bench::Quit(ftp);
  std::printf("engine seconds=%.3f bytes=%lld MB/s=%.1f (login %.3f s, quit %.3f s)\n", seconds,
              static_cast<long long>(bytes), seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0,
              loginSeconds, quitSeconds);
  if (!received || failed) {
    std::fprintf(stderr, "download failed: %s\n", errors.c_str());
    return 1;
  }
  return 0;
}
