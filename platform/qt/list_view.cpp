#include "platform/qt/list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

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

// One row of the widget: it keeps only its position and asks the control
// for what it shows, so a folder of a million rows costs the widget no
// copy of its texts.
class ListViewRow : public QTreeWidgetItem {
 public:
  explicit ListViewRow(int Position) : FPosition(Position) {}
  QVariant data(int Column, int Role) const override {
    // Whatever was set on the item itself comes first.
    QVariant own = QTreeWidgetItem::data(Column, Role);
    if (own.isValid()) return own;
    const auto* w = static_cast<const ListViewWidget*>(treeWidget());
    if (!w || !w->Owner) return own;
    return w->Owner->CellData(FPosition, Column, Role);
  }

 private:
  int FPosition;
};

namespace {

// Fewer surplus rows than this leave the widget one by one; more empty it
// and fill it anew, which is quicker for many.
constexpr int kRowsRemovedOneByOne = 64;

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
  if (Index < 0 || Index >= ItemCount()) return kNoItem;
  const RowRef ref = FOrder[static_cast<std::size_t>(Index)];
  if (IsOwn(ref)) return FOwnItems[OwnIndex(ref)];
  // A handed-over row is made into a record only now, in one of a few
  // slots taken in turn.
  TListItem& made = FMadeItems[FNextMade];
  FNextMade = (FNextMade + 1) % kMadeItems;
  const int count = FRows->TextCount(ref);
  made.Caption = FRows->Text(ref, 0);
  made.SubItems.clear();
  for (int c = 1; c < count; ++c) made.SubItems.push_back(FRows->Text(ref, c));
  made.ImageIndex = FRows->ImageIndex(ref);
  made.Data = FRows->Data(ref);
  return made;
}

const std::string& TExtListView::RefText(RowRef Ref, int Column, std::string& Made) const {
  static const std::string empty;
  if (Column < 0) return empty;
  if (IsOwn(Ref)) {
    const TListItem& item = FOwnItems[OwnIndex(Ref)];
    if (Column == 0) return item.Caption;
    const auto sub = static_cast<std::size_t>(Column - 1);
    return sub < item.SubItems.size() ? item.SubItems[sub] : empty;
  }
  Made = FRows->Text(Ref, Column);
  return Made;
}

std::string TExtListView::CellText(int Row, int Column) const {
  if (Row < 0 || Row >= ItemCount()) return {};
  std::string made;
  return RefText(FOrder[static_cast<std::size_t>(Row)], Column, made);
}

int TExtListView::AddItem(TListItem Item) {
  FOwnItems.push_back(std::move(Item));
  FOrder.push_back(~static_cast<RowRef>(FOwnItems.size() - 1));
  int index = ItemCount() - 1;
  if (AutoResort && FSortColumn >= 0) {
    Resort();
  } else {
    ShowRows();
  }
  return index;
}

void TExtListView::SetRows(std::shared_ptr<const TListRows> Rows) {
  FOwnItems.clear();
  FOrder.clear();
  FRows = std::move(Rows);
  const int count = FRows ? std::max(0, FRows->Count()) : 0;
  if (count == 0) FRows.reset();
  std::vector<RowRef>(static_cast<std::size_t>(count)).swap(FOrder);
  for (int i = 0; i < count; ++i) FOrder[static_cast<std::size_t>(i)] = i;
  if (AutoResort && FSortColumn >= 0) {
    Resort();
  } else {
    ShowRows();
  }
}

void TExtListView::SetSubItem(int Row, int Sub, const std::string& Text) {
  if (Row < 0 || Row >= ItemCount() || Sub < 0) return;
  RowRef& ref = FOrder[static_cast<std::size_t>(Row)];
  if (!IsOwn(ref)) {
    // A changed row becomes a record of the control's own.
    FOwnItems.push_back(Item(Row));
    ref = ~static_cast<RowRef>(FOwnItems.size() - 1);
  }
  auto& subs = FOwnItems[OwnIndex(ref)].SubItems;
  if (static_cast<int>(subs.size()) <= Sub) subs.resize(static_cast<std::size_t>(Sub) + 1);
  subs[static_cast<std::size_t>(Sub)] = Text;
  ShowRows();
}

void TExtListView::ClearItems() {
  FRows.reset();
  std::vector<TListItem>().swap(FOwnItems);
  std::vector<RowRef>().swap(FOrder);
  ShowRows();
}

