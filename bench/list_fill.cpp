// How long the remote list view takes to fill a large folder of names of
// one kind, and the memory it takes, without a server: the engine's entry
// lists are made here, as a listing leaves them, and the view fills from
// them as the uploader's window has it fill (slices included).
//
//   list_fill KIND COUNT
//
// KIND: txt ("file0000001.txt"), dotless ("file0000001"), distinct
// ("file.e0000001", an extension of its own on every name), long-dotless
// (213 characters without a dot) or long-txt (213 characters ending in
// ".txt"). Prints one line:
//
//   fill kind=KIND entries=N rows=R fill_s=F lists_kb=L peak_kb=K
//
// F from the end of the listing until the rows are filled, L the resident
// memory with the engine's lists made, K the peak of the resident memory.
// Run it on Qt's offscreen platform; each kind in a process of its own
// gives each its own peak.
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/process_memory.h"
#include "components/orvex_list_view.h"
#include "engine/orvex.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_loop_host.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s txt|dotless|distinct|long-dotless|long-txt COUNT\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  const char* format = kind == "txt"            ? "file%07ld.txt"
                       : kind == "dotless"      ? "file%07ld"
                       : kind == "distinct"     ? "file.e%07ld"
                       : kind == "long-dotless" ? "%s%07ld"
                       : kind == "long-txt"     ? "%s%07ld.txt"
                                                : nullptr;
  if (!format || count <= 0) {
    std::fprintf(stderr, "unknown kind or count\n");
    return 2;
  }
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  plat::HostLoopInQt();

  TOrvex ftp;
  ftp.CurrentDirectory = "/big";
  const bool longName = kind.starts_with("long-");
  const std::string pad(kind == "long-txt" ? 213 - 11 : 213 - 7, 'x');
  for (long i = 0; i < count; ++i) {
    char name[256];
    if (longName)
      std::snprintf(name, sizeof name, format, pad.c_str(), i);
    else
      std::snprintf(name, sizeof name, format, i);
    ftp.Files->Add(name, "-rw-r--r--", "05/06/2020 10:11", "0", "", "");
  }
  const long listsKb = bench::ResidentKb();

  // Set up as the uploader's main window sets up its remote list.
  TOrvexListView view;
  view.SetClient(&ftp);
  view.Loaded();
  view.SetShowSortArrows(true);
  view.AutoColumnSort = plat::acsSortToggle;
  view.AutoResort = false;
  view.LoadSystemImages();
  bool filled = false;
  view.OnRePopulated = [&](plat::TObject*) {
    view.Resort();
    filled = true;
  };
  view.Widget()->resize(640, 480);
  view.Widget()->show();
  QCoreApplication::processEvents();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  ftp.NotifyListeners(ngListingDone);
  const auto bound = start + std::chrono::seconds(300);
  while (!filled && Clock::now() < bound) plat::MessageLoop::Instance().HandleMessageFor(10);
  view.Widget()->repaint();
  QCoreApplication::processEvents();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("fill kind=%s entries=%ld rows=%d fill_s=%.3f lists_kb=%ld peak_kb=%ld\n", kind.c_str(), count,
              view.ItemCount(), seconds, listsKb, bench::PeakKb());
  view.SetClient(nullptr);
  return filled ? 0 : 1;
}
