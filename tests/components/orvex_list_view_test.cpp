// The remote list view: the rows a listing becomes (the ".." row, folders,
// files with sizes, permissions, types and descriptions), the file filter,
// drops from the desktop, and how the view follows, leaves and outlives its
// engine.
#include "components/orvex_list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/locale_formats.h"
#include "platform/message_loop.h"
#include "platform/number_format.h"
#include "tests/components/qt_app.h"

namespace {

// The view starts without an engine, so each test decides whether the listing is there before
// SetClient or arrives afterwards through Listed.
class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed separator makes the size texts the same on every machine. It is a setting of the
    // whole program, so TearDown has to put the regional one back.
    plat::SetThousandSeparator(",");
    view.Loaded();
  }
  void TearDown() override { plat::UseRegionalThousandSeparator(); }

  // A listing of two folders and three files in /pub.
  void FillListing(TOrvex& engine, const std::string& Folder = "/pub") {
    // This adds to the engine's lists without clearing them and notifies nobody. A view already
    // attached shows the entries after Listed; one attached later fills from them in SetClient.
    // Some sizes and descriptions are left empty to cover those texts.
    engine.CurrentDirectory = Folder;
    engine.Folders->Add("docs", "drwxr-xr-x", "01/02/2020", "4096", "", "the docs");
    engine.Folders->Add("bin", "drwx------", "03/04/2020", "", "", "");
    engine.Files->Add("Readme.TXT", "-rw-r--r--", "05/06/2020 10:11:12", "1234567", "", "read me");
    engine.Files->Add("Makefile", "-rwxr-x---", "07/08/2020", "0", "", "");
    engine.Files->Add("a.zip", "-rw-------", "09/10/2020", "", "", "");
  }

  // Stands in for the end of a real listing: the view refills itself from the engine's lists on
  // this notification.
  void Listed(TOrvex& engine) { engine.NotifyListeners(ngListingDone); }

  // Reads the view's own rows, not the widget's, in the order they are shown after filtering and
  // sorting.
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < view.ItemCount(); ++i) out.push_back(view.Item(i).Caption);
    return out;
  }

  QApplication& app = TestApp();  // before any widget
  TOrvex ftp;
  TOrvexListView view;
};

// Column 0 is the row's caption, and column n shows sub-item n - 1; the sub-item indexes in the
// tests below are therefore one less than the column numbers.
TEST_F(ListView, ColumnsOfTheView) {
  struct Case {
    const char* caption;
    int width;
    plat::TColumnAlignment alignment;
  } cases[] = {
      {"Name", 128, plat::taLeftJustify},      {"Size", 84, plat::taRightJustify},
      {"Modified", 108, plat::taLeftJustify},  {"Attributes", 80, plat::taLeftJustify},
      {"Type", 108, plat::taLeftJustify},      {"Description", 128, plat::taLeftJustify},
  };
  ASSERT_EQ(view.ColumnCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(view.ColumnCaption(i), cases[i].caption);
    EXPECT_EQ(view.ColumnWidth(i), cases[i].width);
    EXPECT_EQ(view.ColumnAlignment(i), cases[i].alignment);
  }
  EXPECT_TRUE(view.DisplayDirectories);
  EXPECT_TRUE(view.Ascending);
  EXPECT_FALSE(view.Accept());
  EXPECT_FALSE(view.FileFilter.Enabled);
}