void TExtListView::SetItemCount(int Count) {
  if (OwnerData) {
    const auto count = static_cast<std::size_t>(std::max(0, Count));
    if (count == 0) {
      FRows.reset();
      FOwnItems.clear();
      FOrder.clear();
    } else if (count < FOrder.size()) {
      FOrder.resize(count);
    } else {
      while (FOrder.size() < count) {
        FOwnItems.emplace_back();
        FOrder.push_back(~static_cast<RowRef>(FOwnItems.size() - 1));
      }
    }
  }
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

// The keys of every row of one column for a sort, compared as CompareKeys
// does, in little more memory than the texts themselves: a million rows
// are sorted with the list's rows still shown. The upper-cased texts lie
// one after another in one block, which grows by realloc (large blocks
// move without a copy), and a row with the text of the row before shares
// its copy; dates and numbers are kept only once a cell reads as one.
class ColumnKeys {
 public:
  explicit ColumnKeys(std::size_t Rows) : rows_(Rows) {
    texts_refs_.reserve(Rows);
    flags_.reserve(Rows);
  }
  ~ColumnKeys() { std::free(texts_); }
  ColumnKeys(const ColumnKeys&) = delete;
  ColumnKeys& operator=(const ColumnKeys&) = delete;

  void Add(const std::string& Text) {
    SortKey key = KeyOf(Text);
    const std::size_t row = flags_.size();
    flags_.push_back(static_cast<std::uint8_t>((key.isDate ? kDate : 0) | (key.isNumber ? kNumber : 0)));
    if (key.isDate) {
      if (dates_.empty()) dates_.assign(rows_, 0);
      dates_[row] = key.date;
    }
    if (key.isNumber) {
      if (numbers_.empty()) numbers_.assign(rows_, 0);
      numbers_[row] = key.number;
    }
    texts_refs_.push_back(Append(key.upper));
  }
  // False when the texts went past what one block holds (4 GiB): the
  // keys are then not complete.
  bool Complete() const { return !overflow_; }

  int Compare(std::size_t A, std::size_t B) const {
    const std::uint8_t both = flags_[A] & flags_[B];
    if (both & kDate) return Order(dates_[A], dates_[B]);
    if (both & kNumber) return Order(numbers_[A], numbers_[B]);
    return Order(TextOf(A), TextOf(B));
  }

 private:
  static constexpr std::uint8_t kDate = 1;
  static constexpr std::uint8_t kNumber = 2;
  struct TextRef {
    std::uint32_t offset;
    std::uint32_t length;
  };

  TextRef Append(const std::string& Text) {
    if (!texts_refs_.empty() && TextOf(texts_refs_.size() - 1) == Text) return texts_refs_.back();
    if (Text.empty()) return {0, 0};
    if (Text.size() > kLimit - size_) {
      overflow_ = true;
      return {0, 0};
    }
    if (size_ + Text.size() > capacity_) {
      const std::size_t capacity = std::min(std::max({capacity_ * 2, size_ + Text.size(), std::size_t{4096}}), kLimit);
      void* grown = std::realloc(texts_, capacity);
      if (!grown) throw std::bad_alloc();
      texts_ = static_cast<char*>(grown);
      capacity_ = capacity;
    }
    std::memcpy(texts_ + size_, Text.data(), Text.size());
    const TextRef ref{static_cast<std::uint32_t>(size_), static_cast<std::uint32_t>(Text.size())};
    size_ += Text.size();
    return ref;
  }
  std::string_view TextOf(std::size_t Row) const {
    const TextRef ref = texts_refs_[Row];
    return ref.length == 0 ? std::string_view() : std::string_view(texts_ + ref.offset, ref.length);
  }

  static constexpr std::size_t kLimit = 0xFFFFFFFF;
  std::size_t rows_;
  char* texts_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool overflow_ = false;
  std::vector<TextRef> texts_refs_;
  std::vector<std::uint8_t> flags_;
  std::vector<TDateTime> dates_;
  std::vector<std::int64_t> numbers_;
};

}  // namespace

int TExtListView::SmartCompare(const std::string& A, const std::string& B) { return CompareKeys(KeyOf(A), KeyOf(B)); }

