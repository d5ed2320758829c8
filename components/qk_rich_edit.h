#pragma once
// TQKRichEdit: the rich-edit control with two scroll events and the line
// operations a log view uses to keep its newest line in view. Lines count
// from 0.
#include "platform/component.h"
#include "platform/qt/rich_edit.h"

class TQKRichEdit : public plat::TRichEdit {
 public:
  explicit TQKRichEdit(plat::TComponent* Owner = nullptr);

  // Fired after the control has handled the user's scrolling by its
  // horizontal or vertical scroll bar; scrolling by the line operations
  // fires neither.
  plat::TNotifyEvent OnHScroll;
  plat::TNotifyEvent OnVScroll;

  // The line that holds the start of the selection.
  int GetCaretLine();
  // -1 when the control is not visible; otherwise how many whole lines of
  // the font fit into the client height.
  int GetPageLineCount();
  // 0 when the control is not visible; otherwise the lines in view from the
  // first visible one, at most a page.
  int GetVisibleLineCount();
  // Puts the caret at the start of line N (clamped to the text) with an
  // empty selection.
  void GotoLine(int N);
  // Scrolls so that line N (clamped as GotoLine clamps) is the first visible
  // line, as far as the control can scroll.
  void ScrollToLine(int N);
  // Brings the end of the text into view: the caret to the last line, and
  // the view scrolled down when not all lines fit.
  void ShowEndOfText();

  // The two counts as computed from their inputs. A font without height
  // counts as a control that shows no line.
  static int PageLineCount(bool Visible, int ClientHeight, int CharHeight);
  static int VisibleLineCount(bool Visible, int PageLines, int Lines, int FirstVisible);

 protected:
  void WMHScroll() override;
  void WMVScroll() override;

 private:
  int ClampLine(int N);
};