TEST_F(ListView, AListingBecomesRows) {
  view.SetClient(&ftp);
  FillListing(ftp);
  int populated = 0;
  // An update count of 0 means the refill has closed its update block before it tells the owner,
  // so a handler may work on the finished rows.
  view.OnRePopulated = [&](plat::TObject* Sender) {
    EXPECT_EQ(Sender, &view);
    EXPECT_EQ(view.UpdateCount(), 0);
    ++populated;
  };
  Listed(ftp);
  EXPECT_EQ(populated, 1);

  // The data value leads back to the engine's entry: -1 for the parent row, 100000 plus the index
  // in Folders for a folder, and the plain index in Files for a file. So bin, the second folder,
  // has 100001 and a.zip, the third file, has 2.
  struct Row {
    const char* caption;
    std::intptr_t data;
    std::vector<std::string> subs;
    bool folder;
  } rows[] = {
      {"..", -1, {}, true},
      {"docs", 100000, {"", "01/02/2020", "755 drwxr-xr-x", "File Folder", "the docs"}, true},
      {"bin", 100001, {"", "03/04/2020", "700 drwx------", "File Folder", ""}, true},
      {"Readme.TXT", 0, {"1,234,567", "05/06/2020 10:11:12", "644 -rw-r--r--", "", "read me"}, false},
      {"Makefile", 1, {"0", "07/08/2020", "750 -rwxr-x---", "", ""}, false},
      {"a.zip", 2, {"0", "09/10/2020", "600 -rw-------", "", ""}, false},
  };
  ASSERT_EQ(view.ItemCount(), 6);
  ASSERT_EQ(view.ListItems().size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const plat::TListItem& item = view.Item(i);
    EXPECT_EQ(item.Caption, rows[i].caption);
    EXPECT_EQ(item.Data, rows[i].data) << i;
    EXPECT_EQ(view.ListItems()[i].Text, rows[i].caption);
    EXPECT_EQ(view.ListItems()[i].Object, rows[i].data);
    EXPECT_EQ(view.IsFolderItem(&item), rows[i].folder) << i;
    // The parent row has no sub-items at all, not five empty ones, so code reading a row's cells
    // has to check the size first.
    if (rows[i].subs.empty()) {
      EXPECT_TRUE(item.SubItems.empty());
      continue;
    }
    ASSERT_EQ(item.SubItems.size(), 5u);
    for (int s = 0; s < 5; ++s) {
      // A file's type name comes from the system and differs between machines, so it is just
      // required to be there; a folder's is fixed and compared.
      if (s == 3 && !rows[i].folder) {
        EXPECT_FALSE(item.SubItems[3].empty()) << "a type name for " << item.Caption;
        continue;
      }
      EXPECT_EQ(item.SubItems[s], rows[i].subs[s]) << item.Caption << " sub-item " << s;
    }
  }
  EXPECT_FALSE(view.IsFolderItem(nullptr));
}

// Only "/" counts as the root: an empty folder name and one with a trailing slash still get the
// parent row. Hiding folders drops their rows but keeps "..", so the user can still go up.
TEST_F(ListView, TheRootHasNoParentRowAndFoldersCanBeHidden) {
  struct Case {
    const char* folder;
    bool directories;
    std::vector<std::string> captions;
  } cases[] = {
      {"/", true, {"docs", "bin", "Readme.TXT", "Makefile", "a.zip"}},
      {"", true, {"..", "docs", "bin", "Readme.TXT", "Makefile", "a.zip"}},
      {"/pub/", true, {"..", "docs", "bin", "Readme.TXT", "Makefile", "a.zip"}},
      {"/pub", false, {"..", "Readme.TXT", "Makefile", "a.zip"}},
      {"/", false, {"Readme.TXT", "Makefile", "a.zip"}},
  };
  for (const auto& c : cases) {
    // The engine is declared before the view, so at the end of each round the view goes first and
    // can withdraw from an engine that still exists.
    TOrvex engine;
    FillListing(engine, c.folder);
    TOrvexListView v;
    v.DisplayDirectories = c.directories;
    v.SetClient(&engine);  // a listing is there already: filled at once
    std::vector<std::string> captions;
    for (int i = 0; i < v.ItemCount(); ++i) captions.push_back(v.Item(i).Caption);
    EXPECT_EQ(captions, c.captions) << "'" << c.folder << "' " << c.directories;
  }
}

