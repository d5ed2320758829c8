// Lists one remote folder with the engine, alone or shown by the remote
// list view, and reports how long it took and the peak memory.
//
//   listing HOST PORT USER PASSWORD FOLDER [--view]
//
// Prints one line: "engine seconds=S entries=N peak_kb=K rss_kb=M" or, with --view,
// "view seconds=S fill_s=F entries=N rows=R peak_kb=K rss_kb=M" (K the peak of the
// resident memory, M the resident memory at the end): S from the List call until
// the engine has its entries, or until the view has filled, sorted and
// painted its rows, as the uploader's window does; F the part of S from the
// engine's end of the listing until the rows are filled. Run the view on
// Qt's offscreen platform. Exit status 0 only for a listing without errors.
#include <QApplication>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_session.h"
#include "bench/process_memory.h"
#include "components/orvex_list_view.h"
#include "engine/orvex.h"
#include "platform/message_loop.h"
#include "platform/qt/qt_loop_host.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD FOLDER [--view]\n", argv[0]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const bool withView = argc > 6 && std::string(argv[6]) == "--view";
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  std::unique_ptr<QApplication> app;
  std::unique_ptr<TOrvexListView> view;
  if (withView) {
    app = std::make_unique<QApplication>(qtArgc, qtArgv);
    plat::HostLoopInQt();
  }

  TOrvex ftp;
  bool failed = false;
  std::string errors;
  if (!bench::LogIn(ftp, {argv[1], argv[2], argv[3], argv[4]}, failed, errors)) {
    std::fprintf(stderr, "login failed: %s\n", errors.c_str());
    return 1;
  }
  ftp.SetAsynchronous(false);
  ftp.ChangeDir(argv[5]);

  bool filled = false;
  Clock::time_point listed{}, populated{};
  if (withView) {
    // Set up as the uploader's main window sets up its remote list.
    view = std::make_unique<TOrvexListView>();
    view->SetClient(&ftp);
    view->Loaded();
    view->SetShowSortArrows(true);
    view->AutoColumnSort = plat::acsSortToggle;
    view->AutoResort = false;
    view->LoadSystemImages();
    ftp.OnListingDone = [&](plat::TObject*) { listed = Clock::now(); };
    view->OnRePopulated = [&](plat::TObject*) {
      populated = Clock::now();
      view->Resort();
      filled = true;
    };
    view->Widget()->resize(640, 480);
    view->Widget()->show();
    QCoreApplication::processEvents();
  }

  const auto start = Clock::now();
  ftp.List();
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const auto bound = Clock::now() + std::chrono::seconds(120);
  while (withView && !filled && !failed && Clock::now() < bound) loop.HandleMessageFor(10);
  if (withView) {
    view->Widget()->repaint();
    QCoreApplication::processEvents();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long entries = ftp.Files->Count() + ftp.Folders->Count();
  if (withView)
    std::printf("view seconds=%.3f fill_s=%.3f entries=%ld rows=%d peak_kb=%ld rss_kb=%ld\n", seconds,
                std::chrono::duration<double>(populated - listed).count(), entries, view->ItemCount(), bench::PeakKb(),
                bench::ResidentKb());
  else
    std::printf("engine seconds=%.3f entries=%ld peak_kb=%ld rss_kb=%ld\n", seconds, entries, bench::PeakKb(), bench::ResidentKb());
  bench::Quit(ftp);
  if (view) view->SetClient(nullptr);
  if (failed || (withView && !filled)) {
    std::fprintf(stderr, "listing failed: %s\n", errors.c_str());
    return 1;
  }
  return 0;
}
