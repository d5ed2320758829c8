// The list-view control: its counted update (never below 0) with a
// deferred re-sort, sorting by a column with the comparison of dates,
// numbers and texts, click-to-sort, the set-item-count request, and the
// shell's file information it shows icons from.
#include "platform/qt/list_view.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/locale_formats.h"
#include "platform/number_format.h"
#include "platform/qt/shell_file_info.h"

namespace {

// Makes the one application object a process may have, on first use. QApplication keeps referring
// to argc and argv, so both are static, and the object is never deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "ext_list_view_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace

// The font library keeps a cache it never frees; not this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

using plat::TExtListView;
using plat::TListItem;

// Fixes the separator and the formats, so comparisons do not depend on the machine's region, and
// gives the view a name column 0 and a size column 1.
class ExtListView : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetThousandSeparator(",");
    plat::SetShortDateFormat("dd/mm/yyyy");
    plat::SetLongTimeFormat("hh:nn:ss");
    view.AddColumn("Name", 100, plat::taLeftJustify);
    view.AddColumn("Size", 80, plat::taRightJustify);
  }
  void TearDown() override {
    // These settings belong to the process and not to the view, so they are put back for later
    // tests.
    plat::UseRegionalThousandSeparator();
    plat::UseRegionalFormats();
  }
  // Reads the rows from the view in their present order, not from the Qt widget.
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < view.ItemCount(); ++i) out.push_back(view.Item(i).Caption);
    return out;
  }
  // Must stand before the view: members are built in this order, and Qt needs the application
  // before any widget.
  QApplication& app = App();
  TExtListView view;
};

TEST_F(ExtListView, SmartCompareByDateNumberOrText) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"9", "10", -1},                      // numbers, not texts
      {"1,000", "999", 1},                  // with thousands separators
      {"02/01/2020", "01/02/2020", -1},      // dates (day first), not texts
      {"01/01/2020 10:00:00", "01/01/2020", 1},
      {"apple", "Banana", -1},              // texts without regard to case
      {"abc", "ABC", 0},
      {"10", "abc", -1},
      {"", "1", -1},
  };
  for (const auto& c : cases) {
    int order = TExtListView::SmartCompare(c.a, c.b);
    // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " / " << c.b;
  }
}

TEST_F(ExtListView, CountedUpdateDefersTheSortAndNeverGoesBelowZero) {
  view.SetSort(1, true);
  view.BeginUpdate();
  view.BeginUpdate();
  view.AddItem({"b", {"20"}, -1, 0});
  // As numbers 3 comes before 20, but as texts after it, so the final order a, b also shows that
  // the sort compares numbers.
  view.AddItem({"a", {"3"}, -1, 1});
  // Asked for inside two open updates, so it is only remembered. The first end brings the count to
  // 1 and changes nothing; the second reaches 0 and sorts.
  view.Resort();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "a"}));  // waits for the end
  view.EndUpdate();
  EXPECT_EQ(view.UpdateCount(), 1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "a"}));
  view.EndUpdate();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b"}));
  // Two ends too many. Were they counted, the next begin would give -1 and not 1, and later
  // updates would no longer be held back.
  view.EndUpdate();
  view.EndUpdate();
  EXPECT_EQ(view.UpdateCount(), 0);
  view.BeginUpdate();
  EXPECT_EQ(view.UpdateCount(), 1);
  view.EndUpdate();
}

TEST_F(ExtListView, ClickToSortTogglesTheDirection) {
  // Keeps added rows where they are put, so that only the clicks change the order.
  view.AutoResort = false;
  view.AddItem({"b", {"1"}, -1, 0});
  view.AddItem({"c", {"30"}, -1, 0});
  view.AddItem({"a", {"200"}, -1, 0});
  view.ColumnClick(0);  // acsNoSort: nothing
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "c", "a"}));
  view.AutoColumnSort = plat::acsSortToggle;
  // The first click sorts sizes upwards, 1, 30, 200, which is the order the rows already have; the
  // second turns it to 200, 30, 1.
  view.ColumnClick(1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "c", "a"}));
  view.ColumnClick(1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_FALSE(view.SortAscending());
  // Another column starts upwards again, although the last sort ran downwards.
  view.ColumnClick(0);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "c"}));
  // In this mode a second click on the same column keeps the rising order and does not turn it.
  view.AutoColumnSort = plat::acsSort;
  view.ColumnClick(0);
  EXPECT_TRUE(view.SortAscending());
}

