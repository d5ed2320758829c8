// The rich-edit control: its lines and colours, the rich-edit requests it
// answers, the line operations that keep the newest line in view, and the
// scroll events that only the user's scrolling fires.
#include "components/qk_rich_edit.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QWidget>

#include <string>

#include "tests/components/qt_app.h"

namespace {

using plat::TColor;

class RichEdit : public ::testing::Test {
 protected:
  // The application has to exist before a test makes its first control.
  void SetUp() override { TestApp(); }

  // Shows the control with room for about Lines lines.
  void ShowWithRoomFor(TQKRichEdit& edit, int Lines) {
    QWidget* w = edit.Widget();
    w->show();
    // The extra twelve pixels leave room beyond the lines themselves, so the line count is
    // approximate.
    w->resize(400, Lines * edit.FontCharHeight() + 12);
    TestApp().processEvents();
  }

  // Numbering starts at 0, so the text of each line matches its index in a control that was empty.
  static void Fill(TQKRichEdit& edit, int Lines) {
    for (int i = 0; i < Lines; ++i) edit.AddLine("line " + std::to_string(i));
  }

  static int FirstVisible(TQKRichEdit& edit) {
    return static_cast<int>(edit.Perform(plat::EM_GETFIRSTVISIBLELINE));
  }
};

TEST_F(RichEdit, PageLineCountFromHeights) {
  // Only whole lines count: 100 / 13 gives 7, and 12 / 13 gives 0. A hidden control answers -1,
  // which sets it apart from a visible one too low for a line.
  struct Case {
    bool visible;
    int clientHeight, charHeight, expected;
  } cases[] = {
      {true, 100, 13, 7}, {true, 13, 13, 1}, {true, 12, 13, 0},
      {false, 100, 13, -1},
      {true, 100, 0, 0},  // a font without height shows no line (and divides by nothing)
  };
  for (const auto& c : cases)
    EXPECT_EQ(TQKRichEdit::PageLineCount(c.visible, c.clientHeight, c.charHeight), c.expected)
        << c.clientHeight << "/" << c.charHeight;
}

TEST_F(RichEdit, VisibleLineCountIsAtMostAPageFromTheFirstVisibleLine) {
  struct Case {
    bool visible;
    int page, lines, first, expected;
  } cases[] = {
      {true, 7, 10, 6, 4}, {true, 7, 10, 3, 7}, {true, 7, 7, 0, 7}, {true, 7, 0, 0, 0}, {false, 7, 10, 6, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TQKRichEdit::VisibleLineCount(c.visible, c.page, c.lines, c.first), c.expected)
        << c.lines << " from " << c.first;
}

TEST_F(RichEdit, LinesAndTheirColours) {
  TQKRichEdit edit;
  EXPECT_EQ(edit.LineCount(), 0);
  // -1 puts the caret at the end. A colour set there with nothing selected applies to the text
  // added next.
  edit.SetSelStart(-1);
  edit.SetSelColor(plat::clRed);
  edit.AddLine("first");
  edit.SetSelStart(-1);
  edit.SetSelColor(plat::clBlue);
  edit.AddLine("two\r\nparts\r\n");  // a final break leaves an empty line
  edit.AddLine("after");             // no colour set at the end: it goes on in blue
  edit.SetSelStart(-1);
  edit.SetSelColor(plat::clGreen);
  // A lone CR and a lone LF each break the line, just as the pair does, so this call adds three
  // lines.
  edit.AddLine("cr\rlf\nend");

  struct Case {
    int line;
    const char* text;
    TColor colour;
  } cases[] = {
      {0, "first", plat::clRed}, {1, "two", plat::clBlue}, {2, "parts", plat::clBlue},
      {3, "", plat::clBlue},     {4, "after", plat::clBlue}, {5, "cr", plat::clGreen},
      {6, "lf", plat::clGreen},  {7, "end", plat::clGreen},
  };
  // The calls add 1, 3, 1 and 3 lines. Later checks read by index, so a wrong count ends the test
  // here.
  ASSERT_EQ(edit.LineCount(), 8);
  for (const auto& c : cases) {
    EXPECT_EQ(edit.Line(c.line), c.text) << c.line;
    EXPECT_TRUE(edit.LineColor(c.line) == c.colour) << c.line;
  }
  EXPECT_EQ(edit.Line(8), "");

  // Later lines move up by one, so "end" is now at index 6 and is the one deleted next.
  edit.DeleteLine(0);
  EXPECT_EQ(edit.LineCount(), 7);
  EXPECT_EQ(edit.Line(0), "two");
  edit.DeleteLine(6);
  EXPECT_EQ(edit.LineCount(), 6);
  EXPECT_EQ(edit.Line(5), "lf");
  edit.DeleteLine(6);  // outside: nothing
  EXPECT_EQ(edit.LineCount(), 6);
}

TEST_F(RichEdit, ColouringASelectionColoursItsText) {
  TQKRichEdit edit;
  edit.AddLine("abc");
  edit.SetSelStart(0);
  // With text selected, the colour goes to that text instead of to what is added later.
  edit.SetSelLength(3);
  edit.SetSelColor(plat::clPurple);
  EXPECT_TRUE(edit.LineColor(0) == plat::clPurple);
}

TEST_F(RichEdit, RequestsAnswerLinesAndPositions) {
  TQKRichEdit edit;
  edit.AddLine("ab");     // 0..2
  edit.AddLine("cde");    // 3..6
  edit.AddLine("");       // 7
  edit.AddLine("fghij");  // 8..
  // A line break counts as one position, whatever characters made it. The four lines therefore
  // start at 0, 3, 7 and 8, and the end is 8 + 5 + 1 = 14. A line index past the end gives -1,
  // while a position past the end gives the last line.
  struct Case {
    plat::UINT msg;
    long long arg;
    long long expected;
  } cases[] = {
      {plat::EM_LINEINDEX, 0, 0},     {plat::EM_LINEINDEX, 1, 3},     {plat::EM_LINEINDEX, 2, 7},
      {plat::EM_LINEINDEX, 3, 8},     {plat::EM_LINEINDEX, 4, 14},    // the shown empty line after the last break
      {plat::EM_LINEINDEX, 5, -1},    {plat::EM_LINEFROMCHAR, 0, 0},  {plat::EM_LINEFROMCHAR, 2, 0},
      {plat::EM_LINEFROMCHAR, 3, 1},  {plat::EM_LINEFROMCHAR, 7, 2},  {plat::EM_LINEFROMCHAR, 9, 3},
      {plat::EM_LINEFROMCHAR, 999, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(edit.Perform(c.msg, static_cast<plat::WPARAM>(c.arg), 0), c.expected)
        << std::hex << c.msg << std::dec << " " << c.arg;

  // -1 stands for the caret's line.
  edit.SetSelStart(4);
  EXPECT_EQ(edit.Perform(plat::EM_LINEFROMCHAR, static_cast<plat::WPARAM>(-1)), 1);
  EXPECT_EQ(edit.Perform(plat::EM_LINEINDEX, static_cast<plat::WPARAM>(-1)), 3);
  EXPECT_EQ(edit.GetCaretLine(), 1);
  // A request the control does not know is answered with 0.
  EXPECT_EQ(edit.Perform(0x1234), 0);
}

TEST_F(RichEdit, GotoLineClampsAndLeavesAnEmptySelection) {
  TQKRichEdit edit;
  Fill(edit, 20);
  struct Case {
    int n, line;
  } cases[] = {{-5, 0}, {0, 0}, {7, 7}, {19, 19}, {1000, 19}};
  for (const auto& c : cases) {
    // Each round starts with ten characters selected, so a SelLength of 0 afterwards proves that
    // GotoLine dropped the selection.
    edit.SetSelStart(0);
    edit.SetSelLength(10);
    edit.GotoLine(c.n);
    EXPECT_EQ(edit.GetCaretLine(), c.line) << c.n;
    EXPECT_EQ(edit.SelLength(), 0) << c.n;
    EXPECT_EQ(edit.SelStart(), edit.Perform(plat::EM_LINEINDEX, static_cast<plat::WPARAM>(c.line))) << c.n;
  }
  TQKRichEdit empty;
  // With no lines there is nothing to clamp to, and the caret stays at 0.
  empty.GotoLine(3);
  EXPECT_EQ(empty.SelStart(), 0);
}

TEST_F(RichEdit, ShowingTheEndScrollsTheLastLineIntoView) {
  TQKRichEdit edit;
  ShowWithRoomFor(edit, 7);
  const int page = edit.GetPageLineCount();
  ASSERT_GT(page, 1);
  ASSERT_EQ(page, edit.ClientHeight() / edit.FontCharHeight());
  Fill(edit, 50);
  edit.ShowEndOfText();
  const int first = FirstVisible(edit);
  EXPECT_EQ(edit.GetCaretLine(), 49);
  // The last line is in view, with no more than a page above it.
  EXPECT_GE(first, 50 - page);
  EXPECT_LE(first, 49);
  EXPECT_EQ(edit.GetVisibleLineCount(), 50 - first);

  // A line already first in view scrolls by nothing.
  edit.ScrollToLine(first);
  EXPECT_EQ(FirstVisible(edit), first);
  edit.ScrollToLine(3);
  EXPECT_EQ(FirstVisible(edit), 3);
  EXPECT_EQ(edit.GetVisibleLineCount(), page);
  // A negative line is taken as the first one.
  edit.ScrollToLine(-4);
  EXPECT_EQ(FirstVisible(edit), 0);
}

TEST_F(RichEdit, FewLinesDoNotScroll) {
  TQKRichEdit edit;
  ShowWithRoomFor(edit, 7);
  Fill(edit, 3);
  edit.ShowEndOfText();
  // Three lines fit in the room for seven, so going to the end must not push the first one out of
  // view.
  EXPECT_EQ(FirstVisible(edit), 0);
  EXPECT_EQ(edit.GetVisibleLineCount(), 3);
}

TEST_F(RichEdit, AHiddenControlScrollsToItsLastLine) {
  TQKRichEdit edit;
  ShowWithRoomFor(edit, 7);
  // The control was shown and sized first, so the -1 comes from hiding it and not from a missing
  // height.
  edit.SetVisible(false);
  EXPECT_EQ(edit.GetPageLineCount(), -1);
  EXPECT_EQ(edit.GetVisibleLineCount(), 0);
  Fill(edit, 50);
  edit.ShowEndOfText();
  // Nothing counts as in view, so the last line is made the first one.
  EXPECT_EQ(FirstVisible(edit), 49);
  EXPECT_EQ(edit.GetCaretLine(), 49);
}

TEST_F(RichEdit, OnlyTheUsersScrollingFiresTheScrollEvents) {
  TQKRichEdit edit;
  ShowWithRoomFor(edit, 5);
  Fill(edit, 40);
  for (int i = 0; i < 3; ++i) edit.AddLine(std::string(300, 'w'));  // wide enough to scroll across
  TestApp().processEvents();
  int vertical = 0, horizontal = 0;
  // The handlers are set after filling, so scrolling caused by AddLine cannot enter the counts.
  edit.OnVScroll = [&](plat::TObject* Sender) {
    EXPECT_EQ(Sender, &edit);
    ++vertical;
  };
  edit.OnHScroll = [&](plat::TObject*) { ++horizontal; };

  edit.ScrollToLine(10);
  // EM_LINESCROLL takes the characters across first and the lines down second, so this moves both
  // ways from code.
  edit.Perform(plat::EM_LINESCROLL, 3, 2);
  EXPECT_EQ(vertical, 0);
  EXPECT_EQ(horizontal, 0);

  // The cast is unchecked and holds only as long as the control's widget is a QAbstractScrollArea.
  auto* area = static_cast<QAbstractScrollArea*>(edit.Widget());
  const int before = FirstVisible(edit);
  // triggerAction raises the signal that a user's step on the bar raises; setting the bar's value
  // from code does not.
  area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(vertical, 1);
  EXPECT_EQ(FirstVisible(edit), before + 1);  // already scrolled when the event fired
  area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(horizontal, 1);
  EXPECT_EQ(vertical, 1);
}

TEST_F(RichEdit, AppearanceSwitches) {
  TQKRichEdit edit;
  EXPECT_TRUE(edit.Visible());
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.ReadOnly());
  edit.SetWordWrap(false);
  EXPECT_FALSE(edit.WordWrap());
  edit.SetInputMethodEnabled(false);
  EXPECT_FALSE(edit.InputMethodEnabled());
  edit.SetFontName("Courier New");
  EXPECT_EQ(edit.FontName(), "Courier New");
  EXPECT_GT(edit.FontCharHeight(), 0);
}

TEST_F(RichEdit, AWindowMayDeleteTheWidgetFirst) {
  TQKRichEdit edit;
  auto* window = new QWidget;
  edit.Widget()->setParent(window);
  delete window;
  // The control must notice that its widget is gone; an old pointer here would be used by the
  // calls that follow.
  EXPECT_EQ(edit.Widget(), nullptr);
  edit.AddLine("x");  // nothing to show it in: nothing happens
  EXPECT_EQ(edit.LineCount(), 0);
  // Going to the end must also return quietly when there is no widget to scroll.
  edit.ShowEndOfText();
}

}  // namespace
