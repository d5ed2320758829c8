#pragma once
// TExtListView: a report-style list view (rows of a caption and sub-item
// texts under column headers, each row with an icon of the system image
// list and a data value) on a Qt tree widget, with the extras log and file
// views want: a counted update (BeginUpdate/EndUpdate, never below 0) that
// defers repainting and re-sorting, click-to-sort with sort arrows, a sort
// that compares dates, numbers or texts as the column holds them, and files
// dropped from the desktop.
//
// Rows come two ways: one by one (AddItem), kept as the control's own
// records, or handed over whole by an owner that keeps them in a form of
// its own (SetRows, for folders of a million entries): those are never
// copied, and a row's texts are made only when the row is shown, sorted or
// read. The widget holds one light item per row that asks the control for
// its texts when painted, so re-sorting only reorders row numbers. The
// widget shows the rows once no update is open. Texts are UTF-8 here and
// are converted only where they meet the widget.
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

class QTreeWidget;
class QVariant;
class QWidget;

namespace plat {

struct TListItem {
  std::string Caption;
  std::vector<std::string> SubItems;
  int ImageIndex = -1;
  std::intptr_t Data = 0;
};

// Rows an owner hands the view in one piece (see SetRows). Rows are
// numbered from 0 to Count() - 1; column 0 is the caption, column c > 0
// sub-item c - 1. The rows must not change once handed over.
class TListRows {
 public:
  virtual ~TListRows() = default;
  virtual int Count() const = 0;
  // Caption and sub-items of row Row: 1 for a row of a caption alone.
  virtual int TextCount(int Row) const = 0;
  // The text of one cell; "" for a column past the row's texts.
  virtual std::string Text(int Row, int Column) const = 0;
  virtual int ImageIndex(int Row) const = 0;
  virtual std::intptr_t Data(int Row) const = 0;
};

enum TColumnAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TAutoColumnSort : std::uint8_t {
  acsNoSort,      // a click on a header does nothing
  acsSort,        // sorts by the clicked column, rising
  acsSortToggle,  // a second click on the same column turns the direction
};

class ListViewWidget;

class TExtListView : public TComponent {
 public:
  explicit TExtListView(TComponent* Owner = nullptr);
  ~TExtListView() override;

  // The widget to place into a window; the control deletes it unless a
  // window has deleted it first.
  QWidget* Widget() const;

  // ----- Columns -----
  void AddColumn(const std::string& Caption, int Width, TColumnAlignment Alignment);
  void ClearColumns();
  // Widens column Index, as shown, to the widest of Samples in the view's
  // real font, and with ToContents also to its widest row (of those the
  // widget measures); never narrower than the column's own width. The
  // header's caption and sort arrow always fit.
  void SetColumnFit(int Index, std::vector<std::string> Samples, bool ToContents);
  // The width the widget shows column Index with.
  int ShownColumnWidth(int Index) const;
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  std::string ColumnCaption(int Index) const;
  int ColumnWidth(int Index) const;
  TColumnAlignment ColumnAlignment(int Index) const;

  // ----- Rows -----
  int ItemCount() const { return static_cast<int>(FOrder.size()); }
  // Row Index; an empty row outside the list. The reference holds until
  // the rows change; for a row of handed-over rows (made when asked for)
  // also only until kMadeItems further such rows have been asked for.
  const TListItem& Item(int Index) const;
  static constexpr std::size_t kMadeItems = 4;
  // The text of one cell of row Row as shown (column 0 the caption); ""
  // outside the rows and past the row's texts.
  std::string CellText(int Row, int Column) const;
  // Index of the new row.
  int AddItem(TListItem Item);
  // Replaces every row by the rows of Rows, in their order, as a refill
  // with AddItem would (sorted when AutoResort is set); Rows are kept, not
  // copied. Empty Rows clear the list.
  void SetRows(std::shared_ptr<const TListRows> Rows);
  // Sets sub-item Sub of row Row, adding empty sub-items before it when
  // the row has fewer; outside the rows nothing happens.
  void SetSubItem(int Row, int Sub, const std::string& Text);
  void ClearItems();
  // The list control's set-item-count request: only a view whose rows come
  // from its owner (OwnerData) takes it; an ordinary view keeps its rows.
  void SetItemCount(int Count);
  bool OwnerData = false;
  bool OwnerDraw = false;
  void Repaint();

