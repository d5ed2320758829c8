// The remote list as the user sees it: an icon on every row also without
// any icon theme, and columns wide enough in the real font for a full date
// and time, sizes up to a terabyte, every attributes text and each type.
#include "components/orvex_list_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QIcon>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <string>

#include "platform/number_format.h"
#include "tests/components/qt_app.h"

namespace {

QTreeWidget* Tree(TOrvexListView& view) { return qobject_cast<QTreeWidget*>(view.Widget()); }

// The width the item delegate asks for to show a cell whole.
int NeededWidth(QTreeWidget& tree, int row, int column) {
  QStyleOptionViewItem option;
  option.initFrom(&tree);
  option.font = tree.font();
  option.fontMetrics = tree.fontMetrics();
  option.decorationSize = tree.iconSize();
  option.widget = &tree;
  const QModelIndex index = tree.model()->index(row, column);
  return tree.itemDelegate()->sizeHint(option, index).width();
}

class ListViewLook : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetThousandSeparator(","); }
  void TearDown() override { plat::UseRegionalThousandSeparator(); }

  // A date late in the day, in the system's format.
  static std::string Late() {
    return plat::DateTimeToStr(plat::EncodeDate(2026, 12, 31) + plat::EncodeTime(23, 59, 59, 0));
  }

  void FillListing(const std::string& Folder) {
    ftp.CurrentDirectory = Folder;
    const std::string late = Late();
    ftp.Folders->Add("docs", "drwxrwsrwt", late, "4096", "", "");
    ftp.Files->Add("notes.txt", "-rw-r--r--", late, "1234567", "", "");
    ftp.Files->Add("photo.jpg", "-rwxrwxrwx", late, "2147483647", "", "");
    ftp.Files->Add("blob.qqzzx", "lrwxrwxrwx", late, "1", "", "");
    ftp.NotifyListeners(ngListingDone);
  }

  TOrvex ftp;
};

TEST_F(ListViewLook, EveryRowHasAnIconWithoutAnyIconTheme) {
  // No desktop integration and no icon theme at all.
  qputenv("QT_QPA_PLATFORMTHEME", "");
  TestApp();
  QIcon::setThemeSearchPaths({});
  QIcon::setFallbackSearchPaths({});
  QIcon::setThemeName(QStringLiteral("harbor-no-such-theme"));
  QIcon::setFallbackThemeName(QStringLiteral("harbor-no-such-theme"));
  ASSERT_TRUE(QIcon::fromTheme(QStringLiteral("folder")).isNull());
  ASSERT_TRUE(QIcon::fromTheme(QStringLiteral("text-plain")).isNull());

  TOrvexListView view;
  view.Loaded();
  view.LoadSystemImages();
  view.SetClient(&ftp);
  FillListing("/pub");
  QTreeWidget* tree = Tree(view);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 5);  // "..", docs, a known, a known binary and an unknown type
  for (int row = 0; row < tree->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = tree->topLevelItem(row);
    EXPECT_FALSE(item->icon(0).isNull()) << item->text(0).toStdString();
  }
  // Folders and files look different.
  const std::map<std::string, qint64> key = [&] {
    std::map<std::string, qint64> keys;
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
      keys[tree->topLevelItem(row)->text(0).toStdString()] = tree->topLevelItem(row)->icon(0).cacheKey();
    return keys;
  }();
  EXPECT_EQ(key.at(".."), key.at("docs"));
  EXPECT_NE(key.at("docs"), key.at("blob.qqzzx"));
  EXPECT_NE(key.at("docs"), key.at("notes.txt"));
}

TEST_F(ListViewLook, DateSizeAttributesAndTypeShowWholeInTheRealFont) {
  TestApp();
  // The window's font reaches the view once it is placed in it.
  QWidget window;
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  window.setFont(font);
  TOrvexListView view;
  view.Loaded();
  view.SetClient(&ftp);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(view.Widget());
  window.resize(451, 447);
  FillListing("/pub");
  // A row of a terabyte.
  view.AddItem({"disk.img", {"1,099,511,627,776", Late(), "777 -rwxrwxrwx", "Raw disk image", ""}, 0, 9});
  QTreeWidget* tree = Tree(view);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->font().pixelSize(), 11);
  for (int column : {1, 2, 3, 4}) {
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
      SCOPED_TRACE(tree->topLevelItem(row)->text(column).toStdString());
      EXPECT_LE(NeededWidth(*tree, row, column), tree->columnWidth(column)) << "column " << column;
    }
    // Never narrower than the column's own width.
    EXPECT_GE(tree->columnWidth(column), view.ColumnWidth(column));
    EXPECT_EQ(view.ShownColumnWidth(column), tree->columnWidth(column));
  }
  EXPECT_EQ(tree->topLevelItem(1)->text(4).toStdString(), kListFolderType);
}

}  // namespace
