// The remote list view with large folders: names without a dot or with an
// extension of their own fill about as fast as ".txt" names, a refill that
// takes longer than a slice goes on from the message loop and ends as a
// refill in one piece does, and whatever comes meanwhile (a Cancel, a new
// listing, the engine's end) stops it at once and leaves nothing behind.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/orvex_list_view.h"
#include "platform/message_loop.h"
#include "platform/number_format.h"
#include "platform/qt/shell_file_info.h"
#include "tests/components/qt_app.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// A folder of Count files named by Name(i).
void FillFolder(TOrvex& Engine, int Count, const std::function<std::string(int)>& Name) {
  Engine.CurrentDirectory = "/big";
  Engine.Files->Clear();
  Engine.Folders->Clear();
  for (int i = 0; i < Count; ++i) Engine.Files->Add(Name(i), "-rw-r--r--", "05/06/2020 10:11", "1234", "", "");
}

std::string Numbered(const char* Format, int I) {
  char name[64];
  std::snprintf(name, sizeof name, Format, I);
  return name;
}

class ListViewFill : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetThousandSeparator(",");
    view.Loaded();
    view.LoadSystemImages();
    view.OnRePopulated = [this](plat::TObject*) {
      EXPECT_EQ(view.UpdateCount(), 0);
      ++populated;
    };
  }
  void TearDown() override {
    view.SetClient(nullptr);
    plat::UseRegionalThousandSeparator();
  }

  // Runs the message loop until the refill under way is complete; false
  // when it is not within Seconds.
  bool WaitForTheFill(double Seconds = 60) {
    const Clock::time_point start = Clock::now();
    while (view.Filling() && SecondsSince(start) < Seconds) plat::MessageLoop::Instance().HandleMessageFor(10);
    return !view.Filling();
  }
  // Seconds a whole refill of the engine's folder takes, the best of three.
  double FillSeconds() {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
      const Clock::time_point start = Clock::now();
      ftp.NotifyListeners(ngListingDone);
      EXPECT_TRUE(WaitForTheFill());
      best = std::min(best, SecondsSince(start));
    }
    return best;
  }

  QApplication& app = TestApp();  // before any widget
  TOrvex ftp;
  TOrvexListView view;
  int populated = 0;
};

TEST_F(ListViewFill, NamesWithoutAKnownExtensionFillAsFastAsTxtNames) {
  constexpr int kFiles = 100000;
  view.SetClient(&ftp);
  // The type database's patterns are gathered once in the program, when
  // the first few hundred names are past: that is not a refill's cost.
  FillFolder(ftp, 1000, [](int i) { return Numbered("warm%04d", i); });
  FillSeconds();

  FillFolder(ftp, kFiles, [](int i) { return Numbered("file%07d.txt", i); });
  const double txt = FillSeconds();
  const std::string txtType = view.CellText(1, 4);
  const int lookups = plat::ShellTypeLookups();

  FillFolder(ftp, kFiles, [](int i) { return Numbered("file%07d", i); });
  const double dotless = FillSeconds();
  ASSERT_EQ(view.ItemCount(), kFiles + 1);
  EXPECT_EQ(view.CellText(kFiles, 0), "file0099999");
  EXPECT_EQ(view.CellText(kFiles, 4), "File");

  FillFolder(ftp, kFiles, [](int i) { return Numbered("file.e%07d", i); });
  const double distinct = FillSeconds();
  ASSERT_EQ(view.ItemCount(), kFiles + 1);
  EXPECT_EQ(view.CellText(kFiles, 4), "E0099999 File");
  EXPECT_EQ(view.Item(kFiles).ImageIndex, view.Item(1).ImageIndex);
  // Neither kind asked the type database name by name.
  EXPECT_LE(plat::ShellTypeLookups() - lookups, 2);

  std::printf("100,000 names: .txt %.3f s, without a dot %.3f s, distinct extensions %.3f s\n", txt, dotless,
              distinct);
  // Within twice the time of ".txt" names, and a tenth of a second for a
  // busy machine's noise.
  const double bound = 2 * txt + 0.1;
  EXPECT_LE(dotless, bound);
  EXPECT_LE(distinct, bound);
  EXPECT_FALSE(txtType.empty());
  EXPECT_NE(txtType, "TXT File");
}

