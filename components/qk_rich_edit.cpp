#include "components/qk_rich_edit.h"

#include <algorithm>

TQKRichEdit::TQKRichEdit(plat::TComponent* Owner) : plat::TRichEdit(Owner) {}

int TQKRichEdit::PageLineCount(bool Visible, int ClientHeight, int CharHeight) {
  if (!Visible) return -1;
  // A font of no height would divide by zero: no line fits then.
  if (CharHeight <= 0) return 0;
  return ClientHeight / CharHeight;
}

int TQKRichEdit::VisibleLineCount(bool Visible, int PageLines, int Lines, int FirstVisible) {
  if (!Visible) return 0;
  return std::min(PageLines, Lines - FirstVisible);
}

int TQKRichEdit::GetCaretLine() {
  return static_cast<int>(Perform(plat::EM_LINEFROMCHAR, static_cast<plat::WPARAM>(SelStart()), 0));
}

int TQKRichEdit::GetPageLineCount() { return PageLineCount(Visible(), ClientHeight(), FontCharHeight()); }

int TQKRichEdit::GetVisibleLineCount() {
  if (!Visible()) return 0;
  int first = static_cast<int>(Perform(plat::EM_GETFIRSTVISIBLELINE));
  return VisibleLineCount(true, GetPageLineCount(), LineCount(), first);
}

int TQKRichEdit::ClampLine(int N) {
  if (N < 0) N = 0;
  // With no lines at all this gives -1: the caret's own line.
  if (N > LineCount() - 1) N = LineCount() - 1;
  return N;
}

void TQKRichEdit::GotoLine(int N) {
  N = ClampLine(N);
  SetSelLength(0);
  SetSelStart(static_cast<int>(Perform(plat::EM_LINEINDEX, static_cast<plat::WPARAM>(N), 0)));
}

void TQKRichEdit::ScrollToLine(int N) {
  N = ClampLine(N);
  int first = static_cast<int>(Perform(plat::EM_GETFIRSTVISIBLELINE));
  Perform(plat::EM_LINESCROLL, 0, static_cast<plat::LPARAM>(N - first));
}

void TQKRichEdit::ShowEndOfText() {
  GotoLine(LineCount() - 1);
  int visible = GetVisibleLineCount();
  if (visible < LineCount()) ScrollToLine(LineCount() - visible);
}

void TQKRichEdit::WMHScroll() {
  if (OnHScroll) {
    plat::TNotifyEvent handler = OnHScroll;
    handler(this);
  }
}

void TQKRichEdit::WMVScroll() {
  if (OnVScroll) {
    plat::TNotifyEvent handler = OnVScroll;
    handler(this);
  }
}