// An empty size shows as 0. Sizes past 32 bits are shown in full, while the twenty-digit one does
// not fit a 64-bit number and falls back to 0.
TEST_F(ListView, SizeAndPermissionTexts) {
  struct SizeCase {
    const char* size;
    const char* shown;
  } sizes[] = {{"0", "0"}, {"1234567", "1,234,567"}, {"999", "999"}, {"1000", "1,000"},
               {"", "0"},  {"3000000000", "3,000,000,000"}, {"2147483647", "2,147,483,647"},
               {"1099511627776", "1,099,511,627,776"}, {"99999999999999999999", "0"}};
  for (const auto& c : sizes) EXPECT_EQ(TOrvexListView::SizeText(c.size), c.shown) << c.size;
  // The separator is looked up at each call, so a change made later shows in the next text.
  plat::SetThousandSeparator(".");
  EXPECT_EQ(TOrvexListView::SizeText("1234567"), "1.234.567");

  // Each group of three letters becomes one digit, r being 4, w 2 and x 1: rwxr-xr-x gives 7, 5
  // and 5. An s or t in the x place counts as x. Missing letters count as 0, so an empty text
  // still yields "000 " with its space.
  struct PermCase {
    const char* attributes;
    const char* shown;
  } perms[] = {{"drwxr-xr-x", "755 drwxr-xr-x"}, {"-rw-r--r--", "644 -rw-r--r--"}, {"d", "000 d"},
               {"", "000 "},                     {"-rwsr-xr-t", "755 -rwsr-xr-t"}};
  for (const auto& c : perms) EXPECT_EQ(TOrvexListView::PermissionsText(c.attributes), c.shown) << c.attributes;
}

TEST_F(ListView, TheExtensionFilter) {
  view.FileFilter.Enabled = true;
  view.FileFilter.ByExtension = true;
  // Readme.TXT passes ".txt", so case does not matter. Makefile has no extension and passes this
  // list and the next one, and folders are not filtered by it.
  view.FileFilter.Extensions = ".txt;.htm";
  view.SetClient(&ftp);
  FillListing(ftp);
  Listed(ftp);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"..", "docs", "bin", "Readme.TXT", "Makefile"}));
  // A file keeps its index in Files as its value when earlier ones are hidden.
  view.FileFilter.Extensions = ".zip";
  // The filter is applied while rows are built, so a changed list needs a refill to show.
  Listed(ftp);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"..", "docs", "bin", "Makefile", "a.zip"}));
  EXPECT_EQ(view.Item(4).Data, 2);
}