TEST_F(ListViewFill, ACancelDuringAFillOfAMillionRowsIsHandledWithinHalfASecond) {
  constexpr int kFiles = 1000000;
  view.SetClient(&ftp);
  // The type database's patterns are gathered once in the program (a tenth
  // of a second, several times that under the sanitizers and a loaded
  // machine): not a cost of this refill, and not what is timed here.
  FillFolder(ftp, 1000, [](int i) { return Numbered("warm%04d", i); });
  FillSeconds();
  populated = 0;
  FillFolder(ftp, kFiles, [](int i) { return Numbered("f%07d", i); });

  // The Cancel is due a tenth of a second into the refill; the window's
  // Cancel lets go of the engine (see the main window's closing).
  constexpr auto kCancelAfter = std::chrono::milliseconds(100);
  plat::TTimer cancel;
  cancel.SetInterval(static_cast<plat::UINT>(kCancelAfter.count()));
  Clock::time_point due, handled;
  bool fillingAtCancel = false;
  cancel.OnTimer = [&] {
    cancel.SetEnabled(false);
    fillingAtCancel = view.Filling();
    view.SetClient(nullptr);
    handled = Clock::now();
  };
  due = Clock::now() + kCancelAfter;
  cancel.SetEnabled(true);
  ftp.NotifyListeners(ngListingDone);
  const Clock::time_point bound = Clock::now() + std::chrono::seconds(120);
  while (cancel.Enabled() && Clock::now() < bound) plat::MessageLoop::Instance().HandleMessageFor(10);
  ASSERT_FALSE(cancel.Enabled()) << "the Cancel never came";
  const double late = std::chrono::duration<double>(handled - due).count();
  std::printf("the Cancel came %.3f s after it was due\n", late);
  EXPECT_LT(late, 0.5);
  EXPECT_TRUE(fillingAtCancel) << "the refill was over before the Cancel";

  // The refill stopped there: no rows, no OnRePopulated, not later either.
  EXPECT_FALSE(view.Filling());
  EXPECT_EQ(view.ItemCount(), 0);
  const Clock::time_point after = Clock::now();
  while (SecondsSince(after) < 0.2) plat::MessageLoop::Instance().HandleMessageFor(10);
  EXPECT_EQ(view.ItemCount(), 0);
  EXPECT_EQ(populated, 0);

  // Following the engine again fills the whole folder.
  view.SetClient(&ftp);
  ASSERT_TRUE(WaitForTheFill());
  EXPECT_EQ(view.ItemCount(), kFiles + 1);
  EXPECT_EQ(populated, 1);
}

// A refill made in many slices: the same rows as one made in one piece,
// shown only once complete, then OnRePopulated and the re-sort.
TEST_F(ListViewFill, ARefillInSlicesEndsAsARefillInOnePiece) {
  FillFolder(ftp, 3000, [](int i) { return Numbered(i % 3 ? "n%05d.txt" : "n%05d", i); });
  ftp.Folders->Add("sub", "drwxr-xr-x", "01/02/2020", "", "", "");
  view.SetClient(&ftp);
  ASSERT_TRUE(WaitForTheFill());
  std::vector<std::vector<std::string>> whole;
  for (int row = 0; row < view.ItemCount(); ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < 6; ++column) cells.push_back(view.CellText(row, column));
    whole.push_back(cells);
  }
  ASSERT_EQ(whole.size(), 3002u);
  populated = 0;

  view.FillSlice = std::chrono::milliseconds(0);  // a slice of a few hundred rows
  view.SetSort(0, false);
  ftp.NotifyListeners(ngListingDone);
  EXPECT_TRUE(view.Filling());
  EXPECT_EQ(view.ItemCount(), 0);
  EXPECT_EQ(view.ListItems().size(), 0u);
  EXPECT_EQ(populated, 0);
  int slices = 0;
  while (view.Filling() && slices < 1000) {
    plat::MessageLoop::Instance().HandleMessageFor(10);
    ++slices;
  }
  ASSERT_FALSE(view.Filling());
  EXPECT_GT(slices, 2);
  EXPECT_EQ(populated, 1);
  ASSERT_EQ(view.ItemCount(), 3002);
  ASSERT_EQ(view.ListItems().size(), 3002u);
  // Sorted by name, falling: the rows of the whole refill turned round
  // (".." and the folder sort among the files).
  std::vector<std::vector<std::string>> expected = whole;
  std::stable_sort(expected.begin(), expected.end(), [](const auto& A, const auto& B) {
    return plat::TExtListView::SmartCompare(A[0], B[0]) > 0;
  });
  for (int row = 0; row < view.ItemCount(); ++row) {
    for (int column = 0; column < 6; ++column)
      ASSERT_EQ(view.CellText(row, column), expected[static_cast<std::size_t>(row)][column]) << row << "/" << column;
  }
}

