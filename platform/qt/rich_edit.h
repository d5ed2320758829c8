#pragma once
// TRichEdit: a multi-line text control with coloured text, on a Qt plain
// text editor. Besides its properties it answers the handful of rich-edit
// requests that log views use to find and scroll lines (Perform with the
// EM_ numbers below).
//
// Lines are the text's lines, counted from 0; a line break ends a line, and
// a text that ends with a line break has no further, empty line (as a
// string list counts them). The requests count as the control shows them:
// after a final line break the control shows one more, empty line.
// Character positions count a line break as one character. Texts are UTF-8
// here and are converted only where they meet the widget.
#include <QPointer>
#include <string>

#include "platform/color.h"
#include "platform/component.h"
#include "platform/win_types.h"

class QWidget;

namespace plat {

// Rich-edit requests Perform answers.
inline constexpr UINT EM_LINESCROLL = 0x00B6;           // WParam: characters across; LParam: lines down
inline constexpr UINT EM_LINEINDEX = 0x00BB;            // WParam: line (-1: caret line) -> position or -1
inline constexpr UINT EM_LINEFROMCHAR = 0x00C9;         // WParam: position (-1: selection start) -> line
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;  // -> first line in view

class RichEditWidget;

class TRichEdit : public TComponent {
 public:
  explicit TRichEdit(TComponent* Owner = nullptr);
  ~TRichEdit() override;

  // The widget to place into a window. The control deletes it unless a
  // window has deleted it first.
  QWidget* Widget() const;

  // ----- Lines -----
  int LineCount() const;
  // The text of line Index without its line break; empty outside the text.
  std::string Line(int Index) const;
  // The colour of the first character of line Index (for an empty line, of
  // its line break); black outside the text.
  TColor LineColor(int Index) const;
  // Appends Text as a new line at the end. Line breaks inside it (CR LF, CR
  // or LF) start further lines, so a Text that ends with one leaves an empty
  // line after it. The new text takes the colour that SetSelColor gave an
  // empty selection at the end, else the colour of the text before it.
  void AddLine(const std::string& Text);
  // Removes line Index with its line break; outside the text nothing
  // happens.
  void DeleteLine(int Index);
  void Clear();
  // The whole text, lines separated by LF.
  std::string Text() const;

  // ----- Selection -----
  int SelStart() const;
  // A negative value or one beyond the text puts the selection at the end.
  // The selection becomes empty.
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  // Colours the selected text; for an empty selection, the text inserted
  // next at that place.
  void SetSelColor(TColor Color);

  // ----- Appearance -----
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  bool WordWrap() const;
  void SetWordWrap(bool Value);
  // The control's own switch. A control placed in a window follows it on
  // the screen; one without a window is not shown by it, but still counts
  // as visible while the switch is on (the default).
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  const std::string& FontName() const { return FFontName; }
  void SetFontName(const std::string& Name);
  // Off: the control takes no input-method composition.
  bool InputMethodEnabled() const;
  void SetInputMethodEnabled(bool Value);
  // Height of the text area in pixels, and the character height of the
  // control's font (what a line takes).
  int ClientHeight() const;
  int FontCharHeight() const;

  // Answers the EM_ requests above; 0 for every other message.
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);

 protected:
  // Called after the control has handled a scroll action that came from
  // its horizontal or vertical scroll bar (the user's scrolling); scrolling
  // by Perform does not call them.
  virtual void WMHScroll() {}
  virtual void WMVScroll() {}

 private:
  int BlockCount() const;
  int CaretLine() const;
  QPointer<RichEditWidget> FEdit;
  bool FVisible = true;
  std::string FFontName;
  // The colour an empty selection was given, and where.
  bool FInsertColorSet = false;
  int FInsertColorPos = 0;
  TColor FInsertColor;
};

}  // namespace plat