TEST_F(ExtListView, ResortingRowsAlreadyInOrderLeavesTheShownRowsAlone) {
  view.AutoResort = false;
  view.AddItem({"a", {"1"}, -1, 0});
  view.AddItem({"b", {"20"}, -1, 0});
  auto* tree = qobject_cast<QTreeWidget*>(view.Widget());
  ASSERT_NE(tree, nullptr);
  // Rebuilding the widget's rows would make new item objects, so the same pointer afterwards shows
  // that the rows were left alone.
  QTreeWidgetItem* shown = tree->topLevelItem(0);
  view.Resort();  // no sort column
  EXPECT_EQ(tree->topLevelItem(0), shown);
  view.SetShowSortArrows(true);
  view.SetSort(1, true);
  // Fetched again, since setting the sort may itself have replaced the items.
  shown = tree->topLevelItem(0);
  view.Resort();  // in order already
  EXPECT_EQ(tree->topLevelItem(0), shown);
  view.SetSort(1, false);
  view.Resort();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("b"));
  view.AutoColumnSort = plat::acsSortToggle;
  view.ColumnClick(1);  // rising: a new order, and the arrow turns
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("a"));
  EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::AscendingOrder);
  view.AddItem({"c", {"300"}, -1, 0});
  // Sizes 1, 20, 300 and names a, b, c give the same order, so no row moves, but the arrow must
  // still go to column 0.
  view.ColumnClick(0);  // by name, in order already: only the arrow moves
  EXPECT_EQ(tree->header()->sortIndicatorSection(), 0);
}

TEST_F(ExtListView, SetItemCountClearsOnlyAnOwnerDataView) {
  view.AddItem({"a", {}, -1, 0});
  // A view that holds its own rows ignores the request; only with OwnerData set does a count of 0
  // empty it.
  view.SetItemCount(0);
  EXPECT_EQ(view.ItemCount(), 1);
  view.OwnerData = true;
  view.SetItemCount(0);
  EXPECT_EQ(view.ItemCount(), 0);
}

TEST_F(ExtListView, SubItemsGrowAndRowsOutsideAreIgnored) {
  view.AddItem({"a", {}, -1, 0});
  // Writing text 2 of a row that has none fills the places before it with empty texts.
  view.SetSubItem(0, 2, "x");
  EXPECT_EQ(view.Item(0).SubItems, (std::vector<std::string>{"", "", "x"}));
  // There is no row 5: the write is dropped, and reading the row gives an empty item.
  view.SetSubItem(5, 0, "y");
  EXPECT_EQ(view.Item(5).Caption, "");
}

// Rows an owner keeps itself: a caption and one size text each.
struct OwnerRows : plat::TListRows {
  std::vector<std::pair<std::string, std::string>> rows;
  int Count() const override { return static_cast<int>(rows.size()); }
  // Two texts are the caption and one sub-item, so a row read back whole has a single entry in
  // SubItems.
  int TextCount(int) const override { return 2; }
  std::string Text(int Row, int Column) const override {
    const auto& r = rows[static_cast<std::size_t>(Row)];
    return Column == 0 ? r.first : (Column == 1 ? r.second : std::string());
  }
  int ImageIndex(int) const override { return 3; }
  // Built from the owner's own row number, so it still names the original row after the view has
  // sorted.
  std::intptr_t Data(int Row) const override { return 1000 + Row; }
};

