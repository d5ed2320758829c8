#include "platform/qt/list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include "platform/date_time.h"
#include "platform/number_format.h"
#include "platform/number_text.h"
#include "platform/qt/shell_file_info.h"
#include "platform/text_case.h"

namespace plat {

class ListViewWidget : public QTreeWidget {
 public:
  TExtListView* Owner = nullptr;
  bool AcceptFiles = false;
  // The width the widest row of Column asks for (of those Qt measures).
  int ContentWidth(int Column) const { return sizeHintForColumn(Column); }

 protected:
  void changeEvent(QEvent* Event) override {
    QTreeWidget::changeEvent(Event);
    // Widths follow the font the view really shows, also one it inherits
    // once placed in its window.
    if (Owner && (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)) Owner->FitColumns();
  }
  void dragEnterEvent(QDragEnterEvent* Event) override {
    if (AcceptFiles && Event->mimeData()->hasUrls())
      Event->acceptProposedAction();
    else
      Event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* Event) override {
    if (AcceptFiles && Event->mimeData()->hasUrls())
      Event->acceptProposedAction();
    else
      Event->ignore();
  }
  void dropEvent(QDropEvent* Event) override {
    if (!AcceptFiles || !Owner || !Event->mimeData()->hasUrls()) {
      Event->ignore();
      return;
    }
    std::vector<std::string> names;
    for (const QUrl& url : Event->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      QByteArray bytes = url.toLocalFile().toUtf8();
      names.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    Event->acceptProposedAction();
    Owner->DropFiles(names);
  }
};

namespace {

QString Q(const std::string& Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

Qt::Alignment QtAlignment(TColumnAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// A number text, thousands separators allowed ("1,234,567").
bool ReadGroupedNumber(const std::string& Text, std::int64_t& Value) {
  const std::string separator = ThousandSeparator();
  std::string digits;
  for (std::size_t i = 0; i < Text.size();) {
    if (!separator.empty() && Text.compare(i, separator.size(), separator) == 0 && i > 0) {
      i += separator.size();
      continue;
    }
    digits += Text[i++];
  }
  return TryStrToInt64(digits, Value);
}

const TListItem kNoItem;

}  // namespace

TExtListView::TExtListView(TComponent* Owner) : TComponent(Owner), FView(new ListViewWidget) {
  ListViewWidget* w = FView.data();
  w->Owner = this;
  w->setRootIsDecorated(false);
  w->setUniformRowHeights(true);
  w->setSelectionBehavior(QAbstractItemView::SelectRows);
  w->setEditTriggers(QAbstractItemView::NoEditTriggers);
  w->setColumnCount(0);
  w->header()->setSectionsClickable(true);
  QObject::connect(w->header(), &QHeaderView::sectionClicked, w, [this](int Column) { ColumnClick(Column); });
}

TExtListView::~TExtListView() {
  if (ListViewWidget* w = FView.data()) {
    w->Owner = nullptr;
    w->header()->disconnect(w);
    delete w;
  }
}

QWidget* TExtListView::Widget() const { return FView.data(); }

// ----- Columns -----

void TExtListView::AddColumn(const std::string& Caption, int Width, TColumnAlignment Alignment) {
  FColumns.push_back({Caption, Width, Alignment, {}, false});
  ShowRows();
}

void TExtListView::SetColumnFit(int Index, std::vector<std::string> Samples, bool ToContents) {
  if (Index < 0 || Index >= ColumnCount()) return;
  Column& c = FColumns[static_cast<std::size_t>(Index)];
  c.FitSamples = std::move(Samples);
  c.FitContents = ToContents;
  FitColumns();
}

int TExtListView::ShownColumnWidth(int Index) const {
  const ListViewWidget* w = FView.data();
  return w && Index >= 0 && Index < ColumnCount() ? w->columnWidth(Index) : 0;
}

void TExtListView::FitColumns() {
  ListViewWidget* w = FView.data();
  if (!w || FUpdateCount > 0 || w->columnCount() != ColumnCount()) return;
  const QFontMetrics metrics(w->font());
  // The item view's text margin on either side, as the style draws it.
  const int margin = 2 * (w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1) + 2;
  for (int i = 0; i < ColumnCount(); ++i) {
    const Column& c = FColumns[static_cast<std::size_t>(i)];
    int width = std::max(c.Width, w->header()->sectionSizeHint(i));
    for (const std::string& sample : c.FitSamples) width = std::max(width, metrics.horizontalAdvance(Q(sample)) + margin);
    if (c.FitContents) width = std::max(width, w->ContentWidth(i));
    w->setColumnWidth(i, width);
  }
}

void TExtListView::ClearColumns() {
  FColumns.clear();
  ShowRows();
}

std::string TExtListView::ColumnCaption(int Index) const {
  return Index >= 0 && Index < ColumnCount() ? FColumns[static_cast<std::size_t>(Index)].Caption : std::string();
}

int TExtListView::ColumnWidth(int Index) const {
  return Index >= 0 && Index < ColumnCount() ? FColumns[static_cast<std::size_t>(Index)].Width : 0;
}

TColumnAlignment TExtListView::ColumnAlignment(int Index) const {
  return Index >= 0 && Index < ColumnCount() ? FColumns[static_cast<std::size_t>(Index)].Alignment : taLeftJustify;
}

// ----- Rows -----

const TListItem& TExtListView::Item(int Index) const {
  return Index >= 0 && Index < ItemCount() ? FItems[static_cast<std::size_t>(Index)] : kNoItem;
}

int TExtListView::AddItem(TListItem Item) {
  FItems.push_back(std::move(Item));
  int index = ItemCount() - 1;
  if (AutoResort && FSortColumn >= 0) {
    Resort();
  } else {
    ShowRows();
  }
  return index;
}

void TExtListView::SetSubItem(int Row, int Sub, const std::string& Text) {
  if (Row < 0 || Row >= ItemCount() || Sub < 0) return;
  auto& subs = FItems[static_cast<std::size_t>(Row)].SubItems;
  if (static_cast<int>(subs.size()) <= Sub) subs.resize(static_cast<std::size_t>(Sub) + 1);
  subs[static_cast<std::size_t>(Sub)] = Text;
  ShowRows();
}

void TExtListView::ClearItems() {
  FItems.clear();
  ShowRows();
}

void TExtListView::SetItemCount(int Count) {
  if (OwnerData) FItems.resize(static_cast<std::size_t>(std::max(0, Count)));
  ShowRows();
}

void TExtListView::Repaint() {
  if (ListViewWidget* w = FView.data()) w->viewport()->update();
}

// ----- Updates and sorting -----

void TExtListView::BeginUpdate() { ++FUpdateCount; }

void TExtListView::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount > 0) return;
  if (FResortPending) {
    FResortPending = false;
    SortRows();
  }
  ShowRows();
}

void TExtListView::Resort() {
  if (FUpdateCount > 0) {
    FResortPending = true;
    return;
  }
  // Rows already in order are shown as they are: refilling the widget
  // would cost as much as the first filling.
  if (SortRows())
    ShowRows();
  else
    ShowSortArrow();
}

void TExtListView::SetSort(int Column, bool Ascending) {
  FSortColumn = Column;
  FSortAscending = Ascending;
  ShowRows();
}

void TExtListView::SetShowSortArrows(bool Value) {
  FShowSortArrows = Value;
  ShowRows();
}

void TExtListView::ColumnClick(int Column) {
  if (AutoColumnSort == acsNoSort || Column < 0) return;
  if (AutoColumnSort == acsSortToggle && Column == FSortColumn)
    FSortAscending = !FSortAscending;
  else
    FSortAscending = true;
  FSortColumn = Column;
  Resort();
}

namespace {

// What a cell text compares as, read once: a date, a number, and in any
// case the text without regard to letter case.
struct SortKey {
  bool isDate = false;
  bool isNumber = false;
  TDateTime date = 0;
  std::int64_t number = 0;
  std::string upper;
};

SortKey KeyOf(const std::string& Text) {
  SortKey k;
  k.isDate = !Text.empty() && TryStrToDateTime(Text, k.date);
  k.isNumber = ReadGroupedNumber(Text, k.number);
  k.upper = AnsiUpperCase(Text);
  return k;
}

template <typename T>
int Order(const T& A, const T& B) {
  return A < B ? -1 : (A > B ? 1 : 0);
}

// Dates when both are dates, numbers when both are numbers, else texts.
int CompareKeys(const SortKey& A, const SortKey& B) {
  if (A.isDate && B.isDate) return Order(A.date, B.date);
  if (A.isNumber && B.isNumber) return Order(A.number, B.number);
  return Order(A.upper, B.upper);
}

}  // namespace

int TExtListView::SmartCompare(const std::string& A, const std::string& B) { return CompareKeys(KeyOf(A), KeyOf(B)); }

bool TExtListView::SortRows() {
  if (FSortColumn < 0) return false;
  const std::size_t column = static_cast<std::size_t>(FSortColumn);
  // Each cell is read once, not once per comparison.
  std::vector<SortKey> keys;
  keys.reserve(FItems.size());
  static const std::string empty;
  for (const TListItem& item : FItems) {
    const std::string& text =
        column == 0 ? item.Caption : (column - 1 < item.SubItems.size() ? item.SubItems[column - 1] : empty);
    keys.push_back(KeyOf(text));
  }
  const bool ascending = FSortAscending;
  auto before = [&](std::size_t A, std::size_t B) {
    const int order = CompareKeys(keys[A], keys[B]);
    return ascending ? order < 0 : order > 0;
  };
  std::vector<std::size_t> order(FItems.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (std::is_sorted(order.begin(), order.end(), before)) return false;
  std::stable_sort(order.begin(), order.end(), before);
  std::vector<TListItem> sorted;
  sorted.reserve(FItems.size());
  for (std::size_t i : order) sorted.push_back(std::move(FItems[i]));
  FItems = std::move(sorted);
  return true;
}

// ----- Look and input -----

void TExtListView::SetHandPointHotTrack(bool Value) {
  FHandPoint = Value;
  if (ListViewWidget* w = FView.data()) {
    if (Value)
      w->viewport()->setCursor(Qt::PointingHandCursor);
    else
      w->viewport()->unsetCursor();
  }
}

void TExtListView::SetAcceptFiles(bool Value) {
  FAcceptFiles = Value;
  if (ListViewWidget* w = FView.data()) {
    w->AcceptFiles = Value;
    w->setAcceptDrops(Value);
    w->viewport()->setAcceptDrops(Value);
  }
}

void TExtListView::SetShowSystemImages(bool Value) {
  FShowImages = Value;
  ShowRows();
}

int TExtListView::SelectedIndex() const {
  const ListViewWidget* w = FView.data();
  if (!w || !w->currentItem()) return -1;
  return w->indexOfTopLevelItem(w->currentItem());
}

void TExtListView::ShowSortArrow() {
  ListViewWidget* w = FView.data();
  if (!w || FUpdateCount > 0) return;
  w->header()->setSortIndicatorShown(FShowSortArrows && FSortColumn >= 0);
  if (FSortColumn >= 0)
    w->header()->setSortIndicator(FSortColumn, FSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TExtListView::ShowRows() {
  ListViewWidget* w = FView.data();
  if (!w || FUpdateCount > 0) return;
  w->setUpdatesEnabled(false);
  w->clear();
  QStringList headers;
  for (const Column& c : FColumns) headers << Q(c.Caption);
  w->setColumnCount(static_cast<int>(FColumns.size()));
  w->setHeaderLabels(headers);
  for (int i = 0; i < ColumnCount(); ++i) {
    w->headerItem()->setTextAlignment(i, QtAlignment(FColumns[static_cast<std::size_t>(i)].Alignment));
  }
  ShowSortArrow();
  // Left is the rows' own alignment: only other columns set theirs, so that
  // a row of many cells keeps no more than its texts and icon.
  std::vector<bool> aligned(FColumns.size());
  for (std::size_t c = 0; c < FColumns.size(); ++c) aligned[c] = FColumns[c].Alignment != taLeftJustify;
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(FItems.size()));
  int lastImage = -2;
  QIcon image;
  for (const TListItem& item : FItems) {
    auto* row = new QTreeWidgetItem;
    // The last cell first: the row's cell lists then grow once, not once
    // per column.
    for (std::size_t s = item.SubItems.size(); s-- > 0;) {
      const std::size_t column = s + 1;
      if (!item.SubItems[s].empty()) row->setText(static_cast<int>(column), Q(item.SubItems[s]));
      if (column < aligned.size() && aligned[column])
        row->setTextAlignment(static_cast<int>(column), QtAlignment(FColumns[column].Alignment));
    }
    row->setText(0, Q(item.Caption));
    if (FShowImages) {
      // Rows come in runs of one kind: one look-up per run.
      if (item.ImageIndex != lastImage) {
        image = SystemIcon(item.ImageIndex);
        lastImage = item.ImageIndex;
      }
      row->setIcon(0, image);
    }
    rows.push_back(row);
  }
  w->addTopLevelItems(rows);
  FitColumns();
  w->setUpdatesEnabled(true);
}

}  // namespace plat