TEST_F(ListView, NameSizeDateAndAgeFilters) {
  // The listing's dates are read back in this format: 05/06/2020 has to mean 5 June. Read month
  // first it would be 6 May and fall outside the date case's range.
  plat::SetShortDateFormat("dd/mm/yyyy");
  plat::SetLongTimeFormat("hh:nn:ss");
  // The name is compared in lower case but the part as it was typed, so "read" finds Readme.TXT
  // and "Read" finds nothing. An empty part lets every file through.
  struct Case {
    const char* what;
    std::function<void(TFileFilter&)> set;
    std::vector<std::string> files;
  } cases[] = {
      {"name part", [](TFileFilter& f) { f.ByName = true; f.NamePart = "read"; }, {"Readme.TXT"}},
      {"upper-case part", [](TFileFilter& f) { f.ByName = true; f.NamePart = "Read"; }, {}},
      {"empty part", [](TFileFilter& f) { f.ByName = true; }, {"Readme.TXT", "Makefile", "a.zip"}},
      {"size", [](TFileFilter& f) { f.BySize = true; f.SizeFrom = 0; f.SizeTo = 10; }, {"Makefile"}},
      {"date", [](TFileFilter& f) {
         // Both ends of the range count: Makefile is dated 7 August, the last day itself, and
         // stays, while a.zip of 9 October goes.
         f.ByDate = true;
         f.DateFrom = plat::EncodeDate(2020, 6, 1);
         f.DateTo = plat::EncodeDate(2020, 8, 7);
       }, {"Readme.TXT", "Makefile"}},
      {"switched off", [](TFileFilter& f) { f.Enabled = false; f.ByName = true; f.NamePart = "zzz"; },
       {"Readme.TXT", "Makefile", "a.zip"}},
  };
  // In the size case a.zip is left out although its column would show 0: a file without a size
  // does not pass a range that starts at 0.
  for (const auto& c : cases) {
    TOrvex engine;
    FillListing(engine, "/");
    TOrvexListView v;
    v.DisplayDirectories = false;
    // Switched on before the case's own settings, so that the last case can switch the filter off
    // again.
    v.FileFilter.Enabled = true;
    c.set(v.FileFilter);
    v.SetClient(&engine);
    std::vector<std::string> captions;
    for (int i = 0; i < v.ItemCount(); ++i) captions.push_back(v.Item(i).Caption);
    EXPECT_EQ(captions, c.files) << c.what;
  }
  // The format settings belong to the whole program, so they are restored before the age part and
  // the tests that follow.
  plat::UseRegionalFormats();

  // The age value goes from call to call; each class wants its value.
  struct AgeCase {
    // The handler below gives Readme.TXT, Makefile and a.zip the ages 1, 2 and 3. The expected
    // files thus show which age a class accepts: class 1 takes 2, class 2 takes 3, class 4 takes
    // 1, class 3 none of these, and 9 takes them all.
    std::uint8_t ageClass;
    std::vector<std::string> files;
  } ages[] = {{1, {"Makefile"}}, {2, {"a.zip"}}, {3, {}}, {4, {"Readme.TXT"}}, {9, {"Readme.TXT", "Makefile", "a.zip"}}};
  for (const auto& c : ages) {
    TOrvex engine;
    FillListing(engine, "/");
    TOrvexListView v;
    v.DisplayDirectories = false;
    v.FileFilter.Enabled = true;
    v.FileFilter.ByAge = true;
    v.FileFilter.AgeClass = c.ageClass;
    std::vector<int> handed;
    // Age comes in by reference holding what the previous call left, 0 at first, so adding one
    // gives a different age to each file.
    v.OnAgeTypeNeeded = [&](plat::TObject*, const OrvexFileInfo&, TAgeType& Age) {
      handed.push_back(Age);
      Age = static_cast<TAgeType>(Age + 1);
    };
    v.SetClient(&engine);
    std::vector<std::string> captions;
    for (int i = 0; i < v.ItemCount(); ++i) captions.push_back(v.Item(i).Caption);
    EXPECT_EQ(captions, c.files) << int(c.ageClass);
    // The handler is asked once for each file, also for those then filtered out; otherwise the
    // ages of later files would shift.
    EXPECT_EQ(handed, (std::vector<int>{0, 1, 2}));
  }
}

TEST_F(ListView, OwnerDrawnViewOnlyClearsItsLines) {
  view.SetClient(&ftp);
  FillListing(ftp);
  Listed(ftp);
  ASSERT_EQ(view.ItemCount(), 6);
  // With owner drawing on, a finished listing empties ListItems but leaves the six rows built
  // before, and the owner is not told of a refill.
  view.OwnerDraw = true;
  int populated = 0;
  view.OnRePopulated = [&](plat::TObject*) { ++populated; };
  Listed(ftp);
  EXPECT_EQ(populated, 0);
  EXPECT_TRUE(view.ListItems().empty());
  EXPECT_EQ(view.ItemCount(), 6);
}

TEST_F(ListView, ListingStartKeepsRowsUntilTheRefill) {
  view.SetClient(&ftp);
  FillListing(ftp);
  Listed(ftp);
  // The start of a listing must not blank the view: the old rows stay visible until the new ones
  // replace them.
  ftp.FireInfo(infoListingStart, "");
  EXPECT_EQ(view.ItemCount(), 6);
}

TEST_F(ListView, DescriptionsArriveByPosition) {
  view.SetClient(&ftp);
  FillListing(ftp);
  Listed(ftp);
  // Field 4 is the description. The parent row and two folders come first, so folder 1 is row 2
  // and file 2 is row 1 + 2 + 2 = 5. The rows are updated in place, without a new listing.
  ftp.Folders->SetField(1, 4, "binaries");
  ftp.Files->SetField(2, 4, "an archive");
  ftp.NotifyListeners(ngIndexFileReceived);
  EXPECT_EQ(view.Item(2).SubItems[4], "binaries");
  EXPECT_EQ(view.Item(5).SubItems[4], "an archive");
  EXPECT_EQ(view.Item(3).SubItems[4], "read me");
}

