/*
 * Presents a QPlainTextEdit as a line-based rich edit control, with lines, a selection, colours
 * and a few Windows edit messages. Lines map to the document's text blocks, and positions are Qt's
 * UTF-16 offsets, not bytes of the UTF-8 strings passed in and out. SetSelColor leaves a pending
 * colour that the next AddLine uses if the position still fits; changing the text through AddLine,
 * DeleteLine or Clear drops it. The methods allow for a null editor pointer and then return a
 * neutral value or do nothing to the widget.
 */
#include "platform/qt/rich_edit.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace plat {

// The editor, with the first visible line made reachable.
class RichEditWidget : public QPlainTextEdit {
 public:
  using QPlainTextEdit::firstVisibleBlock;
};

namespace {

QColor ToQColor(TColor c) { return QColor(c.R, c.G, c.B); }

TColor FromQColor(const QColor& c) {
  return TColor{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                static_cast<std::uint8_t>(c.blue())};
}

// CR LF, a lone CR and a lone LF all become the editor's line break.
QString EditorText(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char ch = Text[i];
    if (ch == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair, so "a\r\nb" holds one break, while "a\n\rb" holds two.
      if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      out += ch;
    }
  }
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

std::string Utf8(const QString& Text) {
  QByteArray bytes = Text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Position of the end of the text (before the document's closing break).
int EndPosition(const QTextDocument* Doc) { return std::max(0, Doc->characterCount() - 1); }

// Connects a scroll bar's user actions to Handler, called once the control
// has scrolled.
template <typename Handler>
void WatchUserScrolling(QScrollBar* Bar, QObject* Context, Handler handler) {
  // actionTriggered comes from user actions on the bar and not from setValue(), so the scrolling
  // done in Perform does not call the handler.
  QObject::connect(Bar, &QAbstractSlider::actionTriggered, Context, [Bar, handler](int) {
    // The bar has moved its slider but not yet its value: apply it now so
    // that the text has scrolled when the handler runs.
    Bar->setValue(Bar->sliderPosition());
    handler();
  });
}

}  // namespace

TRichEdit::TRichEdit(TComponent* Owner) : TComponent(Owner), FEdit(new RichEditWidget) {
  RichEditWidget* w = FEdit.data();
  // Without undo, the document keeps no history of the lines added and deleted.
  w->setUndoRedoEnabled(false);
  FFontName = Utf8(w->font().family());
  WatchUserScrolling(w->horizontalScrollBar(), w, [this] { WMHScroll(); });
  WatchUserScrolling(w->verticalScrollBar(), w, [this] { WMVScroll(); });
}

TRichEdit::~TRichEdit() {
  // The editor's signals call into this object: cut them before it goes.
  if (RichEditWidget* w = FEdit.data()) {
    w->horizontalScrollBar()->disconnect(w);
    w->verticalScrollBar()->disconnect(w);
    delete w;
  }
}

QWidget* TRichEdit::Widget() const { return FEdit.data(); }

// ----- Lines -----

int TRichEdit::BlockCount() const {
  // Even an empty document has one block, hence 1 without an editor, where LineCount gives 0.
  const RichEditWidget* w = FEdit.data();
  return w ? w->document()->blockCount() : 1;
}

int TRichEdit::LineCount() const {
  const RichEditWidget* w = FEdit.data();
  if (!w) return 0;
  const QTextDocument* doc = w->document();
  // A block's length includes its separator, so an empty block has length 1. "a\nb\n" has three
  // blocks but two lines, "a\nb" has two of each, and an empty document has one block and no line.
  int blocks = doc->blockCount();
  // The editor's last block after a final line break is no line of its own.
  return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

std::string TRichEdit::Line(int Index) const {
  const RichEditWidget* w = FEdit.data();
  if (!w || Index < 0 || Index >= LineCount()) return {};
  return Utf8(w->document()->findBlockByNumber(Index).text());
}

TColor TRichEdit::LineColor(int Index) const {
  const RichEditWidget* w = FEdit.data();
  // The bound is BlockCount, not LineCount, so the empty block after a final break can be asked
  // for its colour too.
  if (!w || Index < 0 || Index >= BlockCount()) return clBlack;
  QTextBlock block = w->document()->findBlockByNumber(Index);
  QTextCharFormat format = block.charFormat();
  // The first fragment's colour stands for the whole line; an empty block has no fragment and
  // keeps the block's own character format.
  if (block.length() > 1) {
    QTextBlock::iterator it = block.begin();
    if (!it.atEnd()) format = it.fragment().charFormat();
  }
  if (format.hasProperty(QTextFormat::ForegroundBrush)) return FromQColor(format.foreground().color());
  return FromQColor(w->palette().color(QPalette::Text));
}

void TRichEdit::AddLine(const std::string& Text) {
  RichEditWidget* w = FEdit.data();
  if (!w) return;
  QTextDocument* doc = w->document();
  int end = EndPosition(doc);
  QTextCursor cursor(doc);
  cursor.setPosition(end);
  // The new line inherits the format found at the end of the text, so without a pending colour it
  // continues in the colour used there.
  QTextCharFormat format = cursor.charFormat();
  // The pending colour counts only if it was set exactly at the present end. The usual order is
  // therefore SetSelStart(-1), SetSelColor, AddLine.
  if (FInsertColorSet && FInsertColorPos == end) format.setForeground(ToQColor(FInsertColor));
  // Adding "b" to "a" or to "a\n" gives "a\nb\n" both times. A break at the end of the argument is
  // kept as well, so "b\n" adds an empty line after it.
  QString text = EditorText(Text) + QLatin1Char('\n');
  // A text that does not end with a line break gets one before the new line.
  if (doc->lastBlock().length() > 1) text.prepend(QLatin1Char('\n'));
  cursor.insertText(text, format);
  FInsertColorSet = false;
  // Puts the caret after the new line and drops any selection the user had.
  w->setTextCursor(cursor);
}

void TRichEdit::DeleteLine(int Index) {
  RichEditWidget* w = FEdit.data();
  if (!w || Index < 0 || Index >= LineCount()) return;
  QTextDocument* doc = w->document();
  QTextBlock block = doc->findBlockByNumber(Index);
  QTextCursor cursor(doc);
  QTextBlock next = block.next();
  if (next.isValid()) {
    cursor.setPosition(block.position());
    cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
  } else {
    // The last line has no break of its own: take the one before it.
    cursor.setPosition(std::max(0, block.position() - 1));
    cursor.setPosition(EndPosition(doc), QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
  // The deletion may have shifted the position the pending colour was recorded for.
  FInsertColorSet = false;
}

void TRichEdit::Clear() {
  if (RichEditWidget* w = FEdit.data()) w->clear();
  FInsertColorSet = false;
}

std::string TRichEdit::Text() const {
  const RichEditWidget* w = FEdit.data();
  return w ? Utf8(w->toPlainText()) : std::string();
}

// ----- Selection -----

int TRichEdit::SelStart() const {
  const RichEditWidget* w = FEdit.data();
  return w ? w->textCursor().selectionStart() : 0;
}

void TRichEdit::SetSelStart(int Value) {
  RichEditWidget* w = FEdit.data();
  if (!w) return;
  int end = EndPosition(w->document());
  QTextCursor cursor = w->textCursor();
  // Both a negative value and one past the text mean the end. Moving without KeepAnchor also
  // clears the selection.
  cursor.setPosition(Value < 0 || Value > end ? end : Value);
  w->setTextCursor(cursor);
}

int TRichEdit::SelLength() const {
  const RichEditWidget* w = FEdit.data();
  if (!w) return 0;
  QTextCursor cursor = w->textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

void TRichEdit::SetSelLength(int Value) {
  RichEditWidget* w = FEdit.data();
  if (!w) return;
  int end = EndPosition(w->document());
  QTextCursor cursor = w->textCursor();
  int start = cursor.selectionStart();
  cursor.setPosition(start);
  // Starting from 5 in a text that ends at 8, a length of 10 selects 5 to 8; a negative length
  // selects nothing.
  cursor.setPosition(std::clamp(start + std::max(0, Value), start, end), QTextCursor::KeepAnchor);
  w->setTextCursor(cursor);
}

void TRichEdit::SetSelColor(TColor Color) {
  RichEditWidget* w = FEdit.data();
  if (!w) return;
  QTextCursor cursor = w->textCursor();
  if (cursor.hasSelection()) {
    QTextCharFormat format;
    format.setForeground(ToQColor(Color));
    // Merging changes the foreground alone and leaves the rest of each character's format as it
    // was.
    cursor.mergeCharFormat(format);
  }
  // Only the position at this moment is recorded; moving the caret later neither updates nor
  // cancels the pending colour.
  FInsertColorSet = true;
  FInsertColorPos = cursor.selectionStart();
  FInsertColor = Color;
}

// ----- Appearance -----

bool TRichEdit::ReadOnly() const {
  const RichEditWidget* w = FEdit.data();
  return w && w->isReadOnly();
}

void TRichEdit::SetReadOnly(bool Value) {
  if (RichEditWidget* w = FEdit.data()) w->setReadOnly(Value);
}

bool TRichEdit::WordWrap() const {
  const RichEditWidget* w = FEdit.data();
  return w && w->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TRichEdit::SetWordWrap(bool Value) {
  if (RichEditWidget* w = FEdit.data())
    w->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TRichEdit::SetVisible(bool Value) {
  FVisible = Value;
  RichEditWidget* w = FEdit.data();
  if (!w) return;
  // Showing a widget that has no parent would open it as a window of its own, so it is shown only
  // if it has a parent or was shown or hidden explicitly before. FVisible holds the request either
  // way.
  if (!Value)
    w->hide();
  else if (w->parentWidget() || w->testAttribute(Qt::WA_WState_ExplicitShowHide))
    w->show();
}

void TRichEdit::SetFontName(const std::string& Name) {
  FFontName = Name;
  RichEditWidget* w = FEdit.data();
  if (!w) return;
  // Starts from a copy of the current font, so that size and style survive the change of family.
  QFont font = w->font();
  font.setFamily(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
  w->setFont(font);
}

bool TRichEdit::InputMethodEnabled() const {
  const RichEditWidget* w = FEdit.data();
  return w && w->testAttribute(Qt::WA_InputMethodEnabled);
}

void TRichEdit::SetInputMethodEnabled(bool Value) {
  if (RichEditWidget* w = FEdit.data()) w->setAttribute(Qt::WA_InputMethodEnabled, Value);
}

int TRichEdit::ClientHeight() const {
  const RichEditWidget* w = FEdit.data();
  return w ? w->viewport()->height() : 0;
}

int TRichEdit::FontCharHeight() const {
  const RichEditWidget* w = FEdit.data();
  return w ? QFontMetrics(w->font()).height() : 0;
}

// ----- Requests -----

int TRichEdit::CaretLine() const {
  const RichEditWidget* w = FEdit.data();
  // With a selection this is the line where the selection starts, even if the caret sits at its
  // other end.
  return w ? w->document()->findBlock(w->textCursor().selectionStart()).blockNumber() : 0;
}

LRESULT TRichEdit::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  RichEditWidget* w = FEdit.data();
  if (!w) return 0;
  const QTextDocument* doc = w->document();
  // Read as signed, because a negative argument stands for the caret's line in the two line
  // queries below.
  const auto arg = static_cast<std::int64_t>(WParam);
  switch (Msg) {
    case EM_LINEFROMCHAR: {
      if (arg < 0) return CaretLine();
      // Limited to the end of the text before the cast to int, so a huge position gives the last
      // block instead of wrapping.
      QTextBlock block = doc->findBlock(static_cast<int>(std::min<std::int64_t>(arg, EndPosition(doc))));
      return block.isValid() ? block.blockNumber() : BlockCount() - 1;
    }
    case EM_LINEINDEX: {
      std::int64_t line = arg < 0 ? CaretLine() : arg;
      if (line >= BlockCount()) return -1;
      return doc->findBlockByNumber(static_cast<int>(line)).position();
    }
    case EM_GETFIRSTVISIBLELINE:
      return w->firstVisibleBlock().blockNumber();
    case EM_LINESCROLL: {
      QScrollBar* vertical = w->verticalScrollBar();
      QScrollBar* horizontal = w->horizontalScrollBar();
      if (LParam != 0) {
        // Without wrapping the bar counts lines: its value is the first
        // visible line.
        std::int64_t target = static_cast<std::int64_t>(vertical->value()) + LParam;
        vertical->setValue(static_cast<int>(std::clamp<std::int64_t>(target, vertical->minimum(), vertical->maximum())));
      }
      if (arg != 0) {
        // The argument counts characters while the bar counts pixels: 3 characters at an average
        // width of 7 move it by 21.
        std::int64_t target = horizontal->value() + arg * QFontMetrics(w->font()).averageCharWidth();
        horizontal->setValue(
            static_cast<int>(std::clamp<std::int64_t>(target, horizontal->minimum(), horizontal->maximum())));
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace plat