TEST_F(ExtListView, HandedOverRowsSortAndShowAsAddedRowsDo) {
  // Dates, numbers and texts in one column: each pair compares as
  // SmartCompare says, equal texts keep their order.
  const std::vector<std::string> sizes = {"b", "10", "abc", "01/02/2020", "", "1,000", "9", "ABC", "02/01/2020"};
  auto rows = std::make_shared<OwnerRows>();
  // Names r0 to r8 record the starting place, so a sorted row can be traced back to its source.
  for (std::size_t i = 0; i < sizes.size(); ++i) rows->rows.push_back({"r" + std::to_string(i), sizes[i]});
  view.AutoColumnSort = plat::acsSortToggle;
  view.SetRows(rows);
  ASSERT_EQ(view.ItemCount(), 9);
  auto* tree = qobject_cast<QTreeWidget*>(view.Widget());
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 9);
  EXPECT_EQ(tree->topLevelItem(1)->text(1), QStringLiteral("10"));
  EXPECT_EQ(tree->topLevelItem(1)->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
  auto shownSizes = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < view.ItemCount(); ++i) out.push_back(view.CellText(i, 1));
    return out;
  };
  // Rising order puts the empty text first, then dates, numbers and texts; "1,000" counts as 1000
  // and so follows 10.
  view.ColumnClick(1);
  EXPECT_EQ(shownSizes(),
            (std::vector<std::string>{"", "02/01/2020", "01/02/2020", "9", "10", "1,000", "abc", "ABC", "b"}));
  // Falling order is not the rising list read backwards: "abc" and "ABC" are equal and keep the
  // order they were handed over in.
  view.ColumnClick(1);
  EXPECT_EQ(shownSizes(),
            (std::vector<std::string>{"b", "abc", "ABC", "1,000", "10", "9", "01/02/2020", "02/01/2020", ""}));
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("r0"));
  EXPECT_EQ(tree->topLevelItem(8)->text(0), QStringLiteral("r4"));
  // A row reads whole; one changed becomes the view's own and keeps its
  // place.
  const TListItem& last = view.Item(8);
  EXPECT_EQ(last.Caption, "r4");
  EXPECT_EQ(last.SubItems, (std::vector<std::string>{""}));
  EXPECT_EQ(last.ImageIndex, 3);
  // Shown row 8 is the owner's row 4, hence 1000 + 4.
  EXPECT_EQ(last.Data, 1004);
  view.SetSubItem(0, 1, "note");
  EXPECT_EQ(view.Item(0).SubItems, (std::vector<std::string>{"b", "note"}));
  // The changed row is r0, shown first because "b" sorts last; it keeps its data value, and the
  // row below it is untouched.
  EXPECT_EQ(view.Item(0).Data, 1000);
  EXPECT_EQ(view.Item(1).Caption, "r2");
  // Added rows join the handed-over ones; new rows replace them all.
  view.AutoResort = false;
  view.AddItem({"added", {"5"}, -1, 7});
  EXPECT_EQ(view.ItemCount(), 10);
  EXPECT_EQ(tree->topLevelItem(9)->text(0), QStringLiteral("added"));
  // A null pointer takes away handed-over and added rows alike, in the view and in the widget.
  view.SetRows(nullptr);
  EXPECT_EQ(view.ItemCount(), 0);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// Counts the calls as well as keeping the names, so that no call at all can be told from a call
// with an empty list.
struct DropRecorder : TExtListView {
  std::vector<std::string> names;
  int drops = 0;
  void DropFiles(const std::vector<std::string>& Names) override {
    names = Names;
    ++drops;
  }
};

TEST_F(ExtListView, DroppedLocalFilesReachTheViewOnlyWhenAccepted) {
  App();
  DropRecorder recorder;
  QMimeData data;
  // The middle entry is a web address and not a local file, so just the two paths are expected.
  data.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("http://example.com/x"), QUrl::fromLocalFile("/tmp/b c.txt")});
  auto drop = [&] {
    // A Qt scroll area receives its drops on the viewport, so the events are sent there and not to
    // the widget itself.
    QWidget* viewport = static_cast<QAbstractScrollArea*>(recorder.Widget())->viewport();
    // The enter event goes first, as in a real drag, where the target decides whether it takes the
    // data.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  drop();
  EXPECT_EQ(recorder.drops, 0);
  recorder.SetAcceptFiles(true);
  drop();
  EXPECT_EQ(recorder.drops, 1);
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.txt"}));
}