TEST_F(ListView, SortsByTheClickedColumnAndToggles) {
  view.AutoColumnSort = plat::acsSortToggle;
  view.SetShowSortArrows(true);
  view.SetClient(&ftp);
  // The root is used so that no parent row takes part in the sort.
  FillListing(ftp, "/");
  Listed(ftp);
  view.ColumnClick(1);  // by size, as numbers
  // Rows with equal sizes keep their listing order: docs before bin, both without a size, and
  // Makefile before a.zip, both 0.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"docs", "bin", "Makefile", "a.zip", "Readme.TXT"}));
  view.ColumnClick(1);
  EXPECT_EQ(Captions().front(), "Readme.TXT");
  EXPECT_FALSE(view.SortAscending());
  // Another column starts rising again, whatever direction the last one had. Names are compared
  // without regard to case; by bytes, Makefile would come before a.zip.
  view.ColumnClick(0);
  EXPECT_TRUE(view.SortAscending());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a.zip", "bin", "docs", "Makefile", "Readme.TXT"}));
  // A new listing is sorted the same way once it is in.
  ftp.Files->Add("0first", "-rw-r--r--", "", "1", "", "");
  Listed(ftp);
  EXPECT_EQ(Captions().front(), "0first");
}

// A folder at a tenth of the listing cap, sorted by every column both
// ways: each column has one row that comes first and one that comes last,
// whatever order the rows had before, so the ends show the comparison.
TEST_F(ListView, AHundredThousandRowsSortByEveryColumn) {
  // The dates are written with these formats and compared as dates when sorted, so both must be
  // fixed for the whole test.
  plat::SetShortDateFormat("dd/mm/yyyy");
  plat::SetLongTimeFormat("hh:nn:ss");
  constexpr int kFiles = 99999;  // and one folder
  // Scrambled, all different: a listing that comes in no column's order.
  auto scramble = [](int i, int prime) { return static_cast<int>((static_cast<long long>(i) * prime) % kFiles); };
  auto nameOf = [&](int i) {
    char name[32];
    // One file has another extension, which gives the type column a single last row: its type text
    // sorts behind that of all the others.
    std::snprintf(name, sizeof name, "f%06d.%s", scramble(i, 104729), i == 4242 ? "hbzqz" : "hbzqm");
    return std::string(name);
  };
  const plat::TDateTime firstDay = plat::EncodeDate(2010, 1, 1);
  ftp.CurrentDirectory = "/";
  // The folder is built to come first in five columns: its name sorts before "f", its date is
  // older, and its size and description are empty. In the attributes column its 755 lies between
  // the ends.
  ftp.Folders->Add("dir", "drwxr-xr-x", plat::DateTimeToStr(plat::EncodeDate(2001, 1, 1)), "", "", "");
  int largest = -1, latest = -1, lastName = -1, lastNote = -1;
  for (int i = 0; i < kFiles; ++i) {
    // These two files are the ends of the attributes column, 777 and 400, with everything else at
    // 644 or 755.
    const std::string attributes = i == 17 ? "-rwxrwxrwx" : (i == 23 ? "-r--------" : "-rw-r--r--");
    // A day has 1440 minutes, so the dates lie one minute apart and no two files share one, over
    // about 69 days.
    const std::string date = plat::DateTimeToStr(firstDay + scramble(i, 3571) / 1440.0);
    char note[32];
    std::snprintf(note, sizeof note, "note %06d", scramble(i, 7));
    ftp.Files->Add(nameOf(i), attributes, date, std::to_string(1 + 3 * static_cast<long long>(scramble(i, 7919))), "",
                   note);
    // The highest scrambled value, 99998, falls to exactly one file for each prime; that file is
    // the column's last row when rising.
    if (scramble(i, 7919) == kFiles - 1) largest = i;
    if (scramble(i, 3571) == kFiles - 1) latest = i;
    if (scramble(i, 104729) == kFiles - 1) lastName = i;
    if (scramble(i, 7) == kFiles - 1) lastNote = i;
  }
  view.AutoColumnSort = plat::acsSortToggle;
  view.SetShowSortArrows(true);
  view.SetClient(&ftp);
  // A refill this large may go on in slices from the message loop.
  for (int i = 0; view.Filling() && i < 6000; ++i) plat::MessageLoop::Instance().HandleMessageFor(10);
  // The loop above gives up after 6000 rounds of about 10 ms, a minute at most, so a stuck refill
  // fails here and does not hang the test.
  ASSERT_FALSE(view.Filling());
  ASSERT_EQ(view.ItemCount(), kFiles + 1);
  auto* tree = qobject_cast<QTreeWidget*>(view.Widget());
  ASSERT_NE(tree, nullptr);

  struct Case {
    int column;
    std::string first;  // rising; falling turns both ends round
    std::string last;
  } cases[] = {
      {0, "dir", nameOf(lastName)},  {1, "dir", nameOf(largest)}, {2, "dir", nameOf(latest)},
      {3, nameOf(23), nameOf(17)},   {4, "dir", nameOf(4242)},    {5, "dir", nameOf(lastNote)},
  };
  for (const Case& c : cases) {
    for (bool rising : {true, false}) {
      SCOPED_TRACE("column " + std::to_string(c.column) + (rising ? " rising" : " falling"));
      view.ColumnClick(c.column);
      // A click on a new column sorts rising and a second one turns it round. Clicking again just
      // when the direction is wrong reaches the wanted state from either.
      if (view.SortAscending() != rising) view.ColumnClick(c.column);
      ASSERT_EQ(view.SortColumn(), c.column);
      ASSERT_EQ(view.SortAscending(), rising);
      ASSERT_EQ(view.ItemCount(), kFiles + 1);
      const std::string& first = rising ? c.first : c.last;
      const std::string& last = rising ? c.last : c.first;
      EXPECT_EQ(view.Item(0).Caption, first);
      EXPECT_EQ(view.Item(kFiles).Caption, last);
      // The widget shows the same ends.
      ASSERT_EQ(tree->topLevelItemCount(), kFiles + 1);
      EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), first);
      EXPECT_EQ(tree->topLevelItem(kFiles)->text(0).toStdString(), last);
      // The header's arrow has to move to the clicked column together with the rows.
      EXPECT_EQ(tree->header()->sortIndicatorSection(), c.column);
    }
  }
  // A sorted row is still the whole entry.
  view.ColumnClick(1);
  // The last round left column 5 sorted, so the first click sorts the sizes rising and this one
  // turns them to falling, with the largest file on top.
  view.ColumnClick(1);
  ASSERT_FALSE(view.SortAscending());
  const plat::TListItem& top = view.Item(0);
  // The data value is still the file's index in the engine's list, so a sorted row leads to the
  // right entry. Its size is 1 + 3 * 99998 = 299995, shown grouped.
  EXPECT_EQ(top.Data, largest);
  ASSERT_EQ(top.SubItems.size(), 5u);
  EXPECT_EQ(top.SubItems[0], plat::FormatGroupedDigits(1 + 3 * static_cast<long long>(kFiles - 1)));
  EXPECT_EQ(top.SubItems[2], "644 -rw-r--r--");
  EXPECT_EQ(view.Item(kFiles).SubItems[3], kListFolderType);
  plat::UseRegionalFormats();
}

