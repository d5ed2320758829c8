// Uploads one file with the engine and reports how fast it went and how long
// the message loop went without serving anything else meanwhile.
//
//   upload HOST PORT USER PASSWORD LOCAL-FILE REMOTE-NAME [--active] [--files N]
//
// Prints one line: "engine seconds=S bytes=N MB/s=R loop_max_unserved_ms=L
// (...)" (MB = 10^6 bytes; S from the Upload call to its completion). The loop is probed two ways while the data flows: a
// thread posts a stamped message every 2 ms (how late it is handled), and a
// 5 ms timer (how late it fires). Exit status 0 only for a stored upload.
// With --files N the file goes N times in one session (REMOTE-NAME.1 to .N),
// S covers all of them, and a second line "engine files=N files/s=F" gives
// the cost of each file's exchange.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_session.h"
#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/message_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD LOCAL-FILE REMOTE-NAME [--active] [--files N]\n",
                 argv[0]);
    return 2;
  }
  bool active = false;
  int files = 0;  // 0: one upload under REMOTE-NAME itself
  for (int i = 7; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--active") active = true;
    if (arg == "--files" && i + 1 < argc) files = std::atoi(argv[++i]);
  }
  TOrvex ftp;
  bool failed = false;
  std::string errors;

  // Loop probes, live only while the data flows.
  std::atomic<bool> measuring{false};
  std::atomic<bool> stop{false};
  std::int64_t worstPostUs = 0, worstTimerUs = 0, lastTickUs = 0;
  constexpr plat::UINT kProbe = plat::WM_USER + 1;
  plat::HWND probe = plat::AllocateHWnd([&](plat::HWND, plat::TMessage& m) {
    if (m.Msg != kProbe || !measuring) return;
    const std::int64_t late = NowUs() - static_cast<std::int64_t>(m.LParam);
    if (late > worstPostUs) worstPostUs = late;
  });
  std::thread poster([&] {
    while (!stop) {
      if (measuring) plat::PostMessage(probe, kProbe, 0, static_cast<plat::LPARAM>(NowUs()));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  plat::TTimer timer;
  timer.SetInterval(5);
  timer.OnTimer = [&] {
    const std::int64_t now = NowUs();
    if (measuring && lastTickUs != 0 && now - lastTickUs - 5000 > worstTimerUs) worstTimerUs = now - lastTickUs - 5000;
    lastTickUs = now;
  };
  ftp.OnFtpInfo = [&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info == infoTransferStart) {
      lastTickUs = 0;
      measuring = true;
    }
    if (info == infoTransferDone) measuring = false;
  };

  const auto loginStart = Clock::now();
  if (!bench::LogIn(ftp, {argv[1], argv[2], argv[3], argv[4], !active}, failed, errors)) {
    std::fprintf(stderr, "login failed: %s\n", errors.c_str());
    stop = true;
    poster.join();
    return 1;
  }

  const double loginSeconds = std::chrono::duration<double>(Clock::now() - loginStart).count();
  int stored = 0;
  ftp.OnFileStored = [&](plat::TObject*) {
    if (ftp.OperationOK) ++stored;
  };
  ftp.SetAsynchronous(false);  // as the uploader calls it
  const auto start = Clock::now();
  std::int64_t bytes = 0;
  if (files <= 0) {
    ftp.Upload(argv[5], argv[6]);
    bytes = ftp.BytesTransferred;
  } else {
    for (int i = 1; i <= files && !failed; ++i) {
      ftp.Upload(argv[5], std::string(argv[6]) + "." + std::to_string(i));
      bytes += ftp.BytesTransferred;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measuring = false;
  stop = true;
  poster.join();
  timer.SetEnabled(false);
  const double quitSeconds = bench::Quit(ftp);
  plat::DeallocateHWnd(probe);

  const double worstMs = static_cast<double>(std::max(worstPostUs, worstTimerUs)) / 1000.0;
  std::printf(
      "engine seconds=%.3f bytes=%lld MB/s=%.1f loop_max_unserved_ms=%.1f (posted %.1f, timer %.1f; login %.3f s, "
      "quit %.3f s)\n",
      seconds, static_cast<long long>(bytes), seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0, worstMs,
      worstPostUs / 1000.0, worstTimerUs / 1000.0, loginSeconds, quitSeconds);
  if (files > 0) std::printf("engine files=%d files/s=%.1f\n", files, seconds > 0 ? files / seconds : 0.0);
  if (stored != std::max(files, 1) || failed) {
    std::fprintf(stderr, "upload failed: %s\n", errors.c_str());
    return 1;
  }
  return 0;
}