  // ----- Updates and sorting -----
  void BeginUpdate();
  // Never below 0; the last one shows the rows and runs a deferred re-sort.
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  // Sorts by SortColumn in the SortAscending direction, when a column is
  // set; while an update is open the sort waits for its end. Rows already
  // in that order are left as shown.
  void Resort();
  int SortColumn() const { return FSortColumn; }  // -1: none
  bool SortAscending() const { return FSortAscending; }
  void SetSort(int Column, bool Ascending);
  TAutoColumnSort AutoColumnSort = acsNoSort;
  // Re-sort whenever rows are added.
  bool AutoResort = true;
  bool ShowSortArrows() const { return FShowSortArrows; }
  void SetShowSortArrows(bool Value);
  // What a click on column Column's header does.
  void ColumnClick(int Column);
  // The comparison of two cell texts that sorting uses: dates when both
  // read as dates, numbers when both read as numbers (thousands separators
  // allowed), else texts without regard to letter case.
  static int SmartCompare(const std::string& A, const std::string& B);

  // ----- Look and input -----
  bool ReadOnly = true;
  bool RowSelect = true;
  // Hand pointer over the rows.
  void SetHandPointHotTrack(bool Value);
  bool HandPointHotTrack() const { return FHandPoint; }
  // Whether files dropped from the desktop reach DropFiles.
  void SetAcceptFiles(bool Value);
  bool AcceptFiles() const { return FAcceptFiles; }
  void SetAutoArrange(bool Value) { FAutoArrange = Value; }
  // Icons of the system image list are shown once set.
  void SetShowSystemImages(bool Value);
  // Row of the widget's current row, or -1.
  int SelectedIndex() const;

  // Files dropped on the view (local paths, in the shell's order).
  virtual void DropFiles(const std::vector<std::string>& Names) { (void)Names; }

 private:
  friend class ListViewWidget;
  friend class ListViewRow;
  // Shown rows: a row of FRows (>= 0) or, as ~index, one of FOwnItems.
  using RowRef = std::int32_t;
  static bool IsOwn(RowRef Ref) { return Ref < 0; }
  static std::size_t OwnIndex(RowRef Ref) { return static_cast<std::size_t>(~Ref); }
  // The text of Column in the row Ref names, without a copy where it can.
  const std::string& RefText(RowRef Ref, int Column, std::string& Made) const;
  // What the widget's item at Position shows for a Qt item data role.
  QVariant CellData(int Position, int Column, int Role) const;
  void ShowRows();
  void ShowSortArrow();
  // True when the order of the rows changed.
  bool SortRows();
  void FitColumns();
  struct Column {
    std::string Caption;
    int Width;
    TColumnAlignment Alignment;
    std::vector<std::string> FitSamples;
    bool FitContents = false;
  };
  QPointer<ListViewWidget> FView;
  std::vector<Column> FColumns;
  std::shared_ptr<const TListRows> FRows;
  std::vector<TListItem> FOwnItems;
  std::vector<RowRef> FOrder;
  mutable std::array<TListItem, kMadeItems> FMadeItems;
  mutable std::size_t FNextMade = 0;
  int FUpdateCount = 0;
  bool FResortPending = false;
  int FSortColumn = -1;
  bool FSortAscending = true;
  bool FShowSortArrows = false;
  bool FHandPoint = false;
  bool FAcceptFiles = false;
  bool FAutoArrange = false;
  bool FShowImages = false;
};

}  // namespace plat