TEST_F(ListView, DroppedFilesAreKeptAndTold) {
  int told = 0;
  view.OnFileDropped = [&](plat::TObject* Sender) {
    EXPECT_EQ(Sender, &view);
    ++told;
  };
  // This path is 305 characters long, and the view keeps the first 254 of it.
  const std::string longName = "/tmp/" + std::string(300, 'n');
  view.DropFiles({"/tmp/a.txt", "/tmp/b.txt", longName});
  // One event for the whole drop, not one for each file; the handler reads the names from
  // DroppedFiles.
  EXPECT_EQ(told, 1);
  ASSERT_EQ(view.DroppedFiles().size(), 3u);
  EXPECT_EQ(view.DroppedFiles()[1], "/tmp/b.txt");
  EXPECT_EQ(view.DroppedFiles()[2], longName.substr(0, 254));
  // A new drop replaces the names of the last one, so a handler has to take them before the next
  // drop.
  view.DropFiles({"/tmp/c"});
  EXPECT_EQ(view.DroppedFiles(), (std::vector<std::string>{"/tmp/c"}));
}

// ----- Following an engine -----

TEST_F(ListView, RegistersThreeListenersAndWithdrawsThemOnChange) {
  view.SetClient(&ftp);
  EXPECT_EQ(view.Client(), &ftp);
  // Each of the three listener lists numbers its slots from 1, so the first listener in each gets
  // 1.
  EXPECT_EQ(view.InfoSlot(), 1);
  EXPECT_EQ(view.ListingDoneSlot(), 1);
  EXPECT_EQ(view.IndexFileSlot(), 1);
  FillListing(ftp);
  Listed(ftp);
  ASSERT_EQ(view.ItemCount(), 6);

  view.SetClient(&ftp);  // the same engine: nothing happens
  EXPECT_EQ(view.ItemCount(), 6);

  TOrvex other;
  view.SetClient(&other);  // an engine without a listing: the rows stay
  EXPECT_EQ(view.ItemCount(), 6);
  ftp.Files->Add("more", "-rw-r--r--", "", "1", "", "");
  Listed(ftp);  // the old engine reaches the view no more
  EXPECT_EQ(view.ItemCount(), 6);
  // Getting slot 1 again in all three lists shows that the view gave its slots back when it
  // changed engines.
  EXPECT_EQ(ftp.AddInfoListener([](plat::TObject*, FtpInfo, const std::string&) {}), 1);
  EXPECT_EQ(ftp.AddNotifyListener(ngListingDone, [](plat::TObject*) {}), 1);
  EXPECT_EQ(ftp.AddNotifyListener(ngIndexFileReceived, [](plat::TObject*) {}), 1);

  // Letting go of the engine clears the rows, unlike the change to another engine above. It also
  // comes before the local engine goes out of scope, which the view outlives.
  view.SetClient(nullptr);
  EXPECT_EQ(view.ItemCount(), 0);
  EXPECT_EQ(view.Client(), nullptr);
}