bool TExtListView::SortRows() {
  if (FSortColumn < 0) return false;
  const bool ascending = FSortAscending;
  std::string made;
  {
    // Rows already in order (a refill sorted at its end, a second Resort)
    // are found so with two keys at a time, not one per row at once.
    SortKey previous;
    bool inOrder = true;
    for (std::size_t i = 0; i < FOrder.size() && inOrder; ++i) {
      SortKey key = KeyOf(RefText(FOrder[i], FSortColumn, made));
      if (i > 0) {
        const int order = CompareKeys(previous, key);
        inOrder = ascending ? order <= 0 : order >= 0;
      }
      previous = std::move(key);
    }
    if (inOrder) return false;
  }
  // Each cell is read once, not once per comparison.
  std::vector<std::uint32_t> order(FOrder.size());
  {
    ColumnKeys keys(FOrder.size());
    for (RowRef ref : FOrder) keys.Add(RefText(ref, FSortColumn, made));
    if (!keys.Complete()) return false;
    auto before = [&](std::uint32_t A, std::uint32_t B) {
      const int order = keys.Compare(A, B);
      return ascending ? order < 0 : order > 0;
    };
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), before);
  }
  // Only the row numbers move, never the rows' texts.
  std::vector<RowRef> sorted(FOrder.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = FOrder[order[i]];
  FOrder = std::move(sorted);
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
  if (!w) return -1;
  // The widget's rows are the control's rows in order, one item each.
  const QModelIndex current = w->currentIndex();
  return current.isValid() && !current.parent().isValid() && current.row() < ItemCount() ? current.row() : -1;
}

void TExtListView::ShowSortArrow() {
  ListViewWidget* w = FView.data();
  if (!w || FUpdateCount > 0) return;
  w->header()->setSortIndicatorShown(FShowSortArrows && FSortColumn >= 0);
  if (FSortColumn >= 0)
    w->header()->setSortIndicator(FSortColumn, FSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QVariant TExtListView::CellData(int Position, int Column, int Role) const {
  if (Position < 0 || Position >= ItemCount() || Column < 0) return {};
  const RowRef ref = FOrder[static_cast<std::size_t>(Position)];
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      std::string made;
      const std::string& text = RefText(ref, Column, made);
      // A row always shows its caption; an empty sub-item shows nothing.
      if (Column > 0 && text.empty()) return {};
      return Q(text);
    }
    case Qt::TextAlignmentRole: {
      // Left is the rows' own alignment: only the sub-items of other
      // columns say theirs.
      if (Column == 0 || Column >= ColumnCount()) return {};
      const int texts = IsOwn(ref) ? static_cast<int>(FOwnItems[OwnIndex(ref)].SubItems.size()) + 1
                                   : FRows->TextCount(ref);
      const TColumnAlignment alignment = FColumns[static_cast<std::size_t>(Column)].Alignment;
      if (Column >= texts || alignment == taLeftJustify) return {};
      return static_cast<int>(QtAlignment(alignment));
    }
    case Qt::DecorationRole: {
      if (Column != 0 || !FShowImages) return {};
      const int image = IsOwn(ref) ? FOwnItems[OwnIndex(ref)].ImageIndex : FRows->ImageIndex(ref);
      return SystemIcon(image);
    }
    default:
      return {};
  }
}

void TExtListView::ShowRows() {
  ListViewWidget* w = FView.data();
  if (!w || FUpdateCount > 0) return;
  w->setUpdatesEnabled(false);
  QStringList headers;
  for (const Column& c : FColumns) headers << Q(c.Caption);
  w->setColumnCount(static_cast<int>(FColumns.size()));
  w->setHeaderLabels(headers);
  for (int i = 0; i < ColumnCount(); ++i) {
    w->headerItem()->setTextAlignment(i, QtAlignment(FColumns[static_cast<std::size_t>(i)].Alignment));
  }
  ShowSortArrow();
  // The rows start anew, as a refilled list does: nothing selected, the
  // first row at the top.
  if (QItemSelectionModel* selection = w->selectionModel()) selection->clear();
  // One item per row, each showing the row at its position: only a change
  // in the number of rows touches the items.
  const int want = ItemCount();
  const int have = w->topLevelItemCount();
  if (want < have) {
    if (have - want > kRowsRemovedOneByOne) {
      w->clear();
    } else {
      for (int i = have; i-- > want;) delete w->takeTopLevelItem(i);
    }
  }
  const int from = w->topLevelItemCount();
  if (from < want) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(want - from);
    for (int i = from; i < want; ++i) rows.push_back(new ListViewRow(i));
    w->addTopLevelItems(rows);
  }
  w->scrollToTop();
  FitColumns();
  w->setUpdatesEnabled(true);
  w->viewport()->update();
}

}  // namespace plat