TEST_F(ExtListView, ShellInfoByNameAlone) {
  plat::TShellFileInfo folder, text, again, unknown, bare;
  // With false the path itself is looked at; with true only the name counts and nothing needs to
  // exist.
  plat::ShellFileInfo("/", false, folder);
  plat::ShellFileInfo("notes.txt", true, text);
  plat::ShellFileInfo("other.TXT", true, again);
  plat::ShellFileInfo("thing.qqqzz", true, unknown);
  plat::ShellFileInfo("noextension", true, bare);
  EXPECT_NE(folder.IconIndex, text.IconIndex);
  EXPECT_EQ(text.IconIndex, again.IconIndex);
  EXPECT_EQ(text.DisplayName, "notes.txt");
  EXPECT_FALSE(text.TypeName.empty());
  EXPECT_LE(text.TypeName.size(), 80u);
  // An extension without a known type is named after itself in capitals; a name with no extension
  // is plainly a "File".
  EXPECT_EQ(unknown.TypeName, "QQQZZ File");
  EXPECT_EQ(bare.TypeName, "File");
  // By name alone an existing folder is just a name.
  plat::TShellFileInfo byName;
  plat::ShellFileInfo("/tmp", true, byName);
  EXPECT_NE(byName.IconIndex, folder.IconIndex);
}

TEST_F(ExtListView, ShellInfoByNameAsksTheTypeDatabaseOncePerExtension) {
  plat::TShellFileInfo first;
  // The first request does the lookup. The count is taken after it, so the 1000 names below must
  // all be answered from what is remembered.
  plat::ShellFileInfo("first.lookupcase", true, first);
  const int lookups = plat::ShellTypeLookups();
  for (int i = 0; i < 1000; ++i) {
    plat::TShellFileInfo info;
    plat::ShellFileInfo("/pub/file" + std::to_string(i) + ".lookupcase", true, info);
    EXPECT_EQ(info.IconIndex, first.IconIndex);
    EXPECT_EQ(info.TypeName, "LOOKUPCASE File");
    EXPECT_EQ(info.DisplayName, "file" + std::to_string(i) + ".lookupcase");
  }
  EXPECT_EQ(plat::ShellTypeLookups(), lookups);

  // The extension is all after the first dot, and a name without one is
  // its own: each of these has a type of its own.
  struct Case {
    const char* name;
    const char* typeName;
  } cases[] = {{"a.tar.lookupcase", "LOOKUPCASE File"}, {"lookupcase", "File"}, {"b.LOOKUPCASE", "LOOKUPCASE File"}};
  // Each name must cost one new lookup, so no earlier test may use these endings. The last one
  // differs from the first lookup only in its capitals, so the remembered key keeps upper and
  // lower case apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = plat::ShellTypeLookups();
    plat::TShellFileInfo info;
    plat::ShellFileInfo(c.name, true, info);
    EXPECT_EQ(info.TypeName, c.typeName);
    EXPECT_EQ(plat::ShellTypeLookups(), before + 1);
  }
  plat::TShellFileInfo gz, targz;
  plat::ShellFileInfo("x.gz", true, gz);
  plat::ShellFileInfo("x.tar.gz", true, targz);
  EXPECT_NE(gz.TypeName, targz.TypeName) << "a compressed archive is not just a compressed file";
}

TEST_F(ExtListView, AWindowMayDeleteTheWidgetFirst) {
  auto* window = new QWidget;
  // The window now owns the widget and deletes it along with itself, while the view lives on.
  view.Widget()->setParent(window);
  delete window;
  EXPECT_EQ(view.Widget(), nullptr);
  // Rows are held by the view, so they can be added and counted with no widget left.
  view.AddItem({"a", {}, -1, 0});
  EXPECT_EQ(view.ItemCount(), 1);
}

}  // namespace