TEST_F(ListView, ADestroyedViewLeavesNoListenerBehind) {
  TOrvex engine;
  FillListing(engine);
  {
    TOrvexListView v;
    v.SetClient(&engine);
  }
  // The view is gone by now; a listener it had left behind would be called here on a destroyed
  // object.
  engine.NotifyListeners(ngListingDone);
  engine.NotifyListeners(ngIndexFileReceived);
  engine.FireInfo(infoListingStart, "");
  EXPECT_EQ(engine.AddNotifyListener(ngListingDone, [](plat::TObject*) {}), 1);
}

TEST_F(ListView, SurvivesItsEngineBeingDestroyedFirst) {
  auto engine = std::make_unique<TOrvex>();
  auto v = std::make_unique<TOrvexListView>();
  v->SetClient(engine.get());
  FillListing(*engine);
  engine->NotifyListeners(ngListingDone);
  // The dying engine makes the view forget it: the client becomes null and the slot -1, so the
  // view's own destruction below has no engine to withdraw from. Unlike SetClient(nullptr), this
  // keeps the rows.
  engine.reset();
  EXPECT_EQ(v->Client(), nullptr);
  EXPECT_EQ(v->ListingDoneSlot(), -1);
  EXPECT_EQ(v->ItemCount(), 6);  // the last rows stay
  v.reset();
}

TEST_F(ListView, AViewLeftWithoutItsWidgetStillKeepsItsRows) {
  auto* window = new QWidget;
  // A Qt parent deletes its children, so deleting the window takes the view's widget with it while
  // the view itself lives on. A listing after that must still fill the view's own rows.
  view.Widget()->setParent(window);
  delete window;
  view.SetClient(&ftp);
  FillListing(ftp);
  Listed(ftp);
  EXPECT_EQ(view.ItemCount(), 6);
}

}  // namespace
