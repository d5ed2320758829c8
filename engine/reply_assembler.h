#pragma once
// The reading side of the control connection, without any network: text
// comes in as it was read, complete lines come out, and each line is sorted
// into "part of a multi-line reply" or "final line of a reply" by the rules
// of RFC 959 (a code and a blank ends a reply; a code and a hyphen starts a
// multi-line reply that runs to a line of the same code and a blank).
#include <cstddef>
#include <string>
#include <string_view>

class TReplyAssembler {
 public:
  // A line longer than this (without its CR LF) is no FTP reply; the
  // engine ends the session rather than let the buffer grow without bound.
  static constexpr std::size_t MaxLineLength = 64 * 1024;

  enum class LineKind {
    Ignored,           // empty line, or a line inside a multi-line reply
    FirstOfMultiLine,  // "ddd-...": starts a multi-line reply
    Final,             // the line to hand to the reply handler
  };

  // Forgets all text and the multi-line state (a new control connection).
  void Reset();
  // Takes up a state kept elsewhere: the unfinished text (no CR LF in it)
  // and the multi-line reply being read.
  void Restore(std::string_view Partial, bool InMultiLine, std::string_view Code);

  // Adds the text of one read after what is still unfinished. NUL bytes
  // are dropped one by one. Returns false once a line has grown beyond
  // MaxLineLength; nothing after that point is kept, the complete lines
  // before it can still be taken.
  bool Append(std::string_view Text);
  bool Overflowed() const { return FOverflow; }

  // Takes the next complete line (without its CR LF). Only CR LF ends a
  // line; a lone CR or LF is part of the line's text.
  bool NextLine(std::string& Line);

  // Runs the multi-line rules over one complete line and tells what it is.
  LineKind Classify(std::string_view Line) { return ClassifyLine(Line, FInMultiLineReply, FMultiLineCode); }
  // The same rules over a multi-line state kept elsewhere.
  static LineKind ClassifyLine(std::string_view Line, bool& InMultiLineReply, std::string& MultiLineCode);

  // The whole lines (each with its CR LF) added since the last call, as one
  // text: what can be shown of the received text without cutting a line
  // in two. The unfinished line follows once its CR LF has come.
  std::string TakeWholeLinesText();
  // The unfinished line not shown yet (a connection that ends without its
  // CR LF), taken so that it is shown once.
  std::string TakeUnfinishedText();

  // The text received after the last CR LF that no line has taken yet.
  std::string PartialLine() const { return FText.substr(FPos); }
  bool HasPartialLine() const { return FPos < FText.size(); }
  std::size_t PartialLineLength() const { return FText.size() - FPos; }
  bool InMultiLineReply() const { return FInMultiLineReply; }
  const std::string& MultiLineCode() const { return FMultiLineCode; }

  // Drops every NUL byte of Text, keeping the rest in order.
  static std::string WithoutNulBytes(std::string_view Text);

 private:
  std::string FText;        // received, not yet taken as lines
  std::size_t FPos = 0;     // start of the first line not yet taken
  std::size_t FScan = 0;    // where the search for the next line end goes on
  std::size_t FLineLength = 0;  // bytes of the unfinished last line so far
  std::size_t FWholeEnd = 0;    // end of the last whole line in FText
  std::size_t FShownEnd = 0;    // end of what TakeWholeLinesText has given
  bool FOverflow = false;
  bool FInMultiLineReply = false;
  std::string FMultiLineCode;
};

// The folder named in a "257" line: the text after the first double quote,
// at most 999 characters of it, cut before the next double quote, with
// every "\" turned into "/". Empty when no closing quote follows.
std::string FolderOf257Line(std::string_view Line);
