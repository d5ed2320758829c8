#pragma once
// TExtListView: a report-style list view (rows of a caption and sub-item
// texts under column headers, each row with an icon of the system image
// list and a data value) on a Qt tree widget, with the extras log and file
// views want: a counted update (BeginUpdate/EndUpdate, never below 0) that
// defers repainting and re-sorting, click-to-sort with sort arrows, a sort
// that compares dates, numbers or texts as the column holds them, and files
// dropped from the desktop.
//
// The rows are the control's own list; the widget shows them once no
// update is open. Texts are UTF-8 here and are converted only where they
// meet the widget.
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"

class QTreeWidget;
class QWidget;

namespace plat {

struct TListItem {
  std::string Caption;
  std::vector<std::string> SubItems;
  int ImageIndex = -1;
  std::intptr_t Data = 0;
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
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  // Row Index; an empty row outside the list.
  const TListItem& Item(int Index) const;
  // Index of the new row.
  int AddItem(TListItem Item);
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
  std::vector<TListItem> FItems;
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