TEST_F(ListViewFill, WhatComesDuringARefillStopsItAndLeavesNothingBehind) {
  view.FillSlice = std::chrono::milliseconds(0);
  FillFolder(ftp, 5000, [](int i) { return Numbered("a%05d", i); });
  view.SetClient(&ftp);
  ASSERT_TRUE(view.Filling());

  // A new listing: the lists are about to change; its end fills anew.
  plat::MessageLoop::Instance().HandleMessageFor(10);
  ftp.FireInfo(infoListingStart, "");
  EXPECT_FALSE(view.Filling());
  FillFolder(ftp, 2000, [](int i) { return Numbered("b%05d", i); });
  ftp.NotifyListeners(ngListingDone);
  ASSERT_TRUE(WaitForTheFill());
  EXPECT_EQ(view.ItemCount(), 2001);
  EXPECT_EQ(view.CellText(2000, 0), "b01999");
  EXPECT_EQ(populated, 1);

  // A refill started over while one is under way: one refill's rows.
  ftp.NotifyListeners(ngListingDone);
  plat::MessageLoop::Instance().HandleMessageFor(10);
  ftp.NotifyListeners(ngListingDone);
  ASSERT_TRUE(WaitForTheFill());
  EXPECT_EQ(view.ItemCount(), 2001);
  EXPECT_EQ(populated, 2);

  // The owner clears the list (the connection ended): the refill goes too.
  ftp.NotifyListeners(ngListingDone);
  ASSERT_TRUE(view.Filling());
  view.ClearItems();
  EXPECT_FALSE(view.Filling());
  for (int i = 0; i < 5; ++i) plat::MessageLoop::Instance().HandleMessageFor(10);
  EXPECT_EQ(view.ItemCount(), 0);
  EXPECT_EQ(populated, 2);

  // The engine destroyed, and the view destroyed, while a refill is
  // under way: the slices end with them.
  auto engine = std::make_unique<TOrvex>();
  FillFolder(*engine, 5000, [](int i) { return Numbered("c%05d", i); });
  view.SetClient(engine.get());
  ASSERT_TRUE(view.Filling());
  engine.reset();
  EXPECT_FALSE(view.Filling());
  EXPECT_EQ(view.Client(), nullptr);
  for (int i = 0; i < 5; ++i) plat::MessageLoop::Instance().HandleMessageFor(10);
  EXPECT_EQ(populated, 2);

  auto other = std::make_unique<TOrvexListView>();
  other->FillSlice = std::chrono::milliseconds(0);
  int otherPopulated = 0;
  other->OnRePopulated = [&](plat::TObject*) { ++otherPopulated; };
  other->SetClient(&ftp);
  ASSERT_TRUE(other->Filling());
  other.reset();
  for (int i = 0; i < 5; ++i) plat::MessageLoop::Instance().HandleMessageFor(10);
  EXPECT_EQ(otherPopulated, 0);
}

}  // namespace
